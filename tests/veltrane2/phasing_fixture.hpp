// Run objects filled by hand for the consensus phasing, its writers (phased
// haplotypes and their certainties) and the storage of its samples: study
// individuals of two haplotypes each, a reference panel (type bound 3), every
// type written and the interval [100, 900] inside the region [0, 1000].
#pragma once

#include <vector>

#include "data.h"
#include "e2e.hpp"

namespace phasing_fixture {

// One study individual per entry of `phase_known`, phase-known where it is
// true; the options are left as they are.
inline void study_panel(data& run, const std::vector<bool>& phase_known) {
    const int n = static_cast<int>(phase_known.size());
    run.n_inds_panel2 = n;
    run.n_haps_panel2 = 2 * n;
    run.phase_known_panel2 = phase_known;
    run.type_bound = 3;
    run.output_types.assign(4, true);
    run.region_start = 0;
    run.region_end = 1000;
    run.interval_start = 100;
    run.interval_end = 900;
}

// The same with "-phase", "-nind" naming every study individual.
inline void study(data& run, const std::vector<bool>& phase_known) {
    study_panel(run, phase_known);
    run.params.nind = run.n_inds_panel2;
    run.params.phase = true;
}

// The same for the writers: the panel given by one "-h" file, "-o"
// {dir}/out and the run summary {dir}/log.
inline void writers(data& run, const e2e::TempDir& dir, const std::vector<bool>& phase_known) {
    study(run, phase_known);
    run.summary_log.open(dir.file("log"));
    run.params.o = dir.file("out");
    run.params.h = {"r.hap"};
}

}  // namespace phasing_fixture

// A run object filled by hand for the tables written after the MCMC loop:
// three study individuals, two stored iterations, the interval 100-500 and
// one reference panel; sites are added with their stored probabilities
// given as the per-iteration means (P1, P2) of each individual.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "setup_fixture.hpp"

namespace study_results_fixture {

using pairs = std::vector<std::pair<double, double>>;  // (P1, P2) per individual

struct run_fixture {
    e2e::TempDir dir;
    data run;

    explicit run_fixture(int individuals = 3) {
        parameters& p = run.params;
        p.o = dir.file("r");
        p.i = dir.file("r_info");
        p.h = {"r.hap"};
        p.nind = individuals;
        run.summary_log.open(dir.file("r_summary"));
        run.n_inds_panel2 = individuals;
        run.n_haps_panel2 = 2 * individuals;
        run.region_start = 50;
        run.region_end = 550;
        run.interval_start = 100;
        run.interval_end = 500;
        run.type_bound = 3;
        run.has_reference = true;
        run.output_types = {true, true, true, true};
        run.stored_iterations = {10, 11};
        run.sex = {{}, std::vector<int>(static_cast<std::size_t>(individuals), 2)};
    }

    // A site of `type`; allele labels "A/G" in Panel 0, "C/T" in Panel 1 and
    // "A/C" in Panel 2 show which panel a table takes them from.
    snp& site(long position, int type) {
        return run.snps.emplace(position, setup_fixture::named_site(position, type, "A/G", "C/T", "A/C"))->second;
    }

    // Stored sums for the means `means` over the run's stored iterations.
    void sums(site_rows<double>& rows, const pairs& means, std::size_t iterations) const {
        rows.assign(2, means.size(), 0.0);
        for (std::size_t i = 0; i < means.size(); ++i) {
            rows[0][i] = means[i].first * static_cast<double>(iterations);
            rows[1][i] = means[i].second * static_cast<double>(iterations);
        }
    }
    snp& imputed(long position, int type, const pairs& means) {
        snp& s = site(position, type);
        sums(s.gt_sums, means, run.stored_iterations.size());
        return s;
    }
    // Typed calls of the study panel (3 = no call).
    static void calls(snp& s, std::vector<std::uint8_t> g) { s.gen_calls[1] = std::move(g); }
    // Self-check sums as type k, over the run's self-check iterations.
    void selfcheck(snp& s, int k, const pairs& means) const {
        sums(s.selfcheck_gt_sums[static_cast<std::size_t>(k)], means, run.selfcheck_iterations.size());
    }

    std::string file(const std::string& name) const {
        return e2e::file_exists(dir.file(name)) ? e2e::read_file(dir.file(name)) : "(none)";
    }
};

}  // namespace study_results_fixture

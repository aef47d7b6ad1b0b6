// A run object for the model-table tests: options, panel sizes, state counts
// and sites set by hand, and each step run with its standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>

#include "data.h"

struct model_run {
    model_run() {
        run.type_bound = 3;
        run.output_types.assign(4, true);
    }

    // Every listed cell of a state-count table set to `n` (ordinary counts
    // unless `family`).
    void set_counts(int n, bool family = false) {
        auto& counts = family ? run.n_states_family : run.n_states;
        for (auto& ploidy : counts)
            for (auto& updated : ploidy)
                for (int& cell : updated) cell = n;
    }

    // A site at `position` with scaled genetic position `gen` and `type`.
    snp& add(long position, double gen, int type) {
        snp s;
        s.map_position = gen;
        s.type = s.hap_type = type;
        s.haps.assign(3, {});
        s.gen_probs.assign(2, {});
        return run.snps.emplace(position, std::move(s))->second;
    }
    snp& site(std::size_t k) { return std::next(run.snps.begin(), static_cast<long>(k))->second; }

    // Runs `step` on the run; returns the exit status it ended with, or -1
    // when it completed. Its standard output is kept in `out`.
    int call(const std::function<void(data&)>& step) {
        testing::internal::CaptureStdout();
        int status = -1;
        try {
            step(run);
        } catch (const run_end& end) {
            status = end.status;
        }
        out = testing::internal::GetCapturedStdout();
        return status;
    }

    data run;
    std::string out;
};

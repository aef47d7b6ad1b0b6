// The per-sample info table on a hand-filled site table: per individual the
// concordance and r2 of the re-imputation and of the two self-check
// imputations over its typed type 2 sites, by the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_fixture.hpp"
#include "study_results_fixture.hpp"

namespace {

using study_results_fixture::run_fixture;

// Three typed type 2 sites inside the window; individual 2 has no call.
// Worked by hand for individual 0 (calls 0, 2, 1): re-imputed dosages 0.1,
// 1.6, 0.7, all called right: r2 = 1.5^2 / (2 x 1.14) = 0.987. The values
// below were worked the same way (two-pass means and deviations).
void fill(run_fixture& f) {
    f.run.params.pgs = true;
    f.run.selfcheck_iterations = {10, 11};
    const auto typed = [&](long position, std::vector<std::uint8_t> calls,
                           const study_results_fixture::pairs& imputed,
                           const study_results_fixture::pairs& as_type1,
                           const study_results_fixture::pairs& as_type0) {
        snp& s = f.imputed(position, 2, imputed);
        run_fixture::calls(s, std::move(calls));
        f.selfcheck(s, 1, as_type1);
        f.selfcheck(s, 0, as_type0);
    };
    f.imputed(250, 1, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}});  // not typed: never compared
    typed(300, {0, 1, 3}, {{0.1, 0}, {0.6, 0.3}, {0.5, 0.5}}, {{0.6, 0.1}, {0.2, 0.7}, {0.1, 0.1}},
          {{0.5, 0.25}, {0.5, 0.25}, {0, 0}});
    typed(350, {2, 1, 3}, {{0.2, 0.7}, {0.1, 0.1}, {0, 0}}, {{0.3, 0.6}, {0.5, 0.5}, {0, 0}},
          {{0.1, 0.1}, {0.1, 0.8}, {0, 0}});
    typed(400, {1, 2, 3}, {{0.5, 0.1}, {0.3, 0.6}, {0, 0}}, {{0.4, 0.4}, {0.2, 0.5}, {0, 0}},
          {{0.2, 0.2}, {0.5, 0.4}, {0, 0}});
    // Outside the window: would change every value.
    typed(520, {0, 0, 0}, {{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}});
}

}  // namespace

TEST(InfoBySample, GroupsByTheOptions) {
    const std::string all_header = "concord_type2 r2_type2 concord_type1 r2_type1 concord_type0 r2_type0\n";
    struct row {
        const char* name;
        void (*change)(data&);
        std::string file;
    };
    const std::vector<row> rows{
        {"-pgs and the self-check as types 1 and 0", [](data&) {},
         all_header +
             "1.000 0.987 0.667 0.993 0.000 0.993\n"
             "0.667 0.481 0.667 0.942 0.333 0.007\n"
             "-1 -1 -1 -1 -1 -1\n"},
        // Haploid: calls 2 count as allele 1, 1 as allele 0; dosage P2.
        {"-haploid_g", [](data& r) { r.params.haploid_g = true; },
         all_header +
             "1.000 0.983 1.000 0.645 0.667 0.893\n"
             "1.000 0.842 0.333 0.250 0.333 0.064\n"
             "-1 -1 -1 -1 -1 -1\n"},
        {"type 1 not written: no type 1 group",
         [](data& r) { r.output_types[1] = false; },
         "concord_type2 r2_type2 concord_type0 r2_type0\n"
         "1.000 0.987 0.000 0.993\n"
         "0.667 0.481 0.333 0.007\n"
         "-1 -1 -1 -1\n"},
        {"neither -pgs nor self-check: one empty line",
         [](data& r) {
             r.params.pgs = false;
             r.selfcheck_iterations.clear();
         },
         "\n"},
        {"type 2 not written: nothing is evaluated", [](data& r) { r.output_types[2] = false; },
         all_header + "-1 -1 -1 -1 -1 -1\n-1 -1 -1 -1 -1 -1\n-1 -1 -1 -1 -1 -1\n"},
        {"-nind 1 lists the first individual",
         [](data& r) { r.params.nind = 1; }, all_header + "1.000 0.987 0.667 0.993 0.000 0.993\n"},
        {"-nind above the panel lists the panel",
         [](data& r) { r.params.nind = 7; },
         all_header +
             "1.000 0.987 0.667 0.993 0.000 0.993\n"
             "0.667 0.481 0.667 0.942 0.333 0.007\n"
             "-1 -1 -1 -1 -1 -1\n"},
        {"-mc_vazuri: no file", [](data& r) { r.params.mc_vazuri = true; }, "(none)"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_fixture f;
        fill(f);
        c.change(f.run);
        int status;
        const std::string out = setup_fixture::printed([&] { f.run.mcmc_info_by_sample(); }, status);
        EXPECT_EQ(-1, status) << out;
        EXPECT_EQ(c.file, f.file("r_info_by_sample"));
    }
}

TEST(InfoBySample, UnwritableFileEndsTheRun) {
    run_fixture f;
    fill(f);
    f.run.params.i = f.dir.file("none/r_info");
    int status;
    const std::string out = setup_fixture::printed([&] { f.run.mcmc_info_by_sample(); }, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: Could not open the file [" + f.run.params.i + "_by_sample] for writing.\n\n", out);
}

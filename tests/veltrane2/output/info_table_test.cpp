// The info table on hand-filled site tables: the expected frequency, info and
// certainty of imputed and typed sites (worked by hand), the columns of the
// re-imputation and self-check comparisons, the header variants, haploid
// individuals, and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "setup_fixture.hpp"
#include "study_results_fixture.hpp"

namespace {

using study_results_fixture::run_fixture;

// The study individuals' (P1, P2) means and calls used below. Worked by hand:
// site 100: dosages 1.8, 0.5, 0 (E 2.3 of 6 alleles, f 0.383), variances
// 0.16, 0.25, 0 (info 1 - 0.41 / (6 f (1 - f)) = 0.711), largest
// probabilities 0.8, 0.5, 1 (certainty 0.767).
// site 300: dosages 0.1, 1.2, 1.5 (f 0.467), info 0.531, certainty 0.667; the
// two typed individuals (calls 0 and 1) are both called right, r2 of two
// points 1.000. Self-check as type 1: P = (0.3, 0.6, 0.1) and (0.1, 0.2, 0.7)
// call 1 and 2 for 0 and 1 (concordance 0), dosages 0.8 and 1.6 (r2 1);
// as type 0 both typed dosages are 1.0: r2 -1.000.
// Without -pgs site 300 is written from its input probabilities: dosages
// 0, 1, 1 (f 0.333), variances 0, 0, 2/3 (info 0.500), certainty 0.778.
// site 500 (typed input, normalised by 0.875 for the second individual):
// f 0.645, info 0.170, certainty (0.5 + 0.5 + 1) / 3 = 0.667.
void fill_full_table(run_fixture& f) {
    f.run.params.pgs = true;
    f.run.params.pgs_types = {false, true};
    f.run.selfcheck_iterations = {11};
    f.site(40, 0);  // before the window
    f.imputed(100, 0, {{0.2, 0.8}, {0.5, 0.0}, {0.0, 0.0}});
    f.imputed(200, 1, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    snp& typed = f.imputed(300, 2, {{0.1, 0.0}, {0.6, 0.3}, {0.5, 0.5}});
    run_fixture::calls(typed, {0, 1, 3});
    const float third = 1.0f / 3.0f;
    typed.gen_probs[1] = {1, 0, 0, 0, 1, 0, third, third, third};
    f.selfcheck(typed, 1, {{0.6, 0.1}, {0.2, 0.7}, {0.1, 0.1}});
    f.selfcheck(typed, 0, {{0.5, 0.25}, {0.5, 0.25}, {0.0, 0.0}});
    snp& untyped = f.imputed(350, 2, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    run_fixture::calls(untyped, {3, 3, 3});
    untyped.gen_probs[1] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    f.selfcheck(untyped, 1, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    f.selfcheck(untyped, 0, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    f.site(500, 3).gen_probs[1] = {0.2f, 0.3f, 0.5f, 0.5f, 0.25f, 0.125f, 0.0f, 0.0f, 1.0f};
    f.site(501, 3).gen_probs[1] = {1, 0, 0, 1, 0, 0, 1, 0, 0};  // after the window
}

int run_info(run_fixture& f, std::string* out = nullptr) {
    int status;
    const std::string text = setup_fixture::printed([&] { f.run.mcmc_info(); }, status);
    if (out) *out = text;
    return status;
}

}  // namespace

TEST(InfoTable, EveryColumnOfImputedTypedAndInputSites) {
    run_fixture f;
    fill_full_table(f);
    ASSERT_EQ(-1, run_info(f));
    EXPECT_EQ(
        "snp_id rs_id position a0 a1 exp_freq_a1 info certainty type concord_type2 r2_type2 info_type1 "
        "concord_type1 r2_type1 info_type0 concord_type0 r2_type0\n"
        "s100 rs100 100 A G 0.383 0.711 0.767 0 -1 -1 -1 -1 -1 -1 -1 -1\n"
        "s200 rs200 200 A G 0.000 1.000 1.000 1 -1 -1 -1 -1 -1 -1 -1 -1\n"
        "s300 rs300 300 A G 0.467 0.531 0.667 2 1.000 1.000 0.185 0.000 1.000 0.250 0.500 -1.000\n"
        "s350 rs350 350 A G 0.000 1.000 1.000 2 -1 -1 1.000 -1 -1 1.000 -1 -1\n"
        "s500 rs500 500 A C 0.645 0.170 0.667 3 -1 -1 -1 -1 -1 -1 -1 -1\n",
        f.file("r_info"));
    // The certainty stays with the site for the writers after this one.
    EXPECT_NEAR(2.0 / 3.0, f.run.snps.find(300)->second.certainty_sum, 1e-12);
    EXPECT_NEAR(23.0 / 30.0, f.run.snps.find(100)->second.certainty_sum, 1e-12);
}

TEST(InfoTable, HeaderAndColumnsFollowTheOptions) {
    struct row {
        const char* name;
        bool pgs;
        void (*change)(data&);
        std::string header_tail;  // after "... certainty type"
        std::string site300;
    };
    const std::string imputed = "s300 rs300 300 A G 0.467 0.531 0.667 2";
    const std::string typed = "s300 rs300 300 A G 0.333 0.500 0.778 2";

    const std::vector<row> rows{
        {"no -pgs and no self-check: nine columns, whatever -outdp", false,
         [](data& r) {
             r.params.outdp = 5;
             r.selfcheck_iterations.clear();
         },
         "", typed},
        {"-pgs without self-check", true, [](data& r) { r.selfcheck_iterations.clear(); },
         " concord_type2 r2_type2", imputed + " 1.000 1.000"},
        {"self-check without -pgs", false, [](data&) {},
         " info_type1 concord_type1 r2_type1 info_type0 concord_type0 r2_type0",
         typed + " 0.185 0.000 1.000 0.250 0.500 -1.000"},
        {"self-check with type 0 written only", false, [](data& r) { r.output_types[1] = false; },
         " info_type0 concord_type0 r2_type0", typed + " 0.250 0.500 -1.000"},
        {"-no_snp_qc_info", true, [](data& r) { r.params.snp_qc_info = false; }, "", imputed},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_fixture f;
        fill_full_table(f);
        if (!c.pgs) {
            // Without -pgs the typed site keeps its input probabilities.
            f.run.params.pgs = false;
            f.run.params.pgs_types = {true, true};
        }
        c.change(f.run);
        ASSERT_EQ(-1, run_info(f));
        const std::string text = f.file("r_info");
        EXPECT_EQ("snp_id rs_id position a0 a1 exp_freq_a1 info certainty type" + c.header_tail + "\n",
                  text.substr(0, text.find('\n') + 1));
        EXPECT_TRUE(e2e::contains(text, "\n" + c.site300 + "\n")) << text;
    }
}

TEST(InfoTable, SampledCountsHaploidIndividualsAndLabels) {
    struct row {
        const char* name;
        void (*fill)(run_fixture&);
        std::string lines;
    };
    const std::vector<row> rows{
        // Counts 0/1/0 (one copy) and 2/0/0 (two copies) of 2 stored
        // iterations: dosages 2, 0.5, 0; f 0.417, info 1 - 0.25 / 1.458 =
        // 0.829, largest probabilities 1, 0.5, 1.
        {"-mc_vazuri reads the sampled counts",
         [](run_fixture& f) {
             f.run.params.mc_vazuri = true;
             snp& s = f.site(100, 0);
             s.gt_counts.assign(2, 3, 0);
             s.gt_counts[0][1] = 1;
             s.gt_counts[1][0] = 2;
         },
         "s100 rs100 100 A G 0.417 0.829 0.833 0\n"},
        // Males 0 and 2 are haploid: their P1 is dropped (dosages 0.6, 1.0,
        // 0.2; f 0.45; info 0.091; largest 0.6, 0.5, 0.8). At the typed site
        // the males' inputs keep P0 and P2 rescaled (0.286, 0.714), or, with
        // neither, take the study allele frequency 0.25: f 0.384, info
        // 0.025, certainty (0.714 + 0.5 + 0.75) / 3.
        {"chromosome X males",
         [](run_fixture& f) {
             f.run.chrx_haploid_males = true;
             f.run.sex[1] = {1, 2, 1};
             f.run.params.pgs_types = {false, true};
             f.imputed(100, 0, {{0.3, 0.6}, {0.5, 0.25}, {0.4, 0.2}});
             snp& s = f.site(400, 3);
             s.gen_probs[1] = {0.2f, 0.3f, 0.5f, 0.5f, 0.25f, 0.125f, 0.0f, 1.0f, 0.0f};
             s.p2_freq = 0.25;
         },
         "s100 rs100 100 A G 0.450 0.091 0.633 0\ns400 rs400 400 A C 0.384 0.025 0.655 3\n"},
        {"labels without a -h file: Panel 1 from -g_ref",
         [](run_fixture& f) {
             f.run.params.h.clear();
             f.run.params.g_ref = "p1.gen";
             f.run.params.pgs_types = {true, true};
             f.imputed(100, 1, {{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}});
             f.site(200, 2).gen_probs[1] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
         },
         "s100 rs100 100 C T 1.000 1.000 1.000 1\ns200 rs200 200 C T 1.000 1.000 1.000 2\n"},
        {"labels without a -h file or -g_ref: Panel 2",
         [](run_fixture& f) {
             f.run.params.h.clear();
             f.run.params.pgs_types = {true, true};
             f.site(200, 2).gen_probs[1] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
         },
         "s200 rs200 200 A C 1.000 1.000 1.000 2\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_fixture f;
        c.fill(f);
        std::string out;
        ASSERT_EQ(-1, run_info(f, &out)) << out;
        const std::string text = f.file("r_info");
        EXPECT_EQ(c.lines, text.substr(text.find('\n') + 1));
    }
}

TEST(InfoTable, NoStudyIndividualsWritesTheHeaderOnly) {
    run_fixture f(0);
    f.run.params.pgs_types = {true, true};
    f.imputed(100, 0, {});
    f.site(300, 3);
    ASSERT_EQ(-1, run_info(f));
    EXPECT_EQ("snp_id rs_id position a0 a1 exp_freq_a1 info certainty type\n", f.file("r_info"));
}

TEST(InfoTable, ErrorsEndTheRunNamingTheCause) {
    struct row {
        const char* name;
        void (*change)(run_fixture&);
        std::string message;  // {file} stands for the info file's name
    };
    const std::vector<row> rows{
        {"file in a missing directory", [](run_fixture& f) { f.run.params.i = f.dir.file("none/r_info"); },
         "ERROR: Could not open the file [{file}] for writing."},
        {"file on a full device",
         [](run_fixture& f) { ASSERT_EQ(0, symlink("/dev/full", f.run.params.i.c_str())); },
         "ERROR: Could not write the file [{file}]."},
        {"haploid input without P0 and P2 at a site of unknown frequency",
         [](run_fixture& f) {
             f.run.params.haploid_g = true;
             f.site(400, 3).gen_probs[1] = {0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
         },
         "ERROR: Unexpected gens1 frequency of -1.000 at position 400. Please contact the authors for "
         "assistance."},
        {"stored sums narrower than the study panel",
         [](run_fixture& f) { f.imputed(100, 0, {{0.1, 0.1}, {0.1, 0.1}}); },
         "ERROR: The stored imputation results at position 100 do not cover every study individual. "
         "Please contact the authors for assistance."},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        run_fixture f;
        f.run.params.pgs_types = {false, true};
        f.imputed(300, 2, {{0.1, 0.0}, {0.6, 0.3}, {0.5, 0.5}});  // written before any failing site
        c.change(f);
        std::string out;
        EXPECT_EQ(1, run_info(f, &out));
        std::string message = c.message;
        const std::size_t at = message.find("{file}");
        if (at != std::string::npos) message.replace(at, 6, f.run.params.i);
        EXPECT_EQ("\n" + message + "\n\n", out);
        f.run.summary_log.close();
        EXPECT_EQ("\n" + message + "\n\n", f.file("r_summary"));
    }
}

// Copying-probability files against the enumeration of every copying path
// (a study haplotype imputed from Panel 0; a diploid study individual) and
// hand-worked pair posteriors, their errors, and the copy-state files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "diploid_fixture.hpp"
#include "e2e.hpp"
#include "haploid_fixture.hpp"
#include "input_edits.hpp"
#include "output/result_file.h"
#include "setup/checkpoints.h"
#include "setup_fixture.hpp"

namespace {

// A file name without its ".gz" (the result file appends it).
std::string stem(const std::string& name) { return name.substr(0, name.size() - 3); }

// A study haplotype (missing at site 1) imputed from Panel 0 haplotypes
// 1..3; haplotype 0 of Panel 0 is not a copying state.
haploid_case from_panel0() {
    haploid_case hc;
    hc.c = 2, hc.d = 0, hc.lambda = 0.1;
    hc.observed = {1, 2, 0, 1};
    hc.alleles = {{0, 1, 1}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}};
    hc.rho = {0, 0.5, 0.3, 1.2};
    return hc;
}

// Exact posterior of copying state m at site l, over every copying path.
double state_posterior(const haploid_case& hc, int l, int m) {
    // Divides the weight of the paths that are in state m at site l by the weight of the paths
    // enumerated, so path_weight need not return weights that sum to 1.
    double in = 0, all = 0;
    hc.each_path([&](const std::vector<int>& path) {
        const double w = hc.path_weight(path);
        all += w;
        if (path[l] == m) in += w;
    });
    return in / all;
}

// Runs the forward sweep, the recursion and then the writer, and returns the text of the file. The
// name must end in .gz: its stem goes to result_file, which puts the ending back. The arguments 2
// and 0 repeat c and d of from_panel0, and k is the haplotype of individual 0 to write.
std::string run_ref_copy_probs(haploid_run& r, const std::string& name, int k) {
    const int status = r.call([&](data& run) {
        run.forward_sweep_haploid(0, 0, 2, 0);
        run.infer_recursive_haploid(false, true, false, false, 0, 0, 0, 0, 2, 0, false, false);
        run.ref_copy_probs_stream = std::make_unique<result_file>(run, stem(name), true);
        run.output_ref_copy_probs(0, k);
        // The file is read back right after this, and a compressed stream may hold back text until
        // it is closed.
        run.ref_copy_probs_stream->close();
    });
    // EXPECT rather than ASSERT, because ASSERT leaves with a bare return and this function
    // returns a string.
    EXPECT_EQ(-1, status) << r.out;
    return e2e::read_file(name);
}

}  // namespace

TEST(CopyFiles, ReferenceCopyProbabilitiesAreThePathPosteriors) {
    const haploid_case hc = from_panel0();
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "-mem_save_1" : "all sites kept");
        e2e::TempDir dir;
        haploid_run r(hc);
        r.run.n_haps_panel0 = hc.K() + 1;
        r.run.n_inds_panel2 = 1, r.run.n_haps_panel2 = 2;
        r.run.params.outdp = 6;
        if (saving) {
            // Only the first, the last and a checkpoint keep their values.
            r.run.params.mem_save_1 = true;
            r.site(2).checkpoint_flags = checkpoint_bit(0, 2, 0);
            r.run.hap_forward_buffer.assign(3, r.run.hap_forward);
        }
        const auto lines = edits::rows_of(run_ref_copy_probs(r, dir.file("ref.gz"), 0));
        // Site 1 is neither an end nor the checkpoint at site 2, so with saving on it gets no
        // line. The values at the other sites must still equal the same posteriors.
        const std::vector<int> shown = saving ? std::vector<int>{0, 2, 3} : std::vector<int>{0, 1, 2, 3};
        ASSERT_EQ(shown.size(), lines.size());
        for (std::size_t n = 0; n < shown.size(); ++n) {
            const int l = shown[n];
            SCOPED_TRACE("site " + std::to_string(l));
            const auto& f = lines[n];
            ASSERT_EQ(static_cast<std::size_t>(2 + hc.K() + 1), f.size());
            EXPECT_EQ("0", f[0]);
            EXPECT_EQ(std::to_string(1000 * (l + 1)), f[1]);
            EXPECT_EQ("0", f[2]);  // haplotype 0 is no copying state
            double sum = 0;
            for (int m = 0; m < hc.K(); ++m) {
                // State m is haplotype m + 1 and the haplotype columns start at field 2, so state
                // 0 is read from field 3 and state 2 from field 5.
                const double v = std::atof(f[3 + static_cast<std::size_t>(m)].c_str());
                // Six decimals round by at most 5e-7; the extra 1e-8 leaves room for
                // floating-point error. Three such errors can add up to about 1.5e-6, hence the
                // wider 2e-6 allowed for the sum.
                EXPECT_NEAR(state_posterior(hc, l, m), v, 5.1e-7) << "state " << m;
                sum += v;
            }
            EXPECT_NEAR(1.0, sum, 2e-6);
        }
    }
}

TEST(CopyFiles, ReferenceCopyProbabilitiesOfASecondHaplotypeAndOfAHaploidOne) {
    const haploid_case hc = from_panel0();
    // k is the haplotype asked for, lines the number of lines expected and label the first field
    // of the first line. Four lines means one per site; with none the label is not looked at.
    struct row {
        const char* name;
        bool haploid_g;
        int k;
        std::size_t lines;
        std::string label;
    };
    // The haplotype updated is row 0 throughout: as haplotype 0 of
    // individual 0, or as individual 0 of "-haploid_g", whose second
    // haplotype does not exist.
    for (const row& c : {row{"diploid, first haplotype", false, 0, 4, "0"},
                         row{"-haploid_g, its one haplotype", true, 0, 4, "0"},
                         row{"-haploid_g, no second haplotype", true, 1, 0, ""}}) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        haploid_run r(hc);
        r.run.n_haps_panel0 = hc.K() + 1;
        r.run.params.haploid_g = c.haploid_g;
        const auto lines = edits::rows_of(run_ref_copy_probs(r, dir.file("ref.gz"), c.k));
        ASSERT_EQ(c.lines, lines.size());
        if (c.lines > 0) {
            EXPECT_EQ(c.label, lines[0][0]);
        }
    }
}

// The writer matches states to haplotypes in ascending order and counts the matches, so the state
// list has to be sorted. With 3, 2, 1 it waits for haplotype 3, meets it at the end of the panel
// and has one match of three.
TEST(CopyFiles, ReferenceStatesOutOfPanelOrderEndTheRun) {
    const haploid_case hc = from_panel0();
    e2e::TempDir dir;
    haploid_run r(hc);
    r.run.n_haps_panel0 = hc.K() + 1;
    // States 3, 2, 1: the walk over haplotypes 0..3 meets only the first.
    for (int m = 0; m < 3; ++m) r.run.cond_states[1][m] = 3 - m;
    // The steps are spelled out because run_ref_copy_probs expects a completed run, while this one
    // must end with status 1.
    const int status = r.call([&](data& run) {
        run.forward_sweep_haploid(0, 0, 2, 0);
        run.infer_recursive_haploid(false, true, false, false, 0, 0, 0, 0, 2, 0, false, false);
        run.ref_copy_probs_stream = std::make_unique<result_file>(run, stem(dir.file("ref.gz")), true);
        run.output_ref_copy_probs(0, 0);
    });
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: In trying to print reference copy probabilities, found 1 states when expecting 3 states.\n\n",
              r.out);
}

// Checks the diploid writer against an enumeration of pairs of paths. The forward values must be
// filled before the backward sweep, and the sweep must run before the writer, which works from
// pair posteriors.
TEST(CopyFiles, AllCopyProbabilitiesShareThePairPosteriors) {
    using namespace diploid_fixture;
    problem pr;
    pr.K = 3;
    pr.lambda = 0.08;
    pr.alleles = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    pr.rho = {0.0, 0.7, 0.2, 2.0};
    pr.genotypes = {1, 2, 3, 0};
    e2e::TempDir dir;
    data run;
    build(run, pr, 2);  // individual 0 of two; states are Panel 0 haplotypes 0..2
    run.params.outdp = 6;
    fill_forward(run, pr);
    const std::string name = dir.file("all.gz");
    int status = 0;
    const std::string out = setup_fixture::printed(
        [&] {
            run.backward_sweep_phasing(0, 2);
            run.all_copy_probs_stream = std::make_unique<result_file>(run, stem(name), true);
            run.output_all_copy_probs(0, 0);
            run.all_copy_probs_stream->close();
        },
        status);
    ASSERT_EQ(-1, status) << out;
    const auto lines = edits::rows_of(e2e::read_file(name));
    ASSERT_EQ(static_cast<std::size_t>(pr.L()), lines.size());
    for (int x = 0; x < pr.L(); ++x) {
        SCOPED_TRACE("site " + std::to_string(x));
        // The exact share of state m: the weight of the path pairs that copy
        // m on either haplotype at x, normalised over the states.
        std::vector<double> share(static_cast<std::size_t>(pr.K), 0.0);
        // A pair that copies m on both haplotypes adds its weight once, while a pair on two
        // different states adds its weight to both. The shares can therefore sum to more than the
        // weight of the pairs, which is why they are divided by their own total.
        for_each_path_pair(pr, pr.L() - 1, -1, [&](const std::vector<int>& a, const std::vector<int>& b, double w) {
            for (int m = 0; m < pr.K; ++m)
                if (a[x] == m || b[x] == m) share[static_cast<std::size_t>(m)] += w;
        });
        double total = 0;
        for (double v : share) total += v;
        const auto& f = lines[static_cast<std::size_t>(x)];
        // The individual's index and the position, then Panel 0's three
        // haplotypes and Panel 2's four.
        ASSERT_EQ(1u + 3u + 4u, f.size());
        EXPECT_EQ("0-" + std::to_string(100 * (x + 1)), f[0]);
        double sum = 0;
        for (int m = 0; m < pr.K; ++m) {
            const double v = std::atof(f[1 + static_cast<std::size_t>(m)].c_str());
            EXPECT_NEAR(share[static_cast<std::size_t>(m)] / total, v, 5.1e-7) << "state " << m;
            sum += v;
        }
        EXPECT_NEAR(1.0, sum, 2e-6);
        // Fields 1 to 3 belong to Panel 0, so 4 to 7 are the Panel 2 haplotypes. None of them is a
        // state here, and such a haplotype prints a bare 0 without decimals.
        for (std::size_t slot = 4; slot < f.size(); ++slot) EXPECT_EQ("0", f[slot]);
    }
}

// Puts pair posteriors straight into the site records, with no sweep, so the expected text depends
// on the writer alone: which sites it picks, how it folds pairs into states and how it rounds.
TEST(CopyFiles, AllCopyProbabilitiesOfHandWorkedPairs) {
    // Two states (Panel 0 haplotypes 0 and 2 of three), one Panel 1
    // haplotype, individual 1 of two in Panel 2 (haplotypes 2 and 3 its
    // own). Pair posteriors (0,0), (1,0), (1,1) as given: state 0 has
    // (0,0) + (1,0), state 1 has (1,0) + (1,1).
    struct site {
        long position;
        int type;
        // K states need K(K + 1) / 2 values, three for the two states here.
        std::vector<double> pairs;
    };
    const std::vector<site> sites{
        {50, 2, {1, 1, 1}},              // before the interval
        {100, 2, {0.1, 0.3, 0.6}},       // 0.4 and 0.9 of 1.3: 0.308, 0.692
        {150, 1, {1, 1, 1}},             // not type 2
        {200, 2, {0.2, 0.6, 0.2}},       // 0.8 and 0.8: 0.500 each
        {300, 2, {0.0004, 0.0, 0.9996}}, // 0.0004 prints 0, 0.9996 prints 1
        {900, 2, {1, 1, 1}},             // in the buffer
    };
    for (bool buffer : {false, true}) {
        e2e::TempDir dir;
        data run;
        run.n_haps_panel0 = 3, run.n_haps_panel1 = 1, run.n_haps_panel2 = 4, run.n_inds_panel2 = 2;
        run.n_states[1][2][2] = 2;
        // The first row gives the panel of a state and the second its haplotype there; -1 follows
        // the last state.
        run.cond_states = {{0, 0, -1}, {0, 2, -1}};
        run.region_start = 0, run.region_end = 1000;
        run.interval_start = 100, run.interval_end = 500;
        run.params.include_buffer_in_output = true;
        // The buffer is asked for in both passes; the haplotypes-only flag takes it away again for
        // this file, leaving positions 100 to 500.
        run.params.include_buffer_in_output_haps_only = !buffer;
        for (const site& s : sites) {
            snp record;
            record.type = s.type;
            record.fwd_dip = s.pairs;
            run.snps.emplace(s.position, record);
        }
        const std::string name = dir.file("all.gz");
        int status = 0;
        const std::string out = setup_fixture::printed(
            [&] {
                run.all_copy_probs_stream = std::make_unique<result_file>(run, stem(name), true);
                run.output_all_copy_probs(1, 2);
                run.all_copy_probs_stream->close();
            },
            status);
        ASSERT_EQ(-1, status) << out;
        // After the label come eight columns: three for Panel 0, one for Panel 1 and four for
        // Panel 2. State 1 is haplotype 2, so its 0.692 stands in the third column, and haplotype
        // 1, which is no state, shows 0 before it.
        const std::string inside = "1-100 0.308 0 0.692 0 0 0 0 0\n"
                                   "1-200 0.500 0 0.500 0 0 0 0 0\n"
                                   "1-300 0 0 1 0 0 0 0 0\n";
        // Equal pairs 1, 1, 1 give either state 1 + 1 = 2 of a total of 4, hence 0.500 twice at
        // positions 50 and 900.
        if (buffer)
            EXPECT_TRUE(e2e::same_text("1-50 0.500 0 0.500 0 0 0 0 0\n" + inside + "1-900 0.500 0 0.500 0 0 0 0 0\n",
                                       e2e::read_file(name)));
        else
            EXPECT_TRUE(e2e::same_text(inside, e2e::read_file(name)));
    }
}

// State 0 is Panel 0 haplotype 0 and is found. State 1 belongs to the individual being printed,
// whose own haplotypes are not matched, so the count stops at one of two and the run ends instead
// of writing a partial line.
TEST(CopyFiles, AStateThatIsTheIndividualsOwnHaplotypeEndsTheRun) {
    e2e::TempDir dir;
    data run;
    run.n_haps_panel0 = 1, run.n_haps_panel2 = 4, run.n_inds_panel2 = 2;
    run.n_states[1][2][2] = 2;
    run.cond_states = {{0, 2, -1}, {0, 3, -1}};  // Panel 2 haplotype 3 is individual 1's
    run.interval_start = run.region_start = 0, run.interval_end = run.region_end = 1000;
    snp record;
    record.type = 2;
    record.fwd_dip = {0.2, 0.6, 0.2};
    run.snps.emplace(100, record);
    int status = 0;
    const std::string out = setup_fixture::printed(
        [&] {
            run.all_copy_probs_stream = std::make_unique<result_file>(run, stem(dir.file("all.gz")), true);
            run.output_all_copy_probs(1, 2);
        },
        status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: In trying to print all copy probabilities, found 1 states when expecting 2 states.\n\n", out);
}

TEST(CopyFiles, CopyStatesOfEveryStudyUnit) {
    struct row {
        const char* name;
        // units is the number of lines: two individuals in the diploid case, three haplotypes in
        // the haploid ones. src is the source panel and K the number of states on a line.
        int dip, src, K, units;
        // A state prints as panel, haplotype and mismatch count, joined by dots; a diploid state
        // adds a second mismatch count. Haplotype 4 with mismatches 0 and 3 gives 2.4.0.3.
        std::string file, text;
    };
    const std::vector<row> rows{
        {"diploid", 1, 2, 3, 2, "out_diploid_copy_states_type2snps_iter5.gz",
         "2.0.1.2 2.1.1.0 2.4.0.3\n2.2.3.1 2.4.0.0 2.5.2.2\n"},
        {"haploid from Panel 1", 0, 1, 2, 3, "out_haploid_copy_states_type1snps_iter5.gz",
         "1.0.1 1.1.1\n1.2.3 1.4.0\n1.4.0 1.5.2\n"},
        {"haploid from Panel 0", 0, 0, 2, 3, "out_haploid_copy_states_type0snps_iter5.gz",
         "0.0.1 0.1.1\n0.2.3 0.4.0\n0.4.0 0.5.2\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        data run;
        run.params.o = dir.file("out");
        run.n_inds_panel2 = c.units == 2 ? 2 : 1;
        run.n_haps_panel2 = c.units == 2 ? 4 : 3;
        run.n_states[c.dip][2][c.src] = c.K;
        // Records sized for more slots than the kind uses (set-up sizes them
        // for the larger of two kinds).
        for (copy_state_table* t : {&run.copy_state_panel, &run.copy_state_hap, &run.copy_state_mismatch_first,
                                    &run.copy_state_mismatch_second})
            t->assign(static_cast<std::size_t>(c.units), 4, 7);
        // Rows are units and columns are states. The haploid cases have K = 2, so neither the
        // third column nor the filler 7 may show up in their text.
        const std::vector<std::vector<int>> hap{{0, 1, 4}, {2, 4, 5}, {4, 5, 6}};
        const std::vector<std::vector<int>> first{{1, 1, 0}, {3, 0, 2}, {0, 2, 2}};
        const std::vector<std::vector<int>> second{{2, 0, 3}, {1, 0, 2}, {0, 0, 0}};
        for (int u = 0; u < c.units; ++u)
            for (int k = 0; k < c.K; ++k) {
                *run.copy_state_panel.cell(c.dip, 2, c.src, u, k) = c.dip == 1 ? 2 : c.src;
                *run.copy_state_hap.cell(c.dip, 2, c.src, u, k) = hap[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
                *run.copy_state_mismatch_first.cell(c.dip, 2, c.src, u, k) = first[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
                *run.copy_state_mismatch_second.cell(c.dip, 2, c.src, u, k) = second[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
            }
        int status = 0;
        // Iteration 4, counted from 0, becomes the suffix iter5 in the file name.
        const std::string out =
            setup_fixture::printed([&] { run.output_current_copy_states(4, c.dip, 2, c.src); }, status);
        ASSERT_EQ(-1, status) << out;
        EXPECT_TRUE(e2e::same_text(c.text, e2e::read_file(dir.file(c.file))));
    }
}

// The directory "none" is not created, so opening the file fails. The copy-state tables are left
// unfilled, so the run has to end before it reads them.
TEST(CopyFiles, ACopyStateFileThatCannotBeCreatedEndsTheRun) {
    e2e::TempDir dir;
    data run;
    run.params.o = dir.file("none/out");
    run.n_inds_panel2 = 1;
    run.n_states[1][2][2] = 2;
    int status = 0;
    const std::string out = setup_fixture::printed([&] { run.output_current_copy_states(0, 1, 2, 2); }, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: Could not open the file [" + dir.file("none/out") +
                  "_diploid_copy_states_type2snps_iter1.gz] for writing.\n\n",
              out);
}

// Informed copying states: the K candidates with the fewest mismatches to
// the updated haplotype (or the nearer of an individual's two), over the
// sites the update compares, on hand-made panels; and the packed copies of
// the haplotypes following the rewrites of the MCMC.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data.h"
#include "state_fixture.hpp"

using state_fixture::add_site;
using state_fixture::installed;
using state_fixture::panels;
using state_fixture::states;

namespace {

// One unit's row of a copy-state record table, as a vector.
std::vector<int> record_row(const copy_state_table& t, int ploidy, int c, int d, std::size_t unit) {
    const int* row = t.row(ploidy, c, d, unit);
    return std::vector<int>(row, row + t.slots());
}

using counts = std::vector<unsigned>;

// Panel 0 of five haplotypes over six sites; haplotype 0 is all 0, the others
// differ from it at 1, 2, 6 and 1 sites.
void five_haplotypes(data& run) {
    panels(run, 5, 0, 0, 0, 0);
    const char* sites[] = {"00110", "00111", "00010", "00010", "00010", "01010"};
    long position = 100;
    for (const char* s : sites) add_site(run, position++, 0, s, "", "");
}

// Panel 0 of four haplotypes and a study panel of three individuals; the
// updated individual 1 has haplotypes 11000 and 00111 (rows 2 and 3).
void study_trio(data& run) {
    panels(run, 4, 0, 0, 3, 6);
    add_site(run, 100, 2, "1010", "", "011010");
    add_site(run, 101, 2, "1010", "", "001011");
    add_site(run, 102, 2, "0110", "", "100111");
    add_site(run, 103, 2, "0110", "", "100101");
    add_site(run, 104, 2, "0010", "", "100101");
    add_site(run, 105, 3, "", "", "010101");  // study only: not compared with a reference panel
}

void set_k(data& run, int ploidy, int c, int d, int K) {
    run.n_states[static_cast<std::size_t>(ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = K;
}

}  // namespace

TEST(InformedStates, FewestMismatchesWithoutTiesTakeNoDraw) {
    for (const int K : {2, 3}) {
        data run;
        five_haplotypes(run);
        set_k(run, 0, 0, 0, K);
        state_fixture::scripted none({});
        installed use(none);
        run.choose_informed_conditioning_states(0, 0, 0, 0, true);
        EXPECT_EQ((counts{0, 1, 2, 6, 1}), run.mismatches_first[0]);
        EXPECT_EQ((counts{0, 1, 2, 6, 1}), run.mismatches_best[0]);
        const std::vector<std::string> expected =
            K == 2 ? std::vector<std::string>{"0:1", "0:4"} : std::vector<std::string>{"0:1", "0:2", "0:4"};
        EXPECT_EQ(expected, states(run, K));
        EXPECT_EQ(-1, run.cond_states[0][static_cast<std::size_t>(K)]);
    }
}

TEST(InformedStates, DiploidDistanceIsTheNearerHaplotypeAndBoundaryTiesAreDrawn) {
    data run;
    study_trio(run);
    set_k(run, 1, 2, 2, 3);
    // Distances in pool order (Panel 0 rows 0-3, study rows 0, 1, 4, 5):
    // 0 1 2 2 0 1 1 1. Two at 0, four tied at 1 for the last place: one draw,
    // 0.6 picks tie slot trunc(4 * 0.6) = 2, study row 4.
    run.params.show_diploid_copy_states = true;
    for (auto* v : {&run.copy_state_panel, &run.copy_state_hap, &run.copy_state_mismatch_first, &run.copy_state_mismatch_second})
        v->assign(3, 3, -9);
    state_fixture::scripted script({0.6});
    installed use(script);
    run.choose_informed_conditioning_states(2, 1, 2, 2, false);
    // Recorded for individual 1 (the unit of a pair is its first row / 2).
    EXPECT_EQ((std::vector<int>{0, 2, 2}), record_row(run.copy_state_panel, 1, 2, 2, 1));
    EXPECT_EQ((std::vector<int>{0, 0, 4}), record_row(run.copy_state_hap, 1, 2, 2, 1));
    EXPECT_EQ((std::vector<int>{0, 5, 1}), record_row(run.copy_state_mismatch_first, 1, 2, 2, 1));
    EXPECT_EQ((std::vector<int>{5, 0, 4}), record_row(run.copy_state_mismatch_second, 1, 2, 2, 1));
    EXPECT_EQ(1u, script.used);
    EXPECT_EQ((std::vector<std::string>{"0:0", "2:0", "2:4"}), states(run, 3));
    EXPECT_EQ((counts{0, 4, 3, 2}), run.mismatches_first[0]);
    EXPECT_EQ((counts{5, 1, 2, 3}), run.mismatches_second[0]);
    EXPECT_EQ((counts{5, 1, 0, 0, 1, 4}), run.mismatches_first[2]);  // own rows 2, 3 not counted
    EXPECT_EQ((counts{0, 4, 0, 0, 4, 1}), run.mismatches_second[2]);
    EXPECT_EQ((counts{0, 1, 0, 0, 1, 1}), run.mismatches_best[2]);

    // On chromosome X with haploid males an individual's first row is not
    // twice its index: the record goes to the individual that row names.
    data x;
    study_trio(x);
    set_k(x, 1, 2, 2, 3);
    x.params.show_diploid_copy_states = true;
    for (auto* v :
         {&x.copy_state_panel, &x.copy_state_hap, &x.copy_state_mismatch_first, &x.copy_state_mismatch_second})
        v->assign(3, 3, -9);
    x.chrx_haploid_males = true;
    x.hap_index = {{}, {4, 0, 2}};
    state_fixture::scripted again({0.6});
    installed use_again(again);
    x.choose_informed_conditioning_states(2, 1, 2, 2, false);
    EXPECT_EQ((std::vector<int>{0, 2, 2}), record_row(x.copy_state_panel, 1, 2, 2, 2));
    EXPECT_EQ((std::vector<int>{-9, -9, -9}), record_row(x.copy_state_panel, 1, 2, 2, 1));
}

TEST(InformedStates, OneHaplotypeOfTheIndividualLeavesOnlyItselfOut) {
    // Row 2 alone (a male on chromosome X): row 3 is a candidate. Distances
    // to 11000 in pool order: Panel 0 0 4 3 2, study rows 0, 1, 3, 4, 5:
    // 5 1 5 1 4; the third smallest (1) is not tied with the fourth (2).
    data run;
    study_trio(run);
    set_k(run, 0, 2, 2, 3);
    state_fixture::scripted none({});
    installed use(none);
    run.choose_informed_conditioning_states(2, 0, 2, 2, true);
    EXPECT_EQ((std::vector<std::string>{"0:0", "2:1", "2:4"}), states(run, 3));
    EXPECT_EQ((counts{5, 1, 0, 5, 1, 4}), run.mismatches_first[2]);
    EXPECT_EQ((counts{0, 0, 0, 0, 0, 0}), run.mismatches_second[2]);
}

TEST(InformedStates, SitesLeftOutOfTheCount) {
    struct row {
        const char* what;
        void (*change)(data&);
        counts panel0;
    };
    // Haplotype 0 of Panel 0 against the others over three sites; site 101
    // is a hole of Panel 0, site 102 has no known study haplotypes.
    const std::vector<row> rows{
        {"every site", [](data&) {}, {0, 3, 2}},
        {"-fill_holes with Panel 0 the panel with holes skips its holes",
         [](data& r) {
             r.params.fill_holes = true;
             r.fill_target_panel = 0;
         },
         {0, 2, 2}},
        {"-fill_holes filling Panel 1 counts them",
         [](data& r) {
             r.params.fill_holes = true;
             r.fill_target_panel = 1;
         },
         {0, 3, 2}},
        {"-choose_states_from_scaffold: only sites with known study haplotypes",
         [](data& r) { r.params.choose_states_from_scaffold = true; }, {0, 1, 1}},
    };
    for (const row& r : rows) {
        data run;
        panels(run, 3, 0, 0, 1, 2);
        add_site(run, 100, 2, "011", "", "00").p2_in_known_haps.assign(1, false);
        add_site(run, 101, 2, "010", "", "00").ref_masked = true;
        add_site(run, 102, 2, "011", "", "00");
        set_k(run, 0, 0, 0, 1);
        r.change(run);
        state_fixture::counting generator(0.5);
        installed use(generator);
        run.choose_informed_conditioning_states(0, 0, 0, 0, true);
        EXPECT_EQ(r.panel0, run.mismatches_first[0]) << r.what;
    }
}

TEST(InformedStates, AllCandidatesWhenKCoversThePoolAndTheCopyStateRecord) {
    data run;
    study_trio(run);
    run.params.show_haploid_copy_states = true;
    // [ploidy][c][d][unit][slot], study haplotype units 0 .. 5, K slots.
    for (auto* v : {&run.copy_state_panel, &run.copy_state_hap, &run.copy_state_mismatch_first, &run.copy_state_mismatch_second})
        v->assign(6, 4, -9);
    state_fixture::scripted none({});
    installed use(none);

    set_k(run, 0, 2, 0, 2);  // study haplotype 2 copying Panel 0: distances 0 4 3 2
    run.choose_informed_conditioning_states(2, 0, 2, 0, true);
    EXPECT_EQ((std::vector<std::string>{"0:0", "0:3"}), states(run, 2));
    EXPECT_EQ((std::vector<int>{0, 0, -9, -9}), record_row(run.copy_state_panel, 0, 2, 0, 2));
    EXPECT_EQ((std::vector<int>{0, 3, -9, -9}), record_row(run.copy_state_hap, 0, 2, 0, 2));
    EXPECT_EQ((std::vector<int>{0, 2, -9, -9}), record_row(run.copy_state_mismatch_first, 0, 2, 0, 2));
    EXPECT_EQ((std::vector<int>{-9, -9, -9, -9}), record_row(run.copy_state_mismatch_second, 0, 2, 0, 2));

    set_k(run, 0, 2, 0, 4);  // the whole of Panel 0: no counts, recorded as 0
    run.choose_informed_conditioning_states(3, 0, 2, 0, true);
    EXPECT_EQ((std::vector<std::string>{"0:0", "0:1", "0:2", "0:3"}), states(run, 4));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), record_row(run.copy_state_hap, 0, 2, 0, 3));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), record_row(run.copy_state_mismatch_first, 0, 2, 0, 3));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), record_row(run.copy_state_mismatch_second, 0, 2, 0, 3));
}

// Mismatches to row `row` of panel c counted allele by allele from the
// current haplotypes, over the sites of type c .. type_bound - 1, for every
// haplotype of panels 0 .. d.
std::vector<counts> naive(data& run, int c, int d, std::size_t row) {
    const int sizes[3] = {run.n_haps_panel0, run.n_haps_panel1, run.n_haps_panel2};
    std::vector<counts> out;
    for (int p = 0; p < 3; ++p) out.emplace_back(p <= d ? static_cast<std::size_t>(sizes[p]) : 0u, 0u);
    run.for_each_site([&](long, const snp& s) {
        if (s.type < c || s.type >= run.type_bound) return;
        const int x = s.haps[static_cast<std::size_t>(c)][row];
        for (std::size_t p = 0; p < 3; ++p)
            for (std::size_t r = 0; r < out[p].size(); ++r) out[p][r] += s.haps[p][r] != x;
    });
    return out;
}

TEST(InformedStates, PackedCopiesFollowTheRewrittenHaplotypes) {
    // Three panels over 150 sites (more than two words); each step chooses
    // states for one unit, compares the counts with the allele-by-allele
    // ones, then rewrites the unit's haplotypes as a sampler would. On the
    // site table as read and on the frozen one (where the pass looks only at
    // the sites of the compared types and those holding a rewritten row,
    // listed again whenever the chooser's panel or the rewritten rows'
    // panels differ from the last choice's: the kinds come in random order,
    // so that every kind follows every other).
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen table" : "table as read");
    data run;
    panels(run, 40, 10, 20, 15, 30);
    MT alleles(0.375);
    auto bit = [&] { return static_cast<std::uint8_t>(alleles.Next() < 0.5); };
    for (long position = 0; position < 150; ++position) {
        const int type = static_cast<int>(alleles.Next() * 3);
        snp& s = add_site(run, position, type, "", "", "");
        const int sizes[3] = {40, 20, 30};
        for (int p = 0; p <= type; ++p)
            for (int r = 0; r < sizes[p]; ++r) s.haps[static_cast<std::size_t>(p)].push_back(bit());
    }
    if (frozen) run.freeze_sites();
    set_k(run, 0, 0, 0, 5);
    set_k(run, 1, 1, 1, 5);
    set_k(run, 1, 2, 2, 5);
    set_k(run, 0, 2, 1, 5);
    state_fixture::counting generator(0.625);
    installed use(generator);

    struct unit {
        int ploidy, c, d;
        long a;
        bool haploid;
    };
    for (int step = 0; step < 80; ++step) {
        const int kind = static_cast<int>(alleles.Next() * 4);
        const unit u = kind == 0   ? unit{0, 0, 0, static_cast<long>(alleles.Next() * 40), true}
                       : kind == 1 ? unit{1, 1, 1, 2 * static_cast<long>(alleles.Next() * 10), false}
                       : kind == 2 ? unit{1, 2, 2, 2 * static_cast<long>(alleles.Next() * 15), false}
                                   : unit{0, 2, 1, 2 * static_cast<long>(alleles.Next() * 15), false};
        run.choose_informed_conditioning_states(static_cast<int>(u.a), u.ploidy, u.c, u.d, u.haploid);

        const std::vector<counts> g = naive(run, u.c, u.d, static_cast<std::size_t>(u.a));
        const std::vector<counts> h = u.haploid ? g : naive(run, u.c, u.d, static_cast<std::size_t>(u.a + 1));
        std::vector<unsigned> chosen, others;
        for (int p = 0; p <= u.d; ++p)
            for (std::size_t r = 0; r < g[static_cast<std::size_t>(p)].size(); ++r) {
                const bool own = p == u.c && (static_cast<long>(r) == u.a || (!u.haploid && static_cast<long>(r) == u.a + 1));
                const std::size_t pp = static_cast<std::size_t>(p);
                if (own) {
                    ASSERT_EQ(0u, run.mismatches_first[pp][r]);
                    continue;
                }
                ASSERT_EQ(g[pp][r], run.mismatches_first[pp][r]) << "step " << step << " panel " << p << " row " << r;
                if (!u.haploid) {
                    ASSERT_EQ(h[pp][r], run.mismatches_second[pp][r]) << "step " << step;
                }
                const unsigned best = std::min(g[pp][r], h[pp][r]);
                ASSERT_EQ(best, run.mismatches_best[pp][r]);
                bool taken = false;
                for (int m = 0; m < 5; ++m)
                    taken = taken || (run.cond_states[0][static_cast<std::size_t>(m)] == p &&
                                      run.cond_states[1][static_cast<std::size_t>(m)] == static_cast<int>(r));
                (taken ? chosen : others).push_back(best);
            }
        ASSERT_EQ(5u, chosen.size());
        ASSERT_LE(*std::max_element(chosen.begin(), chosen.end()), *std::min_element(others.begin(), others.end()));

        // The update rewrites the unit's rows wherever its panel has data.
        run.for_each_site([&](long, snp& s) {
            auto& rows = s.haps[static_cast<std::size_t>(u.c)];
            if (rows.empty()) return;
            rows[static_cast<std::size_t>(u.a)] = bit();
            if (!u.haploid) rows[static_cast<std::size_t>(u.a + 1)] = bit();
        });
    }
  }
}

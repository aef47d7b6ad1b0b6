// Imputation of a study haplotype from Panel 0 over its observed sites only:
// the allele-1 probabilities against the enumeration of every copying path,
// and against the sweeps over every site on a larger random panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/haploid_sparse.h"
#include "haploid_fixture.hpp"
#include "wide_paths.hpp"

namespace {

// A study haplotype typed at sites 2 and 5 (type 2), untyped elsewhere
// (type 0, observation missing). Site 3 is carried by most states (its
// common allele 0 is listed), site 6 has a state of unknown allele, site 4
// is monomorphic, the typed site 5 too.
haploid_case study_against_reference() {
    haploid_case hc;
    hc.c = 2, hc.d = 0, hc.lambda = 0.07;
    hc.types = {0, 0, 2, 0, 0, 2, 0, 0};
    hc.observed = {2, 2, 1, 2, 2, 0, 2, 2};
    hc.alleles = {{0, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {1, 1, 0, 1},
                  {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 1, 0, 0}, {0, 0, 1, 0}};
    hc.rho = {0, 0.4, 1.3, 0.05, 0.9, 0.3, 2.0, 0.6};
    return hc;
}

struct sparse_run : haploid_run {
    explicit sparse_run(const haploid_case& hc) : haploid_run(hc) {
        run.n_haps_panel0 = hc.K() + 1;
        for (auto& entry : run.snps) entry.second.selfcheck_hap_probs = {{{-1.0, -1.0}, {-1.0, -1.0}}};
    }
    // Indexes the sites, imputes haplotype 0 into slot 1 and ends the pass
    // (the site records then hold the probabilities); whether the sparse
    // path took the update. `by_blocks`: the pass goes by blocks of anchors
    // whatever the number of states (else state by state), blocks of 16
    // anchors where `long_blocks`, else of 8.
    bool impute(bool self_check = false, bool by_blocks = false, bool long_blocks = false) {
        bool taken = false;
        run.sparse_imp.blocks.states_per_group = by_blocks ? 0.0 : 1e9;
        run.sparse_imp.blocks.long_blocks_from = long_blocks ? 0.0 : HUGE_VAL;
        EXPECT_EQ(-1, call([&](data& run) {
            haploid::index_panel0_sites(run);
            EXPECT_EQ(by_blocks, run.sparse_imp.blocks.ready);
            if (by_blocks) {
                EXPECT_EQ(long_blocks ? 16u : 8u, run.sparse_imp.blocks.per);
            }
            taken = haploid::impute_from_panel0(run, 0, 1, self_check);
            haploid::end_panel0_pass(run);
        }));
        return taken;
    }
};

// The Panel 0 rows whose bit is set in site j's column of the index's rows
// of bits.
std::vector<int> column_rows(const sparse_imputation& x, std::size_t j) {
    const std::size_t c = static_cast<std::size_t>(x.bit_column[j]);
    std::vector<int> set;
    for (std::size_t h = 0; h < static_cast<std::size_t>(x.n_rows); ++h)
        if ((x.panel_bits[h * x.bit_words + c / 64] >> (c % 64)) & 1) set.push_back(static_cast<int>(h));
    return set;
}

// Both ways through the pass: state by state and by blocks of anchors.
constexpr bool both_ways[] = {false, true};

TEST(HaploidSparse, UntypedSitesMatchEveryCopyingPath) {
    for (const bool by_blocks : both_ways) {
        SCOPED_TRACE(by_blocks ? "by blocks" : "state by state");
        const haploid_case hc = study_against_reference();
        sparse_run r(hc);
        ASSERT_TRUE(haploid::sparse_imputation_usable(r.run));
        ASSERT_TRUE(r.impute(false, by_blocks));
        for (int l = 0; l < hc.L(); ++l) {
            const snp& s = r.site(static_cast<std::size_t>(l));
            if (hc.types[l] == 0)
                EXPECT_NEAR(hc.allele_one(l), s.hap_allele_probs[1], 1e-12) << "site " << l;
            else  // typed sites store nothing without the self-check
                EXPECT_EQ(-1.0, s.hap_allele_probs[1]) << "site " << l;
            EXPECT_EQ(-1.0, s.hap_allele_probs[0]) << "site " << l;
        }
    }
}

// The self-check leaves a typed site's own observation out.
TEST(HaploidSparse, SelfCheckLeavesTheTypedObservationOut) {
    for (const bool by_blocks : both_ways) {
        SCOPED_TRACE(by_blocks ? "by blocks" : "state by state");
        const haploid_case hc = study_against_reference();
        sparse_run r(hc);
        ASSERT_TRUE(r.impute(true, by_blocks));
        for (int l : {2, 5}) EXPECT_NEAR(hc.allele_one(l, true), r.site(l).selfcheck_hap_probs[0][1], 1e-12) << l;
        EXPECT_NEAR(hc.allele_one(3), r.site(3).hap_allele_probs[1], 1e-12);
    }
}

// Sites outside the output window are swept but not stored.
TEST(HaploidSparse, OnlyTheOutputWindowIsStored) {
    for (const bool by_blocks : both_ways) {
        SCOPED_TRACE(by_blocks ? "by blocks" : "state by state");
        const haploid_case hc = study_against_reference();
        sparse_run r(hc);
        r.run.interval_start = 1500;  // sites are at 1000, 2000, ...
        r.run.interval_end = 7000;
        ASSERT_TRUE(r.impute(false, by_blocks));
        EXPECT_EQ(-1.0, r.site(0).hap_allele_probs[1]);
        EXPECT_EQ(-1.0, r.site(7).hap_allele_probs[1]);
        for (int l : {1, 3, 4, 6}) EXPECT_NEAR(hc.allele_one(l), r.site(l).hap_allele_probs[1], 1e-12) << l;
    }
}

// The index keeps, for every stored unobserved site, the rows carrying its
// rarer allele (as a list, or as a row of bits where many carry it) and the
// rows of unknown allele. Rows run past whole words of eight and of 64; codes
// above 1 fall inside words, in the tail, and fill a whole word.
TEST(HaploidSparse, IndexHoldsEveryCarrierAndUnknownRow) {
    std::mt19937 rng(5);
    haploid_case hc;
    hc.c = 2, hc.d = 0, hc.lambda = 1e-3;
    const int K = 70;  // 71 rows: the study haplotype's and the states'
    for (int l = 0; l < 40; ++l) {
        const bool typed = l == 0 || l == 39;
        hc.types.push_back(typed ? 2 : 0);
        hc.observed.push_back(typed ? 0 : 2);
        hc.rho.push_back(l == 0 ? 0.0 : 0.3);
        // Rare ones, rare zeros, and common alleles both ways (rows of bits).
        const int per_mille[] = {20, 980, 300, 700, 500};
        const int p = per_mille[l % 5];
        std::vector<int> row;
        for (int i = 0; i < K; ++i) {
            const int code = l % 3 == 0 && rng() % 10 == 0 ? static_cast<int>(2 + rng() % 254) : -1;
            row.push_back(code >= 0 ? code : (static_cast<int>(rng() % 1000) < p ? 1 : 0));
        }
        if (l == 7)
            for (int i = 16; i < 24; ++i) row[i] = 3;  // rows 17 .. 24: one whole word
        if (l == 8) row[K - 1] = 2;                    // the last row, in the tail
        hc.alleles.push_back(row);
    }
    sparse_run r(hc);
    ASSERT_TRUE(r.impute());
    const sparse_imputation& x = r.run.sparse_imp;
    int lists = 0, bit_rows = 0;
    for (std::size_t j = 0; j < x.sites.size(); ++j) {
        // An anchor without an unknown allele has a column of its rows of
        // allele 1.
        if (x.kind[j] == 2) {
            const std::vector<std::uint8_t>& a = x.sites[j]->haps[0];
            std::vector<int> ones;
            bool unknown = false;
            for (std::size_t h = 0; h < a.size(); ++h) {
                if (a[h] == 1) ones.push_back(static_cast<int>(h));
                unknown = unknown || a[h] > 1;
            }
            ASSERT_EQ(unknown, x.bit_column[j] < 0) << "anchor " << j;
            if (!unknown) {
                EXPECT_EQ(ones, column_rows(x, j)) << "anchor " << j;
            }
        }
        if (x.kind[j] != 1) continue;
        SCOPED_TRACE("site " + std::to_string(j));
        const std::vector<std::uint8_t>& a = x.sites[j]->haps[0];
        const std::size_t rows = a.size();
        std::size_t ones = 0, known = 0;
        std::vector<int> unknown;
        for (std::size_t h = 0; h < rows; ++h) {
            ones += a[h] == 1;
            known += a[h] <= 1;
            if (a[h] > 1) unknown.push_back(static_cast<int>(h));
        }
        const std::uint8_t rarer = 2 * ones <= known ? 1 : 0;
        ASSERT_EQ(rarer, x.listed_allele[j]);
        std::vector<int> carriers, held;
        for (std::size_t h = 0; h < rows; ++h)
            if (a[h] == rarer) carriers.push_back(static_cast<int>(h));
        if (x.bit_column[j] >= 0) {
            ++bit_rows;
            held = column_rows(x, j);
        } else {
            ++lists;
            const auto span = list_span(x.listed_start, x.listed_rows.size(), j);
            held.assign(x.listed_rows.begin() + span.first, x.listed_rows.begin() + span.second);
        }
        EXPECT_EQ(carriers, held);
        const auto span = list_span(x.unknown_start, x.unknown_rows.size(), j);
        EXPECT_EQ(unknown, std::vector<int>(x.unknown_rows.begin() + span.first, x.unknown_rows.begin() + span.second));
    }
    EXPECT_GT(lists, 5);
    EXPECT_GT(bit_rows, 5);
}

// States the index cannot serve (a haplotype twice, a state in another
// panel) leave the update to the plain sweeps, with nothing stored.
TEST(HaploidSparse, UnsuitedStatesAreLeftToThePlainSweeps) {
    const haploid_case hc = study_against_reference();
    for (int bad : {0, 1}) {
        sparse_run r(hc);
        if (bad == 0)
            r.run.cond_states[1][2] = r.run.cond_states[1][0];
        else
            r.run.cond_states[0][3] = 1;
        EXPECT_FALSE(r.impute()) << bad;
        for (int l = 0; l < hc.L(); ++l) EXPECT_EQ(-1.0, r.site(static_cast<std::size_t>(l)).hap_allele_probs[1]);
        // The row map is left clean: a suitable update afterwards works.
        r.run.cond_states[1][2] = 3;
        r.run.cond_states[0][3] = 0;
        EXPECT_TRUE(r.impute()) << bad;
        EXPECT_NEAR(hc.allele_one(3), r.site(3).hap_allele_probs[1], 1e-12);
    }
}

// Two updates in one pass keep the states' alleles of the first when the
// second has the same states: an update with other states (the same rows in
// another order, or one row replaced) gets the alleles of its own, the
// probabilities of a pass that imputes with those states alone.
TEST(HaploidSparse, LaterStatesGetTheirOwnAlleles) {
    const haploid_case hc = study_against_reference();
    const std::size_t K = static_cast<std::size_t>(hc.K());
    const auto reversed = [K](data& run) { std::reverse(run.cond_states[1].begin(), run.cond_states[1].begin() + K); };
    const auto replaced = [](data& run) { run.cond_states[1][1] = 0; };  // row 0 is no state of the first update
    const auto same = [](data&) {};
    for (const auto& second : {std::function<void(data&)>(reversed), std::function<void(data&)>(replaced),
                               std::function<void(data&)>(same)}) {
        sparse_run twice(hc), once(hc);
        ASSERT_EQ(-1, twice.call([&](data& run) {
            haploid::index_panel0_sites(run);
            ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 1, false));
            second(run);
            ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 1, false));
            haploid::end_panel0_pass(run);
        }));
        second(once.run);
        ASSERT_TRUE(once.impute());
        for (int l = 0; l < hc.L(); ++l) {
            if (hc.types[l] == 0) {
                EXPECT_EQ(once.site(static_cast<std::size_t>(l)).hap_allele_probs[1],
                          twice.site(static_cast<std::size_t>(l)).hap_allele_probs[1])
                    << "site " << l;
            }
        }
    }
}

// The storing code takes the probabilities of the slots the sparse path
// imputed from its array and those of any other slot from the site records.
// A diploid individual whose two haplotypes carry the same observations:
// each has the enumerated allele-1 probability q at an untyped site, so the
// genotype sums are 2q(1 - q) and q^2; a haploid one adds q as two copies.
// Typed sites carry no imputed sums.
TEST(HaploidSparse, StoredSumsReadTheSlotsTheSparsePathImputed) {
    const haploid_case hc = study_against_reference();
    const double v = 0.3;  // the site records' slot-1 value where slot 1 is not imputed here
    struct row {
        const char* name;
        int diploid;
        bool slot1_sparse;  // false: slot 1's update is left to the plain sweeps
        bool end_first;     // the pass ends (records filled) before storing
    };
    const std::vector<row> rows{
        {"both slots", 1, true, false},
        {"slot 1 left to the plain sweeps", 1, false, false},
        {"haploid", 0, false, false},
        {"after the end of the pass", 1, true, true},
    };
    for (const row& c : rows) {
        sparse_run r(hc);
        for (auto& entry : r.run.snps) {
            snp& s = entry.second;
            s.haps[2].push_back(s.haps[2][0]);  // haplotype 1 observed as haplotype 0
            s.gt_sums.assign(2, 2, 0.0);
            s.hap_allele_probs = {-1.0, v};
        }
        ASSERT_EQ(-1, r.call([&](data& run) {
            haploid::index_panel0_sites(run);
            ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 0, false));
            if (c.diploid) {
                if (!c.slot1_sparse) run.cond_states[0][1] = 1;  // a state the index cannot serve
                EXPECT_EQ(c.slot1_sparse, haploid::impute_from_panel0(run, 1, 1, false));
            }
            if (c.end_first) haploid::end_panel0_pass(run);
            run.store_counts_or_haps(1, 0, c.diploid, 2, 0, false, -1, 0, false);
            if (!c.end_first) haploid::end_panel0_pass(run);
        })) << c.name;
        for (int l = 0; l < hc.L(); ++l) {
            const site_rows<double>& sums = r.site(static_cast<std::size_t>(l)).gt_sums;
            EXPECT_EQ(0.0, sums[0][0] + sums[1][0]) << c.name << ", site " << l;
            if (hc.types[l] != 0) {
                EXPECT_EQ(0.0, sums[0][1] + sums[1][1]) << c.name << ", site " << l;
                continue;
            }
            const double q = hc.allele_one(l);
            const double q1 = c.slot1_sparse ? q : v;
            const double one = c.diploid ? q * (1 - q1) + q1 * (1 - q) : 0.0;
            const double two = c.diploid ? q * q1 : q;
            EXPECT_NEAR(one, sums[0][1], 1e-12) << c.name << ", site " << l;
            EXPECT_NEAR(two, sums[1][1], 1e-12) << c.name << ", site " << l;
        }
    }
}

// Options under which the posterior of every site is needed, or a missing
// observation does not emit 1, keep the plain sweeps.
TEST(HaploidSparse, RunsThatNeedEverySiteKeepThePlainSweeps) {
    const haploid_case hc = study_against_reference();
    const std::function<void(data&)> settings[] = {
        [](data& run) { run.params.use_old_code = true; },
        [](data& run) { run.params.mc_vazuri = true; },
        [](data& run) { run.params.show_ref_copy_probs = true; },
        [](data& run) { run.params.weight_vazurid_gt = 1; },
        [](data& run) { run.n_haps_panel0 = 0; },
        [](data& run) { run.mutation_matrix[0][2][0][1][2] = 0.5; },
    };
    for (const auto& set : settings) {
        sparse_run r(hc);
        set(r.run);
        EXPECT_FALSE(haploid::sparse_imputation_usable(r.run));
    }
}

// The pending sums of a group go to each site's block at the group's
// columns, on top of what the block held, in the order the individuals came;
// a column the block lacks and a site without a block are passed over, and
// the group is empty afterwards.
TEST(HaploidSparse, PendingSumsGoToTheirColumns) {
    std::vector<double> first(2 * 5, 1.0), second(2 * 3, 0.0);
    sparse_imputation x;
    x.imputed = {{nullptr, first.data(), 5, -1}, {nullptr, nullptr, 0, -1}, {nullptr, second.data(), 3, -1}};
    const std::size_t n = x.imputed.size();
    x.pending_columns = {4, 0, 2};
    x.pending.assign(sparse_imputation::group * 2 * n, 0.0);
    for (std::size_t b = 0; b < x.pending_columns.size(); ++b)
        for (std::size_t k = 0; k < n; ++k) {
            x.pending[b * 2 * n + 2 * k] = 10.0 * static_cast<double>(b + 1) + static_cast<double>(k);
            x.pending[b * 2 * n + 2 * k + 1] = 0.5 * static_cast<double>(b + 1);
        }
    haploid::add_pending_sums(x);
    EXPECT_TRUE(x.pending_columns.empty());
    // Site 0: columns 4, 0, 2 get individuals 1, 2, 3 (others keep 1.0).
    EXPECT_EQ((std::vector<double>{21.0, 2.0, 1.0, 1.0, 31.0, 2.5, 1.0, 1.0, 11.0, 1.5}), first);
    // Site 2 (three columns): column 4 is beyond it.
    EXPECT_EQ((std::vector<double>{22.0, 1.0, 0.0, 0.0, 32.0, 1.5}), second);
}

// A larger panel with long untyped stretches, common and rare sites, some
// rows of unknown allele (at typed sites too) and a rescaling observation:
// the same probabilities as the forward sweep and posterior walk over every
// site, both ways through the pass. The panels run to a few dozen and a few
// hundred observed sites, one of them with its last observed site at a
// multiple of 32 of them (the 65th), since the pass state by state keeps the
// forward values of every 16th such site and recomputes the rest (and the
// pass by blocks then ends on a whole block of 8 or 16).
// A random panel of 37 states over L sites, typed at a random ninth of them
// (every = 0) or at every `every`-th.
haploid_case random_panel(int L, int every) {
    std::mt19937 rng(11);
    haploid_case hc;
    hc.c = 2, hc.d = 0, hc.lambda = 1e-3;
    const int K = 37;
    for (int l = 0; l < L; ++l) {
        const bool typed = every ? l % every == 0 : rng() % 9 == 0;
        hc.types.push_back(typed ? 2 : 0);
        const double p = (rng() % 3 == 0) ? 0.5 : 0.03;
        std::vector<int> row;
        for (int i = 0; i < K; ++i) row.push_back(rng() % 1000 < 2 ? 2 : (rng() % 1000 < p * 1000 ? 1 : 0));
        const int obs = typed ? static_cast<int>(rng() % 2) : 2;
        // Every state misses half of the observations: the forward values
        // fall below the rescaling bound many times over.
        if (typed && rng() % 2 == 0) row.assign(K, 1 - obs);
        // A third of the typed sites have a state of unknown allele.
        if (typed && rng() % 3 == 0) row[rng() % K] = 2;
        hc.alleles.push_back(row);
        hc.observed.push_back(obs);
        hc.rho.push_back(l == 0 ? 0.0 : 0.01 * (rng() % 100));
    }
    return hc;
}

// The allele-1 probabilities of slot 1 at the first L sites of two runs
// agree; `what` names the second run.
void same_probabilities(sparse_run& expected, sparse_run& got, int L, const char* what) {
    for (int l = 0; l < L; ++l) {
        const auto k = static_cast<std::size_t>(l);
        EXPECT_NEAR(expected.site(k).hap_allele_probs[1], got.site(k).hap_allele_probs[1], 1e-10)
            << what << ", site " << l;
    }
}

TEST(HaploidSparse, AgreesWithTheSweepsOverEverySite) {
    struct shape {
        int L;
        int every;  // 0: a random ninth of the sites typed; else every `every`-th
    };
    for (const shape sh : {shape{400, 0}, shape{2000, 0}, shape{513, 8}}) {
        SCOPED_TRACE("L = " + std::to_string(sh.L) + ", every = " + std::to_string(sh.every));
        const int L = sh.L;
        const haploid_case hc = random_panel(L, sh.every);
        sparse_run sparse(hc), blocks(hc), long_blocks(hc), plain(hc);
        ASSERT_TRUE(sparse.impute());
        ASSERT_TRUE(blocks.impute(false, true));
        ASSERT_TRUE(long_blocks.impute(false, true, true));
        // The common sites take their carriers' sums from rows of bits, the
        // rare ones from lists of rows: both kinds are here.
        const sparse_imputation& x = sparse.run.sparse_imp;
        int bit_rows = 0;
        for (std::size_t j = 0; j < x.sites.size(); ++j) bit_rows += x.kind[j] == 1 && x.bit_column[j] >= 0;
        ASSERT_TRUE(L - bit_rows > L / 2);
        ASSERT_TRUE(bit_rows > L / 10);
        ASSERT_EQ(-1, plain.call([](data& run) {
            run.forward_sweep_haploid(0, 0, 2, 0);
            run.infer_recursive_haploid(false, true, false, true, 0, 0, 1, 0, 2, 0, false, false);
        }));
        same_probabilities(plain, sparse, L, "state by state");
        same_probabilities(plain, blocks, L, "by blocks");
        same_probabilities(plain, long_blocks, L, "by blocks of 16");
    }
}

// With the self-check every typed site leaves its observation out, and the
// pass by blocks takes its probability from the sums of the block's groups
// by their allele there (dozens of groups, some of unknown allele): the
// same probabilities as the pass state by state, which sums over the states.
TEST(HaploidSparse, SelfCheckByBlocksAgreesWithTheStates) {
    struct shape {
        int every;
        bool long_blocks;
    };
    for (const auto [every, long_blocks] : {shape{0, false}, shape{0, true}, shape{8, false}, shape{8, true}}) {
        SCOPED_TRACE("every = " + std::to_string(every) + (long_blocks ? ", blocks of 16" : ", blocks of 8"));
        const haploid_case hc = random_panel(513, every);
        sparse_run by_state(hc), by_block(hc);
        ASSERT_TRUE(by_state.impute(true));
        ASSERT_TRUE(by_block.impute(true, true, long_blocks));
        int typed = 0;
        for (int l = 0; l < hc.L(); ++l) {
            if (hc.types[static_cast<std::size_t>(l)] != 2) continue;
            const double expected = by_state.site(static_cast<std::size_t>(l)).selfcheck_hap_probs[0][1];
            ASSERT_GE(expected, 0.0) << "site " << l;
            EXPECT_NEAR(expected, by_block.site(static_cast<std::size_t>(l)).selfcheck_hap_probs[0][1], 1e-10)
                << "site " << l;
            ++typed;
        }
        EXPECT_GT(typed, 50);
    }
}

// Where the states are every row of Panel 0 the pass by blocks reads the
// rows' groups as they stand rather than gathering the states' own: the
// same probabilities as state by state.
TEST(HaploidSparse, BlocksOverTheWholePanel) {
    const haploid_case hc = random_panel(400, 0);
    const int K = hc.K();
    sparse_run by_state(hc), by_block(hc);
    for (sparse_run* r : {&by_state, &by_block}) {
        r->run.n_states[0][2][0] = K + 1;  // row 0 as well
        for (int i = 0; i <= K; ++i) {
            r->run.cond_states[0][static_cast<std::size_t>(i)] = 0;
            r->run.cond_states[1][static_cast<std::size_t>(i)] = i;
        }
    }
    ASSERT_TRUE(by_state.impute());
    ASSERT_TRUE(by_block.impute(false, true));
    same_probabilities(by_state, by_block, hc.L(), "by blocks");
}

// Blocks of 16 anchors where the states are at least long_blocks_from times
// the groups of blocks of 8 (their average over the first four blocks
// decides); blocks of 8 where those of 16 would have more groups than
// states_per_group allows, grouped as if 16 had not been tried; state by
// state where even blocks of 8 have too many.
TEST(HaploidSparse, BlockLengthFollowsTheGroups) {
    // 300 states copied from 8 random founders, each switching founder at
    // a site with probability 1/200: longer blocks see more switches, so
    // more groups. Every 9th site typed.
    std::mt19937 rng(13);
    haploid_case hc;
    hc.c = 2, hc.d = 0, hc.lambda = 1e-3;
    const int states = 300, founders = 8;
    std::vector<int> founder(states);
    for (int& f : founder) f = static_cast<int>(rng() % founders);
    for (int l = 0; l < 1000; ++l) {
        std::vector<int> at(founders), row;
        for (int& a : at) a = rng() % 10 < 3 ? 1 : 0;
        for (int i = 0; i < states; ++i) {
            if (rng() % 200 == 0) founder[static_cast<std::size_t>(i)] = static_cast<int>(rng() % founders);
            row.push_back(at[static_cast<std::size_t>(founder[static_cast<std::size_t>(i)])]);
        }
        hc.types.push_back(l % 9 == 0 ? 2 : 0);
        hc.observed.push_back(l % 9 == 0 ? at[0] : 2);
        hc.alleles.push_back(row);
        hc.rho.push_back(l == 0 ? 0.0 : 0.01 * (rng() % 100));
    }
    const double K = hc.K();
    // The grouping with blocks of 8 or 16 anchors whatever the groups.
    const auto grouped = [&](bool long_blocks) {
        sparse_run r(hc);
        EXPECT_TRUE(r.impute(false, true, long_blocks));
        return r.run.sparse_imp.blocks;
    };
    const panel0_blocks eight = grouped(false), sixteen = grouped(true);
    ASSERT_GE(sixteen.blocks, 4u);
    const auto first_four = [](const panel0_blocks& k) { return k.groups_at[4] / 4.0; };
    const auto overall = [](const panel0_blocks& k) {
        return static_cast<double>(k.groups_at.back()) / static_cast<double>(k.blocks);
    };
    const double g8 = first_four(eight), most8 = std::max(g8, overall(eight)), g16 = first_four(sixteen);
    ASSERT_LT(most8, g16);
    struct setting {
        const char* what;
        double states_per_group, long_blocks_from;
        bool ready;
        std::size_t per;
    };
    const setting settings[] = {
        {"states just enough for 16", 0.0, K / g8 * (1 - 1e-9), true, 16},
        {"states just too few for 16", 0.0, K / g8 * 1.01, true, 8},
        {"16 has too many groups", K / ((most8 + g16) / 2), 0.0, true, 8},
        {"8 has too many groups", K / (g8 / 2), 0.0, false, 8},
    };
    for (const setting& t : settings) {
        SCOPED_TRACE(t.what);
        sparse_run r(hc);
        panel0_blocks& k = r.run.sparse_imp.blocks;
        k.states_per_group = t.states_per_group;
        k.long_blocks_from = t.long_blocks_from;
        ASSERT_EQ(-1, r.call([](data& run) { haploid::index_panel0_sites(run); }));
        EXPECT_EQ(t.ready, k.ready);
        if (!t.ready) continue;
        EXPECT_EQ(t.per, k.per);
        const panel0_blocks& same = t.per == 16 ? sixteen : eight;
        EXPECT_EQ(same.groups_at, k.groups_at);
        EXPECT_EQ(same.row_group, k.row_group);
        EXPECT_EQ(same.listed_groups, k.listed_groups);
    }
}

// The pass by blocks keeps the states' groups and counts from one update to
// the next; an update whose states differ from the last one's (here Panel
// 0's last row in place of its first) gets its own, not the last update's:
// the same probabilities as the pass state by state with those states alone.
TEST(HaploidSparse, BlocksFollowTheStatesFromUpdateToUpdate) {
    const haploid_case hc = random_panel(400, 0);
    const int K = hc.K();
    const auto rows_from_zero = [K](data& run) {
        for (int i = 0; i < K; ++i) run.cond_states[1][static_cast<std::size_t>(i)] = i;
    };
    sparse_run by_state(hc), by_block(hc);
    rows_from_zero(by_state.run);
    ASSERT_TRUE(by_state.impute());
    by_block.run.sparse_imp.blocks.states_per_group = 0.0;
    bool taken = false;
    ASSERT_EQ(-1, by_block.call([&](data& run) {
        haploid::index_panel0_sites(run);
        ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 1, false));
        rows_from_zero(run);
        taken = haploid::impute_from_panel0(run, 0, 1, false);
        haploid::end_panel0_pass(run);
    }));
    ASSERT_TRUE(taken);
    same_probabilities(by_state, by_block, hc.L(), "by blocks");
}

// The next stored pass keeps the last one's index where Panel 0 and the
// switch weights are as they were, and indexes anew where the MCMC has
// updated Panel 0 or the weights have changed in between. Either way its
// probabilities are those of a first pass over the panel and weights as
// they stand. The first pass copies other states than the second, so that
// what the second keeps of it is keyed by its own states.
TEST(HaploidSparse, NextPassReadsThePanelAndWeightsAsTheyStand) {
    const haploid_case hc = random_panel(400, 0);
    const int L = hc.L(), K = hc.K();
    struct change {
        const char* what;
        bool panel0_updated;  // Panel 0 is one the MCMC updates
        void (*edit)(sparse_run&);
    };
    const change changes[] = {
        {"nothing", false, [](sparse_run&) {}},
        // Every allele of a few untyped sites and of a typed one swapped: the
        // rarer allele and its carriers change, and so do an anchor's groups.
        {"Panel 0 alleles", true,
         [](sparse_run& r) {
             std::vector<int> swapped{3, 57, 58, 160, 161, 162, 311};
             for (int l = 100; l < r.cs.L(); ++l) {
                 if (r.cs.types[static_cast<std::size_t>(l)] != 2) continue;
                 swapped.push_back(l);
                 break;
             }
             for (int l : swapped)
                 for (std::uint8_t& a : r.site(static_cast<std::size_t>(l)).haps[0])
                     if (a < 2) a = static_cast<std::uint8_t>(1 - a);
         }},
        {"switch weights", false,
         [](sparse_run& r) {
             const double K = static_cast<double>(r.cs.K());
             for (int l = 5; l < r.cs.L(); l += 20) {
                 snp& s = r.site(static_cast<std::size_t>(l));
                 const double e = std::exp(-(3.0 * r.cs.rho[static_cast<std::size_t>(l)] + 0.5) / K);
                 s.trans_haploid[2][0] = {e + (1 - e) / K, (1 - e) / K};
                 s.no_switch_haploid[2][0] = e;
             }
         }},
    };
    for (const bool by_blocks : both_ways) {
        for (const change& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (by_blocks ? ", by blocks" : ", state by state"));
            sparse_run fresh(hc), next(hc);
            c.edit(fresh);
            ASSERT_TRUE(fresh.impute(false, by_blocks));
            next.run.update_panel0 = c.panel0_updated;
            for (int i = 0; i < K; ++i) next.run.cond_states[1][static_cast<std::size_t>(i)] = i;
            ASSERT_TRUE(next.impute(false, by_blocks));
            for (int i = 0; i < K; ++i) next.run.cond_states[1][static_cast<std::size_t>(i)] = i + 1;
            c.edit(next);
            ASSERT_TRUE(next.impute(false, by_blocks));
            same_probabilities(fresh, next, L, "the next pass");
        }
    }
}

// The whole panel (rows 0 to K) as the states, the pass by blocks whatever
// the number of groups (blocks of 16 anchors where `long_blocks`, else of 8),
// and a second study haplotype with the alleles `second` (the site records'
// probabilities unset).
void two_haplotypes_over_the_panel(sparse_run& r, int K, const std::vector<std::uint8_t>& second,
                                   bool long_blocks = false) {
    r.run.n_states[0][2][0] = K + 1;
    for (int i = 0; i <= K; ++i) {
        r.run.cond_states[0][static_cast<std::size_t>(i)] = 0;
        r.run.cond_states[1][static_cast<std::size_t>(i)] = i;
    }
    r.run.sparse_imp.blocks.states_per_group = 0.0;
    r.run.sparse_imp.blocks.long_blocks_from = long_blocks ? 0.0 : HUGE_VAL;
    for (std::size_t l = 0; l < second.size(); ++l) {
        snp& s = r.site(l);
        s.haps[2].push_back(second[l]);
        s.hap_allele_probs = {-1.0, -1.0};
    }
}

// The two haplotypes of an individual over the whole panel, in one pass by
// blocks side by side: each gets the probabilities of a pass of its own, to
// the bit, in its own slot (they differ at most typed sites, so a swap of
// the two shows). Where the second haplotype's states are not the whole
// panel, the first is imputed alone and the call says so.
TEST(HaploidSparse, PairOfHaplotypesInOnePassByBlocks) {
    const haploid_case hc = random_panel(513, 0);
    const int K = hc.K();
    std::mt19937 rng(5);
    std::vector<std::uint8_t> second;  // haplotype 1's allele per site
    for (int l = 0; l < hc.L(); ++l) {
        const int obs = hc.observed[static_cast<std::size_t>(l)];
        second.push_back(static_cast<std::uint8_t>(obs == 2 ? 2 : rng() % 4 == 0 ? obs : 1 - obs));
    }
    struct shape {
        bool self_check, long_blocks;
    };
    for (const shape sh : {shape{false, false}, shape{true, false}, shape{true, true}}) {
        const bool self_check = sh.self_check, long_blocks = sh.long_blocks;
        SCOPED_TRACE(std::string(self_check ? "self-check" : "no self-check") +
                     (long_blocks ? ", blocks of 16" : ", blocks of 8"));
        const auto prepare = [&](sparse_run& r) { two_haplotypes_over_the_panel(r, K, second, long_blocks); };
        sparse_run apart(hc), together(hc), alone(hc);
        for (sparse_run* r : {&apart, &together, &alone}) prepare(*r);
        ASSERT_EQ(-1, apart.call([&](data& run) {
            haploid::index_panel0_sites(run);
            ASSERT_TRUE(run.sparse_imp.blocks.ready);
            ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 0, self_check));
            ASSERT_TRUE(haploid::impute_from_panel0(run, 1, 1, self_check));
            haploid::end_panel0_pass(run);
        }));
        ASSERT_EQ(-1, together.call([&](data& run) {
            haploid::index_panel0_sites(run);
            ASSERT_TRUE(haploid::whole_panel_states(run));
            ASSERT_TRUE(haploid::impute_pair_from_panel0(run, 0, 1, self_check));
            haploid::end_panel0_pass(run);
        }));
        // The second haplotype's choice leaves row 0 out: the first alone.
        ASSERT_EQ(-1, alone.call([&](data& run) {
            haploid::index_panel0_sites(run);
            ASSERT_TRUE(haploid::whole_panel_states(run));
            run.n_states[0][2][0] = K;
            for (int i = 0; i < K; ++i) run.cond_states[1][static_cast<std::size_t>(i)] = i + 1;
            ASSERT_FALSE(haploid::whole_panel_states(run));
            run.n_states[0][2][0] = K + 1;
            run.cond_states[1][static_cast<std::size_t>(K)] = 1;  // row 1 twice
            ASSERT_FALSE(haploid::impute_pair_from_panel0(run, 0, 1, self_check));
            haploid::end_panel0_pass(run);
        }));
        int imputed = 0, differ = 0, typed = 0;
        for (int l = 0; l < hc.L(); ++l) {
            const snp &a = apart.site(static_cast<std::size_t>(l)), &t = together.site(static_cast<std::size_t>(l)),
                      &o = alone.site(static_cast<std::size_t>(l));
            imputed += a.hap_allele_probs[0] >= 0.0;
            EXPECT_EQ(a.hap_allele_probs[0], t.hap_allele_probs[0]) << "site " << l;
            EXPECT_EQ(a.hap_allele_probs[1], t.hap_allele_probs[1]) << "site " << l;
            EXPECT_EQ(a.hap_allele_probs[0], o.hap_allele_probs[0]) << "site " << l;
            EXPECT_EQ(-1.0, o.hap_allele_probs[1]) << "site " << l;
            differ += std::abs(a.hap_allele_probs[0] - a.hap_allele_probs[1]) > 0.1;
            if (!self_check || hc.types[static_cast<std::size_t>(l)] != 2) continue;
            ++typed;
            for (std::size_t slot = 0; slot < 2; ++slot) {
                ASSERT_GE(a.selfcheck_hap_probs[0][slot], 0.0) << "site " << l;
                EXPECT_EQ(a.selfcheck_hap_probs[0][slot], t.selfcheck_hap_probs[0][slot]) << "site " << l;
            }
        }
        EXPECT_GT(imputed, hc.L() / 2);
        EXPECT_GT(differ, 20);
        if (self_check) {
            EXPECT_GT(typed, 50);
        }
    }
}

// The pass by blocks with the wide paths on and then off, in one process:
// its per-group loops (the forward and backward coefficients, the moves and
// the class sums at the anchors) have AVX-512 forms that promise the
// portable loops' operations in the same order, so every probability, of
// one haplotype at a time and of two side by side, self-check ones too, is
// the same to the bit. Blocks of 8 and 16 anchors (some thirty groups each,
// past the eight a vector holds), random and regular typed sites. Only
// where the processor has AVX-512 (elsewhere both take the portable loops).
TEST(HaploidSparse, PassByBlocksGivesTheSameBitsOnTheWideAndPortablePaths) {
    if (!use_wide_vectors(true)) GTEST_SKIP() << "no AVX-512 (or a build without the fast paths)";
    const wide_paths_back_on on_exit;
    struct shape {
        int every;
        bool long_blocks;
    };
    for (const auto [every, long_blocks] : {shape{0, false}, shape{0, true}, shape{8, false}, shape{8, true}}) {
        SCOPED_TRACE("every = " + std::to_string(every) + (long_blocks ? ", blocks of 16" : ", blocks of 8"));
        const haploid_case hc = random_panel(513, every);
        const int K = hc.K();
        std::vector<std::uint8_t> second;
        for (int l = 0; l < hc.L(); ++l) {
            const int obs = hc.observed[static_cast<std::size_t>(l)];
            second.push_back(static_cast<std::uint8_t>(obs == 2 ? 2 : (l / 3) % 2 ? obs : 1 - obs));
        }
        // Every probability the passes store: both slots and their
        // self-check ones at every site, one haplotype at a time, then the
        // same of the two side by side.
        const auto probabilities = [&](bool wide) {
            EXPECT_EQ(wide, use_wide_vectors(wide));
            std::vector<double> got;
            for (const bool pair : {false, true}) {
                sparse_run r(hc);
                two_haplotypes_over_the_panel(r, K, second, long_blocks);
                EXPECT_EQ(-1, r.call([&](data& run) {
                    haploid::index_panel0_sites(run);
                    ASSERT_TRUE(run.sparse_imp.blocks.ready);
                    EXPECT_GT(run.sparse_imp.blocks.max_groups, 8u);
                    if (pair) {
                        ASSERT_TRUE(haploid::impute_pair_from_panel0(run, 0, 1, true));
                    } else {
                        ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 0, true));
                        ASSERT_TRUE(haploid::impute_from_panel0(run, 1, 1, true));
                    }
                    haploid::end_panel0_pass(run);
                }));
                for (int l = 0; l < hc.L(); ++l) {
                    const snp& s = r.site(static_cast<std::size_t>(l));
                    got.insert(got.end(), s.hap_allele_probs.begin(), s.hap_allele_probs.end());
                    got.insert(got.end(), s.selfcheck_hap_probs[0].begin(), s.selfcheck_hap_probs[0].end());
                }
            }
            return got;
        };
        const std::vector<double> wide = probabilities(true), portable = probabilities(false);
        ASSERT_EQ(portable.size(), wide.size());
        int stored = 0;
        for (std::size_t k = 0; k < wide.size(); ++k) {
            EXPECT_EQ(0, std::memcmp(&portable[k], &wide[k], sizeof(double)))
                << "value " << k << ": " << portable[k] << " and " << wide[k];
            stored += portable[k] >= 0.0;
        }
        EXPECT_GT(stored, hc.L());
    }
}

// Where the second haplotype meets a total probability of 0 (at a typed
// site no state carries its allele, with no mutation), the pair pass gives
// up, imputes the first alone, and the second then fails as it would by
// itself: the same message, the first haplotype's probabilities in place.
TEST(HaploidSparse, PairPassLeavesAZeroSumToTheSecondHaplotypeAlone) {
    haploid_case hc = random_panel(300, 0);
    hc.lambda = 0.0;
    const int K = hc.K();
    int blocked = -1;  // the typed site where haplotype 1 has an allele no state carries
    for (int l = 0; l < hc.L(); ++l) {
        auto& row = hc.alleles[static_cast<std::size_t>(l)];
        const int obs = hc.observed[static_cast<std::size_t>(l)];
        if (hc.types[static_cast<std::size_t>(l)] != 2) continue;
        if (blocked < 0 && l > 150) {
            blocked = l;
            row.assign(static_cast<std::size_t>(K), 0);
            hc.observed[static_cast<std::size_t>(l)] = 0;
        } else if (std::find(row.begin(), row.end(), obs) == row.end()) {
            row[0] = obs;  // some state carries every other observation
        }
    }
    ASSERT_GT(blocked, 0);
    std::vector<std::uint8_t> second;  // haplotype 1's allele per site
    for (int l = 0; l < hc.L(); ++l)
        second.push_back(static_cast<std::uint8_t>(l == blocked ? 1 : hc.observed[static_cast<std::size_t>(l)]));
    sparse_run apart(hc), together(hc);
    two_haplotypes_over_the_panel(apart, K, second);
    two_haplotypes_over_the_panel(together, K, second);
    EXPECT_EQ(1, apart.call([&](data& run) {
        haploid::index_panel0_sites(run);
        ASSERT_TRUE(haploid::impute_from_panel0(run, 0, 0, false));
        haploid::impute_from_panel0(run, 1, 1, false);
    }));
    EXPECT_EQ(1, together.call([&](data& run) {
        haploid::index_panel0_sites(run);
        ASSERT_TRUE(haploid::whole_panel_states(run));
        ASSERT_FALSE(haploid::impute_pair_from_panel0(run, 0, 1, false));
        haploid::impute_from_panel0(run, 1, 1, false);
    }));
    EXPECT_NE(std::string::npos, apart.out.find("haplotype 1 of Panel 2")) << apart.out;
    EXPECT_EQ(apart.out, together.out);
    const sparse_imputation &a = apart.run.sparse_imp, &t = together.run.sparse_imp;
    ASSERT_EQ(a.allele_probs.size(), t.allele_probs.size());
    for (std::size_t j = 0; j < a.allele_probs.size(); j += 2) EXPECT_EQ(a.allele_probs[j], t.allele_probs[j]) << j;
}

}  // namespace

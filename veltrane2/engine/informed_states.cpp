// Copying states chosen by the current haplotypes: the candidates with the
// fewest mismatches to the updated haplotype (or to the nearer of the two
// haplotypes of an individual) over the sites the update looks at, counted
// on bit-packed copies of the haplotypes.
#include <algorithm>

#include "data.h"

namespace {

// The copy-state record cell of state slot m of unit `unit`, or nullptr when
// the record is not sized for it.
int* record_cell(copy_state_table& table, int ploidy, int c, int d, int unit, int m) {
    return table.cell(ploidy, c, d, unit, m);
}

}  // namespace

void data::choose_informed_conditioning_states(int a, int ploidy, int c, int d, bool haploid) {
    const int K = n_states[static_cast<std::size_t>(ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)];
    if (K <= 0) {
        write_chosen_states(K, true);
        return;
    }
    // The pool and its exclusions: the updated haplotype, and the second of
    // the pair unless only one haplotype is compared.
    int excluded1 = -1, excluded2 = -1;
    if (c == d) {
        excluded1 = panel_offset(c) + a;
        if (c > 0 && !haploid) excluded2 = excluded1 + 1;
    }
    list_pool_candidates(c, d, excluded1, excluded2);
    size_mismatch_rows();
    const std::size_t L = state_candidate_panel.size();

    // The copy-state record of "-show_diploid_copy_states" /
    // "-show_haploid_copy_states".
    const bool recording = (params.show_diploid_copy_states && ploidy == 1 && c == 2 && d == 2) ||
                           (params.show_haploid_copy_states && ploidy == 0 && c == 2 && d <= 1);
    // Rows of the record: haplotypes for ploidy 0, individuals for ploidy 1;
    // a pair starts at row 2i, or on chromosome X with haploid males at the
    // individual's first row, which names it.
    int unit = ploidy == 0 ? a : a / 2;
    if (recording && ploidy == 1 && chrx_haploid_males && hap_index.size() > 1) {
        const std::vector<int>& first = hap_index[1];
        const auto at = std::find(first.begin(), first.end(), a);
        unit = at == first.end() ? -1 : static_cast<int>(at - first.begin());
    }
    // The second count is recorded for a pair, and as 0 for every state
    // when the whole pool is taken.
    auto record = [&](int m, int panel, int row, unsigned first, unsigned second, bool with_second) {
        if (!recording) return;
        if (int* v = record_cell(copy_state_panel, ploidy, c, d, unit, m)) *v = panel;
        if (int* v = record_cell(copy_state_hap, ploidy, c, d, unit, m)) *v = row;
        if (int* v = record_cell(copy_state_mismatch_first, ploidy, c, d, unit, m)) *v = static_cast<int>(first);
        if (with_second)
            if (int* v = record_cell(copy_state_mismatch_second, ploidy, c, d, unit, m)) *v = static_cast<int>(second);
    };

    if (static_cast<std::size_t>(K) >= L) {
        remember_updated_rows(c, a, haploid ? -1 : a + 1);
        const int written = write_chosen_states(K, true);
        for (int m = 0; m < written; ++m)
            record(m, state_candidate_panel[static_cast<std::size_t>(m)], state_candidate_row[static_cast<std::size_t>(m)],
                   0, 0, true);
        return;
    }

    // One pass over the sites: the sites this update compares (as a mask),
    // the updated haplotypes packed, and the rows rewritten since the last
    // choice re-read into the packed copies.
    if (!packed_haps.current(*this)) packed_haps.build(*this);
    // An update of the study panel compares study sites only: counted on
    // the study-site copy, bit x for the x-th study site.
    const bool study_only = c >= packed_haplotypes::study_type && sites_frozen && packed_haps.has_site_summary();
    const std::size_t words = study_only ? packed_haps.study_words() : packed_haps.words();
    packed_site_mask.assign(words, 0);
    packed_query_first.assign(words, 0);
    packed_query_second.assign(words, 0);
    const bool holes_skipped = params.fill_holes && c == d && c == fill_target_panel;
    const std::size_t cp = static_cast<std::size_t>(c);
    const std::size_t row1 = static_cast<std::size_t>(a), row2 = row1 + 1;
    // A compared site k whose panel c holds `count` alleles at `own`: its
    // bit in the mask and the updated haplotypes' bits.
    const auto compare = [&](std::size_t k, const std::uint8_t* own, std::size_t count) {
        const std::size_t x = study_only ? static_cast<std::size_t>(packed_haps.study_rank(k)) : k;
        const std::size_t w = x >> 6;
        const std::uint64_t bit = std::uint64_t{1} << (x & 63);
        packed_site_mask[w] |= bit;
        if (row1 < count && own[row1] != 0) packed_query_first[w] |= bit;
        if (!haploid && row2 < count && own[row2] != 0) packed_query_second[w] |= bit;
    };
    auto visit = [&](snp& s, std::size_t k) {
        packed_haps.refresh_site(s, k);
        const bool compared = s.type >= c && s.type < type_bound && (!params.fill_holes || s.type >= d) &&
                              !(holes_skipped && s.ref_masked) &&
                              (!params.choose_states_from_scaffold || !s.p2_in_known_haps.empty()) &&
                              (!study_only || packed_haps.study_rank(k) >= 0);
        if (compared && cp < s.haps.size()) compare(k, s.haps[cp].data(), s.haps[cp].size());
    };
    if (sites_frozen && packed_haps.has_site_summary()) {
        // Only the sites that may be compared (by their type) or hold a
        // re-read row are looked at: on a panel typed at a few percent of its
        // sites, a small share of the records. What each visit reads is
        // prefetched over the visits before it: the record's fields three
        // visits ahead, its row heads two ahead, the row bytes one ahead.
        // The list is made again only when what it follows from changed
        // (nearly every choice of a pass repeats the one before).
        std::vector<std::size_t>& list = informed_visits;
        const informed_visits_key key{c, type_bound, packed_haps.pending_panels(), packed_haps.builds()};
        if (!(key == informed_visits_for)) {
            list.clear();
            for (std::size_t k = 0; k < sites.size(); ++k) {
                const int t = packed_haps.site_type(k);
                if ((t >= c && t < type_bound) || packed_haps.refresh_needed(k)) list.push_back(k);
            }
            informed_visits_for = key;
        }
        if (!params.fill_holes && !params.choose_states_from_scaffold) {
            // Then whether a site is compared follows from its type alone,
            // and the alleles are read where the packed copy found them at
            // its build: no site record is read. What a visit reads is
            // requested ahead of it: where its rows lie twelve visits ahead,
            // their bytes six ahead.
            const auto own_rows = [&](std::size_t k) -> const std::uint8_t* {
                const packed_haplotypes::site_alleles& at = packed_haps.alleles_at(k);
                return cp < at.panels && row1 < at.count[cp] ? at.head[cp] + row1 : nullptr;
            };
            constexpr std::size_t ahead = 6;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i + 2 * ahead < list.size()) __builtin_prefetch(&packed_haps.alleles_at(list[i + 2 * ahead]));
                if (i + ahead < list.size()) {
                    packed_haps.prefetch_rows(list[i + ahead]);
                    if (const std::uint8_t* own = own_rows(list[i + ahead])) __builtin_prefetch(own);
                }
                const std::size_t k = list[i];
                packed_haps.refresh_site(k);
                const int t = packed_haps.site_type(k);
                if (t < c || t >= type_bound || (study_only && packed_haps.study_rank(k) < 0)) continue;
                const packed_haplotypes::site_alleles& at = packed_haps.alleles_at(k);
                if (cp < at.panels) compare(k, at.head[cp], at.count[cp]);
            }
        } else {
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i + 3 < list.size()) {
                    const snp& s = sites[list[i + 3]];
                    __builtin_prefetch(&s.type);
                    __builtin_prefetch(&s.haps);
                    if (params.choose_states_from_scaffold) __builtin_prefetch(&s.p2_in_known_haps);
                }
                if (i + 2 < list.size()) __builtin_prefetch(sites[list[i + 2]].haps.data());
                if (i + 1 < list.size()) {
                    const snp& s = sites[list[i + 1]];
                    packed_haps.prefetch_rows(s);
                    if (cp < s.haps.size() && row1 < s.haps[cp].size()) __builtin_prefetch(s.haps[cp].data() + row1);
                }
                visit(sites[list[i]], list[i]);
            }
        }
    } else {
        std::size_t k = 0;
        for_each_site([&](long, snp& s) { visit(s, k++); });
    }
    packed_haps.forget_rows();
    remember_updated_rows(c, a, haploid ? -1 : a + 1);

    // Distances: the mismatches to the first haplotype, or the fewer of the
    // mismatches to the two.
    for (int p = 0; p < 3; ++p) {
        std::fill(mismatches_first[p].begin(), mismatches_first[p].end(), 0u);
        std::fill(mismatches_second[p].begin(), mismatches_second[p].end(), 0u);
    }
    state_candidate_distance.resize(L);
    for (std::size_t i = 0; i < L; ++i) {
        const std::size_t p = static_cast<std::size_t>(state_candidate_panel[i]);
        const std::size_t r = static_cast<std::size_t>(state_candidate_row[i]);
        const std::uint64_t* bits =
            study_only ? packed_haps.study_row(static_cast<int>(p), r) : packed_haps.row(static_cast<int>(p), r);
        unsigned g = 0, h = 0;
        if (haploid) {
            g = count_mismatches(bits, packed_query_first.data(), packed_site_mask.data(), words);
        } else {
            count_mismatches2(bits, packed_query_first.data(), packed_query_second.data(), packed_site_mask.data(),
                              words, g, h);
            mismatches_second[p][r] = h;
        }
        mismatches_first[p][r] = g;
        const unsigned best = haploid ? g : std::min(g, h);
        mismatches_best[p][r] = best;
        state_candidate_distance[i] = best;
    }

    select_nearest_candidates(K);
    int m = 0;
    for (std::size_t i = 0; i < L && m < K; ++i) {
        if (!state_candidate_taken[i]) continue;
        const std::size_t p = static_cast<std::size_t>(state_candidate_panel[i]);
        const std::size_t r = static_cast<std::size_t>(state_candidate_row[i]);
        record(m, static_cast<int>(p), static_cast<int>(r), mismatches_first[p][r], mismatches_second[p][r], !haploid);
        ++m;
    }
    write_chosen_states(K, false);
}

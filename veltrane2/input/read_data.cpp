// The reading sequence: the genetic map, then each panel after its side files
// (study panel first, then Panel 1, then Panel 0), the site rules, and the
// copying-state counts that size the engine's state tables.
#include <algorithm>
#include <limits>

#include "data.h"

namespace {

// The text "NULL" marks an option as absent; an empty string would count as given.
bool given(const std::string& option) { return option != "NULL"; }

}  // namespace

// Each panel's side files must come directly before its reader, because the strand map and sample
// mask in `reading` are shared and replaced for the next panel. The state counts come last, since
// they need the final haplotype counts of all panels.
void data::read_data() {
    parameters& p = params;

    // 0. Working state.
    reading = read_work{};
    snp& t = reading.site_template;
    // `haps` has one slot per panel. In `gen_calls` and `gen_probs`, slot 0 belongs to Panel 1, as
    // hole filling relies on.
    t.haps.assign(3, {});
    t.gen_calls.assign(2, {});
    t.gen_probs.assign(2, {});
    if (p.prob_g || p.prob_g_ref) t.geno_probs.assign(2, {});
    t.gpanel_flags = {false, false, false};
    t.p0_a0 = t.p0_a1 = t.p0_strand = t.p1_a0 = t.p1_a1 = t.p1_strand = "*";
    t.p2_a0 = t.p2_a1 = t.p2_strand = "*";
    // With equal numbers of males and females there are three X chromosomes for every four copies
    // of an autosome, so an Ne of 20000 becomes 15000.
    reading.effective_ne = p.chrX && !p.Xpar ? 0.75 * p.Ne : p.Ne;
    if (p.chrX && !p.Xpar) {
        sex.resize(2);
        hap_index.resize(2);
    }
    reading.input_prob_flag = p.pgs_types[0] || p.pgs_types[1];

    // 1-2.
    say("\n-----------------\n Data processing \n-----------------\n");
    read_genetic_map();

    // 3-8. The study panel.
    auto& mask = reading.sample_mask;
    read_side_files(2);
    if (given(p.hap_samp_in_g))
        read_hap_sample_input(2);
    else if (given(p.g))
        read_genotype_panel(2);
    if (given(p.hap_init_g)) read_initial_haps();

    // The mask still describes the study panel's sample file; its entries must not be applied to
    // the columns of the known-haplotypes file.
    mask.clear();
    const bool g_with_samples = given(p.g) && given(p.sample_g);
    if (given(p.sample_known_haps_g)) {
        // With a -sample_g file, no exclusions are passed on here: a known-haplotypes sample
        // without a kept -sample_g partner gets index -1 below instead.
        if (g_with_samples) excluded_samples_g.clear();
        read_sample_file(p.sample_known_haps_g, excluded_samples_g, included_samples_g, mask, 2, true,
                         !given(p.sample_g));
    }
    if (g_with_samples) build_known_haps_sample_index();
    if (given(p.known_haps_g)) read_known_haps();
    if (given(p.strand_g)) align_panel_strand(2);

    // 9-11. Panel 1.
    read_side_files(1);
    if (given(p.hap_samp_in_g_ref))
        read_hap_sample_input(1);
    else if (given(p.g_ref))
        read_genotype_panel(1);
    else if (p.h.size() >= 2)
        read_reference_haps(1);
    if (given(p.strand_g_ref)) align_panel_strand(1);

    // 12-14. Panel 0.
    read_side_files(0);
    // Panel 0 is read after the others because a joined type 3 site takes its new type from the
    // labels already there: with a second panel in use, 1 if the study labels are absent,
    // otherwise 2.
    if (given(p.hap_samp_in_h))
        read_hap_sample_input(0);
    else if (!p.h.empty())
        read_reference_haps(0);
    if (given(p.strand_h)) align_panel_strand(0);

    // 15-18. The finished table.
    stop_if_no_sites();
    // Only now is it settled which sites Panel 0 left at type 3 or masked; those are the ones to
    // fill.
    if (p.fill_holes) initialize_missing_ref_panel_snp_info();
    if (given(p.include_snps)) {
        read_snp_list(p.include_snps, reading.included_snp_ids, -1);
        // An empty list restricts nothing.
        if (reading.included_snp_ids.empty())
            warning("WARNING: The SNP inclusion list [" + p.include_snps +
                    "] (-include_snps) lists no site; every site is kept.");
    }
    apply_site_hierarchy();

    // 19.
    size_copying_states();
    reading = read_work{};
}

// `panel` must be 0, 1 or 2, as it also indexes the excluded SNP sets.
void data::read_side_files(int panel) {
    // The options and the sample-ID sets of each panel, in panel order.
    struct side_files {
        const std::string &strand, &exclude_snps, &exclude_samples, &include_samples, &sample;
        // These are references, so the list readers fill the member sets themselves, not copies.
        std::set<std::string> &excluded, &included;
    };
    const parameters& p = params;
    const side_files panels[3] = {
        {p.strand_h, p.exclude_snps_h, p.exclude_samples_h, p.include_samples_h, p.sample_h, excluded_samples_h,
         included_samples_h},
        {p.strand_g_ref, p.exclude_snps_g_ref, p.exclude_samples_g_ref, p.include_samples_g_ref, p.sample_g_ref,
         excluded_samples_g_ref, included_samples_g_ref},
        {p.strand_g, p.exclude_snps_g, p.exclude_samples_g, p.include_samples_g, p.sample_g, excluded_samples_g,
         included_samples_g}};
    const side_files& f = panels[panel == 1 || panel == 2 ? panel : 0];
    // Cleared even when this panel has no strand file; otherwise the previous panel's strands
    // would be applied to its sites.
    reading.strand_map.clear();
    if (given(f.strand)) read_strand_file(f.strand, panel, reading.strand_map);
    if (given(f.exclude_snps))
        read_snp_list(f.exclude_snps, reading.excluded_snp_ids[static_cast<std::size_t>(panel)], panel);
    // An empty mask excludes no column in read_reference_haps, which is the outcome wanted without
    // a sample file.
    reading.sample_mask.clear();
    if (given(f.exclude_samples))
        read_sample_inclusion_exclusion_list(f.exclude_samples, f.excluded, panel, false);
    if (given(f.include_samples))
        read_sample_inclusion_exclusion_list(f.include_samples, f.included, panel, true);
    // The reference haplotype panel's sample file lists haplotype columns,
    // not individuals with sexes.
    if (given(f.sample))
        read_sample_file(f.sample, f.excluded, f.included, reading.sample_mask, panel, false, panel != 0);
}

void data::build_known_haps_sample_index() {
    // Each kept known-haplotypes sample: the first kept -sample_g sample that
    // shares its ID_1 or its ID_2, or -1.
    const auto& known = sample_ids_known_haps_g;
    const auto& main = sample_ids_g;
    std::map<std::string, int> first_id1, first_id2;
    // Running backwards lets the lowest index overwrite later ones: if an ID stands at 2 and 5,
    // the map ends with 2.
    for (std::size_t j = main[0].size(); j-- > 0;) {
        first_id1[main[0][j]] = static_cast<int>(j);
        first_id2[main[1][j]] = static_cast<int>(j);
    }
    auto& index = reading.known_haps_sample_index;
    index.clear();
    for (std::size_t i = 0; i < known[0].size(); ++i) {
        int at = -1;
        const auto by1 = first_id1.find(known[0][i]);
        const auto by2 = first_id2.find(known[1][i]);
        if (by1 != first_id1.end()) at = by1->second;
        // The earlier of the two matches wins: ID_1 found at 7 and ID_2 at 3 give 3.
        if (by2 != first_id2.end() && (at == -1 || by2->second < at)) at = by2->second;
        index.push_back(at);
    }
}

void data::stop_if_no_sites() {
    if (!snps.empty()) return;
    say("\nThere are no SNPs in the imputation interval, so there is nothing for VELTRANE2 to "
        "analyze; the program will quit now.\n\n");
    // Throwing leaves read_data at once, so neither hole filling nor state sizing runs on an empty
    // table.
    throw run_end{0};
}

// A list entry may be either ID or the position in decimal digits; one match is enough.
bool data::site_listed(const std::set<std::string>& ids, const std::string& snp_id,
                       const std::string& rs_id, long position) {
    if (ids.empty()) return false;
    return ids.count(snp_id) != 0 || ids.count(rs_id) != 0 || ids.count(stringify(position)) != 0;
}

void data::apply_strand_map(std::string& a0, std::string& a1, std::string& strand, long position) {
    // Labels that flip leaves unchanged cannot show a strand change, so the site keeps the
    // caller's strand label and is not counted.
    if (flip(a0) == a0 || flip(a1) == a1) return;
    const auto entry = reading.strand_map.find(position);
    if (entry == reading.strand_map.end()) return;
    ++reading.strand_found;
    strand = entry->second;
    if (strand == "-") {
        ++reading.strand_flipped;
        a0 = flip(a0);
        a1 = flip(a1);
        // The labels are now on the plus strand. Leaving "-" here would make later steps such as
        // turned_if_needed flip them again. A/G listed "-" becomes T/C with "+"; the order is
        // kept, so codes 0 and 1 still fit.
        strand = "+";
    }
}

void data::size_copying_states() {
    const int h0 = n_haps_panel0, h1 = n_haps_panel1, h2 = n_haps_panel2;
    const int all = h0 + h1 + h2;
    // A missing or non-positive first -k_hap value means no limit beyond the whole pool; a missing
    // second value is 0, which sets the entries limited by it alone to 0.
    int kh0 = params.k_hap.empty() ? all : params.k_hap[0];
    if (kh0 <= 0) kh0 = all;
    const int kh1 = params.k_hap.size() > 1 ? params.k_hap[1] : 0;
    const int k = params.k <= 0 ? all : params.k;
    // The two -k_hap values together, capped where they exceed the int
    // range (every pool is smaller).
    const int both = static_cast<int>(
        std::min<long long>(static_cast<long long>(kh0) + kh1, std::numeric_limits<int>::max()));

    max_hap_states = max_dip_states = 0;
    auto& haploid = n_states[0];
    auto& diploid = n_states[1];
    // Both setters also track the largest entry, which sizes the buffers at the end.
    auto set_haploid = [&](int c, int d, int value) {
        haploid[c][d] = value;
        max_hap_states = std::max(max_hap_states, value);
    };
    auto set_diploid = [&](int c, int value) {
        diploid[c][c] = value;
        max_dip_states = std::max(max_dip_states, value);
    };
    // Each entry is the smaller of the requested number and the available pool. With h0 = 1000, h1
    // = 0, h2 = 200 and -k_hap 500, this one is min(500, 1199) = 500, while (1, 2) is min(0, 200)
    // = 0.
    set_haploid(2, 2, std::min(both, all - 1));
    set_haploid(2, 1, std::min(both, h0 + h1));
    set_haploid(2, 0, std::min(kh0, h0));
    set_haploid(1, 0, std::min(kh0, h0));
    set_haploid(1, 2, std::min(kh1, h2));
    set_haploid(0, 2, std::min(kh1, h2));
    set_haploid(0, 1, std::min(kh1, h1));
    // The floor of 0 keeps an empty Panel 0 from giving -1.
    set_haploid(0, 0, std::min(kh0, std::max(h0 - 1, 0)));
    set_diploid(2, std::min(k, std::max(all - 2, 0)));
    set_diploid(1, std::min(k, std::max(h0 + h1 - 2, 0)));

    // Without random conditioning the full pool sizes are kept too, uncut by -k and -k_hap. The
    // first index is 0 for haploid and 1 for diploid, as in `n_states`.
    if (!params.random_cond) {
        auto& pool = n_states_family;
        pool[0][2][2] = all - 1;
        pool[0][2][1] = h0 + h1;
        pool[0][2][0] = h0;
        pool[0][1][0] = h0;
        pool[0][1][2] = h2;
        pool[0][0][2] = h2;
        pool[0][0][1] = h1;
        pool[0][0][0] = std::max(h0 - 1, 0);
        pool[1][2][2] = std::max(all - 2, 0);
        pool[1][1][1] = std::max(h0 + h1 - 2, 0);
    }

    // One length serves haploid and diploid use: maxima of 500 and 80 give buffers of 500.
    const int m = std::max(max_hap_states, max_dip_states);
    state_draws.assign(static_cast<std::size_t>(m), 0);
    cond_states.emplace_back(static_cast<std::size_t>(m), 0);
    cond_states.emplace_back(static_cast<std::size_t>(m), 0);
}

// Hap-sample inputs: a panel's haplotypes taken from the per-iteration files
// an earlier run wrote ("-hap_samp_in_g", "-hap_samp_in_g_ref",
// "-hap_samp_in_h"). The first file (prefix + "_hapsamp1") builds the
// panel's sites in place of its usual input; the files of later iterations
// overwrite the panel's alleles at the sites already in the table. Both
// readers map the characters of a line's allele string to haplotype rows the
// same way: excluded individuals and the "-" of a chromosome X male are
// skipped, so a replayed panel lines up with the panel read first.
#include <algorithm>
#include <iostream>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"
#include "input/input_checks.h"
#include "input/input_lines.h"

namespace {

const std::string absent = "*";

bool given(const std::string& option) { return option != "NULL"; }

// One retained individual (or Panel 0 haplotype): the characters of its
// first and, when `two`, second haplotype in the allele string.
struct slot {
    std::size_t first;
    std::size_t second;
    bool two;
};

const char* option_name(int panel) {
    return panel == 0 ? "-hap_samp_in_h" : panel == 1 ? "-hap_samp_in_g_ref" : "-hap_samp_in_g";
}

// The file of one iteration: prefix + "_hapsamp" + number, or the same with
// ".gz" when only that exists.
std::string hap_sample_name(const std::string& prefix, const std::string& number) {
    const std::string name = prefix + "_hapsamp" + number;
    return file_exists(name) ? name : name + ".gz";
}

}  // namespace

void data::read_hap_sample_input(int panel) {
    const parameters& p = params;
    const std::string option = option_name(panel);
    const std::string& prefix = panel == 0 ? p.hap_samp_in_h : panel == 1 ? p.hap_samp_in_g_ref : p.hap_samp_in_g;
    const std::string panel_name = "Panel " + stringify(panel);
    const std::string what = panel_name + " hapsamp file";
    const std::vector<bool>& mask = reading.sample_mask;
    const std::size_t gp = panel == 2 ? 1 : 0;  // genotype panel of Panels 1 and 2
    const bool by_individual = panel != 0;
    const bool haploid_study = panel == 2 && p.haploid_g;
    const bool chrx = by_individual && chrx_haploid_males;

    say("\n-reading sampled haplotypes for " + panel_name + " from " + option + " file\n");
    const std::string name = hap_sample_name(prefix, "1");
    say(" --filename=[" + name + "]\n");
    expect_input_file(*this, option, name);
    input_lines lines(*this, what);
    if (!lines.open(name)) fail("ERROR: The " + what + " [" + name + "] could not be opened.");

    // The first line fixes the width of every allele string; an empty file
    // has no haplotypes and no sites.
    const bool any_line = lines.next();
    auto expect_line = [&](std::size_t width) {
        if (lines.size() < 6)
            fail("ERROR: Line " + stringify(lines.line_number()) + " of the " + what + " [" + name + "] has " +
                 stringify(static_cast<long>(lines.size())) +
                 " fields; a hap-sample line holds two ids, a position, two alleles and the allele string.");
        if (lines.field(5).size() != width)
            fail("ERROR: Line " + stringify(lines.line_number()) + " of the " + what + " [" + name +
                 "] has an allele string of " + stringify(static_cast<long>(lines.field(5).size())) +
                 " characters, but its first line has " + stringify(static_cast<long>(width)) + ".");
    };
    if (any_line && lines.size() < 6) expect_line(0);
    const std::string first = any_line ? lines.text_field(5) : std::string();
    const std::size_t width = first.size();

    // Counts of the file and of the retained haplotypes.
    if (by_individual && !haploid_study && width % 2 != 0)
        fail("ERROR: The " + what + " [" + name +
             "] does not contain a valid number of columns. Please review " + std::string(format_hap_sample) + " and try again.");
    const std::size_t in_file = by_individual && !haploid_study ? width / 2 : width;
    if (!mask.empty() && mask.size() != in_file) {
        const std::string unit = by_individual ? "individuals" : "haplotypes";
        fail("ERROR: The number of " + unit + " in the " + what + " (" + stringify(static_cast<long>(in_file)) +
             ") does not match the number of " + unit + " in the sample file (" +
             stringify(static_cast<long>(mask.size())) + ").");
    }
    const std::size_t retained = in_file - static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
    const std::vector<int> no_sexes;
    const std::vector<int>& sexes = chrx && sex.size() > gp ? sex[gp] : no_sexes;
    if (chrx && sexes.size() < retained)
        fail("ERROR: The sexes of the " + panel_name + " individuals are not known; on chromosome X the " + option +
             " file needs a sample file with a 'sex' column.");

    // The slots in the order of the haplotype rows.
    std::vector<slot> slots;
    slots.reserve(retained);
    std::vector<std::size_t>& columns = hap_sample_columns[static_cast<std::size_t>(panel)];
    columns.clear();
    for (std::size_t i = 0, k = 0; i < in_file; ++i) {
        if (!mask.empty() && mask[i]) continue;
        slot s{i, 0, false};
        if (by_individual && !haploid_study) {
            s.first = 2 * i;
            s.second = 2 * i + 1;
            s.two = !(chrx && sexes[k] == 1);
        }
        slots.push_back(s);
        columns.push_back(s.first);
        if (s.two) columns.push_back(s.second);
        ++k;
    }
    hap_sample_width[static_cast<std::size_t>(panel)] = width;
    const std::size_t detected =
        chrx ? width - static_cast<std::size_t>(std::count(first.begin(), first.end(), '-')) : width;
    const int haps = static_cast<int>(columns.size());
    if (panel == 2) {
        n_inds_panel2 = static_cast<int>(retained);
        n_haps_panel2 = haps;
    } else if (panel == 1) {
        n_inds_panel1 = static_cast<int>(retained);
        n_haps_panel1 = haps;
    } else {
        n_haps_panel0 = haps;
    }
    std::string counts = " --detected " + stringify(static_cast<long>(detected)) + " haplotypes\n";
    if (static_cast<std::size_t>(haps) < detected)
        counts += " --excluded " + stringify(static_cast<long>(detected) - haps) + " haplotypes, leaving " +
                  stringify(haps) + " for analysis\n";
    say(counts);

    // The lines.
    snp& t = reading.site_template;
    const std::set<std::string>& own_exclusions = reading.excluded_snp_ids[static_cast<std::size_t>(panel)];
    const std::set<std::string>& study_exclusions = reading.excluded_snp_ids[2];
    const bool use_strand = panel == 1 ? given(p.strand_g_ref) : panel == 0 && given(p.strand_h);
    const bool no_h = p.h.empty();
    std::vector<std::uint8_t> alleles, calls;
    std::vector<float> triples;
    long read = 0, kept = 0, listed = 0, empty = 0;
    long previous = std::numeric_limits<long>::min();
    // The Panel 0 sites stored, whose alleles as read are copied at the end.
    std::vector<snp*> stored_panel0;

    for (bool more = any_line; more; more = lines.next()) {
        expect_line(width);
        const long position = lines.whole_number(2);
        expect_sorted(*this, lines, previous, position);
        if (position < region_start) continue;
        if (position > region_end) {
            expect_next_sorted(*this, lines, 2, position);
            break;
        }
        ++read;
        const std::string snp_id = lines.text_field(0), rs_id = lines.text_field(1);
        if (site_listed(own_exclusions, snp_id, rs_id, position) ||
            (panel != 2 && !p.vazuri_excluded && site_listed(study_exclusions, snp_id, rs_id, position))) {
            ++listed;
            continue;
        }
        if (panel == 2 && has_reference && snps.count(position) != 0) {
            warning("WARNING: Position " + stringify(position) +
                    " occurs multiple times in Panel 2. The first instance of this SNP will be used for inference, "
                    "while all subsequent instances will be ignored and omitted from output files.");
            continue;
        }
        std::string a0, a1;
        read_allele_labels(*this, lines, 3, a0, a1);
        if (panel != 2 && a0 == a1) {
            warning("WARNING: The SNP at position " + stringify(position) + " in the " + option +
                    " file has only one unique allele (" + a0 +
                    "); all reference SNPs must have two distinct alleles, so this SNP will be ignored.");
            continue;
        }
        std::string strand = absent;
        if (use_strand) apply_strand_map(a0, a1, strand, position);
        site_iterator found = snps.end();
        bool joined = false;
        if (panel != 2) {
            const site_range range = snps.equal_range(position);
            if (range.first != range.second)
                joined = find_compatible_snp(a0, a1, panel, found, range, multi_match_posns) == 1;
        }

        // The alleles of the retained slots, their sum and count.
        const std::string_view S = lines.field(5);
        alleles.clear();
        calls.clear();
        triples.clear();
        long ones = 0, counted = 0;
        for (const slot& s : slots) {
            const std::uint8_t a = S[s.first] != '0';
            alleles.push_back(a);
            std::uint8_t genotype = static_cast<std::uint8_t>(2 * a);
            if (s.two) {
                const std::uint8_t b = S[s.second] != '0';
                alleles.push_back(b);
                genotype = static_cast<std::uint8_t>(a + b);
                ones += b;
                ++counted;
            }
            ones += a;
            ++counted;
            if (panel == 2) {
                calls.push_back(genotype);
                if (reading.input_prob_flag) {
                    const float triple[3] = {genotype == 0 ? 1.0f : 0.0f, genotype == 1 ? 1.0f : 0.0f,
                                             genotype == 2 ? 1.0f : 0.0f};
                    triples.insert(triples.end(), triple, triple + 3);
                }
            }
        }
        const double frequency = counted > 0 ? static_cast<double>(ones) / static_cast<double>(counted) : -1.0;

        // A new record of this line: this panel's group only.
        auto new_site = [&](int type) -> snp& {
            t.snp_id = snp_id;
            t.rs_id = rs_id;
            t.map_position = phys2gen(position);
            t.p0_a0 = t.p0_a1 = t.p0_strand = t.p1_a0 = t.p1_a1 = t.p1_strand = absent;
            t.p2_a0 = t.p2_a1 = t.p2_strand = absent;
            t.p0_freq = t.p1_freq = t.p2_freq = -1.0;
            t.ref_masked = t.p1_masked = false;
            t.missing_slot = 0;
            t.type = t.hap_type = type;
            snp& s = snps.emplace(position, t)->second;
            if (panel == 0) {
                s.p0_a0 = a0, s.p0_a1 = a1, s.p0_strand = strand, s.p0_freq = frequency;
            } else if (panel == 1) {
                s.p1_a0 = a0, s.p1_a1 = a1, s.p1_strand = strand, s.p1_freq = frequency;
            } else {
                s.p2_a0 = a0, s.p2_a1 = a1, s.p2_freq = frequency;
            }
            return s;
        };
        auto missing_all = [&] {
            ++empty;
            warning("WARNING: SNP " + snp_id + " at position " + stringify(position) + " is missing all of its " +
                    panel_name + " genotypes and will be treated as if it had not been included in the " + option +
                    " file.");
        };

        if (panel == 2) {
            if (counted == 0 && !p.counts_per_iter) {
                missing_all();
                continue;
            }
            snp& s = new_site(3);
            if (!p.prob_g) s.gen_calls[1] = calls;
            if (reading.input_prob_flag) s.gen_probs[1] = triples;
            s.haps[2] = alleles;
            ++kept;
        } else if (panel == 1) {
            if (joined) {
                snp& s = found->second;
                s.p1_a0 = a0, s.p1_a1 = a1, s.p1_strand = strand, s.p1_freq = frequency;
                if (s.haps.size() < 3) s.haps.resize(3);
                s.haps[1] = alleles;
                s.type = s.hap_type = no_h ? 2 : 3;
                ++kept;
                continue;
            }
            if (!output_types[1]) continue;
            if (counted == 0) {
                missing_all();
                continue;
            }
            new_site(no_h ? 1 : 3).haps[1] = alleles;
            ++kept;
        } else {
            if (joined) {
                snp& s = found->second;
                if (s.type == 3) {
                    if (!given(p.g_ref) && p.h.size() < 2)
                        s.type = 2;
                    else if (s.p1_a0 != absent)
                        s.type = s.p2_a0 != absent ? 2 : 1;
                    s.hap_type = s.type;
                }
                s.p0_a0 = a0, s.p0_a1 = a1, s.p0_freq = frequency;
                if (s.haps.size() < 3) s.haps.resize(3);
                s.haps[0] = alleles;
                stored_panel0.push_back(&s);
                ++kept;
                continue;
            }
            if (!output_types[0]) continue;
            snp& s = new_site(0);
            if (p.use_panel1_for_type0_imputation) {
                // The site is imputed from a panel that stands in with zeros:
                // Panel 1, or the study panel in the first stage.
                if (p.stage_one) {
                    s.p2_a0 = a0, s.p2_a1 = a1, s.p2_strand = "+", s.p2_freq = frequency;
                    s.haps[2].assign(static_cast<std::size_t>(std::max(n_haps_panel2, 0)), 0);
                } else {
                    s.hap_type = 1;
                    s.p1_a0 = a0, s.p1_a1 = a1, s.p1_strand = "+", s.p1_freq = frequency;
                    s.haps[1].assign(static_cast<std::size_t>(std::max(n_haps_panel1, 0)), 0);
                }
            }
            s.haps[0] = alleles;
            stored_panel0.push_back(&s);
            ++kept;
        }
    }

    // Panel 0 as read, one copy per site beside the working one, made in one
    // run once the file is read (as the HAP reader does): set-up frees the
    // copies where nothing needs them, and their space is then one block
    // later arrays reuse instead of a hole beside every site's alleles.
    for (snp* s : stored_panel0) s->ref_input_haps = s->haps[0];

    std::string report = " --read " + stringify(read) + " SNPs in the analysis interval+buffer region\n";
    if (kept < read) {
        report += " --excluded " + stringify(read - kept) + " SNPs, leaving " + stringify(kept) +
                  " SNPs for analysis\n";
        if (listed > 0) report += "   --" + stringify(listed) + " SNPs excluded due to presence on exclusion list\n";
        if (panel != 0 && empty > 0) report += "   --" + stringify(empty) + " SNPs excluded for having no data\n";
    }
    say(report);
    for (auto& list : t.haps) list.clear();
}

void data::read_sampled_haps(int iter, int panel) {
    if (panel < 0 || panel > 2) fail("ERROR: Invalid panel idx supplied to read_sampled_haps().");
    const parameters& p = params;
    const std::size_t pi = static_cast<std::size_t>(panel);
    const std::string option = option_name(panel);
    const std::string& prefix = panel == 0 ? p.hap_samp_in_h : panel == 1 ? p.hap_samp_in_g_ref : p.hap_samp_in_g;
    if (p.verbose) std::cout << "\n-reading sampled haplotypes for Panel " << panel << " from " << option << " file\n";
    const std::string name = hap_sample_name(prefix, stringify(iter + 1));
    if (p.verbose) std::cout << " --filename=[" << name << "]\n";
    expect_input_file(*this, option, name);
    input_lines lines(*this, "hapsamp file");
    if (!lines.open(name)) fail("ERROR: The hapsamp file [" + name + "] could not be opened.");

    // The sites in table order.
    std::vector<std::pair<long, snp*>> table;
    for_each_site([&](long position, snp& s) { table.emplace_back(position, &s); });
    if (table.empty()) return;
    const std::vector<std::size_t>& columns = hap_sample_columns[pi];
    const std::size_t width = hap_sample_width[pi];
    auto holds_panel = [&](const snp& s) { return s.haps.size() > pi && !s.haps[pi].empty(); };

    // Lines and sites in step: a line fills the next site at its position
    // that holds the panel, so lines that share a position fill the sites
    // that share it in turn.
    std::size_t at = 0;
    while (lines.next()) {
        if (lines.size() < 6)
            fail("ERROR: Line " + stringify(lines.line_number()) + " of the hapsamp file [" + name + "] has " +
                 stringify(static_cast<long>(lines.size())) +
                 " fields; a hap-sample line holds two ids, a position, two alleles and the allele string.");
        const long position = lines.whole_number(2);
        while (at < table.size() &&
               (table[at].first < position || (table[at].first == position && !holds_panel(*table[at].second))))
            ++at;
        if (at == table.size()) break;
        if (table[at].first > position) continue;
        const std::string_view S = lines.field(5);
        if (S.size() != width)
            fail("ERROR: Line " + stringify(lines.line_number()) + " of the hapsamp file [" + name +
                 "] has an allele string of " + stringify(static_cast<long>(S.size())) +
                 " characters, but the lines of the first " + option + " file have " +
                 stringify(static_cast<long>(width)) + ".");
        snp& s = *table[at].second;
        std::vector<std::uint8_t>& row = s.haps[pi];
        const std::uint8_t swapped = s.gpanel_flags[pi] ? 1 : 0;
        const std::size_t n = std::min(row.size(), columns.size());
        for (std::size_t h = 0; h < n; ++h) row[h] = static_cast<std::uint8_t>((S[columns[h]] != '0') ^ swapped);
        ++at;
    }
    // The informed choice of states re-packs the panels from the new alleles.
    packed_haps.invalidate();
}

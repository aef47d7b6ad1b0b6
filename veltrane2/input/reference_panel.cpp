// Reference haplotype panels: a HAP file (one line per site, one allele code
// per haplotype column) with its LEGEND file (a header, then per site an id,
// the position and the two allele labels; Panel 0 may carry further columns
// that the legend filter rules read). The first "-h"/"-l" pair is Panel 0,
// the second Panel 1. Each legend row of the region joins a compatible site
// already in the table or becomes a new site; row k of the legend and line k
// of the HAP file describe the same site.
#include <limits>
#include <vector>

#include "data.h"
#include "documentation.h"
#include "hap_legend.hpp"
#include "input/file_names.h"
#include "input/input_checks.h"
#include "input/input_lines.h"
#include "printable.hpp"

namespace {

const std::string absent = "*";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One scanned HAP line.
struct hap_line {
    std::size_t fields = 0;   // codes on the line
    std::size_t ones = 0;     // retained codes "1"
    std::size_t missing = 0;  // retained codes "?"
    std::size_t bad_column = std::numeric_limits<std::size_t>::max();  // first unknown code
    std::string bad_code;
};

// Scans a HAP line with a pointer: the codes of the retained columns among
// the first `keep.size()` go, in column order, into `codes` (0, 1, and 2 for
// "?"), which has room for exactly the retained columns. Fields beyond those
// columns are only counted.
hap_line scan_hap_line(const char* p, const char* const end, const std::vector<std::uint8_t>& keep,
                       std::uint8_t* codes) {
    hap_line line;
    const std::size_t columns = keep.size();
    std::size_t j = 0;
    for (;;) {
        while (p != end && is_space(*p)) ++p;
        if (p == end) break;
        const char* start = p;
        while (p != end && !is_space(*p)) ++p;
        if (j < columns && keep[j]) {
            std::uint8_t code = 3;
            if (p - start == 1) {
                if (*start == '0')
                    code = 0;
                else if (*start == '1')
                    code = 1;
                else if (*start == '?')
                    code = 2;
            }
            if (code == 1) ++line.ones;
            if (code == 2) ++line.missing;
            if (code == 3 && line.bad_column == std::numeric_limits<std::size_t>::max()) {
                line.bad_column = j;
                line.bad_code.assign(start, p);
            }
            *codes++ = code;
        }
        ++j;
    }
    line.fields = j;
    return line;
}

// Sets the allele group (labels, strand label, allele-1 frequency) of one
// panel of a record.
void set_allele_group(snp& s, int panel, const std::string& a0, const std::string& a1,
                      const std::string& strand, double freq) {
    std::string* group[3] = {&s.p0_a0, &s.p0_a1, &s.p0_strand};
    double* frequency = &s.p0_freq;
    if (panel == 1) {
        group[0] = &s.p1_a0, group[1] = &s.p1_a1, group[2] = &s.p1_strand;
        frequency = &s.p1_freq;
    } else if (panel == 2) {
        group[0] = &s.p2_a0, group[1] = &s.p2_a1, group[2] = &s.p2_strand;
        frequency = &s.p2_freq;
    }
    *group[0] = a0;
    *group[1] = a1;
    *group[2] = strand;
    *frequency = freq;
}

// Moves a filled buffer out and leaves a fresh one of the same size.
std::vector<std::uint8_t> take(std::vector<std::uint8_t>& buffer) {
    std::vector<std::uint8_t> out(buffer.size());
    out.swap(buffer);
    return out;
}

}  // namespace

void data::read_reference_haps(int panel) {
    const parameters& p = params;
    const bool panel0 = panel == 0;
    const std::size_t pair = panel0 ? 0 : 1;
    const std::string& h = p.h[pair];
    const std::string& l = p.l[pair];
    const std::string name = "Panel " + stringify(panel);
    std::vector<bool>& mask = reading.sample_mask;

    // A. Opening: the first HAP line fixes the columns.
    say("\n-reading " + name + " haplotypes from -h and -l files\n --filename=[" + h +
        "]\n --filename=[" + l + "]\n");
    expect_input_file(*this, "-h", h);
    expect_input_file(*this, "-l", l);
    const std::string cannot_open_haps = "ERROR: The " + name + " haplotypes file [" + h + "] could not be opened.";
    textio::line_reader haps;
    refuse_foreign_content(*this, haps, "the " + name + " haplotypes file");
    if (!haps.open(h)) fail(cannot_open_haps);
    // The HAP file is read once, from its start (it may be a pipe): its first
    // line is kept and served again as the first site's line.
    std::string first_line;
    bool first_pending = false;
    std::vector<std::string_view> first;
    {
        std::string_view line;
        if (haps.next(line)) {
            first_line.assign(line);
            first_pending = true;
            textio::split_fields(first_line, first);
        }
    }
    const std::size_t n = first.size();
    if (panel0)
        n_haps_panel0 = static_cast<int>(n);
    else
        n_haps_panel1 = static_cast<int>(n);
    if (!mask.empty() && mask.size() != n)
        fail("ERROR: The number of haplotypes in the " + name + " haplotypes file (" +
             stringify(static_cast<long>(n)) + ") does not match the number of haplotypes in the sample file (" +
             stringify(static_cast<long>(mask.size())) + ").");
    // A "-" on the first line drops its column (an absent second haplotype).
    for (std::size_t j = 0; j < n; ++j) {
        if (first[j] != "-") continue;
        if (mask.empty()) mask.assign(n, false);
        mask[j] = true;
    }
    std::vector<std::uint8_t> keep(n, 1);
    std::size_t kept_columns = n;
    for (std::size_t j = 0; j < mask.size(); ++j)
        if (mask[j]) {
            keep[j] = 0;
            --kept_columns;
        }
    const int hap_count = static_cast<int>(kept_columns);
    if (panel0) {
        n_haps_panel0 = hap_count;
    } else {
        n_haps_panel1 = hap_count;
        n_inds_panel1 = hap_count / 2;
    }
    // A reference panel without haplotypes has nothing to copy from.
    if (hap_count == 0) {
        const std::string panel_title = panel0 ? "reference panel (Panel 0)" : "second reference panel (Panel 1)";
        if (n == 0)
            fail("ERROR: The " + panel_title + " has 0 haplotypes: the first line of the " + name +
                 " haplotypes file [" + h + "] holds no allele codes.");
        fail("ERROR: The " + panel_title + " has 0 haplotypes: all " + stringify(static_cast<long>(n)) +
             " columns of the " + name + " haplotypes file [" + h +
             "] are dropped ('-' on its first line, or excluded through " +
             (panel0 ? "-sample_h and -exclude_samples_h" : "-sample_g_ref and -exclude_samples_g_ref") + ").");
    }
    std::string counts = " --detected " + stringify(static_cast<long>(n)) + " haplotypes\n";
    if (kept_columns < n)
        counts += " --excluded " + stringify(static_cast<long>(n - kept_columns)) +
                  " haplotypes, leaving " + stringify(hap_count) + " for analysis\n";
    say(counts);
    input_lines legend(*this, name + " legend file");
    if (!legend.open(l)) fail("ERROR: The " + name + " legend file [" + l + "] could not be opened.");

    // B. The legend header. A first line that reads as a site is not one:
    // taken as the header, its site would be lost and every HAP line paired
    // with the legend row after its own.
    legend.next_any();
    const std::string header_fault = textio::legend_header_fault(legend.text());
    if (!header_fault.empty()) fail("ERROR: The " + name + " legend file [" + l + "] " + header_fault + ".");
    const std::size_t header_fields = legend.size();
    if (panel0) {
        for (std::size_t k = 4; k < header_fields; ++k) legend_header.push_back(legend.text_field(k));
        if (header_fields < 4)
            fail("ERROR: The Panel 0 legend file [" + l +
                 "] must contain at least four columns. Please review " +
                 std::string(format_hap_legend) + " and try again.");
        if (header_fields > 4 && !p.filt_rules_l.empty()) parse_legend_filters();
    } else if (header_fields != 4) {
        fail("ERROR: The Panel 1 legend file [" + l +
             "] does not conform to the required four-column format. Please review " +
             std::string(format_hap_legend) + " and try again.");
    }
    const bool filtering = panel0 && (has_numeric_filter || has_text_filter);

    // C. Rows.
    const bool use_strand = (panel0 ? p.strand_h : p.strand_g_ref) != "NULL";
    const std::set<std::string>& own_exclusions = reading.excluded_snp_ids[pair];
    const std::set<std::string>& study_exclusions = reading.excluded_snp_ids[2];
    const bool no_panel1 = p.g_ref == "NULL" && p.h.size() < 2;
    const bool missing_counts = panel0 && reference_only_run;
    snp& t = reading.site_template;
    std::vector<std::uint8_t> codes(kept_columns);
    std::vector<std::string> extra;
    long hap_lines = 0;
    long read = 0, kept = 0, listed = 0, no_data = 0, filtered = 0;

    const char* text = nullptr;
    std::size_t length = 0;
    auto haps_end_early = [&] {
        fail("ERROR: The " + name + " haplotypes file [" + h + "] ends after " + stringify(hap_lines) +
             " lines, but the legend file [" + l + "] has more sites; every legend row needs its haplotype line.");
    };
    auto next_hap_line = [&] {
        std::string_view line;
        if (first_pending) {
            line = first_line;
            first_pending = false;
        } else if (!haps.next(line)) {
            haps_end_early();
        }
        text = line.data();
        length = line.size();
        ++hap_lines;
    };

    // The Panel 0 sites stored, whose alleles as read are copied once the
    // reading is done where some are missing (see below).
    std::vector<snp*> stored_panel0;
    bool panel0_missing = false;  // a stored Panel 0 site lacks an allele
    long previous = std::numeric_limits<long>::min();
    long rows_past_region = 0;  // rows read past the region, which end the reading
    while (legend.next()) {
        legend.expect_fields(header_fields);
        const long position = legend.whole_number(1);
        expect_sorted(*this, legend, previous, position);
        if (position < region_start) {
            next_hap_line();
            continue;
        }
        if (position > region_end) {
            rows_past_region = expect_next_sorted(*this, legend, 1, position) ? 2 : 1;
            break;
        }
        ++read;
        const std::string id = legend.text_field(0);

        if (site_listed(own_exclusions, id, id, position) ||
            (!p.vazuri_excluded && site_listed(study_exclusions, id, id, position))) {
            ++listed;
            next_hap_line();
            continue;
        }

        std::string a0, a1;
        read_allele_labels(*this, legend, 2, a0, a1);
        if (a0 == a1) {
            warning("WARNING: The SNP at position " + stringify(position) + " in the " + name +
                    " -l file has only one unique allele (" + a0 +
                    "); all reference SNPs must have two distinct alleles, so this SNP will be "
                    "ignored.");
            next_hap_line();
            continue;
        }

        if (filtering) {
            extra.resize(header_fields - 4);
            for (std::size_t k = 4; k < header_fields; ++k) extra[k - 4].assign(legend.field(k));
            if ((has_numeric_filter && filter_legend_snp_by_num(extra, position)) ||
                (has_text_filter && filter_legend_snp_by_text(extra))) {
                ++filtered;
                next_hap_line();
                continue;
            }
        }

        // The working record: this panel's labels, the others absent.
        t.snp_id = "---";
        t.rs_id = id;
        t.p0_a0 = t.p0_a1 = t.p0_strand = t.p1_a0 = t.p1_a1 = t.p1_strand = absent;
        t.p2_a0 = t.p2_a1 = t.p2_strand = absent;
        t.p0_freq = t.p1_freq = t.p2_freq = -1.0;
        t.ref_masked = t.p1_masked = false;
        t.missing_slot = 0;
        std::string strand = absent;
        if (use_strand) apply_strand_map(a0, a1, strand, position);

        site_iterator found = snps.end();
        bool joined = false;
        const site_range range = snps.equal_range(position);
        if (range.first != range.second)
            joined = find_compatible_snp(a0, a1, panel, found, range, multi_match_posns) == 1;

        next_hap_line();
        const hap_line line = scan_hap_line(text, text + length, keep, codes.data());
        if (line.fields != n)
            fail("ERROR: Line " + stringify(hap_lines) + " of the " + name + " haplotypes file [" + h +
                 "] has " + stringify(static_cast<long>(line.fields)) + " codes, but its first line has " +
                 stringify(static_cast<long>(n)) + ".");
        if (!line.bad_code.empty())
            fail("ERROR: Line " + stringify(hap_lines) + " of the " + name + " haplotypes file [" + h +
                 "] has the code '" + textio::printable(line.bad_code) + "' in column " +
                 stringify(static_cast<long>(line.bad_column + 1)) +
                 "; the allele codes of a haplotype file are '0', '1' and '?'.");
        // Nothing fills a missing allele of a Panel 1 haplotype panel, and
        // the merged panel needs every allele.
        if (!panel0 && line.missing > 0 &&
            (p.merge_ref_panels_output_ref != "NULL" || p.merge_ref_panels_output_gen != "NULL"))
            fail("ERROR: Line " + stringify(hap_lines) + " of the " + name + " haplotypes file [" + h +
                 "] has a missing allele ('?'); the merged reference panel (-merge_ref_panels_output_ref or "
                 "-merge_ref_panels_output_gen) needs every allele of the second panel.");
        const std::size_t observed = kept_columns - line.missing;
        const double frequency =
            observed == 0 ? -1.0 : static_cast<double>(line.ones) / static_cast<double>(observed);
        // In a reference-only run a new site carries its number of missing codes.
        if (missing_counts) t.missing_slot = static_cast<int>(line.missing);

        auto drop_without_data = [&] {
            ++no_data;
            warning("WARNING: SNP " + id + " at position " + stringify(position) +
                    " is missing all of its Panel 0 alleles and will be treated as if it had not "
                    "been included in the -h file.");
        };
        const bool all_missing = observed == 0;
        if (panel0 && all_missing && !p.fill_holes) {
            drop_without_data();
            continue;
        }

        // D. Storing.
        if (panel0 && joined) {
            snp& s = found->second;
            if (all_missing) s.ref_masked = true;
            if (s.type == 3) {
                if (no_panel1)
                    s.type = 2;
                else if (s.p1_a0 != absent)
                    s.type = s.p2_a0 == absent ? 1 : 2;
                s.hap_type = s.type;
            }
            s.p0_a0 = a0;
            s.p0_a1 = a1;
            s.p0_freq = frequency;
            s.haps[0] = take(codes);
            stored_panel0.push_back(&s);
            panel0_missing = panel0_missing || line.missing > 0;
        } else if (panel0) {
            if (!output_types[0]) continue;
            if (all_missing) {
                drop_without_data();
                continue;
            }
            set_allele_group(t, 0, a0, a1, strand, frequency);
            t.type = t.hap_type = 0;
            t.map_position = phys2gen(position);
            snp& s = snps.emplace(position, t)->second;
            if (p.use_panel1_for_type0_imputation) {
                // The site is imputed from a panel that stands in with zeros:
                // Panel 1, or the study panel in the first stage.
                const int stand_in = p.stage_one ? 2 : 1;
                set_allele_group(s, stand_in, a0, a1, "+", frequency);
                s.haps[static_cast<std::size_t>(stand_in)].assign(
                    static_cast<std::size_t>(p.stage_one ? n_haps_panel2 : n_haps_panel1), 0);
                if (!p.stage_one) s.hap_type = 1;
            }
            s.haps[0] = take(codes);
            stored_panel0.push_back(&s);
            panel0_missing = panel0_missing || line.missing > 0;
        } else if (joined) {
            snp& s = found->second;
            set_allele_group(s, 1, a0, a1, strand, frequency);
            s.type = s.hap_type = 3;
            s.haps[1] = take(codes);
        } else {
            if (!output_types[1]) continue;
            set_allele_group(t, 1, a0, a1, strand, frequency);
            t.type = t.hap_type = 3;
            t.map_position = phys2gen(position);
            snps.emplace(position, t)->second.haps[1] = take(codes);
        }
        ++kept;
    }
    // The two files pair line by line to their ends, also beyond the region:
    // a line lost or added there means the lines of the region may belong to
    // other rows too, and a compressed file cut short may have lost some.
    if (rows_past_region > 0) {
        const textio::rows_left_pairing rest =
            textio::pair_rows_left(legend.reader(), haps, rows_past_region, first_pending, hap_lines);
        if (rest.result == textio::rows_left_pairing::hap_short) haps_end_early();
        if (rest.result == textio::rows_left_pairing::blank_line)
            fail("ERROR: Line " + stringify(rest.blank) + " of the " + name + " haplotypes file [" + h +
                 "] is blank, but lines follow it; every legend row needs its haplotype line.");
    }
    // A haplotype line left over means the two files do not pair line by
    // line (a legend row lost in the middle shifts every later site).
    // (A first line still waiting is line 1, which holds codes.)
    if (first_pending || haps.more_data())
        fail("ERROR: Line " + stringify(first_pending ? 1L : haps.line_number()) + " of the " + name +
             " haplotypes file [" + h + "] has no legend row: the legend file [" + l + "] ends after " + stringify(hap_lines) +
             " sites; every haplotype line needs its legend row.");

    // Panel 0 as read, one copy per site beside the working one, is needed
    // only to update the haplotypes with missing alleles. A panel without
    // any gets none here: held beside the working copy until set-up freed
    // it, it doubled the panel's memory from here to set-up (the peak of a
    // run with a small study), and the working copy holds the same alleles
    // until then (set_update_masks makes the copies if hole filling leaves
    // haplotypes to update after all). With missing alleles the copies are
    // made here in one run rather than line by line between the working
    // copies, so that where set-up frees them their space is one block that
    // later arrays reuse.
    if (panel0_missing)
        for (snp* s : stored_panel0) s->ref_input_haps = s->haps[0];

    // E. Report.
    std::string report = " --read " + stringify(read) + " SNPs in the analysis interval+buffer region\n";
    if (kept < read) {
        report += " --excluded " + stringify(read - kept) + " SNPs, leaving " + stringify(kept) +
                  " SNPs for analysis\n";
        if (listed > 0)
            report += "   --" + stringify(listed) + " SNPs excluded due to presence on exclusion list\n";
        if (panel0 && no_data > 0)
            report += "   --" + stringify(no_data) + " SNPs excluded for having no data\n";
        if (panel0 && filtered > 0)
            report += "   --" + stringify(filtered) +
                      " SNPs excluded according to filters specified via -filt_rules_l\n";
    }
    say(report);

    if (panel0) {
        for (auto& list : t.haps) list.clear();
    } else {
        t.haps[1].clear();
    }
}

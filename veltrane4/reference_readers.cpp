// Readers of the reference side: the haplotypes read in step with their
// legend, and the genetic map.
#include "data.hpp"
#include "error.hpp"
#include "hap_legend.hpp"
#include "printable.hpp"
#include "text_input.hpp"
#include "vcf_input.hpp"

#include <cstdio>
#include <iostream>

namespace {

bool kept_by_include(const data& d, int64_t pos, std::string_view a0, std::string_view a1) {
    switch (d.params.include_mode) {
    case 1:
        return d.include_positions.empty() || d.include_positions.count(pos) ||
               d.sample_snps.find(pos) != d.sample_snps.end();
    case 2: {
        if (d.include_alleles.empty() || d.sample_snps.find(pos) != d.sample_snps.end()) return true;
        auto it = d.include_alleles.lower_bound(pos);
        if (it == d.include_alleles.end() || it->first != pos) return true;
        return it->second.a0 == a0 && it->second.a1 == a1;
    }
    default:
        return true;
    }
}

std::string fixed10(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", static_cast<double>(v));
    return buf;
}

}  // namespace

void data::load_ref_haps() {
    std::cout << "reading reference haplotypes\n";
    const std::string& hap_path = params.ref_hap_file;
    line_reader haps(input_names::ref_haps);
    haps.open_or_stop(hap_path);

    // The haplotype file is read once: its first line, counted here, is
    // also the first site's, so that a pipe serves as well as a file.
    std::string_view line;
    std::size_t n = 0;
    bool first_pending = haps.next(line);
    if (first_pending) n = field_cursor(line).count_rest();
    std::cout << " --detected " << n << " reference haplotypes\n";
    if (n == 0 && haps.is_open())
        stop("ERROR : the reference haplotype file [" + hap_path + "] has no haplotype codes on its first line; "
             "the reference panel has 0 haplotypes");
    if (n > 65535)
        stop("Too many ref haplotypes. index storage uses unsigned short (max = 65535), so need to change "
             "storage mode to allow for this)");
    n_ref_haps = static_cast<int>(n);
    const std::size_t N = n;

    std::string_view hl = line;  // the haplotype line of the current legend line
    long hap_lines = 0;          // haplotype lines paired with a legend line
    auto haps_end_early = [&] {
        stop("ERROR : the legend file [" + params.legend_file + "] has more sites than the reference haplotype file [" +
             hap_path + "], which ends after " + std::to_string(hap_lines) + " lines");
    };
    line_reader legend(input_names::legend);
    std::string_view lg;
    legend.open_or_stop(params.legend_file);
    // The header is read past; a first line that reads as a site is not one:
    // taken as the header, its site would be lost and every HAP line paired
    // with the legend row after its own.
    if (legend.next(lg)) {
        const std::string header_fault = textio::legend_header_fault(lg);
        if (!header_fault.empty()) stop("ERROR : the legend file [" + params.legend_file + "] " + header_fault);
    }

    std::cout << "   --looking for region start..." << std::flush;
    bool found = false;
    int kept = 0;
    std::string_view f[4];
    std::size_t width = 0;
    int64_t previous = INT64_MIN;
    long rows_past_region = 0;  // legend lines read past the region, which end the reading
    while (legend.next(lg)) {
        // Blank lines at the end of the legend end it; one with sites after
        // it is an error (more_data has read on to the next of them).
        if (is_blank_line(lg)) {
            const long blank = legend.line_number();
            if (!legend.more_data()) break;
            stop("ERROR : line " + std::to_string(blank) + " of the file [" + params.legend_file +
                 "] is blank, but sites follow it");
        }
        // Every other legend line has its haplotype line: a line that is
        // skipped would give every later site its neighbour's haplotypes.
        field_cursor c(lg);
        std::size_t n = 0;
        while (n < 4 && c.next(f[n])) ++n;
        n += c.count_rest();
        check_width(legend, width, n);
        if (n < 4) line_error(legend, "has " + std::to_string(n) + " fields; a legend line needs four (id position a0 a1)");
        int64_t pos = 0;
        if (!parse_position(f[1], pos)) field_error(legend, 1, f[1], "a position");
        check_sorted(legend, previous, pos);
        previous = pos;
        if (pos > region_end) {
            rows_past_region = check_next_sorted(legend, 1, pos) ? 2 : 1;
            break;
        }
        if (first_pending)
            first_pending = false;
        else if (!haps.next(hl))
            haps_end_early();
        ++hap_lines;
        if (pos < region_start) continue;
        if (!found) {
            std::cout << "found\n";
            found = true;
        }
        std::string a0(f[2]), a1(f[3]);
        read_labels(legend, a0, a1);
        if (!kept_by_include(*this, pos, a0, a1)) continue;

        const char* p = hl.data();
        const std::size_t len = hl.size();
        if (len + 1 < 2 * N) {
            // Find the first code that is out of reach; earlier ones may be bad.
            std::size_t k = 0;
            while (2 * k < len && reference_codes.valid.find(p[2 * k]) != std::string_view::npos) ++k;
            bad_codes(haps, hl, 0, N, reference_codes, 2 * k, pos);
        }
        std::size_t ones = 0;
        auto take = [&](std::size_t k) {
            const char ch = p[2 * k];
            if (ch == '1') {
                ref_carriers.push(static_cast<uint16_t>(k));
                ++ones;
            } else if (ch != '0') {
                bad_codes(haps, hl, 0, N, reference_codes, 2 * k, pos);
            }
        };
        // Each code and the separator after it; a separator other than a
        // blank or a tab (0|1) is looked for once the line is read.
        unsigned bad_separator = 0;
        for (std::size_t k = 0; k + 1 < N; ++k) {
            take(k);
            bad_separator |= not_a_separator(p[2 * k + 1]);
        }
        if (N > 0) take(N - 1);
        if (bad_separator) bad_codes(haps, hl, 0, N, reference_codes, first_bad_separator(p, N), pos);
        if (const std::size_t t = trailing_fault(hl, 2 * N - 1); N > 0 && t != std::string_view::npos)
            bad_codes(haps, hl, 0, N, reference_codes, t, pos);
        ref_carriers.end_list();
        snp s;
        s.id = std::string(f[0]);
        s.rsid = s.id;
        s.a0 = std::move(a0);
        s.a1 = std::move(a1);
        s.ref_index = kept;
        s.type = 1;
        s.strand = -1;
        s.freq = static_cast<float>(ones) / static_cast<float>(n_ref_haps);
        ref_snps.emplace_hint(ref_snps.upper_bound(pos), pos, std::move(s));
        ++kept;
    }
    // The two files pair line by line to their ends, also beyond the region:
    // a line lost or added there means the lines of the region may belong to
    // other sites too, and a compressed file cut short may have lost some.
    if (rows_past_region > 0) {
        const textio::rows_left_pairing rest =
            textio::pair_rows_left(legend, haps, rows_past_region, first_pending, hap_lines);
        if (rest.result == textio::rows_left_pairing::hap_short) haps_end_early();
        if (rest.result == textio::rows_left_pairing::blank_line)
            stop("ERROR : line " + std::to_string(rest.blank) + " of the file [" + hap_path +
                 "] is blank, but haplotype lines follow it; every legend line needs its haplotype line");
    }
    // A haplotype line left over: the two files do not pair line by line.
    // (The first line, still pending when the legend has no site, holds
    // codes: an empty one has ended the run above.)
    if (first_pending || haps.more_data())
        stop("ERROR : the reference haplotype file [" + hap_path + "] has more lines than the legend file [" +
             params.legend_file + "] has sites (line " + std::to_string(first_pending ? 1 : haps.line_number()) +
             " has no legend line)");
    std::cout << "\n --number sites = " << kept << "\n\n";
}

void data::load_genetic_map() {
    std::cout << "reading genetic map\n";
    const std::string& path = params.map_file;
    line_reader in(input_names::map);
    in.open_or_stop(path);
    std::string_view line;
    std::size_t header_fields = 0;
    bool numeric_header = false;
    if (in.next(line)) {
        field_cursor c(line);
        std::string_view h;
        numeric_header = true;
        for (; c.next(h); ++header_fields) {
            double x = 0;
            numeric_header = numeric_header && parse_real(h, x);
        }
    }
    if (header_fields != 3)
        throw run_error("\nERROR: The genetic map file [" + path +
                        "] does not conform to the required three-column format: a header line of three fields, "
                        "then one line per point with its position (bp), rate (cM/Mb) and genetic position (cM); "
                        "its first line has " + std::to_string(header_fields) +
                        " fields. Please review the genetic map format in docs/file-formats.md and try again.\n\n");
    // The first line is the header whatever it holds: a map written without
    // one loses its first point.
    if (numeric_header)
        std::cout << "WARNING: the first line of the genetic map file [" << path << "] is made of numbers ("
                  << textio::printable(line)
                  << "); it is read as the header line, so the point it holds is not used. If it is a point, give "
                     "the map a header line (position rate cM) before it\n";

    int64_t prev_p = -1;
    float prev_g = -1.0f;
    bool started = false, more_after = false;
    int count = 0, data_lines = 0;
    int64_t first_p = 0, last_p = 0;  // of the data lines read
    std::size_t width = 0;
    const float scale = 0.04f * model_Ne;
    std::string_view f[3];
    while (in.next(line)) {
        field_cursor c(line);
        std::size_t n = 0;
        while (n < 3 && c.next(f[n])) ++n;
        if (n == 0) continue;  // blank line
        check_width(in, width, n + c.count_rest());
        if (n < 3) line_error(in, "has " + std::to_string(n) + " fields; a map line needs three (position rate cM)");
        ++data_lines;
        int64_t p = 0;
        double cm = 0;
        if (!parse_position(f[0], p)) field_error(in, 0, f[0], "a position");
        if (data_lines == 1) first_p = p;
        last_p = p;
        if (!parse_real(f[2], cm)) field_error(in, 2, f[2], "a number");
        const float g = static_cast<float>(cm);
        if (p <= prev_p)
            throw run_error("\nERROR: The physical positions in the genetic map file (first column) are not "
                            "strictly increasing and unique, as seen from consecutive positions " +
                            std::to_string(prev_p) + " and " + std::to_string(p) + ". (" + where(in) + ")" +
                            (p < prev_p ? std::string(" ") + positions_falling_back : std::string()) + "\n\n");
        // Only differences matter: the first point may lie anywhere, below 0 too.
        if (data_lines > 1 && static_cast<float>(g - prev_g) < -1e-10)
            throw run_error("\nERROR: The genetic map positions in the genetic map file (third column) fall from " +
                            fixed10(prev_g) + " to " + fixed10(g) +
                            " between consecutive points; they must be never decreasing. (" + where(in) + ")\n\n");
        if (p >= region_start) {
            if (!started) {
                started = true;
                if (prev_p != -1) {
                    map_positions.push_back(prev_p);
                    map_genetic.push_back(scale * prev_g);
                }
            }
            map_positions.push_back(p);
            map_genetic.push_back(scale * g);
            if (p > region_end) {
                more_after = check_next_sorted(in, 0, p);
                break;
            }
            ++count;
        }
        prev_p = p;
        prev_g = g;
    }
    // Reading stops past the region: a line after the one that ended it
    // counts as a second point.
    const std::string two_points = "; a genetic map needs at least 2 points to give recombination rates";
    if (data_lines == 0) stop("ERROR : the genetic map file [" + path + "] has no data lines" + two_points);
    if (data_lines == 1 && !more_after)
        stop("ERROR : the genetic map file [" + path + "] holds 1 point after its header line" + two_points);
    std::cout << " --read " << count << " SNPs in the analysis interval+buffer region\n\n";
    // Reading stops past the region, so the last position read is beyond it
    // whenever the map goes on after it.
    if (last_p < interval_start || first_p > interval_end)
        std::cout << "WARNING : the genetic map [" << path << "] does not cover the analysis region " << interval_start
                  << "-" << interval_end << ": its positions run from " << first_p
                  << (last_p > interval_end ? " on" : " to " + std::to_string(last_p))
                  << ", all outside it, so the map gives no switch rate inside the region; check that it is the "
                     "map of the study's chromosome\n\n";
}

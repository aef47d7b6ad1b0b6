// Readers of the study side: include lists, phased study haplotypes, the
// chrX sample file and the strand file.
#include "data.hpp"
#include "error.hpp"
#include "printable.hpp"
#include "text_input.hpp"

#include <iostream>

void data::load_include_file() {
    if (params.include_file == "NULL") {
        std::cout << "no include file provided, so will impute all SNPs in regions\n\n";
        return;
    }
    line_reader in(input_names::include(params.include_mode));
    in.open_or_stop(params.include_file);
    std::cout << "reading include file\n";
    std::string_view line, f[4];
    std::size_t width = 0;
    while (in.next(line)) {
        field_cursor c(line);
        std::size_t n = 0;
        while (n < 4 && c.next(f[n])) ++n;
        if (n == 0) continue;  // blank line
        n += c.count_rest();
        check_width(in, width, n);
        if (n < 4)
            line_error(in, std::string("has ") + std::to_string(n) + " fields; an include line needs four (" +
                               (params.include_mode == 1 ? "chromosome, identifier, genetic distance, position)"
                                                         : "identifier, position, a0, a1)"));
        int64_t pos = 0;
        if (params.include_mode == 1) {
            // PLINK map layout: chromosome, identifier, genetic distance (any
            // number, ignored), position.
            double distance = 0;
            if (!parse_real(f[2], distance)) field_error(in, 2, f[2], "a number");
            if (!parse_position(f[3], pos)) field_error(in, 3, f[3], "a position");
            include_positions.insert(pos);
        } else {
            if (!parse_position(f[1], pos)) field_error(in, 1, f[1], "a position");
            snp s;
            s.a0 = std::string(f[2]);
            s.a1 = std::string(f[3]);
            read_labels(in, s.a0, s.a1);
            include_alleles.emplace(pos, std::move(s));
        }
    }
    const std::size_t listed = params.include_mode == 1 ? include_positions.size() : include_alleles.size();
    std::cout << " --number sites in include list = " << listed << "\n";
    // An empty list filters nothing (see the include filter of the reference
    // reader and of the writers).
    if (listed == 0)
        std::cout << "WARNING: the include file [" << params.include_file << "] lists no site; every site is kept\n";
}

void data::load_sample_haps() {
    std::cout << "reading sample haplotypes\n";
    const std::string& path = params.study_haps_file;
    line_reader in(input_names::study_haps);
    in.open_or_stop(path);

    // The file is read once, its first line both counted and read as data,
    // so that a pipe serves as well as a file.
    std::string_view line, f[5];
    n_sample_haps = 0;
    bool have_line = in.next(line);
    if (have_line) {
        field_cursor c(line);
        for (int i = 0; i < 5; ++i) c.next(f[0]);
        n_sample_haps = static_cast<int>(c.count_rest());
    }
    std::cout << " --detected " << n_sample_haps << " sample haplotypes\n";
    if (have_line && n_sample_haps == 0)
        stop("ERROR : the study haplotype file [" + path + "] has no haplotype columns on its first line");
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);

    int n_sites = 0;
    int64_t previous = INT64_MIN;
    for (; have_line; have_line = in.next(line)) {
        field_cursor c(line);
        int n = 0;
        while (n < 5 && c.next(f[n])) ++n;
        if (n == 0) continue;  // blank line
        if (n < 5)
            line_error(in, "has " + std::to_string(n + static_cast<int>(c.count_rest())) +
                               " fields, but its first data line has " + std::to_string(5 + S));
        int64_t pos = 0;
        // Codes are found by offset, so the position must be plain decimal.
        if (!parse_position(f[2], pos) || (f[2].size() > 1 && f[2][0] == '0')) {
            // A byte that splits no field (a non-breaking space) may have
            // moved the position; name it where it is.
            if (const std::size_t b = leading_stray_byte(line, 2); b != std::string_view::npos)
                stray_byte_error(in, line, b);
            field_error(in, 2, f[2], "a position in plain decimal");
        }
        check_sorted(in, previous, pos);
        previous = pos;
        if (pos > region_end) {
            check_next_sorted(in, 2, pos);
            break;
        }
        if (pos < region_start) continue;
        // Codes sit at fixed offsets: the five leading fields and the codes
        // are each separated by exactly one blank or tab.
        const std::size_t L = f[0].size() + f[1].size() + f[2].size() + f[3].size() + f[4].size() + 5;
        if (const std::size_t fault = leading_fault(line, f, L); fault != std::string_view::npos) {
            if (fault < L) leading_error(in, line, fault);
            bad_codes(in, line, 5, S, study_codes, fault, pos);
        }
        if (L + 2 * (S - 1) >= line.size()) {
            // Find the first code that is out of reach; earlier ones may be bad.
            std::size_t k = 0;
            while (L + 2 * k < line.size() && study_codes.valid.find(line[L + 2 * k]) != std::string_view::npos) ++k;
            bad_codes(in, line, 5, S, study_codes, L + 2 * k, pos);
        }
        const std::size_t base = sample_haps.size();
        sample_haps.resize(base + S);
        uint16_t* codes = sample_haps.data() + base;
        const char* p = line.data() + L;
        std::size_t ones = 0;
        auto take = [&](std::size_t k) {
            const char ch = p[2 * k];
            if (ch == '0') {
                codes[k] = 0;
            } else if (ch == '1' || ch == '9') {
                codes[k] = 1;
                ++ones;
            } else {
                bad_codes(in, line, 5, S, study_codes, L + 2 * k, pos);
            }
        };
        // Each code and the separator after it; a separator other than a
        // blank or a tab (0/1, 0|1) is looked for once the line is read.
        unsigned bad_separator = 0;
        for (std::size_t k = 0; k + 1 < S; ++k) {
            take(k);
            bad_separator |= not_a_separator(p[2 * k + 1]);
        }
        take(S - 1);
        if (bad_separator) bad_codes(in, line, 5, S, study_codes, L + first_bad_separator(p, S), pos);
        if (const std::size_t t = trailing_fault(line, L + 2 * S - 1); t != std::string_view::npos)
            bad_codes(in, line, 5, S, study_codes, t, pos);
        snp s;
        s.id = std::string(f[0]);
        s.rsid = std::string(f[1]);
        s.a0 = std::string(f[3]);
        s.a1 = std::string(f[4]);
        read_labels(in, s.a0, s.a1);
        s.sample_index = n_sites;
        s.strand = -1;
        s.freq = static_cast<float>(ones) / static_cast<float>(n_sample_haps);
        sample_snps.emplace_hint(sample_snps.upper_bound(pos), pos, std::move(s));
        ++n_sites;
    }
    std::cout << " --number sites = " << n_sites << "\n\n";
    if (n_sites == 0) stop(" ERROR : 0 snps in region");
}

void data::load_sample_file() {
    const std::string& path = params.sample_file;
    if (path == "NULL") {
        std::cout << "no sample file provided. This is needed to carryout chrX imputation on the nonPAR region\n\n";
        stop("ERROR : -chrX needs the sample file (-s) that gives the sex of every study sample");
    }
    line_reader in(input_names::sample);
    if (!in.open(path)) {
        std::cout << "no sample file provided\n";
        stop("ERROR : cannot open the sample file [" + path + "], which -chrX needs (" + in.open_failure() + ")");
    }
    std::cout << "chrX imputation : reading sample file\n";
    std::string_view line, f[4];
    bool header_ok = false;
    if (in.next(line)) {
        field_cursor c(line);
        header_ok = c.next(f[0]) && c.next(f[1]) && c.next(f[2]) && c.next(f[3]) && f[3] == "sex";
    }
    if (!header_ok) throw run_error("4th column of sample file must be sex (" + where(in) + ")\n\n");
    // The second header line (the column types, 0 0 0 D): one that gives a
    // sex is the first sample's, and reading past it would give every later
    // sample its neighbour's sex.
    if (in.next(line)) {
        field_cursor c(line);
        if (c.next(f[0]) && c.next(f[1]) && c.next(f[2]) && c.next(f[3]) &&
            (parse_int64(f[3]) == 1 || parse_int64(f[3]) == 2))
            line_error(in, "reads as a sample (its fourth field, " + textio::printable(f[3]) +
                               ", is a sex): a sample file starts with two header lines (ID_1 ID_2 missing sex, then "
                               "0 0 0 D), so add the second one");
    }

    sexes.assign(static_cast<std::size_t>(n_sample_haps), 0);
    const std::size_t samples = (sexes.size() + 1) / 2;
    std::size_t k = 0, width = 0;
    // Every line is read: one too many, after the header, would give each
    // later sample its neighbour's sex.
    while (in.next(line)) {
        if (is_blank_line(line)) continue;
        field_cursor c(line);
        std::size_t n = 0;
        while (n < 4 && c.next(f[n])) ++n;
        check_width(in, width, n + c.count_rest());
        // A sex written 1.0 reads as 1.
        const int64_t sex = n == 4 ? parse_int64(f[3]) : 0;
        if (sex != 1 && sex != 2)
            throw run_error("sex must be '1' = male or '2' = female in sample file (" + where(in) + ")\n");
        if (k < samples) sexes[k] = static_cast<int>(sex);
        ++k;
    }
    std::cout << " --number samples read from sample files list = " << k << "\n";
    // A sample without a sex would be skipped by the imputation and written
    // as if called homozygous for allele 0.
    if (k != samples)
        stop("ERROR : the sample file [" + path + "] gives the sex of " + std::to_string(k) +
             " samples, but the study haplotypes hold " + std::to_string(samples) +
             "; -chrX needs one line per study sample");
}

void data::load_sample_strand_and_flip() {
    const std::string& path = params.strand_file;
    if (path == "NULL") {
        std::cout << "no strand file provided, so assuming + strand as default\n\n";
        return;
    }
    line_reader in(input_names::strand);
    in.open_or_stop(path);
    std::cout << "reading sample strand file\n";
    std::string_view line, f_pos, f_strand;
    int read_in = 0, flipped = 0;
    std::size_t width = 0;
    int64_t previous = INT64_MIN;
    while (in.next(line)) {
        field_cursor c(line);
        if (!c.next(f_pos)) continue;  // blank line
        std::size_t n = 1;
        if (c.next(f_strand))
            n += 1 + c.count_rest();
        else
            f_strand = std::string_view();
        check_width(in, width, n);
        int64_t pos = 0;
        if (!parse_position(f_pos, pos)) field_error(in, 0, f_pos, "a position");
        check_sorted(in, previous, pos);
        previous = pos;
        if (pos > region_end) {
            check_next_sorted(in, 0, pos);
            break;
        }
        if (pos < region_start) continue;
        ++read_in;
        auto it = sample_snps.lower_bound(pos);
        if (it == sample_snps.end() || it->first != pos) continue;
        snp& s = it->second;
        if (f_strand == "-") {
            s.a0 = flip(s.a0);
            s.a1 = flip(s.a1);
            s.strand = 1;
            ++flipped;
        } else {
            s.strand = 0;
        }
    }
    std::cout << " --number sites read in = " << read_in << "\n"
              << " --number sites strand flipped = " << flipped << "\n\n";
}

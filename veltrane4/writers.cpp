// Writers of the GEN, HAP, PED/MAP and PHASE files from the dosage matrix.
#include "data.hpp"
#include "text_output.hpp"

#include <cstring>
#include <iostream>

namespace {

// Both ends of the interval belong to it.
bool inside(const data& d, int64_t pos) { return pos >= d.interval_start && pos <= d.interval_end; }

// Checks no bounds: the caller must have reserved the room.
char* put_text(char* p, const std::string& s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// "id rsid position a0 a1" of a site.
char* put_site(char* p, int64_t pos, const snp& s) {
    p = put_text(p, s.id);
    *p++ = ' ';
    p = put_text(p, s.rsid);
    *p++ = ' ';
    p = put_int(p, pos);
    *p++ = ' ';
    p = put_text(p, s.a0);
    *p++ = ' ';
    return put_text(p, s.a1);
}

// The 32 extra bytes cover the four blanks and a position of up to 20 characters.
std::size_t site_length(const snp& s) { return s.id.size() + s.rsid.size() + s.a0.size() + s.a1.size() + 32; }

// One line per written site of the interval: the site's head, then what `values` writes from the site's
// dosage row, then a newline. Returns the number of interval sites (written or not), as the logs report.
template <class Values>
std::size_t write_site_lines(const data& d, out_file& out, Values values) {
    const std::size_t S = static_cast<std::size_t>(d.n_sample_haps);
    std::size_t n = 0;
    for (const auto& [pos, s] : d.merged_snps) {
        if (!inside(d, pos)) continue;
        const uint16_t* row = d.dosages.get() + n * S;
        // Rows are numbered by interval site, so the count must rise before an excluded site is
        // skipped. With sites at 100, 200 and 300 and 200 excluded, the site at 300 still reads
        // row 2.
        ++n;
        if (!d.check_include(pos, s)) continue;
        char* p = out.reserve(site_length(s));
        // The head is committed before `values` runs, because `values` reserves room itself and
        // that may flush or replace the buffer, leaving p stale.
        out.commit(put_site(p, pos, s));
        values(row);
        p = out.reserve(1);
        *p++ = '\n';
        out.commit(p);
    }
    return n;
}

}  // namespace

bool data::check_include(int64_t position, const snp& s) const {
    // Without this option the include lists have no effect on what is written.
    if (!params.out_included_only) return true;
    switch (params.include_mode) {
    case 1:
        // An empty list lets every site through, here and in the allele mode below.
        return include_positions.empty() || include_positions.count(position) > 0;
    case 2: {
        if (include_alleles.empty()) return true;
        // One position may carry several allele pairs, so each entry there is tried. The alleles
        // must match in order: A/G in the list does not admit a site G/A.
        auto range = include_alleles.equal_range(position);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.a0 == s.a0 && it->second.a1 == s.a1) return true;
        return false;
    }
    default:
        return true;
    }
}

void data::output_gen() {
    collapsed_type1.release();
    std::cout << "outputting results to gen file [" << std::flush;
    const std::string name = output_name(params, ".gen", params.o_gz);
    std::cout << name << "]..." << std::flush;
    out_file out;
    out.open(name, params.o_gz);
    // n_ind counts haplotypes, two neighbouring columns per individual; a single haplotype gives
    // no individuals, and the lines then hold only the site's head.
    const int n_individuals = n_ind > 1 ? n_ind / 2 : 0;
    // Individuals of a row, and rows, often repeat a pair of dosages (sites
    // that few carry, certain calls): the text of the last pair formatted is
    // kept and copied while the pair repeats.
    uint64_t last_pair = ~uint64_t(0);
    char last_text[128];
    std::size_t last_length = 0;
    const std::size_t n = write_site_lines(*this, out, [&](const uint16_t* row) {
        for (int i = 0; i < n_individuals; ++i) {
            char* p = out.reserve(128);
            const double d1 = row[2 * i] / limit;
            // Such an individual is written from the first of its two haplotypes alone, as one of
            // the two homozygous genotypes; the second dosage is not read.
            const bool male = params.chrX && sexes[i] == 1;
            if (male) {
                if (params.maxgen) {
                    // The comparison is strict, so equal probabilities give " 0 0 1".
                    std::memcpy(p, 1.0 - d1 > d1 ? " 1 0 0" : " 0 0 1", 6);
                    p += 6;
                } else {
                    *p++ = ' ';
                    p = put_fixed3(p, 1.0 - d1);
                    std::memcpy(p, " 0.000 ", 7);
                    p = put_fixed3(p + 7, d1);
                }
            } else if (!params.maxgen) {
                // The key keeps the order of the two dosages: 3 and 5 give 3 * 65536 + 5 = 196613,
                // while 5 and 3 are formatted anew although their text is the same.
                const uint64_t pair = uint64_t(row[2 * i]) << 16 | row[2 * i + 1];
                if (pair != last_pair) {
                    const double d2 = row[2 * i + 1] / limit;
                    char* q = last_text;
                    *q++ = ' ';
                    // The two haplotypes are taken as independent. With d1 = 0.9 and d2 = 0.2 the
                    // three values are 0.080, 0.740 and 0.180, which add up to 1.
                    q = put_fixed3(q, (1.0 - d1) * (1.0 - d2));
                    *q++ = ' ';
                    q = put_fixed3(q, d1 * (1.0 - d2) + d2 * (1.0 - d1));
                    *q++ = ' ';
                    q = put_fixed3(q, d1 * d2);
                    last_length = static_cast<std::size_t>(q - last_text);
                    last_pair = pair;
                }
                std::memcpy(p, last_text, last_length);
                p += last_length;
            } else {
                const double d2 = row[2 * i + 1] / limit;
                const double P0 = (1.0 - d1) * (1.0 - d2);
                const double P1 = d1 * (1.0 - d2) + d2 * (1.0 - d1);
                const double P2 = d1 * d2;
                // The first of the largest probabilities gets the call.
                const char* call = P0 >= P1 && P0 >= P2 ? " 1 0 0" : (P1 >= P2 ? " 0 1 0" : " 0 0 1");
                std::memcpy(p, call, 6);
                p += 6;
            }
            out.commit(p);
        }
    });
    // Closing comes before the "done" message, since the last bytes are written here and a failure
    // ends the run.
    out.close();
    std::cout << "number of SNPs = " << n << "...done" << std::flush << "\n\n";
}

void data::output_hap() {
    collapsed_type1.release();
    const std::string name = output_name(params, ".hap", params.o_gz);
    std::cout << "outputting results to hap file [" << name << "]..." << std::flush;
    out_file out;
    out.open(name, params.o_gz);
    // Every stored dosage has one of 65536 texts.
    std::vector<char> text(65536 * 5);
    if (!params.maxhap)
        for (unsigned v = 0; v < 65536; ++v) {
            char buf[32];
            put_fixed3(buf, v / limit);
            // Each entry is five bytes without a terminator, such as "0.250", which holds as long
            // as v / limit stays below 10 once rounded.
            std::memcpy(&text[v * 5], buf, 5);
        }
    const std::size_t n = write_site_lines(*this, out, [&](const uint16_t* row) {
        for (int h = 0; h < n_ind; ++h) {
            char* p = out.reserve(6);
            *p++ = ' ';
            if (params.maxhap) {
                *p++ = row[h] / limit > 0.5 ? '1' : '0';
            } else {
                // The dosage itself is the index: the text of dosage 2 starts at byte 10.
                std::memcpy(p, &text[static_cast<std::size_t>(row[h]) * 5], 5);
                p += 5;
            }
            out.commit(p);
        }
    });
    out.close();
    std::cout << "number of SNPs = " << n << "...done" << std::flush << "\n\n";
}

void data::output_ped() {
    collapsed_type1.release();
    const std::string ped_name = output_name(params, ".ped", false), map_name = output_name(params, ".map", false);
    std::cout << "outputting results to ped/map file [" << std::flush;
    std::cout << ped_name << "+" << map_name << "]..." << std::flush;
    out_file map, ped;
    map.open(map_name, false);
    ped.open(ped_name, false);
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);
    // The ped file has a line per individual while the matrix has a row per site, so the row
    // numbers are gathered first and then walked once for each individual.
    std::vector<std::size_t> rows;  // dosage rows of the written sites
    std::size_t n = 0;
    for (auto& [pos, s] : merged_snps) {
        if (!inside(*this, pos)) continue;
        // The decision is also left on the site itself, in merged_snps.
        s.write_flag = check_include(pos, s);
        if (s.write_flag) {
            rows.push_back(n);
            // Divides out a factor of 4 * Ne and multiplies by 100: a phys2gen value of 400 with
            // Ne = 10000 gives 1.000.
            const float cm = phys2gen(pos) * 100 / (4 * params.Ne);
            char* p = map.reserve(s.rsid.size() + 80);
            p = put_int(p, params.chr);
            *p++ = ' ';
            p = put_text(p, s.rsid);
            *p++ = ' ';
            p = put_fixed3(p, cm);
            *p++ = ' ';
            p = put_int(p, pos);
            *p++ = '\n';
            map.commit(p);
        }
        // Counts excluded sites too, to stay in step with the dosage rows.
        ++n;
    }
    // With fewer than two haplotypes the ped file stays empty, while the map file still lists the
    // sites.
    if (n_ind >= 2) {
        // The leading columns are the same on every line; only the order of the lines tells
        // individuals apart.
        const std::string lead = "0 " + params.out_prefix + " 0 0 0 -9";
        for (int i = 0; i < n_ind / 2; ++i) {
            ped.write(lead);
            for (std::size_t r : rows) {
                char* p = ped.reserve(4);
                const uint16_t* row = dosages.get() + r * S;
                p[0] = ' ';
                // A dosage of exactly one half of the limit is written as 0.
                p[1] = row[2 * i] / limit > 0.5 ? '1' : '0';
                p[2] = ' ';
                p[3] = row[2 * i + 1] / limit > 0.5 ? '1' : '0';
                ped.commit(p + 4);
            }
            ped.write("\n");
        }
    }
    map.close();
    ped.close();
    std::cout << "...done" << std::flush << "\n\n";
}

void data::output_phase() {
    collapsed_type1.release();
    const std::string name = output_name(params, ".phase", false);
    std::cout << "outputting results to phase file [" << name << "]..." << std::flush;
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);
    // The header states the number of sites ahead of their positions, so the sites must be
    // selected before anything is written.
    std::vector<std::size_t> rows;
    std::vector<int64_t> positions;
    std::size_t n = 0;
    for (auto& [pos, s] : merged_snps) {
        if (!inside(*this, pos)) continue;
        s.write_flag = check_include(pos, s);
        if (s.write_flag) {
            rows.push_back(n);
            positions.push_back(pos);
        }
        ++n;
    }
    out_file out;
    out.open(name, false);
    // Two integers of at most 20 characters, two newlines and the P need 43 bytes.
    char* p = out.reserve(64);
    p = put_int(p, n_ind);
    *p++ = '\n';
    p = put_int(p, static_cast<int64_t>(rows.size()));
    *p++ = '\n';
    *p++ = 'P';
    out.commit(p);
    for (int64_t pos : positions) {
        p = out.reserve(24);
        *p++ = ' ';
        out.commit(put_int(p, pos));
    }
    out.write("\n");
    for (int h = 0; h < n_ind; ++h) {
        // Room for the whole line is taken at once, one character per site and the newline; a line
        // longer than the buffer makes the buffer grow.
        p = out.reserve(rows.size() + 1);
        // Reads column h down the kept rows, so each line is one haplotype across the sites in the
        // order of the header's positions.
        for (std::size_t r : rows) *p++ = dosages[r * S + static_cast<std::size_t>(h)] / limit > 0.5 ? '1' : '0';
        *p++ = '\n';
        out.commit(p);
    }
    out.close();
    std::cout << "...done\n\n";
}

// Known haplotypes of the study panel ("-known_haps_g", the HAPS layout):
// each row completes the study site at its position (its calls, haplotype
// alleles, phase flags and frequency come from the known haplotypes, which
// win over the genotypes and the initial haplotypes), or adds a study-only
// site, or, in a run with a reference panel, replaces a study site whose
// alleles do not fit. The opening of a study haplotype file is shared with
// the initial haplotypes, which have the same layout.
#include <algorithm>
#include <limits>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"
#include "input/input_checks.h"
#include "input/input_lines.h"
#include "printable.hpp"

namespace {

// Fills the allele labels and strands of a panel that has no data at the site.
const std::string absent = "*";

// A trailing '*' marks an unphased allele and '?' a missing one. The '-' of a male's unused second
// column is not a valid code, so callers must not pass that column here.
bool valid_code(std::string_view code) {
    return code == "0" || code == "1" || code == "0*" || code == "1*" || code == "?";
}

std::string text(std::string_view v) { return std::string(v); }

}  // namespace

// Opens the file and derives the number of individuals from the first row: five leading columns,
// then one code per individual under haploid_g, otherwise two. A row of 9 columns holds 4 codes,
// so 4 or 2 individuals. A file without rows counts as width 5 and gives 0 individuals. The first
// row stays current, so the caller must handle it before calling next.
std::size_t data::open_study_haps(input_lines& lines, const std::string& file, const std::string& option,
                                  bool& any_row, std::size_t& width) {
    const std::string title = lines.what();
    expect_input_file(*this, option, file);
    if (!lines.open(file)) fail("ERROR: The " + title + " [" + file + "] could not be opened.");
    // The first row fixes the number of individuals and the width of every row.
    any_row = lines.next();
    width = any_row ? lines.size() : 5;
    // The size is unsigned, so subtracting from a width below 5 would wrap around; that case is
    // refused just below.
    const std::size_t codes = width >= 5 ? width - 5 : 1;
    if (width < 5 || (!params.haploid_g && codes % 2 != 0))
        fail("ERROR: The " + title + " [" + file +
             "] does not contain a valid number of columns. Please review " +
             std::string(format_haps) + " and try again.");
    return params.haploid_g ? codes : codes / 2;
}

// Works in two stages: the individuals are counted and checked against the genotypes and the
// sample file, then each row is decoded into scratch arrays and merged into the matching site or
// stored as a new one. Study genotypes, initial haplotypes, sample mask and index must be loaded
// before, since rows are matched and compared against them.
void data::read_known_haps() {
    const parameters& p = params;
    const std::string& file = p.known_haps_g;
    const std::vector<bool>& mask = reading.sample_mask;
    const std::vector<int>& index = reading.known_haps_sample_index;
    say("\n-reading Panel 2 haplotypes from -known_haps_g file\n --filename=[" + file + "]\n");
    input_lines lines(*this, "Panel 2 haplotypes file");
    bool any_row = false;
    std::size_t width = 0;
    const std::size_t n = open_study_haps(lines, file, "-known_haps_g", any_row, width);
    const std::string genotypes_count_error =
        "ERROR: The number of individuals in the Panel 2 haplotypes file (" + stringify(static_cast<long>(n)) +
        ") does not match the number of individuals in the Panel 2 genotypes file (" +
        stringify(n_inds_panel2) + ").";
    // The mask has one entry per individual of this file, excluded ones included, so it is
    // compared with the full count n. Without a mask each individual must have its partner in the
    // genotypes file.
    if (mask.empty()) {
        if (n_inds_panel2 > 0 && static_cast<long>(n) != n_inds_panel2) fail(genotypes_count_error);
    } else if (n != mask.size()) {
        fail("ERROR: The number of individuals in the Panel 2 haplotypes file (" +
             stringify(static_cast<long>(n)) + ") does not match the number of individuals in the sample file (" +
             stringify(static_cast<long>(mask.size())) + ").");
    }
    long kept = static_cast<long>(n) - static_cast<long>(std::count(mask.begin(), mask.end(), true));
    // An index overrides the mask count: it gives the study individual for each unmasked
    // individual, and a negative entry means that there is none.
    if (!index.empty()) kept = static_cast<long>(std::count_if(index.begin(), index.end(), [](int k) { return k >= 0; }));
    const bool with_genotypes = p.g != "NULL";
    if (!with_genotypes && n > 0 && kept == 0)
        fail("ERROR: The -exclude_samples_g file [" + p.exclude_samples_g + "] excludes all " +
             stringify(static_cast<long>(n)) + " individuals of the Panel 2 haplotypes file [" + file +
             "]; no study individual is left to impute.");
    // Without a genotypes file this file sets the size of the study panel. With haploid males, 3
    // diploid and 2 haploid individuals give 2 * 3 + 2 = 8 haplotypes.
    if (!with_genotypes) {
        n_inds_panel2 = static_cast<int>(kept);
        if (chrx_haploid_males)
            n_haps_panel2 = 2 * n_diploid_inds[1] + n_haploid_inds[1];
        else
            n_haps_panel2 = static_cast<int>(p.haploid_g ? kept : 2 * kept);
    } else if (index.empty() && kept > n_inds_panel2) {
        // Kept individuals go to the study individuals in order; one beyond
        // the last has nowhere to go.
        if (mask.empty()) fail(genotypes_count_error);
        long rank = 0;
        std::size_t entry = 0;
        for (; entry < mask.size(); ++entry)
            if (!mask[entry] && rank++ == n_inds_panel2) break;
        fail("ERROR: The -sample_known_haps_g file [" + p.sample_known_haps_g + "] keeps " + stringify(kept) +
             " individuals, but the Panel 2 genotypes file has only " + stringify(n_inds_panel2) +
             "; the individual on data line " + stringify(static_cast<long>(entry + 1)) +
             " of the sample file has no Panel 2 individual to go with.");
    }
    std::string counts = " --detected " + stringify(static_cast<long>(n)) + " individuals\n";
    if (static_cast<long>(n) > kept)
        counts += " --excluded " + stringify(static_cast<long>(n) - kept) + " individuals, leaving " +
                  stringify(kept) + " for analysis\n";
    say(counts);

    const std::size_t inds = static_cast<std::size_t>(n_inds_panel2);
    const std::size_t hap_slots = static_cast<std::size_t>(n_haps_panel2);
    const std::size_t step = p.haploid_g ? 1 : 2;
    auto is_haploid = [&](std::size_t k) {
        return p.haploid_g || (chrx_haploid_males && study_sex(k) == 1);
    };
    // One template serves all rows, so each field that a row may change has to be set again before
    // the template is copied into the table.
    snp& t = reading.site_template;
    std::vector<std::uint8_t> known_genotypes, known_hap_alleles;
    long read = 0, updated = 0, added = 0, replaced = 0, listed = 0, no_data = 0;
    // The lowest possible value lets the first row pass the order check whatever its position.
    long previous = std::numeric_limits<long>::min();

    for (bool more = any_row; more; more = lines.next()) {
        long position = 0;
        const region_place where = place_row(*this, lines, width, previous, position);
        if (where == region_place::before) continue;
        if (where == region_place::beyond) break;
        ++read;
        // Genotype 3 means missing and allele 2 means not set. Study individuals that the row does
        // not cover keep these values.
        known_genotypes.assign(inds, 3);
        known_hap_alleles.assign(hap_slots, 2);
        double allele1_sum = 0, allele_count = 0;
        const std::string snp_id = lines.text_field(0), rs_id = lines.text_field(1);
        // A listed row is counted as read but leaves any study site at its position untouched.
        if (site_listed(reading.excluded_snp_ids[2], snp_id, rs_id, position)) {
            ++listed;
            continue;
        }

        std::string a0, a1;
        read_allele_labels(*this, lines, 3, a0, a1);
        t.snp_id = snp_id;
        t.rs_id = rs_id;
        t.p2_a0 = a0;
        t.p2_a1 = a1;
        t.p2_strand = t.p1_strand = t.p0_strand = absent;
        t.p0_a0 = t.p0_a1 = t.p1_a0 = t.p1_a1 = absent;
        t.p0_freq = t.p1_freq = -1.0;
        t.ref_masked = t.p1_masked = false;
        t.p2_phase_known.assign(inds, false);
        t.p2_in_known_haps.assign(inds, false);
        t.missing_slot = 0;  // counts the missing genotypes under vazuri_missing_typed

        // Matching against the study sites at this position.
        snp* m = nullptr;
        bool swap = false;
        const site_range range = snps.equal_range(position);
        if (range.first != range.second) {
            site_iterator found = snps.end();
            if (find_compatible_snp(a0, a1, 2, found, range, multi_match_posns) == 1) {
                m = &found->second;
                // True only when the labels are the same two in reverse order, as for a row A/G at
                // a site stored as G/A; its 0/1 codes must then be flipped to the site's order.
                swap = !(a0 == m->p2_a0 && a1 == m->p2_a1) && a0 == m->p2_a1 && a1 == m->p2_a0;
            } else if (has_reference) {
                // The labels are copied first because erasing the site invalidates the iterator,
                // and the warning still needs them. Only the first site at the position is erased;
                // another one left there ends the run.
                const std::string g0 = range.first->second.p2_a0, g1 = range.first->second.p2_a1;
                snps.erase(range.first);
                warning("WARNING: The -known_haps_g alleles " + a0 + a1 + " do not match the -g alleles " +
                        g0 + g1 + " at position " + stringify(position) +
                        "; the -g data will be ignored at this SNP.");
                if (snps.count(position) != 0)
                    fail("ERROR: Found an unexpected duplicate site (" + stringify(position) + ") in Panel 2.");
                ++replaced;
            } else {
                // Without a reference panel the study site stays, and the row becomes a second
                // site at the same position.
                warning("WARNING: The -known_haps_g alleles " + a0 + a1 +
                        " do not match the -g alleles for the variant(s) at position " + stringify(position) +
                        "; the -known_haps_g data will be treated as a separate variant.");
            }
        }

        // The individuals, in file order.
        std::size_t rank = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view h1 = lines.field(5 + step * i);
            const std::string_view h2 = p.haploid_g ? std::string_view(".") : lines.field(6 + step * i);
            if (!mask.empty() && mask[i]) continue;
            // The rank counts unmasked individuals only. With a mask of keep, drop, keep, the
            // third individual has rank 1 and goes to study individual 1, or to index[1] when
            // there is an index. A rank past the end of the index has no counterpart and is
            // skipped.
            const std::size_t r = rank++;
            const long mapped = index.empty() ? static_cast<long>(r) : r < index.size() ? index[r] : -1;
            if (mapped < 0) continue;
            const std::size_t k = static_cast<std::size_t>(mapped);
            const int s = chrx_haploid_males ? study_sex(k) : 0;
            const bool haploid = is_haploid(k);
            const std::string individual = stringify(static_cast<long>(i + 1));
            // Tested before the general check so that a female with '-' gets this more telling
            // message.
            if (s == 2 && (h1 == "-" || h2 == "-"))
                fail("ERROR: Individual " + individual +
                     " (1-indexed) is marked as female but has a '-' allele, which is reserved for males.");
            // For a haploid individual the second code is not checked here, which lets a male
            // carry '-' in that column, and the '.' put in above under haploid_g.
            if (!valid_code(h1) || (!haploid && !valid_code(h2)))
                fail("ERROR: Individual " + individual + " (1-indexed) has invalid alleles '" +
                     textio::printable(text(h1) + text(h2)) + "' at position " + stringify(position) + ".");
            t.p2_in_known_haps[k] = true;
            // Haploid individuals take one slot and diploid ones two adjacent slots, so the last
            // slot needed is slot or slot + 1. The check must come before the writes to
            // known_hap_alleles.
            const std::size_t slot = study_hap_slot(k);
            if (slot + (haploid ? 0 : 1) >= hap_slots)
                fail("ERROR: Individual " + individual + " on line " + stringify(lines.line_number()) +
                     " of the Panel 2 haplotypes file [" + file + "] has no haplotype slot among the " +
                     stringify(n_haps_panel2) + " Panel 2 haplotypes.");
            // The size is tested first because the site may have no initial haplotype flags for
            // this individual.
            const bool initial = m != nullptr && k < m->p2_init_set.size() && m->p2_init_set[k];

            // A '?' in either column makes the whole genotype missing. Initial haplotypes, if
            // there are any, are still carried over, since the scratch array later replaces the
            // site's haplotypes as a whole.
            if (h1 == "?" || h2 == "?") {
                known_genotypes[k] = 3;
                t.p2_phase_known[k] = false;
                if (initial) {
                    known_hap_alleles[slot] = m->haps[2][slot];
                    if (!haploid) known_hap_alleles[slot + 1] = m->haps[2][slot + 1];
                }
                if (vazuri_missing_typed) ++t.missing_slot;
                continue;
            }

            int a = 0, b = -1;
            bool phased = true;
            const std::string format_error =
                "ERROR: The alleles (" + text(h1) + "," + text(h2) + ") at position " + stringify(position) +
                " are not in a valid format. Allowed characters are '0', '1', '?', '0*', and '1*', and the "
                "'?'s and '0*/1*'s must come in pairs.";
            // For a diploid individual the star must be on both codes: "0*" with "1*" is an
            // unphased heterozygote, while "0*" with "1" ends the run.
            if (h1.size() == 2) {
                if (h2.size() != 2 || h1[1] != '*' || h2[1] != '*') fail(format_error);
                a = h1[0] - '0';
                if (haploid) {
                    warning("WARNING: Detected 'unphased' allele " + text(h1) + " for haploid individual " +
                            individual + " (1-indexed) at position " + stringify(position) +
                            "; this allele will be treated as 'phased'.");
                } else {
                    b = h2[0] - '0';
                    phased = false;
                }
            } else if (h2.size() == 2) {
                fail(format_error);
            } else {
                a = h1[0] - '0';
                if (!haploid) b = h2[0] - '0';
            }
            t.p2_phase_known[k] = phased;
            // From here on the codes follow the allele order of the stored site, so that they can
            // be compared with its initial haplotypes. A row's 1|1 becomes 0|0.
            if (swap) {
                a = 1 - a;
                if (!haploid) b = 1 - b;
            }
            // A haploid allele is coded like a homozygote, 0 or 2, so both kinds share one
            // genotype scale; halving it gives the allele count back.
            const int g = haploid ? 2 * a : a + b;

            int first = a, second = b;
            // The known genotype decides against the initial haplotypes. A known 0*,1* with
            // initial 1|0 agrees in genotype (1) and stores 1|0. A known 0|1 with initial 1|0
            // stores 0|1 and clears the individual's p2_init_set flag, as does a different
            // genotype.
            if (initial) {
                const int a_init = m->haps[2][slot];
                // The second allele stays -1 for a haploid individual and is left out of the
                // comparisons below.
                const int b_init = haploid ? -1 : m->haps[2][slot + 1];
                const int g_init = haploid ? 2 * a_init : a_init + b_init;
                if (g_init == g && !phased) {
                    // An unphased known genotype keeps the initial phase.
                    first = a_init;
                    second = b_init;
                } else if (g_init == g) {
                    if (a != a_init || (!haploid && b != b_init)) {
                        m->p2_init_set[k] = false;
                        warning("WARNING: A phase call in the -hap_init_g file (" + stringify(a_init) + "|" +
                                stringify(b_init) + ") does not match the corresponding call in the "
                                "-known_haps_g file (" + stringify(a) + "|" + stringify(b) + ") at SNP " +
                                m->rs_id + " (position " + stringify(position) +
                                "); the -known_haps_g phasing will take precedence.");
                    }
                } else {
                    m->p2_init_set[k] = false;
                    warning("WARNING: A -hap_init_g genotype (" + stringify(g_init) +
                            ") does not match the corresponding -known_haps_g genotype (" + stringify(g) +
                            ") at SNP " + m->rs_id + " (position " + stringify(position) +
                            "); the -known_haps_g genotype will take precedence.");
                }
            }
            known_hap_alleles[slot] = static_cast<std::uint8_t>(first);
            if (!haploid) known_hap_alleles[slot + 1] = static_cast<std::uint8_t>(second);
            known_genotypes[k] = static_cast<std::uint8_t>(g);
            allele1_sum += haploid ? g / 2 : g;
            allele_count += haploid ? 1 : 2;
        }

        // A matched site is still unchanged here, since p2_init_set is cleared only at a genotype
        // that was called. Under counts_per_iter the row is kept all the same, and its site may
        // get the frequency -1.
        if (allele_count <= 1e-10 && !p.counts_per_iter) {
            ++no_data;
            warning("WARNING: SNP " + snp_id + " at position " + stringify(position) +
                    " is missing all of its Panel 2 haplotype alleles and will be treated as if it had "
                    "not been included in the -known_haps_g file.");
            continue;
        }

        if (m != nullptr) {
            // The known genotypes replace the calls; the frequency is recounted.
            snp& s = *m;
            if (vazuri_missing_typed) s.missing_slot = 0;
            // The site may come without study genotypes of the right size; added entries start as
            // missing, or as zero probabilities.
            if (!p.prob_g && s.gen_calls[1].size() != inds) s.gen_calls[1].resize(inds, 3);
            if (p.prob_g && s.gen_probs[1].size() != 3 * inds) s.gen_probs[1].resize(3 * inds, 0.0f);
            // The sums start again because under prob_g with a positive threshold the stored
            // probabilities of individuals without a known genotype can count as well.
            allele1_sum = allele_count = 0;
            for (std::size_t k = 0; k < inds; ++k) {
                const bool haploid = is_haploid(k);
                const int g = known_genotypes[k];
                if (g < 3) {
                    allele1_sum += haploid ? g / 2 : g;
                    allele_count += haploid ? 1 : 2;
                    if (!p.prob_g) {
                        s.gen_calls[1][k] = static_cast<std::uint8_t>(g);
                    } else {
                        float* triple = &s.gen_probs[1][3 * k];
                        // A known genotype is certain, so its probability becomes 1 and the other
                        // two must be cleared.
                        triple[0] = triple[1] = triple[2] = 0.0f;
                        triple[g] = 1.0f;
                    }
                } else if (!p.prob_g) {
                    if (vazuri_missing_typed) ++s.missing_slot;
                } else if (p.prob_g_thresh > 0) {
                    const float* stored = &s.gen_probs[1][3 * k];
                    double q[3] = {stored[0], stored[1], stored[2]};
                    const double total = q[0] + q[1] + q[2];
                    if (p.prob_g_norm && total > 0)
                        for (double& v : q) v /= total;
                    // The slack admits values on the threshold: 0.9 held as a float is about
                    // 0.89999998 and would fail a strict comparison with 0.9.
                    const double bar = p.prob_g_thresh - 1e-6;
                    if (q[0] > bar || q[1] > bar || q[2] > bar) {
                        // A haploid individual cannot be heterozygous, so the middle probability
                        // is left out of both sums.
                        if (haploid) {
                            allele1_sum += q[2];
                            allele_count += q[0] + q[2];
                        } else {
                            allele1_sum += 2 * q[2] + q[1];
                            allele_count += 2 * (q[0] + q[1] + q[2]);
                        }
                    }
                }
            }
            // The value -1 marks an unknown frequency. A negative threshold estimates the
            // frequency from all stored triples instead; at exactly 0 only the known genotypes
            // count.
            if (!p.prob_g || p.prob_g_thresh >= 0)
                s.p2_freq = allele_count <= 1e-10 ? -1.0 : allele1_sum / allele_count;
            else
                s.p2_freq = calculate_allele_freq_via_em(s.gen_probs[1]);
            if (s.p2_freq < -1e-10 && !p.counts_per_iter)
                fail("ERROR: There was an unexpected problem integrating the genotypes and the known "
                     "haplotypes at SNP " + s.rs_id + " (position " + stringify(position) +
                     "). Please contact the developers for assistance.");
            // Swapping avoids a copy, and what the scratch array receives does not matter because
            // the next row fills it afresh.
            s.haps[2].swap(known_hap_alleles);
            s.p2_phase_known = t.p2_phase_known;
            s.p2_in_known_haps = t.p2_in_known_haps;
            ++updated;
            continue;
        }

        // A new study-only site.
        t.p2_freq = allele_count <= 1e-10 ? -1.0 : allele1_sum / allele_count;
        t.type = t.hap_type = 3;
        t.map_position = phys2gen(position);
        // The template is copied into the table, since the next row uses it again; the row's
        // arrays are then filled in the stored site itself.
        snp& s = snps.emplace(position, t)->second;
        if (reading.input_prob_flag) {
            std::vector<float>& triples = s.gen_probs[1];
            triples.assign(3 * inds, 0.0f);
            for (std::size_t k = 0; k < inds; ++k) {
                float* triple = &triples[3 * k];
                const int g = known_genotypes[k];
                if (g < 3) {
                    triple[g] = 1.0f;
                } else if (p.haploid_g ||
                           ((chrx_haploid_males || chrx_all_diploid) && study_sex(k) == 1)) {
                    // A missing genotype becomes an even spread over the possible ones. A male on
                    // chromosome X, even when coded as diploid, can only be 0 or 2, so the middle
                    // value stays at the 0 assigned above.
                    triple[0] = triple[2] = 0.5f;
                } else {
                    triple[0] = triple[1] = triple[2] = static_cast<float>(1.0 / 3.0);
                }
            }
        }
        // This must follow the filling of the triples, which still reads known_genotypes.
        if (!p.prob_g) s.gen_calls[1].swap(known_genotypes);
        s.haps[2].swap(known_hap_alleles);
        ++added;
    }

    std::string report = " --read " + stringify(read) + " SNPs in the analysis interval+buffer region\n";
    if (updated > 0) report += " --updated " + stringify(updated) + " existing SNPs with known haplotype info\n";
    if (added > 0) {
        report += " --added " + stringify(added) + " new SNPs based on known haplotypes\n";
        if (replaced > 0)
            report += "   --" + stringify(replaced) + " of these replace existing SNPs with incompatible alleles\n";
    }
    // A row read ends in just one of four ways: listed, without data, updated or added. With 10
    // read, 6 updated and 2 added, the 2 excluded are therefore the listed ones plus those without
    // data.
    if (updated + added < read) {
        report += " --excluded " + stringify(read - updated - added) + " SNPs, leaving " +
                  stringify(updated + added) + " SNPs for analysis\n";
        if (listed > 0)
            report += "   --" + stringify(listed) + " SNPs excluded due to presence on exclusion list\n";
        if (no_data > 0) report += "   --" + stringify(no_data) + " SNPs excluded for having no data\n";
    }
    say(report);

    // The template lives on in the shared reading state, so the study arrays are emptied to keep
    // this file's last row out of sites built from it later.
    t.gen_calls[1].clear();
    t.gen_probs[1].clear();
    t.haps[2].clear();
    t.p2_phase_known.clear();
    t.p2_in_known_haps.clear();
    t.missing_slot = 0;
}

// Genotype panels in the GEN layout: "-g" (Panel 2, the study panel) and
// "-g_ref" (Panel 1). Each line of the region becomes a site, or joins a
// study site (Panel 1), with one hard call or one probability triple per
// kept individual and the allele-1 frequency of the site.
#include <algorithm>
#include <limits>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"
#include "input/input_checks.h"
#include "input/input_lines.h"

namespace {

// Fills the allele and strand fields of a panel that has no data at a site.
const std::string absent = "*";

// Moves a filled buffer into a site and gives the buffer fresh room of the
// same size for the next line.
template <typename T>
void take(std::vector<T>& buffer, std::vector<T>& into) {
    // Read before the move, which takes the buffer's storage along with its capacity. Reserving
    // the same room again spares the next line's push_backs from reallocating.
    const std::size_t room = buffer.capacity();
    into = std::move(buffer);
    buffer = std::vector<T>();
    buffer.reserve(room);
}

}  // namespace

// Both panels share this one loop, and Panel 2 has to be read first: its duplicate check takes any
// site already at the position for an earlier Panel 2 line, and Panel 1 looks for study sites to
// join. The genetic map, the region bounds, the exclusion lists and the sample mask must be in
// place before either call.
void data::read_genotype_panel(int panel) {
    const bool study = panel == 2;
    const std::string& file = study ? params.g : params.g_ref;
    const std::string option = study ? "-g" : "-g_ref";
    const std::string panel_name = study ? "Panel 2" : "Panel 1";
    const std::size_t slot = study ? 1 : 0;  // index of the genotype panel
    const bool probabilities = study ? params.prob_g : params.prob_g_ref;
    // For the study panel, keeping triples is decided apart from `probabilities`, so a site can
    // hold hard calls and triples together.
    const bool keep_triples = study ? reading.input_prob_flag : params.prob_g_ref;
    const std::vector<bool>& mask = reading.sample_mask;

    say("\n-reading " + panel_name + " genotypes from " + option + " file\n --filename=[" + file +
        "]\n");
    expect_input_file(*this, option, file);
    input_lines lines(*this, panel_name + " genotypes file");
    if (!lines.open(file))
        fail("ERROR: The " + panel_name + " genotypes file [" + file + "] could not be opened.");

    // The first line fixes the number of individuals and the width of
    // every line; an empty file has no individuals and no sites.
    const bool any_line = lines.next();
    // An empty file is given width 5, which passes the column check and leaves n = 0. Otherwise
    // the width is 5 + 3n, so 11 columns mean 2 individuals.
    const std::size_t width = any_line ? lines.size() : 5;
    if (width < 5 || (width - 5) % 3 != 0)
        fail("ERROR: The " + panel_name + " genotypes file [" + file +
             "] does not contain a valid number of columns. Please review " +
             std::string(format_gen) + " and try again.");
    const std::size_t n = (width - 5) / 3;
    // An empty mask means that nobody is excluded; a filled one has an entry for each individual
    // in the file, true for those left out.
    if (!mask.empty() && mask.size() != n)
        fail("ERROR: The number of individuals in the " + panel_name + " genotypes file (" +
             stringify(static_cast<long>(n)) +
             ") does not match the number of individuals in the sample file (" +
             stringify(static_cast<long>(mask.size())) + ").");
    const int kept_inds =
        static_cast<int>(n) - static_cast<int>(std::count(mask.begin(), mask.end(), true));
    // A panel without individuals has nothing to impute or to copy from.
    if (any_line && n == 0)
        fail("ERROR: The " + panel_name + " genotypes file [" + file +
             "] holds no individuals: its first line has only the five site fields.");
    if (n > 0 && kept_inds == 0) {
        const std::string& exclusions = study ? params.exclude_samples_g : params.exclude_samples_g_ref;
        fail("ERROR: The -exclude_samples_" + std::string(study ? "g" : "g_ref") + " file [" + exclusions +
             "] excludes all " + stringify(static_cast<long>(n)) + " individuals of the " + panel_name +
             " genotypes file [" + file + "]; " +
             (study ? "no study individual is left to impute." : "the second reference panel would be empty."));
    }
    // Two haplotypes per individual unless males are haploid on chrX, where 3 diploid and 2
    // haploid individuals give 8. The haploid option for the whole study panel counts only when
    // that chrX rule is off.
    int haps = 2 * kept_inds;
    if (chrx_haploid_males)
        haps = 2 * n_diploid_inds[slot] + n_haploid_inds[slot];
    else if (study && params.haploid_g)
        haps = kept_inds;
    if (study) {
        n_inds_panel2 = kept_inds;
        n_haps_panel2 = haps;
    } else {
        n_inds_panel1 = kept_inds;
        n_haps_panel1 = haps;
    }
    std::string counts = " --detected " + stringify(static_cast<long>(n)) + " individuals\n";
    if (kept_inds < static_cast<int>(n))
        counts += " --excluded " + stringify(static_cast<int>(n) - kept_inds) +
                  " individuals, leaving " + stringify(kept_inds) + " for analysis\n";
    say(counts);

    // A reference to the shared template, not a copy: insert_site overwrites its site fields for
    // each new site, and other fields keep what they already held.
    snp& t = reading.site_template;
    std::vector<std::uint8_t> calls;
    std::vector<float> triples;
    calls.reserve(static_cast<std::size_t>(kept_inds));
    triples.reserve(3 * static_cast<std::size_t>(kept_inds));
    const std::vector<int> no_sexes;
    // Without a sex list for this panel the empty vector is used, and no individual is treated as
    // male.
    const std::vector<int>& sexes = sex.size() > slot ? sex[slot] : no_sexes;
    // Panel 1 lines without usable data matter only in this mode, where they can still supply
    // alleles to a study site.
    const bool fill_holes_without_h = params.fill_holes && params.h.empty();
    long read = 0, kept = 0, listed = 0, empty = 0;
    // The lowest long, so no first position can fall below it.
    long previous = std::numeric_limits<long>::min();

    // The first line was already fetched to count the columns, so the loop starts on it instead of
    // reading another.
    for (bool more = any_line; more; more = lines.next()) {
        long p = 0;
        const region_place where = place_row(*this, lines, width, previous, p);
        if (where == region_place::before) continue;
        if (where == region_place::beyond) break;
        ++read;
        const std::string snp_id = lines.text_field(0), rs_id = lines.text_field(1);

        bool marked_excluded = false;
        // Panel 1 also obeys the study panel's exclusion list (index 2), unless vazuri_excluded is
        // set.
        if (site_listed(reading.excluded_snp_ids[panel], snp_id, rs_id, p) ||
            (!study && !params.vazuri_excluded &&
             site_listed(reading.excluded_snp_ids[2], snp_id, rs_id, p))) {
            if (!(!study && fill_holes_without_h)) {
                ++listed;
                continue;
            }
            marked_excluded = true;  // goes on so that the holes can be filled
        }

        // Applies only with a reference panel; without one, lines repeating a position go on and
        // become sites of their own.
        if (study && has_reference && snps.count(p) != 0) {
            warning("WARNING: Position " + stringify(p) +
                    " occurs multiple times in Panel 2. The first instance of this SNP will be used "
                    "for inference, while all subsequent instances will be ignored and omitted from "
                    "output files.");
            continue;
        }

        std::string a0, a1;
        read_allele_labels(*this, lines, 3, a0, a1);
        std::string strand = absent;
        bool joined = false;
        site_iterator found = snps.end();
        if (!study) {
            if (a0 == a1) {
                warning("WARNING: The SNP at position " + stringify(p) +
                        " in the -g_ref file has only one unique allele (" + a0 +
                        "); all reference SNPs must have two distinct alleles, so this SNP will be "
                        "ignored.");
                continue;
            }
            // Comes before the match, so that find_compatible_snp compares the labels as the
            // strand map leaves them.
            if (params.strand_g_ref != "NULL") apply_strand_map(a0, a1, strand, p);
            if (snps.count(p) != 0)
                joined = find_compatible_snp(a0, a1, 1, found, snps.equal_range(p),
                                             multi_match_posns) == 1;
        }

        // Calls or probabilities of the kept individuals, and the sums of the
        // allele-1 frequency.
        calls.clear();
        triples.clear();
        double s1 = 0, s2 = 0;
        int no_calls = 0;
        // k counts kept individuals while i counts those in the file. Sexes are looked up by k, so
        // that list must hold kept individuals only, in file order.
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask.empty() && mask[i]) continue;
            // Individual i = 2 has its triple in fields 11, 12 and 13.
            const std::size_t at = 5 + 3 * i;
            const double read[3] = {probability(*this, lines, at), probability(*this, lines, at + 1),
                                    probability(*this, lines, at + 2)};
            // The sum is checked on the values as read, before rounding to float and before a
            // male's middle value is cleared.
            expect_probability_sum(*this, lines, at, read[0] + read[1] + read[2]);
            float g[3] = {static_cast<float>(read[0]), static_cast<float>(read[1]), static_cast<float>(read[2])};
            const bool male = k < sexes.size() && sexes[k] == 1;
            const bool haploid = (study && params.haploid_g) || (male && chrx_haploid_males);
            // Under chrx_all_diploid a male also loses his heterozygote probability, but he still
            // counts as two alleles in the frequency sums.
            const bool haploid_wide = haploid || (male && chrx_all_diploid);
            if (haploid_wide) g[1] = 0;
            // An all-zero triple means missing data. It becomes an even split, which also keeps
            // the normalising division below from dividing by zero.
            if (static_cast<double>(g[0]) + g[1] + g[2] < 1e-10) {
                if (haploid_wide) {
                    g[0] = g[2] = 0.5f;
                } else {
                    g[0] = g[1] = g[2] = static_cast<float>(1.0 / 3.0);
                }
            }
            if (!probabilities) {
                // Strict comparisons let the lower genotype win a tie, so 0.5, 0.5, 0 gives best =
                // 0.
                int best = 0;
                if (g[1] > g[best]) best = 1;
                if (g[2] > g[best]) best = 2;
                const double top = g[best];
                // The small slack absorbs float rounding: 0.9 stored as a float is slightly below
                // 0.9 and would otherwise miss a threshold of 0.9. A value exactly on the bar is a
                // no-call in the study panel but a call in Panel 1.
                const double bar = params.call_thresh - 1e-6;
                const bool no_call = (study ? top <= bar : top < bar) || (haploid && best == 1);
                if (no_call) {
                    // Code 3 keeps one entry per kept individual, so positions in the vector still
                    // match individuals; a no-call adds nothing to the frequency.
                    calls.push_back(3);
                    ++no_calls;
                } else {
                    calls.push_back(static_cast<std::uint8_t>(best));
                    // s1 sums copies of allele 1 and s2 the alleles seen. Diploid calls 1 and 2
                    // with a haploid call 2 give s1 = 4 and s2 = 5, a frequency of 0.8.
                    s1 += haploid ? 0.5 * best : best;
                    s2 += haploid ? 1 : 2;
                }
            } else if (params.prob_g_thresh > 0) {
                if (params.prob_g_norm) {
                    const float total = g[0] + g[1] + g[2];
                    // Changes g itself, so the normalised values are also the ones stored in the
                    // triples.
                    for (float& v : g) v /= total;
                }
                const double bar = params.prob_g_thresh - 1e-6;
                // An individual with no probability above the bar is left out of the frequency,
                // though the triple is still stored.
                if (g[0] > bar || g[1] > bar || g[2] > bar) {
                    if (haploid) {
                        s1 += g[2];
                        s2 += static_cast<double>(g[2]) + g[0];
                    } else {
                        // Expected allele count: 0.1, 0.2, 0.7 adds 1.6 to s1 and 2 to s2.
                        s1 += 2.0 * g[2] + g[1];
                        s2 += 2.0 * (static_cast<double>(g[0]) + g[1] + g[2]);
                    }
                }
            }
            if (keep_triples) triples.insert(triples.end(), g, g + 3);
            ++k;
        }

        bool has_data = false;
        double frequency = -1.0;
        // A negative threshold asks for the EM estimate over the whole line's triples. The site
        // then counts as having data whatever they hold.
        if (probabilities && params.prob_g_thresh < 0) {
            frequency = calculate_allele_freq_via_em(triples);
            has_data = true;
        } else if (s2 > 1e-10) {
            frequency = s1 / s2;
            has_data = true;
        }

        // A new site of this panel alone: the other panels' groups absent.
        auto insert_site = [&](int type, int missing) -> snp& {
            t.snp_id = snp_id;
            t.rs_id = rs_id;
            // Converted through the genetic map; with no map points loaded, every site would get
            // 0.
            t.map_position = phys2gen(p);
            t.p0_a0 = t.p0_a1 = t.p0_strand = t.p1_a0 = t.p1_a1 = t.p1_strand = absent;
            t.p2_a0 = t.p2_a1 = t.p2_strand = absent;
            t.p0_freq = t.p1_freq = t.p2_freq = -1.0;
            if (study) {
                t.p2_a0 = a0;
                t.p2_a1 = a1;
                t.p2_freq = frequency;
            } else {
                t.p1_a0 = a0;
                t.p1_a1 = a1;
                t.p1_strand = strand;
                t.p1_freq = frequency;
            }
            t.type = t.hap_type = type;
            t.missing_slot = missing;
            // The map receives a copy of the template, and the returned reference lets the caller
            // attach the large vectors to the stored record. Several sites may share one position.
            return snps.emplace(p, t)->second;
        };
        // The per-individual data move into the record, not through the
        // template.
        auto store_panel1 = [&](snp& s) {
            if (params.prob_g_ref)
                take(triples, s.gen_probs[0]);
            else
                take(calls, s.gen_calls[0]);
            // Sized by the haplotype count set before the loop, with each entry starting at 2.
            s.haps[1].assign(static_cast<std::size_t>(n_haps_panel1), 2);
        };

        if (study) {
            // With counts_per_iter a site without any genotypes is still inserted, with its
            // frequency left at -1.
            if (!has_data && !params.counts_per_iter) {
                ++empty;
                warning("WARNING: SNP " + rs_id + " at position " + stringify(p) +
                        " is missing all of its Panel 2 genotypes and will be treated as if it had "
                        "not been included in the -g file.");
                continue;
            }
            snp& s = insert_site(3, vazuri_missing_typed ? no_calls : 0);
            if (!params.prob_g) take(calls, s.gen_calls[1]);
            s.haps[2].assign(static_cast<std::size_t>(n_haps_panel2), 2);
            if (keep_triples) take(triples, s.gen_probs[1]);
            ++kept;
            continue;
        }

        // Panel 1: a line without data (or excluded) takes part only when its
        // alleles are to be filled in.
        const bool placeholder = !has_data || marked_excluded;
        // Counts the dropped line under one reason only: exclusion comes first, so an excluded
        // line that is also empty gives no missing-data warning.
        auto drop_placeholder = [&] {
            if (marked_excluded) {
                ++listed;
            } else {
                ++empty;
                warning("WARNING: SNP " + rs_id + " at position " + stringify(p) +
                        " is missing all of its Panel 1 genotypes and will be treated as if it had "
                        "not been included in the -g_ref file.");
            }
        };
        if (placeholder && !fill_holes_without_h) {
            drop_placeholder();
            continue;
        }
        // The study record stays in place and gains the Panel 1 fields; its Panel 2 alleles and
        // data are untouched.
        if (joined) {
            snp& s = found->second;
            s.p1_a0 = a0;
            s.p1_a1 = a1;
            s.p1_strand = strand;
            s.p1_freq = frequency;
            // Marks a site that takes its alleles from Panel 1 although the line was excluded or
            // had no data.
            if (placeholder) s.ref_masked = true;
            s.type = s.hap_type = params.h.empty() ? 2 : 3;
            // store_panel1 writes gen_calls[0] or gen_probs[0] and haps[1], so these must exist.
            // The vectors only grow, which preserves the study data at index 1 and haps[2].
            if (s.gen_calls.size() < 2) s.gen_calls.resize(2);
            if (s.gen_probs.size() < 2) s.gen_probs.resize(2);
            if (s.haps.size() < 3) s.haps.resize(3);
            store_panel1(s);
            ++kept;
            continue;
        }
        // A reference site with no study match is kept only if output type 1 is wanted. Lines
        // dropped here add to neither the listed nor the empty count.
        if (!output_types[1]) continue;
        // With no study site to join, there are no alleles to fill in, so the placeholder is
        // dropped after all.
        if (placeholder) {
            drop_placeholder();
            continue;
        }
        store_panel1(insert_site(params.h.empty() ? 1 : 3, 0));
        ++kept;
    }

    std::string report =
        " --read " + stringify(read) + " SNPs in the analysis interval+buffer region\n";
    // The itemised reasons need not add up to read - kept: repeated positions, single-allele lines
    // and unwanted reference-only sites are missing from both counts.
    if (kept < read) {
        report += " --excluded " + stringify(read - kept) + " SNPs, leaving " + stringify(kept) +
                  " SNPs for analysis\n";
        if (listed > 0)
            report += "   --" + stringify(listed) + " SNPs excluded due to presence on exclusion list\n";
        if (empty > 0) report += "   --" + stringify(empty) + " SNPs excluded for having no data\n";
    }
    say(report);

}

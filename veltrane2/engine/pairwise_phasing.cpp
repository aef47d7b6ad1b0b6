// Consensus haplotypes of the study individuals whose phase is not known.
// At each output site an individual gets its most probable genotype; each
// heterozygote is phased against the individual's previous heterozygote by
// the majority of the stored iterations in which both were sampled
// heterozygous, which keeps switch errors between neighbouring heterozygotes
// few. The pair overwrites the individual's rows of the study haplotypes and
// the share of agreeing iterations becomes the site's phase certainty.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data.h"
#include "output/result_window.h"
#include "output/study_results.h"

namespace {

bool flag(const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; }

int popcount(std::uint64_t x) { return __builtin_popcountll(x); }

// The study panel's call of individual i at s: 0, 1, 2, or 3 when missing.
int study_call(const snp& s, std::size_t i) {
    if (s.gen_calls.size() < 2 || i >= s.gen_calls[1].size()) return 3;
    const int g = s.gen_calls[1][i];
    return g <= 2 ? g : 3;
}

// An individual to phase: its index, its rank among the individuals of
// unknown phase, its slot in the stored samples and its first haplotype row.
struct candidate {
    std::size_t ind, rank, slot, row;
};

// Over the stored iterations of one slot: how often the sampled pair was
// heterozygous and how often it carried allele 1 twice.
struct genotype_counts {
    long het = 0, hom = 0;
};

genotype_counts count_genotypes(const sample_bits& b, std::size_t slot, std::size_t n) {
    genotype_counts c;
    for (std::size_t k = 0; k < n; k += 64) {
        const std::uint64_t first = b.word(slot, 0, k), second = b.word(slot, 1, k);
        c.het += popcount(first ^ second);
        c.hom += popcount(first & second);
    }
    return c;
}

// Of the iterations in which the slot was sampled heterozygous at both sites,
// those whose first haplotype carries the same allele at both (`same`) and
// those where it does not (`switched`).
void count_relative_phase(const sample_bits& before, const sample_bits& here, std::size_t slot, std::size_t n,
                          long& same, long& switched) {
    same = switched = 0;
    for (std::size_t k = 0; k < n; k += 64) {
        const std::uint64_t b0 = before.word(slot, 0, k), b1 = before.word(slot, 1, k);
        const std::uint64_t h0 = here.word(slot, 0, k), h1 = here.word(slot, 1, k);
        const std::uint64_t both = (b0 ^ b1) & (h0 ^ h1);
        same += popcount(both & ~(b0 ^ h0));
        switched += popcount(both & (b0 ^ h0));
    }
}

class pairwise_phasing {
public:
    explicit pairwise_phasing(data& run)
        : run_(run), p_(run.params), n_(run.stored_iterations.size()),
          inverse_(per_entry(run.stored_iterations.size())) {}

    // The study individuals that are not phase-known, among those the
    // result files list (the first "-nind", never more than the panel).
    void list_candidates() {
        n_inds_ = listed_study_count(run_);
        std::size_t rank = 0;
        for (std::size_t i = 0; i < n_inds_; ++i) {
            if (flag(run_.phase_known_panel2, i)) continue;
            const std::size_t slot = run_.tmp_sample_files ? 0 : p_.mc_vazuri ? i : rank;
            std::size_t row = 2 * i;
            if (run_.chrx_haploid_males && run_.hap_index.size() > 1 && i < run_.hap_index[1].size())
                row = static_cast<std::size_t>(std::max(run_.hap_index[1][i], 0));
            candidates_.push_back({i, rank, slot, row});
            rows_needed_ = std::max(rows_needed_, row + 2);
            ++rank;
        }
    }
    bool any() const { return !candidates_.empty(); }

    // The sites phased, in table order: inside the output window, of a
    // written type other than the type bound, and typed by the study panel
    // (type 2 or 3) unless "-mc_vazuri" phases the imputed ones too.
    void list_sites() {
        std::size_t slots = 0;
        for (const candidate& c : candidates_) slots = std::max(slots, c.slot + 1);
        for_each_written_site(run_, haplotype_window(run_), [&](long position, snp& s) {
            if (s.type == run_.type_bound || (s.type < 2 && !p_.mc_vazuri)) return;
            // Set-up shapes these arrays for exactly these sites.
            if (s.phase_samples.slots() < slots || s.phase_samples.iterations() != n_ ||
                s.phase_certainty.size() < candidates_.size() || s.haps.size() < 3 ||
                s.haps[2].size() < rows_needed_)
                run_.fail("ERROR: The stored phase samples at SNP position " + run_.stringify(position) +
                          " do not cover the individuals to be phased. Please contact the authors for assistance.");
            sites_.push_back(&s);
            positions_.push_back(position);
        });
    }

    void phase_all() {
        std::size_t next = 0;  // first individual whose missing genotypes the cursors have not passed
        for (const candidate& c : candidates_) {
            if (run_.tmp_sample_files) run_.read_current_haps_from_tmp(static_cast<int>(c.ind));
            bool first_het = true;
            int h = 0;
            const snp* previous = nullptr;
            for (std::size_t x = 0; x < sites_.size(); ++x) {
                snp& s = *sites_[x];
                pass_missing(s, next, c.ind);
                const int g = genotype(s, positions_[x], c);
                std::vector<std::uint8_t>& haps = s.haps[2];
                double& certainty = s.phase_certainty[c.rank];
                if (g != 1) {
                    haps[c.row] = haps[c.row + 1] = static_cast<std::uint8_t>(g / 2);
                    certainty = -1.0;
                    continue;
                }
                int first_allele = 0;
                if (first_het) {
                    certainty = 1.0;
                } else {
                    long same, switched;
                    count_relative_phase(previous->phase_samples, s.phase_samples, c.slot, n_, same, switched);
                    const double total = static_cast<double>(same + switched);
                    if (same > switched) {
                        certainty = static_cast<double>(same) / total;
                    } else if (switched > same) {
                        h = 1 - h;
                        certainty = static_cast<double>(switched) / total;
                    } else {
                        h = run_.uniform.Next() > 0.5 ? 1 : 0;
                        certainty = 0.5;
                    }
                    first_allele = h;
                }
                haps[c.row] = static_cast<std::uint8_t>(first_allele);
                haps[c.row + 1] = static_cast<std::uint8_t>(1 - first_allele);
                previous = &s;
                first_het = false;
            }
            next = c.ind + 1;
        }
        for (snp* s : sites_) pass_missing(*s, next, n_inds_);
    }

private:
    // Under "-pgs_miss" a typed site's sums hold one entry per missing study
    // genotype, in individual order, reached through the site's running
    // cursor; the cursor passes the missing genotypes of the individuals from
    // `from` up to (not including) `to` that are not phased here, so that
    // each candidate reads its own entry and a whole pass brings the cursor
    // back to where it started.
    void pass_missing(snp& s, std::size_t from, std::size_t to) {
        if (!p_.pgs_miss || s.type < 2) return;
        for (std::size_t i = from; i < to; ++i)
            if (study_call(s, i) == 3) advance_cursor(s);
    }
    std::size_t missing_width(const snp& s) const {
        if (p_.mc_vazuri) return s.gt_counts.empty() ? 0 : s.gt_counts.cols();
        return s.gt_sums.empty() ? 0 : s.gt_sums.cols();
    }
    void advance_cursor(snp& s) {
        const std::size_t width = missing_width(s);
        if (width == 0) return;
        const std::size_t j = static_cast<std::size_t>(std::max(s.missing_slot, 0)) + 1;
        s.missing_slot = j >= width ? 0 : static_cast<int>(j);
    }

    // Probability of one copy (q1) and two copies (q2) of allele 1 from the
    // stored counts or sums, column `col`; false when the site has none.
    bool stored_probs(const snp& s, std::size_t col, double& q1, double& q2) const {
        if (p_.mc_vazuri) {
            if (s.gt_counts.size() < 2 || col >= s.gt_counts.cols()) return false;
            q1 = static_cast<double>(s.gt_counts[0][col]) * inverse_;
            q2 = static_cast<double>(s.gt_counts[1][col]) * inverse_;
        } else {
            if (s.gt_sums.size() < 2 || col >= s.gt_sums.cols()) return false;
            q1 = s.gt_sums[0][col] * inverse_;
            q2 = s.gt_sums[1][col] * inverse_;
        }
        return true;
    }

    // The individual's consensus genotype at s (copies of allele 1).
    int genotype(snp& s, long position, const candidate& c) {
        const bool typed = s.type == run_.type_bound - 1;
        if (!p_.prob_g && typed) {
            const int call = study_call(s, c.ind);
            if (call != 3) return call;
        }
        double q0 = 0.0, q1 = 0.0, q2 = 0.0;
        bool known = false;
        if (s.type < 2) {
            if (s.gt_counts.size() >= 2 && c.ind < s.gt_counts.cols()) {
                q1 = static_cast<double>(s.gt_counts[0][c.ind]) * inverse_;
                q2 = static_cast<double>(s.gt_counts[1][c.ind]) * inverse_;
                known = true;
            }
        } else if (p_.pgs_miss) {
            if (study_call(s, c.ind) == 3 && missing_width(s) > 0) {
                known = stored_probs(s, static_cast<std::size_t>(std::max(s.missing_slot, 0)), q1, q2);
                advance_cursor(s);
            }
        } else if (p_.pgs || p_.pgs_prob) {
            known = stored_probs(s, c.ind, q1, q2);
        }
        if (known) {
            q0 = 1.0 - q2 - q1;
        } else {
            const genotype_counts counts = count_genotypes(s.phase_samples, c.slot, n_);
            q1 = static_cast<double>(counts.het) * inverse_;
            q2 = static_cast<double>(counts.hom) * inverse_;
            q0 = static_cast<double>(static_cast<long>(n_) - counts.het - counts.hom) * inverse_;
        }
        const double sum = q1 + q2 + q0;
        if (!(sum <= 1.0000000001 && sum >= 0.9999999999))
            run_.fail("ERROR: The imputed genotype probabilities for individual " +
                      run_.stringify(static_cast<long>(c.ind) + 1) + " (1-indexed) at SNP position " +
                      run_.stringify(position) +
                      " do not sum to 1.0 in the phase_pairwise() function; this implies that there"
                      " was a problem with the imputation. Please contact the authors for assistance.");
        return most_probable(q0, q1, q2);
    }

    // The genotype of largest probability; ties (within 1e-10) are broken by
    // one draw.
    int most_probable(double q0, double q1, double q2) {
        const double q[3] = {q0, q1, q2};
        int tied[3];
        int n_tied = 0;
        double best = 0.0;
        for (int g = 0; g < 3; ++g) {
            if (std::fabs(q[g] - best) < 1e-10) {
                tied[n_tied++] = g;
            } else if (q[g] > best) {
                tied[0] = g;
                n_tied = 1;
                best = q[g];
            }
        }
        if (n_tied == 1) return tied[0];
        const double u = run_.uniform.Next();
        for (int j = 0; j < n_tied; ++j)
            if (u <= static_cast<double>(j + 1) / n_tied) return tied[j];
        return tied[n_tied - 1];
    }

    data& run_;
    const parameters& p_;
    const std::size_t n_;   // stored iterations
    const double inverse_;  // 1 / n_, 0 without stored iterations
    std::size_t n_inds_ = 0;
    std::size_t rows_needed_ = 0;  // study haplotype rows the candidates reach
    std::vector<candidate> candidates_;
    std::vector<snp*> sites_;
    std::vector<long> positions_;
};

}  // namespace

void data::phase_pairwise() {
    pairwise_phasing phasing(*this);
    phasing.list_candidates();
    if (!phasing.any()) return;
    say("\n-generating consensus haplotype estimates (minimizing switch error)\n");
    phasing.list_sites();
    phasing.phase_all();
}

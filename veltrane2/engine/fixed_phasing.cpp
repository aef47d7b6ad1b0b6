// Consensus haplotypes of the phase-known study individuals at the end of a
// "-phase" run: at every output site where an individual's phase was not read
// from "-known_haps_g", the observed or most probable genotype, and for a
// heterozygote the orientation that the stored iterations support best
// relative to the individual's fixed haplotypes. The result overwrites the
// individual's alleles in haps[2].
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "data.h"
#include "input/individual_rows.h"
#include "output/result_window.h"

namespace {

class fixed_consensus {
public:
    explicit fixed_consensus(data& run) : run_(run), p_(run.params) {
        const std::size_t panel = static_cast<std::size_t>(std::max(run.n_inds_panel2, 0));
        n_ = std::min(static_cast<std::size_t>(std::max(p_.nind, 0)), panel);
        known_.assign(n_, false);
        rank_.assign(n_, -1);
        rows_.resize(n_);
        int k = 0;
        for (std::size_t i = 0; i < n_; ++i) {
            known_[i] = i < run.phase_known_panel2.size() && run.phase_known_panel2[i];
            if (known_[i]) rank_[i] = k++;
            rows_[i] = individual_rows(run, 1, i);
        }
        n_known_ = static_cast<std::size_t>(k);
        const std::size_t stored = run.stored_iterations.size();
        n_stored_ = stored;
        // Every run stores its last iteration; a run object without any keeps
        // its sums at zero rather than dividing by zero.
        inverse_stored_ = stored > 0 ? 1.0 / static_cast<double>(stored) : 0.0;
        window_ = haplotype_window(run);
        // The memory-saving mode keeps the samples of "-mc_vazuri" in the
        // temporary files: slot 0 is refilled for one individual at a time.
        from_tmp_files_ = p_.mc_vazuri && run.tmp_sample_files;
    }

    bool any_known() const { return n_known_ > 0; }

    void run() {
        treat_01_ = p_.mc_vazuri || (n_known_ == n_ && n_ > 0);
        if (!from_tmp_files_) {
            for_each_written_site(run_, window_, [&](long position, snp& s) {
                if (!handled(s)) return;
                for (std::size_t i = 0; i < n_; ++i) visit(position, s, i);
            });
            return;
        }
        // One individual at a time: its samples are read back before its
        // sites are visited; the others only move the missing-genotype
        // cursors on, as they would site by site.
        for (std::size_t i = 0; i < n_; ++i) {
            if (known_[i]) run_.read_current_haps_from_tmp(static_cast<int>(i));
            for_each_written_site(run_, window_, [&](long position, snp& s) {
                if (handled(s)) visit(position, s, i);
            });
        }
    }

private:
    // Sites of the window and of a written type other than the study-only
    // type; types 0 and 1 only when they are phased.
    bool handled(const snp& s) const {
        const int t = s.type;
        if (t == run_.type_bound) return false;
        return t >= 2 || treat_01_;
    }

    static int call_at(const snp& s, std::size_t i) {
        if (s.gen_calls.size() < 2 || i >= s.gen_calls[1].size()) return 3;
        const int g = s.gen_calls[1][i];
        return g <= 2 ? g : 3;
    }

    // Whether the individual's genotype is one of the site's missing entries
    // (the summed rows then hold one entry per missing genotype).
    bool missing_entry(const snp& s, std::size_t i) const {
        return p_.pgs_miss && s.hap_type >= 2 && call_at(s, i) == 3;
    }

    // The entry of the next missing genotype; the cursor moves on once per
    // missing genotype of every individual, phase-known or not, so that the
    // k-th missing genotype of the site always reads the k-th entry.
    std::size_t missing_width(const snp& s) const { return p_.mc_vazuri ? s.gt_counts.cols() : s.gt_sums.cols(); }

    std::size_t take_missing_slot(snp& s, long position) {
        const std::size_t width = missing_width(s);
        const std::size_t slot = static_cast<std::size_t>(std::max(s.missing_slot, 0));
        if (slot >= width) missing("missing-genotype entries", position);
        s.missing_slot = slot + 1 >= width ? 0 : static_cast<int>(slot + 1);
        return slot;
    }

    [[noreturn]] void fail_individual(std::size_t k, long position, const char* middle) {
        run_.fail("ERROR: The imputed genotype probabilities for ordered individual " + std::to_string(k + 1) +
                  " (1-indexed) at SNP position " + std::to_string(position) + middle +
                  " was a problem with the imputation. Please contact the authors for assistance.");
    }

    [[noreturn]] void missing(const char* what, long position) {
        run_.fail(std::string("ERROR: The consensus phasing found no ") + what + " at SNP position " +
                  std::to_string(position) + ". Please contact the authors for assistance.");
    }

    void visit(long position, snp& s, std::size_t i) {
        if (!known_[i]) {
            // Only the cursor moves on (a site without entries has none to pass).
            if (missing_entry(s, i) && missing_width(s) > 0) take_missing_slot(s, position);
            return;
        }
        const std::size_t k = static_cast<std::size_t>(rank_[i]);
        if (i < s.p2_phase_known.size() && s.p2_phase_known[i]) return;
        const hap_slots rows = rows_[i];
        const bool diploid = rows.second >= 0;
        if (s.haps.size() < 3 || static_cast<std::size_t>(diploid ? rows.second : rows.first) >= s.haps[2].size())
            missing("study haplotypes", position);

        int g = 3;
        if (!p_.prob_g && s.hap_type == run_.type_bound - 1) g = call_at(s, i);
        if (g == 3) g = choose_genotype(genotype_probs(position, s, i, k, diploid), position, k, diploid);
        if (g == 1 && !diploid) missing("second haplotype of a heterozygous call", position);

        std::uint8_t* haps = s.haps[2].data();
        const std::size_t first = static_cast<std::size_t>(rows.first);
        if (g != 1) {
            const std::uint8_t a = g == 2 ? 1 : 0;
            haps[first] = a;
            if (diploid) haps[first + 1] = a;
            return;
        }
        const bool first_carries_1 = orientation(position, s, i, k);
        haps[first] = first_carries_1 ? 1 : 0;
        haps[first + 1] = first_carries_1 ? 0 : 1;
    }

    struct triple {
        double g0, g1, g2;
    };

    // Summed genotype rows (one and two copies of allele 1) at column `col`.
    triple from_rows(long position, const snp& s, std::size_t col, bool diploid, double divisor_inverse) {
        double one, two;
        if (p_.mc_vazuri) {
            if (s.gt_counts.size() < 2 || col >= s.gt_counts.cols()) missing("genotype counts", position);
            one = s.gt_counts[0][col];
            two = s.gt_counts[1][col];
        } else {
            if (s.gt_sums.size() < 2 || col >= s.gt_sums.cols()) missing("genotype sums", position);
            one = s.gt_sums[0][col];
            two = s.gt_sums[1][col];
        }
        const double g2 = two * divisor_inverse;
        const double g1 = diploid ? one * divisor_inverse : 0.0;
        return {1.0 - g1 - g2, g1, g2};
    }

    // The allele-1 probabilities of the individual's two haplotypes averaged
    // over the stored iterations.
    void allele_probs(long position, const snp& s, std::size_t k, double& p1, double& p2) {
        if (s.allele_prob_sums.size() < 2 || k >= s.allele_prob_sums.cols())
            missing("allele-probability sums", position);
        p1 = s.allele_prob_sums[0][k] * inverse_stored_;
        p2 = s.allele_prob_sums[1][k] * inverse_stored_;
    }

    std::size_t sample_slot(std::size_t i) const { return from_tmp_files_ ? 0 : i; }

    void check_samples(long position, const snp& s, std::size_t slot, bool diploid) {
        if (slot >= s.phase_samples.slots() || s.phase_samples.iterations() < n_stored_ ||
            (diploid && s.phase_samples.rows() < 2))
            missing("stored haplotype samples", position);
    }

    triple genotype_probs(long position, snp& s, std::size_t i, std::size_t k, bool diploid) {
        if (s.hap_type <= 1) {
            double inverse = inverse_stored_;
            // Weighted sums are averaged by their summed weights, as the
            // imputed genotype file does.
            if (!p_.mc_vazuri && p_.weight_vazurid_gt >= 0) {
                const std::size_t t = static_cast<std::size_t>(s.hap_type);
                const double w = t < run_.terminal_fwd_sums.size() && i < run_.terminal_fwd_sums[t].size()
                                     ? run_.terminal_fwd_sums[t][i]
                                     : 0.0;
                if (!(w > 0.0)) missing("summed weights", position);
                inverse = 1.0 / w;
            }
            return from_rows(position, s, i, diploid, inverse);
        }
        if (p_.pgs_miss) return from_rows(position, s, take_missing_slot(s, position), diploid, inverse_stored_);
        if (p_.pgs || p_.pgs_prob) return from_rows(position, s, i, diploid, inverse_stored_);
        if (!p_.mc_vazuri) {
            double p1, p2;
            allele_probs(position, s, k, p1, p2);
            if (!diploid) return {1.0 - p1, 0.0, p1};
            const double g2 = p1 * p2, g0 = (1.0 - p1) * (1.0 - p2);
            return {g0, 1.0 - g0 - g2, g2};
        }
        const std::size_t slot = sample_slot(i);
        check_samples(position, s, slot, diploid);
        double c[3] = {0.0, 0.0, 0.0};
        for (std::size_t it = 0; it < n_stored_; ++it) {
            const int a = s.phase_samples.get(slot, 0, it);
            const int copies = diploid ? a + static_cast<int>(s.phase_samples.get(slot, 1, it)) : 2 * a;
            c[copies] += 1.0;
        }
        return {c[0] * inverse_stored_, c[1] * inverse_stored_, c[2] * inverse_stored_};
    }

    int choose_genotype(const triple& G, long position, std::size_t k, bool diploid) {
        const double sum = G.g0 + G.g1 + G.g2;
        if (!(sum <= 1.0000000001 && sum >= 0.9999999999))
            fail_individual(k, position,
                            " do not sum to 1.0 in the phase_fixed() function; this implies that there");
        if (!diploid && G.g1 > 1e-10)
            fail_individual(k, position,
                            " include mass on the heterozygous genotype, but the individual is listed as haploid."
                            " This issue was detected in the phase_fixed() function, and it implies that there");
        const double values[3] = {G.g0, G.g1, G.g2};
        int list[3];
        int n = 0;
        double best = 0.0;
        for (int g = 0; g < 3; ++g) {
            if (std::fabs(values[g] - best) < 1e-10) {
                list[n++] = g;
            } else if (values[g] > best) {
                list[0] = g;
                n = 1;
                best = values[g];
            }
        }
        if (n == 1) return list[0];
        const double u = run_.uniform.Next();
        for (int m = 1; m <= n; ++m)
            if (static_cast<double>(m) / n >= u) return list[m - 1];
        return list[n - 1];
    }

    // True when the first haplotype gets allele 1 at a heterozygous site.
    bool orientation(long position, const snp& s, std::size_t i, std::size_t k) {
        double A, B;  // support of (first 0, second 1) and of (first 1, second 0)
        if (!p_.mc_vazuri) {
            double p1, p2;
            allele_probs(position, s, k, p1, p2);
            A = (1.0 - p1) * p2;
            B = (1.0 - p2) * p1;
        } else {
            const std::size_t slot = sample_slot(i);
            check_samples(position, s, slot, true);
            A = B = 0.0;
            for (std::size_t it = 0; it < n_stored_; ++it) {
                const bool a = s.phase_samples.get(slot, 0, it), b = s.phase_samples.get(slot, 1, it);
                if (!a && b) A += 1.0;
                if (a && !b) B += 1.0;
            }
        }
        const double total = A + B;
        if (total <= 1e-10 || std::fabs(A / total - B / total) < 1e-10) return run_.uniform.Next() > 0.5;
        return !(A / total > B / total);
    }

    data& run_;
    const parameters& p_;
    std::size_t n_ = 0, n_known_ = 0, n_stored_ = 0;
    std::vector<bool> known_;
    std::vector<int> rank_;
    std::vector<hap_slots> rows_;
    double inverse_stored_ = 0.0;
    result_window window_;
    bool treat_01_ = false;
    bool from_tmp_files_ = false;
};

}  // namespace

void data::phase_fixed() {
    fixed_consensus consensus(*this);
    if (!consensus.any_known()) return;
    say("\n-generating consensus haplotype estimates (relative to fixed input haps)\n");
    consensus.run();
}

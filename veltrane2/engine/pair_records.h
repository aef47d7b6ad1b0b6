// What the unordered forward sweep of a diploid individual keeps for the
// backward walk that follows it, in place of every visited site's pair
// matrix: the full matrix only at every `spacing`-th visited site and at the
// last one (the site's fwd_dip), and at every visited site the inputs of its
// step: the per-state weights x1 (S + D) of the previous site, the states'
// alleles, the stay weight x0, the both-move weight x2 T, the three genotype
// emissions and the rescaling factor. That is K + K/8 + 6 values per site
// instead of K (K + 1) / 2.
//
// From these, the matrix of any visited site is recomputed from the kept
// matrix on its left by the sweep's own step (unordered_pair_step and
// scale_values on the same numbers), and one pair's value by the same
// arithmetic for that pair alone, so both equal each other to the bit, and
// the sweep's values to the bit where it stepped pair by pair (to rounding
// where it stepped by groups of states, pair_groups.h).
// A walk that only draws a path needs one value per site while the path
// keeps its pair (nearly always), and a full matrix only where it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class pair_sweep_records {
public:
    static constexpr std::size_t spacing = 32;

    // The inputs of one site's step; `rescale` is 1/N where the sweep
    // rescaled the site's values by it, else 0.
    struct step_inputs {
        double stay = 0.0, both_move = 0.0;
        double emission[3] = {0.0, 0.0, 0.0};
        double rescale = 0.0;
    };

    // Starts the records of a sweep of individual `ind` of panel p with K
    // states (`on` false: this sweep keeps every matrix, and no records).
    void start(bool on, int ind, int p, int K);
    // Appends a visited site (index x of the sweep's site table): the states'
    // alleles there, and for every site after the first its weights and step
    // inputs. Returns the new visit's number.
    std::size_t add_first(std::size_t x, const std::uint8_t* alleles);
    std::size_t add_step(std::size_t x, const std::uint8_t* alleles, const double* weights, const step_inputs& in);
    // The last visit's rescaling factor, once the step has run.
    void set_rescale(double rescale) { steps_.back().rescale = rescale; }

    // Whether the last sweep of (ind, p, K) kept these records.
    bool on() const { return on_; }
    bool made_by(int ind, int p, int K) const { return on_ && ind == ind_ && p == p_ && K == K_; }
    std::size_t visits() const { return sites_.size(); }
    std::size_t site(std::size_t v) const { return sites_[v]; }
    // The visit at site-table index x, or visits() where the sweep passed x.
    std::size_t visit_at(std::size_t x) const;
    // Whether the sweep kept visit v's full matrix: every spacing-th visit
    // and the last. The checkpoint a recomputation of v starts from.
    bool kept(std::size_t v) const { return kept(v, sites_.size()); }
    // The same rule for visit v of a sweep of `visits` sites.
    static bool kept(std::size_t v, std::size_t visits) { return v % spacing == 0 || v + 1 == visits; }
    static std::size_t checkpoint_of(std::size_t v) { return v - v % spacing; }
    const std::uint8_t* alleles(std::size_t v) const { return alleles_.data() + v * static_cast<std::size_t>(K_); }
    // The step inputs of visit v (v > 0).
    const step_inputs& inputs(std::size_t v) const { return steps_[v]; }

    // The matrices of visits c+1 .. v (c a kept visit, v not past the next
    // kept one) from c's matrix `from`, into `out` one after the other.
    void replay(const double* from, std::size_t c, std::size_t v, double* out);
    // The value of pair {o, q} (o >= q) at visits c .. v from its value at
    // the kept visit c, into values[0 .. v-c].
    void replay_pair(double from, std::size_t c, std::size_t v, int o, int q, double* values) const;

    // Work space of the walks, kept between them: room for n doubles.
    double* block(std::size_t n) {
        if (block_.size() < n) block_.resize(n);
        return block_.data();
    }
    double* pair_values(std::size_t n) {
        if (pair_values_.size() < n) pair_values_.resize(n);
        return pair_values_.data();
    }

private:
    bool on_ = false;
    int ind_ = -1, p_ = 0, K_ = 0;
    std::vector<std::size_t> sites_;
    std::vector<std::uint8_t> alleles_;  // K per visit
    std::vector<double> weights_;        // K per visit (the first visit's unused)
    std::vector<step_inputs> steps_;     // per visit (the first visit's unused)
    // Scratch of replay: the states' allele masks and the step's sums.
    std::vector<std::int64_t> masks_;
    std::vector<double> sums_, diagonal_;
    std::vector<double> block_, pair_values_;
};

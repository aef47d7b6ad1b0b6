// The unordered pair sweep over a stretch of sites by groups of states.
//
// The informed copying states of a diploid update are near copies of each
// other: over 32 consecutive sites of the sweep, 80 states fall into about 9
// allele patterns and 240 into about 18. All states of one pattern (group)
// get the same emission at every site of the stretch, so the step
//   F'(i,j) = (x0 F(i,j) + 2 x2 T + w_i + w_j) e(a_i, a_j)   (j < i)
//   F'(i,i) = (x0 F(i,i) + x2 T + w_i) e(a_i, a_i)
// keeps every off-diagonal value an affine function of its value at the
// stretch's start,
//   F(i,j) = P(g_i,g_j) F0(i,j) + A(i; g_j) + A(j; g_i) + C(g_i,g_j),
// with coefficients per pair of groups and per (state, group). The per-state
// weights w_i = x1 (S_i + D_i) that each step needs come from the state's
// sums over each group, U(i; h) = sum of F(i,j) over j in h, j != i, which
// follow the same step group by group. A step then costs K x G values where
// the pairwise step costs K (K + 1) / 2; the full matrix is rebuilt once, at
// the stretch's end, from the steps' inputs. Every value is a sum of
// products of non-negative numbers, so the rearranged sums agree with the
// pairwise step to rounding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class pair_groups {
public:
    // `wide` false: the portable paths only (they give the same results).
    explicit pair_groups(bool wide = true) : wide_(wide) {}

    // Groups the K states by their alleles at n sites (`alleles` holds K
    // per site, site after site); returns the number of groups.
    int group(const std::uint8_t* alleles, int n, int K);
    int groups() const { return G_; }
    // The fewest states the diploid sweep steps by groups for. Measured side
    // by side on 200 individuals of a 5,000-haplotype panel, whole runs
    // against the pairwise sweep: 8-10% less time at 40, 60 and 80 states,
    // 14% at 240 (fewer states than 40 were not measured). The tests lower
    // it.
    int min_states = 40;
    std::uint32_t group_of(int m) const { return of_[static_cast<std::size_t>(m)]; }

    // Starts the stretch from the full matrix F (lower triangle of the K
    // states grouped last): the states' sums over each group.
    void begin(const double* F);

    // The inputs of one step of the stretch: the alleles of the states at
    // its site, the stay weight x0, the both-move weight x2 T, the per-state
    // weights w and the emissions by the pair's two alleles.
    struct step_inputs {
        const std::uint8_t* alleles;
        const double* weight;
        double stay, both_move;
        double emission[2][2];
    };
    // One step: the new sums S and diagonal values D of the states (K each;
    // D holds the previous ones on entry). Returns the sum of the new
    // matrix's values.
    double step(const step_inputs& in, double* S, double* D);
    // Multiplies the values after the last step by `factor` (S and D too),
    // as a rescaling of the whole matrix does.
    void scale(double factor, double* S, double* D);
    // The full matrix after the last step, written over F (its values at
    // the start), with the diagonal D.
    void finish(double* F, const double* D);

private:
    bool wide() const;

    bool wide_;
    int K_ = 0, G_ = 0, steps_ = 0;
    std::size_t Gp_ = 0;                // G rounded up to eight
    std::vector<std::uint32_t> of_;     // per state: its group
    std::vector<std::uint32_t> remap_;
    std::vector<int> first_;            // per group: one of its states
    std::vector<double> count_;         // per group: its states
    std::vector<double> U_;             // G x K, group-major: (state i, group h) at h K + i
    // The states by group, then by their number modulo 4, then in order:
    // a group's sum of weights is the sum of four such runs (copies), each
    // added in order; run r of group h is members_[runs_[4 h + r] ..
    // runs_[4 h + r + 1]).
    std::vector<std::uint32_t> members_, runs_;
    std::vector<double> s_;             // per state: the new sum over the groups
    // Per step, for the rebuilding: the weights (K), the emissions of a
    // state of allele 0 and of allele 1 with each group (2 G), the groups'
    // alleles (G), x0, 2 x2 T and the rescaling factor (1 where none).
    std::vector<double> weights_, emission_, stay_, offset_, factor_;
    std::vector<std::uint8_t> group_alleles_;
    // The rebuilding: each step's weight by pair of groups (steps x Gp x
    // Gp, G rounded up to eight), their product over the steps (R_, the P
    // of the formula) and the C and A terms (G x Gp; states x Gp, and G x
    // K by group); row_ is scratch of at least G.
    std::vector<double> coef_, R_, C_, terms_, A_, row_;
    // The grouping's allele words and table (slots_ also the runs' fill points).
    std::vector<std::uint32_t> words_, slots_, keys_;
};

// The emission side of the copying model: from theta and the state count of
// each update kind a per-site mutation probability lambda, the haploid and
// diploid emission tables, the ordered-pair tables of phase-known
// individuals and, for genotype-probability input, one emission vector per
// individual and site.
#include <algorithm>
#include <limits>

#include "data.h"
#include "setup/model_tables.h"

double mutation_rate(int n, double theta) {
    if (n <= 0) return -1.0;
    const double denominator = n + theta;
    // One state with theta -1: no rate (the tables keep what they hold).
    if (denominator == 0.0) return -std::numeric_limits<double>::infinity();
    return 0.5 * theta / denominator;
}

std::array<std::array<double, 3>, 2> haploid_emission(double lambda) {
    const double q = 1.0 - lambda;
    return {{{q, lambda, 1.0}, {lambda, q, 1.0}}};
}

std::array<std::array<double, 4>, 3> diploid_emission(double lambda) {
    const double q = 1.0 - lambda;
    return {{{q * q, 2 * lambda * q, lambda * lambda, 1.0},
             {lambda * q, lambda * lambda + q * q, lambda * q, 1.0},
             {lambda * lambda, 2 * lambda * q, q * q, 1.0}}};
}

namespace {

// The emission weights of one individual's input genotype probabilities
// (three floats at `g`) under diploid table `m`; the neutral (1, 1, 1) when
// the probabilities sum below 1e-10 or are not numbers.
void weigh_input(const data::emission_table& m, const float* g, double* out) {
    const float sum = (g[1] + g[2]) + g[0];
    if (!(static_cast<double>(sum) >= 1e-10)) {
        out[0] = out[1] = out[2] = 1.0;
        return;
    }
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * static_cast<double>(g[0]) + m[r][1] * static_cast<double>(g[1]) +
                 m[r][2] * static_cast<double>(g[2]);
}

// Fills `out` with 3 weights per individual for `count` individuals from the
// input triples `input`; individuals without a triple get the neutral vector.
void weigh_panel(const data::emission_table& m, const std::vector<float>& input, std::size_t count,
                 std::vector<double>& out) {
    out.resize(3 * count);
    const std::size_t with_input = std::min(count, input.size() / 3);
    for (std::size_t i = 0; i < with_input; ++i) weigh_input(m, &input[3 * i], &out[3 * i]);
    for (std::size_t i = with_input; i < count; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = 1.0;
}

}  // namespace

void data::set_mutation_matrix(bool family) {
    say("\n-setting mutation matrices\n");
    const auto& counts = family ? n_states_family : n_states;
    const int haploid_kinds[][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (const auto& kind : haploid_kinds) {
        const int c = kind[0], d = kind[1];
        const double lambda = mutation_rate(counts[0][c][d], theta[0][c][d]);
        if (!usable_mutation_rate(lambda)) continue;
        const auto table = haploid_emission(lambda);
        for (int a = 0; a < 2; ++a)
            for (int y = 0; y < 3; ++y) mutation_matrix[0][c][d][a][y] = table[a][y];
    }
    for (int c = 1; c <= 2; ++c) {
        const double lambda = mutation_rate(counts[1][c][c], theta[1][c][c]);
        if (!usable_mutation_rate(lambda)) continue;
        const auto table = diploid_emission(lambda);
        for (int r = 0; r < 3; ++r)
            for (int y = 0; y < 4; ++y) mutation_matrix[1][c][c][r][y] = table[r][y];
    }

    if (params.prob_g || params.prob_g_ref) {
        const emission_table panel1 = mutation_matrix[1][1][1], panel2 = mutation_matrix[1][2][2];
        const std::size_t n1 = static_cast<std::size_t>(std::max(n_inds_panel1, 0));
        const int nind = params.nind > 0 ? params.nind : n_inds_panel2;
        const std::size_t n2 = static_cast<std::size_t>(std::max(nind, 0));
        auto weigh_site = [&](long, snp& s) {
            const bool panel1_site = params.prob_g_ref && s.type > 0 && s.type < type_bound &&
                                     !s.p1_masked && n1 > 0;
            const bool panel2_site = params.prob_g && s.type == type_bound - 1;
            if (!panel1_site && !panel2_site) return;
            if (s.geno_probs.size() < 2) s.geno_probs.resize(2);
            static const std::vector<float> none;
            auto input = [&](int g) -> const std::vector<float>& {
                return s.gen_probs.size() > static_cast<std::size_t>(g) ? s.gen_probs[g] : none;
            };
            if (panel1_site) weigh_panel(panel1, input(0), n1, s.geno_probs[0]);
            if (panel2_site) weigh_panel(panel2, input(1), n2, s.geno_probs[1]);
        };
        for_each_site(weigh_site);
    }

    // The ordered-pair tables, from the diploid tables as they now stand.
    for (int x = 0; x < 2; ++x) {
        const emission_table& m = mutation_matrix[1][x + 1][x + 1];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                ordered_emission_00[x][a][b] = m[a + b][0];
                ordered_emission_11[x][a][b] = m[a + b][2];
            }
        ordered_emission_01[x][0][0] = ordered_emission_10[x][0][0] = 0.5 * m[0][1];
        ordered_emission_01[x][1][1] = ordered_emission_10[x][1][1] = 0.5 * m[2][1];
        ordered_emission_01[x][0][1] = ordered_emission_10[x][1][0] = m[0][0];
        ordered_emission_01[x][1][0] = ordered_emission_10[x][0][1] = m[0][2];
    }
}

// The numbers of the copying model for one update kind, as plain functions of
// the number of copying states K and the scaled recombination distance rho:
// theta, the per-site mutation probability, the emission tables and the
// transition weights. The data:: operations that fill the run's tables from
// them live in theta.cpp, mutation_matrix.cpp, switch_rates.cpp and
// hole_fill_rates.cpp.
#pragma once

#include <array>
#include <string>

// theta = 1 / (1 + 1/2 + ... + 1/(n - 1)); -1 for fewer than 2 states.
double theta_for_states(int n);

// lambda = theta / (2 (n + theta)) for n > 0, else -1. A kind with one state
// and theta -1 gives minus infinity: its tables are never written.
double mutation_rate(int n, double theta);

// Whether a mutation rate gives emission tables (lambda > -1e-10).
inline bool usable_mutation_rate(double lambda) { return lambda > -1e-10; }

// Haploid emission [state allele][observed allele 0, 1, missing].
std::array<std::array<double, 3>, 2> haploid_emission(double lambda);
// Diploid emission [copies of allele 1 in the two states][genotype 0, 1, 2, missing].
std::array<std::array<double, 4>, 3> diploid_emission(double lambda);

// One haploid step over distance rho with K states: e = exp(-rho / K),
// stay = e + (1 - e) / K, move = (1 - e) / K (to one given other state).
struct haploid_step {
    double stay, move, no_switch;
};
haploid_step haploid_step_over(double rho, int states);

// One diploid step over distance rho with K states; t_0 = single[0] (a chain
// stays), t_1 = single[1] (it moves to one given state).
struct diploid_step {
    std::array<double, 3> trans;   // exp(-2 rho / K), E (1 - E) / K, (1 - E)^2 / K^2
    std::array<double, 2> single;  // a = E + (1 - E) / K, b = (1 - E) / K
    std::array<double, 2> stay;    // an unordered pair of two states kept; one state twice kept
    std::array<std::array<double, 2>, 2> product;  // t_i t_j
    std::array<std::array<std::array<std::array<double, 2>, 2>, 2>, 2> unordered;  // t_u t_v + t_i t_j
};
diploid_step diploid_step_over(double rho, int states);

// The distance between two scaled genetic positions; a negative distance, or
// one that is not a number, becomes the smallest normal double and sets
// `negative`.
double step_distance(double from, double to, bool& negative);

// The warning written for a negative distance between two sites.
std::string negative_distance_warning(long from_position, double from_gen, long to_position,
                                      double to_gen);

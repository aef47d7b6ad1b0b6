// Starting alleles of every working haplotype before the first MCMC
// iteration: heterozygous genotypes phased at random, missing alleles drawn
// from the panel's allele frequency, known alleles kept. The draws come from
// the process-wide generator in a fixed order (sites in table order, within
// a site individuals in index order), so a fixed seed reproduces them.
#pragma once

#include <cstdint>

class data;

// The two starting alleles of one individual from its genotype: `call` the
// number of allele-1 copies (any value but 0, 1, 2 is missing), f the
// panel's allele-1 frequency; a haploid individual gets only `a`.
void guess_from_call(int call, double f, bool haploid, std::uint8_t& a, std::uint8_t& b);
// The same from genotype probabilities p0, p1, p2 weighed by the
// Hardy-Weinberg proportions of f.
void guess_from_probabilities(const float* p, double f, bool haploid, std::uint8_t& a, std::uint8_t& b);

// The guesses of the study panel, Panel 1 and Panel 0, each with its
// heading, for the panels that need them. Ends the run at a visited site
// whose frequency is undefined.
void make_initial_haplotype_guesses(data& run);

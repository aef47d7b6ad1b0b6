// Empty bodies of the copying-model operations the MCMC loop calls and that
// are still being built; each is removed here when its real body lands.
// Until then an update leaves the haplotypes as they stand and draws nothing.
#include "data.h"

void data::forward_sweep_haploid(int, int, int, int) {}
double data::forward_sweep_haploid_store_prob(int, int, int, int) { return 0.0; }
void data::backward_sweep_haploid(int, int, int, int) {}
void data::sample_haplotype(int, int, int, int, bool) {}
void data::sample_haplotype_hole_filling(int, int, int, bool) {}
void data::calculate_allele_probs(int, int, int, int, bool) {}
void data::infer_recursive_haploid(const bool&, const bool&, const bool&, const bool&, const int&,
                                   const int&, const int&, const int&, const int&, const int&,
                                   const bool&, const bool&) {}

void data::backward_sweep_phasing(int, int) {}
void data::calculate_genotype_probs(int, int, int, int) {}
void data::sample_diplotype(const int&, const int&, const int&) {}
void data::sample_diplotype_ordered(const int&, const int&, const int&) {}
void data::sample_diplotype_mem_save(const int&, const int&, const int&) {}
void data::infer_recursive_diploid(const bool&, const bool&, const bool&, const int&, const int&,
                                   const int&) {}

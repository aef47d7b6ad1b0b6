// Empty bodies of the copying-model operations the MCMC loop calls and that
// are still being built; each is removed here when its real body lands.
// Until then an update leaves the haplotypes as they stand and draws nothing.
#include "data.h"


void data::backward_sweep_phasing(int, int) {}
void data::calculate_genotype_probs(int, int, int, int) {}
void data::sample_diplotype(const int&, const int&, const int&) {}
void data::sample_diplotype_ordered(const int&, const int&, const int&) {}
void data::sample_diplotype_mem_save(const int&, const int&, const int&) {}
void data::infer_recursive_diploid(const bool&, const bool&, const bool&, const int&, const int&,
                                   const int&) {}

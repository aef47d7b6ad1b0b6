// The hap-sample input of a panel (the sampled haplotypes of an earlier run)
// is not read yet: with "-hap_samp_in_*" the panel's section reads nothing
// and leaves the site table as it is.
#include "data.h"

void data::read_hap_sample_input(int /*panel*/) {}

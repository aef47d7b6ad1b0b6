// Empty bodies of the result writers and of the run's last steps that are
// still being built; each is removed here when its real body lands.
#include "data.h"

void data::phase_pairwise() {}

void data::output_pairwise_certainties() {}

void data::output_current_haps_to_tmp(int) {}

void data::read_current_haps_from_tmp(int) {}

void data::remove_tmp_sampled_haps() {}

void data::read_sampled_haps(int, int) {}

// Empty bodies of the result writers and of the run's last steps that are
// still being built; each is removed here when its real body lands.
#include "data.h"

void data::output_current_gtype_counts(int, int) {}

void data::output_current_gtype_counts_wt(int, int) {}

void data::output_ref_copy_probs(int, int) {}

void data::output_all_copy_probs(int, int) {}

void data::output_current_copy_states(int, int, int, int) {}

void data::output_current_haps_to_tmp(int) {}

void data::read_current_haps_from_tmp(int) {}

void data::remove_tmp_sampled_haps() {}

void data::read_sampled_haps(int, int) {}

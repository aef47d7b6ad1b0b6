// Empty bodies of the result writers and of the run's last steps that are
// still being built; each is removed here when its real body lands.
#include "data.h"

void data::phase_pairwise() {}

void data::output_pairwise_certainties() {}

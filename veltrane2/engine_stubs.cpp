// Empty bodies of the copying-model operations the MCMC loop calls and that
// are still being built; each is removed here when its real body lands.
// Until then an update leaves the haplotypes as they stand and draws nothing.
#include "data.h"



// The shape of every work and result array that set-up sizes: for each, its
// length, its capacity and where its values live. The MCMC loop only
// overwrites or adds into these arrays, so the shape taken at the end of
// set-up must hold for the whole run (a changed entry means an array was
// resized or reallocated after set-up).
#pragma once

#include <cstdint>
#include <vector>

class data;

std::vector<std::uintptr_t> storage_shape(const data& run);

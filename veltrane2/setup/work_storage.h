// The work arrays of the copying-model sweeps, samplers and counters: sized
// once by set-up ("-setting storage space"), never resized afterwards.
#pragma once

#include "setup/checkpoints.h"

class data;

// Sets "-nind" (the study individual count when 0), the weighting arrays,
// the pair and haploid forward arrays (pairs as a lower triangle, or square
// when a phase-known individual is updated), the -mem_save_1 plan and
// buffers, and the distance or mismatch arrays of the informed state choice.
// Returns the checkpoint plan (empty without -mem_save_1) for the per-site
// pass.
checkpoint_plan set_storage_space(data& run);

// Draws every individual's haplotype pair from its graph, on the worker threads.
//
// STUB: sampling is not written yet.
#pragma once

#include "objects/genhap_set.h"

class sampler {
public:
    sampler(genhap_set& /*GH*/, bool /*first*/, int /*T*/, bool /*verbose*/) {}
    void sample() {}
};

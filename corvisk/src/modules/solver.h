// Writes every individual's most probable haplotype pair into the haplotype set.
//
// STUB: solving is not written yet.
#pragma once

#include "objects/genhap_set.h"

class solver {
public:
    solver(genhap_set& /*GH*/, int /*T*/) {}
    void solve() {}
};

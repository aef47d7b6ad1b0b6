// Normalises every graph's accumulated probabilities after the main stage.
//
// STUB: normalising is not written yet.
#pragma once

#include "objects/genhap_set.h"

class normaliser {
public:
    normaliser(genhap_set& /*GH*/, int /*T*/) {}
    void normalise() {}
};

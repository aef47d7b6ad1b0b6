// Prunes and merges every graph after the pruning stage, on the worker threads.
//
// STUB: pruning is not written yet.
#pragma once

#include "objects/genhap_set.h"

class pruner {
public:
    pruner(genhap_set& /*GH*/, double /*threshold*/, int /*T*/) {}
    void prune() {}
};

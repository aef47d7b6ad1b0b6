/*
 * Calls normalize() on each graph of the set, one job per individual; list_jobs must come before
 * run, whose job count is the list's size.
 */
#include "modules/normaliser.h"

#include "utils/lfile.h"

normaliser::normaliser(genhap_set& g, int T)
    : worker_stage(T, "Normalising graphs", "Normalising graphs [", true), GH(g) {}

void normaliser::normalise() {
    list_jobs((int)GH.vecG.size());
    run((int)cmd_job.size(), normaliser_callback);
}

void normaliser::normalise(int ind) {
    corvisk_assert(ind >= 0 && ind < (int)GH.vecG.size());
    GH.vecG[ind]->normalize();
}

void* normaliser_callback(void* ptr) {
    static_cast<normaliser*>(ptr)->work();
    return NULL;
}

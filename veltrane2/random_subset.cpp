/*
 * Draws remove each pick from a reusable candidate list, so no value repeats; picks come out in
 * draw order until SortAscending is run on them.
 */
#include "random_subset.h"

#include "random.h"

void RandomPermutation2::Next(int N, int M, int* p, int start, int immune1, int immune2) {
    const int n_immune = (immune1 != -1) + (immune2 != -1);
    const int available = N - n_immune;
    if (available < M) throw Logic_error("Newran: N - n_immune < M in RandomPermutation2");
    if (M <= 0) return;

    candidates_.clear();
    for (int i = 0; i < N; ++i)
        if (i != immune2 && i != immune1) candidates_.push_back(start + i);
    // An exclusion outside 0 .. N-1 leaves out nothing, so more candidates
    // than `available` may remain; the draws range over all of them.
    const int a = static_cast<int>(candidates_.size());

    int* q = candidates_.data();
    for (int k = 0; k < M; ++k) {
        const double u = Random::Raw();
        // Since u stays below 1, j stays within k .. a-1: a = 5, k = 1, u = 0.5 gives 3.
        const int j = k + static_cast<int>((a - k) * u);
        p[k] = q[j];
        // Keeps the undrawn front candidate in play; slot k is not read again, so no full swap is
        // needed.
        q[j] = q[k];
    }
}

void RandomCombination2::SortAscending(int n, int* p) {
    int h = 1;
    while (h <= n / 9) h = 3 * h + 1;
    // Integer division retraces the gaps, 13, 4, 1 for n = 100; the final gap of 1 completes the
    // order.
    for (; h > 0; h /= 3) {
        if (n <= h) continue;
        for (int i = h; i < n; ++i) {
            const int v = p[i];
            int j = i;
            while (j >= h && p[j - h] > v) {
                p[j] = p[j - h];
                j -= h;
            }
            p[j] = v;
        }
    }
}

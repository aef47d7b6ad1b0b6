/*
 * Decides when a progress line is worth showing.
 */
#include "progress.hpp"

#include <unistd.h>

namespace progress {

bool to_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool due(int64_t k, int64_t n, int64_t shown, bool terminal) {
    if (k == shown) return false;
    if (terminal || shown < 0 || k >= n || n <= 0) return true;
    // With n = 1000, k = 19 after 10 stays hidden; 20 shows.
    return k * 100 / n != shown * 100 / n;
}

}  // namespace progress

// Progress lines of a long loop as a user watching the run sees them. On a
// terminal each count overwrites the last (a carriage return and no line
// end). In a file or a pipe, as a batch job's log, each count shown is a
// whole line, and a loop of many steps shows only its first count, the first
// count of each whole percent and its last, so that the log stays short.
#pragma once

#include <cstdint>

namespace progress {

// Standard output is a terminal; asked at each call, since the program's
// output may be redirected while it runs (tests capture it).
bool to_terminal();

// Whether the line for `k` steps done of `n` is shown, when the last line
// shown was for `shown` steps (-1 for none yet). On a terminal every new
// count is; elsewhere the first, each first count of a whole percent, and n.
bool due(int64_t k, int64_t n, int64_t shown, bool terminal);

}  // namespace progress

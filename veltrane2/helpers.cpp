// Small helpers shared by the readers and writers: decimal text of integers,
// file existence, and the packed sample bits of a site.
#include <sys/stat.h>

#include <charconv>

#include "data.h"
#include "input/file_names.h"
#include "path_checks.hpp"
#include "run/standard_streams.h"

namespace {

// The 24-character buffer is ample: the longest 64-bit value, -9223372036854775808, takes 20.
// to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
template <typename Int>
std::string decimal(data& run, Int n) {
    char text[24];
    const auto done = std::to_chars(text, text + sizeof text, n);
    if (done.ec != std::errc()) run.fail("ERROR: problem converting integer to string.");
    return std::string(text, done.ptr);
}

}  // namespace

std::string data::stringify(long n) { return decimal(*this, n); }

std::string data::stringify(int n) { return decimal(*this, n); }

bool file_exists(const std::string& name) {
    // A directory passes too, since success of stat is the whole test; only the return value is
    // used, not the filled-in status.
    struct stat status;
    return stat(name.c_str(), &status) == 0;
}

void expect_input_file(data& run, const std::string& option, const std::string& name) {
    if (is_closed_standard_input(name))
        run.fail("ERROR: The " + option + " file you specified [" + name +
                 "] cannot be read: it is the standard input, which is closed.");
    // "does not exist", "is a directory", "cannot be read (Permission denied)", ...
    const std::string problem = paths::input_problem(name);
    if (!problem.empty()) run.fail("ERROR: The " + option + " file you specified [" + name + "] " + problem + ".");
}

void sample_bits::resize(std::size_t slots, int rows, std::size_t iterations) {
    slots_ = slots;
    rows_ = rows;
    iterations_ = iterations;
    // Rounds up to whole 64-bit words and clears every bit: 2 slots, 3 rows and 100 iterations
    // make 600 bits, so 10 words.
    words_.assign((slots * static_cast<std::size_t>(rows) * iterations + 63) / 64, 0);
}

bool sample_bits::get(std::size_t slot, int hap, std::size_t iteration) const {
    const std::size_t at = index(slot, hap, iteration);
    return (words_[at / 64] >> (at % 64)) & 1u;
}

void sample_bits::set(std::size_t slot, int hap, std::size_t iteration, bool value) {
    const std::size_t at = index(slot, hap, iteration);
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if (value)
        words_[at / 64] |= bit;
    else
        words_[at / 64] &= ~bit;
}

// Returns up to 64 iterations at once, with iteration `first` in bit 0; past the last iteration it
// returns 0.
std::uint64_t sample_bits::word(std::size_t slot, int hap, std::size_t first) const {
    if (first >= iterations_) return 0;
    const std::size_t at = index(slot, hap, first);
    const std::size_t w = at / 64, shift = at % 64;
    std::uint64_t value = words_[w] >> shift;
    // A shift of 0 must skip this, because shifting a 64-bit value by 64 is undefined.
    if (shift != 0 && w + 1 < words_.size()) value |= words_[w + 1] << (64 - shift);
    const std::size_t left = iterations_ - first;
    // Clears the bits past the last iteration: with 100 iterations and first = 64, only the low 36
    // bits stay.
    if (left < 64) value &= (std::uint64_t{1} << left) - 1;
    return value;
}

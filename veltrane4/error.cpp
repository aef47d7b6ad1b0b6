/*
 * Turns fatal conditions, including overflowing size products, into a thrown run_error.
 */
#include "error.hpp"

void stop(const std::string& message) { throw run_error(message + "\n"); }

std::size_t checked_product(std::size_t a, std::size_t b, const char* what) {
    std::size_t r;
    // True means r wrapped; stop throws, so that value is never returned.
    if (__builtin_mul_overflow(a, b, &r))
        stop("ERROR : the " + std::string(what) + " is too large for this machine's address space");
    return r;
}

#include "random.h"

#include <cstring>

Random* Random::RNG = nullptr;

void Random::Set(Random& generator) { RNG = &generator; }

double Random::Raw() {
    if (RNG == nullptr) throw Logic_error("no random number generator has been installed");
    return RNG->Next();
}

double Random::Next() {
    // A plain object installed as the process-wide generator has no stream of
    // its own; drawing through it would only call itself.
    if (RNG == this) throw Logic_error("the installed generator has no stream of its own");
    return Raw();
}

MT::MT(double seed) {
    // The bit pattern of the seed is the engine's seed: every distinct double
    // gives a distinct stream, and the same double the same one.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seed, "double must be 64 bits");
    std::memcpy(&bits, &seed, sizeof bits);
    engine_.seed(bits);
}

double MT::Next() {
    // 52 random bits k give (2k + 1) / 2^53, an exact double in
    // [2^-53, 1 - 2^-53]: never 0, never 1.
    const std::uint64_t k = engine_() >> 12;
    return static_cast<double>(2 * k + 1) * 0x1p-53;
}

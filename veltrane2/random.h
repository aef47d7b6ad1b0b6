// Process-wide random numbers: one Mersenne Twister generator, installed once
// at start-up, serves every draw of a run, so that a fixed seed reproduces a
// run exactly. Every draw is a double strictly inside (0, 1).
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

// Raised when the generator layer is misused (no generator installed, or a
// subset draw asks for more elements than there are).
class Logic_error : public std::logic_error {
public:
    explicit Logic_error(const std::string& what) : std::logic_error(what) {}
};

// Base of every generator. Random::Next() on a plain object draws from the
// installed process-wide generator; a generator class overrides it with its
// own stream.
class Random {
public:
    Random() = default;
    virtual ~Random() = default;
    virtual double Next();

    // Installs `generator` as the process-wide generator. The object must
    // outlive every draw; Set does not take ownership.
    static void Set(Random& generator);
    // The installed generator, or nullptr before Set.
    static Random* RNG;
    // The next value of the process-wide generator.
    static double Raw();
};

// Mersenne Twister (the standard library's 64-bit engine), seeded from a
// double. Equal seeds give equal streams; distinct seeds give distinct
// engine seeds.
class MT : public Random {
public:
    explicit MT(double seed);
    double Next() override;

private:
    std::mt19937_64 engine_;
};

// Uniform draws on (0, 1), each the next value of the process-wide generator.
class Uniform : public Random {
public:
    double Next() override { return Random::Raw(); }
};

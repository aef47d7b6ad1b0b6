// Shared random generator and small helpers on probability vectors.
//
// Every random number of a run comes from one generator, a minimal standard
// multiplicative congruential generator (a = 16807, m = 2^31 - 1) behind a
// 32-entry Bays-Durham shuffle table. All threads share it; each draw takes
// `mutex_rng`, so a run with one thread is reproducible from its seed.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

namespace putils {

// The generator's state word; overwritten by initRandom before any draw.
extern long seed;

// Seeds the generator: the next draw refills the shuffle table from s
// (seeds 0 and 1 give the same sequence).
void initRandom(long s);

// Uniform draw in [4.656612875245797e-10, 0.99999988]; never 0, never 1.
double getRandom();

// floor(getRandom() * n) as an int: 0 .. n - 1 for n >= 1, 0 for n = 0.
int getRandom(int n);

// n consecutive draws of getRandom() into out[0 .. n - 1], taken under one
// hold of the lock: the same numbers, in the same order, as n single draws.
// A job that knows how many numbers it needs next takes them at once, so
// threads drawing many numbers do not queue on the lock for each of them.
void getRandom(double* out, int n);

// Weighted draw of an index of w with the uniform number u already drawn
// (as `sample` below, which draws u itself).
int sample(const std::vector<double>& w, double total, double u);

// Weighted draw of an index of w; `total` is the sum of the weights. Ties
// and rounding favour the last index. w must not be empty.
int sample(std::vector<double>& w, double total);

// Divides every element by the sum, unless the sum is exactly 0.
void normalise(std::vector<double>& v);

// Kullback-Leibler divergence of P from Q (natural logarithms) over the
// indices where both are positive.
double KLdistance(std::vector<double>& P, std::vector<double>& Q);

// Sum of p ln p over the positive elements (no minus sign).
double entropy(std::vector<double>& P);

// The current state word (not the user's seed once a draw has happened).
long getSeed();

// A fresh random (version 4) UUID in its 36-character text form. Uses its own
// generator and leaves the shared one untouched.
std::string getRandomID();

}  // namespace putils

// Guards the generator's state; statically initialised and never destroyed.
extern pthread_mutex_t mutex_rng;

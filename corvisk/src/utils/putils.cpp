/*
 * Draws uniform numbers from one process-wide generator and turns them into integers or weighted
 * indices, next to a few sums over probability vectors. initRandom only stores the negated seed;
 * its sign tells the next drawLocked to refill the shuffle table before it steps the state word.
 * Functions that draw or touch the state take the mutex themselves, so a caller must not already
 * hold it.
 */
#include "utils/putils.h"

#include "utils/lfile.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cmath>

pthread_mutex_t mutex_rng = PTHREAD_MUTEX_INITIALIZER;

namespace putils {

long seed = -123456789;

namespace {

constexpr long IA = 16807;
constexpr long IM = 2147483647;
constexpr long IQ = 127773;
constexpr long IR = 2836;
constexpr int NTAB = 32;
constexpr long NDIV = 1 + (IM - 1) / NTAB;
constexpr double AM = 1.0 / IM;
constexpr double RNMX = 1.0 - 1.2e-7;

// The shuffle table and its last output; iy == 0 means "not filled yet".
long iv[NTAB] = {0};
long iy = 0;

// One step of the congruential generator by Schrage's method.
inline long next(long x) {
    // Splits x so that the product stays below the modulus and fits 31 bits. With x = 127773, k is
    // 1 and the difference is 0 - 2836, which adding IM brings to 2147480811.
    long k = x / IQ;
    x = IA * (x - k * IQ) - IR * k;
    if (x < 0) x += IM;
    return x;
}

}  // namespace

void initRandom(long s) {
    pthread_mutex_lock(&mutex_rng);
    seed = -s;
    pthread_mutex_unlock(&mutex_rng);
}

namespace {

// One output of the generator; `mutex_rng` is held by the caller.
double drawLocked() {
    // After initRandom(5) the state is -5, so x starts at 5. The refill takes 40 steps and
    // discards the first 8, then fills the table from slot 31 down to 0.
    if (seed <= 0 || iy == 0) {
        long x = -seed;
        if (x <= 0) x = 1;
        for (int j = NTAB + 7; j >= 0; j--) {
            x = next(x);
            if (j < NTAB) iv[j] = x;
        }
        iy = iv[0];
        seed = x;
    }
    seed = next(seed);
    // The previous output picks the slot. NDIV is 67108864, so the largest iy, 2147483646, gives
    // 31 and the index stays inside the table.
    int j = (int)(iy / NDIV);
    iy = iv[j];
    iv[j] = seed;
    double temp = AM * iy;
    return temp > RNMX ? RNMX : temp;
}

}  // namespace

double getRandom() {
    pthread_mutex_lock(&mutex_rng);
    double r = drawLocked();
    pthread_mutex_unlock(&mutex_rng);
    return r;
}

void getRandom(double* out, int n) {
    pthread_mutex_lock(&mutex_rng);
    for (int k = 0; k < n; k++) out[k] = drawLocked();
    pthread_mutex_unlock(&mutex_rng);
}

int getRandom(int n) {
    return (int)std::floor(getRandom() * n);
}

int sample(std::vector<double>& w, double total) {
    // Drawn even when w has one element, so the number of draws does not depend on its size.
    double u = getRandom();
    return sample(w, total, u);
}

int sample(const std::vector<double>& w, double total, double u) {
    int size = (int)w.size();
    if (size == 1) return 0;
    double target = u * total;
    double sum = w[0];
    int i = 0;
    while (sum <= target) {
        i++;
        // The last index is returned without adding its weight, so a rounded total cannot run past
        // the end. With weights 0.2, 0.3, 0.5 and total 1, u = 0.4 gives 1 and u = 0.6 gives 2.
        if (i >= size - 1) return size - 1;
        sum += w[i];
    }
    return i;
}

void normalise(std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    if (sum != 0.0)
        for (double& x : v) x /= sum;
}

double KLdistance(std::vector<double>& P, std::vector<double>& Q) {
    corvisk_assert(P.size() == Q.size());
    double d = 0.0;
    for (size_t i = 0; i < P.size(); i++)
        if (Q[i] > 0 && P[i] > 0) d += P[i] * (std::log(P[i]) - std::log(Q[i]));
    return d;
}

double entropy(std::vector<double>& P) {
    double e = 0.0;
    for (double p : P)
        if (p > 0) e += p * std::log(p);
    return e;
}

long getSeed() {
    pthread_mutex_lock(&mutex_rng);
    long s = seed;
    pthread_mutex_unlock(&mutex_rng);
    return s;
}

std::string getRandomID() {
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

}  // namespace putils

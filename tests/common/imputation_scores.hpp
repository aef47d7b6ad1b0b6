// Scoring imputed genotypes against the truth of a simulated study: allele-1
// dosages of a GEN file, true allele-1 counts of a HAPS file, and the squared
// correlation between the two.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.hpp"

namespace scores {

// Calls visit(position, rest) for every line of a GEN or HAPS file (plain or
// gzip), `rest` reading the fields after the five leading ones.
template <class Visit>
void for_each_line(const std::string& path, Visit visit) {
    std::istringstream in(e2e::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, rs, a0, a1;
        long pos;
        f >> id >> rs >> pos >> a0 >> a1;
        visit(pos, f);
    }
}

// The values after the five leading fields of every line of a GEN file
// (plain or gzip), by position.
inline std::map<long, std::vector<double>> read_gen_values(const std::string& path) {
    std::map<long, std::vector<double>> out;
    for_each_line(path, [&](long pos, std::istringstream& f) {
        double v;
        std::vector<double>& d = out[pos];
        while (f >> v) d.push_back(v);
    });
    return out;
}

// Allele-1 dosage P(AB) + 2 P(BB) per individual of every site of a GEN
// file, by position.
inline std::map<long, std::vector<double>> read_gen_dosages(const std::string& path) {
    std::map<long, std::vector<double>> out;
    for (const auto& [pos, v] : read_gen_values(path)) {
        std::vector<double>& d = out[pos];
        for (std::size_t k = 0; k + 2 < v.size(); k += 3) d.push_back(v[k + 1] + 2 * v[k + 2]);
    }
    return out;
}

// Allele-1 count per individual (the sum of its two codes), by position,
// from a HAPS file (plain or gzip).
inline std::map<long, std::vector<int>> read_haps_counts(const std::string& path) {
    std::map<long, std::vector<int>> out;
    for_each_line(path, [&](long pos, std::istringstream& f) {
        int x, y;
        std::vector<int>& t = out[pos];
        while (f >> x >> y) t.push_back(x + y);
    });
    return out;
}

// Pooled squared correlation of pairs (x, y); 0 when either side is constant.
struct accumulator {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void add(double x, double y) {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    double r2() const {
        const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
        return vx > 0 && vy > 0 ? cov * cov / (vx * vy) : 0.0;
    }
};

}  // namespace scores

// Generators and small panels for the tests of the copying-state choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data.h"

namespace state_fixture {

// A generator that returns a fixed list of values (then fails the test by
// throwing) and counts the draws taken.
class scripted : public Random {
public:
    explicit scripted(std::vector<double> values) : values_(std::move(values)) {}
    double Next() override {
        if (used >= values_.size()) throw std::runtime_error("the script of draws ran out");
        return values_[used++];
    }
    std::size_t used = 0;

private:
    std::vector<double> values_;
};

// Counts the draws of a seeded generator.
class counting : public Random {
public:
    explicit counting(double seed) : engine_(seed) {}
    double Next() override {
        ++used;
        return engine_.Next();
    }
    std::size_t used = 0;

private:
    MT engine_;
};

// Installs `generator` for one scope.
struct installed {
    explicit installed(Random& generator) { Random::Set(generator); }
    ~installed() { Random::RNG = nullptr; }
};

// Panel sizes and K of a run object whose site table a test fills.
inline void panels(data& run, int p0, int inds1, int haps1, int inds2, int haps2) {
    run.n_haps_panel0 = p0;
    run.n_inds_panel1 = inds1;
    run.n_haps_panel1 = haps1;
    run.n_inds_panel2 = inds2;
    run.n_haps_panel2 = haps2;
    run.type_bound = p0 + haps1 > 0 ? 3 : 4;
    run.cond_states.assign(2, std::vector<int>(8, 0));
    run.state_draws.assign(8, 0);
}

// Appends a site of `type` at `position` whose haplotypes per panel are the
// given strings of '0' / '1' ("" where the panel lacks the site).
inline snp& add_site(data& run, long position, int type, const std::string& p0, const std::string& p1,
                     const std::string& p2) {
    snp s;
    s.type = s.hap_type = type;
    s.haps.assign(3, {});
    const std::string* rows[3] = {&p0, &p1, &p2};
    for (std::size_t p = 0; p < 3; ++p)
        for (const char ch : *rows[p]) s.haps[p].push_back(static_cast<std::uint8_t>(ch - '0'));
    return run.snps.emplace(position, s)->second;
}

// The chosen states as "panel:row" words.
inline std::vector<std::string> states(const data& run, int K) {
    std::vector<std::string> out;
    for (int m = 0; m < K; ++m)
        out.push_back(std::to_string(run.cond_states[0][static_cast<std::size_t>(m)]) + ":" +
                      std::to_string(run.cond_states[1][static_cast<std::size_t>(m)]));
    return out;
}

}  // namespace state_fixture

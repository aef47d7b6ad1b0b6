// The pass by blocks in whole runs at the shape that takes it: thousands of
// reference haplotypes, every one of them a copying state ("-k_hap" at the
// panel size), which the example never reaches. A run in this process goes
// from the files to the result files as the program does; the only
// difference between the two runs compared is the bound of the pass's
// choice (panel0_blocks::states_per_group), so that the same states go
// through the pass state by state. The pass draws no random numbers, so both
// runs take the same states and draws, and their results differ only by
// rounding. The same run by blocks with the wide paths on and off gives the
// same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "random.h"
#include "run/command_line.h"
#include "wide_paths.hpp"

namespace {

constexpr int n_ref = 2000, n_study = 10, n_sites = 240, every_typed = 3;

// Reference and study haplotypes copied from a few dozen founders, each
// switching founder now and then and carrying a rare new mutation: a panel
// whose rows fall into some dozens of distinct haplotypes over a block of
// anchors, as real ones do. Study individuals are typed (hard calls) at
// every third site.
void write_inputs(const e2e::TempDir& dir) {
    std::mt19937 rng(17);
    constexpr int founders = 30;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<int>> founder(founders, std::vector<int>(n_sites));
    for (int s = 0; s < n_sites; ++s) {
        const double p = s % 5 == 0 ? 0.05 : 0.35;  // some rare alleles
        for (auto& f : founder) f[static_cast<std::size_t>(s)] = u(rng) < p;
    }
    const auto haplotype = [&] {
        std::vector<int> h(n_sites);
        int f = static_cast<int>(rng() % founders);
        for (int s = 0; s < n_sites; ++s) {
            if (u(rng) < 0.001) f = static_cast<int>(rng() % founders);
            h[static_cast<std::size_t>(s)] = founder[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)] ^
                                             (u(rng) < 0.0002);
        }
        return h;
    };
    std::vector<std::vector<int>> ref, study;
    for (int h = 0; h < n_ref; ++h) ref.push_back(haplotype());
    for (int h = 0; h < 2 * n_study; ++h) study.push_back(haplotype());
    const auto position = [](int s) { return 10000 + 1000 * s; };
    std::string hap, legend = "id position a0 a1\n", gen;
    for (int s = 0; s < n_sites; ++s) {
        const std::size_t k = static_cast<std::size_t>(s);
        for (int h = 0; h < n_ref; ++h) {
            hap += ref[static_cast<std::size_t>(h)][k] ? '1' : '0';
            hap += h + 1 < n_ref ? ' ' : '\n';
        }
        legend += "rs" + std::to_string(s) + " " + std::to_string(position(s)) + " A G\n";
        if (s % every_typed != 0) continue;
        gen += "snp" + std::to_string(s) + " rs" + std::to_string(s) + " " + std::to_string(position(s)) + " A G";
        for (int i = 0; i < n_study; ++i) {
            const int g = study[2 * static_cast<std::size_t>(i)][k] + study[2 * static_cast<std::size_t>(i) + 1][k];
            gen += g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1";
        }
        gen += "\n";
    }
    e2e::write_file(dir.file("ref.hap"), hap);
    e2e::write_file(dir.file("ref.legend"), legend);
    e2e::write_file(dir.file("study.gen"), gen);
    e2e::write_file(dir.file("map.txt"), "position rate cM\n10000 1.0 0\n" + std::to_string(position(n_sites - 1)) +
                                             " 0 0.5\n");
}

// One whole run in this process, as the program's entry runs it, writing
// its results under `name`. `states_by_group`: the bound of the pass's
// choice (panel0_blocks::states_per_group), HUGE_VAL for the pass state by
// state.
struct whole_run {
    whole_run(const e2e::TempDir& dir, const std::string& name, double states_by_group) {
        const std::vector<std::string> words{
            "veltrane2", "-g", dir.file("study.gen"), "-h", dir.file("ref.hap"), "-l", dir.file("ref.legend"),
            "-m", dir.file("map.txt"), "-int", "10000", "249000", "-k_hap", std::to_string(n_ref), "-k", "20",
            "-iter", "5", "-burnin", "2", "-o", dir.file(name)};
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        MT generator(0.3);
        Random::Set(generator);
        parameters p;
        scan_command_line(static_cast<int>(argv.size()), argv.data(), p);
        derive_output_names(p);
        run->params = p;
        run->summary_log.open(p.r);
        run->warnings_log.open(p.w);
        run->sparse_imp.blocks.states_per_group = states_by_group;
        testing::internal::CaptureStdout();
        try {
            run->vazuri();
        } catch (const run_end& end) {
            status = end.status;
        }
        out = testing::internal::GetCapturedStdout();
        Random::RNG = nullptr;
        run->summary_log.close();
        run->warnings_log.close();
        EXPECT_TRUE(run->sites_frozen);
        for (const snp& s : run->sites) {
            sums.insert(sums.end(), s.gt_sums.values().begin(), s.gt_sums.values().end());
            for (const auto& rows : s.selfcheck_gt_sums)
                sums.insert(sums.end(), rows.values().begin(), rows.values().end());
        }
    }

    std::unique_ptr<data> run = std::make_unique<data>();
    int status = 0;
    std::string out;
    std::vector<double> sums;  // every site's summed genotype probabilities, self-check ones too
};

// The result files a run writes, by the suffix of its "-o" name.
const char* const results[] = {"", "_info", "_info_by_sample"};

// Two texts agree field by field, numbers within one step of their last
// printed digit (0.001); returns how many numbers differ at all.
int compare_printed(const std::string& expected, const std::string& got, const std::string& what) {
    std::istringstream a(expected), b(got);
    std::string la, lb;
    int line = 0, differing = 0;
    while (std::getline(a, la)) {
        ++line;
        if (!std::getline(b, lb)) {
            ADD_FAILURE() << what << ": line " << line << " missing";
            return differing;
        }
        std::istringstream fa(la), fb(lb);
        std::string x, y;
        while (fa >> x) {
            if (!(fb >> y)) {
                ADD_FAILURE() << what << ", line " << line << ": fewer fields";
                break;
            }
            if (x == y) continue;
            char *ex = nullptr, *ey = nullptr;
            const double vx = std::strtod(x.c_str(), &ex), vy = std::strtod(y.c_str(), &ey);
            EXPECT_TRUE(*ex == '\0' && *ey == '\0' && std::fabs(vx - vy) <= 1.001e-3)
                << what << ", line " << line << ": " << x << " and " << y;
            ++differing;
        }
        EXPECT_FALSE(fb >> y) << what << ", line " << line << ": more fields";
    }
    EXPECT_FALSE(std::getline(b, lb)) << what << ": more lines";
    return differing;
}

class Panel0BlocksRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new e2e::TempDir;
        write_inputs(*dir);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static e2e::TempDir* dir;
};
e2e::TempDir* Panel0BlocksRun::dir = nullptr;

}  // namespace

TEST_F(Panel0BlocksRun, AgreesWithThePassStateByState) {
    const whole_run blocks(*dir, "blocks", panel0_blocks{}.states_per_group);
    ASSERT_EQ(0, blocks.status) << blocks.out;
    // The program's own choice at this shape: by blocks, over the whole
    // panel, with more groups per block than one vector of eight holds.
    const sparse_imputation& x = blocks.run->sparse_imp;
    ASSERT_TRUE(x.ready);
    ASSERT_TRUE(x.blocks.ready);
    EXPECT_EQ(static_cast<std::size_t>(n_ref), x.blocks.state_rows.size());
    EXPECT_GE(x.blocks.blocks, 4u);
    EXPECT_GT(x.blocks.max_groups, 8u);

    const whole_run states(*dir, "states", HUGE_VAL);
    ASSERT_EQ(0, states.status) << states.out;
    ASSERT_TRUE(states.run->sparse_imp.ready);
    ASSERT_FALSE(states.run->sparse_imp.blocks.ready);

    // The sums the results are printed from, up to rounding ...
    ASSERT_EQ(states.sums.size(), blocks.sums.size());
    ASSERT_GT(blocks.sums.size(), static_cast<std::size_t>(n_sites * n_study));
    for (std::size_t k = 0; k < blocks.sums.size(); ++k)
        ASSERT_NEAR(states.sums[k], blocks.sums[k], 1e-11) << "sum " << k;
    // ... so the printed results, up to the last digit of a value that lies
    // on a rounding boundary.
    for (const std::string suffix : results) {
        const std::string expected = e2e::read_file(dir->file("states" + suffix));
        ASSERT_FALSE(expected.empty()) << suffix;
        EXPECT_LE(compare_printed(expected, e2e::read_file(dir->file("blocks" + suffix)), "blocks" + suffix), 5);
    }
}

TEST_F(Panel0BlocksRun, WideAndPortablePathsGiveTheSameBits) {
    if (!use_wide_vectors(true)) GTEST_SKIP() << "no AVX-512 (or a build without the fast paths)";
    const wide_paths_back_on on_exit;
    const whole_run wide(*dir, "wide", panel0_blocks{}.states_per_group);
    use_wide_vectors(false);
    const whole_run portable(*dir, "portable", panel0_blocks{}.states_per_group);
    ASSERT_EQ(0, wide.status) << wide.out;
    ASSERT_EQ(0, portable.status) << portable.out;
    ASSERT_TRUE(wide.run->sparse_imp.blocks.ready);
    ASSERT_TRUE(portable.run->sparse_imp.blocks.ready);
    EXPECT_TRUE(same_bits(portable.sums, wide.sums));
    for (const std::string suffix : results)
        EXPECT_TRUE(e2e::same_file(dir->file("portable" + suffix), dir->file("wide" + suffix))) << suffix;
}

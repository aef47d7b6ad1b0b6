// veltrane2 imputes the simulated example study end to end: 200 reference
// haplotypes, 60 study individuals typed (unphased, 1% missing calls) at a
// third of the 1,500 sites. Untyped sites are scored against the true
// genotypes and against veltrane4 on the same data; typed sites echo the
// input calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "imputation_scores.hpp"
#include "input_edits.hpp"

namespace {

const std::string kData = std::string(SOURCE_DIR) + "/example/data/";
const std::string kVeltrane4 = std::string(PROGRAM_PATH).substr(0, std::string(PROGRAM_PATH).rfind("/veltrane2/")) +
                               "/veltrane4/veltrane4";

struct untyped_scores {
    scores::accumulator imputed, frequency_guess;
};

// Pooled r2 of the dosages at the sites of `truth` absent from `typed` and
// polymorphic in the study, and of the guess 2 x (true study frequency).
untyped_scores score_untyped(const std::map<long, std::vector<double>>& dosages,
                             const std::map<long, std::vector<int>>& truth,
                             const std::map<long, std::vector<int>>& typed) {
    untyped_scores s;
    for (const auto& [pos, counts] : truth) {
        if (typed.count(pos)) continue;
        double freq = 0;
        for (int c : counts) freq += c;
        freq /= 2.0 * static_cast<double>(counts.size());
        if (freq == 0 || freq == 1) continue;
        const auto it = dosages.find(pos);
        EXPECT_TRUE(it != dosages.end()) << "no imputed line at " << pos;
        if (it == dosages.end() || it->second.size() != counts.size()) continue;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            s.imputed.add(it->second[i], counts[i]);
            s.frequency_guess.add(2 * freq, counts[i]);
        }
    }
    return s;
}

TEST(Veltrane2Accuracy, SimulatedStudyIsImputedLikeThePrephasedProgram) {
    e2e::TempDir dir;
    // A short chain keeps the run to seconds (also under the sanitizers).
    const e2e::Result v2 = e2e::run({PROGRAM_PATH, "-g", kData + "sim_study.gen", "-sample_g", kData + "sim_study.sample",
                                     "-h", kData + "sim_ref.hap.gz", "-l", kData + "sim_ref.legend", "-m",
                                     kData + "sim.map", "-int", "1000000", "2500000", "-iter", "5", "-burnin", "2",
                                     "-k", "30", "-seed", "7", "-o", dir.file("v2")});
    ASSERT_EQ(0, v2.status) << v2.out;
    const e2e::Result v4 = e2e::run({kVeltrane4, "-h", kData + "sim_ref.hap.gz", "-l", kData + "sim_ref.legend", "-g",
                                     kData + "sim_study_typed.haps", "-m", kData + "sim.map", "-int", "1000000",
                                     "2500000", "-no_maf_align", "-o", dir.file("v4")});
    ASSERT_EQ(0, v4.status) << v4.out;

    const auto truth = scores::read_haps_counts(kData + "sim_truth.haps.gz");
    const auto typed = scores::read_haps_counts(kData + "sim_study_typed.haps");
    const auto imputed = scores::read_gen_dosages(dir.file("v2"));

    // One line per site of the interval, 60 individuals each.
    ASSERT_EQ(truth.size(), imputed.size());
    for (const auto& [pos, dosage] : imputed) {
        ASSERT_TRUE(truth.count(pos)) << pos;
        ASSERT_EQ(60u, dosage.size()) << pos;
    }

    // Typed sites: the input probabilities as stored; a missing call (0 0 0
    // in the file) is stored as even odds and written 0.333 three times.
    const auto input = scores::read_gen_values(kData + "sim_study.gen");
    const auto written = scores::read_gen_values(dir.file("v2"));
    ASSERT_EQ(500u, input.size());
    int missing = 0;
    for (auto [pos, values] : input) {
        for (std::size_t k = 0; k + 2 < values.size(); k += 3)
            if (values[k] + values[k + 1] + values[k + 2] == 0) {
                values[k] = values[k + 1] = values[k + 2] = 0.333;
                ++missing;
            }
        EXPECT_EQ(values, written.at(pos)) << "typed site " << pos;
    }
    EXPECT_EQ(268, missing);

    const untyped_scores s2 = score_untyped(imputed, truth, typed);
    const untyped_scores s4 = score_untyped(scores::read_gen_dosages(dir.file("v4.gen")), truth, typed);
    std::printf("r2 untyped: veltrane2 %.4f, veltrane4 %.4f, frequency guess %.4f (%g genotypes)\n",
                s2.imputed.r2(), s4.imputed.r2(), s2.frequency_guess.r2(), s2.imputed.n);
    EXPECT_GT(s2.imputed.n, 30000);
    EXPECT_GT(s2.imputed.r2(), s2.frequency_guess.r2() + 0.3);
    EXPECT_GT(s2.imputed.r2(), s4.imputed.r2() - 0.02);
}

// A study in which no individual needs an update (every call homozygous
// and present) is still read by the copying model: with all 8 reference
// haplotypes as states and the study haplotypes fixed by the calls, each
// untyped site's probabilities are the exact posterior of the haploid
// copying model, worked out for this fixture by a separate forward-backward
// computation (theta for 8 states, map 0.02 cM over 16 kb).
TEST(Veltrane2Accuracy, StudyWithoutUpdatesIsImputedFromItsCalls) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("ref.hap"),
                    "1 1 1 0 0 1 0 0\n1 1 0 0 0 1 1 0\n0 0 0 0 0 0 0 1\n1 1 0 0 1 1 0 0\n1 1 1 0 1 1 0 1\n"
                    "0 0 0 1 0 1 1 0\n0 0 0 0 0 1 1 1\n1 0 0 1 1 0 1 1\n0 1 0 0 0 0 0 0\n1 1 0 0 1 0 0 1\n"
                    "1 0 1 1 0 0 1 1\n0 0 0 1 0 0 0 0\n1 1 0 1 1 1 0 0\n0 0 0 0 1 1 1 0\n1 0 1 0 0 1 0 0\n");
    std::string legend = "id position a0 a1\n";
    for (int i = 0; i < 15; ++i) legend += "rs" + std::to_string(i) + " " + std::to_string(1000 * (i + 1)) + " A G\n";
    e2e::write_file(dir.file("ref.legend"), legend);
    e2e::write_file(dir.file("map.txt"), "position rate cM\n0 1 0\n16000 1 0.02\n");
    // Individual 1 carries two copies of allele 1 at 6, 9 and 10 kb;
    // individual 2 none anywhere.
    const std::vector<long> typed_kb{1, 3, 4, 6, 7, 9, 10, 12, 13, 15};
    std::string study;
    for (const long kb : typed_kb) {
        const bool two = kb == 6 || kb == 9 || kb == 10;
        study += "s rs" + std::to_string(kb - 1) + " " + std::to_string(1000 * kb) + " A G " +
                 (two ? "0 0 1" : "1 0 0") + " 1 0 0\n";
    }
    e2e::write_file(dir.file("s.gen"), study);
    const e2e::Result r = e2e::run({PROGRAM_PATH, "-g", dir.file("s.gen"), "-h", dir.file("ref.hap"), "-l",
                                    dir.file("ref.legend"), "-m", dir.file("map.txt"), "-int", "0", "20000",
                                    "-iter", "5", "-burnin", "1", "-selfcheck", "0", "-seed", "3", "-o",
                                    dir.file("out")});
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<std::string> untyped{
        "--- rs1 2000 A G 0.506 0.411 0.083 0.481 0.425 0.094",
        "--- rs4 5000 A G 0.883 0.113 0.004 0.049 0.345 0.606",
        "--- rs7 8000 A G 0.391 0.469 0.141 0.548 0.385 0.068",
        "--- rs10 11000 A G 0.299 0.496 0.205 0.003 0.110 0.886",
        "--- rs13 14000 A G 0.420 0.456 0.124 0.274 0.499 0.227"};
    std::vector<std::string> written;
    for (const std::string& line : edits::lines(e2e::read_file(dir.file("out"))))
        if (line.rfind("---", 0) == 0) written.push_back(line);
    EXPECT_EQ(untyped, written);

    // With -pgs the typed sites hold each individual's leave-one-out
    // probabilities, which only its own sweeps compute: such individuals are
    // updated, so none is written as a certain "1 0 0" (as one never updated
    // was, whatever its calls).
    const e2e::Result pgs = e2e::run({PROGRAM_PATH, "-g", dir.file("s.gen"), "-h", dir.file("ref.hap"), "-l",
                                      dir.file("ref.legend"), "-m", dir.file("map.txt"), "-int", "0", "20000",
                                      "-iter", "5", "-burnin", "1", "-selfcheck", "0", "-seed", "3", "-pgs", "-o",
                                      dir.file("pgs")});
    ASSERT_EQ(0, pgs.status) << pgs.out;
    const auto values = scores::read_gen_values(dir.file("pgs"));
    for (const long kb : typed_kb) {
        const std::vector<double>& v = values.at(1000 * kb);
        for (std::size_t k = 0; k < v.size(); k += 3)
            EXPECT_FALSE(v[k] == 1 && v[k + 1] == 0 && v[k + 2] == 0) << kb << " kb, individual " << k / 3 + 1;
    }
}

// Without a reference panel the study sites are the top level of the
// model: a haploid individual's missing call is redrawn there in every
// iteration. Four of six haplotypes carry allele 1 throughout, and the sixth
// (missing at 4 kb) matches them elsewhere, so its draws there are nearly
// all allele 1 (the posterior is 0.95); a call never redrawn kept its first
// guess and counted no draw at all, writing "1 0 0".
TEST(Veltrane2Accuracy, StudyOnlyHaploidMissingCallsAreRedrawn) {
    e2e::TempDir dir;
    std::string study;
    for (int kb = 1; kb <= 6; ++kb)
        study += "s" + std::to_string(kb) + " rs" + std::to_string(kb) + " " + std::to_string(1000 * kb) +
                 " A G 1 0 0 1 0 0 0 0 1 0 0 1 0 0 1 " + (kb == 4 ? "0 0 0" : "0 0 1") + "\n";
    e2e::write_file(dir.file("s.gen"), study);
    e2e::write_file(dir.file("map.txt"), "position rate cM\n500 1 0\n20000 1 0.0195\n");
    const e2e::Result r = e2e::run({PROGRAM_PATH, "-g", dir.file("s.gen"), "-haploid_g", "-m", dir.file("map.txt"),
                                    "-int", "500", "20000", "-iter", "30", "-burnin", "3", "-seed", "1", "-mc_vazuri",
                                    "-pgs_miss", "-o", dir.file("out")});
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<double> at4 = scores::read_gen_values(dir.file("out")).at(4000);
    ASSERT_EQ(18u, at4.size());
    EXPECT_GT(at4[17], 0.8);
    EXPECT_NEAR(1.0, at4[15] + at4[17], 0.0015);
}

// With -mc_vazuri and -pgs_miss a missing call is written as the shares of
// the stored iterations (here 3 of 5) whose draw gave each genotype, so
// every value is a multiple of 1/3 and the three sum to 1; draws of the
// burn-in must not count. Diploid individuals draw in the diploid sampler,
// -haploid_g ones in the haploid one.
TEST(Veltrane2Accuracy, MonteCarloCountsAtMissingCallsCoverTheStoredIterations) {
    const auto input = scores::read_gen_values(kData + "sim_study.gen");
    for (const bool haploid : {false, true}) {
        SCOPED_TRACE(haploid ? "-haploid_g" : "diploid");
        e2e::TempDir dir;
        std::vector<std::string> args{PROGRAM_PATH, "-g", kData + "sim_study.gen", "-sample_g",
                                      kData + "sim_study.sample", "-h", kData + "sim_ref.hap.gz", "-l",
                                      kData + "sim_ref.legend", "-m", kData + "sim.map", "-int", "1000000", "2500000",
                                      "-iter", "5", "-burnin", "2", "-k", "10", "-seed", "7", "-mc_vazuri", "-pgs_miss",
                                      "-o", dir.file("mc")};
        if (haploid) args.push_back("-haploid_g");
        const e2e::Result r = e2e::run(args);
        ASSERT_EQ(0, r.status) << r.out;
        const auto written = scores::read_gen_values(dir.file("mc"));
        int missing = 0;
        for (const auto& [pos, values] : input)
            for (std::size_t k = 0; k + 2 < values.size(); k += 3) {
                if (values[k] + values[k + 1] + values[k + 2] != 0) continue;
                ++missing;
                const std::vector<double>& out = written.at(pos);
                double sum = 0;
                for (std::size_t g = 0; g < 3; ++g) {
                    const double thirds = out[k + g] * 3;
                    EXPECT_NEAR(thirds, std::round(thirds), 0.002) << pos << " individual " << k / 3;
                    sum += out[k + g];
                }
                EXPECT_NEAR(1.0, sum, 0.0015) << pos << " individual " << k / 3;
                if (haploid) {
                    EXPECT_EQ(0.0, out[k + 1]) << pos;
                }
            }
        EXPECT_EQ(268, missing);
    }
}

}  // namespace

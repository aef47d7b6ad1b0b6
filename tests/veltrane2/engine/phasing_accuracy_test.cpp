// Phasing on the example's simulated study (true haplotypes known), typed at
// the sites of the first 300 kb: the phased haplotypes file reproduces every
// called genotype, its switch error rate against the truth is small, and the
// file is read as written by veltrane2's own "-known_haps_g" (which then keeps
// the typed phase and phases the untyped sites against it) and by
// veltrane4's "-g".
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "input_edits.hpp"

namespace {

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

// The rows of a HAPS or GEN file by position, each split on blanks.
std::map<long, std::vector<std::string>> rows_by_position(const std::string& text) {
    std::map<long, std::vector<std::string>> rows;
    for (auto& row : edits::rows_of(text))
        if (row.size() >= 5) rows[std::stol(row[2])] = std::move(row);
    return rows;
}

// Switch errors of phased haplotypes against the truth: per individual, at
// the heterozygous sites where the phased genotype is the true one, a switch
// is a change of which phased haplotype carries the true first allele from
// one such site to the next.
struct switch_count {
    long switches = 0, opportunities = 0;
    double rate() const { return opportunities ? static_cast<double>(switches) / opportunities : 0.0; }
};

switch_count count_switches(const std::map<long, std::vector<std::string>>& phased,
                            const std::map<long, std::vector<std::string>>& truth, std::size_t n) {
    switch_count c;
    for (std::size_t i = 0; i < n; ++i) {
        int last = -1;
        long hets = 0;
        for (const auto& [position, row] : phased) {
            const auto t = truth.find(position);
            if (t == truth.end()) continue;
            const int h0 = std::stoi(row[5 + 2 * i]), h1 = std::stoi(row[6 + 2 * i]);
            const int t0 = std::stoi(t->second[5 + 2 * i]), t1 = std::stoi(t->second[6 + 2 * i]);
            if (t0 == t1 || h0 + h1 != t0 + t1) continue;
            const int follows = h0 == t0;
            if (last >= 0 && follows != last) ++c.switches;
            last = follows;
            ++hets;
        }
        if (hets > 1) c.opportunities += hets - 1;
    }
    return c;
}

const std::vector<std::string> panels = {"-h", example + "sim_ref.hap.gz", "-l", example + "sim_ref.legend",
                                         "-m", example + "sim.map", "-int", "1000000", "1300000"};

// One "-phase" run of the study, shared by the tests below.
class PhasingAccuracy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new e2e::TempDir;
        std::vector<std::string> argv = {PROGRAM_PATH, "-g", example + "sim_study.gen", "-sample_g",
                                         example + "sim_study.sample"};
        argv.insert(argv.end(), panels.begin(), panels.end());
        argv.insert(argv.end(), {"-phase", "-seed", "7", "-o", dir->file("run")});
        result = new e2e::Result(e2e::run(argv, dir->path()));
    }
    static void TearDownTestSuite() {
        delete result;
        delete dir;
    }
    static e2e::TempDir* dir;
    static e2e::Result* result;
};

e2e::TempDir* PhasingAccuracy::dir = nullptr;
e2e::Result* PhasingAccuracy::result = nullptr;

constexpr std::size_t n_study = 60;

}  // namespace

TEST_F(PhasingAccuracy, PhasedStudyKeepsTheCallsAndFollowsTheTruth) {
    ASSERT_EQ(0, result->status) << result->out;
    EXPECT_TRUE(e2e::contains(result->out, "\n-generating consensus haplotype estimates (minimizing switch error)\n"));
    const auto phased = rows_by_position(e2e::read_file(dir->file("run_haps")));
    const auto calls = rows_by_position(e2e::read_file(example + "sim_study.gen"));
    const auto truth = rows_by_position(e2e::read_file(example + "sim_truth.haps.gz"));

    // One line per typed site of the interval, labels as in the study panel.
    std::size_t typed = 0;
    for (const auto& [position, row] : calls) typed += position >= 1000000 && position <= 1300000;
    ASSERT_GT(typed, 50u);
    EXPECT_EQ(typed, phased.size());
    long missing = 0;
    for (const auto& [position, row] : phased) {
        SCOPED_TRACE(position);
        ASSERT_EQ(5 + 2 * n_study, row.size());
        ASSERT_EQ(1u, calls.count(position));
        const std::vector<std::string>& gen = calls.at(position);
        EXPECT_EQ(gen[3], row[3]);
        EXPECT_EQ(gen[4], row[4]);
        for (std::size_t i = 0; i < n_study; ++i) {
            const std::string& a = row[5 + 2 * i];
            const std::string& b = row[6 + 2 * i];
            ASSERT_TRUE((a == "0" || a == "1") && (b == "0" || b == "1")) << "individual " << i + 1;
            // The hard call of the input (1 in one of the three columns).
            int call = -1;
            for (int g = 0; g < 3; ++g)
                if (gen[5 + 3 * i + g] == "1") call = g;
            if (call < 0) {
                ++missing;
                continue;
            }
            EXPECT_EQ(call, std::stoi(a) + std::stoi(b)) << "individual " << i + 1;
        }
    }
    EXPECT_GT(missing, 0);

    const switch_count c = count_switches(phased, truth, n_study);
    std::printf("switch error rate %.4f (%ld switches in %ld opportunities, %zu typed sites, %zu individuals)\n",
                c.rate(), c.switches, c.opportunities, phased.size(), n_study);
    EXPECT_GT(c.opportunities, 500);
    EXPECT_LT(c.rate(), 0.05);
}

TEST_F(PhasingAccuracy, PhasedFileReadsBackAsKnownHaplotypesAndIntoVeltrane4) {
    ASSERT_EQ(0, result->status) << result->out;
    const std::string haps = dir->file("run_haps");
    const auto phased = rows_by_position(e2e::read_file(haps));

    // Every individual phase-known at every typed site: the typed lines come
    // back unchanged and the untyped sites are phased against them.
    std::vector<std::string> argv = {PROGRAM_PATH, "-g", example + "sim_study.gen", "-sample_g",
                                     example + "sim_study.sample", "-known_haps_g", haps};
    argv.insert(argv.end(), panels.begin(), panels.end());
    // Fewer states and iterations keep the ordered-pair sweeps short.
    argv.insert(argv.end(), {"-phase", "-seed", "7", "-k", "30", "-iter", "12", "-burnin", "4", "-o", dir->file("back")});
    const e2e::Result back = e2e::run(argv, dir->path());
    ASSERT_EQ(0, back.status) << back.out;
    EXPECT_TRUE(
        e2e::contains(back.out, "\n-generating consensus haplotype estimates (relative to fixed input haps)\n"));
    const auto again = rows_by_position(e2e::read_file(dir->file("back_haps")));
    const auto truth = rows_by_position(e2e::read_file(example + "sim_truth.haps.gz"));
    std::size_t untyped = 0;
    for (const auto& [position, row] : again) {
        const auto first = phased.find(position);
        if (first != phased.end())
            EXPECT_EQ(first->second, row) << position;
        else
            ++untyped;
    }
    EXPECT_EQ(phased.size() + untyped, again.size());
    EXPECT_GT(untyped, phased.size());
    const switch_count c = count_switches(again, truth, n_study);
    std::printf("with the untyped sites phased against it: switch error rate %.4f (%zu sites)\n", c.rate(),
                again.size());
    EXPECT_LT(c.rate(), 0.05);

    // veltrane4 reads the study haplotypes and gives their allele counts back
    // at the typed sites.
    const e2e::Result v4 = e2e::run({VELTRANE4_PATH, "-h", example + "sim_ref.hap.gz", "-l",
                                     example + "sim_ref.legend", "-g", haps, "-m", example + "sim.map", "-int",
                                     "1000000", "1300000", "-no_maf_align", "-o", dir->file("v4")});
    ASSERT_EQ(0, v4.status) << v4.out;
    const auto imputed = rows_by_position(e2e::read_file(dir->file("v4.gen")));
    for (const auto& [position, row] : phased) {
        SCOPED_TRACE(position);
        ASSERT_EQ(1u, imputed.count(position));
        const std::vector<std::string>& gen = imputed.at(position);
        ASSERT_EQ(5 + 3 * n_study, gen.size());
        for (std::size_t i = 0; i < n_study; ++i) {
            const int copies = std::stoi(row[5 + 2 * i]) + std::stoi(row[6 + 2 * i]);
            EXPECT_DOUBLE_EQ(1.0, std::stod(gen[5 + 3 * i + copies])) << "individual " << i + 1;
        }
    }
}

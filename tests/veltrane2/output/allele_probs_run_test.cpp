// The allele probabilities file of whole runs on the example's region: with
// "-phase" every line holds two values per study individual (all of known
// phase) and the typed sites show the known alleles; without "-phase" the
// typed sites, whose probabilities such a run does not keep, show "-".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "input_edits.hpp"

namespace {

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

using edits::fields_of;

e2e::Result run_with(const e2e::TempDir& dir, const std::string& out, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {PROGRAM_PATH, "-h", example + "sim_ref.hap.gz", "-l", example + "sim_ref.legend",
                                     "-known_haps_g", example + "sim_study_typed.haps", "-m", example + "sim.map",
                                     "-int", "1000000", "1200000", "-o", out, "-iter", "6", "-burnin", "2",
                                     "-seed", "5", "-print_allele_probs"};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::run(args, dir.path());
}

TEST(AlleleProbsRun, TypedSitesShowTheKnownAllelesWithPhaseAndPlaceholdersWithout) {
    e2e::TempDir dir;
    std::map<long, std::vector<std::string>> known;  // typed site -> the 120 known alleles
    for (const auto& line : edits::lines(e2e::read_file(example + "sim_study_typed.haps"))) {
        const auto f = fields_of(line);
        known[std::stol(f.at(2))] = std::vector<std::string>(f.begin() + 5, f.end());
    }

    const auto phased = run_with(dir, "phased", {"-phase"});
    ASSERT_EQ(phased.status, 0) << phased.out;
    std::size_t typed = 0, untyped = 0;
    for (const auto& line : edits::lines(e2e::read_file(dir.file("phased_allele_probs")))) {
        const auto f = fields_of(line);
        ASSERT_EQ(f.size(), 5u + 120u) << line;
        const long position = std::stol(f[2]);
        const std::vector<std::string> values(f.begin() + 5, f.end());
        if (known.count(position)) {
            ++typed;
            EXPECT_EQ(values, known[position]) << "site " << position;
        } else {
            ++untyped;
            for (const auto& v : values) {
                const double p = std::stod(v);
                EXPECT_TRUE(p >= 0.0 && p <= 1.0) << v;
            }
        }
    }
    EXPECT_GT(typed, 0u);
    EXPECT_GT(untyped, 0u);

    const auto unphased = run_with(dir, "unphased", {});
    ASSERT_EQ(unphased.status, 0) << unphased.out;
    const auto lines = edits::lines(e2e::read_file(dir.file("unphased_allele_probs")));
    EXPECT_EQ(lines.size(), typed);  // the typed sites alone
    for (const auto& line : lines) {
        const auto f = fields_of(line);
        ASSERT_EQ(f.size(), 5u + 120u) << line;
        EXPECT_TRUE(known.count(std::stol(f[2])));
        EXPECT_EQ(std::vector<std::string>(f.begin() + 5, f.end()), std::vector<std::string>(120, "-"));
    }
}

}  // namespace

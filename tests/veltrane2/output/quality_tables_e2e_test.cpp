// The info table, the per-sample table and the accuracy block of one run on
// the example's simulated data, against each other, against the imputed
// genotype file and against the study input: the same sites as the genotype
// file, frequencies and certainties that the written probabilities give, the
// same concordant genotypes counted by site and by individual, and an
// accuracy block whose totals are the typed study genotypes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "input_edits.hpp"

namespace {

using words = std::vector<std::string>;

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

// The number at `column` of the row whose header names it.
double value(const words& header, const words& row, const std::string& column) {
    const auto at = std::find(header.begin(), header.end(), column);
    EXPECT_NE(header.end(), at) << column;
    return std::stod(row.at(static_cast<std::size_t>(at - header.begin())));
}

}  // namespace

TEST(QualityTables, AgreeWithTheGenotypeFileTheInputAndEachOther) {
    e2e::TempDir dir;
    const long from = 1000000, to = 1300000;
    const e2e::Result r = e2e::run({PROGRAM_PATH, "-h", example + "sim_ref.hap.gz", "-l", example + "sim_ref.legend",
                                    "-g", example + "sim_study.gen", "-m", example + "sim.map", "-int",
                                    std::to_string(from), std::to_string(to), "-iter", "12", "-burnin", "4", "-pgs",
                                    "-seed", "3", "-o", dir.file("r")},
                                   dir.path());
    ASSERT_EQ(0, r.status) << r.out;

    const std::vector<words> gen = edits::rows_of(e2e::read_file(dir.file("r")));
    const std::vector<words> info = edits::rows_of(e2e::read_file(dir.file("r_info")));
    const std::vector<words> by_sample = edits::rows_of(e2e::read_file(dir.file("r_info_by_sample")));
    ASSERT_FALSE(info.empty());
    const words& header = info[0];
    EXPECT_EQ(edits::fields_of("snp_id rs_id position a0 a1 exp_freq_a1 info certainty type concord_type2 r2_type2 info_type0 "
                    "concord_type0 r2_type0"),
              header);

    // Typed study genotypes per site inside the interval (calls of at least
    // 0.9; the input's missing calls are 0 0 0).
    const std::size_t n = 60;
    std::map<long, std::vector<int>> typed;
    for (const std::string& line : edits::lines(e2e::read_file(example + "sim_study.gen"))) {
        const words w = edits::fields_of(line);
        const long position = std::stol(w[2]);
        if (position < from || position > to) continue;
        std::vector<int>& calls = typed[position];
        for (std::size_t i = 0; i < n; ++i) {
            int call = 3;
            for (int g = 0; g < 3; ++g)
                if (std::stod(w[5 + 3 * i + static_cast<std::size_t>(g)]) >= 0.9) call = g;
            calls.push_back(call);
        }
    }
    ASSERT_GT(typed.size(), 50u);

    // One info line per genotype line, with the same leading fields; the
    // frequency and certainty are those of the written probabilities (each
    // rounded to 3 decimals).
    ASSERT_EQ(gen.size() + 1, info.size());
    double concordant_by_site[2] = {0, 0};
    long evaluated = 0;
    for (std::size_t x = 0; x < gen.size(); ++x) {
        const words& g = gen[x];
        const words& t = info[x + 1];
        ASSERT_EQ(words(g.begin(), g.begin() + 5), words(t.begin(), t.begin() + 5)) << x;
        double dosage = 0, largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double p0 = std::stod(g[5 + 3 * i]), p1 = std::stod(g[6 + 3 * i]), p2 = std::stod(g[7 + 3 * i]);
            dosage += p1 + 2 * p2;
            largest += std::max({p0, p1, p2});
        }
        EXPECT_NEAR(dosage / (2.0 * n), value(header, t, "exp_freq_a1"), 0.003) << t[2];
        EXPECT_NEAR(largest / n, value(header, t, "certainty"), 0.003) << t[2];
        const double site_info = value(header, t, "info");
        EXPECT_LE(site_info, 1.0) << t[2];
        const auto found = typed.find(std::stol(t[2]));
        if (value(header, t, "type") != 2) {
            EXPECT_EQ(words(header.size() - 9, "-1"), words(t.begin() + 9, t.end())) << t[2];
            continue;
        }
        ASSERT_NE(typed.end(), found) << t[2];
        const long m = std::count_if(found->second.begin(), found->second.end(), [](int c) { return c < 3; });
        evaluated += m;
        concordant_by_site[0] += m * value(header, t, "concord_type2");
        concordant_by_site[1] += m * value(header, t, "concord_type0");
    }

    // The same concordant genotypes counted per individual.
    ASSERT_EQ(n + 1, by_sample.size());
    EXPECT_EQ(edits::fields_of("concord_type2 r2_type2 concord_type0 r2_type0"), by_sample[0]);
    double concordant_by_individual[2] = {0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        long m = 0;
        for (const auto& [position, calls] : typed) m += calls[i] < 3;
        ASSERT_EQ(4u, by_sample[i + 1].size());
        concordant_by_individual[0] += m * std::stod(by_sample[i + 1][0]);
        concordant_by_individual[1] += m * std::stod(by_sample[i + 1][2]);
    }
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(concordant_by_site[k], concordant_by_individual[k], 0.001 * evaluated) << k;

    // The accuracy block evaluates every typed genotype once (Panel 0 is the
    // only reference panel), and its overall concordance is that of the
    // type 0 columns; masked imputation of common typed sites from 100
    // reference individuals gets nearly every genotype right.
    const std::string summary = e2e::read_file(dir.file("r_summary"));
    EXPECT_TRUE(e2e::contains(summary, "masked, imputed, and evaluated " + std::to_string(evaluated) + " genotypes"));
    const std::size_t row0 = summary.find("  [0.0-0.1] ");
    ASSERT_NE(std::string::npos, row0);
    const words first_row = edits::fields_of(summary.substr(row0, summary.find('\n', row0) - row0));
    ASSERT_EQ(8u, first_row.size());
    EXPECT_EQ("100.0", first_row[6]);
    const double overall = std::stod(first_row[7]) / 100.0;
    EXPECT_NEAR(concordant_by_site[1] / evaluated, overall, 0.001);
    EXPECT_GT(overall, 0.95);
    EXPECT_EQ(std::string::npos, summary.find("from Panel 1,"));
}

// Under -weight_vazurid_gt the imputed values are weighted means of the
// stored iterations; the info table reads them as the GEN file does, so its
// frequency and certainty are again those of the written probabilities.
TEST(QualityTables, FollowTheWeightedImputedValues) {
    e2e::TempDir dir;
    const e2e::Result r = e2e::run({PROGRAM_PATH, "-h", example + "sim_ref.hap.gz", "-l", example + "sim_ref.legend",
                                    "-g", example + "sim_study.gen", "-m", example + "sim.map", "-int", "1000000",
                                    "1200000", "-k", "10", "-iter", "6", "-burnin", "2", "-weight_vazurid_gt", "1",
                                    "-seed", "1", "-o", dir.file("w")},
                                   dir.path());
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<words> gen = edits::rows_of(e2e::read_file(dir.file("w")));
    const std::vector<words> info = edits::rows_of(e2e::read_file(dir.file("w_info")));
    ASSERT_EQ(gen.size() + 1, info.size());
    const words& header = info[0];
    for (std::size_t x = 0; x < gen.size(); ++x) {
        const words& g = gen[x];
        const std::size_t n = (g.size() - 5) / 3;
        double dosage = 0, largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double p0 = std::stod(g[5 + 3 * i]), p1 = std::stod(g[6 + 3 * i]), p2 = std::stod(g[7 + 3 * i]);
            dosage += p1 + 2 * p2;
            largest += std::max({p0, p1, p2});
        }
        EXPECT_NEAR(dosage / (2.0 * n), value(header, info[x + 1], "exp_freq_a1"), 0.003) << g[2];
        EXPECT_NEAR(largest / n, value(header, info[x + 1], "certainty"), 0.003) << g[2];
    }
}

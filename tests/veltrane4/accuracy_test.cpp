// Imputation accuracy on the simulated example population: reference panel
// and a disjoint study typed at a third of the sites.
#include "fixture.hpp"
#include "imputation_scores.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kData = std::string(SOURCE_DIR) + "/example/data/";

using scores::accumulator;
using scores::read_gen_dosages;
using scores::read_haps_counts;

}  // namespace

TEST(Veltrane4Accuracy, SimulatedStudyIsImputedWell) {
    e2e::TempDir dir;
    const std::vector<std::string> base = {PROGRAM_PATH, "-h", kData + "sim_ref.hap.gz", "-l", kData + "sim_ref.legend",
                                           "-g", kData + "sim_study_typed.haps", "-m", kData + "sim.map",
                                           "-int", "1000000", "2500000", "-no_maf_align"};
    auto run = [&](const std::string& name, bool xv) {
        auto a = base;
        a.insert(a.end(), {"-o", dir.file(name)});
        if (xv) a.push_back("-xv");
        e2e::Result r = e2e::run(a);
        EXPECT_EQ(0, r.status) << r.out;
        return r.out;
    };
    const std::string out_default = run("default", false);
    run("xv", true);
    const auto truth = read_haps_counts(kData + "sim_truth.haps.gz");
    const auto typed = read_haps_counts(kData + "sim_study_typed.haps");
    const auto imputed = read_gen_dosages(dir.file("default.gen"));
    const auto imputed_xv = read_gen_dosages(dir.file("xv.gen"));

    // One output row per interval site, as the merge report counts them.
    EXPECT_TRUE(e2e::contains(out_default, " --total number of imputed snps in region = " +
                                               std::to_string(imputed.size()) + "\n"));
    EXPECT_EQ(truth.size(), imputed.size());

    // Typed sites reproduce the study alleles, with and without -xv.
    for (const auto& [pos, counts] : typed) {
        ASSERT_TRUE(imputed.count(pos));
        ASSERT_EQ(counts.size(), imputed.at(pos).size());
        for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_DOUBLE_EQ(counts[i], imputed.at(pos)[i]) << pos;
        EXPECT_EQ(imputed.at(pos), imputed_xv.at(pos)) << pos;
    }

    // Untyped sites: squared correlation of dosage and true count, pooled
    // over sites and individuals, by minor-allele frequency; and the same for
    // a guess of twice the site's true frequency.
    const double edges[] = {0.0, 0.05, 0.2, 0.5001};
    accumulator bins[3], bins_xv[3], guess_all, all, all_xv;
    for (const auto& [pos, counts] : truth) {
        if (typed.count(pos)) continue;
        double freq = 0;
        for (int c : counts) freq += c;
        freq /= 2.0 * counts.size();
        const double maf = std::min(freq, 1 - freq);
        if (maf == 0) continue;
        const int bin = maf < edges[1] ? 0 : (maf < edges[2] ? 1 : 2);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            bins[bin].add(imputed.at(pos)[i], counts[i]);
            bins_xv[bin].add(imputed_xv.at(pos)[i], counts[i]);
            all.add(imputed.at(pos)[i], counts[i]);
            all_xv.add(imputed_xv.at(pos)[i], counts[i]);
            guess_all.add(2 * freq, counts[i]);
        }
    }
    const char* names[] = {"MAF < 5%", "5-20%", "20-50%"};
    for (int b = 0; b < 3; ++b)
        std::printf("r2 %-8s default %.4f  -xv %.4f  (%g genotypes)\n", names[b], bins[b].r2(), bins_xv[b].r2(), bins[b].n);
    std::printf("r2 all      default %.4f  -xv %.4f  frequency guess %.4f\n", all.r2(), all_xv.r2(), guess_all.r2());
    EXPECT_GT(all.r2(), 0.85);
    EXPECT_GT(all_xv.r2(), 0.85);
    EXPECT_GT(bins[2].r2(), 0.9);
    EXPECT_GT(all.r2(), guess_all.r2() + 0.2);
}

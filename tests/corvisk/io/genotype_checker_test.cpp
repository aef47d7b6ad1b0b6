#include "io/checker/genotype_checker.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <memory>

using cvtest::HET;
using cvtest::HOM_A;
using cvtest::HOM_B;
using cvtest::MISSING;

namespace {

struct Variant {
    int bp;
    std::string A, B;
};

// A main panel built in memory: variant k is "rs" + its position, individual
// i is "i" + i, genotypes g[variant][individual] as BED codes.
struct Panel {
    filter_reader filter;
    std::unique_ptr<genotype_reader> reader;
    std::unique_ptr<snp_set> snps;
    Panel(const std::vector<Variant>& variants, const std::vector<std::vector<int>>& g) {
        filter.initialise(0, 1000000000);
        reader.reset(new genotype_reader(filter));
        snps.reset(reader->snps);
        for (const Variant& v : variants) reader->putSnp(v.bp, "rs" + std::to_string(v.bp), "", "", v.A, v.B);
        snps->indexing();
        for (size_t i = 0; i < (g.empty() ? 0 : g[0].size()); i++) {
            std::string id = "i" + std::to_string(i);
            reader->putInd(id);
            for (size_t k = 0; k < g.size(); k++) {
                reader->allele1[i].push_back(g[k][i] == HOM_B);
                reader->allele2[i].push_back(g[k][i] == HOM_B || g[k][i] == HET);
                reader->missing[i].push_back(g[k][i] == MISSING);
            }
        }
    }
    int code(int i, int k) const {
        if (reader->missing[i][k]) return MISSING;
        return reader->allele1[i][k] ? HOM_B : reader->allele2[i][k] ? HET : HOM_A;
    }
    void check() {
        genotype_checker checker(*reader);
        LOG.muteC();
        checker.checkGenotypeData();
        LOG.unmuteC();
    }
};

}  // namespace

TEST(genotype_checker, FillsMonomorphicVariantsCountsSingletonsAndWritesTheReports) {
    e2e::TempDir dir;
    Panel panel({{100, "A", "G"}, {200, "C", "T"}, {300, "G", "0"}, {400, "A", "C"}, {500, "T", "G"}},
                {
                    {HOM_A, HET, HOM_A, HOM_A},        // singleton: one B
                    {HOM_B, HOM_B, MISSING, MISSING},  // B only: labels exchanged
                    {HOM_A, MISSING, HOM_A, HOM_A},    // A only, B is PLINK's "0"
                    {HET, HOM_B, HOM_B, HOM_B},        // singleton: one A
                    {HET, HET, HOM_A, HOM_B},
                });
    // Two reference haplotypes, one bit per variant.
    panel.reader->ref_haps = {{1, 0, 1, 0, 1}, {0, 1, 1, 1, 0}};
    ASSERT_TRUE(LOG.open(dir.file("run.log")));
    panel.check();
    LOG.close();

    const char* labels[] = {"AG", "TC", "GG", "AC", "TG"};
    for (int k = 0; k < 5; k++) EXPECT_EQ(labels[k], panel.snps->vec_snp[k]->A + panel.snps->vec_snp[k]->B);
    const int after[5][4] = {{HOM_A, HET, HOM_A, HOM_A},
                             {HOM_A, HOM_A, HOM_A, HOM_A},
                             {HOM_A, HOM_A, HOM_A, HOM_A},
                             {HET, HOM_B, HOM_B, HOM_B},
                             {HET, HET, HOM_A, HOM_B}};
    for (int k = 0; k < 5; k++)
        for (int i = 0; i < 4; i++) EXPECT_EQ(after[k][i], panel.code(i, k)) << "variant " << k << " individual " << i;
    // The reference haplotypes keep naming the same alleles: at the variant
    // whose labels were exchanged their codes are exchanged too.
    EXPECT_EQ((std::vector<std::vector<bool>>{{1, 1, 1, 0, 1}, {0, 0, 1, 1, 0}}), panel.reader->ref_haps);

    EXPECT_TRUE(e2e::same_text("\nChecking missingness and MAF...\n"
                               "  * 3 individuals with high rates of missing data (>5%)\n"
                               "  * 2 SNPs with high rates of missing data (>5%)\n"
                               "  * 2 monomorphic SNPs\n"
                               "  * 3 missing genotypes automatically imputed at monomorphic SNPs\n"
                               "  * 2 singletons SNPs\n",
                               e2e::read_file(dir.file("run.log"))));
    EXPECT_TRUE(e2e::same_text("id\tmissing\ni0\t0\ni1\t1\ni2\t1\ni3\t1\n", e2e::read_file(dir.file("run.ind.mm"))));
    // Counts taken before the fill; those of the exchanged variant follow
    // its labels.
    EXPECT_TRUE(e2e::same_text("id\tposition\tA\tB\tmissing\tcount_A_total\tcount_B_total\n"
                               "rs100\t100\tA\tG\t0\t7\t1\n"
                               "rs200\t200\tT\tC\t2\t4\t0\n"
                               "rs300\t300\tG\tG\t1\t6\t0\n"
                               "rs400\t400\tA\tC\t0\t1\t7\n"
                               "rs500\t500\tT\tG\t0\t4\t4\n",
                               e2e::read_file(dir.file("run.snp.mm"))));
}

TEST(genotype_checker, HighMissingnessIsAboveFivePercent) {
    // 100 variants, all heterozygous but where missing: i0 misses 5 (not
    // high), i1 misses 6 (high), at 11 distinct variants.
    std::vector<Variant> variants;
    std::vector<std::vector<int>> g;
    for (int k = 0; k < 100; k++) {
        variants.push_back({1000 + k, "A", "C"});
        g.push_back({k < 5 ? MISSING : HET, k >= 5 && k < 11 ? MISSING : HET, HET});
    }
    e2e::TempDir dir;
    Panel panel(variants, g);
    ASSERT_TRUE(LOG.open(dir.file("run.log")));
    panel.check();
    LOG.close();
    // Nothing monomorphic, no singleton: the two rate lines only.
    EXPECT_TRUE(e2e::same_text("\nChecking missingness and MAF...\n"
                               "  * 1 individuals with high rates of missing data (>5%)\n"
                               "  * 11 SNPs with high rates of missing data (>5%)\n",
                               e2e::read_file(dir.file("run.log"))));
    EXPECT_TRUE(panel.reader->missing[0][4]);  // missing genotypes stay missing at polymorphic variants
}

TEST(genotype_checker, FullyMissingIndividualsOrVariantsStopTheRun) {
    const std::vector<Variant> two = {{100, "A", "G"}, {200, "C", "T"}};
    // Eight variants, the first seven missing in both individuals.
    std::vector<Variant> eight;
    std::vector<std::vector<int>> seven_missing;
    for (int k = 1; k <= 8; k++) {
        eight.push_back({k * 100, "A", "G"});
        seven_missing.push_back(k < 8 ? std::vector<int>{MISSING, MISSING} : std::vector<int>{HET, HOM_A});
    }
    const std::string ind_remedy =
        "; a run needs at least one called genotype per individual: leave such individuals out with --exclude-ind (a "
        "list of their IDs)";
    const std::string snp_remedy =
        "; a run needs at least one called genotype per SNP: leave such SNPs out with --exclude-snp (a list of their "
        "positions)";
    struct {
        std::vector<Variant> variants;
        std::vector<std::vector<int>> g;
        std::string message;
    } cases[] = {
        {two, {{HOM_A, MISSING, HET}, {HET, MISSING, HOM_B}},
         "1 fully missing individuals (=100%): i1 has no genotype called at any of the 2 SNPs" + ind_remedy},
        {two, {{HOM_A, HET, HET}, {MISSING, MISSING, MISSING}},
         "1 fully missing SNPs (=100%): the SNP at 200 [rs200] has no genotype called in any of the 3 individuals" +
             snp_remedy},
        // Individuals are tested first.
        {two, {{MISSING, MISSING, HET}, {MISSING, MISSING, MISSING}},
         "2 fully missing individuals (=100%): i0, i1 have no genotype called at any of the 2 SNPs" + ind_remedy},
        // Five are named, the others counted.
        {eight, seven_missing,
         "7 fully missing SNPs (=100%): the SNPs at 100 [rs100], 200 [rs200], 300 [rs300], 400 [rs400], 500 [rs500] "
         "and 2 more have no genotype called in any of the 2 individuals" + snp_remedy},
        // One individual phased alone: each of its missing calls is a SNP
        // with no call at all.
        {two, {{HOM_A}, {MISSING}},
         "1 fully missing SNPs (=100%): the SNP at 200 [rs200] has no genotype called in the one individual" +
             snp_remedy},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_RUN_ERROR(Panel(c.variants, c.g).check(), c.message);
    }
}

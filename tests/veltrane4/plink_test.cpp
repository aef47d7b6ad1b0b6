// veltrane4's PED/MAP and GEN outputs read by plink1.9 with the commands that
// docs/options-veltrane4.md and docs/file-formats.md give. Skipped where
// plink1.9 is not installed (scripts/install-deps.sh installs it).
#include "input_edits.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// plink1.9 as found on PATH, or "".
std::string find_plink() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/plink1.9";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The rows of a table written by plink1.9 (blank- or tab-separated), header
// included.
std::vector<std::vector<std::string>> table(const std::string& path) { return edits::rows_of(e2e::read_file(path)); }

struct plink_run {
    std::string plink;
    const e2e::TempDir& dir;
    e2e::Result operator()(std::vector<std::string> args) const {
        args.insert(args.begin(), plink);
        return e2e::run(args, dir.path());
    }
};

}  // namespace

TEST(Veltrane4Plink, ReadsThePedFileWithAnotherMissingCodeAndTheGenFile) {
    const std::string plink = find_plink();
    if (plink.empty()) GTEST_SKIP() << "plink1.9 is not installed";
    e2e::TempDir dir;
    edits::write_all(dir, edits::example_data({{"ref.hap", "sim_ref.hap.gz"},
                                               {"ref.legend", "sim_ref.legend"},
                                               {"study.haps", "sim_study_typed.haps"},
                                               {"study.sample", "sim_study.sample"},
                                               {"gmap.txt", "sim.map"}}));
    // A short stretch: typed and untyped sites, some of them monomorphic.
    const std::vector<std::string> run = {PROGRAM_PATH, "-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps",
                                          "-m", "gmap.txt", "-no_maf_align", "-int", "1000000", "1100000",
                                          "-buffer", "50", "-chr", "20"};
    auto veltrane4 = [&](std::vector<std::string> extra) {
        std::vector<std::string> argv = run;
        argv.insert(argv.end(), extra.begin(), extra.end());
        const e2e::Result r = e2e::run(argv, dir.path());
        ASSERT_EQ(0, r.status) << r.out;
    };
    veltrane4({"-o", "out", "-outped"});
    veltrane4({"-o", "hard", "-maxgen"});
    const plink_run plink1_9{plink, dir};

    // As written, the PED file is refused: the code 0 is plink1.9's missing
    // genotype, and the other code of the pair is not.
    const e2e::Result refused = plink1_9({"--file", "out", "--out", "refused"});
    EXPECT_NE(0, refused.status);
    EXPECT_TRUE(e2e::contains(refused.out + refused.err, "Half-missing call"));

    // With another missing code, 0 and 1 are two alleles: every individual,
    // every site, no missing call, and the counts of allele 1 of the file.
    const e2e::Result ped = plink1_9({"--file", "out", "--missing-genotype", "N", "--make-bed", "--freq", "counts",
                                      "--out", "ped"});
    ASSERT_EQ(0, ped.status) << ped.out;
    const auto ped_rows = edits::rows_of(e2e::read_file(dir.file("out.ped")));
    const auto map_rows = edits::rows_of(e2e::read_file(dir.file("out.map")));
    ASSERT_FALSE(map_rows.empty());
    EXPECT_EQ(ped_rows.size(), table(dir.file("ped.fam")).size());
    const auto bim = table(dir.file("ped.bim"));
    ASSERT_EQ(map_rows.size(), bim.size());
    const auto counts = table(dir.file("ped.frq.counts"));  // CHR SNP A1 A2 C1 C2 G0
    ASSERT_EQ(map_rows.size() + 1, counts.size());
    for (std::size_t site = 0; site < map_rows.size(); ++site) {
        SCOPED_TRACE(map_rows[site][1]);
        EXPECT_EQ(map_rows[site][3], bim[site][3]);  // position
        long ones = 0;
        for (const auto& individual : ped_rows)
            for (std::size_t h = 0; h < 2; ++h) ones += individual.at(6 + 2 * site + h) == "1";
        const auto& c = counts[site + 1];
        // A monomorphic site has one allele, in A2 (A1 is then plink's 0 for
        // "no allele", counted 0 times).
        const long plink_ones = (c[2] == "1" ? std::stol(c[4]) : 0) + (c[3] == "1" ? std::stol(c[5]) : 0);
        EXPECT_EQ(ones, plink_ones);
        EXPECT_EQ(static_cast<long>(2 * ped_rows.size()), std::stol(c[4]) + std::stol(c[5]));
        EXPECT_EQ("0", c[6]) << "missing calls";
    }

    // The GEN file with the study's sample file: allele letters and sample
    // IDs. Hard calls (-maxgen) are read exactly; dosages load as well.
    const std::vector<std::string> gen_recipe = {"--sample", "study.sample", "--oxford-single-chr", "20", "--make-bed",
                                                 "--freq", "counts", "--out"};
    auto gen_command = [&](const std::string& gen, const std::string& out) {
        std::vector<std::string> args = {"--gen", gen};
        args.insert(args.end(), gen_recipe.begin(), gen_recipe.end());
        args.push_back(out);
        return args;
    };
    const e2e::Result dosages = plink1_9(gen_command("out.gen", "dosages"));
    ASSERT_EQ(0, dosages.status) << dosages.out;
    EXPECT_EQ(map_rows.size(), table(dir.file("dosages.bim")).size());

    const e2e::Result hard = plink1_9(gen_command("hard.gen", "hard"));
    ASSERT_EQ(0, hard.status) << hard.out;
    const auto gen_rows = edits::rows_of(e2e::read_file(dir.file("hard.gen")));
    const auto sample_rows = edits::rows_of(e2e::read_file(dir.file("study.sample")));
    const auto fam = table(dir.file("hard.fam"));
    ASSERT_EQ(sample_rows.size() - 2, fam.size());
    for (std::size_t i = 0; i < fam.size(); ++i) {
        EXPECT_EQ(sample_rows[i + 2][0], fam[i][0]);
        EXPECT_EQ(sample_rows[i + 2][1], fam[i][1]);
    }
    const auto hard_bim = table(dir.file("hard.bim"));
    const auto hard_counts = table(dir.file("hard.frq.counts"));
    ASSERT_EQ(gen_rows.size(), hard_bim.size());
    ASSERT_EQ(gen_rows.size() + 1, hard_counts.size());
    for (std::size_t site = 0; site < gen_rows.size(); ++site) {
        const auto& g = gen_rows[site];
        SCOPED_TRACE(g[1]);
        EXPECT_EQ(g[2], hard_bim[site][3]);  // position
        // Copies of allele 1 (B) from the calls 1 0 0, 0 1 0, 0 0 1.
        long b = 0;
        for (std::size_t k = 5; k + 2 < g.size(); k += 3) b += (g[k + 1] == "1" ? 1 : 0) + (g[k + 2] == "1" ? 2 : 0);
        const auto& c = hard_counts[site + 1];
        const long plink_b = (c[2] == g[4] ? std::stol(c[4]) : 0) + (c[3] == g[4] ? std::stol(c[5]) : 0);
        EXPECT_EQ(b, plink_b);
        EXPECT_EQ(static_cast<long>(2 * fam.size()), std::stol(c[4]) + std::stol(c[5]));
        EXPECT_EQ("0", c[6]) << "missing calls";
    }
}

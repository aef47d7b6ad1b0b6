// The phasing mode end to end on GEN/SAMPLE input and with a reference panel:
// what the readers and the genotype checker report, write and stop on.
#include "corvisk_test_util.hpp"
#include "e2e.hpp"

#include <algorithm>

namespace {

using cvtest::HET;
using cvtest::HOM_A;
using cvtest::HOM_B;
using cvtest::MISSING;

const std::string ERROR_PREFIX = "ERROR: ";

const int N_IND = 6, N_SNP = 11;

int position(int s) {
    return 1000000 + 150000 * s;
}

// Genotype of individual i at variant s: a quarter missing, every variant
// polymorphic except variant 5, homozygous B wherever it is called.
int genotype(int s, int i) {
    if ((s + i) % 4 == 1) return MISSING;
    if (s == 5) return HOM_B;
    const int called[3] = {HOM_A, HET, HOM_B};
    return called[(s + 2 * i) % 3];
}

// The GEN file of those genotypes, in both line forms (five leading columns
// on even variants, six on odd ones, the last line with five). Individual
// `absent` (when >= 0) has no call anywhere.
std::string gen_text(int absent = -1) {
    std::string text;
    for (int s = 0; s < N_SNP; s++) {
        std::string line = s % 2 ? "20 " : "";
        line += "snp" + std::to_string(s) + " rs" + std::to_string(s) + " " + std::to_string(position(s)) + " A G";
        for (int i = 0; i < N_IND; i++) {
            int g = i == absent ? MISSING : genotype(s, i);
            line += g == HOM_A ? " 1 0 0" : g == HET ? " 0 1 0" : g == HOM_B ? " 0 0 1" : " 0.4 0.3 0.3";
        }
        text += line + "\n";
    }
    return text;
}

// The study as GEN/SAMPLE ("study"), its genetic map ("study.map") and a
// reference panel of 4 individuals ("ref.*") whose legend labels variant 1
// T/C instead of A/G.
void write_inputs(const e2e::TempDir& dir) {
    std::string sample = "ID_1 ID_2 missing\n0 0 0\n";
    for (int i = 0; i < N_IND; i++) sample += "ind" + std::to_string(i) + " ind" + std::to_string(i) + " 0\n";
    e2e::write_file(dir.file("study.sample"), sample);
    e2e::write_file(dir.file("study.gen"), gen_text());
    e2e::write_file(dir.file("absent.gen"), gen_text(2));
    std::string bad = gen_text();
    size_t third = bad.find('\n', bad.find('\n') + 1);
    bad.erase(bad.rfind(' ', bad.find('\n', third + 1)), 2);  // one probability less on line 3
    e2e::write_file(dir.file("bad.gen"), bad);
    e2e::write_file(dir.file("study.map"),
                    "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n1000000 1.0 0.5\n2500000 1.0 2.0\n");

    std::string legend = "id position a0 a1\n", hap;
    for (int s = 0; s < N_SNP; s++) {
        legend += "rs" + std::to_string(s) + " " + std::to_string(position(s)) + (s == 1 ? " T C\n" : " A G\n");
        for (int h = 0; h < 8; h++) hap += std::string(h ? " " : "") + ((s * 7 + h * 3) % 5 < 2 ? "1" : "0");
        hap += "\n";
    }
    e2e::write_file(dir.file("ref.legend"), legend);
    e2e::write_file(dir.file("ref.hap"), hap);
    e2e::write_file(dir.file("ref.samples"), "sample\nr0\nr1\nr2\nr3\n");
}

std::vector<std::string> run(const std::string& gen, const std::string& log, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-G", gen, "study.sample", "-M", "study.map", "-O", "out", "-L", log,
                                     "--seed", "3", "--burn", "1", "--prune", "1", "--main", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string error(const std::string& message) {
    return ERROR_PREFIX + message + "\n";
}

}  // namespace

TEST(phaser_inputs, GenSampleInputAndTheCheckerReports) {
    e2e::TempDir dir;
    write_inputs(dir);
    std::vector<e2e::Case> cases = {
        {"gen", run("study.gen", "run"), 0,
         {"\nReading individuals in [study.sample] in Veltrane2 sample format\n  * 6 individuals included\n"
          "\nReading SNPs and genotypes in [study.gen] in Veltrane2 format with calling threshold = 0.9000\n"
          "  * Old GEN/SAMPLE format detected\n  * 11 SNPs included\n"
          "  * genotypes passing the threshold (= 74.2 %)\n  * genotypes NOT passing the threshold (= 25.8 %)\n",
          "\nChecking missingness and MAF...\n  * 6 individuals with high rates of missing data (>5%)\n"
          "  * 11 SNPs with high rates of missing data (>5%)\n  * 1 monomorphic SNPs\n"
          "  * 2 missing genotypes automatically imputed at monomorphic SNPs\n"},
         {},
         std::nullopt,
         {},
         {}},
        {"wrong_field_count", run("bad.gen", "bad"), 1, {error("Wrong number of fields: 22 found, 23 or 24 expected in [bad.gen], line 3 (5 or 6 leading columns, "
                "then 3 probabilities for each of the 6 individuals of [study.sample])")}, {},
         std::nullopt, {}, {}},
        // The run stops before any report is written.
        {"fully_missing_individual", run("absent.gen", "absent"), 1,
         {error("1 fully missing individuals (=100%): ind2 has no genotype called at any of the 11 SNPs; a run needs "
                "at least one called genotype per individual: leave such individuals out with --exclude-ind (a list "
                "of their IDs)")},
         {}, std::nullopt, {}, {"{dir}/absent.ind.mm", "{dir}/absent.snp.mm"}},
    };
    for (auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);

    EXPECT_TRUE(e2e::same_text("id\tmissing\nind0\t3\nind1\t3\nind2\t2\nind3\t3\nind4\t3\nind5\t3\n",
                               e2e::read_file(dir.file("run.ind.mm"))));
    // Variant 5, homozygous B wherever called, is written with its labels
    // exchanged and its missing calls filled.
    std::string snp_mm = e2e::read_file(dir.file("run.snp.mm"));
    EXPECT_EQ(0u, snp_mm.find("id\tposition\tA\tB\tmissing\tcount_A_total\tcount_B_total\n"
                              "rs0\t1000000\tA\tG\t2\t"));
    EXPECT_TRUE(e2e::contains(snp_mm, "\nrs5\t1750000\tG\tA\t2\t8\t0\nrs6\t1900000\tA\tG\t1\t"));
    EXPECT_EQ(12, std::count(snp_mm.begin(), snp_mm.end(), '\n'));
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("bad.log")), "ERROR: Wrong number of fields: 22 found"));
}

TEST(phaser_inputs, AMisalignedReferencePanelIsReportedAndCanBeExcluded) {
    e2e::TempDir dir;
    write_inputs(dir);
    std::vector<std::string> ref = {"-R", "ref.hap", "ref.legend", "ref.samples"};
    std::vector<std::string> excluded = ref;
    excluded.insert(excluded.end(), {"--exclude-snp", "run.snp.strand.exclude"});
    std::vector<e2e::Case> cases = {
        {"misaligned", run("study.gen", "run", ref), 1,
         {"\nReading sample list [ref.samples]\n  * 8 reference haplotypes included\n"
          "\nReading SNPs in [ref.legend]\n"
          "\nChecking that all SNPs in main panel are also within the reference panel\n"
          "  * 1 variants could not be found in the reference panel, please exclude them!\n" +
          error("Reference and Main panels are not well aligned!")},
         {},
         std::nullopt,
         {{"{dir}/run.snp.strand", "pos\tid\tA\tB\n1150000\trs1\tA\tG\n"}, {"{dir}/run.snp.strand.exclude", "1150000\n"}},
         {}},
        // The exclusion list of that run, given back, leaves the legend row
        // without a partner, and its haplotype line unread.
        {"excluded", run("study.gen", "rerun", excluded), 0,
         {"  * 10 SNPs included\n  * 1 SNPs excluded\n",
          "\nChecking that all SNPs in main panel are also within the reference panel\n"
          "  * All variants have been found in the reference panel\n"
          "\nReading reference haplotypes in [ref.hap]\n"},
         {},
         std::nullopt,
         {},
         {"{dir}/rerun.snp.strand", "{dir}/rerun.snp.strand.exclude"}},
    };
    for (auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
}

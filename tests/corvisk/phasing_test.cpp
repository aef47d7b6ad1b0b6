// Phasing end to end on a simulated study with known phase: the output
// haplotypes reproduce the input genotypes, the phase is close to the truth,
// one thread and a seed repeat exactly, and output faults end the run.
// The accuracy runs phase the 200-individual study through whole schedules;
// they form the suite "phasing_accuracy", which the ThreadSanitizer run
// leaves out for its length (the smaller threaded runs stay in it).
#include "corvisk_test_util.hpp"
#include "e2e.hpp"
#include "io/readers/genotype_reader.h"
#include "modules/thread_pool.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

const std::string DATA = std::string(TEST_DATA_DIR) + "/corvisk/";

// The lines of a text, each split on blanks.
std::vector<std::vector<std::string>> table(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        rows.emplace_back();
        while (fields >> word) rows.back().push_back(word);
    }
    return rows;
}

// Switch errors of phased haplotypes against the truth (HAPS rows of the same
// sites and individuals): per individual, at the heterozygous sites where the
// phased genotype is the true one, a switch is a change of which phased
// haplotype carries the true first allele from one such site to the next.
struct switch_count {
    long switches = 0, opportunities = 0;
    double rate() const { return opportunities ? (double)switches / (double)opportunities : 0.0; }
};

switch_count count_switches(const std::vector<std::vector<std::string>>& haps,
                            const std::vector<std::vector<std::string>>& truth, size_t N) {
    switch_count c;
    for (size_t i = 0; i < N; i++) {
        int last_het = -1;  // the phased first haplotype carries the true first allele (1) or not (0)
        long hets = 0;
        for (size_t s = 0; s < haps.size() && s < truth.size(); s++) {
            const int h0 = std::stoi(haps[s][5 + 2 * i]), h1 = std::stoi(haps[s][6 + 2 * i]);
            const int t0 = std::stoi(truth[s][5 + 2 * i]), t1 = std::stoi(truth[s][6 + 2 * i]);
            if (t0 == t1 || h0 + h1 != t0 + t1) continue;
            const int follows = h0 == t0;
            if (last_het >= 0 && follows != last_het) c.switches++;
            last_het = follows;
            hets++;
        }
        if (hets > 1) c.opportunities += hets - 1;
    }
    return c;
}

e2e::Result phase(const e2e::TempDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> argv = {PROGRAM_PATH, "-B", DATA + "phase_study", "-M", DATA + "phase.map", "-L", "run"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return e2e::run(argv, dir.path());
}

// Checks the phased output `out` (HAPS and SAMPLE) of the study (a PLINK
// fileset of N individuals): the sample list and the variant columns, and
// haplotypes that reproduce every input genotype. Returns the HAPS rows, or
// none when their number or width is wrong.
std::vector<std::vector<std::string>> expectGenotypesKept(const e2e::TempDir& dir, const std::string& study,
                                                          const std::string& out, size_t N) {
    // The input genotypes, read as the program reads them.
    filter_reader filter;
    filter.initialise(0, 1000000000);
    genotype_reader reader(filter);
    LOG.open(dir.file("input"));
    LOG.muteC();
    reader.readGenotypeBed(study + ".bed", study + ".bim", study + ".fam");
    LOG.unmuteC();
    LOG.close();
    std::unique_ptr<snp_set> snps(reader.snps);
    const size_t L = (size_t)snps->size();
    EXPECT_EQ(N, reader.ind_ids.size());
    if (N != reader.ind_ids.size()) return {};

    std::string sample = e2e::read_file(dir.file(out + ".sample"));
    std::string expected_sample = "ID_1 ID_2 missing\n0 0 0\n";
    for (const std::string& id : reader.ind_ids) expected_sample += id + " " + id + " 0\n";
    EXPECT_TRUE(e2e::same_text(expected_sample, sample));

    auto haps = table(e2e::read_file(dir.file(out + ".haps")));
    EXPECT_EQ(L, haps.size());
    if (haps.size() != L) return {};
    long bad_genotypes = 0;
    for (size_t s = 0; s < L; s++) {
        const std::vector<std::string>& row = haps[s];
        EXPECT_EQ(5 + 2 * N, row.size()) << "HAPS line " << s + 1;
        if (row.size() != 5 + 2 * N) return {};
        const snp* v = snps->vec_snp[s];
        EXPECT_EQ((std::vector<std::string>{v->id, v->id, std::to_string(v->bp), v->A, v->B}),
                  std::vector<std::string>(row.begin(), row.begin() + 5));
        for (size_t i = 0; i < N; i++) {
            const int h0 = std::stoi(row[5 + 2 * i]), h1 = std::stoi(row[6 + 2 * i]);
            if (!reader.missing[i][s] && h0 + h1 != (int)reader.allele1[i][s] + (int)reader.allele2[i][s])
                bad_genotypes++;
        }
    }
    EXPECT_EQ(0, bad_genotypes);
    return haps;
}

// Checks the phased output `out` of the study (the fileset `study`,
// "phase_study" or a copy with other positions) as expectGenotypesKept, and a
// switch error rate against the true haplotypes below `bound`. Returns the
// switch counts.
switch_count expectPhased(const e2e::TempDir& dir, double bound, const std::string& study = DATA + "phase_study",
                          const std::string& out = "out") {
    const size_t N = 200;
    switch_count c;
    auto haps = expectGenotypesKept(dir, study, out, N);
    auto truth = table(e2e::read_file(DATA + "phase_truth.haps.gz"));
    EXPECT_EQ(haps.size(), truth.size());
    if (haps.empty() || haps.size() != truth.size()) return c;
    c = count_switches(haps, truth, N);
    std::printf("%s: switch error rate %.4f (%ld switches / %ld opportunities)\n", out.c_str(), c.rate(), c.switches,
                c.opportunities);
    ::testing::Test::RecordProperty("switch_error_rate_" + out, std::to_string(c.rate()));
    EXPECT_GT(c.opportunities, 0);
    EXPECT_LT(c.rate(), bound);
    return c;
}

TEST(phasing_accuracy, ReproducesTheGenotypesAndRecoversThePhase) {
    e2e::TempDir dir;
    e2e::Result r = phase(dir, {"-O", "out", "-T", "8", "--seed", "11"});
    ASSERT_EQ(0, r.status) << r.out;
    expectPhased(dir, 0.05);
}

// Conditioning haplotypes searched within clusters (about 0.0065 on this
// study, as with the search over all haplotypes), with the map cut into three
// windows and the clusters rebuilt every second burn-in iteration, every
// pruning iteration and every third main iteration.
TEST(phasing_accuracy, ClusteringModeReproducesTheGenotypesAndPhasesAsWell) {
    e2e::TempDir dir;
    e2e::Result r = phase(dir, {"-O", "out", "-T", "8", "--seed", "5", "--cluster-size", "20", "-W", "0.25",
                                "--burn", "3", "--prune", "4", "--main", "8", "--cluster_burn", "2",
                                "--cluster_main", "3"});
    ASSERT_EQ(0, r.status) << r.out;
    const std::string log = e2e::read_file(dir.file("run.log"));
    const std::string clustering =
        "Partition of the map into windows\nBuilding 3 haplotypeCluster objects\n\nClustering in window ... \n\n";
    std::vector<std::string> reclustered = {"Burn-in iteration [1/3]", "Burn-in iteration [3/3]"};
    for (int k = 1; k <= 4; k++) reclustered.push_back("Pruning iteration [" + std::to_string(k) + "/4]");
    for (int k : {1, 4, 7}) reclustered.push_back("Main iteration [" + std::to_string(k) + "/8]");
    size_t count = 0;
    for (size_t at = log.find(clustering); at != std::string::npos; at = log.find(clustering, at + 1)) count++;
    EXPECT_EQ(reclustered.size(), count);
    // The clusters are logged before the title of their pass, which stands
    // once on a line of its own.
    for (const std::string& title : reclustered) EXPECT_TRUE(e2e::contains(log, "\n\n" + clustering + title + "\n"));
    EXPECT_TRUE(e2e::contains(log, "\n\nMain iteration [8/8]\n"));
    EXPECT_EQ(std::string::npos, log.find("]Main iteration"));
    // The console shows the windows being built, one line each.
    EXPECT_TRUE(e2e::contains(r.out, "\nClustering in window [3/3]\n\n"));
    expectPhased(dir, 0.02);
}

// A reference panel drawn from the study's population gives the individuals
// closer conditioning haplotypes: the same study, phased with the same seed,
// has fewer switch errors with it than without it. The output holds the study
// individuals only.
TEST(phasing_accuracy, AReferencePanelLowersTheSwitchErrorRate) {
    e2e::TempDir dir;
    const size_t N = 60;
    auto truth = table(e2e::read_file(DATA + "panel_truth.haps.gz"));
    auto switches = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> argv = {PROGRAM_PATH, "-B", DATA + "panel_study", "-M", DATA + "panel.map",
                                         "-L", out, "-O", out, "-T", "1", "--seed", "5",
                                         "--burn", "3", "--prune", "4", "--main", "6"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        e2e::Result r = e2e::run(argv, dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        auto haps = table(e2e::read_file(dir.file(out + ".haps")));
        EXPECT_EQ(truth.size(), haps.size());
        for (const auto& row : haps) EXPECT_EQ(5 + 2 * N, row.size());
        EXPECT_EQ(2 + N, table(e2e::read_file(dir.file(out + ".sample"))).size());
        return count_switches(haps, truth, N);
    };
    const switch_count alone = switches("alone", {});
    const switch_count with_ref =
        switches("with_ref", {"-R", DATA + "panel_ref.hap.gz", DATA + "panel_ref.legend", DATA + "panel_ref.samples"});
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("with_ref.log")), "  * 200 reference haplotypes included\n"));
    std::printf("switch error rate %.4f without the reference panel, %.4f with it\n", alone.rate(), with_ref.rate());
    ASSERT_GT(alone.opportunities, 0);
    EXPECT_LT(with_ref.rate(), alone.rate());
}

// The default mode over several windows per individual: the study stretched
// to 7 Mb (same genetic map in cM, so the same copying model) is cut by the
// default 2 Mb windows into several windows per individual, whose HMMs share
// the graph boundaries where they overlap. Phased with every default option,
// its haplotypes reproduce the genotypes, and its switch error stays near
// that of the same study phased in one window ("-W 8", longer than the
// region) with the same seed.
TEST(phasing_accuracy, DefaultWindowsOverALongRegionPhaseAsWellAsOneWindow) {
    e2e::TempDir dir;
    cvtest::write_stretched_study(dir, 7);
    const std::string study = dir.file("stretched");
    auto run = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> argv = {PROGRAM_PATH, "-B", study, "-M", study + ".map", "-L", out, "-O", out,
                                         "-T", "4", "--seed", "13"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return e2e::run(argv, dir.path());
    };
    e2e::Result windows = run("windows", {});
    ASSERT_EQ(0, windows.status) << windows.out;
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("windows.log")),
                              "  * MCMC: 35 iterations [7 B + 8 P + 20 M]\n"
                              "  * Model: 100 states / Windows of ~2.0Mb / Ne = 15000\n"));
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("windows.log")),
                              "  * Physical map [1.00 Mb -> 8.00 Mb] / Genetic map [0.00 cM -> 1.46 cM]\n"));
    const switch_count several = expectPhased(dir, 0.05, study, "windows");
    e2e::Result single = run("single", {"-W", "8"});
    ASSERT_EQ(0, single.status) << single.out;
    const switch_count one = expectPhased(dir, 0.05, study, "single");
    std::printf("switch error rate %.4f over 2 Mb windows, %.4f in one window\n", several.rate(), one.rate());
    EXPECT_LT(several.rate(), 1.5 * one.rate() + 0.005);
}

TEST(phasing, OneThreadAndASeedGiveIdenticalFiles) {
    e2e::TempDir dir;
    const std::string example = std::string(SOURCE_DIR) + "/example/data/";
    auto run = [&](std::vector<std::string> out) {
        std::vector<std::string> argv = {PROGRAM_PATH, "-B", example + "sim_study", "-M", example + "sim.map", "-L",
                                         "run", "-T", "1", "--seed", "7", "--burn", "2", "--prune", "2", "--main", "3"};
        argv.insert(argv.end(), out.begin(), out.end());
        return e2e::run(argv, dir.path()).status;
    };
    ASSERT_EQ(0, run({"-O", "a"}));
    ASSERT_EQ(0, run({"-O", "b"}));
    ASSERT_EQ(0, run({"-O", "c.haps.gz", "c.sample.bz2"}));
    EXPECT_TRUE(e2e::same_file(dir.file("a.haps"), dir.file("b.haps")));
    EXPECT_TRUE(e2e::same_file(dir.file("a.sample"), dir.file("b.sample")));
    // Compressed outputs hold the same text.
    EXPECT_TRUE(e2e::same_text(e2e::read_file(dir.file("a.haps")), e2e::read_file(dir.file("c.haps.gz"))));
    EXPECT_EQ("BZh", e2e::read_file(dir.file("c.sample.bz2")).substr(0, 3));
    // The same in the clustering mode.
    const std::vector<std::string> clustering = {"--cluster-size", "10", "-S", "20", "-W", "0.1"};
    for (std::string out : {"d", "e"}) {
        std::vector<std::string> args = {"-O", out};
        args.insert(args.end(), clustering.begin(), clustering.end());
        ASSERT_EQ(0, run(args));
    }
    EXPECT_TRUE(e2e::same_file(dir.file("d.haps"), dir.file("e.haps")));
}

// Far more threads than processors and than jobs (60 individuals; in the
// clustering mode a handful of windows to cluster): the run starts no more
// threads than it can use, says so in its log, and its haplotypes keep every
// genotype of the study.
TEST(phasing, SixtyFourThreadsOnATinyStudyGiveAValidResult) {
    e2e::TempDir dir;
    const std::string example = std::string(SOURCE_DIR) + "/example/data/";
    const int processors = processor_count();
    for (std::vector<std::string> mode : {std::vector<std::string>{"-O", "plain"},
                                          {"-O", "clustered", "--cluster-size", "10", "-S", "20", "-W", "0.1"}}) {
        std::vector<std::string> argv = {PROGRAM_PATH, "-B", example + "sim_study", "-M", example + "sim.map", "-L",
                                         mode[1], "-T", "64", "--burn", "2", "--prune", "2", "--main", "2"};
        argv.insert(argv.end(), mode.begin(), mode.end());
        e2e::Result r = e2e::run(argv, dir.path());
        ASSERT_EQ(0, r.status) << r.out;
        const std::string log = e2e::read_file(dir.file(mode[1] + ".log"));
        EXPECT_TRUE(e2e::contains(log, "  * Parallelisation: 64 threads\n"));
        EXPECT_TRUE(e2e::contains(log, "  * Parallelisation capped at 60 threads, one per individual\n"));
        if (processors > 0 && processors < 60) {
            EXPECT_TRUE(e2e::contains(log, "  * Parallelisation capped at " + std::to_string(processors) +
                                               " threads, one per processor\n"));
        }
        expectGenotypesKept(dir, example + "sim_study", mode[1], 60);
    }
}

TEST(phasing, AnOutputThatCannotBeWrittenEndsTheRun) {
    e2e::TempDir dir;
    const std::string example = std::string(SOURCE_DIR) + "/example/data/";
    std::vector<std::string> args = {"-B", example + "sim_study", "-M", example + "sim.map", "-L", "run", "-O",
                                     "/dev/full", "out.sample", "--burn", "0", "--prune", "1", "--main", "1", "-T", "2"};
    e2e::Case c = {"full_disk", args, 1,
                   {"ERROR: Writing [/dev/full] failed, check disk space or writing permissions\n"}};
    e2e::check(PROGRAM_PATH, c, dir);
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("run.log")),
                              "ERROR: Writing [/dev/full] failed, check disk space or writing permissions\n"));
}

}  // namespace

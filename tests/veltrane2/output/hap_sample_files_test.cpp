// Hap-sample files: layout per panel, the sites each panel's file holds, and
// the files of the initial guesses that set-up writes in a run without
// iterations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "reading_run.hpp"
#include "setup_fixture.hpp"

namespace {

using alleles = std::vector<std::uint8_t>;

// Stores one site and returns a reference to the stored copy, so a caller could still alter it.
// The outer index of haps is the panel. The result of emplace is used as an iterator, as a
// multimap gives, so a second call for the same position adds a site and does not replace the
// first.
snp& add_site(data& run, long position, int hap_type, const std::string& id, std::vector<alleles> haps) {
    snp s;
    s.type = s.hap_type = hap_type;
    s.snp_id = id;
    s.rs_id = "rs" + std::to_string(position);
    // Each panel gets its own pair of labels, so an expected line shows which panel's labels the
    // writer took: A G, C T or A C.
    s.p0_a0 = "A", s.p0_a1 = "G";
    s.p1_a0 = "C", s.p1_a1 = "T";
    s.p2_a0 = "A", s.p2_a1 = "C";
    s.haps = std::move(haps);
    return run.snps.emplace(position, std::move(s))->second;
}

// Panel 0 with three haplotypes, a GEN Panel 1 of one individual and a study
// panel of three individuals, sites of hap types 0 to 3.
void prepare(data& run, const e2e::TempDir& dir) {
    run.summary_log.open(dir.file("log"));
    // No files of these names are created. The tests on this fixture only write from memory, and
    // the names merely tell the writer which inputs the run has; "NULL" or an empty list means
    // none.
    run.params.h = {"r.hap"};
    run.params.g_ref = "p1.gen";
    run.params.g = "s.gen";
    run.params.hap_samp_out_h = dir.file("h");
    run.params.hap_samp_out_g_ref = dir.file("gr");
    run.params.hap_samp_out_g = dir.file("g");
    // The haplotype counts must agree with the allele rows below: 3, 2 and 6 codes, the last two
    // being two per individual.
    run.n_haps_panel0 = 3;
    run.n_inds_panel1 = 1;
    run.n_haps_panel1 = 2;
    run.n_inds_panel2 = 3;
    run.n_haps_panel2 = 6;
    // A panel without data at a site gets an empty row: type 0 fills Panel 0 only, type 1 Panels 0
    // and 1, type 2 all three, type 3 only the study panel.
    add_site(run, 100, 0, "---", {{0, 1, 1}, {}, {}});
    add_site(run, 200, 1, "---", {{1, 0, 0}, {1, 0}, {}});
    add_site(run, 300, 2, "s3", {{0, 0, 1}, {0, 1}, {0, 1, 1, 0, 0, 0}});
    add_site(run, 400, 3, "s4", {{}, {}, {1, 1, 0, 1, 0, 0}});
}

std::string file(const e2e::TempDir& dir, const std::string& name) {
    // A missing file becomes a text of its own, so absence can be compared like content and
    // differs from an empty file.
    return e2e::file_exists(dir.file(name)) ? e2e::read_file(dir.file(name)) : "(none)";
}

}  // namespace

TEST(HapSampleFiles, EachPanelWritesTheSitesItInforms) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    // The iteration passed is zero-based and the file suffix is one higher: 4 gives hapsamp5, and
    // 0 in the tests below gives hapsamp1.
    setup_fixture::printed([&] { run.output_current_haps(4); });
    // Site 400 appears in none of the three files: with a reference panel present, a study-only
    // site is left out even of the study file.
    EXPECT_EQ("--- rs100 100 A G 011\n--- rs200 200 A G 100\ns3 rs300 300 A G 001\n", file(dir, "h_hapsamp5.gz"));
    EXPECT_EQ("--- rs200 200 C T 10\ns3 rs300 300 C T 01\n", file(dir, "gr_hapsamp5.gz"));
    EXPECT_EQ("s3 rs300 300 A C 011000\n", file(dir, "g_hapsamp5.gz"));
}

TEST(HapSampleFiles, LayoutsOfTheOtherPanelKinds) {
    struct row {
        const char* name;
        void (*change)(data&);
        std::string study, panel1;  // (none) when no file
    };
    // The rows vary the study codes 011000 of site 300: one code for each of three individuals
    // gives 011, two individuals with two codes give 0110.
    const std::vector<row> rows{
        {"chromosome X: a male's one code and a dash, from his own row",
         [](data& r) {
             r.chrx_haploid_males = true;
             // Sex code 1 marks the male, here the second individual. With the row starts 0, 2 and
             // 3 set below, he owns row 2 alone and the third individual rows 3 and 4, hence 01,
             // 1- and 00.
             r.sex = {{2}, {2, 1, 2}};
             r.hap_index = {{0}, {0, 2, 3}};
             r.n_haps_panel2 = 5;
         },
         "s3 rs300 300 A C 011-00\n", "--- rs200 200 C T 10\ns3 rs300 300 C T 01\n"},
        {"-haploid_g: one code per individual",
         [](data& r) { r.params.haploid_g = true; }, "s3 rs300 300 A C 011\n",
         "--- rs200 200 C T 10\ns3 rs300 300 C T 01\n"},
        {"-nind 2 writes two individuals", [](data& r) { r.params.nind = 2; }, "s3 rs300 300 A C 0110\n",
         "--- rs200 200 C T 10\ns3 rs300 300 C T 01\n"},
        {"-nind above the panel writes the panel's individuals", [](data& r) { r.params.nind = 9; },
         "s3 rs300 300 A C 011000\n", "--- rs200 200 C T 10\ns3 rs300 300 C T 01\n"},
        {"Panel 1 from a second -h file: one code per haplotype",
         [](data& r) {
             r.params.g_ref = "NULL";
             r.params.h = {"r.hap", "p1.hap"};
         },
         "s3 rs300 300 A C 011000\n", "--- rs200 200 C T 10\ns3 rs300 300 C T 01\n"},
        {"no Panel 1 input: no Panel 1 file", [](data& r) { r.params.g_ref = "NULL"; },
         "s3 rs300 300 A C 011000\n", "(none)"},
        {"no reference panel: the study-only sites too",
         [](data& r) {
             // With no reference panel left, site 400 joins the study file. The Panel 1 alleles
             // are still in memory, but no file is written for them.
             r.params.h.clear();
             r.params.g_ref = "NULL";
         },
         "s3 rs300 300 A C 011000\ns4 rs400 400 A C 110100\n", "(none)"},
        {"a study panel from known haplotypes, no prefix for Panel 1",
         [](data& r) {
             r.params.g = "NULL";
             // Known haplotypes are enough for a study file although -g is "NULL".
             r.params.known_haps_g = "k.haps";
             r.params.hap_samp_out_g_ref = "NULL";
         },
         "s3 rs300 300 A C 011000\n", "(none)"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        // A new directory and run for each row keep an earlier row's files and settings from
        // affecting the result, above all where "(none)" is expected.
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        c.change(run);
        setup_fixture::printed([&] { run.output_current_haps(0); });
        EXPECT_EQ(c.study, file(dir, "g_hapsamp1.gz"));
        EXPECT_EQ(c.panel1, file(dir, "gr_hapsamp1.gz"));
    }
}

TEST(HapSampleFiles, AFileThatCannotBeCreatedEndsTheRun) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    // Only the study prefix is made unusable; the prefixes of the other two panels stay valid.
    run.params.hap_samp_out_g = dir.file("no/such/dir/g");
    int status = 0;
    const std::string out = setup_fixture::printed([&] { run.output_current_haps(0); }, status);
    EXPECT_EQ(1, status);
    EXPECT_TRUE(e2e::contains(out, "ERROR: Could not open the file [" + dir.file("no/such/dir/g") +
                                       "_hapsamp1.gz] for writing."));
}

TEST(HapSampleFiles, SetUpWritesTheGuessesOfARunWithoutIterations) {
    // Homozygous calls: the guesses double them; the heterozygous call is
    // phased either way.
    const std::vector<std::pair<std::string, std::string>> files{
        {"s.gen", "s1 rs1 1200 A G 1 0 0 0 0 1\ns2 rs2 1400 A G 0 1 0 0 0 1\n"},
        {"r.hap", "0 1 0 1\n1 1 0 0\n0 0 0 1\n"},
        {"r.legend", "id position a0 a1\nrs1 1200 A G\nrs2 1400 A G\nrs3 1600 A G\n"},
        {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"}};
    // Both runs share these options and differ only in the iteration counts appended later. {dir}
    // stands for the run's own directory.
    const std::vector<std::string> base{"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend",
                                        "-m", "{dir}/m.txt", "-int", "1000", "2000", "-seed", "5",
                                        "-hap_samp_out_g", "{dir}/g", "-hap_samp_out_h", "{dir}/h"};
    std::vector<std::string> none = base, some = base;
    none.insert(none.end(), {"-iter", "0", "-burnin", "0"});
    reading_run r(none, files, 0.5, true);
    ASSERT_FALSE(r.ended) << r.out;
    // Suffix 0 marks the state before the first iteration. In s.gen the triple 1 0 0 becomes 00
    // and 0 0 1 becomes 11, so rs1 reads 0011; 0 1 0 may become 01 or 10, so two texts are
    // accepted.
    const std::string study = e2e::read_file(r.dir.file("g_hapsamp0.gz"));
    EXPECT_TRUE(study == "s1 rs1 1200 A G 0011\ns2 rs2 1400 A G 0111\n" ||
                study == "s1 rs1 1200 A G 0011\ns2 rs2 1400 A G 1011\n")
        << study;
    // The reference codes are written as read, without spaces. rs3 is absent from the study, so
    // its id is --- and only this file lists it.
    EXPECT_EQ("s1 rs1 1200 A G 0101\ns2 rs2 1400 A G 1100\n--- rs3 1600 A G 0001\n",
              e2e::read_file(r.dir.file("h_hapsamp0.gz")));

    some.insert(some.end(), {"-iter", "3", "-burnin", "1"});
    reading_run later(some, files, 0.5, true);
    ASSERT_FALSE(later.ended) << later.out;
    EXPECT_FALSE(e2e::file_exists(later.dir.file("g_hapsamp0.gz")));
}

// The first stage with -use_panel1_for_type0_imputation samples the study
// haplotypes against Panel 0 at the sites only Panel 0 has, and its
// hap-sample files carry those alleles to the second stage: at every such
// site where the imputed allele-1 frequency is above 0.1 some of the 120
// study haplotypes carry allele 1 (the draws had been dropped without
// -phase, leaving the site all 0).
TEST(HapSampleFiles, FirstStageKeepsTheStudyDrawsFromPanelZero) {
    // This local name hides the type data used by the other tests, so no run object can be
    // declared in this test by that name.
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    e2e::TempDir dir;
    const e2e::Result r =
        e2e::run({PROGRAM_PATH, "-g", data + "sim_study.gen", "-h", data + "sim_ref.hap.gz", "-l",
                  data + "sim_ref.legend", "-m", data + "sim.map", "-int", "1000000", "1200000", "-k", "10", "-iter",
                  "6", "-burnin", "2", "-seed", "3", "-stage_one", "-use_panel1_for_type0_imputation",
                  "-hap_samp_dir", dir.path(), "-o", dir.file("o")});
    ASSERT_EQ(0, r.status) << r.out;
    std::map<long, double> frequency;
    for (const std::string& line : edits::lines(e2e::read_file(dir.file("o")))) {
        const std::vector<std::string> w = edits::fields_of(line);
        double dosage = 0;
        const std::size_t n = (w.size() - 5) / 3;
        // Five label columns precede the probability triples, so 6 + 3i is one copy of allele 1
        // and 7 + 3i two copies: 0.1 0.2 0.7 adds 0.2 + 1.4 = 1.6. Dividing the sum by 2n gives
        // the frequency. A line needs at least five fields, as the subtraction for n is unsigned.
        for (std::size_t i = 0; i < n; ++i) dosage += std::stod(w[6 + 3 * i]) + 2 * std::stod(w[7 + 3 * i]);
        frequency[std::stol(w[2])] = dosage / (2.0 * n);
    }
    int common = 0;
    for (const std::string& line :
         edits::lines(e2e::read_file(dir.file("sim_study.gen_pos1000000-1200000_hapsamp6.gz")))) {
        const std::vector<std::string> w = edits::fields_of(line);
        const auto f = frequency.find(std::stol(w[2]));
        // Rare sites are skipped because 120 draws may well hold no allele 1 there; above 0.1
        // about 12 or more are expected. Field 5 holds the joined codes of all haplotypes.
        if (f == frequency.end() || f->second <= 0.1) continue;
        ++common;
        EXPECT_NE(std::string::npos, w[5].find('1')) << w[2];
    }
    // Without this count the test would pass with nothing compared, for instance if the two files
    // shared no positions.
    EXPECT_GT(common, 20);
}

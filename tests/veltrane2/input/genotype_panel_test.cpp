// GEN genotype panels: counts and warnings, hard calls, probabilities and
// allele frequencies, joining Panel 1 lines to study sites, and damaged
// lines.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

using expected::map_lines;
using expected::map_text;

strings gen_args(strings extra) {
    strings args{"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

TEST(GenotypePanels, CountsAndWarningsOfBothReaders) {
    const std::string study =
        "snp0 rs0 500 A G 1 0 0 1 0 0\n"          // before the region
        "snp1 rs1 1500 A G 1 0 0 0 1 0\n"
        "snp2 rs2 1500 A G 1 0 0 1 0 0\n"         // same position: dropped with a reference
        "snp3 rs3 2500 C T 0 0 0 0 0 0\n"         // no data
        "snp5 rs5 3000 G T 0 0 1 0 0 1\n"
        "snp4 rs4 12345 A C 1 0 0 1 0 0\n"        // excluded by position
        "snp6 rs6 30000 G T 0 0 1 0 0 1\n"        // beyond the region: reading stops
        "snp7 rs7 40000 G T\n";                  // only its position is looked at
    const std::string reference =
        // Homozygous, so the lone Panel 1 individual (which could copy from
        // no other haplotype) needs no update.
        "r1 rsr1 1500 G A 0 0 1\n"                // joins the study site
        "r2 rsr2 2000 A A 1 0 0\n"                // one allele
        "r5 rsr5 4000 C G 0 0 0\n"                // no data
        "r6 rsr6 5000 A G 1 0 0\n"                // a new Panel 1 site
        "r4 rsr4 12345 A C 1 0 0\n";              // on the study exclusion list
    const strings args{"-g", "s.gen", "-g_ref", "r.gen", "-exclude_snps_g", "ex.txt", "-m", "m.txt",
                       "-int", "1000", "20000", "-buffer", "0", "-o", "r", "-seed", "5"};
    const std::string study_part =
        expected::section("-reading SNP exclusion list for Panel 2 from -exclude_snps_g file",
                          "ex.txt") +
        " --read 1 SNP IDs\n" + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 2 individuals\n --read 5 SNPs in the analysis interval+buffer region\n"
        " --excluded 3 SNPs, leaving 2 SNPs for analysis\n"
        "   --1 SNPs excluded due to presence on exclusion list\n"
        "   --1 SNPs excluded for having no data\n";
    const std::string panel1_head =
        expected::section("-reading Panel 1 genotypes from -g_ref file", "r.gen") +
        " --detected 1 individuals\n --read 5 SNPs in the analysis interval+buffer region\n";
    const std::string warnings_head =
        "WARNING: Position 1500 occurs multiple times in Panel 2. The first instance of this SNP "
        "will be used for inference, while all subsequent instances will be ignored and omitted "
        "from output files.\n"
        "WARNING: SNP rs3 at position 2500 is missing all of its Panel 2 genotypes and will be "
        "treated as if it had not been included in the -g file.\n"
        "WARNING: The SNP at position 2000 in the -g_ref file has only one unique allele (A); all "
        "reference SNPs must have two distinct alleles, so this SNP will be ignored.\n";
    const std::string panel1_no_data =
        "WARNING: SNP rsr5 at position 4000 is missing all of its Panel 1 genotypes and will be "
        "treated as if it had not been included in the -g_ref file.\n";

    // Set-up: the scaffold site at 1500 is re-coded silently (Panel 1 names
    // its alleles G/A), nothing is removed.
    const expected::setup_text setup = expected::data_summary(
        expected::reference_setup_lines(0, "1", 0, 2, 2), {}, {}, {0, 1, 1, 1}, {0, 1, 1, 1}, 1) +
        expected::study_guesses();
    std::vector<e2e::Case> cases{
        expected::logged_setup("listed sites excluded from both panels", args, 0,
                         map_lines(1) + study_part + panel1_head +
                             " --excluded 3 SNPs, leaving 2 SNPs for analysis\n"
                             "   --1 SNPs excluded due to presence on exclusion list\n"
                             "   --1 SNPs excluded for having no data\n" +
                             expected::no_sites_removed,
                         setup, {{"{dir}/r_warnings", warnings_head + panel1_no_data}}),
    };
    strings keep = args;
    keep.push_back("-vazuri_excluded");
    cases.push_back(expected::logged_setup(
        "-vazuri_excluded keeps them in Panel 1", keep, 0,
        map_lines(1) + study_part + panel1_head +
            " --excluded 2 SNPs, leaving 3 SNPs for analysis\n"
            "   --1 SNPs excluded for having no data\n" +
            expected::no_sites_removed,
        expected::data_summary(expected::reference_setup_lines(0, "1", 0, 2, 3), {}, {},
                               {0, 2, 1, 1}, {0, 2, 1, 1}, 1) +
            expected::study_guesses(),
        {{"{dir}/r_warnings", warnings_head + panel1_no_data}}));
    strings quiet = args;
    quiet.push_back("-no_warn");
    e2e::Case silent = expected::logged_setup(
        "-no_warn: same counts, no warnings", quiet, 0,
        map_lines(1) + study_part + panel1_head +
            " --excluded 3 SNPs, leaving 2 SNPs for analysis\n"
            "   --1 SNPs excluded due to presence on exclusion list\n"
            "   --1 SNPs excluded for having no data\n" +
            expected::no_sites_removed,
        setup);
    silent.absent_files = {"{dir}/r_warnings"};
    cases.push_back(silent);

    for (const e2e::Case& c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study);
        e2e::write_file(dir.file("r.gen"), reference);
        e2e::write_file(dir.file("ex.txt"), "12345\n");
        e2e::write_file(dir.file("m.txt"), map_text);
        e2e::check(PROGRAM_PATH, c, dir);
    }
}

TEST(GenotypePanels, DamagedFilesAreErrorsNamingTheLine) {
    const strings args{"-g", "s.gen", "-m", "m.txt", "-int", "1000", "20000", "-buffer", "0", "-o",
                       "r", "-seed", "5"};
    const std::string head =
        map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen");
    struct row {
        std::string name, gen, tail;
    };
    const std::vector<row> rows{
        {"ten values after the five leading fields", "s rs 1500 A G 1 0 0 0 1 0 0 0 1 0\n",
         expected::error("ERROR: The Panel 2 genotypes file [s.gen] does not contain a valid number "
                         "of columns. Please review docs/file-formats.md#gen-genotype-probabilities and try again.")},
        {"a line one value short", "s rs 1500 A G 1 0 0 0 1 0\nt rs 1600 A G 1 0 0 0 1\n",
         " --detected 2 individuals\n" +
             expected::error("ERROR: Line 2 of the Panel 2 genotypes file [s.gen] has 10 fields, but "
                             "its first line has 11.")},
        {"a line before the region is checked too", "s rs 500 A G 1 0 0\nt rs 1600 A G 1 0 0 1\n",
         " --detected 1 individuals\n" +
             expected::error("ERROR: Line 2 of the Panel 2 genotypes file [s.gen] has 9 fields, but "
                             "its first line has 8.")},
        {"a probability that is not a number", "s rs 1500 A G 1 0 0 0 1 O\n",
         " --detected 2 individuals\n" +
             expected::error("ERROR: Field 11 on line 1 of the Panel 2 genotypes file [s.gen] is "
                             "'O', which is not a number.")},
        {"a position that is not a whole number", "s rs 15OO A G 1 0 0\n",
         " --detected 1 individuals\n" +
             expected::error("ERROR: Field 3 on line 1 of the Panel 2 genotypes file [s.gen] is "
                             "'15OO', which is not a whole number.")},
        {"no such file", "", expected::error("ERROR: The -g file you specified [s.gen] does not exist.")},
    };
    for (const row& r : rows) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("m.txt"), map_text);
        if (!r.gen.empty()) e2e::write_file(dir.file("s.gen"), r.gen);
        e2e::check(PROGRAM_PATH, expected::logged(r.name, args, 1, head + r.tail), dir);
    }
}

TEST(GenotypePanels, HardCallsAndFrequencies) {
    const std::string triples = "0.05 0.9 0.05  0.1 0.8 0.1  0 0 0  0.45 0.1 0.45";
    const std::string files_gen = "s rs 1500 A G " + triples + "\n";
    {
        reading_run r(gen_args({}), {{"s.gen", files_gen}, {"m.txt", map_text}});
        ASSERT_FALSE(r.ended) << r.out;
        const snp& s = r.first_at(1500);
        EXPECT_EQ((std::vector<std::uint8_t>{1, 3, 3, 3}), s.gen_calls[1]);
        EXPECT_DOUBLE_EQ(0.5, s.p2_freq);  // one call of one copy out of two alleles
        EXPECT_EQ(3, s.type);
        EXPECT_EQ(3, s.hap_type);
        EXPECT_EQ("*", s.p0_a0);
        EXPECT_EQ("*", s.p1_a1);
        EXPECT_EQ(-1.0, s.p1_freq);
        EXPECT_EQ(std::vector<std::uint8_t>(8, 2), s.haps[2]);
        // The triples stay for the study-only output; the missing one is uniform.
        ASSERT_EQ(12u, s.gen_probs[1].size());
        EXPECT_EQ(static_cast<float>(1.0 / 3.0), s.gen_probs[1][6]);
        EXPECT_EQ(0.45f, s.gen_probs[1][9]);
        EXPECT_DOUBLE_EQ(r.run.phys2gen(1500), s.map_position);
    }
    {
        // Ties go to the first largest value.
        reading_run r(gen_args({"-call_thresh", "0.4"}), {{"s.gen", files_gen}, {"m.txt", map_text}});
        const snp& s = r.first_at(1500);
        EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 3, 0}), s.gen_calls[1]);
        EXPECT_DOUBLE_EQ(2.0 / 6.0, s.p2_freq);
    }
    {
        // At exactly the threshold a study value is no call, a Panel 1 value a call.
        reading_run r(gen_args({"-call_thresh", "0.500001", "-g_ref", "{dir}/r.gen"}),
                      {{"s.gen", "s rs 1500 A G 0.5 0.25 0.25 1 0 0\n"},
                       {"r.gen", "r rr 1500 A G 0.5 0.25 0.25\n"},
                       {"m.txt", map_text}});
        const snp& s = r.first_at(1500);
        EXPECT_EQ((std::vector<std::uint8_t>{3, 0}), s.gen_calls[1]);
        EXPECT_EQ((std::vector<std::uint8_t>{0}), s.gen_calls[0]);
    }
}

TEST(GenotypePanels, HaploidIndividuals) {
    {
        // chrX: males carry one haplotype; a heterozygous value is no call.
        reading_run r(gen_args({"-chrX", "-sample_g", "{dir}/s.sample"}),
                      {{"s.gen", "s rs 1500 A G 0.1 0.8 0.1  0 0 0  0 0 1  1 0 0\n"},
                       {"s.sample", "ID_1 ID_2 sex\n0 0 D\na a 1\nb b 1\nc c 1\nd d 2\n"},
                       {"m.txt", map_text}});
        ASSERT_FALSE(r.ended) << r.out;
        const snp& s = r.first_at(1500);
        EXPECT_EQ((std::vector<std::uint8_t>{3, 3, 2, 0}), s.gen_calls[1]);
        EXPECT_DOUBLE_EQ(1.0 / 3.0, s.p2_freq);  // S1 = 1 (male), S2 = 1 + 2
        EXPECT_EQ(5u, s.haps[2].size());
        EXPECT_EQ(5, r.run.n_haps_panel2);
        // The heterozygous value is zeroed and a missing triple becomes (0.5, 0, 0.5).
        EXPECT_EQ((std::vector<float>{0.1f, 0, 0.1f, 0.5f, 0, 0.5f}),
                  std::vector<float>(s.gen_probs[1].begin(), s.gen_probs[1].begin() + 6));
    }
    {
        reading_run r(gen_args({"-haploid_g"}),
                      {{"s.gen", "s rs 1500 A G 0 0 1  0 1 0\n"}, {"m.txt", map_text}});
        const snp& s = r.first_at(1500);
        EXPECT_EQ((std::vector<std::uint8_t>{2, 3}), s.gen_calls[1]);
        EXPECT_DOUBLE_EQ(1.0, s.p2_freq);
        EXPECT_EQ(2, r.run.n_haps_panel2);
    }
}

TEST(GenotypePanels, Probabilities) {
    const std::string gen = "s rs 1500 A G 0.1 0.1 0.3  0 0 1\n";
    {
        // Negative threshold (the default): the EM estimate; no calls kept.
        reading_run r(gen_args({"-prob_g"}), {{"s.gen", gen}, {"m.txt", map_text}});
        ASSERT_FALSE(r.ended) << r.out;
        const snp& s = r.first_at(1500);
        EXPECT_TRUE(s.gen_calls[1].empty());
        EXPECT_EQ((std::vector<float>{0.1f, 0.1f, 0.3f, 0, 0, 1}), s.gen_probs[1]);
        EXPECT_GT(s.p2_freq, 0.5);
        EXPECT_LT(s.p2_freq, 1.0);
    }
    {
        // A positive threshold: normalised triples above it count.
        reading_run r(gen_args({"-prob_g", "-prob_g_thresh", "0.5"}), {{"s.gen", gen}, {"m.txt", map_text}});
        const snp& s = r.first_at(1500);
        EXPECT_NEAR(0.2f, s.gen_probs[1][0], 1e-7);
        EXPECT_NEAR(0.6f, s.gen_probs[1][2], 1e-7);
        EXPECT_NEAR((1.4 + 2.0) / 4.0, s.p2_freq, 1e-6);
    }
    {
        // Without normalisation the first triple stays below the threshold.
        reading_run r(gen_args({"-prob_g", "-prob_g_thresh", "0.5", "-no_prob_g_norm"}),
                      {{"s.gen", gen}, {"m.txt", map_text}});
        EXPECT_DOUBLE_EQ(1.0, r.first_at(1500).p2_freq);
    }
}

TEST(GenotypePanels, PanelOneLinesJoinStudySitesOrMakeNewOnes) {
    reading_run r(gen_args({"-g_ref", "{dir}/r.gen"}),
                  {{"s.gen", "s1 rs1 1500 T C 1 0 0\ns2 rs2 1600 A G 1 0 0\ns3 rs3 1800 A C 0 1 0\n"},
                   {"r.gen", "r1 rr1 1500 A G 0 0 1\nr2 rr2 1600 G A 0 1 0\nr3 rr3 1700 A G 0 1 0\n"
                             "r4 rr4 1800 A G 1 0 0\n"},
                   {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    ASSERT_EQ(5u, r.run.snps.size());
    const snp& strand = r.first_at(1500);  // A/G is T/C on the other strand
    EXPECT_EQ(2, strand.type);
    EXPECT_EQ(2, strand.hap_type);
    EXPECT_EQ("A", strand.p1_a0);
    EXPECT_EQ("G", strand.p1_a1);
    EXPECT_EQ("*", strand.p1_strand);
    EXPECT_DOUBLE_EQ(1.0, strand.p1_freq);
    EXPECT_EQ((std::vector<std::uint8_t>{2}), strand.gen_calls[0]);
    EXPECT_EQ((std::vector<std::uint8_t>{2, 2}), strand.haps[1]);
    EXPECT_EQ(2, r.first_at(1600).type);  // swapped labels
    const snp& fresh = r.first_at(1700);
    EXPECT_EQ(1, fresh.type);
    EXPECT_EQ("r3", fresh.snp_id);
    EXPECT_EQ("rr3", fresh.rs_id);
    EXPECT_EQ("*", fresh.p2_a0);
    EXPECT_EQ(-1.0, fresh.p2_freq);
    EXPECT_TRUE(fresh.gen_calls[1].empty());
    EXPECT_TRUE(fresh.haps[2].empty());
    const auto at1800 = r.at(1800);  // A/G does not fit A/C: a second site
    ASSERT_EQ(2u, at1800.size());
    EXPECT_EQ(3, at1800[0]->type);
    EXPECT_EQ("*", at1800[0]->p1_a0);
    EXPECT_EQ(1, at1800[1]->type);
    EXPECT_EQ("rr4", at1800[1]->rs_id);

    // Without a reference panel two study lines at one position are two sites.
    reading_run alone(gen_args({}), {{"s.gen", "s2 rs2 1600 A G 1 0 0\ns3 rs3 1600 A C 0 1 0\n"},
                                     {"m.txt", map_text}});
    const auto both = alone.at(1600);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ("rs2", both[0]->rs_id);
    EXPECT_EQ("rs3", both[1]->rs_id);
}

TEST(GenotypePanels, SitesWithoutDataKeptForPerIterationCounts) {
    reading_run r(gen_args({"-counts_per_iter"}),
                  {{"s.gen", "s rs 1500 A G 0 0 0 0 0 0\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_EQ(-1.0, r.first_at(1500).p2_freq);
    EXPECT_EQ("", r.warnings);
}

TEST(GenotypePanels, GzipInputsGiveTheSameSites) {
    const std::string gen = "s1 rs1 1500 A G 1 0 0 0 1 0\ns2 rs2 1700 C T 0 0 1 0.2 0.7 0.1\n";
    reading_run plain(gen_args({}), {{"s.gen", gen}, {"m.txt", map_text}});
    e2e::TempDir packed_dir;
    write_gzip_file(packed_dir.file("s.gen.gz"), gen);
    write_gzip_file(packed_dir.file("m.txt.gz"), map_text);
    reading_run packed({"-g", packed_dir.file("s.gen.gz"), "-m", packed_dir.file("m.txt.gz"), "-int",
                        "1000", "20000", "-buffer", "0"},
                       {});
    ASSERT_FALSE(packed.ended) << packed.out;
    ASSERT_EQ(plain.run.snps.size(), packed.run.snps.size());
    EXPECT_EQ(plain.run.map_gen, packed.run.map_gen);
    for (auto a = plain.run.snps.begin(), b = packed.run.snps.begin(); a != plain.run.snps.end();
         ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.gen_calls, b->second.gen_calls);
        EXPECT_EQ(a->second.gen_probs, b->second.gen_probs);
        EXPECT_EQ(a->second.p2_freq, b->second.p2_freq);
        EXPECT_EQ(a->second.map_position, b->second.map_position);
    }
}

// A triple of genotype probabilities may sum to more than 1 only by the
// rounding of its printed digits (half a unit in the last place of each
// value written with decimals; a value written as a whole number is exact
// and adds nothing) and by that of the values a writer kept before
// printing: 16-bit fractions or single precision, at most 3 x 2^-16 =
// 0.0000457763671875 for a triple.
TEST(GenotypePanels, TripleSumsBeyondTheirRoundingAreRefused) {
    struct row {
        std::string triple;
        std::string refusal;  // sum and printed-digit allowance as printed; empty: read
    };
    const std::string beyond = ", exceeds 1 by more than the rounding of their printed digits (";
    const std::string stored =
        ") and of values kept in 16 bits or in single precision before printing (4.6e-05) allows";
    const std::vector<row> rows{
        {"0.334 0.333 0.334", ""},              // 1.001 within 3 x 0.0005
        {"0.334 0.334 0.334", "1.002" + beyond + "0.0015" + stored},  // 0.002 > 0.0015 + 0.0000458
        {"0.34 0.33 0.34", ""},                 // 1.01 within 0.015
        {"0.3334 0.3334 0.3334", "1.0002" + beyond + "0.00015" + stored},  // 0.0002 > 0.00015 + 0.0000458
        // Whole numbers are exact: only the values with decimals round.
        {"1 0.001 0", "1.001" + beyond + "0.0005" + stored},   // 0.001 > 0.0005 + 0.0000458
        {"1 0.001 0.001", "1.002" + beyond + "0.001" + stored},  // 0.002 > 0.001 + 0.0000458
        {"1 0.002 0.001", "1.003" + beyond + "0.001" + stored},  // 0.003 > 0.0005 + 0.0005 + 0.0000458
        {"0.9 0.2 0", ""},                      // 1.1 within 0.05 + 0.05
        {"0.6 0.6 0", "1.2" + beyond + "0.1" + stored},  // 0.2 > 0.05 + 0.05 + 0.0000458
        {"0.55 0.46 0", ""},                    // 1.01 within 0.005 + 0.005
        {"0.56 0.46 0", "1.02" + beyond + "0.01" + stored},  // 0.02 > 0.01 + 0.0000458
        {"0 0.5004 0.5", ""},                   // 1.0004 within 0.00005 + 0.05
        {"1 0.0004 0", "1.0004" + beyond + "5e-05" + stored},  // 0.0004 > 0.00005 + 0.0000458
        {"1 0.00004 0", ""},                    // 1.00004 within 0.000005 + 0.0000458
        // An exponent without a point: 5e-5 is printed to 1e-5, so 1.00005
        // lies within 0.000005 + 0.0000458.
        {"1 0 5e-5", ""},
        {"0 1 0.00004", ""},                    // the same, in other places
        {"1 0.5 0", "1.5" + beyond + "0.05" + stored},
        {"0.5 0.5 0.5", "1.5" + beyond + "0.15" + stored},
        {"2.5e-1 0.75 1e-3", ""},               // 1.001 within 0.005 + 0.005 + 0.0005
        {"1 0 0", ""},
        {"1 1 0", "2" + beyond + "0" + stored},
        {"1 1 1", "3" + beyond + "0" + stored},
        {"0.1 0.1 0.1", ""},                    // below 1: not this check's concern
        // Normalised in single precision, printed as numpy prints float32:
        // 1.000000062, beyond the printed digits' 0.00000005 + 2 x
        // 0.0000000005 = 0.000000051 but within the stored rounding.
        {"0.9527213 0.024866814 0.022411948", ""},
        {"0.33333334 0.33333334 0.33333334", ""},  // 1.00000002
        // 16-bit fractions: 10923/32768 each, printed with 6 decimals:
        // 1.000032 within 0.0000015 + 0.0000458.
        {"0.333344 0.333344 0.333344", ""},
        {"0.333349 0.333349 0.333349", ""},     // 1.000047 within 0.0000473
        // 1.000068, beyond 0.0000473; ten digits show the excess.
        {"0.333356 0.333356 0.333356", "1.000068" + beyond + "1.5e-06" + stored},
        // 1.000098762, beyond 0.000005001 + 0.0000458.
        {"0.95282 0.024866814 0.022411948", "1.000098762" + beyond + "5.001e-06" + stored},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.triple);
        reading_run run(gen_args({}), {{"s.gen", "s rs 1500 A G 1 0 0 " + r.triple + "\n"}, {"m.txt", map_text}});
        if (r.refusal.empty()) {
            EXPECT_FALSE(run.ended) << run.out;
        } else {
            EXPECT_EQ(1, run.status);
            EXPECT_TRUE(e2e::contains(run.out, "ERROR: Fields 9 to 11 on line 1 of the Panel 2 genotypes file [" +
                                                   run.dir.file("s.gen") + "] are '" + r.triple +
                                                   "': genotype probabilities whose sum, " + r.refusal + "."))
                << run.out;
        }
    }
}

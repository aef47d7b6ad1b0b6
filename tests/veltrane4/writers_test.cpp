// End-to-end runs on a hand-made panel whose outputs are known exactly.
#include "fixture.hpp"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 4 reference haplotypes; typed sites at 1000, 2000 and 3000; a
// reference-only site at 1500 that no haplotype carries and one at 2500 that
// all carry; a study-only site at 2200. 4 study haplotypes (2 individuals).
std::vector<std::string> write_known_panel(const e2e::TempDir& dir, const std::string& extra_study = "") {
    // Each string holds one allele per reference haplotype. The two reference-only sites are the
    // extremes, carried by nobody or by everybody, so their imputed dosages do not depend on which
    // haplotypes a study haplotype resembles.
    v4test::panel ref;
    ref.add(1000, "A", "G", "0 1 0 1");
    ref.add(1500, "C", "T", "0 0 0 0");
    ref.add(2000, "A", "C", "1 1 0 0");
    ref.add(2500, "G", "T", "1 1 1 1");
    ref.add(3000, "C", "A", "0 1 1 0");
    // extra_study is appended to all four study lines, so alleles passed in it need a leading
    // space, such as " 0 1" for two more haplotypes.
    std::string study = "st1000 rs1000 1000 A G 0 1 1 1" + extra_study + "\n" +
                        "st2000 rs2000 2000 A C 1 0 0 1" + extra_study + "\n" +
                        "st2200 rs2200 2200 A G 1 0 0 1" + extra_study + "\n" +
                        "st3000 rs3000 3000 C A 0 1 0 0" + extra_study + "\n";
    // The map rises by 100 cM over 1,000,000 bases, so a position divided by 10,000 is its genetic
    // position: 2200 gives the 0.220 in kMap.
    auto args = v4test::write_inputs(dir, ref, study,
                                     "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n0 100 0\n1000000 100 100\n");
    // Arguments that start with the directory's path lose it and the slash after it. The program
    // then has to run inside that directory, and its messages show short names such as [out.gen]
    // that the tests can spell out.
    for (auto& a : args)
        if (a.rfind(dir.path(), 0) == 0) a = a.substr(dir.path().size() + 1);  // relative names
    // The first argument is the program itself. It goes because e2e::check is given the program
    // separately; callers of e2e::run put it back.
    args.erase(args.begin());
    return args;
}

// The additions come last, so a case can repeat an option of the base, such as -m or -h, and
// counts on the later value being used.
std::vector<std::string> args_with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Three genotype probabilities per individual, from its two haplotype dosages a and b: (1-a)(1-b),
// a(1-b)+b(1-a) and ab. At 1500 both dosages are about 0.060, which gives 0.8836, 0.1128 and
// 0.0036, printed as 0.884, 0.113 and 0.004.
const std::string kGen =
    "st1000 rs1000 1000 A G 0.000 1.000 0.000 0.000 0.000 1.000\n"
    "rs1500 rs1500 1500 C T 0.884 0.113 0.004 0.884 0.113 0.004\n"
    "st2000 rs2000 2000 A C 0.000 1.000 0.000 0.000 1.000 0.000\n"
    "st2200 rs2200 2200 A G 0.000 1.000 0.000 0.000 1.000 0.000\n"
    "rs2500 rs2500 2500 G T 0.004 0.113 0.884 0.004 0.113 0.884\n"
    "st3000 rs3000 3000 C A 0.000 1.000 0.000 1.000 0.000 0.000\n";
// One dosage of the second allele per study haplotype. Sites in the study keep their input
// alleles, including the study-only one at 2200; the reference-only sites come out at 0.060 and
// 0.940 rather than at exactly 0 and 1.
const std::string kHap =
    "st1000 rs1000 1000 A G 0.000 1.000 1.000 1.000\n"
    "rs1500 rs1500 1500 C T 0.060 0.060 0.060 0.060\n"
    "st2000 rs2000 2000 A C 1.000 0.000 0.000 1.000\n"
    "st2200 rs2200 2200 A G 1.000 0.000 0.000 1.000\n"
    "rs2500 rs2500 2500 G T 0.940 0.940 0.940 0.940\n"
    "st3000 rs3000 3000 C A 0.000 1.000 0.000 0.000\n";
const std::string kMap = "7 rs1000 0.100 1000\n7 rs1500 0.150 1500\n7 rs2000 0.200 2000\n7 rs2200 0.220 2200\n"
                         "7 rs2500 0.250 2500\n7 rs3000 0.300 3000\n";
// After six leading columns, the second of which is the output prefix, each site adds the two
// alleles of the individual. Dosages are rounded: 0.060 at 1500 becomes "0 0" and 0.940 at 2500
// becomes "1 1".
const std::string kPed = "0 out 0 0 0 -9 0 1 0 0 1 0 1 0 1 1 0 1\n0 out 0 0 0 -9 1 1 0 0 0 1 0 1 1 1 0 0\n";
// The number of haplotypes, the number of sites, the positions, then one row of rounded alleles
// per haplotype. The first row, 001110, is the first dosage column of kHap read downwards.
const std::string kPhase = "4\n6\nP 1000 1500 2000 2200 2500 3000\n001110\n100011\n100010\n101110\n";

}  // namespace

TEST(Veltrane4Outputs, KnownPanelEveryFile) {
    e2e::TempDir dir;
    const auto base = write_known_panel(dir);
    using e2e::Case;
    // The cases share one directory, so each has its own -o prefix. With -nind 3 the third
    // haplotype has no partner: it appears in the HAP and PHASE files, while GEN and PED hold the
    // first individual only. In the interval case four sites are counted, but only the included
    // ones are written.
    const std::vector<Case> cases = {
        {"every file", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "out", "-outhaps", "-outped",
                                        "-outphase", "-chr", "7"}),
         0,
         {"outputting results to gen file [out.gen]...number of SNPs = 6...done\n\n",
          "outputting results to hap file [out.hap]...number of SNPs = 6...done\n\n",
          "outputting results to ped/map file [out.ped+out.map]......done\n\n",
          "outputting results to phase file [out.phase]......done\n\n", "\nfinito\n"},
         {}, std::nullopt,
         {{"{dir}/out.gen", kGen}, {"{dir}/out.hap", kHap}, {"{dir}/out.map", kMap}, {"{dir}/out.ped", kPed},
          {"{dir}/out.phase", kPhase}}},
        {"-xv gives the same here", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "xv", "-xv", "-outhaps"}),
         0, {}, {}, std::nullopt, {{"{dir}/xv.gen", kGen}, {"{dir}/xv.hap", kHap}}},
        {"-nind 3", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "n3", "-nind", "3", "-outhaps",
                                     "-outped", "-outphase"}),
         0, {}, {}, std::nullopt,
         {{"{dir}/n3.gen", "st1000 rs1000 1000 A G 0.000 1.000 0.000\nrs1500 rs1500 1500 C T 0.884 0.113 0.004\n"
                           "st2000 rs2000 2000 A C 0.000 1.000 0.000\nst2200 rs2200 2200 A G 0.000 1.000 0.000\n"
                           "rs2500 rs2500 2500 G T 0.004 0.113 0.884\nst3000 rs3000 3000 C A 0.000 1.000 0.000\n"},
          {"{dir}/n3.hap", "st1000 rs1000 1000 A G 0.000 1.000 1.000\nrs1500 rs1500 1500 C T 0.060 0.060 0.060\n"
                           "st2000 rs2000 2000 A C 1.000 0.000 0.000\nst2200 rs2200 2200 A G 1.000 0.000 0.000\n"
                           "rs2500 rs2500 2500 G T 0.940 0.940 0.940\nst3000 rs3000 3000 C A 0.000 1.000 0.000\n"},
          {"{dir}/n3.ped", "0 n3 0 0 0 -9 0 1 0 0 1 0 1 0 1 1 0 1\n"},
          {"{dir}/n3.phase", "3\n6\nP 1000 1500 2000 2200 2500 3000\n001110\n100011\n100010\n"}}},
        {"interval, hard calls and include list",
         args_with(base, {"-no_maf_align", "-int", "1500", "2500", "-o", "hard", "-maxgen", "-maxhap", "-outhaps",
                          "-include_new", "inc", "-out_included_only"}),
         0, {"number of SNPs = 4...done"}, {}, std::nullopt,
         {{"{dir}/hard.gen", "rs1500 rs1500 1500 C T 1 0 0 1 0 0\nst2200 rs2200 2200 A G 0 1 0 0 1 0\n"},
          {"{dir}/hard.hap", "rs1500 rs1500 1500 C T 0 0 0 0\nst2200 rs2200 2200 A G 1 0 0 1\n"}}},
        {"no GEN file", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "none", "-no_gen"}), 0, {}, {},
         std::nullopt, {}, {"{dir}/none.gen"}},
    };
    // The alleles at 2000 are listed as C A while the panel has A C, so that entry does not match
    // and the site is absent from the expected files. The site at 2500 is absent because it is not
    // listed.
    e2e::write_file(dir.file("inc"), "x 1500 C T\nx 2000 C A\nx 2200 A G\n");
    for (const auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
}

TEST(Veltrane4Outputs, GzipOutputsHoldTheSameText) {
    e2e::TempDir dir;
    const auto base = write_known_panel(dir);
    // e2e::run takes the whole command line, so the lambda puts the program in front of a copy of
    // base; the second argument is the directory in which the relative names resolve.
    e2e::Result r = e2e::run(args_with([&] { auto a = base; a.insert(a.begin(), PROGRAM_PATH); return a; }(),
                                       {"-no_maf_align", "-int", "0", "5000", "-o", "out", "-o_gz", "-outhaps",
                                        "-outped", "-outphase"}),
                             dir.path());
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(e2e::contains(r.out, "outputting results to gen file [out.gen.gz]..."));
    // gzip -t reads each file to its end and checks its checksum, so a truncated stream fails here
    // even if its first lines are right.
    for (const char* name : {"out.gen.gz", "out.hap.gz"})
        EXPECT_EQ(0, e2e::run({"/bin/gzip", "-t", dir.file(name)}).status) << name;
    EXPECT_TRUE(e2e::same_text(kGen, e2e::read_file(dir.file("out.gen.gz"))));
    EXPECT_TRUE(e2e::same_text(kHap, e2e::read_file(dir.file("out.hap.gz"))));
    // PED, MAP and PHASE are always plain text.
    for (const char* name : {"out.ped", "out.map", "out.phase"}) EXPECT_TRUE(e2e::file_exists(dir.file(name)));
    EXPECT_EQ(e2e::read_file(dir.file("out.phase")), kPhase);
}

TEST(Veltrane4Outputs, ChrXImputesOneHaplotypePerMale) {
    e2e::TempDir dir;
    // Four study haplotypes: a male, whose second haplotype is not imputed,
    // and a female.
    const auto base = write_known_panel(dir);
    // After two header lines comes one line per individual, with sex 1 for the male and 2 for the
    // female. That makes 1 + 2 = 3 imputed haplotypes, while the progress count still runs to 4.
    e2e::write_file(dir.file("samples"), "ID_1 ID_2 missing sex\n0 0 0 D\nm m 0 1\nf f 0 2\n");
    e2e::Case c{"chrX",
                args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "x", "-chrX", "-s", "samples",
                                 "-outhaps", "-detail"}),
                0,
                {"[4/4]\n", "Number of haplotypes imputed = 3\n"}};
    // The male's second column is 0.000 throughout, even at 1000 where the study has a 1. His GEN
    // values come from the first haplotype alone, as 1-a, 0 and a: 0.940 0.000 0.060 at 1500. The
    // female's values equal those in kGen.
    c.files = {{"{dir}/x.hap", "st1000 rs1000 1000 A G 0.000 0.000 1.000 1.000\n"
                               "rs1500 rs1500 1500 C T 0.060 0.000 0.060 0.060\n"
                               "st2000 rs2000 2000 A C 1.000 0.000 0.000 1.000\n"
                               "st2200 rs2200 2200 A G 1.000 0.000 0.000 1.000\n"
                               "rs2500 rs2500 2500 G T 0.940 0.000 0.940 0.940\n"
                               "st3000 rs3000 3000 C A 0.000 0.000 0.000 0.000\n"},
               {"{dir}/x.gen", "st1000 rs1000 1000 A G 1.000 0.000 0.000 0.000 0.000 1.000\n"
                               "rs1500 rs1500 1500 C T 0.940 0.000 0.060 0.884 0.113 0.004\n"
                               "st2000 rs2000 2000 A C 0.000 0.000 1.000 0.000 1.000 0.000\n"
                               "st2200 rs2200 2200 A G 0.000 0.000 1.000 0.000 1.000 0.000\n"
                               "rs2500 rs2500 2500 G T 0.060 0.000 0.940 0.004 0.113 0.884\n"
                               "st3000 rs3000 3000 C A 1.000 0.000 0.000 1.000 0.000 0.000\n"}};
    e2e::check(PROGRAM_PATH, c, dir);
}

// Failures that a literal reading would let pass silently or crash on.
TEST(Veltrane4Outputs, RunFailuresAreReported) {
    e2e::TempDir dir;
    const auto base = write_known_panel(dir);
    // On Linux /dev/full can be opened, but writes to it fail with "No space left on device", so
    // the error arises while writing and not while creating the file.
    symlink("/dev/full", dir.file("full.gen").c_str());
    v4test::panel one;
    one.add(1000, "A", "G", "1");
    e2e::write_file(dir.file("one.hap"), one.haps);
    e2e::write_file(dir.file("one.legend"), one.legend);
    using e2e::Case;
    const std::vector<Case> cases = {
        {"disk full", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "full"}), 1,
         {"ERROR : cannot write the output file [full.gen]: No space left on device\n"}},
        {"directory missing", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-o", "nodir/out"}), 1,
         {"ERROR : the output file [nodir/out.gen] cannot be created: the directory [nodir] does not exist; "
          "check -o\n"}},
        {"no typed site", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-buffer", "0", "-l", "ref.legend",
                                           "-g", "other.haps"}),
         1, {"ERROR : no site of the region is typed in both the study and the reference panel"}},
        {"one reference haplotype", args_with(base, {"-no_maf_align", "-int", "0", "5000", "-h", "one.hap", "-l",
                                                     "one.legend"}),
         1, {" --detected 1 reference haplotypes\n", "ERROR : the reference panel has 1 haplotype(s); at least two are needed\n"}},
    };
    // Position 1234 is not in the reference panel, so this study shares no site with it. The file
    // must exist before the loop below runs the cases.
    e2e::write_file(dir.file("other.haps"), "o rs 1234 A G 0 1 0 1\n");
    for (const auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
}

// Inputs on which the model's arithmetic would otherwise break down: each
// reference-only site carried by every reference haplotype must come out at
// 1 - e, never as the 0 of an undefined value.
TEST(Veltrane4Outputs, ModelEdgeCasesStayFinite) {
    // 60 typed sites with a tiny theta: the forward and backward sums both
    // grow by about 1e30 per block, so their product would overflow.
    v4test::panel many;
    std::string study;
    // The first study haplotype reads 1 0 1 0 and so on, exactly like the first reference
    // haplotype, and the second reads 0 1 0 1 like the second. Each has one perfect match across
    // all 60 sites.
    for (int i = 0; i < 60; ++i) {
        const long pos = 1000 + 100 * i;
        many.add(pos, "A", "G", i % 2 ? "0 1 0 1" : "1 0 0 1");
        many.add(pos + 50, "C", "T", "1 1 1 1");
        study += v4test::study_line("s", pos, "A", "G", i % 2 ? "0 1" : "1 0");
    }
    e2e::TempDir dir;
    auto args = v4test::write_inputs(dir, many, study);
    args.insert(args.end(), {"-no_maf_align", "-int", "0", "10000", "-theta", "1e-30", "-outhaps"});
    for (const char* variant : {"default", "-xv"}) {
        auto a = args;
        // The variant also names the output, so the two runs do not overwrite each other.
        a.insert(a.end(), {"-o", dir.file(variant)});
        if (std::string(variant) == "-xv") a.push_back("-xv");
        e2e::Result r = e2e::run(a);
        ASSERT_EQ(0, r.status) << r.out;
        const std::string hap = e2e::read_file(dir.file(std::string(variant) + ".hap"));
        std::size_t lines = 0;
        // Only the reference-only sites have alleles C T, so the search visits just their lines.
        // The 17 characters compared are the alleles, both dosages and the line end; with so small
        // a theta, 1 - e prints as 1.000.
        for (std::size_t at = hap.find(" C T "); at != std::string::npos; at = hap.find(" C T ", at + 1), ++lines)
            EXPECT_EQ(" C T 1.000 1.000\n", hap.substr(at, 17)) << variant;
        // Without this count, an output that lacks these lines would pass, since the loop would
        // compare nothing.
        EXPECT_EQ(60u, lines);
    }

    // A map that is flat between the typed sites at 1000, 2000 and 3000
    // (equal genetic positions), and "-epsilon" with a block where every
    // reference haplotype has the same allele.
    v4test::panel mono;
    mono.add(1000, "A", "G", "1 1 1 1");
    mono.add(1500, "C", "T", "1 1 1 1");
    mono.add(2000, "A", "C", "1 1 0 0");
    // The map stands at 1 cM at both 1000 and 3000, so the genetic distance between the typed
    // sites is zero.
    const std::string flat = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n0 1 0\n1000 0 1\n3000 1 1\n1000000 1 2\n";
    struct edge {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    e2e::TempDir known;
    const auto base = write_known_panel(known);
    e2e::write_file(known.file("flat.map"), flat);
    e2e::TempDir mdir;
    auto margs = v4test::write_inputs(mdir, mono,
                                      v4test::study_line("s", 1000, "A", "G", "1 1") +
                                          v4test::study_line("s", 2000, "A", "C", "0 1"));
    // These arguments keep their full paths, unlike those of write_known_panel, because the run
    // below starts in the other panel's directory.
    margs.erase(margs.begin());
    const edge cases[] = {
        {"flat map", args_with(base, {"-m", "flat.map", "-o", "flat"}), "rs2500 rs2500 2500 G T 0.940 0.940 0.940 0.940\n"},
        {"flat map -xv", args_with(base, {"-m", "flat.map", "-o", "flat", "-xv"}),
         "rs2500 rs2500 2500 G T 0.940 0.940 0.940 0.940\n"},
        {"monomorphic block with -epsilon", args_with(margs, {"-epsilon", "0.01", "-o", mdir.file("mono")}),
         "rs1500 rs1500 1500 C T 0.940 0.940\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = c.args;
        a.insert(a.begin(), PROGRAM_PATH);
        a.insert(a.end(), {"-no_maf_align", "-int", "0", "5000", "-outhaps"});
        e2e::Result r = e2e::run(a, known.path());
        ASSERT_EQ(0, r.status) << r.out;
        // The output file is chosen by the start of the case name, so a renamed or added case must
        // keep to "mono" or "flat". Both flat cases write flat.hap, which is read before the next
        // run replaces it.
        const std::string out = std::string(c.name).rfind("mono", 0) == 0 ? mdir.file("mono.hap") : known.file("flat.hap");
        EXPECT_TRUE(e2e::contains(e2e::read_file(out), c.line));
    }
}

namespace {

// The GEN writer formats each individual's three probabilities from its pair
// of dosages, and copies the text of the last pair while pairs repeat: every
// value is the product formula printed as "%.3f", whether the pair repeats
// the individual before, the row before, or neither; the first pair is
// (65535, 65535).
TEST(Veltrane4Outputs, GenValuesFromEveryPairOfDosages) {
    e2e::TempDir dir;
    data d;
    d.params.out_prefix = dir.file("pairs");
    d.interval_start = 0;
    d.interval_end = 1000000;
    // Rows 2, 3 and 4 each start with the pair that ended the row before, such as (0, 65535) after
    // row 1. Row 3 also swaps 32767 and 32768, a different pair whose printed values are the same.
    const std::vector<std::vector<uint16_t>> rows = {
        {65535, 65535, 65535, 65535, 0, 0, 0, 65535},
        {0, 65535, 0, 65535, 65535, 0, 32767, 32768},
        {32767, 32768, 32768, 32767, 32768, 32767, 1, 2},
        {1, 2, 1, 2, 1, 2, 40000, 12345},
    };
    // Both counts are in haplotypes, so 8 stands for four individuals in the GEN file.
    d.n_sample_haps = d.n_ind = 8;
    d.dosages.allocate(rows.size() * 8, true, "dosages");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        snp s;
        s.id = s.rsid = "rs" + std::to_string(i);
        s.a0 = "A";
        s.a1 = "G";
        s.type = 1;
        // Positions rise with i, so the order of the sites by position matches the order of the
        // dosage rows.
        d.merged_snps.emplace(static_cast<int64_t>(100 * (i + 1)), s);
        for (std::size_t h = 0; h < 8; ++h) d.dosages[i * 8 + h] = rows[i][h];
    }
    d.output_gen();
    std::string expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        expected += "rs" + std::to_string(i) + " rs" + std::to_string(i) + " " + std::to_string(100 * (i + 1)) + " A G";
        for (std::size_t ind = 0; ind < 4; ++ind) {
            // For the pair (0, 65535), a is 0 and b is 1, which gives 0.000 1.000 0.000.
            const double a = rows[i][2 * ind] / 65535.0, b = rows[i][2 * ind + 1] / 65535.0;
            char text[64];
            std::snprintf(text, sizeof text, " %.3f %.3f %.3f", (1 - a) * (1 - b), a * (1 - b) + b * (1 - a), a * b);
            expected += text;
        }
        expected += "\n";
    }
    EXPECT_EQ(expected, e2e::read_file(dir.file("pairs.gen")));
}

}  // namespace

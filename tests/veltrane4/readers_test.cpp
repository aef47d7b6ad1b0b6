// Readers of the study and reference sides and of the genetic map.
#include "data.hpp"
#include "error.hpp"
#include "fixture.hpp"
#include "path_checks.hpp"

#include <zlib.h>

#include <map>

namespace {

using v4test::captured_output;
using v4test::study_line;

// One row of the fault table below: the inputs to change, the arguments to add, and the exit
// status and console text that must result. Rows are brace-initialised by position, so a new field
// in the middle would shift the values of every existing row.
struct reader_case {
    std::string name;
    // Keyed by file name. A name that default_files() also uses replaces that file's whole
    // content, and a new one such as "samples" is written beside the defaults. An empty map runs
    // the defaults as they are.
    std::map<std::string, std::string> files;  // replaces the default inputs
    // Appended after the common arguments, so a row can add an option such as -buffer 0 without
    // repeating the rest.
    std::vector<std::string> extra;            // further arguments
    int status;
    // A fragment that standard output must hold. Rows expected to succeed use "finito", and the
    // others quote the message with its line breaks, so rewording a message in the program means
    // editing it here too.
    std::string stdout_has;
};

// A small valid input set that the tests below vary: three reference sites over four haplotypes,
// and a study of two haplotypes typed at 1000 and 3000 only. The site at 2000 is thus
// reference-only, which leaves one site to impute. The map is returned by value, so a caller may
// change its copy freely.
std::map<std::string, std::string> default_files() {
    v4test::panel ref;
    ref.add(1000, "A", "G", "0 1 0 1");
    ref.add(2000, "C", "T", "0 0 1 1");
    ref.add(3000, "A", "C", "1 1 0 0");
    return {{"ref.hap", ref.haps},
            {"ref.legend", ref.legend},
            {"study.haps", study_line("s1", 1000, "A", "G", "0 1") + study_line("s3", 3000, "A", "C", "1 0")},
            {"gmap.txt", v4test::flat_map()}};
}

// Joins n copies of one code with single blanks, with no blank at the end and no line break; the
// caller adds the "\n". The blank goes before each code but the first, because a trailing one
// would alter the field layout that the readers check.
std::string many_codes(int n, char code) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        if (k) s += ' ';
        s += code;
    }
    return s;
}

// Compresses a file already on disk, so the plain one must be written first. The function returns
// void because the ASSERT macros need that; a failed one leaves only this function, and the
// calling test goes on. gzclose is checked as well as gzwrite, since buffered data may not reach
// the file until the close.
void gzip_file(const std::string& plain, const std::string& gz) {
    const std::string content = e2e::read_file(plain);
    gzFile f = gzopen(gz.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(static_cast<int>(content.size()), gzwrite(f, content.data(), static_cast<unsigned>(content.size())));
    ASSERT_EQ(Z_OK, gzclose(f));
}

}  // namespace

// Runs the whole program once per row, on valid inputs with one thing changed, and checks its exit
// status and message. Rows with status 0 are the near misses that must still be accepted, such as
// trailing blank lines or a map that starts below 0 cM, so a check made too strict fails here as
// well as one made too loose.
TEST(Veltrane4Readers, FaultsStopTheRunWithTheirMessage) {
    // The same three positions and alleles as in default_files(), written out so that a row can
    // append blank lines or pair the legend with a haplotype file one line short.
    const std::string legend3 = "id position a0 a1\nrs1000 1000 A G\nrs2000 2000 C T\nrs3000 3000 A C\n";
    const std::string header = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n";
    // Places in the messages count from 1. A study line has five fields before its codes, so the
    // second code is column 7, while a reference line holds codes only and its second is column 2.
    // An extra blank is reported by character instead: in "s1 rs1 1000 A G  0 1 9 1" the G is
    // character 15, its separator 16 and the surplus blank 17. Rows that need a site outside the
    // region also pass -buffer 0, so that the buffer does not take the site in.
    const std::vector<reader_case> cases = {
        {"study code 2", {{"study.haps", study_line("s1", 1000, "A", "G", "0 2")}}, {}, 1,
         "Encountered unexpected allele (2) at position 1000 (line 1, column 7 of the file [study.haps]): a haplotype code "
         "must be 0 or 1 (9 reads as 1), so the study haplotypes must be phased with no missing calls\n"},
        {"study extra blank shifts the codes", {{"study.haps", "s1 rs1 1000 A G  0 1 9 1\n"}}, {}, 1,
         "Encountered unexpected allele ( ) at position 1000 (line 1, character 17 of the file [study.haps]): codes are "
         "read by their place in the line, so the fields must be separated by exactly one blank or tab\n"},
        {"study line too short", {{"study.haps", study_line("s1", 1000, "A", "G", "0 1") + "s3 rs3 3000 A C 1\n"}},
         {}, 1, "Encountered unexpected allele (end of line) at position 3000 (line 2, column 7 of the file [study.haps]): the "
                "line has 1 haplotype code, the file's first line has 2\n"},
        {"study sites all before the region", {{"study.haps", study_line("s1", 10, "A", "G", "0 1")}}, {"-buffer", "0"}, 1,
         " --number sites = 0\n\n ERROR : 0 snps in region\n"},
        {"reference code 9 at a kept site", {{"ref.hap", "0 1 0 1\n0 9 1 1\n1 1 0 0\n"}}, {}, 1,
         "Encountered unexpected allele (9) at position 2000 (line 2, column 2 of the file [ref.hap]): a haplotype code must "
         "be 0 or 1, so the reference panel must be phased with no missing calls\n"},
        {"reference code 9 outside the region is not examined", {{"ref.hap", "0 9 0 1\n0 1 0 1\n1 1 0 0\n"},
          {"ref.legend", "id position a0 a1\nrs1 100 A G\nrs1000 1000 A G\nrs3000 3000 A C\n"}}, {"-buffer", "0"},
         0, "finito"},
        {"reference line too short", {{"ref.hap", "0 1 0 1\n0 0 1\n1 1 0 0\n"}}, {}, 1,
         "Encountered unexpected allele (end of line) at position 2000 (line 2, column 4 of the file [ref.hap]): the line "
         "has 3 haplotype codes, the file's first line has 4\n"},
        {"legend longer than the haplotypes", {{"ref.hap", "0 1 0 1\n0 0 1 1\n"}, {"ref.legend", legend3}}, {}, 1,
         "ERROR : the legend file [ref.legend] has more sites than the reference haplotype file [ref.hap], which ends "
         "after 2 lines\n"},
        {"haplotypes longer than the legend", {{"ref.hap", "0 1 0 1\n0 0 1 1\n1 1 0 0\n \n0 0 0 1\n"}}, {}, 1,
         "ERROR : the reference haplotype file [ref.hap] has more lines than the legend file [ref.legend] has sites "
         "(line 5 has no legend line)\n"},
        {"blank lines after the haplotypes", {{"ref.hap", "0 1 0 1\n0 0 1 1\n1 1 0 0\n\n \t\n"}}, {}, 0, "finito"},
        {"blank lines after the legend", {{"ref.legend", legend3 + "\n \n"}}, {}, 0, "finito"},
        {"a blank line inside the legend", {{"ref.legend", "id position a0 a1\nrs1000 1000 A G\n\nrs3000 3000 A C\n"}},
         {}, 1, "ERROR : line 3 of the file [ref.legend] is blank, but sites follow it\n"},
        // Each line is paired with its legend row to the end, but the codes
        // of a line past the region are not read.
        {"haplotype lines past the region's end are not read", {{"ref.hap", "0 1 0 1\n0 0 1 1\n1 1 0 0\n0 0\n"},
          {"ref.legend", "id position a0 a1\nrs1000 1000 A G\nrs2000 2000 C T\nrs3000 3000 A C\nrs9000 900000 A C\n"}},
         {"-buffer", "0"}, 0, "finito"},
        {"65536 reference haplotypes", {{"ref.hap", many_codes(65536, '0') + "\n"}}, {}, 1,
         "Too many ref haplotypes. index storage uses unsigned short (max = 65535), so need to change storage "
         "mode to allow for this)\n"},
        {"map header of four fields", {{"gmap.txt", "pos rate cM extra\n0 1 0\n"}}, {}, 1,
         "\nERROR: The genetic map file [gmap.txt] does not conform to the required three-column format: a header "
         "line of three fields, then one line per point with its position (bp), rate (cM/Mb) and genetic position "
         "(cM); its first line has 4 fields. Please review the genetic map format in docs/file-formats.md and try "
         "again.\n\n"},
        {"map positions repeated", {{"gmap.txt", header + "0 1 0\n500 1 0.5\n500 1 0.6\n"}}, {}, 1,
         "\nERROR: The physical positions in the genetic map file (first column) are not strictly increasing and "
         "unique, as seen from consecutive positions 500 and 500. (line 4 of the file [gmap.txt])\n\n"},
        {"map genetic positions decreasing", {{"gmap.txt", header + "0 1 0.5\n500 1 0.25\n"}}, {}, 1,
         "\nERROR: The genetic map positions in the genetic map file (third column) fall from 0.5000000000 to "
         "0.2500000000 between consecutive points; they must be never decreasing. (line 3 of the file [gmap.txt])\n\n"},
        // Only differences of genetic positions matter: a map may start below 0.
        {"map starting at -2 cM", {{"gmap.txt", header + "0 1 -2\n5000 1 -1.5\n"}}, {}, 0, "finito"},
        {"map starting at -2 cM and falling", {{"gmap.txt", header + "0 1 -2\n2500 1 -2.5\n5000 1 -1\n"}}, {}, 1,
         "\nERROR: The genetic map positions in the genetic map file (third column) fall from -2.0000000000 to "
         "-2.5000000000 between consecutive points; they must be never decreasing. (line 3 of the file [gmap.txt])\n\n"},
        {"chrX without a sample file", {}, {"-chrX"}, 1,
         "no sample file provided. This is needed to carryout chrX imputation on the nonPAR region\n\nERROR : -chrX "
         "needs the sample file (-s) that gives the sex of every study sample\n"},
        {"sample header with Sex", {{"samples", "ID_1 ID_2 missing Sex\n0 0 0 D\ni1 i1 0 1\n"}},
         {"-chrX", "-s", "samples"}, 1, "4th column of sample file must be sex (line 1 of the file [samples])\n\n"},
        {"sample file without a line for every study sample",
         {{"study.haps", study_line("s1", 1000, "A", "G", "0 1 1 0") + study_line("s3", 3000, "A", "C", "1 0 0 0")},
          {"samples", "ID_1 ID_2 missing sex\n0 0 0 D\ni1 i1 0 1\n"}},
         {"-chrX", "-s", "samples"}, 1,
         "ERROR : the sample file [samples] gives the sex of 1 samples, but the study haplotypes hold 2; -chrX needs "
         "one line per study sample\n"},
        {"sample file with a line more than the study samples",
         {{"samples", "ID_1 ID_2 missing sex\n0 0 0 D\ni0 i0 0 2\ni1 i1 0 1\n"}}, {"-chrX", "-s", "samples"}, 1,
         "ERROR : the sample file [samples] gives the sex of 2 samples, but the study haplotypes hold 1; -chrX needs "
         "one line per study sample\n"},
        {"sample file without its second header line", {{"samples", "ID_1 ID_2 missing sex\ni0 i0 0 2\ni1 i1 0 1\n"}},
         {"-chrX", "-s", "samples"}, 1,
         "ERROR : line 2 of the file [samples] reads as a sample (its fourth field, 2, is a sex): a sample file starts "
         "with two header lines (ID_1 ID_2 missing sex, then 0 0 0 D), so add the second one\n"},
        {"sex code 3", {{"samples", "ID_1 ID_2 missing sex\n0 0 0 D\ni1 i1 0 3\n"}}, {"-chrX", "-s", "samples"}, 1,
         "sex must be '1' = male or '2' = female in sample file (line 3 of the file [samples])\n"},
        // Found at start-up, before any file is read.
        {"strand file that does not exist", {}, {"-strand", "no_such_strand"}, 1,
         "\nERROR: The -strand file you provided [no_such_strand] does not exist. Please check the file, and try "
         "again.\n\n"},
        {"include list that is a directory", {{"adir/x", ""}}, {"-include", "adir"}, 1,
         "\nERROR: The -include file you provided [adir] is a directory, not a file. Please check the name, and try "
         "again.\n\n"},
    };
    for (const auto& rc : cases) {
        e2e::TempDir dir;
        // A fresh copy for each row, in a fresh directory, so that one row's replacements cannot
        // reach the next.
        auto files = default_files();
        for (const auto& [name, content] : rc.files) files[name] = content;
        // Made for every row, though just the -include row names it, and before the files are
        // written, because that row puts a file at adir/x.
        mkdir(dir.file("adir").c_str(), 0755);
        for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
        e2e::Case c;
        c.name = rc.name;
        // File names are relative, so the messages expected above can quote [ref.hap] or
        // [study.haps] without the path of the temporary directory.
        c.args = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt", "-maf_align", "-int",
                  "1000", "3000"};
        c.status = rc.status;
        c.stdout_has = {rc.stdout_has};
        // Goes after the common arguments are set; assigning c.args later would drop the row's own
        // options.
        c.args.insert(c.args.end(), rc.extra.begin(), rc.extra.end());
        e2e::check(PROGRAM_PATH, c, dir);
    }
}

// The same inputs gzip-compressed, with tabs for blanks, with lines ending
// in CR LF, or saved with a byte-order mark at their start (plain or
// gzip-compressed) give the same run: a tab separates fields as a blank
// does, a carriage return before the line end is not a separator, and a
// byte-order mark is no part of the first line.
TEST(Veltrane4Readers, PlainGzipTabAndCrLfInputsGiveTheSameRun) {
    e2e::TempDir dir;
    // Takes the text by value and returns the changed copy, so the content it is given stays
    // intact for the next variant.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        // The search resumes past the inserted text. For "\n" to "\r\n" this matters: resuming at
        // the same place would find the "\n" just written and never end.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Each of the four inputs is written plain and in five variants, told apart by a suffix, so
    // that one suffix selects a full set of files in the same form.
    for (const auto& [name, content] : default_files()) {
        e2e::write_file(dir.file(name), content);
        gzip_file(dir.file(name), dir.file(name + ".gz"));
        e2e::write_file(dir.file(name + ".tab"), replaced(content, " ", "\t"));
        e2e::write_file(dir.file(name + ".crlf"), replaced(content, "\n", "\r\n"));
        e2e::write_file(dir.file(name + ".mark"), std::string(paths::byte_order_mark) + content);
        e2e::write_file(dir.file(name + ".mark.gz"), e2e::gzip_bytes(std::string(paths::byte_order_mark) + content));
    }
    // Runs the program on the set with one suffix and returns the text to compare. The suffix is
    // also put on the output name, so the runs share a directory without overwriting each other's
    // .gen file. The status check is an EXPECT because a lambda that returns a value cannot use
    // ASSERT.
    auto run = [&](const std::string& suffix) {
        e2e::Result r = e2e::run({PROGRAM_PATH, "-h", "ref.hap" + suffix, "-l", "ref.legend" + suffix, "-g",
                                  "study.haps" + suffix, "-m", "gmap.txt" + suffix, "-no_maf_align", "-int", "0", "5000",
                                  "-o", "out" + suffix},
                                 dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        // Just the report from "no include file" up to "outputting results" is compared, along
        // with the .gen file, since the file names given to each run differ. If the first marker
        // is absent, find gives npos and substr throws, so the test fails rather than comparing
        // nothing.
        const std::string report = r.out.substr(r.out.find("no include file"));
        return report.substr(0, report.find("outputting results")) + e2e::read_file(dir.file("out" + suffix + ".gen"));
    };
    const std::string plain = run("");
    // Equal texts alone would not show that the inputs were read, so the plain run is first
    // checked to have found all three reference sites.
    EXPECT_TRUE(e2e::contains(plain, " --number sites = 3\n"));
    // Each variant is compared with the plain run, not with its neighbour, so a failure names the
    // one form that is read differently.
    for (const char* suffix : {".gz", ".tab", ".crlf", ".mark", ".mark.gz"})
        EXPECT_TRUE(e2e::same_text(plain, run(suffix))) << suffix;
}

// Calls the study reader directly, without the program. The second line shares position 1000 with
// the first and must stay a separate site, and the third, at 9000, lies past region_end and must
// leave neither a site nor codes behind.
TEST(Veltrane4Readers, StudyCodesFrequencyAndEqualPositions) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.haps"), "rs1 rs1 1000 A G 0 1 9 1\nx rsx 1000 C T 1 1 0 0\nlate rs9 9000 A G 0 0 0 0\n");
    data d;
    d.params.study_haps_file = dir.file("s.haps");
    d.region_start = 0;
    d.region_end = 5000;
    // Must exist before the loader runs, because the console text it gathers is checked at the
    // end.
    captured_output out;
    d.load_sample_haps();
    ASSERT_EQ(4, d.n_sample_haps);
    ASSERT_EQ(2u, d.sample_snps.size());
    // Codes are stored site after site, four per site here, so the second site starts at index 4.
    // The 9 in the first line is stored as 1.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 1, 1, 1, 0, 0}), d.sample_haps);
    auto it = d.sample_snps.begin();
    // The share of allele 1 after the 9 is read as 1: codes 0 1 1 1 give 3/4.
    EXPECT_FLOAT_EQ(0.75f, it->second.freq);
    EXPECT_EQ(0, it->second.sample_index);
    // -1 stands for no strand information, as no strand file has been loaded.
    EXPECT_EQ(-1, it->second.strand);
    EXPECT_EQ("rs1", it->second.id);
    ++it;
    // Sites at equal positions keep their file order, so the second entry is the second line. Its
    // two names differ to show that the first column goes to id and the second to rsid.
    EXPECT_EQ("x", it->second.id);
    EXPECT_EQ("rsx", it->second.rsid);
    EXPECT_EQ(1, it->second.sample_index);
    EXPECT_TRUE(e2e::contains(out.str(), " --detected 4 sample haplotypes\n --number sites = 2\n\n"));
}

// Two sites share position 1000 but the strand file has one line for it, so just the first may be
// flipped. The file also holds positions outside the region, one (1500) with no study site, and a
// blank line in the middle, after which reading must go on without error.
TEST(Veltrane4Readers, StrandFileFlipsTheFirstSiteAtAPosition) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.haps"), "a a 1000 A G 0 1\nb b 1000 A G 0 1\nc c 2000 A C 0 1\n");
    e2e::write_file(dir.file("strand"), "10 -\n1000 -\n1500 -\n2000 +\n\n9000 -\n");
    data d;
    d.params.study_haps_file = dir.file("s.haps");
    d.params.strand_file = dir.file("strand");
    d.region_start = 500;
    d.region_end = 5000;
    captured_output out;
    d.load_sample_haps();
    // Needs the study sites in place, since it looks up the strand positions among them and
    // rewrites their alleles.
    d.load_sample_strand_and_flip();
    auto it = d.sample_snps.begin();
    // Flipping takes the complement of each letter, A to T and G to C, and keeps their order, so
    // a0 is still the allele coded 0.
    EXPECT_EQ("T", it->second.a0);
    EXPECT_EQ("C", it->second.a1);
    EXPECT_EQ(1, it->second.strand);
    ++it;
    EXPECT_EQ("A", it->second.a0);
    // The second site at 1000 keeps both its letters and the -1 of a site with no strand line,
    // unlike the site at 2000, whose "+" line gives 0.
    EXPECT_EQ(-1, it->second.strand);
    ++it;
    EXPECT_EQ("C", it->second.a1);
    EXPECT_EQ(0, it->second.strand);
    // The codes are the same as in the file, because a flip renames the alleles without swapping
    // them.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 1, 0, 1}), d.sample_haps);
    // The three read in are 1000, 1500 and 2000, the lines within 500 to 5000, whether or not a
    // study site is there. One flip is counted, at 1000.
    EXPECT_TRUE(e2e::contains(out.str(), " --number sites read in = 3\n --number sites strand flipped = 1\n\n"));
}

TEST(Veltrane4Readers, IncludeListsFilterUntypedReferenceSites) {
    e2e::TempDir dir;
    // The third column of a PLINK map line is a genetic distance and may be
    // fractional; the position is still read.
    e2e::write_file(dir.file("inc1"), "1 rs500 0.25 500\n1 rs500 0 500\n");
    // Two lines at one position with different alleles. In mode 2 they count as two sites, whereas
    // the repeated position of inc1 counts once in mode 1.
    e2e::write_file(dir.file("inc2"), "rs600 600 A G\nrs600b 600 A C\n");
    e2e::write_file(dir.file("ref.legend"),
                    "id position a0 a1\nr500 500 A G\nr600 600 A G\nr600c 600 A C\nr700 700 A G\nr800 800 C T\n");
    e2e::write_file(dir.file("ref.hap"), "0 1\n0 1\n1 1\n0 0\n1 0\n");
    // Loads the panel under one list and returns the kept ids with the console text. The data
    // object is local, so the second call starts with no list or sites from the first.
    auto kept = [&](int mode, const std::string& list) {
        data d;
        d.params.include_mode = mode;
        d.params.include_file = dir.file(list);
        d.params.ref_hap_file = dir.file("ref.hap");
        d.params.legend_file = dir.file("ref.legend");
        d.region_start = 0;
        d.region_end = 1000;
        // Makes 700 a typed position without a study file. That is why r700 is kept in mode 1
        // although inc1 does not list it.
        d.sample_snps.emplace(700, snp());
        captured_output out;
        // Must come before load_ref_haps, which applies the list while it decides which sites to
        // keep.
        d.load_include_file();
        d.load_ref_haps();
        std::vector<std::string> ids;
        for (const auto& [pos, s] : d.ref_snps) ids.push_back(s.id);
        return std::make_pair(ids, out.str());
    };
    auto [ids1, out1] = kept(1, "inc1");
    // r500 is kept because its position is listed and r700 because it is typed; both sites at 600
    // and the one at 800 are neither.
    EXPECT_EQ((std::vector<std::string>{"r500", "r700"}), ids1);
    EXPECT_TRUE(e2e::contains(out1, " --number sites in include list = 1\n"));
    EXPECT_TRUE(e2e::contains(out1, "   --looking for region start...found\n\n --number sites = 2\n\n"));
    auto [ids2, out2] = kept(2, "inc2");
    EXPECT_EQ((std::vector<std::string>{"r500", "r600", "r700", "r800"}), ids2);
    EXPECT_TRUE(e2e::contains(out2, " --number sites in include list = 2\n"));
}

TEST(Veltrane4Readers, ReferenceSitesCarriersAndFrequencies) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("ref.legend"), "id position a0 a1\nr1 100 A G\nr2 200 A G\nr2b 200 A T\nr3 900 C G\n");
    e2e::write_file(dir.file("ref.hap"), "1 1 1\n0 1 1\n1 0 0\n0 0 0\n");
    data d;
    d.params.ref_hap_file = dir.file("ref.hap");
    d.params.legend_file = dir.file("ref.legend");
    d.region_start = 150;
    d.region_end = 500;
    captured_output out;
    d.load_ref_haps();
    ASSERT_EQ(3, d.n_ref_haps);
    ASSERT_EQ(2u, d.ref_snps.size());
    auto it = d.ref_snps.begin();
    EXPECT_EQ("r2", it->second.id);
    EXPECT_EQ("r2", it->second.rsid);
    // Numbers the kept sites from 0, not the lines of the file, so it can index ref_carriers
    // directly.
    EXPECT_EQ(0, it->second.ref_index);
    EXPECT_EQ(1, it->second.type);
    // Codes 0 1 1 give two carriers of allele 1 among three haplotypes.
    EXPECT_FLOAT_EQ(2.0f / 3.0f, it->second.freq);
    EXPECT_EQ(1, std::next(it)->second.ref_index);
    ASSERT_EQ(2u, d.ref_carriers.size());
    // Each site stores the indices of the haplotypes that carry allele 1, in rising order, rather
    // than a code per haplotype: 0 1 1 becomes {1, 2}, and 1 0 0 becomes {0}.
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), std::vector<uint16_t>(d.ref_carriers.begin(0), d.ref_carriers.end(0)));
    EXPECT_EQ((std::vector<uint16_t>{0}), std::vector<uint16_t>(d.ref_carriers.begin(1), d.ref_carriers.end(1)));
}

// Covers a map that reaches past both ends of the region and one that lies wholly within it, where
// no outer points exist to be kept.
TEST(Veltrane4Readers, GeneticMapBracketsTheRegion) {
    e2e::TempDir dir;
    const std::string header = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n";
    e2e::write_file(dir.file("m1"), header + "100 1 1\n200 1 2\n300 1 2\n400 1 4\n500 1 5\n");
    e2e::write_file(dir.file("m2"), header + "260 1 1\n300 1 2\n");
    auto read = [&](const std::string& name) {
        data d;
        d.params.map_file = dir.file(name);
        // Set before the map is read, because the genetic positions come out of the loader already
        // scaled by it, at 800 units per cM for this value.
        d.model_Ne = 20000;
        d.region_start = 250;
        d.region_end = 320;
        captured_output out;
        d.load_genetic_map();
        return std::make_tuple(d.map_positions, d.map_genetic, out.str());
    };
    auto [pos1, gen1, out1] = read("m1");
    // For the region 250 to 320 the reader keeps 300, which is inside, and the nearest point on
    // each side, so that every position in the region lies between two map points.
    EXPECT_EQ((std::vector<int64_t>{200, 300, 400}), pos1);
    // The kept points are at 2, 2 and 4 cM, times 800. The first two being equal also shows that a
    // flat stretch is accepted.
    EXPECT_EQ((std::vector<float>{1600.0f, 1600.0f, 3200.0f}), gen1);
    // The count covers just the points inside the region, so it is 1 although three are stored. In
    // m2 both points are inside and it is 2.
    EXPECT_TRUE(e2e::contains(out1, " --read 1 SNPs in the analysis interval+buffer region\n\n"));
    auto [pos2, gen2, out2] = read("m2");
    EXPECT_EQ((std::vector<int64_t>{260, 300}), pos2);
    EXPECT_TRUE(e2e::contains(out2, " --read 2 SNPs"));
}

TEST(Veltrane4Readers, ChrXSexesAreKeptPerSample) {
    e2e::TempDir dir;
    // One line per sample (two haplotypes each); a sex written 1.0 reads as 1.
    e2e::write_file(dir.file("samples"), "ID_1 ID_2 missing sex\n0 0 0 D\na a 0 1.0\nb b 0 2\n");
    data d;
    d.params.sample_file = dir.file("samples");
    // Stands for a loaded study of two samples, matching the two sample lines of the file.
    d.n_sample_haps = 4;
    captured_output out;
    d.load_sample_file();
    // Sample i has its sex at index i, not at its haplotypes' indices 2i and 2i + 1. The vector
    // has four entries here, as many as there are haplotypes, and those past the last sample stay
    // 0.
    EXPECT_EQ((std::vector<int>{1, 2, 0, 0}), d.sexes);
    EXPECT_TRUE(e2e::contains(out.str(), " --number samples read from sample files list = 2\n"));
}

/*
 * Tests how a phased reference panel is read from a sample list, a legend and a haplotype file and
 * lined up with variants already in memory. Panel builds four main variants by hand, so no
 * genotype file is needed, and its read method runs the reader on the three files. A legend row is
 * matched to a main variant by position and labels, and the line at the same rank in the haplotype
 * file supplies its bits. The variants must therefore be in place before the read. The last test
 * repeats the check on the example files, decoding the text independently.
 */
#include "io/readers/genotype_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/ofile.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Starts with a space because it is joined straight after the quoted code, line and column of the
// expected message.
#define NOT_ALLELE                                                                                    \
    " is neither 0 nor 1: the reference panel must be phased with no missing calls (0* and 1* are the "     \
    "alleles of an unphased genotype, ? a missing one)"
#define FALLS_BACK                                                                                    \
    " (positions that fall back may mean that the file holds more than one chromosome: convert one " \
    "chromosome per file, as docs/vcf.md shows)"

// Main panel: 100 A/G, 200 A/C, 200 A/G, 300 C/T.
struct Panel {
    filter_reader filter;
    std::unique_ptr<genotype_reader> reader;
    std::unique_ptr<snp_set> snps;
    // Names in excluded are dropped from the reference sample list; with the default empty set,
    // the columns of all its individuals are read.
    explicit Panel(std::set<std::string> excluded = {}) {
        filter.initialise(0, 1000000000);
        filter.excl_ind = excluded;
        reader.reset(new genotype_reader(filter));
        snps.reset(reader->snps);
        // The variants go in by position, and their order here is the column order of ref_haps in
        // the expected tables: 0 for 100, 1 and 2 for the two at 200, 3 for 300. indexing comes
        // after the last putSnp, so that it covers all four.
        reader->putSnp(100, "rs100", "", "", "A", "G");
        reader->putSnp(200, "rs200c", "", "", "A", "C");
        reader->putSnp(200, "rs200g", "", "", "A", "G");
        reader->putSnp(300, "rs300", "", "", "C", "T");
        snps->indexing();
    }
    // The arguments run haplotypes, legend, samples, but the log shows the reverse order of
    // reading: samples first, then the legend, then the haplotypes.
    void read(const std::string& hap, const std::string& legend, const std::string& sample) {
        LOG.muteC();
        reader->readHaplotypeVeltrane(hap, legend, sample);
        LOG.unmuteC();
    }
};

// Three reference individuals; the filter of the main test drops r2, whose
// columns (3 and 4) hold codes that are not alleles, never read. Rows: one at
// a position the panel lacks (its haplotype line is empty and never read),
// one swapped, one per variant at 200 (the A/C one swapped), and two for 300,
// the last of them swapped.
const std::string SAMPLES = "sample\nr1\nr2 extra\nr3\n";
const std::string LEGEND =
    "id position a0 a1\n"
    "l50 50 A G\n"
    "l100 100 G A\n"
    "l200g 200 A G more\n"
    "l200c 200 C A\n"
    "l300 300 C T\n"
    "l300b\t300\tT\tC\r\n";
const std::string HAP =
    "\n"
    "0 1 ? ? 1 0\n"
    "1 1 x x 0 1\n"
    "0 1 0 0 1 0\n"
    "1 1 1 1 1 1\n"
    "1 1 0 0 0 1\r\n";

// HAP with r2's codes made alleles, for reads without the filter.
std::string called(std::string hap) {
    // Characters are replaced one for one, so the length stays the same and an offset found in HAP
    // is also valid in the result.
    for (char& ch : hap)
        if (ch == '?' || ch == 'x') ch = '0';
    return hap;
}

}  // namespace

// A row whose labels are swapped against the main variant has its bits inverted. For l100 the kept
// codes 0 1 1 0 become 1 0 0 1, which is column 0 of the expected table read downwards. Position
// 200 needs the labels to tell its rows apart: l200g fills variant 2 and l200c, although it comes
// later, fills variant 1.
TEST(genotype_reader_ref, AlignsRowsOnTheMainVariantsAndRecodesSwappedOnes) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("ref.samples"), SAMPLES);
    e2e::write_file(dir.file("ref.legend"), LEGEND);
    e2e::write_file(dir.file("ref.hap"), HAP);
    {
        ofile gz(dir.file("ref.hap.gz"));
        gz << HAP;
        gz.close();
    }
    // Per kept haplotype, its bits over the six legend rows: main variants
    // 0 .. 3, then two bits that no variant uses.
    const std::vector<std::vector<bool>> expected = {
        {1, 1, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0},
        {1, 1, 1, 0, 0, 0},
    };
    for (std::string hap : {"ref.hap", "ref.hap.gz"}) {
        SCOPED_TRACE(hap);
        // A new panel for each file, so that bits or in_ref marks from the plain read cannot make
        // the compressed one pass.
        Panel panel({"r2"});
        ASSERT_TRUE(LOG.open(dir.file("run")));
        panel.read(dir.file(hap), dir.file("ref.legend"), dir.file("ref.samples"));
        LOG.close();
        EXPECT_EQ(expected, panel.reader->ref_haps);
        for (snp* s : panel.snps->vec_snp) EXPECT_TRUE(s->in_ref) << s->id;
        // The counts are haplotypes, two for each individual: r1 and r3 give the 4 included, r2
        // the 2 excluded.
        EXPECT_TRUE(e2e::same_text("\nReading sample list [" + dir.file("ref.samples") +
                                       "]\n  * 4 reference haplotypes included\n  * 2 reference haplotypes excluded\n"
                                       "\nReading SNPs in [" + dir.file("ref.legend") + "]\n"
                                       "\nChecking that all SNPs in main panel are also within the reference panel\n"
                                       "  * All variants have been found in the reference panel\n"
                                       "\nReading reference haplotypes in [" + dir.file(hap) + "]\n",
                                   e2e::read_file(dir.file("run.log"))));
    }

    // Without the filter, r2's columns are read too, and their first code
    // that is not an allele stops the run.
    EXPECT_RUN_ERROR(Panel().read(dir.file("ref.hap"), dir.file("ref.legend"), dir.file("ref.samples")),
                     "The haplotype code [?] in [" + dir.file("ref.hap") + "], line 2, column 3" + NOT_ALLELE);
}

// Blank lines after the last line of each file are the end of the file, not
// rows or individuals.
TEST(genotype_reader_ref, BlankLinesAfterTheLastLineAreIgnored) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("ref.samples"), SAMPLES);
    e2e::write_file(dir.file("ref.legend"), LEGEND);
    e2e::write_file(dir.file("ref.hap"), HAP);
    e2e::write_file(dir.file("blank.samples"), SAMPLES + "\n\t\n");
    e2e::write_file(dir.file("blank.legend"), LEGEND + "\r\n\n");
    e2e::write_file(dir.file("blank.hap"), HAP + "\n \t\n\r\n");
    // HAP holds codes for r2 that are not alleles, so both reads have to leave it out.
    std::set<std::string> drop_r2 = {"r2"};
    Panel plain(drop_r2), blank(drop_r2);
    plain.read(dir.file("ref.hap"), dir.file("ref.legend"), dir.file("ref.samples"));
    blank.read(dir.file("blank.hap"), dir.file("blank.legend"), dir.file("blank.samples"));
    // Two kept individuals give four haplotypes; without this check, two empty results would
    // compare equal.
    ASSERT_EQ(4u, blank.reader->ref_haps.size());
    EXPECT_EQ(plain.reader->ref_haps, blank.reader->ref_haps);
}

TEST(genotype_reader_ref, InputFaultsStopTheRun) {
    e2e::TempDir dir;
    std::string legend_path = dir.file("ref.legend");
    struct {
        std::string name, samples, legend, hap, message;
    } cases[] = {
        {"empty_sample_line", "sample\nr1\n\nr3\n", LEGEND, HAP, "Wrong number of fields: 0 found, at least 1 expected in [{samples}], line 3 (a line of the sample list holds an "
         "individual's ID first)"},
        {"short_legend_row", SAMPLES, "id position a0 a1\nl50 50 A G\nl100 100 G\n", HAP,
         "Wrong number of fields: 3 found, at least 4 expected in [{legend}], line 3 (a legend row holds an identifier, "
         "a position and two allele labels)"},
        {"legend_text_position", SAMPLES, "id position a0 a1\nl50 50 A G\nl100 x100 G A\n", HAP,
         "Field 2 [x100] is not a base-pair position (a whole number up to 2147483647) in [{legend}], line 3"},
        {"legend_decreasing", SAMPLES, "id position a0 a1\nl100 100 G A\nl50 50 A G\n", HAP,
         "Wrong ordering in physical positions curr_pos=50 prev_pos=100 in [{legend}], line 3" FALLS_BACK},
        {"hap_five_tokens", SAMPLES, LEGEND, "\n0 1 0 1 0 1\n0 1 0 1 0\n", "Wrong number of fields: 5 found, 6 expected in [{hap}], line 3 (2 for each of the 3 individuals of [{samples}])"},
        {"hap_seven_tokens", SAMPLES, LEGEND, "\n0 1 0 1 0 1 1\n", "Wrong number of fields: 7 found, 6 expected in [{hap}], line 2 (2 for each of the 3 individuals of [{samples}])"},
        // Codes other than 0 and 1: an unphased or a missing call, anything else.
        {"hap_unphased", SAMPLES, LEGEND, "\n0 1 0 1 0 1*\n",
         "The haplotype code [1*] in [{hap}], line 2, column 6" NOT_ALLELE},
        {"hap_missing", SAMPLES, LEGEND, "\n0 1 0 1 0 1\n1 1 0 0 . 1\n",
         "The haplotype code [.] in [{hap}], line 3, column 5" NOT_ALLELE},
        {"hap_two", SAMPLES, LEGEND, "\n2 1 0 1 0 1\n",
         "The haplotype code [2] in [{hap}], line 2, column 1" NOT_ALLELE},
        {"hap_binary", SAMPLES, LEGEND, "\n0 \x8b\x01 0 1 0 1\n",
         "The haplotype code [\\x8b\\x01] in [{hap}], line 2, column 2" NOT_ALLELE},
        // The haplotype file must hold one line per legend row.
        {"hap_longer", SAMPLES, LEGEND, called(HAP) + "\n0 0 0 0 0 0\n",
         "The haplotype file [" + dir.file("hap_longer.hap") + "] has more lines than the 6 rows of the legend [" +
             dir.file("hap_longer.legend") + "]"},
        {"hap_shorter", SAMPLES, LEGEND, called(HAP).substr(0, HAP.rfind("1 1 0")),
         "The haplotype file [" + dir.file("hap_shorter.hap") + "] has 5 lines for the 6 rows of the legend [" +
             dir.file("hap_shorter.legend") + "]"},
        {"hap_ends_at_unused_row", SAMPLES, LEGEND + "l400 400 A G\n", called(HAP),
         "The haplotype file [" + dir.file("hap_ends_at_unused_row.hap") +
             "] has 6 lines for the 7 rows of the legend [" + dir.file("hap_ends_at_unused_row.legend") + "]"},
    };
    // Some messages above spell out the case name in their paths instead of using a placeholder,
    // so renaming such a case means changing its message too.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = dir.file(c.name);
        e2e::write_file(base + ".samples", c.samples);
        e2e::write_file(base + ".legend", c.legend);
        e2e::write_file(base + ".hap", c.hap);
        // No individual is excluded here, so the six columns are read in full; that is why the
        // cases built on HAP pass it through called first.
        EXPECT_RUN_ERROR(Panel().read(base + ".hap", base + ".legend", base + ".samples"),
                         e2e::substitute(c.message, {{"hap", base + ".hap"}, {"legend", base + ".legend"},
                                                     {"samples", base + ".samples"}}));
    }
}

TEST(genotype_reader_ref, ReadsTheExamplePanelOnTheExampleStudy) {
    // The example study's variants are a third of the panel's, same labels.
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    filter_reader filter;
    filter.initialise(0, 1000000000);
    genotype_reader reader(filter);
    std::unique_ptr<snp_set> snps(reader.snps);
    LOG.muteC();
    // The study has to be read first: its variants are the ones that the reference rows are
    // matched to.
    reader.readGenotypeBed(data + "sim_study.bed", data + "sim_study.bim", data + "sim_study.fam");
    reader.readHaplotypeVeltrane(data + "sim_ref.hap.gz", data + "sim_ref.legend", data + "sim_ref.samples");
    LOG.unmuteC();
    ASSERT_EQ(200u, reader.ref_haps.size());
    std::istringstream legend(e2e::read_file(data + "sim_ref.legend"));
    std::istringstream hap(e2e::read_file(data + "sim_ref.hap.gz"));
    std::string row, line;
    // Skips the legend's header. The haplotype file has none, so from here on the two streams
    // advance together, one row to one line.
    std::getline(legend, row);
    int matched = 0;
    while (std::getline(legend, row) && std::getline(hap, line)) {
        // The position is the second column: the text after the first space is parsed, and stoi
        // stops at the next space.
        int bp = std::stoi(row.substr(row.find(' ') + 1));
        std::vector<snp*> at = snps->getByPos(bp);
        // A row found only in the panel is skipped, but its haplotype line has already been
        // consumed, which keeps the two streams in step.
        if (at.empty()) continue;
        matched++;
        // Codes are one character with one space between them, so haplotype h stands at offset 2h:
        // haplotype 3 is character 6. The bit is compared without inversion, which relies on the
        // labels having the same order in both sets, and at[0] relies on one variant per position.
        for (int h = 0; h < 200; h++)
            ASSERT_EQ(line[2 * h] == '1', reader.ref_haps[h][at[0]->idx]) << "position " << bp << " haplotype " << h;
    }
    // Shows that the loop really compared something, and that none of the 500 study variants lacks
    // a row in the panel.
    EXPECT_EQ(500, matched);
}

/*
 * Tests the text genotype reader on small SAMPLE and GEN files written to a temporary directory,
 * from the single threshold rule up to whole files. Read does the shared work: it sets up a
 * filter, runs a reader with the console muted and turns the stored bits into codes that compare
 * with a written table. Its constructor does the reading, so a test that checks the log opens LOG
 * before it builds a Read and closes it before loading the log file. The last test compares the
 * result with a PLINK reading of the same study.
 */
#include "io/readers/genotype_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/ofile.h"

#include <gtest/gtest.h>

#include <memory>

using cvtest::HET;
using cvtest::HOM_A;
using cvtest::HOM_B;
using cvtest::MISSING;

namespace {

#define FALLS_BACK                                                                                    \
    " (positions that fall back may mean that the file holds more than one chromosome: convert one " \
    "chromosome per file, as docs/vcf.md shows)"

// The identifier kept is the second column (i0, i1, i2), not the first. The rows mix spaces, tabs
// and a surplus fourth column, none of which may change the three individuals read.
const std::string SAMPLE =
    "ID_1 ID_2 missing\n"
    "0 0 0\n"
    "f0 i0 0\n"
    "f1\ti1\t0\n"
    "f2 i2 0 extra\n";

// Both line forms mixed (3 individuals: 14 or 15 tokens), ending with the
// five-column form.
const std::string GEN =
    "snp1 rs1 100 A G 1 0 0 0.05 0.9 0.05 0 0 1\n"
    "20 snp2 rs2 200 C T 0.1 0.85 0.05 0 0 0 0.05 0.4 0.05\n"
    "snp3 rs3 300 A A 0 1 0 0 0 1 0.5 0.5 0\n"
    "20\tsnp4\trs4\t300\tG\tT\t1 0 0\t0 1 0\t0 0 0.5\r\n"
    "snp5 rs5 400 T C 0 0 1 0 0 1 0 1 0\n";

// The variant set that the reader points to is owned here through snps. Members are destroyed in
// reverse order of declaration, so the set goes first, then the reader, then the filter the reader
// was built from.
struct Read {
    filter_reader filter;
    std::unique_ptr<genotype_reader> reader;
    std::unique_ptr<snp_set> snps;
    explicit Read(const std::string& gen, const std::string& sample, double threshold = 0.9) {
        filter.initialise(0, 1000000000);
        read(gen, sample, threshold);
    }
    // Works on a copy of the caller's filter, which must already be initialised, as this form does
    // not call initialise itself.
    Read(const std::string& gen, const std::string& sample, double threshold, const filter_reader& f) : filter(f) {
        read(gen, sample, threshold);
    }
    // The set's pointer is taken before the read, which holds only while the reader fills that
    // same set and does not replace it. muteC silences the console alone: the log file still gets
    // the messages, and the log comparisons below rely on that.
    void read(const std::string& gen, const std::string& sample, double threshold) {
        reader.reset(new genotype_reader(filter));
        snps.reset(reader->snps);
        LOG.muteC();
        reader->readGenotypeVeltrane(gen, sample, threshold);
        LOG.unmuteC();
    }
    // The missing bit is tested first, so the allele bits of an uncalled genotype never show. For
    // a called one, allele1 set gives HOM_B, allele2 alone gives HET and neither gives HOM_A.
    int code(int r, int s) const {
        if (reader->missing[r][s]) return MISSING;
        return reader->allele1[r][s] ? HOM_B : reader->allele2[r][s] ? HET : HOM_A;
    }
    std::vector<std::vector<int>> codes() const {
        std::vector<std::vector<int>> g(snps->size());
        // The reader stores its bits by individual, then variant. This turns them round, so that
        // one row of the result reads like one GEN line.
        for (int s = 0; s < snps->size(); s++)
            for (size_t r = 0; r < reader->ind_ids.size(); r++) g[s].push_back(code((int)r, s));
        return g;
    }
};

}  // namespace

// The threshold is inclusive and the order is fixed: 1 1 1 at 1.0 gives call 0, the first that
// reaches it. A call rewrites the probabilities in place as 1 and two zeros, while a failure
// returns -1 and leaves them untouched. The first case also covers rounding: 0.9f is slightly
// below the double 0.9, yet it must still be called.
TEST(genotype_reader_gen, HardCallTakesTheFirstProbabilityAtTheThreshold) {
    struct {
        float p[3];
        double threshold;
        int call;
        float after[3];
    } cases[] = {
        {{0.05f, 0.9f, 0.05f}, 0.9, 1, {0, 1, 0}},
        {{0.1f, 0.85f, 0.05f}, 0.9, -1, {0.1f, 0.85f, 0.05f}},
        {{0.1f, 0.85f, 0.05f}, 0.8, 1, {0, 1, 0}},
        {{0, 0, 0}, 0.9, -1, {0, 0, 0}},
        {{0.95f, 0.05f, 0}, 0.9, 0, {1, 0, 0}},
        {{0, 0.04f, 0.96f}, 0.95, 2, {0, 0, 1}},
        {{1, 1, 1}, 1.0, 0, {1, 0, 0}},
    };
    long n_fail = 0, n_pass = 0;
    for (auto& c : cases) {
        // The function changes its arguments, so it gets copies; the failure message can then
        // still print the original values.
        float p0 = c.p[0], p1 = c.p[1], p2 = c.p[2];
        EXPECT_EQ(c.call, hard_call(p0, p1, p2, c.threshold, n_fail, n_pass)) << c.p[0] << " " << c.p[1];
        EXPECT_EQ(c.after[0], p0);
        EXPECT_EQ(c.after[1], p1);
        EXPECT_EQ(c.after[2], p2);
    }
    // The counters add up over the whole table: the 0.85 at threshold 0.9 and the 0 0 0 fail, the
    // other five cases pass.
    EXPECT_EQ(2, n_fail);
    EXPECT_EQ(5, n_pass);
}

TEST(genotype_reader_gen, ReadsBothLineFormsAndCallsWithTheThreshold) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.sample"), SAMPLE);
    e2e::write_file(dir.file("s.gen"), GEN);
    {
        ofile gz(dir.file("s.gen.gz"));
        gz << GEN;
        gz.close();
    }
    // LOG.open takes the path without its extension; the text is read back below from run.log.
    ASSERT_TRUE(LOG.open(dir.file("run")));
    Read read(dir.file("s.gen"), dir.file("s.sample"));
    LOG.close();
    EXPECT_EQ((std::vector<std::string>{"i0", "i1", "i2"}), read.reader->ind_ids);
    // Line 2: 0.05 0.4 0.05 normalises to a heterozygote probability of 0.8;
    // line 3 names one label twice; line 4 sums to 0.5 at its last individual.
    const std::vector<std::vector<int>> at_90 = {{HOM_A, HET, HOM_B},
                                                 {MISSING, MISSING, MISSING},
                                                 {HOM_A, HOM_A, MISSING},
                                                 {HOM_A, HET, HOM_B},
                                                 {HOM_B, HOM_B, HET}};
    // At 0.9 the second variant loses its first individual because 0.85 is too low, its second
    // because 0 0 0 has nothing to normalise, and its third because 0.8 is too low. The fourth
    // variant's 0 0 0.5 normalises to 1 and is called HOM_B.
    EXPECT_EQ(at_90, read.codes());
    const char* ids[] = {"rs1", "rs2", "rs3", "rs4", "rs5"};
    const char* labels[] = {"AG", "CT", "AA", "GT", "TC"};
    const int positions[] = {100, 200, 300, 300, 400};
    for (int s = 0; s < 5; s++) {
        snp* v = read.snps->vec_snp[s];
        EXPECT_EQ(ids[s], v->id);
        EXPECT_EQ(positions[s], v->bp);
        EXPECT_EQ(labels[s], v->A + v->B);  // the carriage return is gone
        // Two variants share position 300, so idx has to follow the order of the lines, not just
        // the position.
        EXPECT_EQ(s, v->idx);
    }
    // The rates count genotypes, not variants: 4 of the 15 are missing in at_90, which gives 26.7
    // % failing and 11 / 15 = 73.3 % passing.
    EXPECT_TRUE(e2e::same_text("\nReading individuals in [" + dir.file("s.sample") +
                                   "] in Veltrane2 sample format\n  * 3 individuals included\n"
                                   "\nReading SNPs and genotypes in [" + dir.file("s.gen") +
                                   "] in Veltrane2 format with calling threshold = 0.9000\n"
                                   "  * Old GEN/SAMPLE format detected\n  * 5 SNPs included\n"
                                   "  * genotypes passing the threshold (= 73.3 %)\n"
                                   "  * genotypes NOT passing the threshold (= 26.7 %)\n",
                               e2e::read_file(dir.file("run.log"))));

    // The compressed copy gives the same variants; the lower threshold changes only the second
    // one, where 0.85 and the normalised 0.8 now pass and 0 0 0 still cannot.
    Read low(dir.file("s.gen.gz"), dir.file("s.sample"), 0.8);
    std::vector<std::vector<int>> at_80 = at_90;
    at_80[1] = {HET, MISSING, HET};
    EXPECT_EQ(at_80, low.codes());
}

TEST(genotype_reader_gen, FiltersSkipColumnsAndLinesAndTheLogCountsThem) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.sample"), SAMPLE);
    // Ends with the six-column form; the negative position is excluded.
    e2e::write_file(dir.file("s.gen"), GEN + "x neg -5 A C 1 0 0 1 0 0 1 0 0\n" +
                                           "20 snp6 rs6 500 A C 1 0 0 0 1 0 0.3 0.3 0.3\n");
    filter_reader filter;
    filter.initialise(0, 1000000000);
    filter.excl_ind = {"i1"};
    // Exclusion goes by position, so this one entry drops both rs3 and rs4. With the line at -5
    // that makes the 3 excluded variants in the log. That line also comes after position 400, yet
    // it must not stop the run as a wrong order would.
    filter.excl_snp = {300};
    ASSERT_TRUE(LOG.open(dir.file("run")));
    // Leaving out i1 must drop its three probability columns as well: i2 still gets the third
    // triple of each line, not the second.
    Read read(dir.file("s.gen"), dir.file("s.sample"), 0.9, filter);
    LOG.close();
    EXPECT_EQ((std::vector<std::string>{"i0", "i2"}), read.reader->ind_ids);
    EXPECT_EQ((std::vector<std::vector<int>>{
                  {HOM_A, HOM_B}, {MISSING, MISSING}, {HOM_B, HET}, {HOM_A, MISSING}}),
              read.codes());
    // 8 stored genotypes, 5 called.
    EXPECT_TRUE(e2e::same_text("\nReading individuals in [" + dir.file("s.sample") +
                                   "] in Veltrane2 sample format\n  * 2 individuals included\n"
                                   "  * 1 individuals excluded\n"
                                   "\nReading SNPs and genotypes in [" + dir.file("s.gen") +
                                   "] in Veltrane2 format with calling threshold = 0.9000\n"
                                   "  * New GEN/SAMPLE format detected\n  * 4 SNPs included\n  * 3 SNPs excluded\n"
                                   "  * genotypes passing the threshold (= 62.5 %)\n"
                                   "  * genotypes NOT passing the threshold (= 37.5 %)\n",
                               e2e::read_file(dir.file("run.log"))));

    // No variant at all: the old format, no rate lines.
    e2e::write_file(dir.file("empty.gen"), "");
    ASSERT_TRUE(LOG.open(dir.file("empty")));
    Read empty(dir.file("empty.gen"), dir.file("s.sample"));
    LOG.close();
    std::string log = e2e::read_file(dir.file("empty.log"));
    EXPECT_TRUE(e2e::contains(log, "  * Old GEN/SAMPLE format detected\n  * 0 SNPs included\n"));
    // With no genotype stored there is no total to divide by, so neither percentage may be
    // printed.
    EXPECT_EQ(std::string::npos, log.find("threshold (="));
}

// Blank lines at the end of the GEN or SAMPLE file end it; one with a line
// after it is still refused.
TEST(genotype_reader_gen, BlankLinesAtTheEndEndTheFile) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.sample"), SAMPLE);
    e2e::write_file(dir.file("s.gen"), GEN);
    e2e::write_file(dir.file("blank.sample"), SAMPLE + "\n \t\n");
    // GEN already ends with a newline, so this adds three blank lines, the middle one holding a
    // lone carriage return.
    e2e::write_file(dir.file("blank.gen"), GEN + "\n\r\n\n");
    Read plain(dir.file("s.gen"), dir.file("s.sample"));
    Read blank(dir.file("blank.gen"), dir.file("blank.sample"));
    EXPECT_EQ(plain.reader->ind_ids, blank.reader->ind_ids);
    EXPECT_EQ(plain.codes(), blank.codes());
    // Comparing the two reads would also succeed if both were empty; the fixed count rules that
    // out.
    EXPECT_EQ(5, blank.snps->size());
}

// The names in braces are placeholders that e2e::substitute fills in at run time, because the
// temporary paths are not known when the literals are joined.
#define GEN_FIELDS " (5 or 6 leading columns, then 3 probabilities for each of the 3 individuals of [{sample}])"
#define SAMPLE_FIELDS " (after the two header lines, a SAMPLE line holds ID_1, ID_2 and missing, then any further columns)"

// Three individuals need 9 probabilities, so 5 or 6 leading columns give 14 or 15 fields, and 13
// and 16 are the nearest wrong counts. Field numbers start at 1 and follow the line's own form:
// the position is field 3 with five leading columns and field 4 with six. The huge position is
// 2^32 + 100, which would pass as 100 if it were cut to 32 bits.
TEST(genotype_reader_gen, InputFaultsStopTheRun) {
    e2e::TempDir dir;
    struct {
        std::string name, sample, gen, message;
    } cases[] = {
        {"gen_thirteen_tokens", SAMPLE, "a rs1 100 A G 1 0 0 1 0 0 1 0 0\na rs2 200 A G 1 0 0 1 0 0 1 0\n",
         "Wrong number of fields: 13 found, 14 or 15 expected in [{gen}], line 2" GEN_FIELDS},
        {"gen_sixteen_tokens", SAMPLE, "x a rs1 100 A G 1 0 0 1 0 0 1 0 0 1\n",
         "Wrong number of fields: 16 found, 14 or 15 expected in [{gen}], line 1" GEN_FIELDS},
        // Three fields are enough; the line is the file's (two header lines first).
        {"sample_two_tokens", SAMPLE + "f3 i3\n", GEN,
         "Wrong number of fields: 2 found, at least 3 expected in [{sample}], line 6" SAMPLE_FIELDS},
        {"gen_decreasing", SAMPLE, GEN + "a rs 150 A G 1 0 0 1 0 0 1 0 0\n",
         "Wrong ordering in physical positions curr_pos=150 prev_pos=400 in [{gen}], line 6" FALLS_BACK},
        // Numbers are read whole: no text, nan or inf, no probability outside [0, 1].
        {"gen_text_position", SAMPLE, "a rs1 1e3 A G 1 0 0 1 0 0 1 0 0\n",
         "Field 3 [1e3] is not a base-pair position (a whole number up to 2147483647) in [{gen}], line 1"},
        {"gen_huge_position", SAMPLE, "x a rs1 4294967396 A G 1 0 0 1 0 0 1 0 0\n",
         "Field 4 [4294967396] is not a base-pair position (a whole number up to 2147483647) in [{gen}], line 1"},
        {"gen_nan", SAMPLE, "a rs1 100 A G 1 0 0 nan 0 0 1 0 0\n",
         "Field 9 [nan] is not a probability between 0 and 1 in [{gen}], line 1"},
        {"gen_text_probability", SAMPLE, "a rs1 100 A G 1 0 0 1 0 0 1 0 0x\n",
         "Field 14 [0x] is not a probability between 0 and 1 in [{gen}], line 1"},
        {"gen_negative", SAMPLE, "x a rs1 100 A G 1 0 0 1 -0.1 0 1 0 0\n",
         "Field 11 [-0.1] is not a probability between 0 and 1 in [{gen}], line 1"},
        {"gen_above_one", SAMPLE, "a rs1 100 A G 1 0 0 1 0 0 0 1.5 0\n",
         "Field 13 [1.5] is not a probability between 0 and 1 in [{gen}], line 1"},
        {"gen_blank_line_then_data", SAMPLE,
         "snp1 rs1 100 A G 1 0 0 1 0 0 1 0 0\n\nsnp2 rs2 200 A G 1 0 0 1 0 0 1 0 0\n",
         "Wrong number of fields: 0 found, 14 or 15 expected in [{gen}], line 2" GEN_FIELDS},
        {"sample_blank_line_then_data", "ID_1 ID_2 missing\n0 0 0\nf0 i0 0\n\nf1 i1 0\n", GEN,
         "Wrong number of fields: 0 found, at least 3 expected in [{sample}], line 4" SAMPLE_FIELDS},
        {"sample_duplicate", SAMPLE + "f3 i0 0\n", GEN, "Two individuals or more have the following ID : i0 in [{sample}], line 6"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are named after the case, so the paths in the expected message belong to this
        // case alone.
        e2e::write_file(dir.file(c.name + ".sample"), c.sample);
        e2e::write_file(dir.file(c.name + ".gen"), c.gen);
        EXPECT_RUN_ERROR(Read read(dir.file(c.name + ".gen"), dir.file(c.name + ".sample")),
                         e2e::substitute(c.message, {{"gen", dir.file(c.name + ".gen")},
                                                     {"sample", dir.file(c.name + ".sample")}}));
    }
}

TEST(genotype_reader_gen, ReadsTheExampleStudyLikeItsPlinkFileset) {
    // The example study holds the same calls as GEN/SAMPLE and as PLINK files.
    const std::string base = std::string(SOURCE_DIR) + "/example/data/sim_study";
    Read gen(base + ".gen", base + ".sample");
    filter_reader filter;
    filter.initialise(0, 1000000000);
    genotype_reader bed(filter);
    // Takes over the set as Read does; being declared after the reader, it is freed before it.
    std::unique_ptr<snp_set> bed_snps(bed.snps);
    LOG.muteC();
    bed.readGenotypeBed(base + ".bed", base + ".bim", base + ".fam");
    LOG.unmuteC();
    // An ASSERT, not an EXPECT: the loop below indexes 500 variants and must not start on a
    // shorter set.
    ASSERT_EQ(500, gen.snps->size());
    EXPECT_EQ(bed.ind_ids, gen.reader->ind_ids);
    // The bit tables are compared whole, so even the allele bits under a missing genotype must be
    // the same from both readers.
    EXPECT_EQ(bed.allele1, gen.reader->allele1);
    EXPECT_EQ(bed.allele2, gen.reader->allele2);
    EXPECT_EQ(bed.missing, gen.reader->missing);
    for (int s = 0; s < 500; s++) {
        EXPECT_EQ(bed_snps->vec_snp[s]->bp, gen.snps->vec_snp[s]->bp);
        // The labels are joined in order, so a variant with its two alleles exchanged fails here.
        EXPECT_EQ(bed_snps->vec_snp[s]->A + bed_snps->vec_snp[s]->B, gen.snps->vec_snp[s]->A + gen.snps->vec_snp[s]->B);
    }
}

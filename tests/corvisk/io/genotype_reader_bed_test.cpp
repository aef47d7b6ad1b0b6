/*
 * PLINK filesets are read through genotype_reader::readGenotypeBed, and the decoded genotypes, the
 * effect of the filters, the warnings and the error messages are checked. Most tests start from
 * one table, GENO, which cvtest::bed_bytes packs in either BED mode; write_fileset puts the three
 * files on disk and Read loads them behind a filter. The reader stores its bits by individual and
 * then variant, the reverse of GENO, and its indices count what the filter kept. The last two
 * tests use filesets made outside this code, so that packing and reading cannot agree on a shared
 * mistake.
 */
#include "io/readers/genotype_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/ofile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

using cvtest::HET;
using cvtest::HOM_A;
using cvtest::HOM_B;
using cvtest::MISSING;

namespace {

// The end of every message on a BED file whose size does not fit.
const std::string NOT_TOGETHER =
    ": the three files do not belong together (a line too many or too few in [{bim}] or [{fam}], or another BED "
    "file)";

// A macro rather than a std::string, so that it joins the string literal before it without a plus
// sign.
#define FALLS_BACK                                                                                    \
    " (positions that fall back may mean that the file holds more than one chromosome: convert one " \
    "chromosome per file, as docs/vcf.md shows)"

// A small PLINK fileset: variants 100, 200, 300 and 400 (labels A/G, C/T,
// G/A, T/C) and individuals i0 .. i4.
const std::string BIM =
    "1 rs100 0 100 A G\n"
    "1 rs200 0.1 200 C T\n"
    "1\trs300\t0.2\t300\tG\tA\r\n"
    "1 rs400 0.3 400 T C\n";
// Individuals are known by the second field, i0 to i4; the family ID in the first does not appear
// in ind_ids.
const std::string FAM =
    "f0 i0 0 0 1 -9\n"
    "f1 i1 0 0 2 -9\n"
    "f2 i2 0 0 1 -9\n"
    "f3 i3 0 0 2 -9\n"
    "f4 i4 0 0 1 -9\n";
// Indexed by variant, then individual. The sizes differ on purpose: five individuals need 10 bits,
// so an SNP-major block is 2 bytes with 6 bits of padding, while four variants fill an
// individual-major block of 1 byte exactly.
const std::vector<std::vector<int>> GENO = {
    {HOM_A, HET, MISSING, HOM_B, HET},
    {HET, HET, HOM_A, HOM_A, HOM_B},
    {MISSING, HOM_B, HET, HOM_A, HOM_A},
    {HOM_B, HOM_A, HOM_A, HET, MISSING},
};

// These are paths, not contents, so that a test can swap one file and share the other two.
struct Fileset {
    std::string bed, bim, fam;
};

// The BED bytes are written as given, header included, which lets callers pass damaged files.
// Names must differ within a directory, or a later fileset overwrites an earlier one.
Fileset write_fileset(const e2e::TempDir& dir, const std::string& name, const std::string& bed_bytes,
                      const std::string& bim = BIM, const std::string& fam = FAM) {
    Fileset f{dir.file(name + ".bed"), dir.file(name + ".bim"), dir.file(name + ".fam")};
    e2e::write_file(f.bed, bed_bytes);
    e2e::write_file(f.bim, bim);
    e2e::write_file(f.fam, fam);
    return f;
}

// Reads a fileset through `filter`; the reader's variants are freed with it.
struct Read {
    // The order of the members matters: they are destroyed from last to first, so the filter
    // outlives the reader built on it.
    filter_reader filter;
    std::unique_ptr<genotype_reader> reader;
    std::unique_ptr<snp_set> snps;
    Read(const Fileset& f, int from = 0, int to = 1000000000) {
        filter.initialise(from, to);
        reader.reset(new genotype_reader(filter));
        // The variants are owned from here on, before anything is read: if readGenotypeBed throws,
        // the members built so far are still destroyed and the variants are freed with them.
        snps.reset(reader->snps);
        LOG.muteC();
        reader->readGenotypeBed(f.bed, f.bim, f.fam);
        LOG.unmuteC();
    }
    // The genotype of kept individual r at kept variant s, as a BED code.
    int code(int r, int s) const {
        // Missing is tested first, since the allele bits of a missing genotype carry no call.
        if (reader->missing[r][s]) return MISSING;
        // A heterozygote has only allele2 set. For individuals i0, i1 and i3 at the first variant
        // the pairs (allele1, allele2) are 0 0, 0 1 and 1 1, read as HOM_A, HET and HOM_B.
        return reader->allele1[r][s] ? HOM_B : reader->allele2[r][s] ? HET : HOM_A;
    }
};

// Both lists hold indices into GENO, in the order kept, while r and s count kept entries: with
// snps = {1, 2}, the reader's variant 0 is compared with GENO[1].
void expect_genotypes(const Read& read, const std::vector<int>& inds, const std::vector<int>& snps) {
    // The sizes are asserted before any indexing. A failed ASSERT leaves this function only, and
    // the calling test goes on.
    ASSERT_EQ(inds.size(), read.reader->ind_ids.size());
    ASSERT_EQ((int)snps.size(), read.snps->size());
    for (size_t r = 0; r < inds.size(); r++) {
        EXPECT_EQ("i" + std::to_string(inds[r]), read.reader->ind_ids[r]);
        ASSERT_EQ(snps.size(), read.reader->missing[r].size());
        for (size_t s = 0; s < snps.size(); s++)
            EXPECT_EQ(GENO[snps[s]][inds[r]], read.code((int)r, (int)s)) << "ind " << inds[r] << " snp " << snps[s];
    }
}

}  // namespace

TEST(genotype_reader_bed, ReadsBothModesAndCompressedFiles) {
    e2e::TempDir dir;
    Fileset snp_major = write_fileset(dir, "sm", cvtest::bed_bytes(GENO, true));
    Fileset ind_major = write_fileset(dir, "im", cvtest::bed_bytes(GENO, false));
    Fileset gz = snp_major;
    // The BIM and FAM files are shared with the plain SNP-major set; only the BED path changes.
    gz.bed = dir.file("sm.bed.gz");
    {
        // The inner block ends the life of the stream, so the compressed file is complete before
        // it is read.
        ofile fd(gz.bed, true);
        std::string bytes = cvtest::bed_bytes(GENO, true);
        fd.write(bytes.data(), (std::streamsize)bytes.size());
    }
    for (const Fileset* f : {&snp_major, &ind_major, &gz}) {
        SCOPED_TRACE(f->bed);
        Read read(*f);
        expect_genotypes(read, {0, 1, 2, 3, 4}, {0, 1, 2, 3});
        // This variant is the one written with tabs and a CR LF ending, so it shows both that tabs
        // separate fields and that the last allele is stripped.
        snp* third = read.snps->vec_snp[2];
        EXPECT_EQ("rs300", third->id);
        EXPECT_EQ(300, third->bp);
        EXPECT_EQ("G", third->A);
        EXPECT_EQ("A", third->B);  // the carriage return is gone
        EXPECT_EQ(2, third->idx);
    }
}

// The top bits of a block's last byte are padding: they are not read as
// genotypes, but bits set there draw a warning, as they mean that the BED
// file was written for more individuals (or SNPs) than the FAM (or BIM) file
// lists.
TEST(genotype_reader_bed, TheTopBitsOfTheLastByteArePadding) {
    e2e::TempDir dir;
    // 0xD8 = 11 01 10 00 gives hom A, het, missing, then padding 11; 0x18
    // the same genotypes with padding 00.
    const std::string fam3 = "a a 0 0 1 -9\nb b 0 0 1 -9\nc c 0 0 1 -9\n", fam1 = "a a 0 0 1 -9\n";
    const std::string bim1 = "1 rs1 0 5 A C\n", bim3 = "1 rs1 0 5 A C\n1 rs2 0 6 A C\n1 rs3 0 7 A C\n";
    const std::string then = ": it may have been written for more ";
    // The two BED bytes of each mode differ in the top two bits only, so the genotypes must come
    // out alike and the warning alone may differ. An empty warning means that none is expected.
    struct {
        std::string name, bed, bim, fam, warning;
    } cases[] = {
        {"sm_set", std::string("\x6C\x1B\x01\xD8", 4), bim1, fam3,
         "WARNING: The BED file [{bed}] has genotype bits set in the padding after the 3 individuals of [{fam}] in 1 "
         "of its 1 SNP blocks" + then + "individuals than [{fam}] lists; if a line is missing there, every individual "
         "after it is given the genotypes of another\n"},
        {"sm_clear", std::string("\x6C\x1B\x01\x18", 4), bim1, fam3, ""},
        {"im_set", std::string("\x6C\x1B\x00\xD8", 4), bim3, fam1,
         "WARNING: The BED file [{bed}] has genotype bits set in the padding after the 3 SNPs of [{bim}] in 1 of its "
         "1 individual blocks" + then + "SNPs than [{bim}] lists; if a line is missing there, every SNP after it is "
         "given the genotypes of another\n"},
        {"im_clear", std::string("\x6C\x1B\x00\x18", 4), bim3, fam1, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fileset f = write_fileset(dir, c.name, c.bed, c.bim, c.fam);
        // The log is opened before the read because the warning is written while the genotypes are
        // read.
        ASSERT_TRUE(LOG.open(dir.file(c.name)));
        Read read(f);
        LOG.close();
        // The first letter of the case name gives the mode: the three genotypes of the one block
        // are three individuals at one SNP, or three SNPs of one individual.
        const bool snp_major = c.name[0] == 's';
        ASSERT_EQ(snp_major ? 3u : 1u, read.reader->ind_ids.size());
        ASSERT_EQ(snp_major ? 1 : 3, read.snps->size());
        auto code = [&](int k) { return snp_major ? read.code(k, 0) : read.code(0, k); };
        EXPECT_EQ(HOM_A, code(0));
        EXPECT_EQ(HET, code(1));
        EXPECT_EQ(MISSING, code(2));
        const std::string log = e2e::read_file(dir.file(c.name + ".log"));
        if (c.warning.empty()) {
            EXPECT_FALSE(e2e::contains(log, "WARNING"));
        } else {
            // The paths exist only once the fileset is written, so the placeholders are filled in
            // here.
            EXPECT_TRUE(e2e::contains(log, e2e::substitute(c.warning, {{"bed", f.bed}, {"bim", f.bim}, {"fam", f.fam}})));
        }
    }
}

TEST(genotype_reader_bed, FiltersDropVariantsAndIndividualsButTheirBytesAreRead) {
    e2e::TempDir dir;
    for (bool snp_major : {true, false}) {
        Fileset f = write_fileset(dir, snp_major ? "sm" : "im", cvtest::bed_bytes(GENO, snp_major));
        // The end of the window is exclusive, which is why 400 itself is dropped.
        Read read(f, 150, 400);  // drops the variants at 100 and 400
        // If the block of a dropped variant were not stepped over, the variant at 200 would show
        // the genotypes of the one at 100.
        expect_genotypes(read, {0, 1, 2, 3, 4}, {1, 2});

        // Read sets nothing but the window, so a filter with exclusion sets is built by hand.
        filter_reader excl;
        excl.initialise(0, 1000000000);
        excl.excl_ind = {"i1", "i3"};
        excl.excl_snp = {200};
        genotype_reader reader(excl);
        std::unique_ptr<snp_set> snps(reader.snps);
        LOG.muteC();
        reader.readGenotypeBed(f.bed, f.bim, f.fam);
        LOG.unmuteC();
        EXPECT_EQ((std::vector<std::string>{"i0", "i2", "i4"}), reader.ind_ids);
        // The variants at 100, 300 and 400 remain, so the one at 300 moves from index 2 to index
        // 1.
        ASSERT_EQ(3, snps->size());
        EXPECT_EQ(300, snps->vec_snp[1]->bp);
        // Lookup gives the index among kept individuals: i2 is third in the FAM file but has index
        // 1 here.
        EXPECT_EQ(1, reader.getInd(reader.ind_ids[1]));
        EXPECT_TRUE(reader.missing[1][1] == false && reader.allele2[1][1] && !reader.allele1[1][1]);  // i2 at 300: het
    }
}

TEST(genotype_reader_bed, ResetSnpClearsAVariantAndCountsItsMissingGenotypes) {
    e2e::TempDir dir;
    Fileset f = write_fileset(dir, "reset", cvtest::bed_bytes(GENO, true));
    Read read(f);
    // The return value counts the missing genotypes found: at the first variant only i2 has none
    // called.
    EXPECT_EQ(1, read.reader->resetSnp(0));
    // Clearing removes the missing mark as well as the allele bits, so i2 reads as HOM_A with the
    // others.
    for (int r = 0; r < 5; r++) EXPECT_EQ(HOM_A, read.code(r, 0));
    // The neighbouring variant must keep its genotypes.
    EXPECT_EQ(HET, read.code(0, 1));
}

TEST(genotype_reader_bed, InputFaultsStopTheRun) {
    e2e::TempDir dir;
    // This is 11 bytes long and its individual-major twin 8; the size cases are cut or lengthened
    // from these two.
    std::string good = cvtest::bed_bytes(GENO, true);
    std::string good_im = cvtest::bed_bytes(GENO, false);
    // Several BIM and FAM cases list fewer lines than the BED file needs, yet expect the message
    // on the faulty line: the text files are read before the size is compared. With five SNPs, an
    // individual-major block grows to ceil(5 / 4) = 2 bytes, hence 3 + 5 x 2 = 13.
    struct {
        std::string name, bed, bim, fam, message;
    } cases[] = {
        {"two_bytes", "\x6C\x1B", BIM, FAM, "Binary file format unsupported"},
        {"one_byte", "\x6C", BIM, FAM, "Binary file format unsupported"},
        {"empty", "", BIM, FAM, "Binary file format unsupported"},
        {"bad_magic", "\x6C\x1C\x01" + good.substr(3), BIM, FAM, "Binary file format unsupported"},
        // A BED file whose size does not fit the counts of the BIM and FAM
        // files: 4 SNPs of 5 individuals take 3 + 4 x 2 bytes SNP-major and
        // 3 + 5 x 1 individual-major. The size found counts every byte,
        // the extra ones too.
        {"one_byte_too_long", good + std::string(1, '\0'), BIM, FAM,
         "The BED file [{bed}] holds 12 bytes, but the 4 SNPs of [{bim}] and the 5 individuals of [{fam}] need 3 + 4 "
         "x 2 = 11 bytes in SNP-major mode (a block of ceil(5 / 4) bytes per SNP)" + NOT_TOGETHER},
        {"many_bytes_too_long", good + std::string(3000000, '\x55'), BIM, FAM,
         "The BED file [{bed}] holds 3000011 bytes, but the 4 SNPs of [{bim}] and the 5 individuals of [{fam}] need 3 "
         "+ 4 x 2 = 11 bytes in SNP-major mode (a block of ceil(5 / 4) bytes per SNP)" + NOT_TOGETHER},
        {"one_byte_too_short", good.substr(0, good.size() - 1), BIM, FAM,
         "The BED file [{bed}] holds 10 bytes, but the 4 SNPs of [{bim}] and the 5 individuals of [{fam}] need 3 + 4 "
         "x 2 = 11 bytes in SNP-major mode (a block of ceil(5 / 4) bytes per SNP)" + NOT_TOGETHER},
        {"im_too_short", good_im.substr(0, good_im.size() - 1), BIM, FAM,
         "The BED file [{bed}] holds 7 bytes, but the 4 SNPs of [{bim}] and the 5 individuals of [{fam}] need 3 + 5 "
         "x 1 = 8 bytes in individual-major mode (a block of ceil(4 / 4) bytes per individual)" + NOT_TOGETHER},
        {"im_bim_one_line_too_many", good_im, BIM + "1 rs500 0 500 A G\n", FAM,
         "The BED file [{bed}] holds 8 bytes, but the 5 SNPs of [{bim}] and the 5 individuals of [{fam}] need 3 + 5 "
         "x 2 = 13 bytes in individual-major mode (a block of ceil(5 / 4) bytes per individual)" + NOT_TOGETHER},
        {"bim_seven_tokens", good, "1 rs100 0 100 A G\n1 rs200 0 200 C T extra\n", FAM,
         "Wrong number of fields: 7 found, 6 expected in [{bim}], line 2 (a BIM line holds 6 fields: chromosome, "
         "variant identifier, genetic position, base-pair position, allele 1, allele 2)"},
        {"fam_five_tokens", good, BIM, "f0 i0 0 0 1\n",
         "Wrong number of fields: 5 found, 6 expected in [{fam}], line 1 (a FAM line holds 6 fields: family ID, "
         "individual ID, father ID, mother ID, sex, phenotype)"},
        {"bim_decreasing", good, "1 a 0 100 A G\n1 b 0 100 A G\n1 c 0 90 A G\n1 d 0 95 A G\n", FAM,
         "Wrong ordering in physical positions curr_pos=90 prev_pos=100 in [{bim}], line 3" FALLS_BACK},
        // Positions are whole numbers within 32 bits, never read as 0 or wrapped.
        {"bim_text_position", good, "1 a 0 100 A G\n1 b 0 2OO A G\n", FAM,
         "Field 4 [2OO] is not a base-pair position (a whole number up to 2147483647) in [{bim}], line 2"},
        {"bim_huge_position", good, "1 a 0 100 A G\n1 b 0 2147483648 A G\n", FAM,
         "Field 4 [2147483648] is not a base-pair position (a whole number up to 2147483647) in [{bim}], line 2"},
        {"duplicate_id", good, BIM, "f0 i0 0 0 1 -9\nf1 i1 0 0 1 -9\nf2 i0 0 0 1 -9\nf3 i3 0 0 1 -9\nf4 i4 0 0 1 -9\n",
         "Two individuals or more have the following ID : i0 in [{fam}], line 3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fileset f = write_fileset(dir, c.name, c.bed, c.bim, c.fam);
        // The object needs a name: as a statement, Read(f); would declare a new variable f instead
        // of reading the fileset.
        EXPECT_RUN_ERROR(Read read(f), e2e::substitute(c.message, {{"bed", f.bed}, {"bim", f.bim}, {"fam", f.fam}}));
    }
}

TEST(genotype_reader_bed, NegativePositionsAreExcludedAndReportedCounts) {
    e2e::TempDir dir;
    // A negative position is a valid number that falls before the window's start of 0, so it is
    // counted as excluded and does not stop the run. The BED file still holds a block for it.
    std::string bim = "1 neg 0 -5 A G\n1 rs200 0 200 C T\n1 rs300 0 300 G A\n1 rs400 0 400 T C\n";
    Fileset f = write_fileset(dir, "neg", cvtest::bed_bytes(GENO, true), bim);
    ASSERT_TRUE(LOG.open(dir.file("neg")));
    filter_reader filter;
    filter.initialise(0, 1000000000);
    filter.excl_ind = {"i2"};
    genotype_reader reader(filter);
    std::unique_ptr<snp_set> snps(reader.snps);
    // Muting does not reach the log file: the text compared below is written while it is in force.
    LOG.muteC();
    reader.readGenotypeBed(f.bed, f.bim, f.fam);
    LOG.unmuteC();
    LOG.close();
    EXPECT_EQ(3, snps->size());
    // The sections appear in the order of reading: BIM, FAM, then BED. One of the four SNPs and
    // one of the five individuals are excluded.
    EXPECT_TRUE(e2e::same_text("\nReading SNPs in [" + f.bim + "] in Plink BIM format\n"
                               "  * 3 SNPs included\n  * 1 SNPs excluded\n"
                               "\nReading individuals in [" + f.fam + "] in Plink FAM format\n"
                               "  * 4 individuals included\n  * 1 individuals excluded\n"
                               "\nReading genotypes in [" + f.bed + "] in Plink BED format\n"
                               "  * Plink binary file SNP-major mode\n",
                               e2e::read_file(dir.file("neg.log"))));
}

TEST(genotype_reader_bed, ReadsAFilesetWrittenByPlink) {
    const std::string plink = "/usr/bin/plink1.9";
    // The program is optional on a test machine, so its absence skips the test rather than failing
    // it.
    if (!e2e::file_exists(plink)) GTEST_SKIP() << "plink1.9 is not installed";
    e2e::TempDir dir;
    // PED genotypes (0 0 is missing), individuals in a deliberate order.
    e2e::write_file(dir.file("p.map"), "1 rsA 0 1000\n1 rsB 0 2000\n1 rsC 0 3000\n");
    // The IDs are not in alphabetical order, so the check on ind_ids shows that file order is
    // kept.
    e2e::write_file(dir.file("p.ped"),
                    "f z9 0 0 1 -9 A A C T G G\n"
                    "f a1 0 0 2 -9 A G 0 0 G T\n"
                    "f m5 0 0 1 -9 G G T T T T\n"
                    "f b2 0 0 2 -9 A G C C 0 0\n"
                    "f c3 0 0 1 -9 G A T C G T\n");
    e2e::Result r = e2e::run({plink, "--file", dir.file("p"), "--make-bed", "--out", dir.file("p"), "--allow-no-sex",
                              "--silent"},
                             dir.path());
    // Without a written fileset the rest has no meaning, so the test ends here and prints what
    // plink said.
    ASSERT_EQ(0, r.status) << r.out << r.err;
    Read read({dir.file("p.bed"), dir.file("p.bim"), dir.file("p.fam")});
    EXPECT_EQ((std::vector<std::string>{"z9", "a1", "m5", "b2", "c3"}), read.reader->ind_ids);
    ASSERT_EQ(3, read.snps->size());
    // Genotypes as unordered label pairs, whatever allele plink put first.
    const char* expected[5][3] = {{"AA", "CT", "GG"}, {"AG", "", "GT"}, {"GG", "TT", "TT"},
                                  {"AG", "CC", ""},   {"AG", "CT", "GT"}};
    for (int r_ = 0; r_ < 5; r_++)
        for (int s = 0; s < 3; s++) {
            snp* v = read.snps->vec_snp[s];
            std::string call;
            if (!read.reader->missing[r_][s]) {
                // A clear bit stands for the variant's label A and a set bit for its label B.
                std::string a = read.reader->allele1[r_][s] ? v->B : v->A;
                std::string b = read.reader->allele2[r_][s] ? v->B : v->A;
                // The labels are sorted, so G A and A G both give AG. A missing genotype leaves
                // the text empty, as in the table.
                call = a < b ? a + b : b + a;
            }
            EXPECT_EQ(expected[r_][s], call) << "individual " << r_ << " variant " << s;
        }
}

TEST(genotype_reader_bed, ReadsTheFilesetOfTheProjectsGenerator) {
    // The example study was written by scripts/simulate.py as a PLINK fileset
    // and, with the same calls, as a GEN file ("1 0 0", "0 1 0", "0 0 1" and
    // "0 0 0" for missing).
    const std::string base = std::string(SOURCE_DIR) + "/example/data/sim_study";
    // The default window is wide, and the totals at the end show that no variant was lost to it.
    Read read({base + ".bed", base + ".bim", base + ".fam"});
    ASSERT_EQ(60u, read.reader->ind_ids.size());
    for (int r = 0; r < 60; r++) ASSERT_EQ("ind" + std::to_string(r + 1), read.reader->ind_ids[r]);
    std::istringstream gen(e2e::read_file(base + ".gen"));
    std::string line;
    int s = 0, n_missing = 0;
    // Looking a triple up with at() throws on one that is not listed, so an unexpected value
    // cannot pass as a genotype.
    std::map<std::string, int> code = {{"1 0 0", HOM_A}, {"0 1 0", HET}, {"0 0 1", HOM_B}, {"0 0 0", MISSING}};
    while (std::getline(gen, line)) {
        std::istringstream fields(line);
        std::string id, rs, bp, a0, a1;
        fields >> id >> rs >> bp >> a0 >> a1;
        // One GEN line matches one variant; this stops the test before a surplus line indexes past
        // the end of vec_snp.
        ASSERT_LT(s, read.snps->size());
        snp* v = read.snps->vec_snp[s];
        EXPECT_EQ(rs, v->id);
        EXPECT_EQ(std::stoi(bp), v->bp);
        EXPECT_EQ(a0, v->A);
        EXPECT_EQ(a1, v->B);
        // Each individual has three fields, in the order of the FAM file, so reading them one by
        // one keeps both files in step.
        for (int r = 0; r < 60; r++) {
            std::string p0, p1, p2;
            fields >> p0 >> p1 >> p2;
            int expected = code.at(p0 + " " + p1 + " " + p2);
            ASSERT_EQ(expected, read.code(r, s)) << "ind" << r + 1 << " at " << rs;
            // The comparison adds 1 for a missing genotype and 0 otherwise.
            n_missing += expected == MISSING;
        }
        s++;
    }
    // The totals guard against a loop that compared too little: an empty GEN file would otherwise
    // pass without a single check.
    EXPECT_EQ(500, s);
    // The check inside the loop catches surplus GEN lines; this one catches variants that have no
    // GEN line.
    EXPECT_EQ(read.snps->size(), s);
    // That is 268 of 500 x 60 = 30000 genotypes, so the missing code is really exercised.
    EXPECT_EQ(268, n_missing);
}

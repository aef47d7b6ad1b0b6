// HAPS and SAMPLE output: layout, labels, reference haplotypes left out,
// compression by extension, and a failed write ends the run.
#include "io/writer/haplotype_writer.h"

#include "../corvisk_test_util.hpp"
#include "../objects/graph_fixtures.h"
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <fstream>
#include <sstream>

using graph_fixtures::hap;

namespace {

// Two individuals s1 and s2 over variants rs1 (1000, A/G) and rs2 (1500,
// C/T, labels exchanged), one reference haplotype after them.
struct PhasedRun {
    // GH is given a pointer to set, so set is declared first and is destroyed last.
    snp_set set;
    genhap_set GH;
    PhasedRun() {
        snp* a = new snp(1000, "A", "G");
        a->id = "rs1";
        snp* b = new snp(1500, "C", "T");
        b->id = "rs2";
        b->flip();
        set.put(a);
        set.put(b);
        std::vector<genotype_graph*> graphs = {new genotype_graph("s1"), new genotype_graph("s2")};
        GH.initialise(graphs, &set);
        // Assigned after initialise, so these values are the ones written. Each string is one
        // haplotype over rs1 and rs2: two for s1, two for s2, then the reference 00, which must
        // not appear in the output.
        GH.vecH = {hap("01"), hap("10"), hap("11"), hap("10"), hap("00")};
    }
};

const std::string SAMPLE = "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\n";
// Each line takes one bit from each of the first four haplotypes: the first bits of 01, 10, 11, 10
// give 0 1 1 1 and the second bits 1 0 1 0. The flip shows only in the labels, T C.
const std::string HAPS = "rs1 rs1 1000 A G 0 1 1 1\nrs2 rs2 1500 T C 1 0 1 0\n";

// Decompresses with Boost directly, so the bzip2 output is checked without the project's own
// reading code.
std::string bunzip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    boost::iostreams::filtering_istream fin;
    fin.push(boost::iostreams::bzip2_decompressor());
    fin.push(in);
    std::stringstream text;
    text << fin.rdbuf();
    return text.str();
}

// The first two bytes of a file.
std::string magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file shorter than two bytes leaves zero bytes here and so matches neither signature.
    std::string m(2, '\0');
    in.read(&m[0], 2);
    return m;
}

TEST(haplotypeWriter, WritesSampleAndHapsPlainOrCompressed) {
    e2e::TempDir dir;
    PhasedRun run;
    LOG.open(dir.file("writer"));
    // Only the first, uncompressed write is captured; the later ones are muted.
    testing::internal::CaptureStdout();
    haplotype_writer(run.GH).writeHaplotypeHap(dir.file("out.haps"), dir.file("out.sample"));
    std::string console = testing::internal::GetCapturedStdout();
    LOG.muteC();
    haplotype_writer(run.GH).writeHaplotypeHap(dir.file("out.haps.gz"), dir.file("out.sample.gz"));
    haplotype_writer(run.GH).writeHaplotypeHap(dir.file("out.haps.bz2"), dir.file("out.sample.bz2"));
    LOG.unmuteC();
    LOG.close();
    EXPECT_TRUE(e2e::same_text(SAMPLE, e2e::read_file(dir.file("out.sample"))));
    EXPECT_TRUE(e2e::same_text(HAPS, e2e::read_file(dir.file("out.haps"))));
    // read_file accepts plain text as well as gzip, so equal content alone would not prove
    // compression; the leading bytes do.
    EXPECT_EQ("\x1f\x8b", magic(dir.file("out.haps.gz")));
    EXPECT_EQ("BZ", magic(dir.file("out.haps.bz2")));
    EXPECT_TRUE(e2e::same_text(HAPS, e2e::read_file(dir.file("out.haps.gz"))));
    EXPECT_TRUE(e2e::same_text(SAMPLE, e2e::read_file(dir.file("out.sample.gz"))));
    EXPECT_TRUE(e2e::same_text(HAPS, bunzip(dir.file("out.haps.bz2"))));
    EXPECT_TRUE(e2e::same_text(SAMPLE, bunzip(dir.file("out.sample.bz2"))));
    // The haplotype path is the first argument, but the sample file is written and announced
    // first.
    EXPECT_EQ("\nWriting sample information in [" + dir.file("out.sample") + "] in VELTRANE2 format\n" +
                  "\nWriting haplotypes in [" + dir.file("out.haps") + "] in VELTRANE format\n",
              console);
}

// On Linux, /dev/full opens normally and then refuses the data as if the disk were full. Output
// this small can wait in a buffer until the stream is flushed or closed, so the error has to be
// noticed there too. Each of the two outputs is made to fail in turn.
TEST(haplotypeWriterDeathTest, AFailedWriteEndsTheRun) {
    e2e::TempDir dir;
    PhasedRun run;
    EXPECT_RUN_ERROR(haplotype_writer(run.GH).writeHaplotypeHap(dir.file("out.haps"), "/dev/full"),
                     "Writing [/dev/full] failed, check disk space or writing permissions");
    EXPECT_RUN_ERROR(haplotype_writer(run.GH).writeHaplotypeHap("/dev/full", dir.file("out.sample")),
                     "Writing [/dev/full] failed, check disk space or writing permissions");
}

}  // namespace

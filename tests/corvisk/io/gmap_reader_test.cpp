#include "io/readers/gmap_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/ofile.h"

#include <gtest/gtest.h>

namespace {

#define COLUMNS "a genetic map line holds 3 columns: position (bp), rate (cM/Mb), genetic position (cM)"

gmap_reader read_map(const std::string& path) {
    gmap_reader map;
    LOG.muteC();
    map.readGeneticMapFile(path);
    LOG.unmuteC();
    return map;
}

}  // namespace

TEST(gmap_reader, ReadsPositionsAndGeneticPositions) {
    e2e::TempDir dir;
    std::string text = "any header at all\n100 0.5 0.0\n200\t0.5\t0.1\r\n200 0 0.1\n";
    e2e::write_file(dir.file("map.txt"), text);
    {
        ofile gz(dir.file("map.txt.bz2"));
        gz << text;
    }
    ASSERT_TRUE(LOG.open(dir.file("map")));
    for (std::string name : {"map.txt", "map.txt.bz2"}) {
        gmap_reader map = read_map(dir.file(name));
        EXPECT_EQ((std::vector<int>{100, 200, 200}), map.vec_pos);
        EXPECT_EQ((std::vector<double>{0.0, 0.1, 0.1}), map.vec_cm);
    }
    LOG.close();
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("map.log")),
                              "\nReading genetic map in [" + dir.file("map.txt") + "]\n  * 3 genetic positions found\n"));
}

// Genetic positions are read as they are, negative ones too: only the
// distances between them count.
TEST(gmap_reader, AFirstPointWithANegativeGeneticPositionIsRead) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("map"), "h\n0 0.5 -2.5\n200 0.5 0.1\n");
    gmap_reader map = read_map(dir.file("map"));
    EXPECT_EQ((std::vector<int>{0, 200}), map.vec_pos);
    EXPECT_EQ((std::vector<double>{-2.5, 0.1}), map.vec_cm);
}

// Blank lines at the end of the file end it: the map reads as without them.
TEST(gmap_reader, BlankLinesAtTheEndEndTheFile) {
    e2e::TempDir dir;
    const std::string text = "pos rate cm\n100 0.5 0.0\n200 0.5 0.1\n";
    for (std::string tail : {"\n", "\n\n", " \t\r\n\n", "\r\n"}) {
        e2e::write_file(dir.file("map"), text + tail);
        gmap_reader map = read_map(dir.file("map"));
        EXPECT_EQ((std::vector<int>{100, 200}), map.vec_pos);
        EXPECT_EQ((std::vector<double>{0.0, 0.1}), map.vec_cm);
    }
}

// A header made only of numbers is most likely a map's first point: it is not
// read, and a warning says so; a header with words draws none.
TEST(gmap_reader, AHeaderOfNumbersIsReadAsTheHeaderWithAWarning) {
    e2e::TempDir dir;
    const std::string warning = "WARNING: The first line of the genetic map [" + dir.file("numbers") +
                                "] is made of numbers, but the first line of a map is read as its header: the "
                                "point it holds is not used\n";
    e2e::write_file(dir.file("numbers"), "100 0.5 0.0\n200 0.5 0.1\n300 0.5 0.2\n");
    e2e::write_file(dir.file("words"), "position 0.5 cM\n200 0.5 0.1\n300 0.5 0.2\n");
    ASSERT_TRUE(LOG.open(dir.file("run")));
    gmap_reader numbers = read_map(dir.file("numbers"));
    gmap_reader words = read_map(dir.file("words"));
    LOG.close();
    EXPECT_EQ((std::vector<int>{200, 300}), numbers.vec_pos);
    EXPECT_EQ(numbers.vec_pos, words.vec_pos);
    const std::string log = e2e::read_file(dir.file("run.log"));
    EXPECT_TRUE(e2e::contains(log, warning)) << log;
    EXPECT_EQ(std::string::npos, log.find(dir.file("words") + "] is made of numbers")) << log;
}

TEST(gmap_reader, StopsOnTheFirstMalformedLine) {
    e2e::TempDir dir;
    struct {
        std::string name, text, message;
    } cases[] = {
        {"four_columns", "pos rate cm\n100 0.5 0.0 extra\n",
         "Wrong number of fields: 4 found, 3 expected in [{map}], line 2 (" COLUMNS
         "; found [100 0.5 0.0 extra])"},
        // A blank line with a point after it (blank lines at the end only end
        // the file).
        {"empty_line", "h\n100 0.5 0.0\n\n200 0.5 0.1\n",
         "Wrong number of fields: 0 found, 3 expected in [{map}], line 3 (" COLUMNS "; found [])"},
        // Binary bytes are quoted escaped.
        {"binary_line", "h\n100 0.5 0.0\n\x01\xff 2\n",
         "Wrong number of fields: 2 found, 3 expected in [{map}], line 3 (" COLUMNS "; found [\\x01\\xff 2])"},
        // Other layouts are named: a PLINK .map file (its first line taken
        // for the header) and a chromosome column before the three.
        {"plink_map", "1 rs1 0 1000\n1 rs2 0.5 2000\n",
         "Wrong number of fields: 4 found, 3 expected in [{map}], line 2 (" COLUMNS
         "; found [1 rs2 0.5 2000]; this looks like a PLINK .map file (chromosome, identifier, cM, position), whose "
         "first line is read as the header here)"},
        {"chromosome_column", "Chromosome Position(bp) Rate(cM/Mb) Map(cM)\nchr1 1000 0.5 0.0\n",
         "Wrong number of fields: 4 found, 3 expected in [{map}], line 2 (" COLUMNS
         "; found [chr1 1000 0.5 0.0]; the first column looks like a chromosome: remove it)"},
        {"numbered_chromosome_column", "h\n1 1000 0.5 0.0\n",
         "Wrong number of fields: 4 found, 3 expected in [{map}], line 2 (" COLUMNS
         "; found [1 1000 0.5 0.0]; the first column looks like a chromosome: remove it)"},
        {"position_down", "h\n100 0.5 0.0\n200 0.5 0.1\n150 0.5 0.2\n",
         "Wrong order in your genetic map file 200bp / 0.10000cM > 150bp / 0.20000cM in [{map}], line 4 (positions "
         "that fall back may mean that the file holds more than one chromosome: convert one chromosome per file, as "
         "docs/vcf.md shows)"},
        {"cm_down", "h\n100 0.5 0.3\n200 0.5 0.1\n",
         "Wrong order in your genetic map file 100bp / 0.30000cM > 200bp / 0.10000cM in [{map}], line 3"},
        // Numbers are read whole: a position within 32 bits, a finite cM.
        {"text_position", "h\n100 0.5 0.0\nchr1:200 0.5 0.1\n",
         "Field 1 [chr1:200] is not a base-pair position (a whole number up to 2147483647) in [{map}], line 3"},
        {"huge_position", "h\n3000000000 0.5 0.0\n",
         "Field 1 [3000000000] is not a base-pair position (a whole number up to 2147483647) in [{map}], line 2"},
        {"nan_cm", "h\n100 0.5 nan\n", "Field 3 [nan] is not a finite number in [{map}], line 2"},
        // A negative position is named as it is, wherever it stands; the
        // first point has nothing before it to be out of order with.
        {"negative_first_position", "h\n-5 0.5 0.0\n200 0.5 0.1\n",
         "The position -5 is negative in [{map}], line 2 (" COLUMNS ")"},
        {"negative_first_position_and_cm", "h\n-100 0.5 -2.5\n200 0.5 0.1\n",
         "The position -100 is negative in [{map}], line 2 (" COLUMNS ")"},
        {"negative_later_position", "h\n-1 0.5 0.0\n0 0.5 0.0\n",
         "The position -1 is negative in [{map}], line 2 (" COLUMNS ")"},
        {"inf_cm", "h\n100 0.5 0.0\n200 0.5 inf\n", "Field 3 [inf] is not a finite number in [{map}], line 3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        e2e::write_file(path, c.text);
        EXPECT_RUN_ERROR(read_map(path), e2e::substitute(c.message, {{"map", path}}));
    }
}

#include "io/readers/filter_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/lfile.h"

#include <gtest/gtest.h>

TEST(filter_reader, PositionWindowAndVariantLists) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("incl.txt"), "1500\r\n1600 rs1 extra\n  1700\t\nnot-a-number\n\r\n");
    e2e::write_file(dir.file("excl.txt"), "1600\n1600\n1800\n");

    filter_reader open_filter;
    open_filter.initialise(0, 1000000000);
    filter_reader window;
    window.initialise(1000, 2000);
    filter_reader lists;
    lists.initialise(1000, 2000);
    LOG.muteC();
    lists.readSnpIncludeList(dir.file("incl.txt"));
    lists.readSnpExcludeList(dir.file("excl.txt"));
    LOG.unmuteC();
    EXPECT_EQ((std::set<int>{0, 1500, 1600, 1700}), lists.incl_snp);
    EXPECT_EQ((std::set<int>{1600, 1800}), lists.excl_snp);

    struct {
        filter_reader* f;
        int pos;
        bool expected;
    } cases[] = {
        {&open_filter, 0, true},          {&open_filter, 999999999, true}, {&open_filter, 1000000000, false},
        {&open_filter, -1, false},        {&window, 999, false},           {&window, 1000, true},
        {&window, 1999, true},            {&window, 2000, false},          {&lists, 1500, true},
        {&lists, 1600, false},  // on both lists: excluded
        {&lists, 1550, false},  // not on the include list
        {&lists, 1700, true},             {&lists, 1800, false},
    };
    for (auto& c : cases) EXPECT_EQ(c.expected, c.f->checkSnp(c.pos)) << c.pos;
}

// Every list reads the first word of each line: blanks, tabs and carriage
// returns end it, so CR LF line ends and trailing blanks read as plain lines,
// and blank lines are skipped (a list of blank lines reads as an empty one).
TEST(filter_reader, IndividualListsAndTheirCountLines) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("keep.txt"), "ind1\nind2 second word\nind1\n\n \t\nind3\t\r\n");
    e2e::write_file(dir.file("drop.txt"), "ind2\r\nind3 \r\n");
    e2e::write_file(dir.file("empty.txt"), "");
    e2e::write_file(dir.file("blank.txt"), "\n \r\n\t\n");
    ASSERT_TRUE(LOG.open(dir.file("filters")));
    filter_reader f;
    f.initialise(0, 10);
    testing::internal::CaptureStdout();
    f.readIndIncludeList(dir.file("keep.txt"));
    f.readIndExcludeList(dir.file("drop.txt"));
    f.readSnpExcludeList(dir.file("empty.txt"));
    f.readSnpExcludeList(dir.file("blank.txt"));
    testing::internal::GetCapturedStdout();
    LOG.close();
    EXPECT_EQ((std::set<std::string>{"ind1", "ind2", "ind3"}), f.incl_ind);
    EXPECT_EQ((std::set<std::string>{"ind2", "ind3"}), f.excl_ind);
    EXPECT_TRUE(f.excl_snp.empty());
    EXPECT_TRUE(f.checkInd("ind1"));
    EXPECT_FALSE(f.checkInd("ind2"));  // on both lists: excluded
    EXPECT_FALSE(f.checkInd("ind4"));
    // What each list met among the individuals offered.
    EXPECT_EQ(2, f.incl_ind_met);
    EXPECT_EQ(1, f.excl_ind_met);
    filter_reader both;
    both.incl_ind = {"x"};
    both.excl_ind = {"x"};
    EXPECT_FALSE(both.checkInd("x"));
    EXPECT_TRUE(e2e::same_text(
        "\nReading individuals to include from input file in [" + dir.file("keep.txt") + "]\n" +
            "  * 4 individuals found in the include list\n" +
            "\nReading individuals to exclude from input file in [" + dir.file("drop.txt") + "]\n" +
            "  * 2 individuals found in the exclude list\n" +
            "\nReading SNPs to exclude from input file in [" + dir.file("empty.txt") + "]\n" +
            "\nReading SNPs to exclude from input file in [" + dir.file("blank.txt") + "]\n",
        e2e::read_file(dir.file("filters.log"))));
}

TEST(filter_reader, APositionBeyondThirtyTwoBitsStopsTheRun) {
    e2e::TempDir dir;
    std::string path = dir.file("big.txt");
    e2e::write_file(path, "1500\n4294968796 rs9\n");
    filter_reader f;
    f.initialise(0, 1000000000);
    EXPECT_RUN_ERROR(f.readSnpExcludeList(path),
                     "The position [4294968796 rs9] is outside the range of base-pair positions (up to 2147483647) in [" +
                         path + "], line 2");
}

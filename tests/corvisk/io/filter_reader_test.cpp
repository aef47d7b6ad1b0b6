/*
 * Each test writes small list files to a temporary directory, loads them into a filter_reader and
 * compares what the filter then holds, answers or reports. The position window comes from
 * initialise, the four sets from the read...List calls or direct assignment, and checkSnp and
 * checkInd decide from these. Log text and error messages are compared word for word, so a change
 * of wording in the reader must be repeated here. LOG is global and outlives each test, hence
 * every mute and every open has its counterpart further down.
 */
#include "io/readers/filter_reader.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"
#include "utils/lfile.h"

#include <gtest/gtest.h>

TEST(filter_reader, PositionWindowAndVariantLists) {
    e2e::TempDir dir;
    // The four lines cover a CR LF ending, further words after the position, blanks before and
    // after it, and a line that is empty but for its carriage return; just 1500, 1600 and 1700 may
    // come out.
    e2e::write_file(dir.file("incl.txt"), "1500\r\n1600 rs1 extra\n  1700\t\n\r\n");
    e2e::write_file(dir.file("excl.txt"), "1600\n1600\n1800\n");

    filter_reader open_filter;
    // The window is half-open: the start is inside and the end is not, so 999999999 passes and
    // 1000000000 fails.
    open_filter.initialise(0, 1000000000);
    filter_reader window;
    window.initialise(1000, 2000);
    filter_reader lists;
    lists.initialise(1000, 2000);
    LOG.muteC();
    lists.readSnpIncludeList(dir.file("incl.txt"));
    lists.readSnpExcludeList(dir.file("excl.txt"));
    LOG.unmuteC();
    EXPECT_EQ((std::set<int>{1500, 1600, 1700}), lists.incl_snp);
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
    // Six lines, of which four hold a word: ind1 is given twice, so the log reports 4 individuals
    // while the set ends up with 3.
    e2e::write_file(dir.file("keep.txt"), "ind1\nind2 second word\nind1\n\n \t\nind3\t\r\n");
    e2e::write_file(dir.file("drop.txt"), "ind2\r\nind3 \r\n");
    e2e::write_file(dir.file("empty.txt"), "");
    e2e::write_file(dir.file("blank.txt"), "\n \r\n\t\n");
    ASSERT_TRUE(LOG.open(dir.file("filters")));
    filter_reader f;
    f.initialise(0, 10);
    // The console is not muted here, so its output is captured and dropped; the assertions use the
    // log file instead.
    testing::internal::CaptureStdout();
    f.readIndIncludeList(dir.file("keep.txt"));
    f.readIndExcludeList(dir.file("drop.txt"));
    f.readSnpExcludeList(dir.file("empty.txt"));
    f.readSnpExcludeList(dir.file("blank.txt"));
    testing::internal::GetCapturedStdout();
    // The log must be closed before it is read back, or text still buffered could be absent from
    // filters.log.
    LOG.close();
    EXPECT_EQ((std::set<std::string>{"ind1", "ind2", "ind3"}), f.incl_ind);
    EXPECT_EQ((std::set<std::string>{"ind2", "ind3"}), f.excl_ind);
    EXPECT_TRUE(f.excl_snp.empty());
    // checkInd also updates the two tallies tested below: ind1 and ind2 are on the include list
    // (2), ind2 is on the exclude list as well (1), and ind4 adds to neither.
    EXPECT_TRUE(f.checkInd("ind1"));
    EXPECT_FALSE(f.checkInd("ind2"));  // on both lists: excluded
    EXPECT_FALSE(f.checkInd("ind4"));
    // What each list met among the individuals offered.
    EXPECT_EQ(2, f.incl_ind_met);
    EXPECT_EQ(1, f.excl_ind_met);
    // This filter has had no call to initialise: checkInd works from the ID sets alone and needs
    // no position window.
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
            "WARNING: The list [" + dir.file("empty.txt") + "] given as --exclude-snp lists no site; no site is " +
            "excluded\n" + "\nReading SNPs to exclude from input file in [" + dir.file("blank.txt") + "]\n" +
            "WARNING: The list [" + dir.file("blank.txt") + "] given as --exclude-snp lists no site; no site is " +
            "excluded\n",
        e2e::read_file(dir.file("filters.log"))));
}

// The first word of a position list's line must be a base-pair position:
// any other word stops the run, naming the file, the line and the word.
TEST(filter_reader, AWordThatIsNotAPositionStopsTheRun) {
    e2e::TempDir dir;
    const std::string not_position = "] is not a base-pair position (a whole number up to 2147483647) in [";
    // The first case is 2^32 + 1500, which would pass for 1500 if it wrapped to 32 bits. It gets
    // the range message, while the longer 99999999999999999999 gets the same message as a word
    // that is no number.
    struct {
        std::string text;
        std::string message;  // after "The entry [", or the whole message
    } cases[] = {
        {"1500\n4294968796 rs9\n",
         "The position [4294968796 rs9] is outside the range of base-pair positions (up to 2147483647) in [{}], "
         "line 2"},
        {"1500\nnot-a-number\n", "The entry [not-a-number" + not_position + "{}], line 2"},
        {"20:1002343\n", "The entry [20:1002343" + not_position + "{}], line 1"},
        {"position\n1500\n", "The entry [position" + not_position + "{}], line 1"},
        {"1500\n1002343abc\n", "The entry [1002343abc" + not_position + "{}], line 2"},
        {"1.5e6\n", "The entry [1.5e6" + not_position + "{}], line 1"},
        {"-1500\n", "The entry [-1500" + not_position + "{}], line 1"},
        {"99999999999999999999\n", "The entry [99999999999999999999" + not_position + "{}], line 1"},
    };
    const std::string tail = " (a list given as --exclude-snp holds one position per line, first on its line; site "
                             "identifiers are not read)";
    int n = 0;
    for (auto& c : cases) {
        const std::string path = dir.file("list" + std::to_string(n++) + ".txt");
        e2e::write_file(path, c.text);
        std::string message = c.message;
        message.replace(message.find("{}"), 2, path);
        // This tests for a prefix: the range message is already whole in the table, and the others
        // still need the shared ending.
        if (message.rfind("The entry", 0) == 0) message += tail;
        SCOPED_TRACE(c.text);
        // A new filter for each case keeps positions read before an earlier failure, such as 1500,
        // out of the next one.
        filter_reader f;
        f.initialise(0, 1000000000);
        EXPECT_RUN_ERROR(f.readSnpExcludeList(path), message);
    }
}

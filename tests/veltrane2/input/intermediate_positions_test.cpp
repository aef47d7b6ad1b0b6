// The "-intermed_posns" list and the count-file flag of the stored sites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input/intermediate_positions.h"
#include "setup_fixture.hpp"

using setup_fixture::printed;

namespace {

// Holds what one reading of the list needs and leaves behind: a directory, the run, the printed
// text and the status, which stays -1 when the function returns normally.
struct list_run {
    e2e::TempDir dir;
    data run;
    std::string out;
    int status = -1;

    // The log is opened because the messages go there as well as to the screen. A count option is
    // switched on because the list is not read without one.
    explicit list_run(const std::string& file_name = "") {
        run.summary_log.open(dir.file("log"));
        run.params.counts_per_iter = true;
        if (!file_name.empty()) run.params.intermed_posns = dir.file(file_name);
    }
    void read() { out = printed([&] { read_intermediate_positions(run); }, status); }
};

}  // namespace

// The same text is read plain and gzipped and must give the same positions and messages.
TEST(IntermediatePositions, ReadsTheFirstFieldOfEveryLineInFileOrder) {
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        const std::string name = gzip ? "p.txt.gz" : "p.txt";
        // The lines cover extra fields, a repeated position, leading blanks, a tab after the
        // number and an order that is not ascending.
        const std::string text = "300 rs3 extra\n100\n100\n  250\t x\n";
        list_run r(name);
        e2e::write_file(r.dir.file(name), gzip ? e2e::gzip_bytes(text) : text);
        r.read();
        EXPECT_EQ(-1, r.status);
        // The list is kept as written, neither sorted nor freed of repeats; the flagging further
        // down depends on its order.
        EXPECT_EQ((std::vector<long>{300, 100, 100, 250}), r.run.intermed_positions);
        const std::string said = "\n-reading positions of SNPs for intermediate gtype count printing\n"
                                 " --filename=[" + r.dir.file(name) + "]\n";
        EXPECT_EQ(said, r.out);
        // Closing writes out what is still buffered, so the file can be compared in full.
        r.run.summary_log.close();
        EXPECT_EQ(said, e2e::read_file(r.dir.file("log")));
    }
}

// Each row ends the run with status 1. The line numbers in the messages count from one and include
// blank lines.
TEST(IntermediatePositions, FileErrorsEndTheRun) {
    struct row {
        const char* name;
        const char* content;  // nullptr: no file
        std::string message;  // after the file name
    };
    const std::vector<row> rows{
        {"missing file", nullptr, "\nERROR: The -intermed_posns file you specified [{file}] does not exist.\n\n"},
        {"a word for a position", "100\nrs2 200\n",
         "\nERROR: Field 1 on line 2 of the -intermed_posns file [{file}] is 'rs2', which is not a whole "
         "number.\n\n"},
        {"a decimal position", "100.5\n",
         "\nERROR: Field 1 on line 1 of the -intermed_posns file [{file}] is '100.5', which is not a whole "
         "number.\n\n"},
        {"a blank line", "100\n\n200\n",
         "\nERROR: Line 2 of the -intermed_posns file [{file}] is blank; every line must start with a "
         "base-pair position.\n\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        list_run r("p.txt");
        // A null pointer means that no file is written, which is different from an empty file.
        if (c.content) e2e::write_file(r.dir.file("p.txt"), c.content);
        r.read();
        EXPECT_EQ(1, r.status);
        std::string message = c.message;
        // Each message holds the placeholder once, so a single replacement is enough.
        const auto at = message.find("{file}");
        if (at != std::string::npos) message.replace(at, 6, r.dir.file("p.txt"));
        EXPECT_TRUE(e2e::contains(r.out, message));
    }
}

// The file named here is never created, so looking for it would end the run with an error. Silence
// shows that it was not opened.
TEST(IntermediatePositions, NotLookedForWithoutACountOption) {
    list_run r("absent.txt");
    r.run.params.counts_per_iter = false;
    r.read();
    EXPECT_EQ(-1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(r.run.intermed_positions.empty());
}

namespace {

// Stored sites of `types` at `positions` (study calls for two individuals),
// flagged in order with the run's options; the flags as a string of 0/1.
std::string flags_of(data& run, const std::vector<long>& positions, const std::vector<int>& types) {
    std::vector<snp> sites(positions.size());
    for (std::size_t k = 0; k < sites.size(); ++k) {
        sites[k].type = types[k];
        sites[k].gen_calls.assign(2, {});
        // Sites of type 2 and above get study calls, here one known call and one missing (code 3),
        // in row 1 as usual for the study.
        if (types[k] >= 2) sites[k].gen_calls[1] = {0, 3};
    }
    // One object serves all sites, because it walks through the list alongside them; a new one for
    // each site would start again at the first listed position.
    intermediate_count_flags flags(run);
    std::string result;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        // Starting from true means that a 0 in the result proves the flag was actively cleared.
        sites[k].write_iter_counts = true;  // every stored site gets a decision
        flags.flag(positions[k], sites[k]);
        result += sites[k].write_iter_counts ? '1' : '0';
    }
    return result;
}

}  // namespace

// List and sites are walked through together, both assumed to ascend, so a listed position that is
// passed cannot match later and one that is smaller than its predecessor is lost.
TEST(IntermediatePositions, ListedPositionsFlagSitesInAscendingOrder) {
    struct row {
        const char* name;
        std::vector<long> listed;
        std::string flags;
    };
    // Sites at 100, 200, 200 (two records), 300, 400; all of type 0.
    const std::vector<long> positions{100, 200, 200, 300, 400};
    // Trace of 300, 100, 400: the sites at 100 and 200 lie below 300 and get 0, the site at 300
    // matches, 100 is then passed over, and 400 matches, giving 00011.
    const std::vector<row> rows{
        {"two records at a listed position both match", {200}, "01100"},
        {"a position listed twice is harmless", {100, 100, 300}, "10010"},
        {"a smaller position after a larger one never matches", {300, 100, 400}, "00011"},
        {"positions before the first site flag nothing", {5, 50}, "00000"},
        {"an empty list flags nothing", {}, "00000"},
        {"unlisted positions between listed ones are skipped", {150, 250, 400}, "00001"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        run.params.counts_per_iter = true;
        // Naming a list makes it decide alone. That is why the empty list gives all zeros,
        // although sites of type 0 are flagged when no list is named.
        run.params.intermed_posns = "p.txt";
        run.intermed_positions = c.listed;
        EXPECT_EQ(c.flags, flags_of(run, positions, std::vector<int>(5, 0)));
    }
}

// With no list named, the site type and the size of its count arrays decide. The same four sites
// are flagged under three settings of the run.
TEST(IntermediatePositions, ContentDecidesWithoutAList) {
    // Sites of type 0, 1, 2, 2: the third has counts for both individuals,
    // the fourth counts over its one missing entry only.
    data run;
    run.params.counts_per_iter = true;
    run.n_inds_panel2 = 2;
    // Builds the sites afresh for each setting, with counts when the argument is true and with
    // sums when it is false, and returns the flags as a string.
    auto with_arrays = [&](bool counts_option) {
        std::vector<snp> sites(4);
        const std::vector<int> types{0, 1, 2, 2};
        std::string result;
        intermediate_count_flags flags(run);
        for (std::size_t k = 0; k < 4; ++k) {
            snp& s = sites[k];
            s.type = types[k];
            s.gen_calls.assign(2, {});
            if (s.type == 2) s.gen_calls[1] = {0, 3};
            // Two columns equal the number of study individuals; the single column of the last
            // site falls short of it.
            const std::size_t columns = k == 3 ? 1 : 2;
            // The type 1 site gets count rows without columns in one case and no sums at all in
            // the other, which is why its flag differs between the two.
            if (counts_option)
                s.gt_counts.assign(2, s.type >= 2 ? columns : 0);
            else if (k != 1)
                s.gt_sums.assign(2, columns, 0.0);
            flags.flag(static_cast<long>(k + 1), s);
            result += s.write_iter_counts ? '1' : '0';
        }
        return result;
    };
    // The third site has full counts, but a typed site is not flagged while vazuri_missing_typed
    // is off.
    EXPECT_EQ("1100", with_arrays(true));  // types 0 and 1; -pgs_miss not in force
    run.vazuri_missing_typed = true;
    // Now the third site qualifies, as its 2 columns match the 2 individuals. The fourth has 1
    // column and stays at 0.
    EXPECT_EQ("1110", with_arrays(true));  // counts over every study individual
    run.params.counts_per_iter = false;
    run.params.counts_wt_per_iter = true;
    // The type 1 site drops out because it has no sums, while types 0 and 2 have a column for both
    // individuals.
    EXPECT_EQ("1010", with_arrays(false));  // sums over every study individual
}

// Position 200 is not in the list, so an active list would clear the flag. It stays true because
// neither count option is on.
TEST(IntermediatePositions, NoCountOptionTouchesNoFlag) {
    data run;
    run.params.intermed_posns = "p.txt";
    run.intermed_positions = {100};
    snp s;
    s.type = 0;
    s.write_iter_counts = true;
    intermediate_count_flags(run).flag(200, s);
    EXPECT_TRUE(s.write_iter_counts);
}

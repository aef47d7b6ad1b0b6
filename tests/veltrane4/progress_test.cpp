// The haplotype count a user watches: with standard output redirected to a
// file each progress line is whole, written in order, one per percent of the
// study haplotypes; on a terminal each overwrites the last.
#include "fixture.hpp"

#include <sstream>

namespace {

const std::string kData = std::string(SOURCE_DIR) + "/example/data/";

std::vector<std::string> example_run(const e2e::TempDir& dir) {
    return {PROGRAM_PATH, "-h", kData + "sim_ref.hap.gz", "-l", kData + "sim_ref.legend", "-g",
            kData + "sim_study_typed.haps", "-m", kData + "sim.map", "-int", "1000000", "2500000",
            "-no_maf_align", "-o", dir.file("out")};
}

}  // namespace

TEST(Veltrane4Progress, InAFileEachLineIsWholeAndTheCountsRise) {
    e2e::TempDir dir;
    e2e::Result r = e2e::run_to_file(example_run(dir), dir.file("console.txt"));
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find('\r'));
    // 120 study haplotypes: the first count, then the first count of each
    // percent (k = 2, 3, 4, 5, 6, 7, 8, 10, ...), the last 120.
    std::vector<int> counts;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '[') continue;
        ASSERT_EQ("/120]", line.substr(line.find('/'))) << line;
        counts.push_back(std::stoi(line.substr(1)));
    }
    ASSERT_EQ(101u, counts.size());
    for (size_t p = 1; p < counts.size(); p++) EXPECT_EQ((120 * (int)p + 99) / 100, counts[p]) << p;
    EXPECT_EQ(1, counts.front());
    EXPECT_EQ(120, counts.back());
}

TEST(Veltrane4Progress, OnATerminalEachCountOverwritesTheLast) {
    e2e::TempDir dir;
    e2e::Result r = e2e::run_in_terminal(example_run(dir));
    ASSERT_EQ(0, r.status) << r.out;
    std::string counts;
    for (int h = 1; h <= 120; h++) counts += "\r[" + std::to_string(h) + "/120]";
    EXPECT_TRUE(e2e::contains(r.out, counts + "\n"));
}

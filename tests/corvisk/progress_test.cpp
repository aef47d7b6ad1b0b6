// What a user watching a run sees: with standard output redirected to a file
// (a batch job) every progress line is a whole line, the lines of a stage
// count up in order whatever the number of threads, and no colour codes or
// carriage returns reach the file; on a terminal the progress lines overwrite
// each other and the highlights are coloured.
#include "corvisk_test_util.hpp"
#include "e2e.hpp"

#include <sstream>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Digits only, at least one: stored in `value`.
bool count_of(const std::string& text, int& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return true;
}

// Whether `line` is a whole progress line, "Stage name [k/n]" (the name of
// letters, blanks and hyphens): its name, k and n.
bool progress_line(const std::string& line, std::string& name, int& k, int& n) {
    const std::size_t open = line.find('[');
    if (open == std::string::npos || open < 2 || line[open - 1] != ' ' || line.back() != ']') return false;
    name = line.substr(0, open - 1);
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-')) return false;
    const std::string counts = line.substr(open + 1, line.size() - open - 2);
    const std::size_t slash = counts.find('/');
    return slash != std::string::npos && count_of(counts.substr(0, slash), k) && count_of(counts.substr(slash + 1), n);
}

}  // namespace

TEST(progress, RedirectedToAFileEachLineIsWholeAndTheCountsRiseInOrder) {
    e2e::TempDir dir;
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        e2e::Result r = e2e::run_to_file({PROGRAM_PATH, "-B", data + "sim_study", "-M", data + "sim.map", "-O",
                                          dir.file("out"), "-L", dir.file("run"), "-T", threads, "--seed", "5",
                                          "--burn", "2", "--prune", "2", "--main", "3"},
                                         dir.file("console.txt"));
        ASSERT_EQ(0, r.status) << r.out << r.err;
        EXPECT_EQ(std::string::npos, r.out.find('\r'));
        EXPECT_EQ(std::string::npos, r.out.find('\x1B'));
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ('\n', r.out.back());

        // Every progress line, in the order printed: the stage and its count.
        std::vector<std::string> stages;
        std::string stage;
        int last = 0, total = 0;
        for (const std::string& line : lines_of(r.out)) {
            std::string name;
            int k = 0, n = 0;
            if (!progress_line(line, name, k, n)) continue;
            if (name != stage) {
                // A new stage: the last one ended at its total.
                if (!stage.empty()) {
                    EXPECT_EQ(total, last) << stage;
                }
                stage = name;
                stages.push_back(stage);
                last = 0;
            }
            EXPECT_EQ(last + 1, k) << line;
            last = k;
            total = n;
        }
        EXPECT_EQ(total, last) << stage;
        const std::vector<std::string> expected = {"Building graphs", "Sampling haplotypes", "Burn-in iteration",
                                                   "Pruning iteration", "Pruning graphs", "Main iteration",
                                                   "Normalising graphs", "Solving haplotypes"};
        EXPECT_EQ(expected, stages);
    }
}

// On a terminal the progress lines of a stage overwrite each other (each
// begins with a carriage return) and the mode's highlight is coloured; the
// same run into a file has neither. One thread: with several, the draws
// follow the threads' schedule, and on this tiny input some schedules leave
// an individual too few distinct conditioning haplotypes.
TEST(progress, OnATerminalLinesOverwriteEachOtherAndHighlightsAreColoured) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    const std::vector<std::string> argv = {PROGRAM_PATH, "-B", "small", "-M", "small.map", "-O", "out", "-L", "run",
                                           "--seed", "3", "-T", "1"};
    e2e::Result shown = e2e::run_in_terminal(argv, dir.path());
    ASSERT_EQ(0, shown.status) << shown.out;
    EXPECT_TRUE(e2e::contains(shown.out, "\nMODE \x1B[33m-phase\x1B[0m : PHASING GENOTYPE DATA\n"));
    std::string solving;
    for (int k = 1; k <= 6; k++) solving += "\rSolving haplotypes [" + std::to_string(k) + "/6]";
    EXPECT_TRUE(e2e::contains(shown.out, "\n" + solving + "\n"));

    e2e::Result filed = e2e::run_to_file(argv, dir.file("console.txt"), dir.path());
    ASSERT_EQ(0, filed.status) << filed.out;
    EXPECT_TRUE(e2e::contains(filed.out, "\nMODE -phase : PHASING GENOTYPE DATA\n"));
    std::string lines;
    for (int k = 1; k <= 6; k++) lines += "Solving haplotypes [" + std::to_string(k) + "/6]\n";
    EXPECT_TRUE(e2e::contains(filed.out, "\n" + lines + "\n"));
    // The log file is the same either way: no colour, no progress lines.
    EXPECT_EQ(std::string::npos, e2e::read_file(dir.file("run.log")).find('\x1B'));
}

// The help shows its group titles in colour on a terminal only.
TEST(progress, TheHelpIsColouredOnATerminalOnly) {
    e2e::Result shown = e2e::run_in_terminal({PROGRAM_PATH, "--help"});
    ASSERT_EQ(0, shown.status);
    EXPECT_TRUE(e2e::contains(shown.out, "\x1B[33mModel options\x1B[0m:"));
    e2e::Result piped = e2e::run({PROGRAM_PATH, "--help"});
    ASSERT_EQ(0, piped.status);
    EXPECT_TRUE(e2e::contains(piped.out, "Model options:"));
    EXPECT_EQ(std::string::npos, piped.out.find('\x1B'));
}

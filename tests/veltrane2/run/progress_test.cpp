// What a user watching a batch run sees: with standard output redirected to a
// file, every iteration line is whole and in order, and the run summary holds
// what the run has said so far while it runs, so a killed run leaves it.
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

const std::string kData = std::string(SOURCE_DIR) + "/example/data/";

std::vector<std::string> example_run(const e2e::TempDir& dir, const std::string& iterations) {
    return {PROGRAM_PATH, "-g", kData + "sim_study.gen", "-sample_g", kData + "sim_study.sample", "-h",
            kData + "sim_ref.hap.gz", "-l", kData + "sim_ref.legend", "-m", kData + "sim.map", "-int", "1000000",
            "2500000", "-seed", "7", "-iter", iterations, "-burnin", "1", "-o", dir.file("out")};
}

}  // namespace

TEST(Progress, InAFileEachIterationLineIsWholeAndInOrder) {
    e2e::TempDir dir;
    e2e::Result r = e2e::run_to_file(example_run(dir, "4"), dir.file("console.txt"));
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find('\r'));
    std::vector<std::string> iterations;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("MCMC iteration", 0) == 0) iterations.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"MCMC iteration [1/4]", "MCMC iteration [2/4]", "MCMC iteration [3/4]",
                                        "MCMC iteration [4/4]"}),
              iterations);
}

// A run killed in its iterations leaves a summary with what the run printed
// before: the data processing, the run-log banner and the reset of the model
// tables at the start of the informed iterations.
TEST(Progress, AKilledRunLeavesItsSummarySoFar) {
    e2e::TempDir dir;
    const std::string console = dir.file("console.txt");
    pid_t pid = e2e::start_to_file(example_run(dir, "100000"), console);
    ASSERT_GT(pid, 0);
    // Waits for the second iteration line to reach the file (it is written
    // when printed, not when a buffer fills), then kills the run.
    bool seen = false;
    for (int tries = 0; tries < 2400 && !seen; tries++) {
        seen = e2e::read_file(console).find("MCMC iteration [2/100000]\n") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    e2e::finish(pid);
    ASSERT_TRUE(seen) << e2e::read_file(console);
    const std::string summary = e2e::read_file(dir.file("out_summary"));
    EXPECT_TRUE(e2e::contains(summary, "\n-----------------\n Data processing \n-----------------\n"));
    EXPECT_TRUE(e2e::contains(summary, "\n---------\n Run log \n---------\n"));
    EXPECT_TRUE(e2e::contains(summary, "\nRESETTING PARAMETERS FOR \"SURROGATE FAMILY\" MODELING\n"));
}

// -verbose: in a file each individual's progress is a line of its own, with
// the marks of its sweeps; on a terminal each overwrites the last.
TEST(Progress, VerboseLinesAreWholeInAFileAndOverwriteOnATerminal) {
    e2e::TempDir dir;
    std::vector<std::string> argv = example_run(dir, "2");
    argv.push_back("-verbose");
    e2e::Result filed = e2e::run_to_file(argv, dir.file("console.txt"));
    ASSERT_EQ(0, filed.status) << filed.out;
    EXPECT_EQ(std::string::npos, filed.out.find('\r'));
    std::vector<int> counts;
    std::istringstream in(filed.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("-updating inf indiv [", 0) == 0) counts.push_back(std::stoi(line.substr(21)));
    // Each pass over the 60 individuals counts them 1 to 60, in order.
    ASSERT_GE(counts.size(), 120u);
    EXPECT_EQ(0u, counts.size() % 60);
    for (size_t k = 0; k < counts.size(); k++) EXPECT_EQ(static_cast<int>(k % 60) + 1, counts[k]) << k;

    e2e::Result shown = e2e::run_in_terminal(argv);
    ASSERT_EQ(0, shown.status) << shown.out;
    EXPECT_TRUE(e2e::contains(shown.out, "\r-updating inf indiv [1/60]"));
    EXPECT_TRUE(e2e::contains(shown.out, "\r-updating inf indiv [60/60]"));
}

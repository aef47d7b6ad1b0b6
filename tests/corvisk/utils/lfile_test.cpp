/*
 * Checks the log class that writes messages to a file, to the console or to both. Most tests open
 * a log in a temporary directory, write through it, close it and compare the file with what was
 * expected. Switches mute either destination, and messages from many threads must stay whole. The
 * error tests use the global LOG and need a process of their own, because reporting an error ends
 * the process.
 */
#include "utils/lfile.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

TEST(lfile, LogNamesGetTheirExtension) {
    e2e::TempDir dir;
    // The .log ending is matched by case: run.LOG gets a second extension and keeps .LOG in its
    // prefix. A dot in a directory name plays no part.
    struct {
        std::string given, opened, prefix;
    } cases[] = {
        {"out", "out.log", "out"},
        {"run.log", "run.log", "run"},
        {"run.LOG", "run.LOG.log", "run.LOG"},
        {"results.d/run", "results.d/run.log", "results.d/run"},
    };
    // The directory has to exist first, since open fails when it is missing, as the last check
    // shows.
    ASSERT_EQ(0, mkdir(dir.file("results.d").c_str(), 0755));
    lfile log;
    EXPECT_EQ("", log.getPrefix());
    for (auto& c : cases) {
        ASSERT_TRUE(log.open(dir.file(c.given)));
        EXPECT_EQ(dir.file(c.opened), log.name());
        EXPECT_EQ(dir.file(c.prefix), log.getPrefix());
        EXPECT_TRUE(e2e::file_exists(dir.file(c.opened)));
        log.close();
    }
    EXPECT_FALSE(log.open(dir.file("missing/run")));
}

TEST(lfile, WritesGoWhereTheirSwitchesSay) {
    e2e::TempDir dir;
    // Text left by an earlier run must be gone after open, so the log starts empty.
    e2e::write_file(dir.file("run.log"), "old contents\n");
    lfile log;
    ASSERT_TRUE(log.open(dir.file("run")));
    testing::internal::CaptureStdout();
    log.println("both");
    log.printlnL("log only");
    log.printlnC("console only");
    // The three calls build one line that differs by destination: a and b reach the log as "ab", a
    // and c reach the console as "ac". The empty println ends both.
    log.print("a");
    log.printL("b");
    log.printC("c");
    log.println("");
    log.muteC();
    log.println("muted console");
    // Muting the console does not silence a warning there, whereas muting the log does keep the
    // later warning out of the file.
    log.warning("careful");
    log.unmuteC();
    log.muteL();
    log.println("muted log");
    log.warning("unlogged");
    log.unmuteL();
    std::string console = testing::internal::GetCapturedStdout();
    log.close();
    EXPECT_TRUE(e2e::same_text("both\nlog only\nab\nmuted console\nWARNING: careful\n", e2e::read_file(dir.file("run.log"))));
    EXPECT_TRUE(e2e::same_text(
        "both\nconsole only\nac\nWARNING: careful\nmuted log\nWARNING: unlogged\n",
        console));
}

TEST(lfile, MessagesFromManyThreadsNeverInterleave) {
    e2e::TempDir dir;
    lfile log;
    ASSERT_TRUE(log.open(dir.file("threads")));
    log.muteC();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 300; i++) {
                log.print("thread " + std::to_string(t) + " ");
                log.println("line " + std::to_string(i) + std::string(40, '.'));
            }
        });
    for (auto& t : threads) t.join();
    log.close();
    std::istringstream text(e2e::read_file(dir.file("threads.log")));
    std::string line;
    int n = 0;
    while (std::getline(text, line)) {
        n++;
        // Each whole message is intact, even where print and println of one
        // thread are separated by another thread's message.
        EXPECT_EQ(std::string::npos, line.find("thread", line.find("line"))) << line;
    }
    // Each println ends exactly one line, so the count holds however the print calls were mixed.
    EXPECT_EQ(8 * 300, n);
}

TEST(lfile, ErrorLogsItsLineAndEndsWithStatusOne) {
    EXPECT_RUN_ERROR(LOG.error("the message"), "the message");
}

TEST(lfile, TheFirstOfConcurrentErrorsWinsAndEndsTheProcess) {
    // The exit test runs its statement in a child process. The child builds the path from its
    // parent's process id and this side from its own, so both name the same file.
    std::string log_path = cvtest::death_log(getpid(), "concurrent");
    EXPECT_EXIT(
        {
            LOG.open(cvtest::death_log(getppid(), "concurrent"));
            LOG.muteC();
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; t++)
                threads.emplace_back([t] {
                    // Keeps the log busy, so that errors arrive while other threads are still
                    // writing.
                    for (int i = 0; i < 50; i++) LOG.println("busy " + std::to_string(t));
                    LOG.error("failure in thread " + std::to_string(t));
                });
            for (auto& t : threads) t.join();
            LOG.println("never reached");
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = e2e::read_file(log_path);
    unlink(log_path.c_str());
    size_t count = 0;
    for (size_t at = text.find("ERROR: "); at != std::string::npos; at = text.find("ERROR: ", at + 1)) count++;
    EXPECT_EQ(1u, count) << text;
    // The error is the last line, whole.
    size_t last = text.rfind('\n', text.size() - 2);
    // The search for the previous newline starts at size - 2 to step over the final one. The 24
    // characters compared stop before the thread number, because any thread may win.
    EXPECT_EQ(0u, text.compare(last + 1, 24, "ERROR: failure in thread")) << text;
    EXPECT_EQ(std::string::npos, text.find("never reached"));
}

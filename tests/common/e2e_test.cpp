/*
 * Exercises the e2e helpers by running small shell commands whose output and exit status are known
 * in advance. The first tests start programs and compare what comes back through pipes, a file, a
 * terminal or a background process. The later ones cover reading gzip files, comparing texts and
 * running a table case. Tests that need files make their own TempDir, so they share no state.
 */
#include "e2e.hpp"

#include <signal.h>
#include <unistd.h>
#include <zlib.h>

namespace {

TEST(E2eRun, CapturesBothStreamsAndStatus) {
    e2e::Result r = e2e::run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("out\n", r.out);
    EXPECT_EQ("err\n", r.err);
}

TEST(E2eRun, LargeOutputOnBothStreamsDoesNotBlock) {
    // The shell finishes standard output before it starts standard error, 1288895 bytes on each. A
    // runner that read standard error to its end first would wait forever once the other pipe
    // filled.
    e2e::Result r = e2e::run({"/bin/sh", "-c", "seq 1 200000; seq 1 200000 >&2"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(r.out.size(), r.err.size());
    EXPECT_GT(r.out.size(), 1000000u);
}

TEST(E2eRun, MissingProgramIs127) {
    EXPECT_EQ(127, e2e::run({"/nonexistent/program"}).status);
}

// The three ways a program's standard output can be taken: a pipe, a file
// (a batch job's redirection) and a terminal; the program sees which.
TEST(E2eRun, StandardOutputToAPipeAFileOrATerminal) {
    e2e::TempDir dir;
    const std::string probe =
        "if [ -t 1 ]; then echo terminal; elif [ -f /dev/stdout ]; then echo file; else echo pipe; fi; "
        "printf 'a\\rb\\n'; echo err >&2; exit 4";
    e2e::Result piped = e2e::run({"/bin/sh", "-c", probe});
    EXPECT_EQ(4, piped.status);
    EXPECT_EQ("pipe\na\rb\n", piped.out);
    EXPECT_EQ("err\n", piped.err);

    e2e::Result filed = e2e::run_to_file({"/bin/sh", "-c", probe}, dir.file("out.txt"));
    EXPECT_EQ(4, filed.status);
    EXPECT_EQ("file\na\rb\n", filed.out);
    EXPECT_EQ("err\n", filed.err);

    e2e::Result shown = e2e::run_in_terminal({"/bin/sh", "-c", probe});
    EXPECT_EQ(4, shown.status);
    // Both streams reach the one terminal, so "err" follows in the same text. The printed \r
    // stays, yet no \r is expected before the newlines, though terminals usually add one.
    EXPECT_EQ("terminal\na\rb\nerr\n", shown.out);
}

// A program started in the background writes to its file while it runs; the
// test can watch the file and stop the program.
TEST(E2eRun, StartedInTheBackgroundItsFileGrowsAndItCanBeStopped) {
    e2e::TempDir dir;
    // With exec, sleep takes over the shell's process id, so the later kill hits sleep itself and
    // leaves no child behind.
    pid_t pid = e2e::start_to_file({"/bin/sh", "-c", "echo started; exec sleep 60"}, dir.file("out.txt"));
    // Must stop the test here: kill with 0 or -1 would signal a whole group of processes.
    ASSERT_GT(pid, 0);
    std::string text;
    // Waits at most 200 x 50 ms = 10 s, well within the 60 s sleep.
    for (int tries = 0; tries < 200 && text.empty(); tries++) {
        text = e2e::read_file(dir.file("out.txt"));
        if (text.empty()) usleep(50000);
    }
    EXPECT_EQ("started\n", text);
    kill(pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, e2e::finish(pid));
}

TEST(E2eFiles, ReadsGzipTransparentlyAndDiffsOnMismatch) {
    e2e::TempDir dir;
    const std::string gz = dir.file("a.gz");
    gzFile f = gzopen(gz.c_str(), "wb");
    gzputs(f, "line 1\nline 2\n");
    gzclose(f);
    EXPECT_EQ("line 1\nline 2\n", e2e::read_file(gz));

    auto mismatch = e2e::same_text("a\nb\n", "a\nc\n");
    ASSERT_FALSE(mismatch);
    EXPECT_NE(std::string(mismatch.message()).find("-b\n+c"), std::string::npos) << mismatch.message();
}

TEST(E2eCheck, TableCaseSubstitutesDirectoryAndChecksFiles) {
    e2e::TempDir dir;
    e2e::Case c;
    c.name = "writes a file";
    c.args = {"-c", "printf 'x\\n' > {dir}/out.txt; echo done"};
    c.status = 0;
    c.stdout_exact = "done\n";
    c.files = {{"{dir}/out.txt", "x\n"}};
    c.absent_files = {"{dir}/other.txt"};
    e2e::check("/bin/sh", c, dir);
}

}  // namespace

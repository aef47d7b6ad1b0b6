#include "utils/futils.h"

#include "e2e.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

TEST(futils, ExtensionIsTheTextAfterTheLastDot) {
    EXPECT_EQ("gz", futils::extensionFile("a.b.gz"));
    EXPECT_EQ("", futils::extensionFile("run"));
    EXPECT_EQ("d/y", futils::extensionFile("x.d/y"));
    EXPECT_EQ("", futils::extensionFile("trailing."));
}

TEST(futils, CreateFileTestsWritabilityWithoutTouchingAnything) {
    e2e::TempDir dir;
    // An existing file keeps its contents.
    std::string existing = dir.file("out.haps");
    e2e::write_file(existing, "precious\n");
    EXPECT_TRUE(futils::createFile(existing));
    EXPECT_EQ("precious\n", e2e::read_file(existing));
    // A new file can be created, and is not left behind.
    std::string fresh = dir.file("new.haps");
    EXPECT_TRUE(futils::createFile(fresh));
    EXPECT_FALSE(e2e::file_exists(fresh));
    // Neither a missing directory nor a directory itself can be written.
    EXPECT_FALSE(futils::createFile(dir.file("missing/out.haps")));
    EXPECT_FALSE(futils::createFile(dir.path()));
    // A named pipe is not opened: without a reader the test would wait for
    // one (and with one, end its data). Asked in a child process, so that a
    // test that waits fails instead of hanging.
    ASSERT_EQ(0, mkfifo(dir.file("pipe.haps").c_str(), 0600));
    const pid_t child = fork();
    if (child == 0) _exit(futils::createFile(dir.file("pipe.haps")) ? 0 : 1);
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; i++) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "createFile waited on a named pipe";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(futils, ExistenceAndIdentityOfFiles) {
    e2e::TempDir dir;
    std::string a = dir.file("a.txt");
    e2e::write_file(a, "x");
    EXPECT_TRUE(futils::isFile(a));
    EXPECT_FALSE(futils::isFile(dir.file("none")));
    EXPECT_TRUE(futils::sameFile(a, dir.path() + "/./a.txt"));
    ASSERT_EQ(0, link(a.c_str(), dir.file("hard.txt").c_str()));
    EXPECT_TRUE(futils::sameFile(a, dir.file("hard.txt")));
    e2e::write_file(dir.file("b.txt"), "x");
    EXPECT_FALSE(futils::sameFile(a, dir.file("b.txt")));
    EXPECT_FALSE(futils::sameFile(a, dir.file("none")));
    // Files still to be written: the same name in the same directory.
    EXPECT_TRUE(futils::sameFile(dir.file("none"), dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) +
                                                       "/none"));
    EXPECT_FALSE(futils::sameFile(dir.file("none"), dir.file("other")));
    EXPECT_FALSE(futils::sameFile(dir.file("no/dir/x"), dir.file("no/dir/x")));
}

TEST(futils, PackedBitRecordsRoundTrip) {
    for (size_t n : {0, 1, 8, 9, 17}) {
        std::vector<bool> V(n);
        for (size_t i = 0; i < n; i++) V[i] = (i * 7) % 3 == 0;
        std::stringstream s;
        futils::bool2binary(V, s);
        EXPECT_EQ(4 + (n + 7) / 8, s.str().size());
        std::vector<bool> back;
        EXPECT_TRUE(futils::binary2bool(back, s));
        EXPECT_EQ(V, back);
    }
    std::vector<bool> nine = {true, false, false, false, false, false, false, false, true};
    std::stringstream s;
    futils::bool2binary(nine, s);
    EXPECT_EQ(std::string("\x09\0\0\0\x01\x01", 6), s.str());
    // Truncated inside the count, or inside the bits.
    std::vector<bool> out = {true};
    std::stringstream short_count(std::string("\x09\0", 2));
    EXPECT_FALSE(futils::binary2bool(out, short_count));
    EXPECT_EQ(1u, out.size());
    std::stringstream short_bits(std::string("\x09\0\0\0\x01", 5));
    EXPECT_FALSE(futils::binary2bool(out, short_bits));
}

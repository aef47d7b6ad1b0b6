// Helpers shared by the corvisk tests: checking that code ends the run through
// the log's error path, and writing small PLINK filesets.
#pragma once

#include "e2e.hpp"
#include "utils/lfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cvtest {

// Log file of a death test, shared by the test (parent) and the child that
// runs the statement: named from the parent's process id.
inline std::string death_log(pid_t parent, const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/corvisk-death-" + std::to_string(parent) + "-" + tag +
           ".log";
}

// Genotype codes of a BED file: two bits per genotype.
enum Bed { HOM_A = 0, MISSING = 1, HET = 2, HOM_B = 3 };

// The bytes of a BED file holding genotypes g[variant][individual].
inline std::string bed_bytes(const std::vector<std::vector<int>>& g, bool snp_major) {
    std::string bytes = {'\x6C', '\x1B', snp_major ? '\x01' : '\x00'};
    size_t n_snp = g.size(), n_ind = n_snp ? g[0].size() : 0;
    size_t n_outer = snp_major ? n_snp : n_ind, n_inner = snp_major ? n_ind : n_snp;
    for (size_t o = 0; o < n_outer; o++) {
        std::string block((n_inner + 3) / 4, '\0');
        for (size_t i = 0; i < n_inner; i++) {
            int v = snp_major ? g[o][i] : g[i][o];
            block[i / 4] = (char)((unsigned char)block[i / 4] | (v << (2 * (i % 4))));
        }
        bytes += block;
    }
    return bytes;
}

}  // namespace cvtest

// Expects `statement` to end the process with status 1 through LOG.error, and
// the log to end with "ERROR: " and `message`. The statement runs in a child
// process forked at that point (the test process has no other thread then).
#define EXPECT_RUN_ERROR(statement, message)                                                              \
    do {                                                                                                  \
        EXPECT_EXIT(                                                                                      \
            {                                                                                             \
                LOG.open(cvtest::death_log(getppid(), std::to_string(__LINE__)));                                         \
                LOG.muteC();                                                                              \
                statement;                                                                                \
            },                                                                                            \
            ::testing::ExitedWithCode(1), "");                                                            \
        std::string death_path_ = cvtest::death_log(getpid(), std::to_string(__LINE__));                                  \
        std::string death_text_ = e2e::file_exists(death_path_) ? e2e::read_file(death_path_) : "";       \
        std::string death_tail_ = std::string("ERROR: ") + (message) + "\n";                              \
        EXPECT_TRUE(death_text_.size() >= death_tail_.size() &&                                           \
                    death_text_.compare(death_text_.size() - death_tail_.size(), death_tail_.size(),      \
                                        death_tail_) == 0)                                                \
            << "log of the failing statement:\n"                                                          \
            << death_text_ << "\nexpected it to end with:\n"                                              \
            << death_tail_;                                                                               \
        unlink(death_path_.c_str());                                                                      \
    } while (0)

namespace cvtest {

// A small phasing input in `dir`: PLINK fileset "small" (6 individuals, 11
// variants from 1,000,000 to 2,500,000 bp) and genetic map "small.map" with
// points at the first and last variant (0.5 and 2.0 cM).
inline void write_small_input(const e2e::TempDir& dir) {
    std::string bim, fam;
    std::vector<std::vector<int>> geno;
    for (int s = 0; s < 11; s++) {
        bim += "1 rs" + std::to_string(s) + " 0 " + std::to_string(1000000 + 150000 * s) + " A G\n";
        geno.emplace_back();
        for (int i = 0; i < 6; i++) {
            const int called[3] = {HOM_A, HET, HOM_B};
            geno.back().push_back((s + i) % 4 == 1 ? MISSING : called[(s * i + s + i) % 3]);
        }
    }
    for (int i = 0; i < 6; i++) fam += "fam" + std::to_string(i) + " ind" + std::to_string(i) + " 0 0 1 -9\n";
    e2e::write_file(dir.file("small.bed"), bed_bytes(geno, true));
    e2e::write_file(dir.file("small.bim"), bim);
    e2e::write_file(dir.file("small.fam"), fam);
    e2e::write_file(dir.file("small.map"), "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n1000000 1.0 0.5\n2500000 1.0 2.0\n");
}

}  // namespace cvtest

namespace cvtest {

// The simulated study of tests/data/corvisk ("phase_study", 200 individuals,
// 2,000 variants over 1 Mb from 1,000,000 bp, map "phase.map") copied into
// `dir` as fileset "stretched" and map "stretched.map", with every physical
// position moved to 1,000,000 + factor x (position - 1,000,000) and the
// genetic positions kept: the copying model sees the same genetic distances,
// while the region grows `factor` times longer in base pairs (which is what
// the window size counts).
inline void write_stretched_study(const e2e::TempDir& dir, long factor) {
    const std::string data = std::string(TEST_DATA_DIR) + "/corvisk/";
    auto stretch = [factor](long bp) { return std::to_string(1000000 + factor * (bp - 1000000)); };
    std::istringstream bim(e2e::read_file(data + "phase_study.bim"));
    std::string out, line;
    while (std::getline(bim, line)) {
        std::istringstream f(line);
        std::string chr, id, cm, a, b;
        long bp;
        f >> chr >> id >> cm >> bp >> a >> b;
        out += chr + " " + id + " " + cm + " " + stretch(bp) + " " + a + " " + b + "\n";
    }
    e2e::write_file(dir.file("stretched.bim"), out);
    std::istringstream map(e2e::read_file(data + "phase.map"));
    std::getline(map, line);
    out = line + "\n";
    while (std::getline(map, line)) {
        std::istringstream f(line);
        std::string rate, cm;
        long bp;
        f >> bp >> rate >> cm;
        out += stretch(bp) + " " + std::to_string(std::stod(rate) / (double)factor) + " " + cm + "\n";
    }
    e2e::write_file(dir.file("stretched.map"), out);
    e2e::write_file(dir.file("stretched.bed"), e2e::read_file(data + "phase_study.bed"));
    e2e::write_file(dir.file("stretched.fam"), e2e::read_file(data + "phase_study.fam"));
}

}  // namespace cvtest

namespace cvtest {

// Writes `bytes` into the named pipe `path` (made when missing) from a thread
// of its own, as a process writing into a pipe does: it opens the pipe, which
// waits for a reader, writes everything and closes it. A reader that leaves
// early ends the writing (the write fails; the thread takes no signal). The
// destructor lets a writer still waiting for its reader go, so that a run
// which never opened the pipe does not leave the test waiting.
class fifo_feed {
public:
    fifo_feed(std::string path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0) {
            EXPECT_EQ(0, ::mkfifo(path_.c_str(), 0600)) << path_;
        }
        writer_ = std::thread([this] { write_all(); });
    }
    ~fifo_feed() {
        stop_ = true;
        // A reader that comes and goes wakes a writer waiting in open(), or
        // about to wait there.
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            usleep(1000);
        }
        writer_.join();
    }
    fifo_feed(const fifo_feed&) = delete;
    fifo_feed& operator=(const fifo_feed&) = delete;

private:
    void write_all() {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            done_ = true;
            return;
        }
        for (size_t done = 0; !stop_ && done < bytes_.size();) {
            const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += (size_t)n;
        }
        ::close(fd);
        done_ = true;
    }

    std::string path_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread writer_;
};

// The named pipes of one run: a writer for each of `feeds` (file name in
// `dir`, bytes) whose name is one of the run's arguments.
inline std::vector<std::unique_ptr<fifo_feed>> feed_fifos(const e2e::TempDir& dir,
                                                         const std::vector<std::pair<std::string, std::string>>& feeds,
                                                         const std::vector<std::string>& args) {
    std::vector<std::unique_ptr<fifo_feed>> out;
    for (const auto& [name, bytes] : feeds)
        for (const std::string& a : args)
            if (a == name) {
                out.push_back(std::make_unique<fifo_feed>(dir.file(name), bytes));
                break;
            }
    return out;
}

// Runs a case of the program under timeout(1): a run that waits for ever (on
// a pipe, say) ends with status 124 and fails the case instead of hanging the
// test.
inline e2e::Result check_guarded(const e2e::Case& c, const e2e::TempDir& dir) {
    e2e::Case guarded = c;
    guarded.args.insert(guarded.args.begin(), {"120", PROGRAM_PATH});
    return e2e::check("/usr/bin/timeout", guarded, dir);
}

}  // namespace cvtest

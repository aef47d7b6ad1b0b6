// Helpers shared by the corvisk tests: checking that code ends the run through
// the log's error path, and writing small PLINK filesets.
#pragma once

#include "e2e.hpp"
#include "utils/lfile.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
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

// Helpers shared by the corvisk tests: checking that code ends the run through
// the log's error path, and writing small PLINK filesets.
#pragma once

#include "e2e.hpp"
#include "utils/lfile.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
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

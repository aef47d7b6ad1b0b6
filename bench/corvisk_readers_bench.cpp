// Benchmark of the corvisk text readers: writes a GEN/SAMPLE study (N
// individuals x L variants) and a reference panel (H haplotypes x 3L legend
// rows, one row in three at a study position) into DIR, then times
// readGenotypeVeltrane and readHaplotypeVeltrane on them.
// Usage: corvisk_readers_bench DIR [N] [L] [H]
#include "io/readers/genotype_reader.h"
#include "utils/lfile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

// Works on the steady clock, which never steps back, so a change of the system time during a read
// cannot distort the figure.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [N] [L] [H]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int N = argc > 2 ? std::atoi(argv[2]) : 500;
    const int L = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int H = argc > 4 ? std::atoi(argv[4]) : 2000;
    std::mt19937 rng(1);
    // No probability in the fourth triple reaches the 0.9 passed to readGenotypeVeltrane, while
    // the other three are certain calls.
    const char* triples[4] = {" 1 0 0", " 0 1 0", " 0 0 1", " 0.4 0.3 0.3"};

    {
        // The streams live in this block so that their destructors flush and close the files
        // before the readers open them; without it the tail of a file could still sit in a buffer.
        std::ofstream sample(dir + "/s.sample"), gen(dir + "/s.gen");
        sample << "ID_1 ID_2 missing\n0 0 0\n";
        for (int i = 0; i < N; i++) sample << "i" << i << " i" << i << " 0\n";
        std::string line;
        for (int s = 0; s < L; s++) {
            line = "snp" + std::to_string(s) + " rs" + std::to_string(s) + " " + std::to_string(1000 + 30 * s) + " A G";
            for (int i = 0; i < N; i++) line += triples[rng() % 4];
            gen << line << '\n';
        }
        std::ofstream samples(dir + "/r.samples"), legend(dir + "/r.legend"), hap(dir + "/r.hap");
        samples << "sample\n";
        // Two haplotype columns stand for one sample, so H is expected to be even.
        for (int k = 0; k < H / 2; k++) samples << "r" << k << "\n";
        legend << "id position a0 a1\n";
        for (int r = 0; r < 3 * L; r++) {
            // Row r = 3s lands on study variant s: s = 1 is at 1030, and so is r = 3. That row is
            // odd and lists G A, so every second shared site has its alleles in the opposite order
            // to the study.
            legend << "l" << r << " " << 1000 + 10 * r << (r % 2 ? " G A\n" : " A G\n");
            line.clear();
            for (int h = 0; h < H; h++) {
                line += h ? " " : "";
                line += (rng() & 1) ? '1' : '0';
            }
            hap << line << '\n';
        }
    }
    std::printf("study: %d individuals x %d variants; reference: %d haplotypes x %d rows\n", N, L, H, 3 * L);

    // Muted around both reads, and unmuted only once both times are taken.
    LOG.muteC();
    filter_reader filter;
    filter.initialise(0, 1000000000);
    genotype_reader reader(filter);
    auto t0 = std::chrono::steady_clock::now();
    reader.readGenotypeVeltrane(dir + "/s.gen", dir + "/s.sample", 0.9);
    double t_gen = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    reader.readHaplotypeVeltrane(dir + "/r.hap", dir + "/r.legend", dir + "/r.samples");
    double t_ref = seconds_since(t0);
    LOG.unmuteC();
    std::printf("GEN/SAMPLE reader: %.2f s (%.1f ns per genotype)\n", t_gen, 1e9 * t_gen / ((double)N * L));
    // Divides by the L shared rows rather than the 3L rows in the file, so the cost of passing
    // over the other rows is included in the figure.
    std::printf("reference reader:  %.2f s (%.1f ns per stored allele)\n", t_ref, 1e9 * t_ref / ((double)H * L));
    delete reader.snps;
    return 0;
}

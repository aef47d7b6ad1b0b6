// Times the reading and the set-up of one veltrane2 run in process, each on
// its own, for the options given on the command line (the program's own
// options), and reports the memory: the resident size after reading, the
// peak after set-up, set-up's own share of it (the peak above what reading
// left resident) beside four times the allele data (one byte per allele of
// every panel, as read). Standard output of the run is discarded; the
// summary log and the warnings file are written as usual.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "data.h"
#include "random.h"
#include "run/command_line.h"

namespace {

// A "VmRSS" or "VmHWM" line of /proc/self/status, in kB (0 when absent).
long status_kb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return 0;
}

// Bytes of allele data in the site table: reference alleles as read, the
// working haplotypes of every panel and the genotype calls.
double allele_bytes(const data& run) {
    double bytes = 0;
    for (const auto& entry : run.snps) {
        const snp& s = entry.second;
        bytes += static_cast<double>(s.ref_input_haps.size());
        for (const auto& row : s.haps) bytes += static_cast<double>(row.size());
        for (const auto& row : s.gen_calls) bytes += static_cast<double>(row.size());
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    parameters p;
    scan_command_line(argc, argv, p);
    derive_output_names(p);
    data run;
    run.params = p;
    run.summary_log.open(p.r);
    if (p.warn) run.warnings_log.open(p.w);
    MT generator(0.5);
    Random::Set(generator);

    using clock = std::chrono::steady_clock;
    std::ostringstream discarded;
    std::streambuf* const out = std::cout.rdbuf(discarded.rdbuf());
    const auto start = clock::now();
    auto read = start, set_up = start;
    long read_kb = 0;
    double alleles = 0;
    int status = 0;
    try {
        run.process_input();
        run.read_data();
        read = clock::now();
        read_kb = status_kb("VmRSS");
        alleles = allele_bytes(run);
        run.setup();
        set_up = clock::now();
    } catch (const run_end& end) {
        status = end.status;
    }
    std::cout.rdbuf(out);
    if (status != 0 || set_up == start) {
        std::printf("the run ended early (status %d); see %s\n", status, p.r.c_str());
        return 1;
    }
    const auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::printf("  reading: %.3f s\n  set-up:  %.3f s (%zu sites left)\n", seconds(read - start),
                seconds(set_up - read), run.snps.size());
    const long peak_kb = status_kb("VmHWM");
    const double mib = 1024.0;
    std::printf("  memory: %.1f MiB resident after reading, peak %.1f MiB after set-up;\n"
                "          set-up's share %.1f MiB against 4 x %.1f MiB of allele data = %.1f MiB\n",
                read_kb / mib, peak_kb / mib, (peak_kb - read_kb) / mib, alleles / (mib * 1024),
                4 * alleles / (mib * 1024));
    Random::RNG = nullptr;
    return 0;
}

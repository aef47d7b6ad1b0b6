// Times the reading and the set-up of one veltrane2 run in process, each on
// its own, for the options given on the command line (the program's own
// options). Standard output of the run is discarded; the summary log and the
// warnings file are written as usual.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "command_line.h"
#include "data.h"
#include "random.h"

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
    int status = 0;
    try {
        run.process_input();
        run.read_data();
        read = clock::now();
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
    Random::RNG = nullptr;
    return 0;
}

// In-process runs of option validation and the reading sequence (and, on
// request, the set-up that follows it), for tests that look at the site
// table these steps leave. Input files are written
// into a private directory; "{dir}" in the arguments names it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "run/command_line.h"

// Writes `text` gzip-compressed to `path`.
inline void write_gzip_file(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
}

struct reading_run {
    using strings = std::vector<std::string>;

    // Writes `files` (name, content) into the directory, then validates the
    // options of `args` and reads the input with a generator seeded from
    // `seed`; with `then_setup`, runs the set-up too. "-o {dir}/r" is added
    // so that every output stays in the directory.
    reading_run(const strings& args, const std::vector<std::pair<std::string, std::string>>& files,
                double seed = 0.5, bool then_setup = false)
        : generator(seed) {
        Random::Set(generator);
        for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
        std::vector<std::string> words{"veltrane2", "-o", dir.file("r")};
        for (const auto& a : args) words.push_back(e2e::substitute(a, {{"dir", dir.path()}}));
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        parameters p;
        scan_command_line(static_cast<int>(argv.size()), argv.data(), p);
        derive_output_names(p);
        run.params = p;
        run.summary_log.open(p.r);
        if (p.warn) run.warnings_log.open(p.w);
        testing::internal::CaptureStdout();
        try {
            run.process_input();
            run.read_data();
            if (then_setup) run.setup();
        } catch (const run_end& end) {
            ended = true;
            status = end.status;
        }
        out = testing::internal::GetCapturedStdout();
        run.summary_log.close();
        run.warnings_log.close();
        if (p.warn) warnings = e2e::read_file(p.w);
    }
    ~reading_run() { Random::RNG = nullptr; }

    std::string file(const std::string& name) const { return dir.file(name); }

    // The records at one position, in table order.
    std::vector<const snp*> at(long position) const {
        std::vector<const snp*> found;
        const auto range = run.snps.equal_range(position);
        for (auto s = range.first; s != range.second; ++s) found.push_back(&s->second);
        return found;
    }

    // The first record at one position; throws when there is none.
    const snp& first_at(long position) const {
        const auto found = at(position);
        if (found.empty()) throw std::runtime_error("no site at " + std::to_string(position));
        return *found.front();
    }

    e2e::TempDir dir;
    MT generator;
    data run;
    bool ended = false;  // the run stopped (status below)
    int status = 0;
    std::string out;
    std::string warnings;
};

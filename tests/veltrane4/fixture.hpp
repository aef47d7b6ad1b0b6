// Small hand-made inputs for the veltrane4 tests, written into a temporary
// directory, and a helper that captures what the library prints.
#pragma once

#include "data.hpp"
#include "e2e.hpp"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace v4test {

// Captures std::cout for the lifetime of the object.
class captured_output {
public:
    captured_output() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~captured_output() { std::cout.rdbuf(old_); }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// One line of a study haplotype file: id rsid pos a0 a1 codes...
inline std::string study_line(const std::string& id, long pos, const std::string& a0, const std::string& a1,
                              const std::string& codes) {
    return id + " rs" + std::to_string(pos) + " " + std::to_string(pos) + " " + a0 + " " + a1 + " " + codes + "\n";
}

// A reference panel: legend lines and the matching haplotype lines.
struct panel {
    std::string legend = "id position a0 a1\n";
    std::string haps;
    void add(long pos, const std::string& a0, const std::string& a1, const std::string& codes) {
        legend += "rs" + std::to_string(pos) + " " + std::to_string(pos) + " " + a0 + " " + a1 + "\n";
        haps += codes + "\n";
    }
};

// A genetic map with a constant rate of 1 cM/Mb from 0 to 1 Mb.
inline std::string flat_map() { return "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n0 1 0\n1000000 1 1\n"; }

// Writes the four input files into `dir` and returns the argument list that
// names them (without the alignment option and the interval).
inline std::vector<std::string> write_inputs(const e2e::TempDir& dir, const panel& ref, const std::string& study,
                                             const std::string& map = flat_map()) {
    e2e::write_file(dir.file("ref.hap"), ref.haps);
    e2e::write_file(dir.file("ref.legend"), ref.legend);
    e2e::write_file(dir.file("study.haps"), study);
    e2e::write_file(dir.file("gmap.txt"), map);
    return {PROGRAM_PATH, "-h", dir.file("ref.hap"), "-l", dir.file("ref.legend"), "-g", dir.file("study.haps"),
            "-m", dir.file("gmap.txt")};
}

// Takes a run object whose input files and interval are set through every
// step up to the per-haplotype loop, without printing.
inline void prepare_run(data& d) {
    captured_output out;
    d.load_sample_haps();
    d.load_ref_haps();
    d.set_model_parameters();
    d.load_genetic_map();
    d.merge_haps();
    d.compression_assign_blocks();
    d.compression_memory_allocation();
    d.compression_type2_snps();
    d.set_rec_rates();
    d.compression_create_hash_tables();
    d.compression_type1_snps();
    d.compression_type3_snps();
    d.make_interval_sites();
    d.release_raw_lists();
}

}  // namespace v4test

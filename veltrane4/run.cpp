// The banner, the model settings and the driver of a run.
#include "data.hpp"
#include "error.hpp"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// Truncation toward zero to a 64-bit position, clamped to the range.
int64_t to_position(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2e18) return INT64_MAX;
    if (x <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(x);
}

}  // namespace

uint64_t GetTickCount() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    return static_cast<uint64_t>(tv.tv_sec) * 1000 + static_cast<uint64_t>(tv.tv_usec) / 1000;
}

void data::screen_out() {
    const parameters& p = params;
    std::cout << "=======\n"
              << "VELTRANE4\n"
              << "=======\n\n"
              << "Imputation of untyped sites from pre-phased study haplotypes\n"
              << "and a reference panel of haplotypes\n\n"
              << "OPTIONS\n"
              << " -h " << p.ref_hap_file << "\n"
              << " -l " << p.legend_file << "\n"
              << " -g " << p.study_haps_file << "\n"
              << " -m " << p.map_file << "\n"
              << " -s " << p.sample_file << "\n"
              << " -strand " << p.strand_file << "\n"
              << " -include " << p.include_file << "\n";
    if (p.chrX) std::cout << " -chrX \n";
    std::cout << (p.maf_align ? " -maf_align \n" : " -no_maf_align \n");
    std::cout << " -o " << p.out_prefix << ".gen";
    if (p.o_gz) std::cout << ".gz ";
    if (p.outhaps) {
        std::cout << " + " << p.out_prefix << ".hap";
        if (p.o_gz) std::cout << ".gz ";
    }
    std::cout << "\n"
              << " -int " << to_position(p.int_start) << " " << to_position(p.int_end) << "\n"
              << " -buffer " << p.buffer << "\n\n\n";
}

void data::set_model_parameters() {
    std::cout << "setting model parameters\n";
    model_Ne = params.Ne;
    // The copying model needs at least two reference haplotypes; with fewer
    // the default theta (from an empty harmonic sum) would be infinite.
    if (n_ref_haps < 2)
        stop("ERROR : the reference panel has " + std::to_string(n_ref_haps) +
             " haplotype(s); at least two are needed");
    if (params.theta > 0.0f && params.theta < 1.0f) {
        model_theta = params.theta;
    } else {
        float s = 0.0f;
        for (int i = 1; i < n_ref_haps; ++i) s = static_cast<float>(static_cast<double>(s) + 1.0 / i);
        model_theta = 1.0f / s;
    }
    n_ind = n_sample_haps;
    if (params.nind != 0 && params.nind < n_ind) n_ind = params.nind;
    std::cout << "    Ne = " << static_cast<double>(model_Ne) << "\n"
              << " theta = " << static_cast<double>(model_theta) << "\n"
              << " n_ind = " << n_ind << "\n\n";
}

void data::vazuri() {
    const uint64_t t_start = GetTickCount();
    // The debug files of "-d" and "-d2" receive nothing, so they are never
    // opened: naming one must not destroy an existing file.
    screen_out();

    region_start = to_position(params.int_start - 1000.0 * params.buffer);
    region_end = to_position(params.int_end + 1000.0 * params.buffer);
    interval_start = to_position(params.int_start);
    interval_end = to_position(params.int_end);

    load_include_file();
    load_sample_haps();
    if (params.chrX) load_sample_file();
    load_ref_haps();
    load_sample_strand_and_flip();

    set_model_parameters();

    load_genetic_map();
    merge_haps();
    (void)t_start;
    std::cout.flush();
}

// The banner, the model settings and the driver of a run.
#include "data.hpp"
#include "error.hpp"
#include "progress.hpp"

#include <sys/time.h>

#include <algorithm>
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
    if (params.nind > n_sample_haps)
        stop("ERROR : the -nind value " + std::to_string(params.nind) + " is above the " +
             std::to_string(n_sample_haps) + " study haplotypes");
    if (params.nind != 0) n_ind = params.nind;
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
    // Two haplotype columns per individual (chromosome X males too); with an
    // odd count the last individual would be dropped from every output.
    if (n_sample_haps % 2 != 0)
        stop("ERROR : the study haplotype file [" + params.study_haps_file + "] has " +
             std::to_string(n_sample_haps) + " haplotype columns on its first line; it needs two per individual");
    if (params.chrX) load_sample_file();
    load_ref_haps();
    load_sample_strand_and_flip();

    set_model_parameters();

    load_genetic_map();
    merge_haps();
    compression_assign_blocks();
    compression_memory_allocation();
    compression_type2_snps();
    set_rec_rates();
    compression_create_hash_tables();
    compression_type1_snps();
    compression_type3_snps();
    make_interval_sites();
    release_raw_lists();
    if (params.debug == 1) output_haps();
    // Where every block's carriers are read as bits, the lists are no longer
    // needed.
    if (!carrier_bits.empty()) hash_tables.release_lists();

    const uint64_t t_pre = GetTickCount();
    uint64_t fb_ms = 0, predict_ms = 0;
    int imputed = 0;
    // The traces of the block rows and of every site need the whole block
    // table, which only the two-call pair keeps.
    const bool traced = params.debug == 5 || params.debug == 6;
    predict_seconds = 0;
    // Haplotypes wait in `pending` until a group of several passes can take
    // them (64 haplotypes: their dosages are 128 bytes of each row of the
    // dosage table); the last few go in passes of their own and one by one.
    const std::size_t lanes = traced || params.xv ? 1 : lane_width();
    const std::size_t group = lanes > 1 ? lanes * (64 / lanes) : 1;
    std::vector<int> pending;
    // One progress line per haplotype taken: on a terminal each overwrites
    // the last; in a file each (of the first, each percent and the last) is
    // a line, written at once.
    const bool terminal = progress::to_terminal();
    int shown = -1;
    for (int h = 0; h < n_ind; ++h) {
        if (progress::due(h + 1, n_ind, shown, terminal)) {
            std::cout << (terminal ? "\r[" : "[") << (h + 1) << "/" << n_ind << (terminal ? "]" : "]\n") << std::flush;
            shown = h + 1;
        }
        if (params.chrX) {
            // sexes holds one entry per study haplotype, so h / 2 is in range.
            const int sex = sexes[static_cast<std::size_t>(h / 2)];
            if (sex == 1 ? h % 2 != 0 : sex != 2) continue;
        }
        const uint64_t t0 = GetTickCount();
        if (!params.xv && !traced) {
            // Forward-backward and prediction in one pass over the blocks;
            // the pass measures its prediction time itself.
            if (lanes > 1) {
                pending.push_back(h);
                if (pending.size() == group) {
                    impute_group(pending.data(), group);
                    imputed += static_cast<int>(group);
                    pending.clear();
                    fb_ms += GetTickCount() - t0;
                }
                continue;
            }
            impute(h);
            ++imputed;
            fb_ms += GetTickCount() - t0;
            continue;
        }
        if (params.xv)
            forward_backward_new(h);
        else
            forward_backward(h);
        const uint64_t t1 = GetTickCount();
        if (params.predict) {
            if (params.xv)
                predict_new(h);
            else
                predict(h);
        }
        const uint64_t t2 = GetTickCount();
        ++imputed;
        fb_ms += t1 - t0;
        predict_ms += t2 - t1;
    }
    if (lanes > 1 && pending.size() >= lanes) {
        const uint64_t t0 = GetTickCount();
        const std::size_t whole = pending.size() - pending.size() % lanes;
        impute_group(pending.data(), whole);
        imputed += static_cast<int>(whole);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
        fb_ms += GetTickCount() - t0;
    }
    for (int h : pending) {
        const uint64_t t0 = GetTickCount();
        impute(h);
        ++imputed;
        fb_ms += GetTickCount() - t0;
    }
    const uint64_t fused_predict_ms = static_cast<uint64_t>(predict_seconds * 1000.0 + 0.5);
    fb_ms -= std::min(fb_ms, fused_predict_ms);
    predict_ms += fused_predict_ms;
    if (terminal) std::cout << "\n";
    char line[128];
    if (params.detail) {
        std::cout << "\n\nNumber of haplotypes imputed = " << imputed << "\n";
        std::snprintf(line, sizeof line, "Time spent in forward_backward %6.3f seconds\n", fb_ms * 0.001);
        std::cout << line;
        std::snprintf(line, sizeof line, "Time spent in predict %6.3f seconds\n\n", predict_ms * 0.001);
        std::cout << line << "\n";
    }

    const uint64_t t_compute = GetTickCount();
    if (!params.no_gen) output_gen();
    if (params.outhaps) output_hap();
    if (params.outped) output_ped();
    if (params.outphase) output_phase();
    const uint64_t t_out = GetTickCount();
    if (params.detail) {
        std::cout << "timings\n";
        const std::pair<const char*, uint64_t> parts[] = {{" --input + pre-processing : %6.3f seconds\n", t_pre - t_start},
                                                          {" --compute                : %6.3f seconds\n", t_compute - t_pre},
                                                          {" --file output            : %6.3f seconds\n", t_out - t_compute},
                                                          {" --total                  : %6.3f seconds\n", t_out - t_start}};
        for (const auto& [format, ms] : parts) {
            std::snprintf(line, sizeof line, format, ms * 0.001);
            std::cout << line;
        }
    }
    std::cout.flush();
}

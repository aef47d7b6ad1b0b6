// A random panel for the passes over blocks, taken through every step of a
// run up to the per-haplotype loop.
#pragma once

#include "data.hpp"
#include "fixture.hpp"

#include <random>
#include <string>
#include <vector>

namespace {

// A random panel (mosaics of three founders, so that the posteriors are far
// from uniform) with reference-only sites before the first typed site and
// between typed sites, and study-only sites, taken through every step up to
// the per-haplotype loop.
struct stretch_fixture {
    e2e::TempDir dir;
    data d;
    std::vector<std::vector<int>> ref_alleles;  // [site][haplotype]

    stretch_fixture(int N, int S, int sites, double epsilon) {
        std::mt19937 rng(2025);
        std::vector<std::vector<int>> founders(3, std::vector<int>(sites));
        for (auto& f : founders)
            for (int& a : f) a = static_cast<int>(rng() % 2);
        auto mosaic = [&](int n) {
            std::vector<std::string> rows(sites);
            ref_alleles.assign(sites, std::vector<int>());
            for (int k = 0; k < n; ++k) {
                int src = static_cast<int>(rng() % 3);
                for (int i = 0; i < sites; ++i) {
                    if (rng() % 8 == 0) src = static_cast<int>(rng() % 3);
                    const int a = rng() % 40 == 0 ? 1 - founders[src][i] : founders[src][i];
                    rows[i] += std::string(k ? " " : "") + std::to_string(a);
                    ref_alleles[i].push_back(a);
                }
            }
            return rows;
        };
        const std::vector<std::string> study = mosaic(S), ref = mosaic(N);
        v4test::panel p;
        std::string study_text;
        for (int i = 0; i < sites; ++i) {
            const long pos = 1000 + 100 * i;
            p.add(pos, "A", "G", ref[i]);
            if (i % 3 == 2) study_text += v4test::study_line("s", pos, "A", "G", study[i]);
            if (i % 50 == 7) study_text += v4test::study_line("s", pos + 50, "C", "T", study[i]);
        }
        v4test::write_inputs(dir, p, study_text);
        d.params.ref_hap_file = dir.file("ref.hap");
        d.params.legend_file = dir.file("ref.legend");
        d.params.study_haps_file = dir.file("study.haps");
        d.params.map_file = dir.file("gmap.txt");
        d.params.epsilon = epsilon;
        d.region_start = d.interval_start = 0;
        d.region_end = d.interval_end = 1000000;
        v4test::prepare_run(d);
    }

    std::vector<uint16_t> dosages() const { return {d.dosages.get(), d.dosages.get() + d.dosages.size()}; }
};

// The vector widths of the several-haplotype passes this processor runs.
inline std::vector<lanes::simd> supported_simd() {
    std::vector<lanes::simd> out{lanes::simd::generic};
    const lanes::simd best = lanes::best_simd();
    if (best == lanes::simd::avx2 || best == lanes::simd::avx512) out.push_back(lanes::simd::avx2);
    if (best == lanes::simd::avx512) out.push_back(lanes::simd::avx512);
    return out;
}

}  // namespace

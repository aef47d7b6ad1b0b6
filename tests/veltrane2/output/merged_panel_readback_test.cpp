// A run that merges two reference panels, end to end: two panels cut from
// the example's reference, each lacking sites the other has, are merged by
// veltrane2; the HAP/LEGEND files read back as a reference panel into
// veltrane4 and corvisk, the GEN form holds the hard calls of the same
// haplotypes, and the alleles the panels had are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.hpp"
#include "input_edits.hpp"

namespace {

const std::string example = std::string(SOURCE_DIR) + "/example/data/";

using edits::fields_of;

// The first 150 example sites (positions 1,001,207 to 1,172,884).
constexpr std::size_t n_sites = 150;
constexpr std::size_t n_haps = 40;  // per panel

bool panel0_has(std::size_t k) { return k % 5 != 1; }
bool panel1_has(std::size_t k) { return k % 7 != 3; }

struct merge_inputs {
    std::vector<std::vector<std::string>> truth;  // site -> the 80 alleles of both panels
    std::vector<long> position;

    explicit merge_inputs(const e2e::TempDir& dir) {
        const auto hap_lines = edits::lines(e2e::read_file(example + "sim_ref.hap.gz"));
        const auto legend_lines = edits::lines(e2e::read_file(example + "sim_ref.legend"));
        std::string hap0, hap1, legend0 = legend_lines[0] + "\n", legend1 = legend0;
        for (std::size_t k = 0; k < n_sites; ++k) {
            const auto codes = fields_of(hap_lines[k]);
            truth.emplace_back(codes.begin(), codes.begin() + 2 * n_haps);
            position.push_back(std::stol(fields_of(legend_lines[k + 1])[1]));
            const auto join = [&](std::size_t from) {
                std::string line;
                for (std::size_t c = from; c < from + n_haps; ++c) line += (c > from ? " " : "") + codes[c];
                return line + "\n";
            };
            if (panel0_has(k)) hap0 += join(0), legend0 += legend_lines[k + 1] + "\n";
            if (panel1_has(k)) hap1 += join(n_haps), legend1 += legend_lines[k + 1] + "\n";
        }
        e2e::write_file(dir.file("p0.hap"), hap0);
        e2e::write_file(dir.file("p0.legend"), legend0);
        e2e::write_file(dir.file("p1.hap"), hap1);
        e2e::write_file(dir.file("p1.legend"), legend1);
    }
};

e2e::Result merge(const e2e::TempDir& dir, const std::string& option, const std::string& out,
                  std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {VELTRANE2_PATH, "-h", "p0.hap", "p1.hap", "-l", "p0.legend", "p1.legend",
                                     "-m", example + "sim.map", "-int", "1000000", "1160000", option, out,
                                     "-o", out + "_run", "-iter", "6", "-burnin", "2", "-seed", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::run(args, dir.path());
}

TEST(MergedPanelReadback, MergedPanelReadsBackIntoTheOtherProgramsAndItsGenFormAgrees) {
    e2e::TempDir dir;
    const merge_inputs inputs(dir);
    const auto ref_run = merge(dir, "-merge_ref_panels_output_ref", "merged");
    ASSERT_EQ(ref_run.status, 0) << ref_run.out;
    const auto gen_run = merge(dir, "-merge_ref_panels_output_gen", "merged");
    ASSERT_EQ(gen_run.status, 0) << gen_run.out;

    // Every site of the interval that either panel has, in order; the
    // alleles a panel had are kept and its holes are mostly filled right.
    const auto legend = edits::lines(e2e::read_file(dir.file("merged.legend")));
    const auto haps = edits::lines(e2e::read_file(dir.file("merged.hap")));
    const auto gen = edits::lines(e2e::read_file(dir.file("merged.gen")));
    ASSERT_FALSE(legend.empty());
    EXPECT_EQ(legend[0], "id position a0 a1");
    std::vector<std::size_t> sites;
    for (std::size_t k = 0; k < n_sites; ++k)
        if (inputs.position[k] <= 1160000 && (panel0_has(k) || panel1_has(k))) sites.push_back(k);
    ASSERT_EQ(legend.size(), sites.size() + 1);
    ASSERT_EQ(haps.size(), sites.size());
    ASSERT_EQ(gen.size(), sites.size());
    std::size_t holes = 0, holes_right = 0;
    for (std::size_t j = 0; j < sites.size(); ++j) {
        const std::size_t k = sites[j];
        SCOPED_TRACE("site " + std::to_string(inputs.position[k]));
        const auto l = fields_of(legend[j + 1]);
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(std::stol(l[1]), inputs.position[k]);
        const auto h = fields_of(haps[j]);
        ASSERT_EQ(h.size(), 2 * n_haps);
        for (std::size_t c = 0; c < h.size(); ++c) {
            ASSERT_TRUE(h[c] == "0" || h[c] == "1") << h[c];
            const bool observed = c < n_haps ? panel0_has(k) : panel1_has(k);
            if (observed) {
                EXPECT_EQ(h[c], inputs.truth[k][c]) << "column " << c;
            } else {
                ++holes;
                holes_right += h[c] == inputs.truth[k][c];
            }
        }
        // GEN: the same identifiers and labels; sample t of Panel 0 is the
        // haplotype pair (2t, 2t + 1), then the Panel 1 individuals.
        const auto g = fields_of(gen[j]);
        ASSERT_EQ(g.size(), 5 + 3 * n_haps);
        EXPECT_EQ(std::vector<std::string>(g.begin() + 1, g.begin() + 5), l);
        for (std::size_t t = 0; t < n_haps; ++t) {
            const int copies = std::stoi(h[2 * t]) + std::stoi(h[2 * t + 1]);
            const std::vector<std::string> call(g.begin() + 5 + 3 * static_cast<long>(t),
                                                g.begin() + 8 + 3 * static_cast<long>(t));
            EXPECT_EQ(call, (copies == 0   ? std::vector<std::string>{"1", "0", "0"}
                             : copies == 1 ? std::vector<std::string>{"0", "1", "0"}
                                           : std::vector<std::string>{"0", "0", "1"}))
                << "sample " << t;
        }
    }
    ASSERT_GT(holes, 0u);
    EXPECT_GT(static_cast<double>(holes_right) / static_cast<double>(holes), 0.8);

    // veltrane4 imputes the example study from the merged panel, plain or
    // compressed alike.
    const auto impute = [&](const std::string& hap, const std::string& legend_file, const std::string& out) {
        return e2e::run({VELTRANE4_PATH, "-h", hap, "-l", legend_file, "-g", example + "sim_study_typed.haps", "-m",
                         example + "sim.map", "-int", "1000000", "1160000", "-no_maf_align", "-o", out},
                        dir.path());
    };
    const auto v4 = impute("merged.hap", "merged.legend", "v4");
    ASSERT_EQ(v4.status, 0) << v4.out;
    const auto imputed = edits::lines(e2e::read_file(dir.file("v4.gen")));
    std::size_t found = 0;
    for (const auto& line : imputed)
        for (std::size_t k : sites) found += std::stol(fields_of(line).at(2)) == inputs.position[k];
    EXPECT_EQ(found, sites.size());

    const auto gz_run = merge(dir, "-merge_ref_panels_output_ref", "merged_gz", {"-o_gz"});
    ASSERT_EQ(gz_run.status, 0) << gz_run.out;
    EXPECT_EQ(e2e::read_file(dir.file("merged_gz.hap.gz")), e2e::read_file(dir.file("merged.hap")));
    const auto v4_gz = impute("merged_gz.hap.gz", "merged_gz.legend.gz", "v4_gz");
    ASSERT_EQ(v4_gz.status, 0) << v4_gz.out;
    EXPECT_TRUE(e2e::same_file(dir.file("v4.gen"), dir.file("v4_gz.gen")));

    // corvisk phases the GEN form against the HAP/LEGEND form as its
    // reference: every variant pairs with a legend row, the 80 haplotypes
    // are read and the phased genotypes are the GEN calls.
    std::string study_samples = "ID_1 ID_2 missing\n0 0 0\n", ref_samples = "sample\n";
    for (std::size_t t = 1; t <= n_haps; ++t) {
        study_samples += "s" + std::to_string(t) + " s" + std::to_string(t) + " 0\n";
        ref_samples += "r" + std::to_string(t) + "\n";
    }
    e2e::write_file(dir.file("merged.sample"), study_samples);
    e2e::write_file(dir.file("ref.samples"), ref_samples);
    const auto cv = e2e::run({CORVISK_PATH, "-G", "merged.gen", "merged.sample", "-R", "merged.hap", "merged.legend",
                              "ref.samples", "-M", example + "sim.map", "-O", "cv", "-L", "cv", "-T", "1", "--seed",
                              "3"},
                             dir.path());
    ASSERT_EQ(cv.status, 0) << cv.out << cv.err;
    EXPECT_TRUE(e2e::contains(cv.out, "80 reference haplotypes included"));
    EXPECT_TRUE(e2e::contains(cv.out, "All variants have been found in the reference panel"));
    const auto phased = edits::lines(e2e::read_file(dir.file("cv.haps")));
    ASSERT_EQ(phased.size(), sites.size());
    for (std::size_t j = 0; j < sites.size(); ++j) {
        const auto h = fields_of(haps[j]);
        const auto c = fields_of(phased[j]);
        ASSERT_EQ(c.size(), 5 + 2 * n_haps);
        for (std::size_t t = 0; t < n_haps; ++t)
            EXPECT_EQ(std::stoi(h[2 * t]) + std::stoi(h[2 * t + 1]), std::stoi(c[5 + 2 * t]) + std::stoi(c[6 + 2 * t]))
                << "site " << j << " sample " << t;
    }
}

// On chromosome X (outside the pseudo-autosomal region) a second panel given
// as haplotypes has no sample file: its haplotypes pair as 2i and 2i + 1, as
// everywhere else. The merge runs and keeps the alleles both panels had.
TEST(MergedPanelReadback, ChromosomeXMergesAHaplotypePanelWithoutSexes) {
    e2e::TempDir dir;
    const merge_inputs inputs(dir);
    const auto run = merge(dir, "-merge_ref_panels_output_ref", "merged_x", {"-chrX"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto legend = edits::lines(e2e::read_file(dir.file("merged_x.legend")));
    const auto haps = edits::lines(e2e::read_file(dir.file("merged_x.hap")));
    ASSERT_EQ(legend.size(), haps.size() + 1);
    std::size_t j = 0;
    for (std::size_t k = 0; k < n_sites && j < haps.size(); ++k) {
        if (inputs.position[k] > 1160000 || !(panel0_has(k) || panel1_has(k))) continue;
        const auto h = fields_of(haps[j++]);
        ASSERT_EQ(h.size(), 2 * n_haps);
        for (std::size_t c = 0; c < h.size(); ++c) {
            if (c < n_haps ? panel0_has(k) : panel1_has(k)) {
                EXPECT_EQ(h[c], inputs.truth[k][c]) << k << " " << c;
            }
        }
    }
    EXPECT_EQ(j, haps.size());
}

}  // namespace

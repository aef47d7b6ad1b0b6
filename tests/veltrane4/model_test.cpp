// Block compression and the forward-backward engine, checked against direct
// computations on small random panels.
#include "data.hpp"
#include "fixture.hpp"

#include <cmath>
#include <random>

namespace {

using v4test::captured_output;

// A random panel written to files and taken through every step up to the
// per-haplotype loop. Reference haplotypes are mosaics of a few founders so
// that the posteriors are far from uniform.
struct model_fixture {
    e2e::TempDir dir;
    data d;
    std::vector<std::vector<int>> ref, study;  // [site][haplotype]
    std::vector<long> positions;
    std::vector<bool> typed;

    model_fixture(int N, int S, int sites, int typed_every, const std::vector<std::string>& extra = {}) {
        std::mt19937 rng(12345);
        const int F = 3;
        std::vector<std::vector<int>> founders(F, std::vector<int>(sites));
        for (auto& f : founders)
            for (int& a : f) a = static_cast<int>(rng() % 2);
        auto mosaic = [&](int n) {
            std::vector<std::vector<int>> h(sites, std::vector<int>(n));
            for (int k = 0; k < n; ++k) {
                int src = static_cast<int>(rng() % F);
                for (int i = 0; i < sites; ++i) {
                    if (rng() % 10 == 0) src = static_cast<int>(rng() % F);
                    h[i][k] = rng() % 50 == 0 ? 1 - founders[src][i] : founders[src][i];
                }
            }
            return h;
        };
        ref = mosaic(N);
        study = mosaic(S);
        v4test::panel p;
        std::string study_text;
        for (int i = 0; i < sites; ++i) {
            positions.push_back(1000 + 100 * i);
            typed.push_back(i % typed_every == 0);
            std::string codes, scodes;
            for (int k = 0; k < N; ++k) codes += std::string(k ? " " : "") + std::to_string(ref[i][k]);
            for (int k = 0; k < S; ++k) scodes += std::string(k ? " " : "") + std::to_string(study[i][k]);
            p.add(positions[i], "A", "G", codes);
            if (typed[i]) study_text += v4test::study_line("s", positions[i], "A", "G", scodes);
        }
        v4test::write_inputs(dir, p, study_text,
                             "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n0 1 0\n10000 1 0.5\n100000 1 1\n");
        d.params.ref_hap_file = dir.file("ref.hap");
        d.params.legend_file = dir.file("ref.legend");
        d.params.study_haps_file = dir.file("study.haps");
        d.params.map_file = dir.file("gmap.txt");
        for (std::size_t i = 0; i + 1 < extra.size(); i += 2) {
            if (extra[i] == "-epsilon") d.params.epsilon = std::stod(extra[i + 1]);
            if (extra[i] == "-xv") d.params.xv = true;
        }
        d.region_start = 0;
        d.region_end = 1000000;
        d.interval_start = 0;
        d.interval_end = 1000000;
        v4test::prepare_run(d);
    }

    // Posterior of every block by a plain normalised forward-backward with
    // the full N x N transition.
    std::vector<std::vector<double>> naive_posteriors(int h) const {
        const int N = d.n_ref_haps, B = d.n_blocks;
        const double e = d.mutation_rate(), r = (1 - e) / e;
        std::vector<int> typed_sites;
        for (std::size_t i = 0; i < typed.size(); ++i)
            if (typed[i]) typed_sites.push_back(static_cast<int>(i));
        auto emit = [&](int b, int k) {
            const double rb = d.params.epsilon != -1 ? d.block_ratios[b] : r;
            return ref[typed_sites[b]][k] == study[typed_sites[b]][h] ? rb : 1.0;
        };
        auto step = [&](const std::vector<double>& v, int gap) {
            const double jump = d.rec_rates[gap].first, stay = d.rec_rates[gap].second;
            double total = 0;
            for (double x : v) total += x;
            std::vector<double> out(N);
            for (int j = 0; j < N; ++j) out[j] = stay * v[j] + jump * total;
            return out;
        };
        auto normalise = [](std::vector<double>& v) {
            double s = 0;
            for (double x : v) s += x;
            for (double& x : v) x /= s;
        };
        std::vector<std::vector<double>> a(B, std::vector<double>(N)), post(B);
        for (int k = 0; k < N; ++k) a[0][k] = emit(0, k);
        normalise(a[0]);
        for (int b = 1; b < B; ++b) {
            a[b] = step(a[b - 1], b - 1);
            for (int k = 0; k < N; ++k) a[b][k] *= emit(b, k);
            normalise(a[b]);
        }
        std::vector<double> beta(N, 1.0);
        for (int b = B - 1; b >= 0; --b) {
            post[b].resize(N);
            for (int k = 0; k < N; ++k) post[b][k] = a[b][k] * beta[k];
            normalise(post[b]);
            if (b == 0) break;
            for (int k = 0; k < N; ++k) beta[k] *= emit(b, k);
            beta = step(beta, b - 1);
            normalise(beta);
        }
        return post;
    }
};

}  // namespace

TEST(Veltrane4Model, GeneticPositions) {
    data d;
    d.params.Ne = 20000;
    EXPECT_EQ(0.0f, d.phys2gen(123));
    d.map_positions = {1000, 2000};
    d.map_genetic = {0.0f, 80.0f};
    EXPECT_FLOAT_EQ(40.0f, d.phys2gen(1500));
    EXPECT_FLOAT_EQ(-0.4f, d.phys2gen(500));
    EXPECT_FLOAT_EQ(80.8f, d.phys2gen(3000));
    EXPECT_FLOAT_EQ(80.0f, d.phys2gen(2000));
}

// Eight sites: typed (2) at 200, 300 and 400, one block each; reference-only
// (1) at 100, 250, 300 and 400; study-only (3) at 350. The map bends at 250
// bp (0.1 there, 1.6 at 1000 bp), so the genetic positions are 0.08 (200),
// 0.1 (250), 0.2 (300) and 0.4 (400): the site at 250 lies a sixth of the
// genetic way from block 0 to block 1 (half of the physical way).
TEST(Veltrane4Model, BlocksWeightsAndPackedStudyAlleles) {
    data d;
    d.params.Ne = 20000;
    d.n_ref_haps = 2;
    d.n_sample_haps = 17;
    d.map_positions = {0, 250, 1000};
    d.map_genetic = {0.0f, 0.1f, 1.6f};
    const int types[] = {1, 2, 1, 2, 1, 3, 1, 2};
    const long pos[] = {100, 200, 250, 300, 300, 350, 400, 400};
    for (int i = 0; i < 8; ++i) {
        snp s;
        s.type = types[i];
        s.ref_index = i;
        s.sample_index = i;
        d.merged_snps.emplace(pos[i], s);
        for (int h = 0; h < 17; ++h) d.sample_haps.push_back(i == 5 && (h == 0 || h == 16) ? 1 : 0);
        d.ref_carriers.push(0);
        d.ref_carriers.end_list();
    }
    d.n_interval_snps = 8;
    d.interval_end = 1000;
    d.params.debug = 3;
    captured_output out;
    d.compression_assign_blocks();
    d.compression_memory_allocation();
    d.compression_type2_snps();
    d.set_rec_rates();
    d.compression_type3_snps();
    ASSERT_EQ(3, d.n_blocks);
    std::vector<int> block1, block2;
    std::vector<float> w1;
    for (const auto& [p, s] : d.merged_snps) {
        block1.push_back(s.block1);
        if (s.type == 1) {
            block2.push_back(s.block2);
            w1.push_back(s.weight1);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2}), block1);
    // 100: before the first block; 250: between blocks 0 and 1; 300: at the
    // position of block 1 but listed after it, so towards block 2; 400:
    // listed before the block at its own position, so it keeps block 1 alone.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1}), block2);
    EXPECT_FLOAT_EQ(1.0f, w1[0]);
    // (0.2 - 0.1) / (0.2 - 0.08) = 5/6 on block 0 (the nearer), 1/6 on block 1.
    EXPECT_NEAR(5.0 / 6.0, w1[1], 1e-6);
    EXPECT_FLOAT_EQ(1.0f, w1[2]);
    EXPECT_FLOAT_EQ(1.0f, w1[3]);
    ASSERT_EQ(2u, d.collapsed_type3.size());
    EXPECT_EQ(1u, d.collapsed_type3[0]);
    EXPECT_EQ(1u, d.collapsed_type3[1]);
    // Two reference haplotypes: over a gap g the copied haplotype stays with
    // exp(-g / 2) and jumps to each haplotype with (1 - exp(-g / 2)) / 2.
    // Gaps 0.12 and 0.2: exp(-0.06) = 0.9417645336, exp(-0.1) = 0.9048374180.
    EXPECT_NEAR(0.9417645336, d.rec_rates[0].second, 1e-6);
    EXPECT_NEAR(0.0291177332, d.rec_rates[0].first, 1e-6);
    EXPECT_NEAR(0.9048374180, d.rec_rates[1].second, 1e-6);
    EXPECT_NEAR(0.0475812910, d.rec_rates[1].first, 1e-6);
    EXPECT_TRUE(e2e::contains(out.str(), "[0.000434Mb]...done\n\n"));
    // The switch-rate trace: one line per reference-only and typed site; a
    // study-only site's part runs into the next site's line.
    EXPECT_TRUE(e2e::contains(out.str(), "pos = 300 type = 2 block = 1 \n"
                                         "pos = 300 type = 1 block = 1  block_limits = [300,300]  block2 = 2 w1 = "));
    EXPECT_TRUE(e2e::contains(out.str(), "pos = 350 type = 3 block = 1 pos = 400 type = 1 block = 1 "));
}

TEST(Veltrane4Model, PosteriorsMatchAPlainForwardBackward) {
    for (const char* eps : {"-1", "0.01"}) {
        model_fixture f(7, 3, 90, 3, {"-epsilon", eps});
        SCOPED_TRACE(std::string("epsilon ") + eps);
        ASSERT_EQ(30, f.d.n_blocks);
        const std::size_t N = 7;
        for (int h = 0; h < 3; ++h) {
            f.d.forward_backward(h);
            const auto naive = f.naive_posteriors(h);
            for (int b = 0; b < f.d.n_blocks; ++b)
                for (std::size_t k = 0; k < N; ++k)
                    ASSERT_NEAR(naive[b][k], f.d.block_probs[b * N + k], 1e-9) << "h " << h << " block " << b;
        }
    }
}

TEST(Veltrane4Model, AlternativeRowsGiveTheSamePosteriors) {
    model_fixture f(7, 2, 60, 2, {"-xv", "1"});
    const std::size_t N = 7;
    const double e = f.d.mutation_rate(), r = (1 - e) / e;
    for (int h = 0; h < 2; ++h) {
        f.d.forward_backward_new(h);
        const auto naive = f.naive_posteriors(h);
        for (int b = 0; b < f.d.n_blocks; ++b) {
            // forward x backward counts the block's emission twice.
            std::vector<double> post(N);
            double z = 0;
            for (std::size_t k = 0; k < N; ++k) {
                const int site = 2 * b;
                const double w = f.ref[site][k] == f.study[site][h] ? r : 1.0;
                post[k] = f.d.block_probs[b * N + k] * f.d.block_probs_bwd[b * N + k] / w;
                z += post[k];
            }
            for (std::size_t k = 0; k < N; ++k) ASSERT_NEAR(naive[b][k], post[k] / z, 1e-9) << "block " << b;
        }
    }
}

TEST(Veltrane4Model, EpsilonRatiosAndMonomorphicBlocks) {
    model_fixture f(5, 1, 20, 1, {"-epsilon", "0.01"});
    for (int b = 0; b < f.d.n_blocks; ++b) {
        const std::size_t K = f.d.hash_tables.key_count(b);
        EXPECT_DOUBLE_EQ(K == 1 ? 1.0 : 0.99 / 0.01, f.d.block_ratios[b]) << "block " << b;
    }
}

// The dosage of every reference-only site with "-xv", against the weights of
// all N states carried to the site, normalised, and summed over its carriers.
TEST(Veltrane4Model, AlternativePredictionMatchesTheWeightsOfAllStates) {
    model_fixture f(7, 3, 90, 3, {"-xv", "1"});
    const std::size_t N = 7, S = 3;
    const double dN = 7, e = f.d.mutation_rate();
    for (int h = 0; h < 3; ++h) {
        f.d.forward_backward_new(h);
        f.d.predict_new(h);
        std::size_t row = 0, checked = 0;
        for (std::size_t i = 0; i < f.positions.size(); ++i, ++row) {
            if (f.typed[i]) continue;
            const snp& s = f.d.merged_snps.find(f.positions[i])->second;
            const int lo = std::min(s.block1, s.block2), hi = std::max(s.block1, s.block2);
            const float g = f.d.phys2gen(f.positions[i]);
            const double d_lo = std::fabs(g - f.d.block_gen_pos[lo]), d_hi = std::fabs(f.d.block_gen_pos[hi] - g);
            const double e_lo = std::exp(-d_lo / dN), j_lo = (1 - e_lo) / dN;
            const double e_hi = std::exp(-d_hi / dN), j_hi = (1 - e_hi) / dN;
            std::vector<double> w(N);
            double total = 0;
            for (std::size_t k = 0; k < N; ++k) {
                w[k] = (f.d.block_probs_bwd[hi * N + k] * e_hi + f.d.block_probs_bwd_sums[hi] * j_hi) *
                       (f.d.block_probs[lo * N + k] * e_lo + f.d.block_probs_sums[lo] * j_lo);
                total += w[k];
            }
            double p = 0;
            for (std::size_t k = 0; k < N; ++k)
                if (f.ref[i][k] == 1) p += w[k] / total;
            const double q = e * (1 - p) + (1 - e) * p;
            const double expected = std::floor(65535.0 * q / (p * e + (1 - p) * (1 - e) + q));
            ASSERT_NEAR(expected, f.d.dosages[row * S + h], 1.0) << "h " << h << " position " << f.positions[i];
            ++checked;
        }
        EXPECT_EQ(60u, checked);
    }
}

// The copying model and the dosages of the default prediction, worked out
// from first principles on a panel small enough to enumerate every path of
// copied haplotypes.
#include "data.hpp"
#include "fixture.hpp"

#include <cmath>

namespace {

// Four reference haplotypes; four typed sites (one block each) at 1000 to
// 4000; reference-only sites before, between and after them. The map puts
// the blocks at scaled genetic positions 0, 2.4, 3.2 and 5.2 (800 units per
// cM with Ne = 20000) and is not linear inside the first gap, so genetic and
// physical interpolation weights differ there.
const int N = 4, S = 4, B = 4;
const long typed_pos[B] = {1000, 2000, 3000, 4000};
const int ref_typed[B][N] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}};
const int study_typed[B][S] = {{0, 1, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};

struct untyped_site {
    long pos;
    int ref[N];
    int block1, block2;
    double weight1;  // on block1; weight2 = 1 - weight1 on block2
};
// Weights by hand: a site at scaled position g between blocks at G1 and G2
// takes (G2 - g) / (G2 - G1) of block 1. Outside the blocks: block 0 or 3.
// Two sites are carried by three haplotypes of four.
const untyped_site untyped[] = {
    {500, {1, 0, 0, 0}, 0, 0, 1.0},
    {1250, {1, 1, 0, 0}, 0, 1, 2.2 / 2.4},  // g = 0.2 (physically a quarter of the gap)
    {1800, {0, 1, 1, 0}, 0, 1, 0.8 / 2.4},  // g = 1.6 (physically 0.8 of the gap)
    {2750, {1, 1, 0, 1}, 1, 2, 0.2 / 0.8},  // g = 3.0
    {3100, {0, 0, 1, 0}, 2, 3, 1.8 / 2.0},  // g = 3.4
    {4500, {1, 0, 1, 1}, 3, 3, 1.0},
};

// Model constants worked by hand. theta = 1 / (1 + 1/2 + 1/3) = 6/11 for four
// haplotypes; e = (theta / 2) / (N + theta) = (3/11) / (50/11) = 0.06. Over a
// gap of d scaled units the copied haplotype is kept with stay = exp(-d / N)
// and each haplotype is jumped to with (1 - stay) / N: d = 2.4, 0.8 and 2.0.
const double e = 0.06;
const double stay[B - 1] = {0.5488116361, 0.8187307531, 0.6065306597};
const double jump[B - 1] = {0.1127970910, 0.0453173117, 0.0983673351};

std::string codes(const int* c, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::string(k ? " " : "") + std::to_string(c[k]);
    return s;
}

struct small_panel {
    e2e::TempDir dir;
    data d;

    small_panel() {
        v4test::panel ref;
        std::string study;
        std::size_t u = 0;
        for (int b = 0; b <= B; ++b) {
            for (; u < std::size(untyped) && (b == B || untyped[u].pos < typed_pos[b]); ++u)
                ref.add(untyped[u].pos, "A", "G", codes(untyped[u].ref, N));
            if (b == B) break;
            ref.add(typed_pos[b], "A", "G", codes(ref_typed[b], N));
            study += v4test::study_line("s", typed_pos[b], "A", "G", codes(study_typed[b], S));
        }
        v4test::write_inputs(dir, ref, study,
                             "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n"
                             "1000 0 0\n1500 0 0.0005\n2000 0 0.003\n3000 0 0.004\n4000 0 0.0065\n");
        d.params.ref_hap_file = dir.file("ref.hap");
        d.params.legend_file = dir.file("ref.legend");
        d.params.study_haps_file = dir.file("study.haps");
        d.params.map_file = dir.file("gmap.txt");
        d.region_start = d.interval_start = 0;
        d.region_end = d.interval_end = 10000;
        v4test::prepare_run(d);
    }

    // The stored dosage of study haplotype h at a position.
    int dosage(long pos, int h) const {
        std::size_t row = 0;
        for (const auto& [p, s] : d.merged_snps) {
            if (p == pos) return d.dosages[row * S + static_cast<std::size_t>(h)];
            ++row;
        }
        ADD_FAILURE() << "no site at " << pos;
        return -1;
    }
};

// Posterior of the copied haplotype at every block, by summing the weight of
// each of the N^B paths: a uniform start, the transitions above and an
// emission of 1 - e where the copied allele is the study allele, e elsewhere.
std::vector<std::vector<double>> enumerated_posteriors(int h) {
    std::vector<std::vector<double>> post(B, std::vector<double>(N, 0.0));
    double total = 0;
    int path[B] = {0, 0, 0, 0};
    for (int code = 0; code < N * N * N * N; ++code) {
        for (int b = 0, c = code; b < B; ++b, c /= N) path[b] = c % N;
        double w = 1.0 / N;
        for (int b = 0; b < B; ++b) {
            w *= ref_typed[b][path[b]] == study_typed[b][h] ? 1 - e : e;
            if (b > 0) w *= (path[b] == path[b - 1] ? stay[b - 1] : 0.0) + jump[b - 1];
        }
        total += w;
        for (int b = 0; b < B; ++b) post[b][path[b]] += w;
    }
    for (auto& row : post)
        for (double& x : row) x /= total;
    return post;
}

}  // namespace

TEST(Veltrane4Prediction, ModelConstantsAsWorkedByHand) {
    small_panel f;
    ASSERT_EQ(B, f.d.n_blocks);
    EXPECT_NEAR(e, f.d.mutation_rate(), 1e-7);
    const float gen_pos[B] = {0.0f, 2.4f, 3.2f, 5.2f};
    for (int b = 0; b < B; ++b) EXPECT_NEAR(gen_pos[b], f.d.block_gen_pos[b], 1e-5) << "block " << b;
    for (int g = 0; g + 1 < B; ++g) {
        EXPECT_NEAR(jump[g], f.d.rec_rates[g].first, 1e-6) << "gap " << g;
        EXPECT_NEAR(stay[g], f.d.rec_rates[g].second, 1e-6) << "gap " << g;
    }
    for (const untyped_site& u : untyped) {
        const snp& s = f.d.merged_snps.find(u.pos)->second;
        EXPECT_EQ(u.block1, s.block1) << u.pos;
        EXPECT_EQ(u.block2, s.block2) << u.pos;
        EXPECT_NEAR(u.weight1, s.weight1, 1e-5) << u.pos;
        EXPECT_NEAR(1 - u.weight1, s.weight2, 1e-5) << u.pos;
    }
}

// The dosages of every site against the enumeration: a typed site gives the
// study allele; a reference-only site gives q = e (1 - p) + (1 - e) p, where
// p is the copying probability of its carriers, interpolated between its two
// blocks by the weights above.
void expect_enumerated_dosages(const small_panel& f, int h, const std::vector<std::vector<double>>& post) {
    for (int b = 0; b < B; ++b) EXPECT_EQ(65535 * study_typed[b][h], f.dosage(typed_pos[b], h));
    for (const untyped_site& u : untyped) {
        double p1 = 0, p2 = 0;
        for (int k = 0; k < N; ++k)
            if (u.ref[k]) {
                p1 += post[u.block1][k];
                p2 += post[u.block2][k];
            }
        const double p = u.weight1 * p1 + (1 - u.weight1) * p2;
        const double q = e * (1 - p) + (1 - e) * p;
        EXPECT_NEAR(65535 * q, f.dosage(u.pos, h), 1.0) << "position " << u.pos;
    }
}

// The block posteriors of the two-call pair, and the dosages of both the pair
// and the run's one-pass imputation (whatever its stretch of kept rows).
TEST(Veltrane4Prediction, DosagesMatchTheEnumeratedPosteriors) {
    small_panel f;
    for (int h = 0; h < S; ++h) {
        SCOPED_TRACE("study haplotype " + std::to_string(h));
        const auto post = enumerated_posteriors(h);
        f.d.forward_backward(h);
        f.d.predict(h);
        for (int b = 0; b < B; ++b)
            for (int k = 0; k < N; ++k)
                EXPECT_NEAR(post[b][k], f.d.block_probs[static_cast<std::size_t>(b * N + k)], 1e-6)
                    << "block " << b << " haplotype " << k;
        expect_enumerated_dosages(f, h, post);
        for (std::size_t stretch : {0, 1, 2, 3}) {
            SCOPED_TRACE("one pass, stretch " + std::to_string(stretch));
            std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
            f.d.impute(h, stretch);
            expect_enumerated_dosages(f, h, post);
        }
    }
}

// Pair posteriors and genotype probabilities of an individual of unknown
// phase, by the separate backward sweep with its genotype pass and by the
// recursive walk, against the posteriors worked out by enumerating every pair
// of copying paths on tiny panels; the slots of "-pgs_miss", the weighting of
// "-pgs_prob" and the sites each pass leaves alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diploid_fixture.hpp"

namespace {

using namespace diploid_fixture;

struct way {
    const char* name;
    std::function<void(data&, int ind)> run;
};

const std::vector<way>& ways() {
    static const std::vector<way> all{
        {"backward sweep, then genotype pass",
         [](data& r, int ind) {
             r.backward_sweep_phasing(ind, 2);
             r.calculate_genotype_probs(ind, 1, 2, 2);
         }},
        {"recursive walk", [](data& r, int ind) { r.infer_recursive_diploid(false, true, true, ind, 2 * ind, 2); }},
    };
    return all;
}

problem four_sites(int K) {
    problem pr;
    pr.K = K;
    pr.lambda = 0.08;
    pr.alleles = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    for (auto& a : pr.alleles) a.resize(static_cast<std::size_t>(K));
    pr.rho = {0.0, 0.7, 0.2, 2.0};
    pr.genotypes = {1, 2, 3, 0};
    return pr;
}

void expect_posteriors(const problem& pr, const data& run, double tolerance) {
    for (int x = 0; x < pr.L(); ++x) {
        SCOPED_TRACE("site " + std::to_string(x));
        const snp& s = run.sites[static_cast<std::size_t>(x)];
        const std::array<double, 3> d = genotype_posterior(pr, x);
        EXPECT_NEAR(d[1], s.gt_sums[0][0], tolerance);
        EXPECT_NEAR(d[2], s.gt_sums[1][0], tolerance);
        const std::vector<double> want = pair_posterior(pr, x);
        double sum = 0;
        for (std::size_t k = 0; k < want.size(); ++k) sum += s.fwd_dip[k];
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(want[k], s.fwd_dip[k] / sum, 1e-12) << "pair " << k;
    }
}

}  // namespace

TEST(DiploidBackward, PosteriorsAndGenotypeProbabilitiesEqualTheEnumeration) {
    struct variant {
        const char* name;
        int K;
        bool probs;
    };
    for (const variant& v : {variant{"two states", 2, false}, variant{"three states", 3, false},
                             variant{"three states, input probabilities", 3, true}}) {
        problem pr = four_sites(v.K);
        if (v.probs) pr.weights = {{0.2, 0.7, 0.1}, {0.05, 0.15, 0.8}, {1, 1, 1}, {0.6, 0.3, 0.3}};
        for (const way& w : ways()) {
            SCOPED_TRACE(std::string(v.name) + ", " + w.name);
            data run;
            build(run, pr);
            fill_forward(run, pr);
            w.run(run, 0);
            expect_posteriors(pr, run, 1e-12);
        }
    }
}

TEST(DiploidBackward, OneStateCopiesItsOwnAllelesEverywhere) {
    problem pr = four_sites(1);
    for (const way& w : ways()) {
        SCOPED_TRACE(w.name);
        data run;
        build(run, pr);
        fill_forward(run, pr);
        w.run(run, 0);
        // With a single state the prediction is the emission of its two
        // copies alone: E[2 a][k].
        for (int x = 0; x < pr.L(); ++x) {
            const int sigma = 2 * pr.alleles[x][0];
            EXPECT_NEAR(genotype_emission(pr, sigma, 1), run.sites[x].gt_sums[0][0], 1e-12);
            EXPECT_NEAR(genotype_emission(pr, sigma, 2), run.sites[x].gt_sums[1][0], 1e-12);
        }
    }
}

TEST(DiploidBackward, ASingleInformativeSiteKeepsItsForwardMatrix) {
    problem pr = four_sites(3);
    data run;
    build(run, pr);
    fill_forward(run, pr);
    for (std::size_t x = 1; x < run.sites.size(); ++x) run.sites[x].type = 0;  // not swept by the study panel
    const std::vector<double> before = run.sites[0].fwd_dip;
    run.backward_sweep_phasing(0, 2);
    EXPECT_EQ(before, run.sites[0].fwd_dip);
}

TEST(DiploidBackward, PgsProbWeighsByTheInputProbabilities) {
    problem pr = four_sites(3);
    // The last site's input rules out every genotype: its probabilities stay
    // unweighted rather than becoming 0 / 0.
    const std::vector<std::array<float, 3>> input{{0.1f, 0.6f, 0.3f}, {0.0f, 0.2f, 0.8f}, {0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (const way& w : ways()) {
        SCOPED_TRACE(w.name);
        data run;
        build(run, pr);
        fill_forward(run, pr);
        run.params.pgs_prob = true;
        for (int x = 0; x < pr.L(); ++x)
            run.sites[x].gen_probs[1].assign(input[x].begin(), input[x].end());
        w.run(run, 0);
        for (int x = 0; x < pr.L(); ++x) {
            std::array<double, 3> d = genotype_posterior(pr, x);
            double sum = 0;
            if (x < 3)
                for (int g = 0; g < 3; ++g) sum += d[g] *= input[x][g];
            else
                sum = 1.0;
            EXPECT_NEAR(d[1] / sum, run.sites[x].gt_sums[0][0], 1e-7);
            EXPECT_NEAR(d[2] / sum, run.sites[x].gt_sums[1][0], 1e-7);
        }
    }
}

// Under "-pgs_miss" the sums hold one column per missing study genotype of a
// site: individuals fill them in order, called genotypes add nothing and
// leave the slot where it is, and the slot wraps after the last column.
TEST(DiploidBackward, MissingGenotypeSlotsFillInIndividualOrder) {
    problem pr = four_sites(2);
    for (const way& w : ways()) {
        SCOPED_TRACE(w.name);
        data run;
        build(run, pr, 3);
        fill_forward(run, pr);
        run.vazuri_missing_typed = true;
        snp& s = run.sites[2];  // individual 0's genotype there is missing
        s.gen_calls[1] = {3, 1, 3};
        s.gt_sums.assign(2, 2, 0.0);
        for (std::size_t x : {0u, 1u, 3u}) run.sites[x].gt_sums.assign(2, 0);
        w.run(run, 0);
        EXPECT_GT(s.gt_sums[0][0] + s.gt_sums[1][0], 0.0);
        EXPECT_EQ(0.0, s.gt_sums[0][1] + s.gt_sums[1][1]);
        EXPECT_EQ(1, s.missing_slot);
        fill_forward(run, pr);
        w.run(run, 1);  // called there: nothing added, slot unmoved
        EXPECT_EQ(0.0, s.gt_sums[0][1] + s.gt_sums[1][1]);
        EXPECT_EQ(1, s.missing_slot);
        fill_forward(run, pr);
        w.run(run, 2);
        EXPECT_GT(s.gt_sums[0][1] + s.gt_sums[1][1], 0.0);
        EXPECT_EQ(0, s.missing_slot);
        for (std::size_t x : {0u, 1u, 3u}) EXPECT_EQ(0, run.sites[x].missing_slot);
    }
}

// Only the typed study sites of the output range receive probabilities:
// type 3 sites when there is no reference panel, and none outside the range.
TEST(DiploidBackward, GenotypePassTakesTheTypedSitesOfTheOutputRange) {
    problem pr = four_sites(2);
    for (const way& w : ways()) {
        SCOPED_TRACE(w.name);
        data run;
        build(run, pr);
        fill_forward(run, pr);
        run.interval_end = 300;  // the last site lies in the buffer
        run.region_end = 400;
        w.run(run, 0);
        EXPECT_GT(run.sites[2].gt_sums[0][0] + run.sites[2].gt_sums[1][0], 0.0);
        EXPECT_EQ(0.0, run.sites[3].gt_sums[0][0] + run.sites[3].gt_sums[1][0]);

        data study_only;
        build(study_only, pr);
        study_only.type_bound = 4;
        for (snp& s : study_only.sites) s.type = 3;
        fill_forward(study_only, pr);
        w.run(study_only, 0);
        expect_posteriors(pr, study_only, 1e-12);
    }
}

// A site where every pair has weight 0, and a site whose forward matrix was
// never kept, end the run with an internal-consistency error instead of
// dividing by zero or reading outside the matrix.
TEST(DiploidBackward, ImpossibleWeightsAndMissingMatricesEndTheRun) {
    problem pr = four_sites(2);
    struct breakage {
        const char* name;
        void (*apply)(data&);
        const char* message;
    };
    const std::vector<breakage> cases{
        {"no pair can emit the genotype at the last site",
         [](data& r) {
             for (auto& row : r.mutation_matrix[1][2][2]) row[0] = 0.0;  // the last site's genotype is 0
         },
         "has weight zero (or an undefined weight) at position 400"},
        {"the second site kept no matrix", [](data& r) { r.sites[1].fwd_dip.clear(); },
         "found no forward matrix kept at position 200"},
    };
    for (const breakage& c : cases)
        for (const way& w : ways()) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            data run;
            build(run, pr);
            fill_forward(run, pr);
            c.apply(run);
            testing::internal::CaptureStdout();
            int status = -1;
            try {
                w.run(run, 0);
            } catch (const run_end& end) {
                status = end.status;
            }
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(1, status);
            EXPECT_NE(std::string::npos, out.find(c.message)) << out;
            EXPECT_NE(std::string::npos, out.find("Please contact the authors for assistance.")) << out;
        }
}

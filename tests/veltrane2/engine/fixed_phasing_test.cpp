// Consensus haplotypes of the phase-known study individuals on tiny site
// tables whose genotypes and orientations are worked out by hand: observed
// calls, averaged allele probabilities, summed genotype rows (weighted or
// not), stored samples, the missing-genotype entries of "-pgs_miss", ties
// broken by scripted draws, and the sites and alleles left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data.h"
#include "phasing_fixture.hpp"
#include "state_fixture.hpp"

namespace {

using state_fixture::installed;
using state_fixture::scripted;

// Three study individuals (0 and 2 phase-known, 1 not), four stored
// iterations, a reference panel (type bound 3), every type written, the
// interval [100, 900] inside the region [0, 1000].
void prepare(data& run, const std::vector<bool>& known = {true, false, true}) {
    phasing_fixture::study(run, known);
    run.params.known_haps_g = "k.haps";
    run.stored_iterations = {6, 7, 8, 9};
}

// A site with the study calls and haplotypes given as digit strings ("" for
// none); its allele-probability sums get one column per phase-known
// individual, all zero.
snp& add_site(data& run, long position, int type, const std::string& calls, const std::string& haps) {
    snp s;
    s.type = s.hap_type = type;
    s.haps.assign(3, {});
    for (char c : haps) s.haps[2].push_back(static_cast<std::uint8_t>(c - '0'));
    s.gen_calls.assign(2, {});
    for (char c : calls) s.gen_calls[1].push_back(static_cast<std::uint8_t>(c - '0'));
    int known = 0;
    for (bool k : run.phase_known_panel2) known += k;
    s.allele_prob_sums.assign(2, static_cast<std::size_t>(known), 0.0);
    return run.snps.emplace(position, std::move(s))->second;
}

// Sets the summed allele-1 probabilities of phase-known rank k from their
// averages over the stored iterations.
void averages(const data& run, snp& s, std::size_t k, double p1, double p2) {
    const double n = static_cast<double>(run.stored_iterations.size());
    s.allele_prob_sums[0][k] = p1 * n;
    s.allele_prob_sums[1][k] = p2 * n;
}

std::string study_haps(const snp& s) {
    std::string text;
    for (auto a : s.haps[2]) text += static_cast<char>('0' + a);
    return text;
}

// Standard output of the pass; `status` gets the status of a run it ends.
std::string phase(data& run, int* status = nullptr) {
    testing::internal::CaptureStdout();
    int ended = 0;
    try {
        run.phase_fixed();
    } catch (const run_end& end) {
        ended = end.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (status != nullptr)
        *status = ended;
    else
        EXPECT_EQ(0, ended) << out;
    return out;
}

const std::string heading = "\n-generating consensus haplotype estimates (relative to fixed input haps)\n";

}  // namespace

// Calls decide the genotype where they exist; averaged allele probabilities
// decide the orientation of a heterozygote and the genotype of a missing
// call. Worked by hand (p1, p2 the two haplotypes' allele-1 averages):
//   A = (1 - p1) p2 supports (0, 1), B = (1 - p2) p1 supports (1, 0);
//   missing call: G2 = p1 p2, G0 = (1 - p1)(1 - p2), G1 = 1 - G0 - G2.
TEST(FixedPhasing, GenotypesAndOrientationsOfPhaseKnownIndividuals) {
    data run;
    prepare(run);
    // Individual 0 heterozygous, p = (0.1, 0.9): A 0.81 > B 0.01 -> 01;
    // individual 2 heterozygous, p = (0.8, 0.3): A 0.06 < B 0.56 -> 10.
    snp& het = add_site(run, 100, 2, "111", "000000");
    averages(run, het, 0, 0.1, 0.9);
    averages(run, het, 1, 0.8, 0.3);
    // Homozygous calls give both alleles; individual 2's phase was read here
    // and stays as it is (1 0 kept although its probabilities favour 0 1).
    snp& read = add_site(run, 200, 2, "211", "001110");
    read.p2_phase_known = {false, false, true};
    averages(run, read, 1, 0.1, 0.9);
    // Missing calls: individual 0 p = (0.9, 0.2): G = (0.08, 0.74, 0.18),
    // heterozygous, A 0.02 < B 0.72 -> 10; individual 2 p = (0.7, 0.6):
    // G = (0.12, 0.46, 0.42), heterozygous, A 0.18 < B 0.28 -> 10.
    snp& miss = add_site(run, 300, 2, "303", "000000");
    averages(run, miss, 0, 0.9, 0.2);
    averages(run, miss, 1, 0.7, 0.6);
    // Individual 0 called heterozygous with p = (0.1, 0.9) -> 01; individual
    // 2 missing with p = (0.05, 0.1): G0 = 0.855 -> 00.
    snp& low = add_site(run, 350, 2, "113", "111111");
    averages(run, low, 0, 0.1, 0.9);
    averages(run, low, 1, 0.05, 0.1);
    // Left alone: outside the interval, a type 1 site while individual 1 is
    // not phase-known, a study-only site, a type not written.
    averages(run, add_site(run, 50, 2, "222", "000000"), 0, 1, 1);
    add_site(run, 400, 1, "", "010101");
    add_site(run, 500, 3, "222", "000000");
    add_site(run, 901, 2, "222", "000000");
    add_site(run, 600, 0, "", "101010");
    run.output_types[0] = false;

    const std::string out = phase(run);
    EXPECT_EQ(heading, out);
    const std::vector<std::pair<long, std::string>> want{
        {50, "000000"}, {100, "010010"}, {200, "111110"}, {300, "100010"}, {350, "011100"},
        {400, "010101"}, {500, "000000"}, {600, "101010"}, {901, "000000"}};
    for (const auto& [position, haps] : want) EXPECT_EQ(haps, study_haps(run.snps.find(position)->second)) << position;
}

// Sites of types 0 and 1 are phased when every study individual is
// phase-known (or with -mc_vazuri): the genotype from the summed genotype
// rows, averaged over the stored iterations or, under -weight_vazurid_gt,
// by the summed weights.
TEST(FixedPhasing, UntypedSitesFromSummedGenotypes) {
    struct row {
        const char* name;
        int weighting;
        double one, two;  // summed probabilities of one and two copies (4 stored iterations)
        double p1, p2;
        const char* haps;
    };
    const std::vector<row> rows{
        // G = (0.2, 0.6, 0.2): het; A = 0.8 * 0.7 > B = 0.3 * 0.2 -> 01.
        {"averaged, heterozygous", -1, 2.4, 0.8, 0.2, 0.7, "01"},
        // G = (0.55, 0.1, 0.35): homozygous allele 0.
        {"averaged, homozygous", -1, 0.4, 1.4, 0.5, 0.5, "00"},
        // Summed weights 2: G = (0.15, 0.15, 0.7) -> 11 (by 4 it would be
        // G0 = 0.575 -> 00).
        {"weighted", 0, 0.3, 1.4, 0.5, 0.5, "11"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {true});
        run.params.weight_vazurid_gt = c.weighting;
        run.terminal_fwd_sums = {{5.0}, {2.0}};
        snp& s = add_site(run, 100, 1, "", "22");
        s.gt_sums.assign(2, 1, 0.0);
        s.gt_sums[0][0] = c.one;
        s.gt_sums[1][0] = c.two;
        averages(run, s, 0, c.p1, c.p2);
        phase(run);
        EXPECT_EQ(c.haps, study_haps(s));
    }
}

// Ties between genotypes and between orientations are broken by one draw
// each, in site order; a clear choice takes no draw.
TEST(FixedPhasing, TiesTakeOneDrawEach) {
    struct row {
        const char* name;
        const char* calls;
        double p1, p2;
        std::vector<double> draws;
        const char* haps;
    };
    const std::vector<row> rows{
        // p = (0.5, 0.5): G = (0.25, 0.5, 0.25) -> het, A = B = 0.25: u > 0.5 -> 10.
        {"equal support, u above one half", "1", 0.5, 0.5, {0.7}, "10"},
        {"equal support, u at one half", "1", 0.5, 0.5, {0.5}, "01"},
        // No support at all: p = (0, 0) with an observed heterozygote.
        {"no support", "1", 0.0, 0.0, {0.9}, "10"},
        // p = (1, 0): G = (0, 1, 0), clear het; A = 0, B = 1 -> 10, no draw.
        {"clear", "3", 1.0, 0.0, {}, "10"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {true});
        averages(run, add_site(run, 100, 2, c.calls, "22"), 0, c.p1, c.p2);
        scripted gen(c.draws);
        installed use(gen);
        phase(run);
        EXPECT_EQ(c.draws.size(), gen.used);
        EXPECT_EQ(c.haps, study_haps(run.snps.begin()->second));
    }
    // Genotype probabilities (0.5, 0, 0.5) tie between 0 and 2: u <= 0.5
    // picks 0; a haploid individual (one row) gets one allele.
    for (const auto& [u, haps] : std::vector<std::pair<double, std::string>>{{0.5, "00"}, {0.51, "11"}}) {
        data run;
        prepare(run, {true});
        run.params.mc_vazuri = true;
        snp& s = add_site(run, 100, 1, "", "22");
        s.gt_counts.assign(2, 1, 0);
        s.gt_counts[1][0] = 2;
        scripted gen({u});
        installed use(gen);
        phase(run);
        EXPECT_EQ(haps, study_haps(s)) << u;
    }
}

// With -mc_vazuri the genotype of a missing call and the orientation come
// from the stored samples of the individual's two haplotypes; a haploid
// individual's one row gives 0 or 2 copies and only its own allele is
// written.
TEST(FixedPhasing, StoredSamplesUnderSampledImputation) {
    data run;
    prepare(run, {true, true});
    run.params.mc_vazuri = true;
    run.stored_iterations = {0, 1, 2, 3, 4};
    snp& s = add_site(run, 100, 2, "33", "2222");
    s.phase_samples.resize(2, 5);
    // Individual 0: (0,1) (0,1) (1,0) (1,1) (0,1): G = (0, 0.8, 0.2) -> het,
    // (0,1) three times against (1,0) once -> 01.
    const int first[5] = {0, 0, 1, 1, 0}, second[5] = {1, 1, 0, 1, 1};
    // Individual 1: (1,1) (1,0) (1,1) (0,0) (1,1): G = (0.2, 0.2, 0.6) -> 11.
    const int first1[5] = {1, 1, 1, 0, 1}, second1[5] = {1, 0, 1, 0, 1};
    for (int it = 0; it < 5; ++it) {
        s.phase_samples.set(0, 0, it, first[it]);
        s.phase_samples.set(0, 1, it, second[it]);
        s.phase_samples.set(1, 0, it, first1[it]);
        s.phase_samples.set(1, 1, it, second1[it]);
    }
    phase(run);
    EXPECT_EQ("0111", study_haps(s));

    data haploid;
    prepare(haploid, {true, true});
    haploid.params.mc_vazuri = true;
    haploid.params.haploid_g = true;
    haploid.n_haps_panel2 = 2;
    haploid.stored_iterations = {0, 1, 2};
    snp& h = add_site(haploid, 100, 2, "33", "22");
    h.phase_samples.resize(2, 1, 3);
    // Individual 0 carries allele 1 twice in three: 2 copies wins; individual
    // 1 once: 0 copies.
    for (int it = 0; it < 3; ++it) {
        h.phase_samples.set(0, 0, it, it != 1);
        h.phase_samples.set(1, 0, it, it == 1);
    }
    phase(haploid);
    EXPECT_EQ("10", study_haps(h));
}

// Under -pgs_miss the summed rows of a typed site hold one entry per missing
// call, in individual order: the k-th missing call of the site reads the
// k-th entry whether or not the individuals before it are phase-known, and
// the cursor ends where it started.
TEST(FixedPhasing, MissingCallEntriesCountEveryIndividual) {
    data run;
    prepare(run, {false, true, true});
    run.params.pgs_miss = true;
    run.vazuri_missing_typed = true;
    // Individual 0 (not phase-known) and 1 are missing, 2 is called 0.
    snp& s = add_site(run, 100, 2, "330", "222222");
    s.gt_sums.assign(2, 2, 0.0);
    // Entry 0 (individual 0): nothing of allele 1. Entry 1 (individual 1):
    // G = (0.1, 0.1, 0.8) -> 11.
    s.gt_sums[0][1] = 0.4;
    s.gt_sums[1][1] = 3.2;
    // A site without entries: the missing call of the individual of unknown
    // phase has nothing to pass.
    snp& bare = add_site(run, 200, 2, "322", "222222");
    phase(run);
    EXPECT_EQ("221100", study_haps(s));
    EXPECT_EQ(0, s.missing_slot);
    EXPECT_EQ("221111", study_haps(bare));
}

// No phase-known individual: nothing printed, nothing changed. A site whose
// genotype probabilities are not a distribution stops the run with the
// individual's rank among the phase-known ones.
TEST(FixedPhasing, NothingToDoAndBrokenProbabilities) {
    data none;
    prepare(none, {false, false});
    snp& s = add_site(none, 100, 2, "31", "1010");
    EXPECT_EQ("", phase(none));
    EXPECT_EQ("1010", study_haps(s));

    data run;
    prepare(run, {false, true});
    run.params.pgs = true;
    snp& bad = add_site(run, 700, 2, "03", "0000");
    bad.gt_sums.assign(2, 2, 0.0);
    bad.gt_sums[1][1] = std::numeric_limits<double>::quiet_NaN();
    int status = 0;
    const std::string out = phase(run, &status);
    EXPECT_EQ(1, status);
    EXPECT_EQ(heading +
                  "\nERROR: The imputed genotype probabilities for ordered individual 1 (1-indexed) at SNP position 700"
                  " do not sum to 1.0 in the phase_fixed() function; this implies that there was a problem with the"
                  " imputation. Please contact the authors for assistance.\n\n",
              out);
}

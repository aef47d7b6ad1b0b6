// Initial haplotype guesses: the draws each genotype takes, in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"
#include "setup/haplotype_guesses.h"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;
using alleles = std::vector<std::uint8_t>;

namespace {

// A generator that returns a scripted sequence and counts the draws taken.
class scripted : public Random {
public:
    // The generator installs itself for the whole program, so only one should be alive at a time,
    // and it must outlive the code that draws from it. The destructor clears the pointer so that
    // no later test draws from a destroyed object.
    explicit scripted(std::vector<double> values) : values_(std::move(values)) { Random::Set(*this); }
    ~scripted() override { Random::RNG = nullptr; }
    // Taking more draws than were scripted makes at() throw, so an empty script asserts that no
    // draw happens at all. Draws left unused raise no error, which is why tests also compare the
    // count.
    double Next() override { return values_.at(taken++); }
    std::size_t taken = 0;

private:
    std::vector<double> values_;
};

// A study-only run (type bound 4) of `n` diploid individuals to update.
void prepare(data& run, const e2e::TempDir& dir, int n) {
    run.summary_log.open(dir.file("log"));
    run.params.g = "s.gen";
    run.type_bound = 4;
    run.n_inds_panel2 = n;
    run.n_haps_panel2 = 2 * n;
    run.update_panel2 = true;
}

// Calls and haplotypes are indexed differently: Panel 2 has index 1 in gen_calls but index 2 in
// haps, since Panel 0 has no genotype calls. The haplotype row is sized for diploids, two entries
// per individual, so haploid and probability tests size it again themselves.
snp study_site(const alleles& calls, double freq) {
    snp s = site(3, "", "", "A/G");
    s.gen_calls[1] = calls;
    s.p2_freq = freq;
    s.haps[2].assign(2 * calls.size(), 0);
    return s;
}

}  // namespace

TEST(HaplotypeGuesses, EachGenotypeTakesItsDrawsInOrder) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 6);
    // Calls: 0, het (draw 0.5 -> 0|1), 2, het (0.7 -> 1|0), missing (0.2, 0.4
    // at frequency 0.3 -> 1, 0), known individual (no draw, alleles kept).
    snp s = study_site({0, 1, 2, 1, 3, 1}, 0.3);
    s.p2_phase_known = {false, false, false, false, false, true};
    // The last pair is preset to 1|0 and its call is heterozygous. If the known flag were ignored,
    // a fifth draw would be requested and the script would run out.
    s.haps[2] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    run.snps.emplace(100, s);
    scripted draws({0.5, 0.7, 0.2, 0.4});
    const std::string out = printed([&] { make_initial_haplotype_guesses(run); });
    // The two homozygous calls and the known individual take no draw; each het takes one and the
    // missing call takes two, one per allele.
    EXPECT_EQ(4u, draws.taken);
    EXPECT_EQ((alleles{0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0}), run.snps.find(100)->second.haps[2]);
    EXPECT_EQ("\n-making initial haplotype guesses for Panel 2 by phasing hets at random and imputing "
              "missing genotypes from allele freqs\n",
              out);
}

// A missing allele becomes 1 when its draw is below the frequency, so frequencies of 0 and 1
// settle the outcome whatever a real generator returns. The phase of a het stays random, so the
// test compares the sum of each pair with its call, not the single alleles.
TEST(HaplotypeGuesses, CallsAreReproducedAndMissingAllelesFollowTheFrequency) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 4);
    run.snps.emplace(100, study_site({0, 1, 2, 3}, 0.0));  // missing at frequency 0: 0|0
    run.snps.emplace(200, study_site({2, 1, 0, 3}, 1.0));  // missing at frequency 1: 1|1
    run.snps.emplace(300, study_site({1, 1, 1, 3}, -1e-11));  // rounding below 0 counts as 0
    MT generator(3.0);
    Random::Set(generator);
    printed([&] { make_initial_haplotype_guesses(run); });
    // The generator is a local object, so the global pointer has to be cleared before it goes out
    // of scope.
    Random::RNG = nullptr;
    for (const auto& [position, s] : run.snps) {
        SCOPED_TRACE(position);
        const alleles& h = s.haps[2];
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.gen_calls[1][i], h[2 * i] + h[2 * i + 1]);
        const int missing_pair = h[6] + h[7];
        EXPECT_EQ(position == 200 ? 2 : 0, missing_pair);
    }
    // The slightly negative frequency is also corrected in the table itself, not just for the
    // comparison.
    EXPECT_EQ(0.0, run.snps.find(300)->second.p2_freq);
}

// Each individual has three probabilities, for genotypes 0, 1 and 2, which are multiplied by the
// genotype frequencies 0.25, 0.5 and 0.25 that follow from an allele frequency of 0.5. Choosing
// the genotype costs one draw even when the outcome is certain, and a het costs a second one for
// its phase. That makes 2 + 1 + 1 + 1 = 5 draws.
TEST(HaplotypeGuesses, ProbabilitiesWeighedByHardyWeinberg) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 4);
    run.params.prob_g = true;
    snp s = study_site({}, 0.5);
    // The empty call list gave an empty haplotype row, so the room for four diploid individuals is
    // made here.
    s.haps[2].assign(8, 0);
    // Certain het (draws 0.3, then 0.6 -> 1|0); certain hom 1 (0.3 -> 1|1);
    // all products zero (one draw, 0|0); hom 0 certain (0.9 -> 0|0).
    s.gen_probs[1] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    run.snps.emplace(100, s);
    scripted draws({0.3, 0.6, 0.3, 0.8, 0.9});
    printed([&] { make_initial_haplotype_guesses(run); });
    EXPECT_EQ(5u, draws.taken);
    EXPECT_EQ((alleles{1, 0, 1, 1, 0, 0, 0, 0}), run.snps.find(100)->second.haps[2]);
}

// With haploid study data each individual owns a single entry, so there are as many haplotypes as
// individuals. A call of 2 gives allele 1 without a draw, a het picks one of its alleles with one
// draw, and a missing call needs one draw instead of two.
TEST(HaplotypeGuesses, HaploidStudyIndividualsTakeOneAllele) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 3);
    run.params.haploid_g = true;
    run.n_haps_panel2 = 3;
    snp s = study_site({1, 3, 2}, 0.5);
    s.haps[2].assign(3, 0);
    run.snps.emplace(100, s);
    scripted draws({0.7, 0.6});  // het: 0.7 > 0.5 -> 1; missing: 0.5 < 0.6 -> 0
    const std::string out = printed([&] { make_initial_haplotype_guesses(run); });
    EXPECT_EQ(2u, draws.taken);
    EXPECT_EQ((alleles{1, 0, 1}), run.snps.find(100)->second.haps[2]);
    EXPECT_NE(std::string::npos, out.find(" --known haplotype alleles from the -g file will not be changed\n"));
}

TEST(HaplotypeGuesses, MissingReferenceAllelesDrawnOthersKept) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 1);
    run.type_bound = 3;
    run.update_panel2 = false;
    run.update_panel0 = true;
    run.n_haps_panel0 = 4;
    snp s = site(0, "A/G", "", "");
    // The value 2 marks a missing allele. The first one draws 0.4, which is below 0.5, and becomes
    // 1; the second draws 0.6 and becomes 0. The known 1 and 0 between and after them are copied
    // unchanged into haps[0], which starts out empty.
    s.ref_input_haps = {2, 1, 2, 0};
    s.p0_freq = 0.5;
    run.snps.emplace(100, s);
    run.snps.emplace(200, site(3, "", "", "A/G"));  // type bound: untouched
    scripted draws({0.4, 0.6});
    const std::string out = printed([&] { make_initial_haplotype_guesses(run); });
    EXPECT_EQ("\n-some Panel 0 alleles are missing; now imputing from allele freqs\n", out);
    EXPECT_EQ((alleles{1, 1, 0, 0}), run.snps.find(100)->second.haps[0]);
    EXPECT_TRUE(run.snps.find(200)->second.haps[0].empty());
}

// Panels that need no updates still get their calls as alleles, quietly
// and without draws: the copying model reads those rows.
TEST(HaplotypeGuesses, PanelsWithoutUpdatesStillTakeTheirCalls) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 2);
    run.type_bound = 3;
    run.update_panel2 = false;
    run.params.g_ref = "r.gen";
    run.n_inds_panel1 = 1;
    run.n_haps_panel1 = 2;
    snp s = site(2, "A/G", "A/G", "A/G");
    // Only homozygous calls are used, because a het or a missing call would need a draw and the
    // script is empty.
    s.gen_calls[1] = {2, 0};
    s.gen_calls[0] = {2};
    s.p2_freq = s.p1_freq = 0.5;
    // Both rows start filled with 2, so the expected 0s and 1s can only come from the calls being
    // written.
    s.haps[2].assign(4, 2);
    s.haps[1].assign(2, 2);
    run.snps.emplace(100, s);
    scripted draws({});
    EXPECT_EQ("", printed([&] { make_initial_haplotype_guesses(run); }));
    EXPECT_EQ((alleles{1, 1, 0, 0}), run.snps.find(100)->second.haps[2]);
    EXPECT_EQ((alleles{1, 1}), run.snps.find(100)->second.haps[1]);
}

TEST(HaplotypeGuesses, UndefinedFrequencyEndsTheRun) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, 1);
    // The call is a het, which would take a draw, but the script is empty: the frequency has to be
    // checked before any drawing starts.
    run.snps.emplace(1500, study_site({1}, std::numeric_limits<double>::quiet_NaN()));
    scripted draws({});
    int status = 0;
    const std::string out = printed([&] { make_initial_haplotype_guesses(run); }, status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos,
              out.find("\nERROR: The allele frequency of the SNP at position 1500 is undefined in Panel "
                       "2; this implies that something is wrong with your input files. Please contact "
                       "the authors for further assistance.\n\n"));
}

TEST(HaplotypeGuesses, AFixedSeedGivesTheSameHaplotypes) {
    // Four individuals, each with heterozygous and missing calls.
    const std::string study =
        "s1 rs1 1200 A G 0 1 0 0 0 0 0 1 0 0 0 1\n"
        "s2 rs2 1400 A G 0 0 0 0 1 0 0 1 0 1 0 0\n"
        "s3 rs3 1600 A G 0 1 0 0 1 0 0 0 0 0 0 1\n"
        "s4 rs4 1800 A G 0 0 0 0 1 0 0 1 0 0 1 0\n";
    const std::vector<std::pair<std::string, std::string>> files{{"s.gen", study},
                                                                 {"m.txt", expected::map_text}};
    const std::vector<std::string> args{"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000"};
    auto haplotypes = [&](double seed) {
        reading_run r(args, files, seed, true);
        EXPECT_FALSE(r.ended);
        std::vector<alleles> rows;
        for (const auto& [position, s] : r.run.snps) rows.push_back(s.haps[2]);
        return rows;
    };
    const auto first = haplotypes(7.0);
    // Checking the number of sites first rules out that the comparisons below merely match empty
    // results.
    EXPECT_EQ(4u, first.size());
    EXPECT_EQ(first, haplotypes(7.0));
    // The study text holds nine heterozygous and four missing calls, so there are enough random
    // choices for these two seeds to give different rows.
    EXPECT_NE(first, haplotypes(8.0));
}

// The allele probabilities file: the sites and groups written for each
// option, the values averaged over the stored iterations and printed by the
// probability rule, the known alleles of individuals the MCMC never
// updates, placeholders where no value exists, the file's name and its
// errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "model_run.hpp"

namespace {

// Three study individuals: 0 and 2 phase-known (ranks 0 and 1), 1 not;
// individual 2 is a male. Two stored iterations, so every sum is halved.
// Sites (interval 100-300 inside the region 50-400), by hap type:
//   99 type 2 (buffer), 100 type 2, 150 type 0, 200 type 3 (the type bound),
//   250 type 2 without sums, 300 type 2, 301 type 2 (beyond the interval).
struct allele_probs_run : model_run {
    // Sets up a run that writes the file with default options, so each case only needs to state
    // what differs. The base class has already set the type bound to 3 and switched on all four
    // output types.
    explicit allele_probs_run(const e2e::TempDir& dir) {
        run.summary_log.open(dir.file("log"));
        run.params.o = dir.file("out");
        run.params.h = {"ref.hap"};
        run.params.known_haps_g = "study.haps";
        run.params.print_allele_probs = true;
        run.n_inds_panel2 = 3;
        // The sums have one column per phase-known individual, not per study individual.
        // Individual 2 is therefore read from column 1, and individual 1 has no column and shows
        // placeholders.
        run.phase_known_panel2 = {true, false, true};
        run.sex = {{}, {2, 2, 1}};
        // The number of entries is the divisor for every sum: a sum of 0.5 is printed as 0.250.
        run.stored_iterations = {5, 6};
        run.region_start = 50, run.region_end = 400;
        // Sites exactly on a bound belong to the interval. 100 and 300 are written by default,
        // while 99 and 301 lie just outside it but still inside the region.
        run.interval_start = 100, run.interval_end = 300;
        site(99, 2, {{0.2, 0.4}, {1.0, 1.2}});
        // Rounding towards the ends: 1.9992 / 2 = 0.9996 is printed as "1" and 0.0008 / 2 = 0.0004
        // as "0", both without decimals. A row takes one column at a time, first haplotype then
        // second, so individual 0 shows "1 1" and individual 2 shows "0.250 0".
        site(100, 2, {{2.0, 0.5}, {1.9992, 0.0008}});
        site(150, 0, {{0.1, 0.3}, {0.5, 1.5}});
        site(200, 3, {});
        site(250, 2, {});
        // Gives 0.500 and 0 for individual 0, then 0.010 and 0.617 for individual 2. With one
        // decimal, 0.010 rounds down to a bare "0" while 0.617 becomes 0.6.
        site(300, 2, {{1.0, 0.02}, {0.0, 1.234}});
        site(301, 2, {{1.0, 1.0}, {1.0, 1.0}});
    }

    // A site whose allele_prob_sums hold `sums` (rows: first, second
    // haplotype; columns: ranks), none when empty.
    void site(long position, int hap_type, const std::vector<std::vector<double>>& sums) {
        snp& s = add(position, 0.0, hap_type);
        s.snp_id = "snp" + std::to_string(position);
        s.rs_id = "rs" + std::to_string(position);
        // The three panels get different label pairs, so the labels in a written line tell which
        // panel they were taken from. Site 200, of the type bound, shows the G/T of Panel 2 even
        // when a -h file is given.
        s.p0_a0 = "A", s.p0_a1 = "G";
        s.p1_a0 = "C", s.p1_a1 = "T";
        s.p2_a0 = "G", s.p2_a1 = "T";
        // Leaves the sums without any rows, the state of a site that has nothing to average; such
        // a site is expected to show "-" for everybody.
        if (sums.empty()) return;
        // The column count comes from the first row, so both rows of sums must be equally long.
        s.allele_prob_sums.assign(2, sums[0].size());
        for (std::size_t h = 0; h < 2; ++h)
            for (std::size_t r = 0; r < sums[h].size(); ++r) s.allele_prob_sums[h][r] = sums[h][r];
    }
};

// Known study haplotypes (rows 2i, 2i + 1 of individual i) at the typed
// sites 100 and 300.
void known_alleles(data& r) {
    // Individual 0 has alleles 0 and 1 here and individual 2 has 1 and 0, which the file should
    // show as "0 1" and "1 0". These differ from the averaged values "1 1" and "0.250 0", so a
    // line shows which source was used. The lookup is not checked: the fixture must contain the
    // site.
    r.snps.find(100)->second.haps[2] = {0, 1, 1, 1, 1, 0};
    r.snps.find(300)->second.haps[2] = {1, 1, 0, 0, 0, 1};
}

// One way of changing the prepared run, with the exact text the file must then hold. The name
// labels a failure.
struct allele_probs_case {
    std::string name;
    std::function<void(data&)> options;
    std::string expected;  // the file's content
};

// Compares the whole file for each option, so a site too many, a wrong group of columns and a
// wrong value all fail alike.
TEST(AlleleProbsOutput, WritesTheSitesAndGroupsEachOptionAsksFor) {
    // The first case is the baseline: of the seven sites, 100, 250 and 300 remain. 99 and 301 lie
    // outside the interval, 150 needs -phase, and 200 is of the type bound. The later cases each
    // move away from this, some by adding or dropping sites, others by changing labels, columns or
    // values.
    const std::vector<allele_probs_case> cases = {
        {"typed sites only without -phase; a site without sums shows placeholders", [](data&) {},
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"-phase adds the sites of types 0 and 1", [](data& r) { r.params.phase = true; },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp150 rs150 150 A G 0.050 0.250 - - 0.150 0.750\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"type 0 and 1 leave the set when they are not output types",
         [](data& r) {
             r.params.phase = true;
             // Only type 0 is switched off. Site 150 is the single site of that type, so the
             // result equals the baseline although -phase is on.
             r.output_types = {false, true, true, true};
         },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"unphased sites of the type bound show placeholders",
         [](data& r) { r.params.include_unphased_sites_in_output_haps = true; },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp200 rs200 200 G T - - - - - -\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"-outdp 1", [](data& r) { r.params.outdp = 1; },
         "snp100 rs100 100 A G 1 1 - - 0.2 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.5 0 - - 0 0.6\n"},
        {"a chromosome X male has one value and a placeholder",
         [](data& r) { r.chrx_haploid_males = true; },
         "snp100 rs100 100 A G 1 1 - - 0.250 -\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 -\n"},
        {"-haploid_g: one value per phase-known individual",
         [](data& r) { r.params.haploid_g = true; },
         "snp100 rs100 100 A G 1 - - 0.250\n"
         "snp250 rs250 250 A G - - - -\n"
         "snp300 rs300 300 A G 0.500 - - 0.010\n"},
        {"-nind 2 writes the first two individuals",
         [](data& r) { r.params.nind = 2; },
         "snp100 rs100 100 A G 1 1 - -\n"
         "snp250 rs250 250 A G - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - -\n"},
        {"-nind beyond the panel writes the panel",
         [](data& r) { r.params.nind = 7; },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"the buffer belongs to the window with -include_buffer_in_output",
         [](data& r) { r.params.include_buffer_in_output = true; },
         "snp99 rs99 99 A G 0.100 0.500 - - 0.200 0.600\n"
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"
         "snp301 rs301 301 A G 0.500 0.500 - - 0.500 0.500\n"},
        {"but not with -include_buffer_in_output_haps_only",
         [](data& r) {
             r.params.include_buffer_in_output = true;
             // This option wins over the one set just before it, so the buffer sites 99 and 301
             // disappear again.
             r.params.include_buffer_in_output_haps_only = true;
         },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"labels of Panel 1 without a -h file, with -g_ref",
         [](data& r) {
             // Without a -h file Panel 0 has no labels to offer; with -g_ref set, those of Panel 1
             // are taken. The next case leaves -g_ref out too and falls through to Panel 2.
             r.params.h.clear();
             r.params.g_ref = "p1.gen";
         },
         "snp100 rs100 100 C T 1 1 - - 0.250 0\n"
         "snp250 rs250 250 C T - - - - - -\n"
         "snp300 rs300 300 C T 0.500 0 - - 0.010 0.617\n"},
        {"labels of Panel 2 without any reference file",
         [](data& r) { r.params.h.clear(); },
         "snp100 rs100 100 G T 1 1 - - 0.250 0\n"
         "snp250 rs250 250 G T - - - - - -\n"
         "snp300 rs300 300 G T 0.500 0 - - 0.010 0.617\n"},
        {"a phase-known individual the MCMC never updates shows its known alleles at typed sites",
         [](data& r) { known_alleles(r); },
         "snp100 rs100 100 A G 0 1 - - 1 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 1 1 - - 0 1\n"},
        {"an updated one shows its sums",
         [](data& r) {
             known_alleles(r);
             r.update_panel2 = true;
             // Individual 0 is updated and goes back to its averaged sums. Individual 2 is
             // phase-known but not updated, so it keeps its known alleles 1 0 and 0 1, and both
             // sources appear in one line.
             r.to_update_panel2 = {true, true, false};
         },
         "snp100 rs100 100 A G 1 1 - - 1 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0 1\n"},
        {"and so does one whose haplotypes are replayed from hap-sample files",
         [](data& r) {
             known_alleles(r);
             // Nobody is marked as updated here, yet the sums are used for individuals 0 and 2
             // alike, because replayed haplotypes can vary between iterations.
             r.params.hap_samp_in_g = "replayed";
         },
         "snp100 rs100 100 A G 1 1 - - 0.250 0\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n"},
        {"no stored iteration: placeholders, never a division by zero",
         [](data& r) { r.stored_iterations.clear(); },
         "snp100 rs100 100 A G - - - - - -\n"
         "snp250 rs250 250 A G - - - - - -\n"
         "snp300 rs300 300 A G - - - - - -\n"},
    };
    for (const allele_probs_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so that a file left by an earlier case cannot be mistaken
        // for this one's output.
        e2e::TempDir dir;
        allele_probs_run fixture(dir);
        c.options(fixture.run);
        // -1 means that the step returned normally. Any other value is the status the run ended
        // with, and the captured output is then shown to explain it.
        ASSERT_EQ(fixture.call([](data& r) { r.output_allele_probs(); }), -1) << fixture.out;
        EXPECT_TRUE(e2e::same_text(c.expected, e2e::read_file(dir.file("out_allele_probs"))));
    }
}

// Compression may change only the name and the encoding of the file, not its lines.
TEST(AlleleProbsOutput, GzipOutputHoldsTheSameLinesUnderTheLongerName) {
    e2e::TempDir dir;
    allele_probs_run fixture(dir);
    fixture.run.params.o_gz = true;
    ASSERT_EQ(fixture.call([](data& r) { r.output_allele_probs(); }), -1);
    // The plain name must stay unused: the compressed file replaces it and is not written beside
    // it.
    EXPECT_FALSE(e2e::file_exists(dir.file("out_allele_probs")));
    const std::string bytes = e2e::read_file(dir.file("out_allele_probs.gz"));  // decompressed
    EXPECT_TRUE(e2e::same_text("snp100 rs100 100 A G 1 1 - - 0.250 0\n"
                               "snp250 rs250 250 A G - - - - - -\n"
                               "snp300 rs300 300 A G 0.500 0 - - 0.010 0.617\n",
                               bytes));
}

// Each case must complete normally and leave no file at all, not even an empty one.
TEST(AlleleProbsOutput, WritesNoFileWithoutPhaseKnownIndividualsOrWithMonteCarloImputation) {
    const std::vector<std::pair<std::string, std::function<void(data&)>>> cases = {
        {"nobody phase-known", [](data& r) { r.phase_known_panel2 = {false, false, false}; }},
        {"the phase-known individual lies beyond -nind",
         [](data& r) {
             // Only individuals 0 and 1 are written with -nind 2, so individual 2 does not count
             // although it is phase-known.
             r.phase_known_panel2 = {false, false, true};
             r.params.nind = 2;
         }},
        {"-mc_vazuri", [](data& r) { r.params.mc_vazuri = true; }},
    };
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        e2e::TempDir dir;
        allele_probs_run fixture(dir);
        options(fixture.run);
        ASSERT_EQ(fixture.call([](data& r) { r.output_allele_probs(); }), -1);
        EXPECT_FALSE(e2e::file_exists(dir.file("out_allele_probs")));
    }
}

// Two separate failures, each with its own message and both ending with status 1: the file cannot
// be opened, or it opens but its content cannot be stored.
TEST(AlleleProbsOutput, AFileThatCannotBeCreatedOrWrittenEndsTheRun) {
    e2e::TempDir dir;
    {
        allele_probs_run fixture(dir);
        // The directory "missing" is never created, so opening fails. The path is changed only
        // after the fixture has opened its log in the existing directory.
        fixture.run.params.o = dir.file("missing/out");
        EXPECT_EQ(fixture.call([](data& r) { r.output_allele_probs(); }), 1);
        EXPECT_TRUE(e2e::contains(fixture.out, "ERROR: Could not open the file [" + dir.file("missing/out") +
                                                   "_allele_probs] for writing."));
    }
    {
        allele_probs_run fixture(dir);
        // On Linux /dev/full can be opened but refuses every write as if the disk were full, so
        // the link lets the open succeed and the write fail. The name is still free because the
        // first block aimed at another path. With output this short, the failure may show only
        // when the buffer is flushed or the file closed.
        ASSERT_EQ(symlink("/dev/full", dir.file("out_allele_probs").c_str()), 0);
        EXPECT_EQ(fixture.call([](data& r) { r.output_allele_probs(); }), 1);
        EXPECT_TRUE(
            e2e::contains(fixture.out, "ERROR: Could not write the file [" + dir.file("out_allele_probs") + "]."));
    }
}

}  // namespace

// The certainty table of the consensus phasing: exact lines on a tiny
// fixture under the options that choose its sites, columns and decimals, no
// file when everyone is phase-known, and the compressed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "phasing_fixture.hpp"
#include "setup_fixture.hpp"

namespace {

// Four study individuals, the second phase-known. Labels: Panel 0 A/G,
// Panel 1 C/T, study panel G/A.
void prepare(data& run, const e2e::TempDir& dir) {
    phasing_fixture::writers(run, dir, {false, true, false, false});
    // The certainty list has no entry for the phase-known individual, so three values serve four
    // columns: {1.0, -1.0, 0.75} at site 100 prints as "1 - * 0.750", with the second column
    // filled by "-".
    const auto add = [&](long position, int type, std::vector<double> certainty) {
        snp s = setup_fixture::named_site(position, type, "A/G", "C/T", "G/A");
        s.phase_certainty = std::move(certainty);
        run.snps.emplace(position, std::move(s));
    };
    // Inside the region but outside the interval, so this site is written only when the buffer is
    // included; 1100 stays out even then.
    add(50, 2, {0.6, 0.6, 0.6});
    add(100, 2, {1.0, -1.0, 0.75});
    // Values near the ends print as whole numbers at three decimals: 0.9995 gives "1" and 0.0004
    // gives "0", while 0.5 keeps its padding as "0.500".
    add(200, 2, {0.9995, 0.0004, 0.5});
    // An empty list must still fill the line: "*" for each individual of unknown phase and "-" for
    // the phase-known one.
    add(300, 3, {});
    add(400, 1, {-1.0, 0.625, 1.0});
    add(1100, 2, {0.6, 0.6, 0.6});
}

// Returns "(none)" for an absent file, which keeps it apart from a file that exists but is empty,
// the result expected when type 2 is not written.
std::string written(data& run, const e2e::TempDir& dir, const std::string& name, int& status) {
    // The writer has to run before the file is looked for; `status` is -1 if it returned and 1 if
    // it ended the run.
    setup_fixture::printed([&] { run.output_pairwise_certainties(); }, status);
    return e2e::file_exists(dir.file(name)) ? e2e::read_file(dir.file(name)) : "(none)";
}

}  // namespace

TEST(PhasingCertaintyOutput, LinesByOptions) {
    const std::string l100 = "s100 rs100 100 A G 1 - * 0.750\n";
    const std::string l200 = "s200 rs200 200 A G 1 - 0 0.500\n";
    struct row {
        const char* name;
        void (*change)(data&);
        std::string text;
    };
    const std::vector<row> rows{
        {"typed sites of the interval", [](data&) {}, l100 + l200},
        {"-include_unphased_sites_in_output_haps: the study-only site, all \"*\" but the phase-known",
         [](data& r) { r.params.include_unphased_sites_in_output_haps = true; },
         l100 + l200 + "s300 rs300 300 G A * - * *\n"},
        {"-mc_vazuri: the imputed site too", [](data& r) { r.params.mc_vazuri = true; },
         l100 + l200 + "s400 rs400 400 A G * - 0.625 1\n"},
        {"-include_buffer_in_output: the region", [](data& r) { r.params.include_buffer_in_output = true; },
         "s50 rs50 50 A G 0.600 - 0.600 0.600\n" + l100 + l200},
        {"-outdp 1", [](data& r) { r.params.outdp = 1; },
         "s100 rs100 100 A G 1 - * 0.8\ns200 rs200 200 A G 1 - 0 0.5\n"},
        {"-nind 2: two columns", [](data& r) { r.params.nind = 2; },
         "s100 rs100 100 A G 1 -\ns200 rs200 200 A G 1 -\n"},
        {"-nind above the panel: the panel's columns", [](data& r) { r.params.nind = 9; }, l100 + l200},
        {"no -h but -g_ref: Panel 1's labels",
         [](data& r) {
             // Both changes are needed: with -h cleared and no -g_ref, the labels fall back to
             // those of the study panel, as the next row shows.
             r.params.h.clear();
             r.params.g_ref = "p1.gen";
         },
         "s100 rs100 100 C T 1 - * 0.750\ns200 rs200 200 C T 1 - 0 0.500\n"},
        {"only the study panel's labels otherwise", [](data& r) { r.params.h.clear(); },
         "s100 rs100 100 G A 1 - * 0.750\ns200 rs200 200 G A 1 - 0 0.500\n"},
        {"type 2 not written", [](data& r) { r.output_types[2] = false; }, ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        // A new run and directory for each row, so neither a changed option nor a file from an
        // earlier row can satisfy a later one.
        data run;
        prepare(run, dir);
        // Applied after `prepare`, so that each row changes a single fixture set-up.
        c.change(run);
        int status;
        EXPECT_TRUE(e2e::same_text(c.text, written(run, dir, "out_haps_confidence", status)));
        // Read only after `written` has set it; `status` has no value before that call.
        EXPECT_EQ(-1, status);
    }
}

TEST(PhasingCertaintyOutput, NoFileWithoutAnIndividualOfUnknownPhase) {
    // Two ways to have nobody of unknown phase: all four individuals known, or a panel of no
    // individuals. The sites still hold certainties in both, so it is the individuals that decide
    // whether a file is made.
    for (const bool all_known : {true, false}) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        if (all_known)
            run.phase_known_panel2.assign(4, true);
        else
            run.n_inds_panel2 = 0;
        int status;
        EXPECT_EQ("(none)", written(run, dir, "out_haps_confidence", status));
        EXPECT_EQ(-1, status);
    }
}

TEST(PhasingCertaintyOutput, CompressedWithOGz) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.params.o_gz = true;
    int status;
    EXPECT_EQ("s100 rs100 100 A G 1 - * 0.750\ns200 rs200 200 A G 1 - 0 0.500\n",
              written(run, dir, "out_haps_confidence.gz", status));
    // The compressed table replaces the plain one; it is not written beside it.
    EXPECT_FALSE(e2e::file_exists(dir.file("out_haps_confidence")));
    // The text comparison above sees decompressed lines, so the format on disk needs its own
    // check.
    EXPECT_TRUE(edits::is_gzip(dir.file("out_haps_confidence.gz")));
}

TEST(PhasingCertaintyOutput, AFileThatCannotBeCreatedEndsTheRun) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    // The directory "missing" is never created, so opening the file fails.
    run.params.o = dir.file("missing/out");
    int status;
    // Calls the writer directly because `written` discards the printed text, which is what is
    // compared here.
    const std::string out = setup_fixture::printed([&] { run.output_pairwise_certainties(); }, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: Could not open the file [" + dir.file("missing/out") + "_haps_confidence] for writing.\n\n",
              out);
}

// The accuracy block on a hand-filled site table of 100 study individuals:
// the confidence bins and cumulative columns (the worked row: 90 of 100
// genotypes in the top bin, 81 of them called right), the heading's singular
// and plural forms, the panels named, "-merge_ref_panels" and the sites that
// are not evaluated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_fixture.hpp"
#include "study_results_fixture.hpp"

namespace {

using study_results_fixture::pairs;
using study_results_fixture::run_fixture;

const std::string heading_rule = "--------------------------------";

// Builds the heading as it should be printed. The flag two switches each place where the wording
// depends on the number of tables. It follows the number announced, which can differ from the
// number shown: with merged reference panels the plural heading stands above a single table.
std::string heading(bool two, long evaluated) {
    const std::string s = two ? "s" : "";
    return "\n\n" + heading_rule + "\n Imputation accuracy assessment \n" + heading_rule + "\n\nThe table" + s +
           " below " + (two ? "are" : "is") +
           " based on an internal cross-validation that is performed during each VELTRANE2 run. For this "
           "analysis, the program masks the genotypes of one variant at a time in the study data (Panel 2) "
           "and imputes the masked genotypes by using the remaining study and reference data. The imputed "
           "genotypes are then compared with the original genotypes to produce the concordance statistics "
           "shown in the table" +
           s + ". You can learn more about this procedure and the contents of the table" + s +
           " at README.md#imputation-accuracy-assessment.\n\nIn the current analysis, VELTRANE2 masked, "
           "imputed, and evaluated " +
           std::to_string(evaluated) +
           " genotypes that were called with high confidence (maximum probability >= 0.90) in the Panel 2 "
           "input file (-g or -known_haps_g).\n";
}

// The argument is joined directly to the word "Panel", so it must bring its own space or plural
// ending: " 0" gives "Panel 0", and "s 0+1" gives "Panels 0+1".
std::string table_title(const std::string& panels) {
    return "\nWhen the masked study genotypes were imputed with reference data from Panel" + panels +
           ", the concordance between original and imputed genotypes was as follows:\n\n"
           "  Interval  #Genotypes %Concordance         Interval  %Called %Concordance\n";
}

// 90 genotypes in the top bin (10 of them certain, P = 1), 81 called
// right; 10 in bin 5 (largest probability 0.55), 6 called right.
const std::string worked_rows =
    "  [0.0-0.1]          0          0.0         [ >= 0.0]   100.0         87.0\n"
    "  [0.1-0.2]          0          0.0         [ >= 0.1]   100.0         87.0\n"
    "  [0.2-0.3]          0          0.0         [ >= 0.2]   100.0         87.0\n"
    "  [0.3-0.4]          0          0.0         [ >= 0.3]   100.0         87.0\n"
    "  [0.4-0.5]          0          0.0         [ >= 0.4]   100.0         87.0\n"
    "  [0.5-0.6]         10         60.0         [ >= 0.5]   100.0         87.0\n"
    "  [0.6-0.7]          0          0.0         [ >= 0.6]    90.0         90.0\n"
    "  [0.7-0.8]          0          0.0         [ >= 0.7]    90.0         90.0\n"
    "  [0.8-0.9]          0          0.0         [ >= 0.8]    90.0         90.0\n"
    "  [0.9-1.0]         90         90.0         [ >= 0.9]    90.0         90.0\n";

// As type 1 every genotype is imputed P0 = 1: 81 of 100 right (the calls 0).
const std::string type1_rows =
    "  [0.0-0.1]          0          0.0         [ >= 0.0]   100.0         81.0\n"
    "  [0.1-0.2]          0          0.0         [ >= 0.1]   100.0         81.0\n"
    "  [0.2-0.3]          0          0.0         [ >= 0.2]   100.0         81.0\n"
    "  [0.3-0.4]          0          0.0         [ >= 0.3]   100.0         81.0\n"
    "  [0.4-0.5]          0          0.0         [ >= 0.4]   100.0         81.0\n"
    "  [0.5-0.6]          0          0.0         [ >= 0.5]   100.0         81.0\n"
    "  [0.6-0.7]          0          0.0         [ >= 0.6]   100.0         81.0\n"
    "  [0.7-0.8]          0          0.0         [ >= 0.7]   100.0         81.0\n"
    "  [0.8-0.9]          0          0.0         [ >= 0.8]   100.0         81.0\n"
    "  [0.9-1.0]        100         81.0         [ >= 0.9]   100.0         81.0\n";

// With no genotype evaluated, the share called would be zero divided by zero and is shown as "-".
// The concordance columns show 0.0 instead.
const std::string empty_rows =
    "  [0.0-0.1]          0          0.0         [ >= 0.0]       -          0.0\n"
    "  [0.1-0.2]          0          0.0         [ >= 0.1]       -          0.0\n"
    "  [0.2-0.3]          0          0.0         [ >= 0.2]       -          0.0\n"
    "  [0.3-0.4]          0          0.0         [ >= 0.3]       -          0.0\n"
    "  [0.4-0.5]          0          0.0         [ >= 0.4]       -          0.0\n"
    "  [0.5-0.6]          0          0.0         [ >= 0.5]       -          0.0\n"
    "  [0.6-0.7]          0          0.0         [ >= 0.6]       -          0.0\n"
    "  [0.7-0.8]          0          0.0         [ >= 0.7]       -          0.0\n"
    "  [0.8-0.9]          0          0.0         [ >= 0.8]       -          0.0\n"
    "  [0.9-1.0]          0          0.0         [ >= 0.9]       -          0.0\n";

// One typed type 2 site of 100 individuals with the self-check sums above,
// plus sites that must not count: one masked in Panel 1, one outside the
// window, one of type 1.
void fill(run_fixture& f) {
    // Has to agree with the "maximum probability >= 0.90" that the expected heading spells out.
    f.run.params.call_thresh = 0.9;
    f.run.selfcheck_iterations = {10, 11};
    std::vector<std::uint8_t> calls(100);
    // Each pair holds the probabilities of genotypes 1 and 2, and genotype 0 gets the remainder.
    // {0.0, 0.0} therefore means genotype 0 with certainty, which is what every individual gets as
    // type 1.
    pairs as_type0(100), as_type1(100, {0.0, 0.0});
    for (std::size_t i = 0; i < 100; ++i) {
        if (i < 10) {
            // Certain and right: a probability of exactly 1 must fall in the top bin [0.9-1.0] and
            // not in a bin beyond it.
            calls[i] = 0, as_type0[i] = {0.0, 0.0};
        } else if (i < 81) {
            // Genotype 0 gets 1 - 0.05 = 0.95, so these 71 also land in the top bin and match
            // their call. With the ten certain ones, that makes 81 right.
            calls[i] = 0, as_type0[i] = {0.05, 0.0};
        } else if (i < 90) {
            // The same 0.95 for genotype 0, but the call is 1: nine confident mistakes. The top
            // bin then holds 90 genotypes with 81 right, or 90.0%.
            calls[i] = 1, as_type0[i] = {0.05, 0.0};
        } else if (i < 96) {
            // Genotype 1 gets 0.55 and genotype 0 only 0.45, so the best guess is 1 and matches
            // the call. These six are the right ones in bin [0.5-0.6].
            calls[i] = 1, as_type0[i] = {0.55, 0.0};
        } else {
            // The best guess is still 1, so these four are wrong. The bin has 6 of 10 right, or
            // 60.0%, and from the lowest threshold the total is 81 + 6 = 87 of 100.
            calls[i] = 2, as_type0[i] = {0.55, 0.0};
        }
    }
    const pairs none(100, {0.0, 0.0});
    // All three sites get identical calls and self-check values, but only 300 may count. If the
    // masked 320 or the outlying 520 slipped in, the heading would report more than 100 genotypes,
    // even though the percentages would stay the same.
    for (long position : {300L, 320L, 520L}) {
        snp& s = f.imputed(position, 2, none);
        run_fixture::calls(s, calls);
        f.selfcheck(s, 0, as_type0);
        f.selfcheck(s, 1, as_type1);
        if (position == 320) s.p1_masked = true;
    }
    // This site has calls but no self-check values. It lies inside the window, so its type is what
    // keeps it out of the count.
    run_fixture::calls(f.imputed(200, 1, none), calls);
}

}  // namespace

// Each row starts from the same filled table, changes a few options, and compares the printed
// block, the copy in the summary file and the output types left behind.
TEST(AccuracyAssessment, BlockByOutputTypesAndPanels) {
    struct row {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // make all their changes through the run they are given.
        void (*change)(data&);
        std::string block;
        std::vector<bool> types_after;
    };
    // The evaluated count stays at 100 even when two tables are shown, because both judge the same
    // masked genotypes. Type 0 gives the worked rows with 87.0 overall, and type 1 gives 81.0, so
    // the figures reveal which type a table was built from.
    const std::vector<row> rows{
        {"type 0 only: one table, singular words, the worked row",
         [](data& r) { r.output_types[1] = false; },
         heading(false, 100) + table_title(" 0") + worked_rows, {true, false, true, true}},
        {"types 0 and 1 from one -h file and -g_ref: Panel 0, then Panels 0+1",
         [](data& r) { r.params.g_ref = "p1.gen"; },
         heading(true, 100) + table_title(" 0") + worked_rows + table_title("s 0+1") + type1_rows,
         {true, true, true, true}},
        {"types 0 and 1 from one -h file alone: Panel 0, then Panel 1", [](data&) {},
         heading(true, 100) + table_title(" 0") + worked_rows + table_title(" 1") + type1_rows,
         {true, true, true, true}},
        {"-merge_ref_panels with two -h files: two tables announced, Panels 0+1 shown, type 0 dropped",
         [](data& r) {
             // The single table shown carries the type 1 figures under the title for Panels 0+1.
             // This is also the one row where the call itself changes the output types: type 0 is
             // on before and off after.
             r.params.merge_ref_panels = true;
             r.params.h = {"r.hap", "p1.hap"};
         },
         heading(true, 100) + table_title("s 0+1") + type1_rows, {false, true, true, true}},
        {"type 2 not written: nothing evaluated, the share called undefined",
         [](data& r) {
             // The only site that could count is of type 2, so switching that type off leaves
             // nothing to evaluate. The block is still printed, with a count of 0 and the empty
             // rows.
             r.output_types[2] = false;
             r.output_types[1] = false;
         },
         heading(false, 0) + table_title(" 0") + empty_rows, {true, false, false, true}},
        {"-mc_vazuri: no block", [](data& r) { r.params.mc_vazuri = true; }, "", {true, true, true, true}},
        {"neither type 0 nor type 1 written: no block",
         [](data& r) { r.output_types[0] = r.output_types[1] = false; }, "", {false, false, true, true}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        // A new fixture per row keeps the option changes, and the summary file read below, from
        // carrying over into the next row.
        run_fixture f(100);
        fill(f);
        c.change(f.run);
        int status;
        const std::string out = setup_fixture::printed([&] { f.run.mcmc_accuracy(); }, status);
        EXPECT_EQ(-1, status);
        EXPECT_EQ(c.block, out);
        // Closing flushes what is still buffered, so the file read on the next line holds the
        // complete text.
        f.run.summary_log.close();
        // The same block must reach both standard output and the summary file. For rows that
        // expect no block, both have to be empty.
        EXPECT_EQ(c.block, f.file("r_summary"));
        EXPECT_EQ(c.types_after, f.run.output_types);
    }
}

// Bad inputs and failing outputs, end to end on the example data: every case
// ends with status 1 and a message that names the file or the option, and
// leaves every input file as it was.
#include "input_edits.hpp"

namespace {

using edits::field_of;
using edits::files;
using edits::first_beyond;
using edits::line_of;
using edits::link_to;
using edits::none;

files example_inputs() {
    return edits::example_data({{"ref.hap", "sim_ref.hap.gz"}, {"ref.legend", "sim_ref.legend"},
                                {"study.gen", "sim_study.gen"}, {"study.sample", "sim_study.sample"}, {"gmap.txt", "sim.map"}});
}

}  // namespace

TEST(Veltrane2BadInput, EndsWithStatusOneAndKeepsTheInputs) {
    const std::string sorted = "; the file must be sorted by position.";
    const std::string not_probability = "', which is not a probability (a number from 0 to 1).";
    const std::vector<edits::bad_case> cases = {
        // Outputs that are inputs, by name, by another spelling, by link, and
        // by a derived name.
        {"-o names the study genotypes", none, {"-o", "study.gen"},
         "ERROR: The output file [study.gen] is the input file [study.gen]; choose another -o."},
        {"filtered samples over the sample file", [](files& f) { f["x_samples"] = f["study.sample"]; },
         {"-sample_g", "x_samples", "-o", "x"}, "ERROR: The output file [x_samples] is the input file [x_samples]; choose another -o."},
        {"summary linked to the map", none, {"-r", "sum"}, "ERROR: The output file [sum] is the input file [gmap.txt]; choose another -r.",
         link_to("gmap.txt", "sum")},
        {"warnings over the sample file by another spelling", none, {"-w", "./study.sample"},
         "ERROR: The output file [./study.sample] is the input file [study.sample]; choose another -w."},
        // Positions out of order, inside the region and where a reader stops.
        {"GEN lines swapped", [](files& f) { f["study.gen"] = edits::swap_lines(f["study.gen"], 10); }, {},
         "ERROR: Line 12 of the Panel 2 genotypes file [study.gen] has position 1036631, below the position 1045021 of the line before" + sorted},
        {"GEN line out of order at the region end",
         [](files& f) { f["study.gen"] = edits::swap_lines(f["study.gen"], first_beyond(f["study.gen"], 2, 1500000) - 1); },
         {"-int", "1000000", "1500000", "-buffer", "0"},
         "ERROR: Line 153 of the Panel 2 genotypes file [study.gen] has position 1499072, below the position 1511007 of the line before" + sorted},
        {"known haplotype lines swapped",
         [](files& f) {
             f["study.haps"] = edits::swap_lines(e2e::read_file(std::string(SOURCE_DIR) + "/example/data/sim_study_typed.haps"), 10);
         },
         {"-known_haps_g", "study.haps"},
         "ERROR: Line 12 of the Panel 2 haplotypes file [study.haps] has position 1036631, below the position 1045021 of the line before" + sorted},
        {"legend lines swapped", [](files& f) { f["ref.legend"] = edits::swap_lines(f["ref.legend"], 10); }, {},
         "ERROR: Line 12 of the Panel 0 legend file [ref.legend] has position"},
        {"map lines swapped", [](files& f) { f["gmap.txt"] = edits::swap_lines(f["gmap.txt"], 10); }, {},
         "ERROR: The physical positions in the genetic map file (first column) are not strictly increasing and "
         "unique, as seen from consecutive positions 1087890 and 1085890. (line 12 of the genetic map file [gmap.txt])"},
        // Lines with fewer or more fields, and fields that are not numbers or
        // not probabilities.
        {"GEN line with a missing field", field_of("study.gen", 5, 7, ""), {},
         "ERROR: Line 6 of the Panel 2 genotypes file [study.gen] has 184 fields, but its first line has 185."},
        {"GEN line with an extra field", line_of("study.gen", 5, [](std::string l) { return l + " 0"; }), {},
         "ERROR: Line 6 of the Panel 2 genotypes file [study.gen] has 186 fields, but its first line has 185."},
        {"GEN position not a number", field_of("study.gen", 5, 2, "10x"), {},
         "ERROR: Field 3 on line 6 of the Panel 2 genotypes file [study.gen] is '10x', which is not a whole number."},
        {"GEN probability nan", field_of("study.gen", 5, 6, "nan"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is 'nan', which is not a number."},
        {"GEN probability inf", field_of("study.gen", 5, 6, "inf"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is 'inf', which is not a number."},
        {"GEN probability negative", field_of("study.gen", 5, 6, "-0.1"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is '-0.1" + not_probability},
        {"GEN probability above 1", field_of("study.gen", 5, 6, "1.5"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is '1.5" + not_probability},
        {"legend line without its a1", field_of("ref.legend", 20, 3, ""), {},
         "ERROR: Line 21 of the Panel 0 legend file [ref.legend] has 3 fields, but its first line has 4."},
        {"map genetic position nan", field_of("gmap.txt", 5, 2, "nan"), {},
         "ERROR: Field 3 on line 6 of the genetic map file [gmap.txt] is 'nan', which is not a number."},
        {"map without data lines", [](files& f) { f["gmap.txt"] = edits::head(f["gmap.txt"], 1); }, {},
         "ERROR: The genetic map file [gmap.txt] has no data lines."},
        // Sample files.
        {"sample file without individuals", [](files& f) { f["study.sample"] = edits::head(f["study.sample"], 2); }, {},
         "ERROR: The sample file [study.sample] lists no individuals after its two header lines."},
        {"sample file one individual short", [](files& f) { f["study.sample"] = edits::head(f["study.sample"], 61); }, {},
         "ERROR: The number of individuals in the Panel 2 genotypes file (60) does not match the number of "
         "individuals in the sample file (59)."},
        // Numeric options.
        {"-int abc def", none, {"-int", "abc", "def"},
         "ERROR: The value [abc] of the command-line option -int is not a number.\n\n\n"
         "ERROR: The value [def] of the command-line option -int is not a number."},
        {"-buffer abc", none, {"-buffer", "abc"}, "ERROR: The value [abc] of the command-line option -buffer is not a number."},
        {"-k 3x", none, {"-k", "3x"}, "ERROR: The value [3x] of the command-line option -k is not a whole number."},
        {"-iter beyond an int", none, {"-iter", "9999999999"},
         "ERROR: The value [9999999999] of the command-line option -iter is not a whole number."},
        {"-seed abc", none, {"-seed", "abc"}, "ERROR: The value [abc] of the command-line option -seed is not a whole number."},
        {"-seed -5", none, {"-seed", "-5"}, "ERROR: The following command-line options were not recognized:\n1. <-5>\n"},
        {"-Ne above its range", none, {"-Ne", "30001"}, "Ne needs to be set in range (0, 30000)"},
        // Failing outputs.
        {"summary on a full disk", none, {"-r", "full"}, "ERROR: Could not write the summary file [full].",
         link_to("/dev/full", "full")},
        {"warnings on a full disk", [](files& f) { f["study.gen"] = edits::set_line(f["study.gen"], 6, edits::get_line(f["study.gen"], 5)); },
         {"-w", "full"}, "ERROR: Could not write the warnings file [full].", link_to("/dev/full", "full")},
        {"filtered samples on a full disk", none, {}, "ERROR: Could not write the filtered sample file [out_samples].",
         link_to("/dev/full", "out_samples")},
    };
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-g", "study.gen", "-sample_g", "study.sample", "-h", "ref.hap", "-l", "ref.legend", "-m",
                          "gmap.txt", "-int", "1000000", "2500000", "-seed", "7", "-o", "out"},
                         cases);
}

// Standard output carries the run's report: when it cannot be written the run
// fails.
TEST(Veltrane2BadInput, FullStandardOutputFails) {
    const e2e::Result r = edits::run_with_full_stdout(PROGRAM_PATH, example_inputs(),
                                                      "-g study.gen -sample_g study.sample -h ref.hap -l ref.legend -m gmap.txt "
                                                      "-int 1000000 2500000 -seed 7 -o out");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(e2e::contains(r.err, "ERROR: Could not write the standard output."));
}

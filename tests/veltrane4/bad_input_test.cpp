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
                                {"study.haps", "sim_study_typed.haps"}, {"gmap.txt", "sim.map"}});
}

}  // namespace

TEST(Veltrane4BadInput, EndsWithStatusOneAndKeepsTheInputs) {
    const std::string sorted = "; the file must be sorted by position";
    const std::vector<edits::bad_case> cases = {
        // Outputs that are inputs, by name, by another spelling, by link, and
        // by a derived name.
        {"-outhaps over the reference haplotypes", none, {"-o", "./ref", "-outhaps"},
         "ERROR : the output file [./ref.hap] is the input file [ref.hap]; choose another -o"},
        {"-outped .map over the genetic map", [](files& f) { f["out.map"] = f["gmap.txt"]; },
         {"-m", "out.map", "-outped"}, "ERROR : the output file [out.map] is the input file [out.map]"},
        {"output linked to the study file", none, {"-o", "link"}, "ERROR : the output file [link.gen] is the input file [study.haps]",
         link_to("study.haps", "link.gen")},
        // Positions out of order, inside the region and where a reader stops.
        {"study lines swapped", [](files& f) { f["study.haps"] = edits::swap_lines(f["study.haps"], 10); }, {},
         "ERROR : line 12 of the file [study.haps] has position 1036631, below the position 1045021 of the line before" + sorted},
        {"study line out of order at the region end",
         [](files& f) { f["study.haps"] = edits::swap_lines(f["study.haps"], first_beyond(f["study.haps"], 2, 1500000) - 1); },
         {"-int", "1000000", "1500000", "-buffer", "0"}, "ERROR : line 153 of the file [study.haps] has position 1499072, below the position 1511007"},
        {"legend lines swapped", [](files& f) { f["ref.legend"] = edits::swap_lines(f["ref.legend"], 10); }, {},
         "ERROR : line 12 of the file [ref.legend] has position"},
        {"legend line out of order at the region end",
         [](files& f) { f["ref.legend"] = edits::swap_lines(f["ref.legend"], first_beyond(f["ref.legend"], 1, 1500000) - 1); },
         {"-int", "1000000", "1500000", "-buffer", "0"},
         "ERROR : line 480 of the file [ref.legend] has position 1499731, below the position 1502189"},
        {"map lines swapped", [](files& f) { f["gmap.txt"] = edits::swap_lines(f["gmap.txt"], 10); }, {},
         "ERROR: The physical positions in the genetic map file (first column) are not strictly increasing and "
         "unique, as seen from consecutive positions 1087890 and 1085890. (line 12 of the file [gmap.txt])"},
        {"strand file out of order", [](files& f) { f["strand"] = "1005668 +\n1002343 -\n"; }, {"-strand", "strand"},
         "ERROR : line 2 of the file [strand] has position 1002343, below the position 1005668 of the line before" + sorted},
        // Lines with fewer or more fields, and fields that are not numbers.
        {"legend line without its a1", field_of("ref.legend", 20, 3, ""), {},
         "ERROR : line 21 of the file [ref.legend] has 3 fields, but its first data line has 4"},
        {"legend line with a fifth field", line_of("ref.legend", 20, [](std::string l) { return l + " x"; }), {},
         "ERROR : line 21 of the file [ref.legend] has 5 fields, but its first data line has 4"},
        {"legend position not a number", field_of("ref.legend", 20, 1, "10x0"), {},
         "ERROR : field 2 on line 21 of the file [ref.legend] is [10x0], which is not a position"},
        {"reference line with an extra code", line_of("ref.hap", 3, [](std::string l) { return l + " 1"; }), {},
         "ERROR : line 4 of the file [ref.hap] has more than the 200 haplotype codes of the file's first line"},
        {"study line with an extra code", line_of("study.haps", 3, [](std::string l) { return l + " 1"; }), {},
         "ERROR : line 4 of the file [study.haps] has more than the 120 haplotype codes of the file's first line"},
        {"study line with a missing code", line_of("study.haps", 3, [](std::string l) { return l.substr(0, l.size() - 2); }), {},
         "Encountered unexpected allele (end of line) at position 1017274 (line 4 of the file [study.haps])"},
        {"study position with a sign", field_of("study.haps", 3, 2, "+1017274"), {},
         "ERROR : field 3 on line 4 of the file [study.haps] is [+1017274], which is not a position in plain decimal"},
        {"map line with a fourth field", line_of("gmap.txt", 5, [](std::string l) { return l + " 0"; }), {},
         "ERROR : line 6 of the file [gmap.txt] has 4 fields, but its first data line has 3"},
        {"map genetic position nan", field_of("gmap.txt", 5, 2, "nan"), {},
         "ERROR : field 3 on line 6 of the file [gmap.txt] is [nan], which is not a number"},
        {"map genetic position inf", field_of("gmap.txt", 5, 2, "inf"), {},
         "ERROR : field 3 on line 6 of the file [gmap.txt] is [inf], which is not a number"},
        {"map without data lines", [](files& f) { f["gmap.txt"] = edits::head(f["gmap.txt"], 1); }, {},
         "ERROR : the genetic map file [gmap.txt] has no data lines"},
        // Numeric options.
        {"-int abc def", none, {"-int", "abc", "def"}, "ERROR : the value [abc] of the option -int is not a number"},
        {"-int start after end", none, {"-int", "2000000", "1000000"},
         "ERROR : the -int values must be two positions from 0 upward, the start not after the end"},
        {"-buffer abc", none, {"-buffer", "abc"}, "ERROR : the value [abc] of the option -buffer is not a number"},
        {"-buffer negative", none, {"-buffer", "-5"}, "ERROR : the -buffer value must not be negative"},
        {"-Ne 0", none, {"-Ne", "0"}, "ERROR : the -Ne value must be a number above 0"},
        {"-Ne nan", none, {"-Ne", "nan"}, "ERROR : the value [nan] of the option -Ne is not a number"},
        {"-Ne beyond a float", none, {"-Ne", "1e300"}, "ERROR : the value [1e300] of the option -Ne is out of range"},
        {"-nind 2.5", none, {"-nind", "2.5"}, "ERROR : the value [2.5] of the option -nind is not a whole number"},
        {"-nind negative", none, {"-nind", "-2"}, "ERROR : the -nind value must not be negative"},
        {"-nind above the study", none, {"-nind", "121"}, "ERROR : the -nind value 121 is above the 120 study haplotypes"},
        {"-theta 0.5x", none, {"-theta", "0.5x"}, "ERROR : the value [0.5x] of the option -theta is not a number"},
        {"-epsilon 0", none, {"-epsilon", "0"}, "ERROR : the -epsilon value must be at least 1e-100"},
        {"-epsilon 1e-180", none, {"-epsilon", "1e-180"}, "ERROR : the -epsilon value must be at least 1e-100"},
        {"-chr negative", none, {"-chr", "-1"}, "ERROR : the -chr value must not be negative"},
        // Failing outputs, plain and compressed.
        {"GEN output on a full disk", none, {"-o", "full"}, "ERROR : cannot write the output file [full.gen]",
         link_to("/dev/full", "full.gen")},
        {"gzip GEN output on a full disk", none, {"-o", "full", "-o_gz"}, "ERROR : cannot write the output file [full.gen.gz]",
         link_to("/dev/full", "full.gen.gz")},
        // Faults of this program's own inputs.
        {"odd number of study haplotype columns",
         [](files& f) {
             auto all = edits::lines(f["study.haps"]);
             for (auto& l : all) l = l.substr(0, l.size() - 2);
             f["study.haps"] = edits::join(all);
         },
         {}, "ERROR : the study haplotype file [study.haps] has 119 haplotype columns on its first line; it needs two per individual"},
        {"include line without a position", [](files& f) { f["include"] = "1 rs1002 0 1002343\n1 rs1004 0.1 x1005668\n"; },
         {"-include", "include"}, "ERROR : field 4 on line 2 of the file [include] is [x1005668], which is not a position"},
        {"include line too short", [](files& f) { f["include"] = "1 rs1002 0 1002343\n1005668\n"; },
         {"-include", "include"}, "ERROR : line 2 of the file [include] has 1 fields, but its first data line has 4"},
        {"unprintable study code", line_of("study.haps", 3, [](std::string l) { l[l.size() - 1] = '\x01'; return l; }), {},
         "Encountered unexpected allele (\\x01) at position 1017274 (line 4 of the file [study.haps])"},
        {"unprintable reference code", line_of("ref.hap", 2, [](std::string l) { l[0] = '\x7f'; return l; }), {},
         "Encountered unexpected allele (\\x7f) at position"},
        // A ".gz" name over plain text, and a gzip stream cut short.
        {"plain reference haplotypes named .gz", [](files& f) { f["plain.hap.gz"] = f["ref.hap"]; },
         {"-h", "plain.hap.gz"}, "ERROR : cannot read the file [plain.hap.gz]: it is not in gzip format"},
        {"reference haplotypes cut short",
         [](files& f) {
             const std::string z = e2e::gzip_bytes(f["ref.hap"]);
             f["cut.hap.gz"] = z.substr(0, z.size() / 2);
         },
         {"-h", "cut.hap.gz"}, "ERROR : cannot read the file [cut.hap.gz]: the gzip data end before the end of the stream"},
    };
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt", "-no_maf_align",
                          "-int", "1000000", "2500000", "-o", "out"},
                         cases);
}

// The console report is the only log of a run: when it cannot be written the
// run fails.
TEST(Veltrane4BadInput, FullStandardOutputFails) {
    const e2e::Result r = edits::run_with_full_stdout(PROGRAM_PATH, example_inputs(),
                                                      "-h ref.hap -l ref.legend -g study.haps -m gmap.txt -no_maf_align "
                                                      "-int 1000000 2500000 -o out");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(e2e::contains(r.err, "ERROR : cannot write the standard output"));
}

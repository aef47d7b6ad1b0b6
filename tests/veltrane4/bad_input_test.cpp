// Bad inputs and failing outputs, end to end on the example data: every case
// ends with status 1 and a message that names the file or the option, and
// leaves every input file as it was.
#include "input_edits.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

using edits::field_of;
using edits::files;
using edits::first_beyond;
using edits::line_of;
using edits::link_to;
using edits::none;

using e2e::bzip2_bytes;

// Fields k and k + 1 of line i of `file` replaced by the one field `pair`
// (two codes written as one genotype, "0/1" or "0|1").
edits::edit pair_of(const char* file, std::size_t i, std::size_t k, const std::string& pair) {
    return line_of(file, i, [=](std::string line) {
        std::vector<std::string> f = edits::fields_of(line);
        f.at(k) = pair;
        f.erase(f.begin() + static_cast<long>(k) + 1);
        std::string out;
        for (const auto& x : f) out += (out.empty() ? "" : " ") + x;
        return out;
    });
}

// Character `offset` of line i of `file` set to `c`.
edits::edit character_of(const char* file, std::size_t i, std::size_t offset, char c) {
    // One character is overwritten in place, so the line keeps its length and the codes after it
    // keep their places. Offsets count from 0 and the messages from 1: offset 38 on a study line
    // is reported as character 39, the separator between columns 12 and 13. An offset beyond the
    // line makes at() throw.
    return line_of(file, i, [=](std::string line) {
        line.at(offset) = c;
        return line;
    });
}

// `text` with every line feed turned into a carriage return.
std::string cr_ends(std::string text) {
    // No line feed is left, so a reader that splits at line feeds would see the whole file as one
    // line. The parameter is a copy, so the caller's text stays as it was.
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

// In each pair the first name is the one the file gets in the test directory, the second the
// example file it comes from. The reference haplotypes come from a compressed file but are held as
// plain text under ref.hap: the cases edit their lines, compress them where they need to, and copy
// them to a .gz name to have them refused as not gzip.
files example_inputs() {
    return edits::example_data({{"ref.hap", "sim_ref.hap.gz"}, {"ref.legend", "sim_ref.legend"},
                                {"study.haps", "sim_study_typed.haps"}, {"gmap.txt", "sim.map"}});
}

}  // namespace

TEST(Veltrane4BadInput, EndsWithStatusOneAndKeepsTheInputs) {
    // The strings from here on are tails that several expected messages share. This one brings no
    // blank of its own, so the text before it has to end in one; the others start with their own
    // separator.
    const std::string chromosomes =
        "(positions that fall back may mean that the file holds more than one chromosome: convert one chromosome per "
        "file, as docs/vcf.md shows)";
    // Used for the study, legend and strand files. The genetic map has its own wording, which asks
    // for strictly increasing and unique positions, so the map cases append the chromosome hint
    // alone.
    const std::string sorted = "; the file must be sorted by position " + chromosomes;
    // For reference codes only. The study haplotypes also take a 9, which reads as 1, so the study
    // cases spell out their own rule.
    const std::string reference_rule =
        ": a haplotype code must be 0 or 1, so the reference panel must be phased with no missing calls";
    // Shared by the map with no data line and the maps left with one point: a rate needs the
    // distance between two points.
    const std::string two_points = "; a genetic map needs at least 2 points to give recombination rates";
    // A region whose buffer ends at 1550000, near the middle of the files.
    const std::vector<std::string> early_end = {"-int", "1000000", "1300000"};
    // The first list is taken by value, so early_end itself stays unchanged for the other cases
    // that use it. The words of b come last.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Follows the option and the kind of file in the message, and is the same for a plain and a
    // compressed file. The doubled backslashes stand for single ones in the tr command that the
    // program prints.
    const std::string cr_refusal =
        " has lines that end in a carriage return alone (CR), not in a line feed (LF) or in CR LF; veltrane4 would "
        "read it as one long line: convert its line ends to line feeds first (tr '\\r' '\\n' < old > new does it)";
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
         {"-int", "1000000", "1500000", "-buffer", "0"},
         "ERROR : line 153 of the file [study.haps] has position 1499072, below the position 1511007 of the line before" + sorted},
        {"legend lines swapped", [](files& f) { f["ref.legend"] = edits::swap_lines(f["ref.legend"], 10); }, {},
         "ERROR : line 12 of the file [ref.legend] has position 1015133, below the position 1015376 of the line before" + sorted},
        {"legend line out of order at the region end",
         [](files& f) { f["ref.legend"] = edits::swap_lines(f["ref.legend"], first_beyond(f["ref.legend"], 1, 1500000) - 1); },
         {"-int", "1000000", "1500000", "-buffer", "0"},
         "ERROR : line 480 of the file [ref.legend] has position 1499731, below the position 1502189 of the line before" + sorted},
        {"map lines swapped", [](files& f) { f["gmap.txt"] = edits::swap_lines(f["gmap.txt"], 10); }, {},
         "ERROR: The physical positions in the genetic map file (first column) are not strictly increasing and "
         "unique, as seen from consecutive positions 1087890 and 1085890. (line 12 of the file [gmap.txt]) " + chromosomes},
        // A second chromosome's map after the first: positions start again.
        {"map of two chromosomes",
         [](files& f) { f["gmap.txt"] += edits::lines(f["gmap.txt"]).at(1) + "\n"; }, {"-int", "1000000", "2500000", "-buffer", "5000"},
         "consecutive positions 2500000 and 1000000. (line 169 of the file [gmap.txt]) " + chromosomes},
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
         "Encountered unexpected allele (end of line) at position 1017274 (line 4, column 125 of the file [study.haps]): "
         "the line has 119 haplotype codes, the file's first line has 120"},
        {"study position with a sign", field_of("study.haps", 3, 2, "+1017274"), {},
         "ERROR : field 3 on line 4 of the file [study.haps] is [+1017274], which is not a position in plain decimal"},
        {"map line with a fourth field", line_of("gmap.txt", 5, [](std::string l) { return l + " 0"; }), {},
         "ERROR : line 6 of the file [gmap.txt] has 4 fields, but its first data line has 3"},
        {"map genetic position nan", field_of("gmap.txt", 5, 2, "nan"), {},
         "ERROR : field 3 on line 6 of the file [gmap.txt] is [nan], which is not a number"},
        {"map genetic position inf", field_of("gmap.txt", 5, 2, "inf"), {},
         "ERROR : field 3 on line 6 of the file [gmap.txt] is [inf], which is not a number"},
        {"map without data lines", [](files& f) { f["gmap.txt"] = edits::head(f["gmap.txt"], 1); }, {},
         "ERROR : the genetic map file [gmap.txt] has no data lines" + two_points},
        // One point gives no recombination rate: refused inside the region,
        // and beyond it, where the reader stops after that point.
        {"map of one point", [](files& f) { f["gmap.txt"] = "position rate cM\n1500000 0.5 0.25\n"; }, {},
         "ERROR : the genetic map file [gmap.txt] holds 1 point after its header line" + two_points},
        {"map of one point beyond the region", [](files& f) { f["gmap.txt"] = "position rate cM\n9000000 0.5 4.5\n"; }, {},
         "ERROR : the genetic map file [gmap.txt] holds 1 point after its header line" + two_points},
        // A map without its header line: the first point is read as the
        // header (a warning says so), one point is left.
        {"map of two points without a header",
         [](files& f) { f["gmap.txt"] = "1000000 0.5 0.0\n2000000 0.5 0.5\n"; }, {},
         "it is read as the header line, so the point it holds is not used. If it is a point, give the map a header "
         "line (position rate cM) before it\nERROR : the genetic map file [gmap.txt] holds 1 point after its header "
         "line" + two_points},
        // Numeric options.
        {"-int abc def", none, {"-int", "abc", "def"}, "ERROR : the value [abc] of the option -int is not a number"},
        {"-int with a fraction", none, {"-int", "1000000.5", "1300000"},
         "ERROR : the value [1000000.5] of the option -int is not a whole number"},
        {"-int end with a fraction", none, {"-int", "1000000", "1300000.9"},
         "ERROR : the value [1300000.9] of the option -int is not a whole number"},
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
             // Dropping the last two characters takes one blank and one code off every line, so
             // 120 codes become 119. All lines shrink alike and still agree with the first one,
             // which leaves the odd count as the fault to report. The loop takes each line by
             // reference so that the cut reaches join.
             auto all = edits::lines(f["study.haps"]);
             for (auto& l : all) l = l.substr(0, l.size() - 2);
             f["study.haps"] = edits::join(all);
         },
         {}, "ERROR : the study haplotype file [study.haps] has 119 haplotype columns on its first line; it needs two per individual"},
        {"reference panel without haplotypes", [](files& f) { f["ref.hap"] = "\n"; }, {},
         "ERROR : the reference haplotype file [ref.hap] has no haplotype codes on its first line; the reference panel "
         "has 0 haplotypes"},
        {"include line without a position", [](files& f) { f["include"] = "1 rs1002 0 1002343\n1 rs1004 0.1 x1005668\n"; },
         {"-include", "include"}, "ERROR : field 4 on line 2 of the file [include] is [x1005668], which is not a position"},
        {"include line too short", [](files& f) { f["include"] = "1 rs1002 0 1002343\n1005668\n"; },
         {"-include", "include"}, "ERROR : line 2 of the file [include] has 1 fields, but its first data line has 4"},
        {"unprintable study code", line_of("study.haps", 3, [](std::string l) { l[l.size() - 1] = '\x01'; return l; }), {},
         "Encountered unexpected allele (\\x01) at position 1017274 (line 4, column 125 of the file [study.haps])"},
        {"unprintable reference code", line_of("ref.hap", 2, [](std::string l) { l[0] = '\x7f'; return l; }), {},
         "Encountered unexpected allele (\\x7f) at position 1004452 (line 3, column 1 of the file [ref.hap])" +
             reference_rule},
        {"binary bytes in a position", field_of("study.haps", 3, 2, "10\x01\xfe"), {},
         "ERROR : field 3 on line 4 of the file [study.haps] is [10\\x01\\xfe], which is not a position in plain decimal"},
        // Codes of a panel that is not phased or has missing calls: the code
        // is named whole, with its line and column.
        {"unphased reference codes", field_of("ref.hap", 2, 2, "0*"), {},
         "Encountered unexpected allele (0*) at position 1004452 (line 3, column 3 of the file [ref.hap])" + reference_rule},
        {"unphased reference code at the line end", field_of("ref.hap", 2, 199, "1*"), {},
         "Encountered unexpected allele (1*) at position 1004452 (line 3, column 200 of the file [ref.hap])" + reference_rule},
        {"missing reference call", field_of("ref.hap", 2, 6, "?"), {},
         "Encountered unexpected allele (?) at position 1004452 (line 3, column 7 of the file [ref.hap])" + reference_rule},
        {"reference genotype written unphased", field_of("ref.hap", 2, 0, "0/1"), {},
         "Encountered unexpected allele (0/1) at position 1004452 (line 3, column 1 of the file [ref.hap])" + reference_rule},
        {"unphased study codes", field_of("study.haps", 3, 7, "1*"), {},
         "Encountered unexpected allele (1*) at position 1017274 (line 4, column 8 of the file [study.haps]): a haplotype "
         "code must be 0 or 1 (9 reads as 1), so the study haplotypes must be phased with no missing calls"},
        {"reference line with one code missing", line_of("ref.hap", 2, [](std::string l) { return l.substr(0, 10); }), {},
         "Encountered unexpected allele (end of line) at position 1004452 (line 3, column 6 of the file [ref.hap]): the "
         "line has 5 haplotype codes, the file's first line has 200"},
        // Only a blank or a tab separates two codes (or two fields of a line
        // read by character place): a genotype written 0/1 or 0|1, and a
        // separator that is another character, are refused, with the line
        // and the column.
        {"study genotype written 0/1", pair_of("study.haps", 3, 11, "0/1"), {},
         "Encountered unexpected allele (0/1) at position 1017274 (line 4, column 12 of the file [study.haps]): a "
         "haplotype code must be 0 or 1 (9 reads as 1), so the study haplotypes must be phased with no missing calls"},
        {"study genotype written 1|0", pair_of("study.haps", 3, 11, "1|0"), {},
         "Encountered unexpected allele (1|0) at position 1017274 (line 4, column 12 of the file [study.haps]): codes "
         "are separated by one blank or tab, not by |; a haplotype code must be 0 or 1 (9 reads as 1)"},
        {"reference genotype written 0|0", pair_of("ref.hap", 2, 4, "0|0"), {},
         "Encountered unexpected allele (0|0) at position 1004452 (line 3, column 5 of the file [ref.hap]): codes are "
         "separated by one blank or tab, not by |; a haplotype code must be 0 or 1"},
        {"binary byte between two study codes", character_of("study.haps", 3, 38, '\x01'), {},
         "Encountered unexpected allele (0\\x010) at position 1017274 (line 4, column 12 of the file [study.haps])"},
        {"form feed between two study codes", character_of("study.haps", 3, 38, '\f'), {},
         "ERROR : line 4 of the file [study.haps] has the character \\x0c between columns 12 and 13 (character 39): "
         "fields are separated by blanks or tabs only"},
        {"vertical tab after the study site's identifier", character_of("study.haps", 3, 5, '\v'), {},
         "ERROR : line 4 of the file [study.haps] has the character \\x0b between columns 1 and 2 (character 6): "
         "fields are separated by blanks or tabs only"},
        {"carriage return between two reference codes", character_of("ref.hap", 2, 1, '\r'), {},
         "ERROR : line 3 of the file [ref.hap] has the character \\x0d between columns 1 and 2 (character 2): fields "
         "are separated by blanks or tabs only"},
        // A form feed after the last code is no line end.
        {"form feed after the last study code", line_of("study.haps", 3, [](std::string l) { return l + "\f"; }), {},
         "ERROR : line 4 of the file [study.haps] has the character \\x0c after column 125 (character 265): fields "
         "are separated by blanks or tabs only"},
        {"form feed after the last reference code", line_of("ref.hap", 2, [](std::string l) { return l + " \f"; }), {},
         "ERROR : line 3 of the file [ref.hap] has the character \\x0c after column 200 (character 401): fields are "
         "separated by blanks or tabs only"},
        // Faults among the five leading fields of a study line, named where
        // they are (the codes after them would be read one place off).
        {"study line starting with a blank", line_of("study.haps", 3, [](std::string l) { return " " + l; }), {},
         "ERROR : line 4 of the file [study.haps] starts with a blank (character 1) before its first field: codes "
         "are read by their place in the line, so a line starts with its first field and fields are separated by "
         "exactly one blank or tab"},
        {"two separators between the study identifiers",
         line_of("study.haps", 3, [](std::string l) { return l.insert(6, "\t"); }), {},
         "ERROR : line 4 of the file [study.haps] has two separators between columns 1 and 2 (the second, a tab, at "
         "character 7): codes are read by their place in the line"},
        {"carriage return after the blank after the study site's identifier",
         line_of("study.haps", 3, [](std::string l) { return l.insert(6, "\r"); }), {},
         "ERROR : line 4 of the file [study.haps] has the character \\x0d between columns 1 and 2 (character 7): "
         "fields are separated by blanks or tabs only"},
        {"carriage return inside the study site's identifier",
         line_of("study.haps", 3, [](std::string l) { return l.insert(2, "\r"); }), {},
         "ERROR : line 4 of the file [study.haps] has the character \\x0d between columns 1 and 2 (character 3): "
         "fields are separated by blanks or tabs only"},
        {"non-breaking space between the study alleles",
         line_of("study.haps", 3, [](std::string l) { return l.replace(22, 1, "\xc2\xa0"); }), {},
         "ERROR : line 4 of the file [study.haps] has a non-breaking space in column 4 (character 23): fields are "
         "separated by blanks or tabs only, and a non-breaking space is neither, so it joins the fields on each side "
         "of it into one"},
        {"non-breaking space between the study identifiers",
         line_of("study.haps", 3, [](std::string l) { return l.replace(5, 1, "\xc2\xa0"); }), {},
         "ERROR : line 4 of the file [study.haps] has a non-breaking space in column 1 (character 6)"},
        // Codes in place as fields, but two blanks between two of them: the
        // character at the code's place is shown.
        {"reference codes two blanks apart", line_of("ref.hap", 2, [](std::string l) { return l.replace(1, 1, "  "); }),
         {},
         "Encountered unexpected allele ( ) at position 1004452 (line 3, character 3 of the file [ref.hap]): codes are "
         "read by their place in the line, so the fields must be separated by exactly one blank or tab"},
        // Lines that end in a carriage return alone would read as one line,
        // plain or compressed.
        {"study haplotypes with CR line ends", [](files& f) { f["study.haps"] = cr_ends(f["study.haps"]); }, {},
         "ERROR : the file [study.haps] given as -g (phased study haplotypes, HAPS)" + cr_refusal},
        {"gzip legend with CR line ends", [](files& f) { f["cr.legend.gz"] = e2e::gzip_bytes(cr_ends(f["ref.legend"])); },
         {"-l", "cr.legend.gz"}, "ERROR : the file [cr.legend.gz] given as -l (reference legend)" + cr_refusal},
        // A ".gz" name over plain text, and a gzip stream cut short.
        {"plain reference haplotypes named .gz", [](files& f) { f["plain.hap.gz"] = f["ref.hap"]; },
         {"-h", "plain.hap.gz"}, "ERROR : cannot read the file [plain.hap.gz]: it is not in gzip format"},
        {"reference haplotypes cut short",
         [](files& f) {
             // The first half of the compressed bytes keeps the gzip start, so the file passes as
             // gzip and the fault shows when the data run out. The edit adds a new file, and -h
             // points the run at it.
             const std::string z = e2e::gzip_bytes(f["ref.hap"]);
             f["cut.hap.gz"] = z.substr(0, z.size() / 2);
         },
         {"-h", "cut.hap.gz"}, "ERROR : cannot read the file [cut.hap.gz]: the gzip data end before the end of the stream"},
        // A legend that lost its header line, and a HAP file and legend that
        // no longer pair line by line, with a region that ends long before
        // the files do: the rows past it are paired too.
        {"legend without its header line", [](files& f) { f["ref.legend"] = edits::drop_line(f["ref.legend"], 0); },
         early_end,
         "ERROR : the legend file [ref.legend] has no header line: its first line, [rs1001 1001207 A G], reads as a "
         "site (its second field, 1001207, is a position where the header has \"position\"); a legend starts with a "
         "header line (id position a0 a1) before its rows, so add one"},
        {"reference line lost in the region", [](files& f) { f["ref.hap"] = edits::drop_line(f["ref.hap"], 99); },
         early_end,
         "ERROR : the legend file [ref.legend] has more sites than the reference haplotype file [ref.hap], which ends "
         "after 1499 lines"},
        {"reference panel of 1000 lines", [](files& f) { f["ref.hap"] = edits::head(f["ref.hap"], 1000); }, early_end,
         "ERROR : the legend file [ref.legend] has more sites than the reference haplotype file [ref.hap], which ends "
         "after 1000 lines"},
        {"reference panel of 1505 lines",
         [](files& f) { f["ref.hap"] += edits::head(f["ref.hap"], 5); }, early_end,
         "ERROR : the reference haplotype file [ref.hap] has more lines than the legend file [ref.legend] has sites "
         "(line 1501 has no legend line)"},
        {"legend row lost past the region", [](files& f) { f["ref.legend"] = edits::drop_line(f["ref.legend"], 1400); },
         early_end,
         "ERROR : the reference haplotype file [ref.hap] has more lines than the legend file [ref.legend] has sites "
         "(line 1500 has no legend line)"},
        {"reference line emptied past the region",
         [](files& f) { f["ref.hap"] = edits::set_line(f["ref.hap"], 1399, ""); }, early_end,
         "ERROR : line 1400 of the file [ref.hap] is blank, but haplotype lines follow it; every legend line needs its "
         "haplotype line"},
        {"reference haplotypes cut short past the region",
         [](files& f) {
             // Just the last 100 bytes go, so the damage lies past the short region. The run has
             // to read on to the end of the stream to notice it.
             const std::string z = e2e::gzip_bytes(f["ref.hap"]);
             f["cut.hap.gz"] = z.substr(0, z.size() - 100);
         },
         with(early_end, {"-h", "cut.hap.gz"}),
         "ERROR : cannot read the file [cut.hap.gz]: the gzip data end before the end of the stream"},
    };
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt", "-no_maf_align",
                          "-int", "1000000", "2500000", "-o", "out"},
                         cases);
}

// Faults of the command line, of the outputs and of the kind of an input
// file are found at start-up: the run stops before it reads any panel.
TEST(Veltrane4BadInput, StartUpFaultsStopBeforeAnyPanelIsRead) {
    // A meta line and a column line without a single record: the kind of the file is told by its
    // first line, so no data are needed.
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n";
    // Gives an edit that adds the VCF under the given name, compressed when gz is set. Both
    // lambdas hold copies, since the edit runs after this call is over; the name is a string
    // literal, so copying its pointer is enough.
    auto add_vcf = [vcf](const char* name, bool gz) {
        return [=](files& f) { f[name] = gz ? e2e::gzip_bytes(vcf) : vcf; };
    };
    // Gives a preparing step that puts a directory where the run expects a file. The inner lambda
    // returns nothing, as ASSERT_EQ requires of the function it stands in.
    auto make_dir = [](const std::string& name) {
        return [=](const e2e::TempDir& d) { ASSERT_EQ(0, mkdir(d.file(name).c_str(), 0755)); };
    };
    // Kept apart from the hint below because the BCF messages and the #CHROM message end in the
    // same words.
    const std::string not_read = "; veltrane4 does not read VCF or BCF: convert it first as docs/vcf.md shows";
    // Quotes the start of the recognised line. The gzip and bzip2 cases expect the same text, so
    // the program has to look at the decompressed start of such a file, not at its raw bytes.
    const std::string vcf_hint = " is a VCF file (its first line starts with \"##fileformat=VCF\")" + not_read;
    // The first bytes of a BCF file: magic, version 2.2, then binary data.
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00\xff\xfe\x01", 12);
    // Takes the bytes as a std::string with its own length, so the zero bytes of the binary data
    // are carried along with the rest.
    auto add = [](const char* name, std::string bytes) { return [=](files& f) { f[name] = bytes; }; };
    // Not const, because the loop after the table sets stops_before in each case. The messages
    // about outputs name the final file with its suffix, not the -o value: -o nodir/out is
    // reported as nodir/out.gen, and -outhaps with -o_gz as out.hap.gz.
    std::vector<edits::bad_case> cases = {
        // Outputs that cannot be created: found before the work, not after it.
        {"output directory missing", none, {"-o", "nodir/out"},
         "ERROR : the output file [nodir/out.gen] cannot be created: the directory [nodir] does not exist; check -o"},
        {"output name is a directory", none, {}, "ERROR : the output file [out.gen] is a directory; check -o",
         make_dir("out.gen")},
        {"compressed haplotype output is a directory", none, {"-outhaps", "-o_gz"},
         "ERROR : the output file [out.hap.gz] is a directory; check -o", make_dir("out.hap.gz")},
        {"PED map output is a directory", none, {"-outped"}, "ERROR : the output file [out.map] is a directory",
         make_dir("out.map")},
        {"-no_gen leaves the GEN name free", none, {"-no_gen", "-outphase"},
         "ERROR : the output file [out.phase] is a directory", make_dir("out.phase")},
        // Inputs that are directories or missing.
        {"map is a directory", none, {"-m", "maps"},
         "ERROR: The -m file you provided [maps] is a directory, not a file. Please check the name, and try again.",
         make_dir("maps")},
        {"study haplotypes are a directory", none, {"-g", "."}, "ERROR: The -g file you provided [.] is a directory"},
        {"strand file missing", none, {"-strand", "nostrand"},
         "ERROR: The -strand file you provided [nostrand] does not exist."},
        // VCF given where this program's formats are expected, plain or gzip.
        {"VCF as the study haplotypes", add_vcf("study.vcf", false), {"-g", "study.vcf"},
         "ERROR : the file [study.vcf] given as -g (phased study haplotypes, HAPS)" + vcf_hint},
        {"bgzipped VCF as the reference haplotypes", add_vcf("ref.vcf.gz", true), {"-h", "ref.vcf.gz"},
         "ERROR : the file [ref.vcf.gz] given as -h (reference haplotypes, HAP)" + vcf_hint},
        {"VCF as the legend", add_vcf("ref.vcf", false), {"-l", "ref.vcf"},
         "ERROR : the file [ref.vcf] given as -l (reference legend)" + vcf_hint},
        {"VCF as the genetic map", add_vcf("map.vcf.gz", true), {"-m", "map.vcf.gz"},
         "ERROR : the file [map.vcf.gz] given as -m (genetic map)" + vcf_hint},
        {"VCF as the strand file", add_vcf("strand.vcf", false), {"-strand", "strand.vcf"},
         "ERROR : the file [strand.vcf] given as -strand (strand file)" + vcf_hint},
        {"VCF as the -include_new list", add_vcf("list.vcf", false), {"-include_new", "list.vcf"},
         "ERROR : the file [list.vcf] given as -include_new (include list)" + vcf_hint},
        // A VCF without its meta lines, and BCF files: recognised by their
        // content, never quoted.
        {"VCF without meta lines as the legend", add("ref.txt", "#CHROM\tPOS\tID\tREF\tALT\n20\t1\t.\tA\tG\n"),
         {"-l", "ref.txt"},
         "ERROR : the file [ref.txt] given as -l (reference legend) is a VCF file (its first line starts with "
         "\"#CHROM\")" + not_read},
        {"BCF as the study haplotypes", add("study.bcf", bcf), {"-g", "study.bcf"},
         "ERROR : the file [study.bcf] given as -g (phased study haplotypes, HAPS) is a BCF file (binary VCF)" + not_read},
        {"compressed BCF as the reference haplotypes", add("ref.bcf", e2e::gzip_bytes(bcf)), {"-h", "ref.bcf"},
         "ERROR : the file [ref.bcf] given as -h (reference haplotypes, HAP) is a BCF file (binary VCF)" + not_read},
        // gzip data are read as gzip only under a ".gz" name.
        {"gzip reference haplotypes named .dat", [](files& f) { f["ref.dat"] = e2e::gzip_bytes(f["ref.hap"]); },
         {"-h", "ref.dat"},
         "ERROR : the file [ref.dat] given as -h (reference haplotypes, HAP) is gzip-compressed, but its name does not "
         "end in \".gz\"; veltrane4 reads gzip data only from a name that ends in .gz: rename the file (or link it) to "
         "a name ending in .gz"},
        {"gzip study haplotypes named g.gz.txt", [](files& f) { f["g.gz.txt"] = e2e::gzip_bytes(f["study.haps"]); },
         {"-g", "g.gz.txt"},
         "ERROR : the file [g.gz.txt] given as -g (phased study haplotypes, HAPS) is gzip-compressed, but its name does "
         "not end in \".gz\"; veltrane4 reads gzip data only from a name that ends in .gz: rename the file (or link it) "
         "to a name ending in .gz"},
        // bzip2 data, which veltrane4 does not read: a VCF among them is named
        // as a VCF.
        {"bzip2 VCF as the reference haplotypes", [vcf](files& f) { f["ref.vcf.bz2"] = bzip2_bytes(vcf); },
         {"-h", "ref.vcf.bz2"}, "ERROR : the file [ref.vcf.bz2] given as -h (reference haplotypes, HAP)" + vcf_hint},
        {"bzip2 study haplotypes", [](files& f) { f["study.haps.bz2"] = bzip2_bytes(f["study.haps"]); },
         {"-g", "study.haps.bz2"},
         "ERROR : the file [study.haps.bz2] given as -g (phased study haplotypes, HAPS) is bzip2-compressed; veltrane4 "
         "reads no bzip2 data: decompress it (bunzip2), or compress it with gzip to a name ending in .gz"},
        // Inputs that cannot be read, with the reason (see also
        // UnreadableInputsStopAtStartUp for permissions).
        {"legend is a link to itself", none, {"-l", "loop.legend"},
         "ERROR: The -l file you provided [loop.legend] cannot be read (Too many levels of symbolic links). Please "
         "check the file, and try again.",
         link_to("loop.legend", "loop.legend")},
        {"genetic map below a file", none, {"-m", "gmap.txt/map"},
         "ERROR: The -m file you provided [gmap.txt/map] cannot be read (Not a directory). Please check the file, and "
         "try again."},
        {"study haplotypes a link to a missing file", none, {"-g", "study.link"},
         "ERROR: The -g file you provided [study.link] does not exist (it is a symbolic link to a missing file). "
         "Please check the file, and try again.",
         link_to("gone.haps", "study.link")},
    };
    // The run prints this when it starts on the study haplotypes. It marks the point that a case
    // must not reach, which shows that the fault was found at start-up and not during the reading.
    const std::string first_read = "reading sample haplotypes";
    // By reference, so that the cases in the table are changed and not copies of them.
    for (auto& c : cases) c.stops_before = first_read;
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt", "-no_maf_align",
                          "-int", "1000000", "2500000", "-o", "out"},
                         cases);
    // Required options, each left out in turn.
    const std::vector<std::string> all = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt",
                                          "-no_maf_align", "-int", "1000000", "2500000"};
    // Copies the full list and removes an option with its values. The count of words includes the
    // option itself, so without("-int", 3) drops -int, 1000000 and 2500000, while -no_maf_align
    // stands alone with 1. The option has to be in the list with at least words - 1 entries after
    // it, or the erased range would run past the end.
    auto without = [&all](const std::string& option, std::size_t words) {
        std::vector<std::string> args = all;
        auto at = std::find(args.begin(), args.end(), option);
        args.erase(at, at + static_cast<long>(words));
        return args;
    };
    // Each entry pairs a command line short of one option with the message for it. Either
    // -maf_align or -no_maf_align will do, so the message for the last entry names both.
    const std::pair<std::vector<std::string>, std::string> required[] = {
        {without("-h", 2), "ERROR : you must supply the option -h (the reference haplotypes); it is required"},
        {without("-l", 2), "ERROR : you must supply the option -l (the reference legend); it is required"},
        {without("-g", 2), "ERROR : you must supply the option -g (the phased study haplotypes); it is required"},
        {without("-m", 2), "ERROR : you must supply the option -m (the genetic map); it is required"},
        {without("-int", 3), "ERROR : you must supply the -int option (it is required: -int START END)"},
        {without("-no_maf_align", 1),
         "ERROR : you must supply either -maf_align or -no_maf_align (one of the two is required)"},
    };
    // Here the shortened list is the base command, and the single case adds -o, which is not in
    // that list. The message serves as the case's name too, nullptr means that there is nothing to
    // prepare, and the last field asks for the stop before any panel.
    for (const auto& [args, message] : required)
        edits::run_bad_cases(PROGRAM_PATH, example_inputs(), args,
                             {{message, none, {"-o", "out"}, message, nullptr, first_read}});
}

// Allele labels are read with their base letters in upper case: lower-case
// labels in the study haplotypes, the legend or an -include_new list give
// the results of the upper-case files, and labels written in both cases at
// one site are refused.
TEST(Veltrane4BadInput, LowerCaseLabelsReadAsUpperCase) {
    // Lowers the listed fields, counted from 0, on each line from the index in from onward.
    // Earlier lines pass through unchanged, such as a legend's header when from is 1. A line too
    // short for a listed field makes at() throw.
    auto lower_fields = [](const std::string& text, std::size_t from, std::vector<std::size_t> fields) {
        auto all = edits::lines(text);
        for (std::size_t i = from; i < all.size(); ++i) {
            auto f = edits::fields_of(all[i]);
            // tolower takes an int that must fit an unsigned char (or be EOF), so a char, which
            // may be negative, is converted first.
            for (std::size_t k : fields)
                for (char& c : f.at(k)) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The fields are joined with exactly one blank, since haplotype codes are read by
            // their place in the line and a wider gap would be a fault of its own.
            std::string line;
            for (const auto& x : f) line += (line.empty() ? "" : " ") + x;
            all[i] = line;
        }
        return edits::join(all);
    };
    const std::vector<std::string> args = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt",
                                           "-no_maf_align", "-int", "1000000", "2500000", "-o", "out"};
    // Runs the program on a fresh copy of the inputs and hands back the GEN text, not a path,
    // because the directory object ends with the call. The status is checked with EXPECT: a
    // failing ASSERT returns without a value, which a lambda that returns a string does not allow.
    // Extra options go after the common ones.
    auto gen_of = [&args](const files& in, std::vector<std::string> extra = {}) {
        e2e::TempDir dir;
        edits::write_all(dir, in);
        std::vector<std::string> argv = {PROGRAM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        const e2e::Result r = e2e::run(argv, dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        return e2e::read_file(dir.file("out.gen"));
    };
    const files upper = example_inputs();
    const std::string expected = gen_of(upper);
    // Starts as a copy of the upper-case files, so the genetic map and the reference haplotypes
    // are the same in both runs.
    files lower = upper;
    lower["study.haps"] = lower_fields(upper.at("study.haps"), 0, {3, 4});
    lower["ref.legend"] = lower_fields(upper.at("ref.legend"), 1, {2, 3});
    // Identical text also means that the lower-case labels leave no trace in the GEN file.
    EXPECT_TRUE(e2e::same_text(expected, gen_of(lower)));
    // An -include_new list in lower case keeps the listed sites as the
    // upper-case list does.
    const auto legend = edits::lines(upper.at("ref.legend"));
    std::string listed;
    // Takes the lines at 1, 4, 7 and so on, a third of the sites. Index 0 is the header and is
    // left out. A legend row (id position a0 a1) already has the form of an -include_new line, so
    // it is copied whole.
    for (std::size_t i = 1; i < legend.size(); i += 3) listed += legend[i] + "\n";
    files with_list = upper;
    with_list["include"] = listed;
    files with_lower_list = upper;
    with_lower_list["include"] = lower_fields(listed, 0, {2, 3});
    // The two runs with a list are compared with each other and not with the earlier result, which
    // comes from a run without a list. -out_included_only makes the output depend on the list, so
    // a site lost through the case of its labels would show.
    EXPECT_TRUE(e2e::same_text(gen_of(with_list, {"-include_new", "include", "-out_included_only"}),
                               gen_of(with_lower_list, {"-include_new", "include", "-out_included_only"})));

    // Starts with the bracket that closes the second label, so each expected message leaves its
    // last label open, as in "[G] and [g". The labels are quoted as they were written, not in
    // upper case, so that the user can find them.
    const std::string only_case =
        "], which differ only in case: labels are read in upper case, so they name one allele";
    const std::vector<edits::bad_case> cases = {
        {"study labels differ only in case", field_of("study.haps", 3, 4, "g"), {},
         "ERROR : line 4 of the file [study.haps] has the allele labels [G] and [g" + only_case},
        {"legend labels differ only in case", field_of("ref.legend", 5, 3, "c"), {},
         "ERROR : line 6 of the file [ref.legend] has the allele labels [C] and [c" + only_case},
        // One allele written in two cases, `A a`, wherever labels are read.
        {"study labels A a", field_of("study.haps", 4, 4, "a"), {},
         "ERROR : line 5 of the file [study.haps] has the allele labels [A] and [a" + only_case},
        {"legend labels a A", field_of("ref.legend", 3, 2, "a"), {},
         "ERROR : line 4 of the file [ref.legend] has the allele labels [a] and [A" + only_case},
        {"-include_new labels A a", [](files& f) { f["include"] = "rs1 1002343 C T\nrs2 1004452 A a\n"; },
         {"-include_new", "include"}, "ERROR : line 2 of the file [include] has the allele labels [A] and [a" + only_case},
    };
    // Uses the same files and options as the comparisons above, so the one edit of a case is what
    // turns a run that succeeds into one that is refused.
    edits::run_bad_cases(PROGRAM_PATH, upper, args, cases);
}

// A genetic map whose every position lies outside the analysis region is
// read with a warning on standard output (the run has no warnings file).
TEST(Veltrane4BadInput, MapOutsideTheRegionWarns) {
    e2e::TempDir dir;
    files in = example_inputs();
    // Each map lies wholly on one side of the region 1000000-2500000: far.map starts at 5000000,
    // and near.map ends at 999999, one position before the region begins. Both hold two points,
    // which meets the rule that a map needs at least 2, so the run goes on with a warning instead
    // of stopping.
    in["far.map"] = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n5000000 0.5 0.0\n5100000 0.5 0.05\n";
    in["near.map"] = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n100 0.5 0.0\n999999 0.5 0.5\n";
    edits::write_all(dir, in);
    // Serves both checks, so it ends before the file name: it must be absent for the ordinary map,
    // and is completed with name, region and positions for the other two.
    const std::string warning = "WARNING : the genetic map [";
    // An empty text marks the map that must bring no such warning. For far.map the message gives a
    // start, 5000000, but no end, in line with a reader that stops after the first point beyond
    // the region.
    for (const auto& [map, text] :
         std::vector<std::pair<std::string, std::string>>{{"far.map", "from 5000000 on, all outside it"},
                                                          {"near.map", "from 100 to 999999, all outside it"},
                                                          {"gmap.txt", ""}}) {
        SCOPED_TRACE(map);
        const e2e::Result r = e2e::run({PROGRAM_PATH, "-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m",
                                        map, "-no_maf_align", "-int", "1000000", "2500000", "-o", "out"},
                                       dir.path());
        // The warning leaves the status alone: a map outside the region does not make the run
        // fail.
        EXPECT_EQ(0, r.status);
        if (text.empty()) {
            EXPECT_EQ(std::string::npos, r.out.find(warning));
        } else {
            // The region in this message is the one given to -int, without a buffer added to
            // either end.
            EXPECT_TRUE(e2e::contains(r.out, warning + map + "] does not cover the analysis region 1000000-2500000: "
                                             "its positions run " + text));
        }
    }
}

// Inputs read with a WARNING line on standard output, each with the results
// the warning announces: a map whose first line is a point loses that point,
// an empty include list keeps every site.
TEST(Veltrane4BadInput, ReadWithAWarning) {
    const std::vector<std::string> args = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt",
                                           "-no_maf_align", "-int", "1000000", "1300000", "-o", "out"};
    // The console text and the GEN text come from one run, so the warning and the results it
    // announces are checked together.
    struct run_output {
        std::string out, gen;
    };
    // Each call works in a directory of its own, with the extra options after the common ones. The
    // GEN text is read into the result before the directory object ends.
    auto run = [&args](const files& in, std::vector<std::string> extra) {
        e2e::TempDir dir;
        edits::write_all(dir, in);
        std::vector<std::string> argv = {PROGRAM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        const e2e::Result r = e2e::run(argv, dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        return run_output{r.out, e2e::read_file(dir.file("out.gen"))};
    };
    const files plain = example_inputs();
    const run_output expected = run(plain, {});
    // The baseline has to be free of warnings, because the cases below accept exactly one, the one
    // they cause themselves.
    EXPECT_EQ(std::string::npos, expected.out.find("WARNING")) << expected.out;

    const auto map = edits::lines(plain.at("gmap.txt"));
    files without_header = plain;  // its first point in place of the header
    // Here map[0] is the header and map[1] the first point. Leaving out the header moves map[1] to
    // the top, where the program takes it for a header.
    without_header["gmap.txt"] = edits::join(std::vector<std::string>(map.begin() + 1, map.end()));
    files without_first_point = plain;
    // Puts the real header in place of the first point, which gives the header, map[2], map[3] and
    // so on. The same points are left of the map without a header once its first line has been
    // read as one, so the two runs must give the same results.
    without_first_point["gmap.txt"] = edits::set_line(without_header["gmap.txt"], 0, map.at(0));

    // Each case carries its complete set of input files, not an edit to apply, so it can be handed
    // to the run as it is.
    struct warning_case {
        std::string name;
        files in;
        std::vector<std::string> extra;
        std::string warning;
    };
    // The two lists are empty in different ways: one has no bytes at all, the other an empty line
    // and a line holding a blank. Both must count as listing no site.
    files empty_list = plain, blank_list = plain;
    empty_list["include"] = "";
    blank_list["include"] = "\n \n";
    // The expected warnings end in a line feed, so nothing may follow them on their line. With an
    // empty list -out_included_only must not drop a site either, since the results have to equal
    // those of the run without a list.
    const std::vector<warning_case> cases = {
        {"map without a header line", without_header, {},
         "WARNING: the first line of the genetic map file [gmap.txt] is made of numbers (" + map.at(1) +
             "); it is read as the header line, so the point it holds is not used. If it is a point, give the map a "
             "header line (position rate cM) before it\n"},
        {"empty -include list", empty_list, {"-include", "include", "-out_included_only"},
         "WARNING: the include file [include] lists no site; every site is kept\n"},
        {"empty -include_new list", empty_list, {"-include_new", "include", "-out_included_only"},
         "WARNING: the include file [include] lists no site; every site is kept\n"},
        {"-include list of blank lines", blank_list, {"-include", "include"},
         "WARNING: the include file [include] lists no site; every site is kept\n"},
        // /dev/null as an input and as the -d file: a character device is no
        // file that an output could overwrite.
        {"-include and -d /dev/null", plain, {"-include", "/dev/null", "-d", "/dev/null"},
         "WARNING: the include file [/dev/null] lists no site; every site is kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_output r = run(c.in, c.extra);
        EXPECT_TRUE(e2e::contains(r.out, c.warning));
        // The first and the last place of the word agree when it occurs once, but also when it
        // does not occur, where both are npos; the check above catches that second case.
        EXPECT_EQ(r.out.find("WARNING"), r.out.rfind("WARNING")) << "one warning only";
        // The branch is chosen by the case's name, so this string has to stay equal to the one in
        // the table. This case loses a point and is compared with the map that lacks the same
        // point; in the others the warning changes no result, and the plain run's text must come
        // back.
        if (c.name == "map without a header line")
            EXPECT_TRUE(e2e::same_text(run(without_first_point, {}).gen, r.gen));
        else
            EXPECT_TRUE(e2e::same_text(expected.gen, r.gen));
    }
}

// The inputs are read once from the start, so that a pipe serves as well as
// a file: "-g /dev/stdin" and the process substitutions of bash give the
// results of the files themselves.
TEST(Veltrane4BadInput, PipesReadAsFiles) {
    e2e::TempDir dir;
    files in = example_inputs();
    // The source for zcat below. A substituted pipe has a name without .gz, and gzip data are read
    // as gzip only under such a name, so the shell has to decompress them first.
    in["ref.hap.gz"] = e2e::gzip_bytes(in["ref.hap"]);
    edits::write_all(dir, in);
    // Starts with a blank because it is joined directly to the -o name. -outhaps adds the .hap
    // output, so that there are two files to compare for each run.
    const std::string common = " -no_maf_align -int 1000000 1300000 -outhaps";
    // The single quotes keep a path with blanks together as one word of the shell command.
    const std::string program = std::string("'") + PROGRAM_PATH + "'";
    // The reference run opens the inputs by their names and writes files.gen and files.hap. The
    // later runs share this directory but use other -o names, so they do not overwrite its
    // outputs.
    const e2e::Result files_run = e2e::run({"/bin/sh", "-c", program + " -h ref.hap -l ref.legend -g study.haps "
                                                             "-m gmap.txt -o files" + common},
                                           dir.path());
    // Without this run there is nothing to compare with, so the test ends here when it fails.
    ASSERT_EQ(0, files_run.status) << files_run.out;
    // The first string of a pair must equal the -o name in its command, because the comparison
    // builds the names of the outputs from it: "stdin" leads to stdin.gen and stdin.hap.
    const std::pair<std::string, std::string> pipes[] = {
        {"stdin", "cat study.haps | " + program + " -h ref.hap -l ref.legend -g /dev/stdin -m gmap.txt -o stdin" + common},
        {"substituted", program + " -h <(zcat ref.hap.gz) -l <(cat ref.legend) -g <(cat study.haps) "
                                  "-m <(cat gmap.txt) -o substituted" + common},
    };
    for (const auto& [name, command] : pipes) {
        SCOPED_TRACE(name);
        // Process substitution belongs to bash and is not part of the standard sh language, so
        // these commands name bash outright.
        const e2e::Result r = e2e::run({"/bin/bash", "-c", command}, dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_TRUE(e2e::same_file(dir.file("files.gen"), dir.file(name + ".gen")));
        EXPECT_TRUE(e2e::same_file(dir.file("files.hap"), dir.file(name + ".hap")));
    }
}

// An input that may not be read stops the run at start-up, naming the
// option and the reason, before any panel is read. The superuser reads any
// file: run as such, the program is started as an unprivileged user.
TEST(Veltrane4BadInput, UnreadableInputsStopAtStartUp) {
    std::vector<std::string> start = {PROGRAM_PATH};
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "the tests run as the superuser, who may read any file, and setpriv (to start the "
                            "program as another user) is not installed";
        // setpriv switches to user and group 65534 and drops the supplementary groups, so that no
        // group right left over from the superuser can open the file. The program and its options
        // follow as ordinary arguments.
        start = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PROGRAM_PATH};
    }
    files in = example_inputs();
    // The sample, strand and include files are not among the example inputs, so short ones are
    // made here to have files whose read permission can be taken away.
    in["samples"] = "ID_1 ID_2 missing sex\n0 0 0 D\n";
    in["strand"] = "1002343 -\n";
    in["include"] = "1 rs1002 0 1002343\n";
    const std::vector<std::string> common = {"-h", "ref.hap", "-l", "ref.legend", "-g", "study.haps", "-m", "gmap.txt",
                                             "-no_maf_align", "-int", "1000000", "1300000", "-o", "out"};
    // The label is the option as the message names it. It differs from the option for
    // -include_new, whose file is reported as the -include file.
    struct row {
        std::string option, file, label;
    };
    const std::vector<row> rows = {
        {"-h", "ref.hap", "-h"},        {"-l", "ref.legend", "-l"},      {"-g", "study.haps", "-g"},
        {"-m", "gmap.txt", "-m"},       {"-s", "samples", "-s"},         {"-strand", "strand", "-strand"},
        {"-include", "include", "-include"}, {"-include_new", "include", "-include"},
    };
    // Each row works in a directory of its own, so a changed mode or an output of one row does not
    // reach the next.
    for (const row& r : rows) {
        SCOPED_TRACE(r.option);
        e2e::TempDir dir;
        edits::write_all(dir, in);
        ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));  // the unprivileged user writes the outputs
        std::vector<std::string> argv = start;
        argv.insert(argv.end(), common.begin(), common.end());
        // The option under test comes after the common ones. For -h, -l, -g and -m this repeats
        // the same file and changes nothing; for the others it adds the file to the run.
        argv.insert(argv.end(), {r.option, r.file});
        // The same run reads the file when it may.
        if (r.option == "-h") {
            // Done for the first row only, while the file can still be read. A failure here means
            // that the unprivileged user cannot work in this directory at all, and the refusals
            // below would then prove nothing, so the whole test is skipped.
            const e2e::Result readable = e2e::run(argv, dir.path());
            if (readable.status != 0)
                GTEST_SKIP() << "the unprivileged user cannot run the program in the test directory: " << readable.out
                             << readable.err;
        }
        // Mode 0 takes the read right from the owner as well, so the case also holds when the
        // tests run as an ordinary user who owns the file.
        ASSERT_EQ(0, chmod(dir.file(r.file).c_str(), 0));
        const e2e::Result got = e2e::run(argv, dir.path());
        // The mode is given back before the results are looked at, because the check that the
        // inputs are unchanged has to read this file again.
        ASSERT_EQ(0, chmod(dir.file(r.file).c_str(), 0644));
        EXPECT_EQ(1, got.status);
        EXPECT_TRUE(e2e::contains(got.out, "ERROR: The " + r.label + " file you provided [" + r.file +
                                               "] cannot be read (Permission denied). Please check the file, and "
                                               "try again."));
        // The run prints this line when it starts on the study haplotypes, so its absence shows
        // that the unreadable file was found before that.
        EXPECT_EQ(std::string::npos, got.out.find("reading sample haplotypes")) << got.out;
        edits::expect_unchanged(dir, in);
    }
}

// Data of another kind arriving through a pipe (a VCF or BCF, plain or
// compressed, gzip data under a name without ".gz", bzip2 data) are told
// apart by their first bytes as they are read, with the messages that
// files get at start-up, for every input; nothing is written. A pipe named
// for two inputs is refused at start-up.
TEST(Veltrane4BadInput, DataOfAnotherKindThroughAPipeIsRecognised) {
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n";
    // The length is given because the data contain zero bytes: built from the literal alone, the
    // string would end before the first of them, after 6 bytes instead of 12.
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00\xff\xfe\x01", 12);
    files in = example_inputs();
    // These names are for the shell commands of the cases. The program is given the name of a pipe
    // instead, so an ending such as .gz or .bcf cannot help it to tell what kind of data arrive.
    in["ref.vcf.gz"] = e2e::gzip_bytes(vcf);
    in["ref.vcf"] = vcf;
    in["study.bcf"] = e2e::gzip_bytes(bcf);
    in["map.vcf.bz2"] = bzip2_bytes(vcf);
    in["strand.bz2"] = bzip2_bytes("1002343 -\n");
    in["include.gz"] = e2e::gzip_bytes("1 rs1002 0 1002343\n");
    in["list.bcf"] = bcf;
    const std::string program = std::string("'") + PROGRAM_PATH + "'";
    // A command line whose options `options` come after (and so override)
    // those of a run on the files.
    auto command = [&program](const std::string& options, const std::string& before = "") {
        // The second parameter goes in front of the program, either as a pipe that feeds it ("cat
        // study.bcf | ") or as a limit on its time ("timeout 120 "), and brings its own blank at
        // the end. With the options "-g /dev/stdin" the command holds -g twice, and the later one
        // counts.
        return before + program + " -h ref.hap -l ref.legend -g study.haps -m gmap.txt -no_maf_align -int 1000000 "
                                  "1300000 -o out " + options;
    };
    const std::string not_read = "; veltrane4 does not read VCF or BCF: convert it first as docs/vcf.md shows";
    const std::string vcf_line = " is a VCF file (its first line starts with \"##fileformat=VCF\")" + not_read;
    // Gives a preparing step that makes a named pipe in the test directory. Mode 0600 lets the
    // user who runs the test both write and read it.
    auto fifo = [](const std::string& name) {
        return [=](const e2e::TempDir& d) { ASSERT_EQ(0, mkfifo(d.file(name).c_str(), 0600)); };
    };
    // Each case has a single argument, a whole shell command. Messages about a substituted pipe
    // are matched from the closing bracket on, since the shell picks the name before it. The
    // commands with a named pipe run their writer in the background, because opening a pipe for
    // writing waits until a reader opens it. The program's status is saved before kill, which
    // would replace it, and becomes the status of the shell.
    std::vector<edits::bad_case> cases = {
        {"-h gzip VCF through a pipe", none, {command("-h <(cat ref.vcf.gz)")},
         "] given as -h (reference haplotypes, HAP)" + vcf_line},
        {"-l VCF through a pipe", none, {command("-l <(cat ref.vcf)")}, "] given as -l (reference legend)" + vcf_line},
        {"-g BGZF BCF on standard input", none, {command("-g /dev/stdin", "cat study.bcf | ")},
         "ERROR : the file [/dev/stdin] given as -g (phased study haplotypes, HAPS) is a BCF file (binary VCF)" +
             not_read},
        // The writer of a named pipe is stopped once the run is over, also
        // when the run has not opened the pipe.
        {"-m bzip2 VCF through a named pipe", none,
         {"cat map.vcf.bz2 > map.fifo & writer=$!; " + command("-m map.fifo") +
          "; status=$?; kill $writer 2>/dev/null; exit $status"},
         "ERROR : the file [map.fifo] given as -m (genetic map)" + vcf_line, fifo("map.fifo")},
        {"-s VCF without meta lines through a pipe", none, {command("-chrX -s <(printf '#CHROM\\tPOS\\n')")},
         "] given as -s (sample file) is a VCF file (its first line starts with \"#CHROM\")" + not_read},
        {"-strand bzip2 data through a pipe", none, {command("-strand <(cat strand.bz2)")},
         "] given as -strand (strand file) is bzip2-compressed; veltrane4 reads no bzip2 data: decompress it "
         "(bunzip2), or compress it with gzip to a name ending in .gz"},
        {"-include gzip data through a pipe", none, {command("-include <(cat include.gz)")},
         "] given as -include (include list) is gzip-compressed, but its name does not end in \".gz\"; veltrane4 "
         "reads gzip data only from a name that ends in .gz: decompress the data before they reach veltrane4 (zcat), "
         "or give a file whose name ends in .gz"},
        {"-include_new BCF through a pipe", none, {command("-include_new <(cat list.bcf)")},
         "] given as -include_new (include list) is a BCF file (binary VCF)" + not_read},
        // A pipe can be read once: named for two inputs, it is refused before
        // either is read (a run that waits for ever instead fails with the
        // status 124 of timeout).
        {"-g and -strand one named pipe", none,
         {"cat study.haps > g.fifo & writer=$!; " + command("-g g.fifo -strand ./g.fifo", "timeout 120 ") +
          "; status=$?; kill $writer 2>/dev/null; exit $status"},
         "ERROR : the file [g.fifo] given as -g (phased study haplotypes, HAPS) and the file [./g.fifo] given as "
         "-strand (strand file) are one pipe, which can be read only once; give each option a file of its own",
         fifo("g.fifo")},
    };
    // The program to run is bash here, with -c as the common option, so the one argument of each
    // case becomes the command that bash carries out.
    edits::run_bad_cases("/bin/bash", in, {"-c"}, cases);
    // Runs each case a second time in a directory that belongs to this loop, where it can be seen
    // afterwards whether an output was left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        edits::write_all(dir, in);
        // Two of the cases, those with a named pipe, have a preparing step; in the others it is
        // empty and must not be called.
        if (c.prepare) c.prepare(dir);
        const e2e::Result r = e2e::run({"/bin/bash", "-c", c.args.at(0)}, dir.path());
        EXPECT_EQ(1, r.status);
        // The status alone would not show an output begun before the data were recognised, so the
        // file itself is looked for.
        EXPECT_FALSE(e2e::file_exists(dir.file("out.gen"))) << "an output was written";
    }
}

// The console report is the only log of a run: when it cannot be written the
// run fails.
TEST(Veltrane4BadInput, FullStandardOutputFails) {
    // The inputs and options are those of a complete run, so the standard output is the one thing
    // that can go wrong. The options are given as one string here, not as a list of words.
    const e2e::Result r = edits::run_with_full_stdout(PROGRAM_PATH, example_inputs(),
                                                      "-h ref.hap -l ref.legend -g study.haps -m gmap.txt -no_maf_align "
                                                      "-int 1000000 2500000 -o out");
    EXPECT_EQ(1, r.status);
    // The message is looked for in the standard error, because the standard output is the stream
    // that cannot take it.
    EXPECT_TRUE(e2e::contains(r.err, "ERROR : cannot write the standard output"));
}

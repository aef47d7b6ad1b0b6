// Bad inputs and failing outputs, end to end on the example data: every case
// ends with status 1 and a message that names the file or the option, and
// leaves every input file as it was. Inputs written another way than the
// example's (lower-case labels, pipes) give the example's results.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "input_edits.hpp"
#include "path_checks.hpp"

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

// Line `line` of the study GEN file with the first individual's triple set
// to `triple` (three values separated by blanks).
edits::edit gen_triple(std::size_t line, const std::string& triple) {
    return line_of("study.gen", line, [=](std::string l) {
        const auto values = edits::fields_of(triple);
        for (std::size_t k = 0; k < 3; ++k) l = edits::set_field(l, 5 + k, values.at(k));
        return l;
    });
}

std::string triple_error(const std::string& triple, const std::string& sum, const std::string& allowance) {
    return "ERROR: Fields 6 to 8 on line 6 of the Panel 2 genotypes file [study.gen] are '" + triple +
           "': genotype probabilities whose sum, " + sum +
           ", exceeds 1 by more than the rounding of their printed digits (" + allowance +
           ") and of values kept in 16 bits or in single precision before printing (4.6e-05) allows.";
}

using e2e::bzip2_bytes;
using e2e::gzip_bytes;

// Fields `a0` and `a0` + 1 of line `line` of `file` set to `first` and
// `second` (an empty one left as it is).
edits::edit labels_of(const char* file, std::size_t line, std::size_t a0, const std::string& first,
                      const std::string& second) {
    return line_of(file, line, [=](std::string l) {
        if (!first.empty()) l = edits::set_field(l, a0, first);
        if (!second.empty()) l = edits::set_field(l, a0 + 1, second);
        return l;
    });
}

// The example's known haplotypes as "study.haps", then `change`.
edits::edit with_known_haps(edits::edit change) {
    return [=](files& f) {
        f["study.haps"] = e2e::read_file(std::string(SOURCE_DIR) + "/example/data/sim_study_typed.haps");
        change(f);
    };
}

std::string star_error(const std::string& where, int allele) {
    return "ERROR: " + where + " gives '*' as allele " + std::to_string(allele) +
           ": veltrane2 keeps '*' for a panel that lacks a site, so it reads no allele of that name (in VCF, the "
           "allele of an overlapping deletion). Keep the biallelic SNPs only, as docs/vcf.md#what-the-recipes-keep "
           "shows.";
}

std::string case_error(const std::string& where, const std::string& a0, const std::string& a1) {
    return "ERROR: " + where + " has the allele labels [" + a0 + "] and [" + a1 +
           "], which differ only in case: labels are read in upper case, so they name one allele.";
}

// The first line of `text` with every field replaced by `value`.
std::string every_field_as(const std::string& text, const std::string& value) {
    std::string line;
    for (std::size_t k = 0; k < edits::fields_of(edits::get_line(text, 0)).size(); ++k)
        line += (line.empty() ? "" : " ") + value;
    return line;
}

// The first field of every line from line `from` (0-based) on.
std::string first_fields(const std::string& text, std::size_t from) {
    std::string out;
    const auto all = edits::lines(text);
    for (std::size_t i = from; i < all.size(); ++i) out += edits::fields_of(all[i]).at(0) + "\n";
    return out;
}

const std::string vcf_text =
    "##fileformat=VCFv4.2\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tind1\n"
    "20\t1001207\trs1001\tA\tG\t.\tPASS\t.\tGT\t0|1\n";

// `name` replaced by `content` (a small VCF file by default).
edits::edit as_vcf(const char* name, const std::string& content = vcf_text) {
    return [=](files& f) { f[name] = content; };
}

// The refusal of the file `file` given as `option`, which is of the VCF
// family: `what` says which ("is a VCF file (...)", "is a BCF file ...").
std::string vcf_error(const std::string& file, const std::string& option,
                      const std::string& what = "is a VCF file (its first line starts with \"##fileformat=VCF\")") {
    return "ERROR: The file [" + file + "] given as " + option + " " + what +
           "; veltrane2 does not read VCF/BCF: convert it first as docs/vcf.md shows.";
}

// `text` with every line feed turned into a carriage return.
std::string cr_ends(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

// The first bytes of a BCF file: its magic, the version, the header length
// and the start of the header text.
const std::string bcf_bytes = std::string("BCF\x02\x02\x10\x00\x00\x00##fileformat=VCFv4.2\n\x00", 30);

}  // namespace

TEST(Veltrane2BadInput, EndsWithStatusOneAndKeepsTheInputs) {
    const std::string cr_refusal =
        " has lines that end in a carriage return alone (CR), not in a line feed (LF) or in CR LF; veltrane2 would "
        "read it as one long line: convert its line ends to line feeds first (tr '\\r' '\\n' < old > new does it).";
    const std::string sorted = "; the file must be sorted by position (positions that fall back may mean that the "
                               "file holds more than one chromosome: convert one chromosome per file, as "
                               "docs/vcf.md shows).";
    const std::string not_probability = "', which is not a probability (a number from 0 to 1).";
    // A region whose buffer ends at 1550000, near the middle of the files.
    const std::vector<std::string> early_end = {"-int", "1000000", "1300000"};
    const std::vector<edits::bad_case> cases = {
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
        {"GEN probability with binary bytes", field_of("study.gen", 5, 6, "0.\x01\xff"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is '0.\\x01\\xff', which is not a "
         "number."},
        {"GEN probability negative", field_of("study.gen", 5, 6, "-0.1"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is '-0.1" + not_probability},
        {"GEN probability above 1", field_of("study.gen", 5, 6, "1.5"), {},
         "ERROR: Field 7 on line 6 of the Panel 2 genotypes file [study.gen] is '1.5" + not_probability},
        {"legend line without its a1", field_of("ref.legend", 20, 3, ""), {},
         "ERROR: Line 21 of the Panel 0 legend file [ref.legend] has 3 fields, but its first line has 4."},
        {"map genetic position nan", field_of("gmap.txt", 5, 2, "nan"), {},
         "ERROR: Field 3 on line 6 of the genetic map file [gmap.txt] is 'nan', which is not a number."},
        // Named as a negative position: the message ends there, with no
        // hint of a second chromosome.
        {"map starting at a negative position", field_of("gmap.txt", 1, 0, "-5"), {},
         "ERROR: Line 2 of the genetic map file [gmap.txt] has the physical position -5 (first column), which is "
         "negative; base-pair positions are 0 or more.\n\n"},
        {"map without data lines", [](files& f) { f["gmap.txt"] = edits::head(f["gmap.txt"], 1); }, {},
         "ERROR: The genetic map file [gmap.txt] has no data lines."},
        {"map of one point", [](files& f) { f["gmap.txt"] = edits::head(f["gmap.txt"], 2); }, {},
         "ERROR: The genetic map file [gmap.txt] holds 1 point after its header line; a genetic map needs at least "
         "2 points to give recombination rates."},
        // Inputs that cannot be read, named with the reason.
        {"map named by a directory", none, {"-m", "maps"}, "ERROR: The -m file you specified [maps] is a directory.",
         [](const e2e::TempDir& d) { ASSERT_EQ(0, mkdir(d.file("maps").c_str(), 0755)); }},
        {"sample file a link to a missing file", none, {"-sample_g", "gone.sample"},
         "ERROR: The -sample_g file you specified [gone.sample] does not exist (it is a symbolic link to a missing "
         "file).",
         link_to("nowhere", "gone.sample")},
        // Allele labels: '*' (the program's mark of a panel without the
        // site) and two labels that name one allele.
        {"GEN allele 1 '*'", labels_of("study.gen", 5, 3, "", "*"), {},
         star_error("Field 5 on line 6 of the Panel 2 genotypes file [study.gen]", 1)},
        {"legend allele 0 '*'", labels_of("ref.legend", 20, 2, "*", ""), {},
         star_error("Field 3 on line 21 of the Panel 0 legend file [ref.legend]", 0)},
        {"known haplotypes allele 1 '*'", with_known_haps(labels_of("study.haps", 5, 3, "", "*")),
         {"-known_haps_g", "study.haps"},
         star_error("Field 5 on line 6 of the Panel 2 haplotypes file [study.haps]", 1)},
        {"GEN labels C c", labels_of("study.gen", 5, 3, "", "c"), {},
         case_error("Line 6 of the Panel 2 genotypes file [study.gen]", "C", "c")},
        {"legend labels T t", labels_of("ref.legend", 20, 2, "", "t"), {},
         case_error("Line 21 of the Panel 0 legend file [ref.legend]", "T", "t")},
        {"known haplotypes labels c C", with_known_haps(labels_of("study.haps", 5, 3, "c", "C")),
         {"-known_haps_g", "study.haps"},
         case_error("Line 6 of the Panel 2 haplotypes file [study.haps]", "c", "C")},
        // A legend that lost its header line, and a HAP file and legend that
        // no longer pair line by line, with a region that ends long before
        // the files do: the rows past it are paired too.
        {"legend without its header line", [](files& f) { f["ref.legend"] = edits::drop_line(f["ref.legend"], 0); },
         early_end,
         "ERROR: The Panel 0 legend file [ref.legend] has no header line: its first line, [rs1001 1001207 A G], reads "
         "as a site (its second field, 1001207, is a position where the header has \"position\"); a legend starts "
         "with a header line (id position a0 a1) before its rows, so add one."},
        {"HAP line lost in the region", [](files& f) { f["ref.hap"] = edits::drop_line(f["ref.hap"], 99); }, early_end,
         "ERROR: The Panel 0 haplotypes file [ref.hap] ends after 1499 lines, but the legend file [ref.legend] has "
         "more sites; every legend row needs its haplotype line."},
        {"HAP file of 1000 lines", [](files& f) { f["ref.hap"] = edits::head(f["ref.hap"], 1000); }, early_end,
         "ERROR: The Panel 0 haplotypes file [ref.hap] ends after 1000 lines"},
        {"HAP file of 1505 lines", [](files& f) { f["ref.hap"] += edits::head(f["ref.hap"], 5); }, early_end,
         "ERROR: Line 1501 of the Panel 0 haplotypes file [ref.hap] has no legend row: the legend file [ref.legend] "
         "ends after 1500 sites; every haplotype line needs its legend row."},
        {"legend row lost past the region", [](files& f) { f["ref.legend"] = edits::drop_line(f["ref.legend"], 1400); },
         early_end,
         "ERROR: Line 1500 of the Panel 0 haplotypes file [ref.hap] has no legend row: the legend file [ref.legend] "
         "ends after 1499 sites"},
        {"HAP line emptied past the region", [](files& f) { f["ref.hap"] = edits::set_line(f["ref.hap"], 1399, ""); },
         early_end,
         "ERROR: Line 1400 of the Panel 0 haplotypes file [ref.hap] is blank, but lines follow it; every legend row "
         "needs its haplotype line."},
        {"gzip HAP file cut short past the region (the second -h/-l pair)",
         [](files& f) {
             const std::string z = gzip_bytes(f["ref.hap"]);
             f["cut.hap.gz"] = z.substr(0, z.size() - 100);
         },
         {"-h", "cut.hap.gz", "-l", "ref.legend", "-int", "1000000", "1300000"},
         "ERROR: Could not read the compressed file [cut.hap.gz]: the gzip data end before the end of the stream."},
        // Every row of the legend of the second reference panel (the second
        // -h/-l pair) lies past the region.
        {"second HAP file of 1501 lines, every row past the region",
         [](files& f) {
             f["second.hap"] = f["ref.hap"] + edits::head(f["ref.hap"], 1);
             f["second.legend"] = f["ref.legend"];
         },
         {"-h", "second.hap", "-l", "second.legend", "-int", "0", "100", "-buffer", "0"},
         "ERROR: Line 1501 of the Panel 1 haplotypes file [second.hap] has no legend row: the legend file "
         "[second.legend] ends after 1500 sites"},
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
        {"-buffer 10kb", none, {"-buffer", "10kb"},
         "ERROR: The value [10kb] of the command-line option -buffer is not a number."},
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
        // Genotype triples whose sum exceeds 1 by more than the rounding of
        // their printed digits (the boundary cases: GenotypePanels tests).
        {"GEN triple 1 1 1", gen_triple(5, "1 1 1"), {}, triple_error("1 1 1", "3", "0")},
        {"GEN triple 1 1 1 under -prob_g", gen_triple(5, "1 1 1"), {"-prob_g"}, triple_error("1 1 1", "3", "0")},
        {"GEN triple 0.334 0.334 0.334", gen_triple(5, "0.334 0.334 0.334"), {},
         triple_error("0.334 0.334 0.334", "1.002", "0.0015")},
        // Beyond 16-bit and single-precision rounding too: 1.000068 against
        // 0.0000015 + 0.0000458.
        {"GEN triple 0.333356 0.333356 0.333356", gen_triple(5, "0.333356 0.333356 0.333356"), {},
         triple_error("0.333356 0.333356 0.333356", "1.000068", "1.5e-06")},
        // A whole number is exact: 0 adds nothing to the 0.05 + 0.05 of the
        // two values with one decimal, and 1.2 is beyond them.
        {"GEN triple 0.6 0.6 0", gen_triple(5, "0.6 0.6 0"), {}, triple_error("0.6 0.6 0", "1.2", "0.1")},
        // Options out of range.
        {"-outdp 18", none, {"-outdp", "18"},
         "ERROR: The number of decimals of the output probabilities (-outdp=18) must be from 1 to 17: with none "
         "every probability below 1 is written as 0, and a double holds no more than 17 digits."},
        {"-outdp 400", none, {"-outdp", "400"}, "(-outdp=400) must be from 1 to 17"},
        {"-outdp 0", none, {"-outdp", "0"}, "(-outdp=0) must be from 1 to 17"},
        {"-call_thresh 2", none, {"-call_thresh", "2"},
         "ERROR: The calling threshold (-call_thresh=2) must lie above 0 and at most 1: a genotype is called when "
         "its largest probability reaches it.",
         nullptr, "-reading"},
        {"-call_thresh 0", none, {"-call_thresh", "0"}, "(-call_thresh=0) must lie above 0 and at most 1", nullptr,
         "-reading"},
        // Panels left without individuals or haplotypes.
        {"reference panel of 0 haplotypes",
         [](files& f) { f["ref.hap"] = edits::set_line(f["ref.hap"], 0, every_field_as(f["ref.hap"], "-")); }, {},
         "ERROR: The reference panel (Panel 0) has 0 haplotypes: all 200 columns of the Panel 0 haplotypes file "
         "[ref.hap] are dropped ('-' on its first line, or excluded through -sample_h and -exclude_samples_h)."},
        {"reference panel with an empty first line",
         [](files& f) { f["ref.hap"] = edits::set_line(f["ref.hap"], 0, ""); }, {},
         "ERROR: The reference panel (Panel 0) has 0 haplotypes: the first line of the Panel 0 haplotypes file "
             "[ref.hap] holds no allele codes."},
        {"every study individual excluded", [](files& f) { f["excl"] = first_fields(f["study.sample"], 2); },
         {"-exclude_samples_g", "excl"},
         "ERROR: The -exclude_samples_g file [excl] excludes all 60 individuals of the Panel 2 genotypes file "
         "[study.gen]; no study individual is left to impute."},
        // Outputs that cannot be written, found before any input is read.
        {"-o names a directory", none, {"-o", "."},
         "ERROR: The output file [.] (from -o) is a directory; give -o the name of a file, not of a directory.",
         nullptr, "-reading"},
        {"-o ending in /", none, {"-o", "results/"},
         "ERROR: The output file [results/] (from -o) is a directory; give -o the name of a file, not of a "
         "directory.",
         [](const e2e::TempDir& d) { ASSERT_EQ(0, mkdir(d.file("results").c_str(), 0755)); }, "-reading"},
        {"-o empty", none, {"-o", ""},
         "ERROR: The option -o gives an empty file name; give it the name of a file to write.", nullptr, "-reading"},
        {"-i in a missing directory", none, {"-i", "nowhere/info"},
         "ERROR: The output file [nowhere/info] (from -i) cannot be created: the directory [nowhere] does not exist.",
         nullptr, "-reading"},
        {"hap-sample prefix in a missing directory", none, {"-hap_samp_out_g", "nowhere/h"},
         "ERROR: The output file [nowhere/h_hapsamp1.gz] (from -hap_samp_out_g) cannot be created: the directory "
         "[nowhere] does not exist.",
         nullptr, "-reading"},
        {"merged panel named by a directory", none,
         {"-g_ref", "study.gen", "-suppress_imputation_output", "-merge_ref_panels_output_gen", "merged"},
         "ERROR: The output file [merged.gen] (from -merge_ref_panels_output_gen) is a directory",
         [](const e2e::TempDir& d) { ASSERT_EQ(0, mkdir(d.file("merged.gen").c_str(), 0755)); }, "-reading"},
        {"temporary sample file left by an earlier run", none, {"-phase", "-mem_save", "-mem_save_str", "pre"},
         "ERROR: The file [pre_tmpsamp_iter30.gz], left by an earlier run, is in the way of this run's temporary "
         "sampled haplotypes files (-mem_save_str pre); remove it or choose another prefix.",
         [](const e2e::TempDir& d) { e2e::write_file(d.file("pre_tmpsamp_iter30.gz"), "old"); }, "-reading"},
        // VCF and BCF files where the programs' own formats are expected,
        // and gzip data that the name would read as text: found at start-up,
        // whatever the name.
        {"GEN file that is a VCF", as_vcf("study.gen"), {}, vcf_error("study.gen", "-g"), nullptr, "-reading"},
        {"legend that is a VCF", as_vcf("ref.legend"), {}, vcf_error("ref.legend", "-l"), nullptr, "-reading"},
        {"HAP file that is a VCF", as_vcf("ref.hap"), {}, vcf_error("ref.hap", "-h"), nullptr, "-reading"},
        {"sample file that is a VCF", as_vcf("study.sample"), {}, vcf_error("study.sample", "-sample_g"), nullptr,
         "-reading"},
        {"map that is a VCF", as_vcf("gmap.txt"), {}, vcf_error("gmap.txt", "-m"), nullptr, "-reading"},
        {"known haplotypes that are a VCF", as_vcf("study.haps"), {"-known_haps_g", "study.haps"},
         vcf_error("study.haps", "-known_haps_g"), nullptr, "-reading"},
        {"SNP list that is a VCF", as_vcf("list.txt"), {"-exclude_snps_h", "list.txt"},
         vcf_error("list.txt", "-exclude_snps_h"), nullptr, "-reading"},
        {"GEN file that is a VCF without its meta lines", as_vcf("study.gen", vcf_text.substr(vcf_text.find('#', 2))),
         {}, vcf_error("study.gen", "-g", "is a VCF file (its first line starts with \"#CHROM\")"), nullptr,
         "-reading"},
        {"gzip VCF named .dat", as_vcf("study.dat", gzip_bytes(vcf_text)), {"-g", "study.dat"},
         vcf_error("study.dat", "-g"), nullptr, "-reading"},
        {"GEN file that is a BCF", as_vcf("study.gen", bcf_bytes), {},
         vcf_error("study.gen", "-g", "is a BCF file (binary VCF)"), nullptr, "-reading"},
        {"BGZF-compressed BCF given as -h", as_vcf("ref.bcf", gzip_bytes(bcf_bytes)), {"-h", "ref.bcf"},
         vcf_error("ref.bcf", "-h", "is a BCF file (binary VCF)"), nullptr, "-reading"},
        {"gzip GEN named .dat", [](files& f) { f["study.dat"] = gzip_bytes(f["study.gen"]); }, {"-g", "study.dat"},
         "ERROR: The file [study.dat] given as -g is gzip-compressed, but its name does not end in \".gz\"; "
         "veltrane2 reads a file through gzip only when its name ends in \".gz\": rename it to end in .gz.",
         nullptr, "-reading"},
        {"gzip GEN whose name holds .gz but does not end in it",
         [](files& f) { f["g.gz.txt"] = gzip_bytes(f["study.gen"]); }, {"-g", "g.gz.txt"},
         "ERROR: The file [g.gz.txt] given as -g is gzip-compressed, but its name does not end in \".gz\"; "
         "veltrane2 reads a file through gzip only when its name ends in \".gz\": rename it to end in .gz.",
         nullptr, "-reading"},
        // Hap-sample files (named from their prefix, one per iteration) are
        // looked at with the files the command line names.
        // bzip2 data, which veltrane2 does not read: a VCF gets the VCF
        // refusal, other data are named as bzip2.
        {"bzip2 VCF given as the map", as_vcf("gmap.vcf.bz2", bzip2_bytes(vcf_text)), {"-m", "gmap.vcf.bz2"},
         vcf_error("gmap.vcf.bz2", "-m"), nullptr, "-reading"},
        {"bzip2 GEN file", [](files& f) { f["study.gen.bz2"] = bzip2_bytes(f["study.gen"]); },
         {"-g", "study.gen.bz2"},
         "ERROR: The file [study.gen.bz2] given as -g is bzip2-compressed; veltrane2 reads no bzip2 data: "
         "decompress it (bunzip2), or compress it with gzip to a name ending in .gz.",
         nullptr, "-reading"},
        {"hap-sample file that is a VCF", as_vcf("hs_hapsamp1"), {"-hap_samp_in_g", "hs"},
         vcf_error("hs_hapsamp1", "-hap_samp_in_g"), nullptr, "-reading"},
        {"hap-sample file that is a BCF", as_vcf("hs_hapsamp1", bcf_bytes), {"-hap_samp_in_g", "hs"},
         vcf_error("hs_hapsamp1", "-hap_samp_in_g", "is a BCF file (binary VCF)"), nullptr, "-reading"},
        {"BGZF-compressed BCF as a hap-sample file", as_vcf("hs_hapsamp1.gz", gzip_bytes(bcf_bytes)),
         {"-hap_samp_in_g_ref", "hs"}, vcf_error("hs_hapsamp1.gz", "-hap_samp_in_g_ref", "is a BCF file (binary VCF)"),
         nullptr, "-reading"},
        {"uncompressed BCF under a hap-sample name ending in .gz", as_vcf("hs_hapsamp1.gz", bcf_bytes),
         {"-hap_samp_in_h", "hs"}, vcf_error("hs_hapsamp1.gz", "-hap_samp_in_h", "is a BCF file (binary VCF)"),
         nullptr, "-reading"},
        {"hap-sample file of a later iteration that is a VCF",
         [](files& f) {
             f["hs_hapsamp1"] = "";
             f["hs_hapsamp5"] = vcf_text;
         },
         {"-hap_samp_in_g", "hs"}, vcf_error("hs_hapsamp5", "-hap_samp_in_g"), nullptr, "-reading"},
        {"gzip hap-sample file whose name does not end in .gz", as_vcf("hs_hapsamp1", gzip_bytes("x\n")),
         {"-hap_samp_in_g", "hs"},
         "ERROR: The file [hs_hapsamp1] given as -hap_samp_in_g is gzip-compressed, but its name does not end in "
         "\".gz\"; veltrane2 reads a file through gzip only when its name ends in \".gz\": rename it to end in .gz.",
         nullptr, "-reading"},
        // Lines that end in a carriage return alone would read as one line,
        // plain or compressed.
        {"GEN file with CR line ends", [](files& f) { f["study.gen"] = cr_ends(f["study.gen"]); }, {},
         "ERROR: The file [study.gen] given as the Panel 2 genotypes file" + cr_refusal},
        {"gzip map with CR line ends", [](files& f) { f["gmap.txt.gz"] = gzip_bytes(cr_ends(f["gmap.txt"])); },
         {"-m", "gmap.txt.gz"}, "ERROR: The file [gmap.txt.gz] given as the genetic map file" + cr_refusal},
        // Outputs in a folder that is missing or cannot hold files: the
        // first output opened, the summary, names the reason.
        {"-o in a missing folder", none, {"-o", "nowhere/out"},
         "ERROR: The output file [nowhere/out_summary] (from -o) cannot be created: the directory [nowhere] does "
         "not exist.",
         nullptr, "VELTRANE"},
        {"-o under a file", none, {"-o", "study.gen/out"},
         "ERROR: The output file [study.gen/out_summary] (from -o) cannot be created (Not a directory).", nullptr,
         "VELTRANE"},
    };
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-g", "study.gen", "-sample_g", "study.sample", "-h", "ref.hap", "-l", "ref.legend", "-m",
                          "gmap.txt", "-int", "1000000", "2500000", "-seed", "7", "-o", "out"},
                         cases);
    // Required options.
    edits::run_bad_cases(PROGRAM_PATH, example_inputs(),
                         {"-g", "study.gen", "-h", "ref.hap", "-l", "ref.legend", "-int", "1000000", "2500000", "-o",
                          "out"},
                         {{"no -m", none, {},
                           "ERROR: The -m option is required: give the genetic map file of the region "
                           "(docs/file-formats.md#genetic-map).",
                           nullptr, "-reading"}});
    // Standard input closed by the caller ("<&-"): a name that denotes it
    // cannot be read, whatever reader takes it (and no file of the run takes
    // its descriptor to be read back in its place).
    const std::string closed_stdin = "] cannot be read: it is the standard input, which is closed.";
    edits::run_bad_cases("/bin/sh", example_inputs(),
                         {"-c", "exec \"$0\" \"$@\" <&-", PROGRAM_PATH, "-sample_g", "study.sample", "-l",
                          "ref.legend", "-int", "1000000", "2500000", "-seed", "7", "-o", "out"},
                         {{"-g /dev/stdin", none, {"-g", "/dev/stdin", "-h", "ref.hap", "-m", "gmap.txt"},
                           "ERROR: The -g file you specified [/dev/stdin" + closed_stdin},
                          {"-m /dev/fd/0", none, {"-g", "study.gen", "-h", "ref.hap", "-m", "/dev/fd/0"},
                           "ERROR: The -m file you specified [/dev/fd/0" + closed_stdin},
                          {"-h /proc/self/fd/0", none, {"-g", "study.gen", "-h", "/proc/self/fd/0", "-m", "gmap.txt"},
                           "ERROR: The -h file you specified [/proc/self/fd/0" + closed_stdin}});
}

// Standard output carries the run's report: when it cannot be written the run
// fails.
TEST(Veltrane2BadInput, FullStandardOutputFails) {
    const e2e::Result r = edits::run_with_full_stdout(PROGRAM_PATH, example_inputs(),
                                                      "-g study.gen -sample_g study.sample -h ref.hap -l ref.legend -m gmap.txt "
                                                      "-int 1000000 2500000 -seed 7 -o out");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(e2e::contains(r.err, "ERROR: Could not write the standard output."));
    // Closed by the caller (">&-"): refused before any file is opened, which
    // would take its descriptor (the summary log, written twice over).
    e2e::TempDir dir;
    edits::write_all(dir, example_inputs());
    const std::set<std::string> before = edits::entries_of(dir.path());
    const e2e::Result closed =
        e2e::run({"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", PROGRAM_PATH, "-g", "study.gen", "-sample_g",
                  "study.sample", "-h", "ref.hap", "-l", "ref.legend", "-m", "gmap.txt", "-int", "1000000",
                  "2500000", "-seed", "7", "-o", "out"},
                 dir.path());
    EXPECT_EQ(1, closed.status);
    EXPECT_TRUE(e2e::contains(closed.err, "ERROR: The standard output is closed: veltrane2 writes its report there. "
                                          "Give it a file (or /dev/null).\n"));
    EXPECT_EQ(before, edits::entries_of(dir.path())) << "the run left a file";
}

// A disk that fills up while a file is written: the run ends with status 1
// naming the file, and removes it, so that no part of a result is taken for
// a whole one. Files the run finished before stay, and so does what the run
// did not make (a link in an output's place). The disk is a limit on the
// size of every file the run writes (ulimit -f, in blocks of 512 bytes; the
// logs go to /dev/null, which no limit applies to, unless a row writes one).
TEST(Veltrane2BadInput, FullDiskRemovesTheFileItCouldNotWrite) {
    struct row {
        std::string name;
        std::string blocks;  // the size limit
        std::vector<std::string> args;
        std::string message;
        std::vector<std::string> gone, kept;
        edits::setup prepare = nullptr;
    };
    const std::vector<row> rows = {
        {"imputed genotypes", "8", {}, "ERROR: Could not write the file [out].", {"out"}, {"out_samples"}},
        {"imputed genotypes under -o_gz", "8", {"-o_gz"}, "ERROR: Could not write the file [out.gz].", {"out.gz"},
         {"out_samples"}},
        // Written during the iterations, through a compressor that must not
        // wait for room.
        {"hap-sample file", "8", {"-hap_samp_out_g", "hs"}, "ERROR: Could not write the file [hs_hapsamp1.gz].",
         {"hs_hapsamp1.gz", "out"}, {"out_samples"}},
        // Found as it is written, not when it is read back.
        {"temporary sampled haplotypes", "8", {"-phase", "-mem_save", "-mem_save_str", "tmp"},
         "ERROR: Could not write the temporary sampled haplotypes file [tmp_tmpsamp_iter3.gz].",
         {"tmp_tmpsamp_iter3.gz", "out"}, {"out_samples"}},
        {"filtered sample file", "1", {}, "ERROR: Could not write the filtered sample file [out_samples].",
         {"out_samples"}, {}},
        {"summary", "1", {"-r", "sum"}, "ERROR: Could not write the summary file [sum].", {"sum", "out_samples"}, {}},
        {"imputed genotypes to a link to /dev/full", "unlimited", {"-o", "full"},
         "ERROR: Could not write the file [full].", {}, {"full", "full_samples"}, edits::link_to("/dev/full", "full")},
    };
    const files inputs = example_inputs();
    for (const row& r : rows) {
        e2e::TempDir dir;
        edits::write_all(dir, inputs);
        if (r.prepare) r.prepare(dir);
        e2e::Case c;
        c.name = r.name;
        c.args = {"-c", "ulimit -f " + r.blocks + "; trap '' XFSZ; exec \"$0\" \"$@\"", PROGRAM_PATH,
                  "-g", "study.gen", "-sample_g", "study.sample", "-h", "ref.hap", "-l", "ref.legend", "-m",
                  "gmap.txt", "-int", "1000000", "2500000", "-iter", "4", "-burnin", "2", "-seed", "7", "-o", "out",
                  "-r", "/dev/null", "-w", "/dev/null"};
        c.args.insert(c.args.end(), r.args.begin(), r.args.end());
        c.status = 1;
        c.stdout_has = {r.message};
        for (const std::string& name : r.gone) c.absent_files.push_back(dir.file(name));
        e2e::check("/bin/sh", c, dir);
        SCOPED_TRACE(r.name);
        for (const std::string& name : r.kept) {
            struct stat st;
            EXPECT_EQ(0, lstat(dir.file(name).c_str(), &st)) << name << " is gone";
        }
        edits::expect_unchanged(dir, inputs);
    }
}

// Allele letters do not depend on case: a study GEN file, a legend or known
// haplotypes written in lower case give the files of the upper-case inputs.
// So do a GEN file and a sample file saved with a byte-order mark at their
// start, plain or gzip-compressed.
TEST(Veltrane2BadInput, LowerCaseAlleleLabelsReadAsUpperCase) {
    // Fields `a0` and `a0` + 1 of every line from `from` (0-based) on in
    // lower case.
    auto lower = [](const std::string& text, std::size_t from, std::size_t a0) {
        auto all = edits::lines(text);
        for (std::size_t i = from; i < all.size(); ++i)
            for (std::size_t k = a0; k < a0 + 2; ++k) {
                std::string label = edits::fields_of(all[i]).at(k);
                for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                all[i] = edits::set_field(all[i], k, label);
            }
        return edits::join(all);
    };
    files inputs = example_inputs();
    inputs["study.haps"] = e2e::read_file(std::string(SOURCE_DIR) + "/example/data/sim_study_typed.haps");
    inputs["lower.gen"] = lower(inputs["study.gen"], 0, 3);
    inputs["lower.legend"] = lower(inputs["ref.legend"], 1, 2);
    inputs["lower.haps"] = lower(inputs["study.haps"], 0, 3);
    const std::string mark(paths::byte_order_mark);
    inputs["mark.gen"] = mark + inputs["study.gen"];
    inputs["mark.gen.gz"] = gzip_bytes(mark + inputs["study.gen"]);
    inputs["mark.sample"] = mark + inputs["study.sample"];
    e2e::TempDir dir;
    edits::write_all(dir, inputs);
    auto run = [&](const std::string& gen, const std::string& legend, const std::string& haps,
                   const std::string& sample, const std::string& out) {
        const e2e::Result r =
            e2e::run({PROGRAM_PATH, "-g", gen, "-known_haps_g", haps, "-sample_g", sample, "-h", "ref.hap",
                      "-l", legend, "-m", "gmap.txt", "-int", "1000000", "1400000", "-seed", "7", "-iter", "4",
                      "-burnin", "2", "-o", out},
                     dir.path());
        EXPECT_EQ(0, r.status) << r.out;
    };
    run("study.gen", "ref.legend", "study.haps", "study.sample", "upper");
    const std::vector<std::vector<std::string>> variants{
        {"lower.gen", "ref.legend", "study.haps", "study.sample"},
        {"study.gen", "lower.legend", "study.haps", "study.sample"},
        {"study.gen", "ref.legend", "lower.haps", "study.sample"},
        {"lower.gen", "lower.legend", "lower.haps", "study.sample"},
        {"mark.gen", "ref.legend", "study.haps", "mark.sample"},
        {"mark.gen.gz", "ref.legend", "study.haps", "study.sample"}};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const std::string out = "lower" + std::to_string(v);
        SCOPED_TRACE(variants[v][0] + " " + variants[v][1] + " " + variants[v][2] + " " + variants[v][3]);
        run(variants[v][0], variants[v][1], variants[v][2], variants[v][3], out);
        for (const std::string suffix : {"", "_info", "_info_by_sample", "_samples"})
            EXPECT_TRUE(e2e::same_file(dir.file("upper" + suffix), dir.file(out + suffix))) << suffix;
    }
}

namespace {

// Feeds `content` into the named pipe `path` from a child process, as a
// program that flushes as it goes: one write per line, or per 512 bytes of
// gzip data. Returns the child's process id.
pid_t feed_pipe(const std::string& path, const std::string& content) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    signal(SIGPIPE, SIG_DFL);  // a reader that stops early ends the writer
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    const bool gzip = content.compare(0, 2, "\x1f\x8b") == 0;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = gzip ? at + 512 : content.find('\n', at);
        end = end == std::string::npos ? content.size() : std::min(end + (gzip ? 0 : 1), content.size());
        for (std::size_t done = at; done < end;) {
            const ssize_t n = write(fd, content.data() + done, end - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        at = end;
    }
    close(fd);
    _exit(0);
}

// The names of the files in `dir`.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// One run of the pipe table: its inputs (the example's, changed), its
// arguments, and the inputs that the second run reads through pipes.
struct piped_case {
    std::string name;
    edits::edit change;
    std::vector<std::string> args;
    std::vector<std::string> piped;
};

// The hap-sample files that a run on the example writes with
// "-hap_samp_out_g hs" (decompressed, so that a pipe feeds them by line).
void with_hap_samples(files& f) {
    e2e::TempDir earlier;
    edits::write_all(earlier, f);
    const e2e::Result r = e2e::run({PROGRAM_PATH, "-g", "study.gen", "-sample_g", "study.sample", "-h", "ref.hap",
                                    "-l", "ref.legend", "-m", "gmap.txt", "-int", "1000000", "1300000", "-iter", "4",
                                    "-burnin", "2", "-seed", "3", "-hap_samp_out_g", "hs", "-o", "earlier"},
                                   earlier.path());
    ASSERT_EQ(0, r.status) << r.out;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "hs_hapsamp" + std::to_string(k);
        ASSERT_TRUE(e2e::file_exists(earlier.file(name + ".gz"))) << name;
        f[name] = e2e::read_file(earlier.file(name + ".gz"));
    }
}

// A distance for every pair of the n indices: |i - j|, with i + j mod 7 in
// the decimals so that ties are rare.
std::string distance_matrix(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            text += (j > 0 ? " " : "") + std::to_string(std::abs(i - j)) + "." + std::to_string((i + j) % 7);
        text += "\n";
    }
    return text;
}

}  // namespace

// Every input is read once, from its start, so that a pipe serves as well as
// a file: each run of the table is made twice, on plain files and with the
// inputs of its last column as named pipes fed line by line (a program that
// flushes every line, such as "zcat ref.hap.gz | awk '{print; fflush()}'",
// and a pipe that gives a reader whatever has been written so far). Both
// runs must write the same files, byte for byte, and print the same text.
TEST(Veltrane2BadInput, PipesReadAsFiles) {
    const std::vector<std::string> study{"-g", "study.gen", "-sample_g", "study.sample"};
    const std::vector<std::string> panel{"-h", "ref.hap", "-l", "ref.legend"};
    const std::vector<std::string> region{"-m", "gmap.txt", "-int", "1000000", "1300000", "-iter", "4", "-burnin", "2",
                                       "-seed", "7", "-o", "out"};
    auto args = [&](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto add = [](std::map<std::string, std::string> more) {
        return [=](files& f) {
            for (const auto& [name, content] : more) f[name] = content;
        };
    };
    const files example = example_inputs();
    const std::string hap = example.at("ref.hap"), legend = example.at("ref.legend");
    const std::string study_gen = example.at("study.gen"), study_sample = example.at("study.sample");
    const std::string haps = e2e::read_file(std::string(SOURCE_DIR) + "/example/data/sim_study_typed.haps");
    // Positions and identifiers of the example's typed and reference sites.
    const auto typed = edits::rows_of(study_gen);
    const auto legend_rows = edits::rows_of(legend);
    auto every = [](const std::vector<std::vector<std::string>>& rows, std::size_t from, std::size_t step,
                    std::size_t field, const std::string& after) {
        std::string out;
        for (std::size_t i = from; i < rows.size(); i += step) out += rows[i].at(field) + after + "\n";
        return out;
    };
    // The first 60 haplotype columns of the reference panel, as a second one.
    std::string second_hap;
    for (const auto& line : edits::lines(hap)) {
        const auto codes = edits::fields_of(line);
        for (std::size_t k = 0; k < 60; ++k) second_hap += codes.at(k) + (k + 1 < 60 ? " " : "\n");
    }
    std::string ref_columns = e2e::read_file(std::string(SOURCE_DIR) + "/example/data/sim_ref_columns.sample");

    const std::vector<piped_case> cases = {
        {"study genotypes, sample file, reference panel and map", edits::none, args({study, panel, region}),
         {"study.gen", "study.sample", "ref.hap", "ref.legend", "gmap.txt"}},
        {"gzip reference panel under a .gz name", add({{"ref.hap.gz", e2e::gzip_bytes(hap)}}),
         args({study, {"-h", "ref.hap.gz", "-l", "ref.legend"}, region}), {"ref.hap.gz"}},
        {"known and initial haplotypes with their sample file",
         add({{"study.haps", haps}, {"init.haps", haps}, {"known.sample", study_sample}}),
         args({study, panel, region,
               {"-known_haps_g", "study.haps", "-sample_known_haps_g", "known.sample", "-hap_init_g", "init.haps",
                "-phase"}}),
         {"study.haps", "init.haps", "known.sample"}},
        {"strand files, SNP and sample lists, reference sample file",
         add({{"strand_g", every(typed, 0, 3, 2, " -")},
              {"strand_h", every(legend_rows, 1, 5, 1, " -")},
              {"exclude_snps_g", every(typed, 1, 17, 0, "")},
              {"exclude_snps_h", every(legend_rows, 2, 23, 0, "")},
              {"include_snps", every(legend_rows, 1, 2, 0, "")},
              {"exclude_samples_g", "ind3\nind17\n"},
              {"include_samples_g", every(edits::rows_of(study_sample), 2, 1, 0, "")},
              {"ref.sample", ref_columns},
              {"exclude_samples_h", "ref2_1\nref9_2\n"}}),
         args({study, panel, region,
               {"-strand_g", "strand_g", "-strand_h", "strand_h", "-exclude_snps_g", "exclude_snps_g",
                "-exclude_snps_h", "exclude_snps_h", "-include_snps", "include_snps", "-exclude_samples_g",
                "exclude_samples_g", "-include_samples_g", "include_samples_g", "-sample_h", "ref.sample",
                "-exclude_samples_h", "exclude_samples_h"}}),
         {"strand_g", "strand_h", "exclude_snps_g", "exclude_snps_h", "include_snps", "exclude_samples_g",
          "include_samples_g", "ref.sample", "exclude_samples_h"}},
        {"second reference panel as a second -h/-l pair", add({{"second.hap", second_hap}, {"second.legend", legend}}),
         args({study, {"-h", "ref.hap", "second.hap", "-l", "ref.legend", "second.legend"}, region}),
         {"ref.hap", "second.hap", "ref.legend", "second.legend"}},
        {"second reference panel of genotypes with its side files",
         add({{"panel1.gen", study_gen},
              {"panel1.sample", study_sample},
              {"strand_g_ref", every(typed, 2, 4, 2, " -")},
              {"exclude_snps_g_ref", every(typed, 4, 19, 1, "")},
              {"exclude_samples_g_ref", "ind5\n"}}),
         args({study, panel, region,
               {"-g_ref", "panel1.gen", "-sample_g_ref", "panel1.sample", "-strand_g_ref", "strand_g_ref",
                "-exclude_snps_g_ref", "exclude_snps_g_ref", "-exclude_samples_g_ref", "exclude_samples_g_ref"}}),
         {"panel1.gen", "panel1.sample", "strand_g_ref", "exclude_snps_g_ref", "exclude_samples_g_ref"}},
        {"distance matrix of the study individuals", add({{"distances", distance_matrix(60)}}),
         args({study, region, {"-distances", "distances"}}), {"distances"}},
        {"hap-sample files of an earlier run, and the positions of per-iteration counts",
         [&](files& f) {
             with_hap_samples(f);
             f["positions"] = every(typed, 3, 11, 2, "");
         },
         args({study, panel, region, {"-hap_samp_in_g", "hs", "-counts_per_iter", "-intermed_posns", "positions"}}),
         {"hs_hapsamp1", "hs_hapsamp2", "hs_hapsamp3", "hs_hapsamp4", "positions"}},
    };

    for (const piped_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        files in = example;
        c.change(in);
        const std::string plain = dir.file("files"), pipes = dir.file("pipes");
        ASSERT_EQ(0, mkdir(plain.c_str(), 0755));
        ASSERT_EQ(0, mkdir(pipes.c_str(), 0755));
        for (const auto& [name, content] : in) {
            e2e::write_file(plain + "/" + name, content);
            const bool piped = std::find(c.piped.begin(), c.piped.end(), name) != c.piped.end();
            if (piped)
                ASSERT_EQ(0, mkfifo((pipes + "/" + name).c_str(), 0600)) << name;
            else
                e2e::write_file(pipes + "/" + name, content);
        }
        std::vector<std::string> argv{PROGRAM_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const e2e::Result from_files = e2e::run(argv, plain);
        ASSERT_EQ(0, from_files.status) << from_files.out;

        std::vector<pid_t> writers;
        for (const std::string& name : c.piped) writers.push_back(feed_pipe(pipes + "/" + name, in.at(name)));
        const e2e::Result from_pipes = e2e::run(argv, pipes);
        // A writer whose pipe was never opened (an iteration whose file the
        // run does not read) waits in its open: this test ends it.
        for (const pid_t pid : writers) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        EXPECT_EQ(0, from_pipes.status) << from_pipes.out;
        EXPECT_TRUE(e2e::same_text(from_files.out, from_pipes.out));
        std::set<std::string> outputs = files_in(plain);
        for (const auto& [name, content] : in) outputs.erase(name);
        EXPECT_GT(outputs.size(), 3u);
        for (const std::string& name : outputs) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(e2e::same_file(plain + "/" + name, pipes + "/" + name));
        }
    }
}

// What the start-up check cannot look at, a pipe, is looked at as it is
// read: a VCF, a BCF, gzip data under a name without ".gz", bzip2 data and
// lines that end in CR alone arriving through named pipes are refused by the
// reader with the message a file gets (but with advice that suits a pipe for
// gzip data), and no result file is written. A pipe named for two inputs is
// refused at start-up.
TEST(Veltrane2BadInput, ForeignDataThroughPipesAreRefused) {
    const files example = example_inputs();
    const std::string through_pipe =
        "; veltrane2 reads gzip data only from a name that ends in \".gz\": decompress the data before they reach "
        "veltrane2 (zcat), or give a file whose name ends in .gz.";
    struct piped_refusal {
        std::string name, file, content, message;
        std::vector<std::string> more_args = {};  // after the run's own
    };
    const std::vector<piped_refusal> cases = {
        {"VCF as the study genotypes", "study.gen", vcf_text, vcf_error("study.gen", "the Panel 2 genotypes file")},
        {"gzip VCF as the map", "gmap.txt", gzip_bytes(vcf_text), vcf_error("gmap.txt", "the genetic map file")},
        {"BCF as the legend", "ref.legend", bcf_bytes,
         vcf_error("ref.legend", "the Panel 0 legend file", "is a BCF file (binary VCF)")},
        {"bzip2 VCF as the reference haplotypes", "ref.hap", bzip2_bytes(vcf_text),
         vcf_error("ref.hap", "the Panel 0 haplotypes file")},
        {"gzip study genotypes under a name without .gz", "study.gen", gzip_bytes(example.at("study.gen")),
         "ERROR: The file [study.gen] given as the Panel 2 genotypes file is gzip-compressed, but its name does not "
         "end in \".gz\"" + through_pipe},
        {"bzip2 sample file", "study.sample", bzip2_bytes(example.at("study.sample")),
         "ERROR: The file [study.sample] given as the sample file is bzip2-compressed; veltrane2 reads no "
         "bzip2 data: decompress it (bunzip2), or compress it with gzip to a name ending in .gz."},
        // A pipe can be read once: named for two inputs, it is refused
        // before either is read.
        {"map named as an exclusion list too", "gmap.txt", example.at("gmap.txt"),
         "ERROR: The file [gmap.txt] is given as -m and as -exclude_snps_g, but it is a pipe, which can be read only "
         "once; give each option a file of its own.",
         {"-exclude_snps_g", "gmap.txt"}},
        {"CR line ends through a pipe", "study.sample", cr_ends(example.at("study.sample")),
         "ERROR: The file [study.sample] given as the sample file has lines that end in a carriage return alone"},
    };
    for (const piped_refusal& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        for (const auto& [name, content] : example)
            if (name != c.file) e2e::write_file(dir.file(name), content);
        ASSERT_EQ(0, mkfifo(dir.file(c.file).c_str(), 0600));
        const std::set<std::string> before = files_in(dir.path());
        const pid_t writer = feed_pipe(dir.file(c.file), c.content);
        // A run that waits for ever on a pipe fails instead (status 124).
        std::vector<std::string> argv{"/usr/bin/timeout", "120", PROGRAM_PATH, "-g", "study.gen", "-sample_g",
                                      "study.sample", "-h", "ref.hap", "-l", "ref.legend", "-m", "gmap.txt", "-int",
                                      "1000000", "1300000", "-seed", "7", "-o", "out"};
        argv.insert(argv.end(), c.more_args.begin(), c.more_args.end());
        const e2e::Result r = e2e::run(argv, dir.path());
        if (waitpid(writer, nullptr, WNOHANG) == 0) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
        }
        EXPECT_EQ(1, r.status) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, c.message));
        // The logs (and the filtered sample list, written as the sample file
        // is read) are there; no result file is.
        std::set<std::string> made = files_in(dir.path());
        for (const std::string& name : before) made.erase(name);
        for (const char* log : {"out_summary", "out_warnings", "out_samples"}) made.erase(log);
        EXPECT_TRUE(made.empty()) << *made.begin();
    }
}

// Bad input, bad options and failing outputs, end to end on the example data:
// every case stops with status 1 and a message naming the file (and line and
// field) or the option, and leaves every input file byte for byte as it was.
#include "corvisk_test_util.hpp"
#include "e2e.hpp"
#include "path_checks.hpp"
#include "utils/ofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string ERROR_PREFIX = "ERROR: ";

std::string raw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Line n (from 1) of `text` with its field k (from 1) replaced by `value`
// (fields rejoined with single blanks); an empty value removes the field.
std::string set_field(const std::string& text, size_t n, size_t k, const std::string& value) {
    std::vector<std::string> lines = split_lines(text);
    std::istringstream in(lines.at(n - 1));
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (value.empty()) fields.erase(fields.begin() + (k - 1));
    else if (k > fields.size()) fields.push_back(value);
    else fields[k - 1] = value;
    std::string line;
    for (const auto& f : fields) line += (line.empty() ? "" : " ") + f;
    lines[n - 1] = line;
    return join_lines(lines);
}

std::string swap_lines(const std::string& text, size_t a, size_t b) {
    std::vector<std::string> lines = split_lines(text);
    std::swap(lines.at(a - 1), lines.at(b - 1));
    return join_lines(lines);
}

// The fixture directory: the example study as PLINK (s.*) and GEN/SAMPLE
// (s.gen, s.sample), its map (m.map) and the reference panel (r.*).
class Fixture {
public:
    explicit Fixture(const e2e::TempDir& dir) : dir(dir) {
        const std::string data = std::string(SOURCE_DIR) + "/example/data/";
        const std::map<std::string, std::string> copies = {
            {"s.bed", "sim_study.bed"},     {"s.bim", "sim_study.bim"},       {"s.fam", "sim_study.fam"},
            {"s.gen", "sim_study.gen"},     {"s.sample", "sim_study.sample"}, {"m.map", "sim.map"},
            {"r.hap.gz", "sim_ref.hap.gz"}, {"r.legend", "sim_ref.legend"},   {"r.samples", "sim_ref.samples"}};
        for (const auto& [to, from] : copies) add(to, raw(data + from));
    }
    // Writes an input file and remembers its bytes.
    void add(const std::string& name, const std::string& bytes) {
        e2e::write_file(dir.file(name), bytes);
        inputs[name] = bytes;
    }
    // A PLINK fileset `name` whose BIM text is `bim` (BED and FAM as the example's).
    void add_bim(const std::string& name, const std::string& bim) {
        add(name + ".bed", inputs.at("s.bed"));
        add(name + ".fam", inputs.at("s.fam"));
        add(name + ".bim", bim);
    }
    // The same with the FAM text `fam`, or the BED bytes `bed`.
    void add_fam(const std::string& name, const std::string& fam) {
        add(name + ".bed", inputs.at("s.bed"));
        add(name + ".bim", inputs.at("s.bim"));
        add(name + ".fam", fam);
    }
    void add_bed(const std::string& name, const std::string& bed) {
        add(name + ".bim", inputs.at("s.bim"));
        add(name + ".fam", inputs.at("s.fam"));
        add(name + ".bed", bed);
    }
    const std::string& text(const std::string& name) const { return inputs.at(name); }
    // Every input still holds its bytes.
    void expect_inputs_unchanged(const std::string& case_name) const {
        for (const auto& [name, bytes] : inputs) EXPECT_TRUE(raw(dir.file(name)) == bytes) << case_name << ": " << name;
    }

private:
    const e2e::TempDir& dir;
    std::map<std::string, std::string> inputs;
};

std::vector<std::string> bed_run(const std::string& prefix, std::vector<std::string> extra = {},
                                 const std::string& map = "m.map") {
    std::vector<std::string> args = {"-B", prefix, "-M", map, "-O", "out", "-L", "run"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A run on the example fileset with the given output words and log name.
std::vector<std::string> out_run(std::vector<std::string> outputs, const std::string& log = "run",
                                 std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-B", "s", "-M", "m.map", "-L", log, "-O"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> gen_run(const std::string& gen) {
    return {"-G", gen, "s.sample", "-M", "m.map", "-O", "out", "-L", "run"};
}

std::vector<std::string> ref_run(const std::string& legend) {
    return bed_run("s", {"-R", "r.hap.gz", legend, "r.samples"});
}

const std::string NOT_POSITION = "is not a base-pair position (a whole number up to 2147483647)";
const std::string NO_REFERENCE = ": the lists of individuals apply to the reference panel too, so no reference "
                                 "haplotype is used and the run phases as without --input-ref";
const std::string NOT_PROBABILITY = "is not a probability between 0 and 1";
const std::string MAP_COLUMNS =
    "a genetic map line holds 3 columns: position (bp), rate (cM/Mb), genetic position (cM)";
const std::string FALLS_BACK =
    " (positions that fall back may mean that the file holds more than one chromosome: convert one chromosome per "
    "file, as docs/vcf.md shows)";
const std::string BIM_FIELDS =
    " (a BIM line holds 6 fields: chromosome, variant identifier, genetic position, base-pair position, allele 1, "
    "allele 2)";
const std::string GEN_FIELDS = " (5 or 6 leading columns, then 3 probabilities for each of the 60 individuals of [";
// The end of the message on a BED file that does not fit its BIM and FAM
// files, for the fileset `p`.
std::string not_together(const std::string& p) {
    return ": the three files do not belong together (a line too many or too few in [" + p + ".bim] or [" + p +
           ".fam], or another BED file)";
}
const std::string NOT_ALLELE =
    " is neither 0 nor 1: the reference panel must be phased with no missing calls (0* and 1* are the alleles of an "
    "unphased genotype, ? a missing one)";

// Field k (1-based) of every line of `text`, each followed by `end`.
std::string column(const std::string& text, size_t k, const std::string& end = "\n", size_t from = 0,
                   size_t count = std::string::npos) {
    std::string out;
    const std::vector<std::string> lines = split_lines(text);
    for (size_t n = from; n < lines.size() && n - from < count; n++) {
        std::istringstream in(lines[n]);
        std::string f;
        for (size_t j = 0; j < k; j++) in >> f;
        out += f + end;
    }
    return out;
}

// `text` written as a bzip2 file `path` (by corvisk's own output stream).
void write_bzip2(const std::string& path, const std::string& text) {
    ofile out(path);
    out << text;
    out.close();
}

const std::string NOT_READ =
    "; corvisk does not read VCF/BCF (it reads PLINK BED/BIM/FAM or GEN/SAMPLE genotypes, HAP/LEGEND/SAMPLE "
    "reference panels and a genetic map): convert it first as docs/vcf.md shows";
const std::string IS_VCF = " is a VCF file (its first line starts with \"##fileformat=VCF\")" + NOT_READ;
// gzip data through a pipe, which cannot be renamed (a file is told to be).
const std::string GZIP_PIPED =
    " is gzip-compressed, but its name does not end in \".gz\"; corvisk decompresses a file by its name (.gz, .bz2) "
    "and would read the compressed bytes as text: decompress the data before they reach corvisk (zcat), or give a "
    "file whose name ends in .gz";

const std::string CR_ENDS =
    " has lines that end in a carriage return alone (CR), not in a line feed (LF) or in CR LF; corvisk would read it "
    "as one long line: convert its line ends to line feeds first (tr '\\r' '\\n' < old > new does it)";

// The reference run with another haplotype file.
std::vector<std::string> hap_run(const std::string& hap) {
    return bed_run("s", {"-R", hap, "r.legend", "r.samples"});
}

}  // namespace

TEST(bad_input, EveryCaseStopsWithStatusOneNamesTheCulpritAndLeavesTheInputsAlone) {
    e2e::TempDir dir;
    Fixture fx(dir);
    const std::string& bim = fx.text("s.bim");
    const std::string& gen = fx.text("s.gen");
    const std::string& map = fx.text("m.map");
    const std::string& legend = fx.text("r.legend");

    // Sorted input out of order: BIM lines 2 and 3, GEN lines 2 and 3, legend
    // rows 3 and 4, map points 3 and 4.
    fx.add_bim("unsorted", swap_lines(bim, 2, 3));
    fx.add("unsorted.gen", swap_lines(gen, 2, 3));
    fx.add("unsorted.legend", swap_lines(legend, 3, 4));
    fx.add("unsorted.map", swap_lines(map, 3, 4));
    // Field counts.
    fx.add_bim("seven", set_field(bim, 4, 7, "x"));
    fx.add("short.gen", set_field(gen, 5, 30, ""));
    fx.add("short.map", set_field(map, 3, 3, ""));
    fx.add("short.legend", set_field(legend, 2, 4, ""));
    fx.add_fam("famfive", set_field(fx.text("s.fam"), 7, 6, ""));
    // Three fields are enough in a SAMPLE file: line 30 has two.
    fx.add("two.sample", set_field(fx.text("s.sample"), 30, 3, ""));
    fx.add("gap.samples", swap_lines(fx.text("r.samples") + "\n", 4,
                                     (size_t)std::count(fx.text("r.samples").begin(), fx.text("r.samples").end(), '\n') + 1));
    // BED, BIM and FAM files whose counts disagree.
    fx.add_bed("cut", fx.text("s.bed").substr(0, 2000));
    fx.add_bed("tail", fx.text("s.bed") + std::string(20, '\0'));
    fx.add_fam("famplus", fx.text("s.fam") + "fam61 ind61 0 0 1 -9\n");
    fx.add_bim("bimplus", bim + "20 rs9999999 0 9999999 A G\n");
    std::vector<std::string> bim_lines = split_lines(bim);
    bim_lines.pop_back();
    fx.add_bim("bimless", join_lines(bim_lines));
    // Numbers: text, nan, inf, outside [0, 1], beyond 32 bits.
    fx.add_bim("textpos", set_field(bim, 6, 4, "1.2e6"));
    fx.add_bim("hugepos", set_field(bim, 6, 4, "4295967296"));
    fx.add("textpos.gen", set_field(gen, 3, 3, "pos"));
    fx.add("hugepos.gen", set_field(gen, 3, 3, "2147483648"));
    fx.add("nan.gen", set_field(gen, 4, 9, "nan"));
    fx.add("negative.gen", set_field(gen, 4, 10, "-0.2"));
    fx.add("above.gen", set_field(gen, 4, 11, "1.2"));
    fx.add("textpos.legend", set_field(legend, 5, 2, "10O5000"));
    fx.add("hugepos.legend", set_field(legend, 5, 2, "9999999999"));
    fx.add("inf.map", set_field(map, 5, 3, "inf"));
    fx.add("hugepos.map", set_field(map, 5, 1, "2147483648"));
    fx.add("negative.map", set_field(map, 2, 1, "-1000"));
    // A map without data lines.
    fx.add("empty.map", split_lines(map)[0] + "\n");
    // Blank lines with data after them (at the end they only end the file).
    fx.add("gap.map", swap_lines(map + "\n", 4, (size_t)std::count(map.begin(), map.end(), '\n') + 1));
    fx.add("gap.gen", swap_lines(gen + "\n", 2, (size_t)std::count(gen.begin(), gen.end(), '\n') + 1));
    // Reference haplotype codes that are not alleles: an unphased call and a
    // missing one, in the row of the first study variant (line 2).
    const std::string hap = e2e::read_file(dir.file("r.hap.gz"));
    fx.add("unphased.hap", set_field(hap, 2, 5, "1*"));
    fx.add("missing.hap.gz", e2e::gzip_bytes(set_field(hap, 2, 200, "?")));
    fx.add("short.hap.gz", e2e::gzip_bytes(set_field(hap, 2, 200, "")));
    // Lists of individuals (FAM column 2) and of positions (BIM column 4).
    const std::string& fam = fx.text("s.fam");
    fx.add("first30.txt", column(fam, 2, "\n", 0, 30));
    fx.add("first30_crlf.txt", column(fam, 2, "\r\n", 0, 30));
    fx.add("everybody.txt", column(fam, 2, " \r\n"));
    fx.add("strangers.txt", "nobody\nnobody_else\n");
    fx.add("nowhere.txt", "17\r\n18\r\n");
    // Position lists with words that are not positions: ten positions then
    // the ten sites' identifiers; a header line.
    fx.add("positions_and_ids.txt", column(bim, 4, "\n", 0, 10) + column(bim, 2, "\n", 0, 10));
    fx.add("headed.txt", "position\n" + column(bim, 4, "\n", 0, 250));
    fx.add("all_sites.txt", column(bim, 4));
    fx.add("first250_sites.txt", column(bim, 4, "\n", 0, 250));
    // One study individual with the reference panel's individuals: each of
    // its missing calls is a site with no call at all.
    fx.add("one_and_references.txt", column(fam, 2, "\n", 0, 1) + column(fx.text("r.samples"), 1, "\n", 1));
    // Data that the start-up check cannot look at: arriving through named
    // pipes, or compressed with bzip2.
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n20\t100\t.\tA\tG\n";
    const std::vector<std::pair<std::string, std::string>> pipes = {
        {"pv.gen", vcf},
        {"pz.map", e2e::gzip_bytes(map)},
        {"pzv.legend", e2e::gzip_bytes(vcf)},
        {"pb.bim", std::string("BCF\x02\x02\x10\x00\x00\x00", 9)},
        {"pbz.gen", e2e::bzip2_bytes(gen)},
        {"pm.map", map},
    };
    // Lines that end in a carriage return alone: a list, a map, a gzip legend.
    auto cr_ends = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    fx.add("cr_list.txt", cr_ends(column(fx.text("s.fam"), 2, "\n", 0, 3)));
    fx.add("cr.map", cr_ends(map));
    fx.add("cr.legend.gz", e2e::gzip_bytes(cr_ends(legend)));
    write_bzip2(dir.file("study.vcf.bz2"), vcf);
    fx.add("study.vcf.bz2", raw(dir.file("study.vcf.bz2")));
    // A bzip2 GEN file under a name that does not end in .bz2.
    fx.add("bz.gen", e2e::bzip2_bytes(gen));
    // The log and the outputs: links and other spellings of inputs.
    fx.add("gm.log", map);
    fs::create_symlink("s.bim", dir.file("link.haps"));
    fs::create_hard_link(dir.file("m.map"), dir.file("hard.txt"));
    fs::create_symlink("s.fam", dir.file("logl.log"));
    fs::create_symlink("m.map", dir.file("rep.ind.mm"));
    fs::create_symlink("r.legend", dir.file("strand.snp.strand"));
    // Outputs that cannot take data: plain, gzip and bzip2, the log, a report.
    for (std::string name : {"full.haps", "full.haps.gz", "full.haps.bz2", "full.log", "rfull.snp.mm"})
        fs::create_symlink("/dev/full", dir.file(name));

    auto error = [](const std::string& message) { return ERROR_PREFIX + message + "\n"; };
    // Runs that reach the writers: the shortest schedule.
    auto quick_run = [](std::vector<std::string> outputs, std::string log = "run") {
        return out_run(outputs, log, {"--burn", "0", "--prune", "1", "--main", "1"});
    };
    std::vector<e2e::Case> cases = {
        // An output never overwrites an input, whatever its spelling.
        {"haps_is_a_link_to_an_input", out_run({"link.haps", "out.sample"}), 1,
         {error("link.haps is the same file as s.bim, choose another output file name")}},
        {"sample_is_an_input_spelt_otherwise", out_run({"out.haps", "./s.fam"}), 1,
         {error("./s.fam is the same file as s.fam, choose another output file name")}},
        {"haps_is_a_hard_link_to_the_map", out_run({"hard.txt", "out.sample"}), 1,
         {error("hard.txt is the same file as m.map, choose another output file name")}},
        {"log_is_the_map", {"-B", "s", "-M", "gm.log", "-O", "out", "-L", "./gm.log"}, 1,
         {error("The log file [./gm.log] is the same file as gm.log, choose another log file name")}},
        {"log_is_a_link_to_an_input", out_run({"out"}, "logl"), 1,
         {error("The log file [logl.log] is the same file as s.fam, choose another log file name")}},
        {"report_is_an_input", out_run({"out"}, "rep"), 1,
         {error("rep.ind.mm is the same file as m.map, choose another output file name")}},
        {"strand_report_is_an_input", out_run({"out"}, "strand", {"-R", "r.hap.gz", "r.legend", "r.samples"}), 1,
         {error("strand.snp.strand is the same file as r.legend, choose another output file name")}},
        {"haps_is_a_report", {"-B", "s", "-M", "m.map", "-O", "run.snp.mm", "out.sample", "-L", "run"}, 1,
         {error("run.snp.mm is the same file as run.snp.mm, choose another output file name")}},
        {"sample_is_a_report_spelt_otherwise", out_run({"out.haps", "./run.ind.mm"}), 1,
         {error("./run.ind.mm is the same file as run.ind.mm, choose another output file name")}},
        // Sorted input out of order.
        // Each says that positions falling back may be a second chromosome.
        {"bim_unsorted", bed_run("unsorted"), 1,
         {"Wrong ordering in physical positions curr_pos=1005668 prev_pos=1015511 in [unsorted.bim], line 3" +
          FALLS_BACK + "\n"}},
        {"gen_unsorted", gen_run("unsorted.gen"), 1,
         {"Wrong ordering in physical positions curr_pos=", " in [unsorted.gen], line 3" + FALLS_BACK + "\n"}},
        {"legend_unsorted", ref_run("unsorted.legend"), 1,
         {"Wrong ordering in physical positions curr_pos=", " in [unsorted.legend], line 4" + FALLS_BACK + "\n"}},
        {"map_unsorted", bed_run("s", {}, "unsorted.map"), 1,
         {"Wrong order in your genetic map file ", " in [unsorted.map], line 4" + FALLS_BACK + "\n"}},
        // Field counts.
        // Each names the file and its line once, and the count expected.
        {"bim_seven_fields", bed_run("seven"), 1,
         {error("Wrong number of fields: 7 found, 6 expected in [seven.bim], line 4" + BIM_FIELDS)}},
        {"fam_five_fields", bed_run("famfive"), 1,
         {error("Wrong number of fields: 5 found, 6 expected in [famfive.fam], line 7 (a FAM line holds 6 fields: "
                "family ID, individual ID, father ID, mother ID, sex, phenotype)")}},
        {"gen_short_line", gen_run("short.gen"), 1,
         {error("Wrong number of fields: 184 found, 185 or 186 expected in [short.gen], line 5" + GEN_FIELDS +
                "s.sample])")}},
        {"sample_two_fields", {"-G", "s.gen", "two.sample", "-M", "m.map", "-O", "out", "-L", "run"}, 1,
         {error("Wrong number of fields: 2 found, at least 3 expected in [two.sample], line 30 (after the two header "
                "lines, a SAMPLE line holds ID_1, ID_2 and missing, then any further columns)")}},
        {"reference_sample_blank_line", bed_run("s", {"-R", "r.hap.gz", "r.legend", "gap.samples"}), 1,
         {error("Wrong number of fields: 0 found, at least 1 expected in [gap.samples], line 4 (a line of the sample "
                "list holds an individual's ID first)")}},
        {"hap_short_line", hap_run("short.hap.gz"), 1,
         {error("Wrong number of fields: 199 found, 200 expected in [short.hap.gz], line 2 (2 for each of the 100 "
                "individuals of [r.samples])")}},
        {"map_two_columns", bed_run("s", {}, "short.map"), 1,
         {ERROR_PREFIX + "Wrong number of fields: 2 found, 3 expected in [short.map], line 3 (" + MAP_COLUMNS +
          "; found ["}},
        // A BED file whose size does not fit the counts of its BIM and FAM
        // files: 500 SNPs of 60 individuals take 3 + 500 x 15 bytes.
        {"bed_too_short", bed_run("cut"), 1,
         {error("The BED file [cut.bed] holds 2000 bytes, but the 500 SNPs of [cut.bim] and the 60 individuals of "
                "[cut.fam] need 3 + 500 x 15 = 7503 bytes in SNP-major mode (a block of ceil(60 / 4) bytes per SNP)" +
                not_together("cut"))}},
        {"bed_too_long", bed_run("tail"), 1,
         {error("The BED file [tail.bed] holds 7523 bytes, but the 500 SNPs of [tail.bim] and the 60 individuals of "
                "[tail.fam] need 3 + 500 x 15 = 7503 bytes in SNP-major mode (a block of ceil(60 / 4) bytes per SNP)" +
                not_together("tail"))}},
        {"fam_with_an_extra_line", bed_run("famplus"), 1,
         {error("The BED file [famplus.bed] holds 7503 bytes, but the 500 SNPs of [famplus.bim] and the 61 "
                "individuals of [famplus.fam] need 3 + 500 x 16 = 8003 bytes in SNP-major mode (a block of "
                "ceil(61 / 4) bytes per SNP)" + not_together("famplus"))}},
        {"bim_with_an_extra_line", bed_run("bimplus"), 1,
         {error("The BED file [bimplus.bed] holds 7503 bytes, but the 501 SNPs of [bimplus.bim] and the 60 "
                "individuals of [bimplus.fam] need 3 + 501 x 15 = 7518 bytes in SNP-major mode (a block of "
                "ceil(60 / 4) bytes per SNP)" + not_together("bimplus"))}},
        {"bim_with_a_missing_line", bed_run("bimless"), 1,
         {error("The BED file [bimless.bed] holds 7503 bytes, but the 499 SNPs of [bimless.bim] and the 60 "
                "individuals of [bimless.fam] need 3 + 499 x 15 = 7488 bytes in SNP-major mode (a block of "
                "ceil(60 / 4) bytes per SNP)" + not_together("bimless"))}},
        // A negative first map position is named, with no start value of the
        // reader's own and no hint of a second chromosome.
        {"map_negative_first_position", bed_run("s", {}, "negative.map"), 1,
         {error("The position -1000 is negative in [negative.map], line 2 (" + MAP_COLUMNS + ")")}},
        // A blank line with data after it.
        {"map_blank_line_inside", bed_run("s", {}, "gap.map"), 1,
         {error("Wrong number of fields: 0 found, 3 expected in [gap.map], line 4 (" + MAP_COLUMNS +
                "; found [])")}},
        {"gen_blank_line_inside", gen_run("gap.gen"), 1,
         {error("Wrong number of fields: 0 found, 185 or 186 expected in [gap.gen], line 2" + GEN_FIELDS +
                "s.sample])")}},
        // Lists that leave nothing to phase are named.
        {"include_ind_list_naming_nobody", bed_run("s", {"--include-ind", "strangers.txt"}), 1,
         {error("The list [strangers.txt] given as --include-ind names no individual of the input (none of its 2 IDs "
                "is in [s.fam]): no individual is left to phase")}},
        {"include_snp_list_naming_no_site", bed_run("s", {"--include-snp", "nowhere.txt"}), 1,
         {error("The list [nowhere.txt] given as --include-snp names no SNP of the input (none of its 2 positions is "
                "in [s.bim]): no SNP is left to phase")}},
        {"include_ind_list_all_excluded",
         bed_run("s", {"--include-ind", "first30.txt", "--exclude-ind", "first30_crlf.txt"}), 1,
         {error("The individuals of the list [first30.txt] given as --include-ind are all on the list "
                "[first30_crlf.txt] given as --exclude-ind: no individual of [s.fam] is left to phase")}},
        {"exclude_ind_list_of_everybody",
         {"-G", "s.gen", "s.sample", "-M", "m.map", "-O", "out", "-L", "run", "--exclude-ind", "everybody.txt"}, 1,
         {error("The list [everybody.txt] given as --exclude-ind excludes every individual of [s.sample]: no "
                "individual is left to phase")}},
        // A word of a position list that is not a position is named.
        {"exclude_snp_list_of_positions_and_ids", bed_run("s", {"--exclude-snp", "positions_and_ids.txt"}), 1,
         {error("The entry [" + column(bim, 2, "", 0, 1) + "] " + NOT_POSITION +
                " in [positions_and_ids.txt], line 11 (a list given as --exclude-snp holds one position per line, "
                "first on its line; site identifiers are not read)")}},
        {"include_snp_list_with_a_header_line", bed_run("s", {"--include-snp", "headed.txt"}), 1,
         {error("The entry [position] " + NOT_POSITION +
                " in [headed.txt], line 1 (a list given as --include-snp holds one position per line, first on its "
                "line; site identifiers are not read)")}},
        {"exclude_snp_list_of_every_site", bed_run("s", {"--exclude-snp", "all_sites.txt"}), 1,
         {error("The list [all_sites.txt] given as --exclude-snp excludes every SNP of [s.bim]: no SNP is left to "
                "phase")}},
        {"exclude_snp_list_of_every_site_in_the_window",
         bed_run("s", {"--exclude-snp", "first250_sites.txt", "--input-to", column(bim, 4, "", 250, 1)}), 1,
         {error("The list [first250_sites.txt] given as --exclude-snp excludes every SNP of [s.bim] inside the "
                "position window: no SNP is left to phase")}},
        {"include_snp_list_all_excluded",
         bed_run("s", {"--include-snp", "first250_sites.txt", "--exclude-snp", "all_sites.txt"}), 1,
         {error("The SNPs of the list [first250_sites.txt] given as --include-snp are all on the list [all_sites.txt] "
                "given as --exclude-snp: no SNP of [s.bim] is left to phase")}},
        // Sites with no call are named, with the remedy.
        {"one_individual_with_the_reference",
         bed_run("s", {"--include-ind", "one_and_references.txt", "-R", "r.hap.gz", "r.legend", "r.samples"}), 1,
         {error("8 fully missing SNPs (=100%): the SNPs at 1075677 [rs1067], 1127411 [rs1112], 1162573 [rs1140], "
                "1241414 [rs1224], 1709521 [rs1672] and 3 more have no genotype called in the one individual; a run "
                "needs at least one called genotype per SNP: leave such SNPs out with --exclude-snp (a list of their "
                "positions)")}},
        // VCF, BCF and gzip data through a pipe, and a bzip2 VCF, are told
        // from their first bytes as the start-up check tells files.
        {"vcf_through_a_pipe_as_gen", gen_run("pv.gen"), 1, {error("The file [pv.gen] given as --input-gen" + IS_VCF)}},
        {"gzip_through_a_pipe_without_gz_name", bed_run("s", {}, "pz.map"), 1,
         {error("The file [pz.map] given as --input-map" + GZIP_PIPED)}},
        {"bzip2_through_a_pipe_without_bz2_name", gen_run("pbz.gen"), 1,
         {error("The file [pbz.gen] given as --input-gen is bzip2-compressed; corvisk decompresses a file by its "
                "name (.gz, .bz2) and would read the compressed bytes as text: decompress the data before they "
                "reach corvisk (bzcat), or give a file whose name ends in .bz2")}},
        {"gzip_vcf_through_a_pipe_as_legend", ref_run("pzv.legend"), 1,
         {error("The file [pzv.legend] given as --input-ref" + IS_VCF)}},
        {"bcf_through_a_pipe_as_bim", {"-B", "s.bed", "pb.bim", "s.fam", "-M", "m.map", "-O", "out", "-L", "run"}, 1,
         {error("The file [pb.bim] given as --input-bed is a BCF file (binary VCF)" + NOT_READ)}},
        {"bzip2_vcf_as_gen", gen_run("study.vcf.bz2"), 1,
         {error("The file [study.vcf.bz2] given as --input-gen" + IS_VCF)}},
        // A pipe can be read once: named for two inputs, it is refused before
        // either is read.
        {"map_and_list_are_one_pipe", bed_run("s", {"--exclude-ind", "pm.map"}, "pm.map"), 1,
         {error("The file [pm.map] is given as --exclude-ind and as --input-map, but it is a pipe, which can be read "
                "only once; give each option a file of its own")}},
        // Lines that end in CR alone would be one line.
        {"list_with_cr_line_ends", bed_run("s", {"--exclude-ind", "cr_list.txt"}), 1,
         {error("The file [cr_list.txt] given as --exclude-ind" + CR_ENDS)}},
        {"map_with_cr_line_ends", bed_run("s", {}, "cr.map"), 1, {error("The file [cr.map] given as --input-map" + CR_ENDS)}},
        {"gzip_legend_with_cr_line_ends", ref_run("cr.legend.gz"), 1,
         {error("The file [cr.legend.gz] given as --input-ref" + CR_ENDS)}},
        {"bzip2_gen_without_bz2_name", gen_run("bz.gen"), 1,
         {error("The file [bz.gen] given as --input-gen is bzip2-compressed; corvisk decompresses a file by its name "
                "(.gz, .bz2) and would read the compressed bytes as text: rename it to end in .bz2")}},
        // Reference haplotype codes other than 0 and 1.
        {"hap_unphased_code", hap_run("unphased.hap"), 1,
         {error("The haplotype code [1*] in [unphased.hap], line 2, column 5" + NOT_ALLELE)}},
        {"hap_missing_code", hap_run("missing.hap.gz"), 1,
         {error("The haplotype code [?] in [missing.hap.gz], line 2, column 200" + NOT_ALLELE)}},
        {"legend_three_columns", ref_run("short.legend"), 1,
         {error("Wrong number of fields: 3 found, at least 4 expected in [short.legend], line 2 (a legend row holds "
                "an identifier, a position and two allele labels)")}},
        // Numbers that are not what they should be.
        {"bim_text_position", bed_run("textpos"), 1, {error("Field 4 [1.2e6] " + NOT_POSITION + " in [textpos.bim], line 6")}},
        {"bim_huge_position", bed_run("hugepos"), 1,
         {error("Field 4 [4295967296] " + NOT_POSITION + " in [hugepos.bim], line 6")}},
        {"gen_text_position", gen_run("textpos.gen"), 1, {error("Field 3 [pos] " + NOT_POSITION + " in [textpos.gen], line 3")}},
        {"gen_huge_position", gen_run("hugepos.gen"), 1,
         {error("Field 3 [2147483648] " + NOT_POSITION + " in [hugepos.gen], line 3")}},
        {"gen_nan", gen_run("nan.gen"), 1, {error("Field 9 [nan] " + NOT_PROBABILITY + " in [nan.gen], line 4")}},
        {"gen_negative", gen_run("negative.gen"), 1,
         {error("Field 10 [-0.2] " + NOT_PROBABILITY + " in [negative.gen], line 4")}},
        {"gen_above_one", gen_run("above.gen"), 1, {error("Field 11 [1.2] " + NOT_PROBABILITY + " in [above.gen], line 4")}},
        {"legend_text_position", ref_run("textpos.legend"), 1,
         {error("Field 2 [10O5000] " + NOT_POSITION + " in [textpos.legend], line 5")}},
        {"legend_huge_position", ref_run("hugepos.legend"), 1,
         {error("Field 2 [9999999999] " + NOT_POSITION + " in [hugepos.legend], line 5")}},
        {"map_inf", bed_run("s", {}, "inf.map"), 1, {error("Field 3 [inf] is not a finite number in [inf.map], line 5")}},
        {"map_huge_position", bed_run("s", {}, "hugepos.map"), 1,
         {error("Field 1 [2147483648] " + NOT_POSITION + " in [hugepos.map], line 5")}},
        {"map_without_data", bed_run("s", {}, "empty.map"), 1,
         {error("The genetic map [empty.map] must hold at least 2 distinct positions (it has 0 data line(s) after its "
                "header; " + MAP_COLUMNS + ")")}},
        // Options: values that do not parse, out of range or negative.
        {"unknown_option", bed_run("s", {"--bogus"}), 1, {}, {},
         std::string("Phaser mode : unrecognised option '--bogus'\n")},
        {"thread_text", bed_run("s", {"-T", "abc"}), 1, {}, {},
         std::string("Phaser mode : the argument ('abc') for option '--thread' is invalid\n")},
        {"thread_beyond_int", bed_run("s", {"-T", "99999999999"}), 1, {}, {},
         std::string("Phaser mode : the argument ('99999999999') for option '--thread' is invalid\n")},
        {"burn_fraction", bed_run("s", {"--burn", "1.5"}), 1, {}, {},
         std::string("Phaser mode : the argument ('1.5') for option '--burn' is invalid\n")},
        {"thread_above_bound", bed_run("s", {"-T", "5000"}), 1, {error("You must use at most 1024 threads (--thread)")}},
        {"thread_negative", bed_run("s", {"-T", "-2"}), 1, {error("You must use at least 1 thread")}},
        {"seed_negative", bed_run("s", {"--seed", "-5"}), 1,
         {error("Random number generator needs a positive seed value")}},
        {"window_inf", bed_run("s", {"-W", "inf"}), 1, {error("You must specify a window size of at most 2000 Mb (--window)")}},
        {"window_nan", bed_run("s", {"-W", "nan"}), 1, {error("You must specify a window size of at least 0.1 Mb")}},
        {"cluster_size_inf", bed_run("s", {"--cluster-size", "inf"}), 1,
         {error("You must specify a finite --cluster-size value")}},
        {"threshold_nan", {"-G", "s", "-M", "m.map", "-O", "out", "-L", "run", "--input-thr", "nan"}, 1,
         {error("You must specify a --input-thr value above 0.5 and at most 1")}},
        {"threshold_half", {"-G", "s", "-M", "m.map", "-O", "out", "-L", "run", "--input-thr", "0.5"}, 1,
         {error("You must specify a --input-thr value above 0.5 and at most 1")}},
        {"ne_negative", bed_run("s", {"--effective-size", "-10"}), 1, {error("You must specify a positive effective size")}},
        // Outputs whose writes fail end the run at once, compressed or not.
        {"haps_plain_full", quick_run({"full.haps", "out.sample"}), 1,
         {error("Writing [full.haps] failed, check disk space or writing permissions")}},
        {"haps_gzip_full", quick_run({"full.haps.gz", "out.sample"}), 1,
         {error("Writing [full.haps.gz] failed, check disk space or writing permissions")}},
        {"haps_bzip2_full", quick_run({"full.haps.bz2", "out.sample"}), 1,
         {error("Writing [full.haps.bz2] failed, check disk space or writing permissions")}},
        {"sample_gzip_full", quick_run({"out.haps", "full.haps.gz"}), 1,
         {error("Writing [full.haps.gz] failed, check disk space or writing permissions")}},
        {"log_full", quick_run({"out"}, "full.log"), 1,
         {error("Writing the log file [full.log] failed, check disk space or writing permissions")}},
        {"report_full", quick_run({"out"}, "rfull"), 1,
         {error("Writing [rfull.snp.mm] failed, check disk space or writing permissions")}},
    };
    for (auto& c : cases) {
        // A writer for each named pipe of the run; such a run is guarded, so
        // that one waiting for ever fails instead.
        const auto writers = cvtest::feed_fifos(dir, pipes, c.args);
        if (writers.empty()) e2e::check(PROGRAM_PATH, c, dir);
        else cvtest::check_guarded(c, dir);
        fx.expect_inputs_unchanged(c.name);
    }
}

TEST(bad_input, MoreThreadsThanIndividualsAreCappedWithANote) {
    e2e::TempDir dir;
    Fixture fx(dir);
    e2e::Case c = {"threads_capped",
                   bed_run("s", {"-T", "200", "--burn", "0", "--prune", "1", "--main", "1"}),
                   0,
                   {"  * Parallelisation: 200 threads\n",
                    "  * Parallelisation capped at 60 threads, one per individual\n"}};
    e2e::check(PROGRAM_PATH, c, dir);
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("run.log")),
                              "  * Parallelisation capped at 60 threads, one per individual\n"));
    fx.expect_inputs_unchanged(c.name);
}


namespace {

// Lines `from` (1-based) on of `text` with the given fields (1-based) in
// lower case, fields rejoined with single blanks.
std::string lower_fields(const std::string& text, size_t from, std::vector<size_t> fields) {
    std::vector<std::string> lines = split_lines(text);
    for (size_t n = from; n <= lines.size(); n++) {
        std::istringstream in(lines[n - 1]);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        for (size_t k : fields)
            for (char& c : f.at(k - 1)) c = (char)std::tolower((unsigned char)c);
        std::string line;
        for (const auto& w : f) line += (line.empty() ? "" : " ") + w;
        lines[n - 1] = line;
    }
    return join_lines(lines);
}

}  // namespace

// Faults of the options, of the outputs and of the kind or layout of an input
// file stop the run when the files are checked: before any panel is read.
TEST(bad_input, StartUpFaultsStopBeforeAnyPanelIsRead) {
    e2e::TempDir dir;
    Fixture fx(dir);
    const std::string& map = fx.text("m.map");
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n";
    // Maps of other layouts: a chromosome column first (three columns, and
    // four as some HapMap files have), and a PLINK .map file.
    std::string chr3 = "chr position cM\n", chr4 = "Chromosome Position(bp) Rate(cM/Mb) Map(cM)\n", plink;
    const std::vector<std::string> map_lines = split_lines(map);
    for (size_t n = 2; n <= map_lines.size(); n++) {
        std::istringstream in(map_lines[n - 1]);
        std::string pos, rate, cm;
        in >> pos >> rate >> cm;
        chr3 += "20 " + pos + " " + cm + "\n";
        chr4 += "20 " + pos + " " + rate + " " + cm + "\n";
        plink += "20 rs" + pos + " " + cm + " " + pos + "\n";
    }
    fx.add("chr3.map", chr3);
    fx.add("chr4.map", chr4);
    fx.add("plink.map", plink);
    // VCF given as the formats corvisk reads, plain or bgzipped.
    fx.add_bim("vcf", vcf);
    fx.add("v.gen.gz", e2e::gzip_bytes(vcf));
    fx.add("v.legend", vcf);
    fx.add("v.map", vcf);
    // A VCF without its meta lines, BCF (plain and BGZF-compressed), gzip
    // data under a name without .gz, and VCF files given as the one word of
    // an option that takes a prefix or three names.
    fx.add("bare.legend", "#CHROM\tPOS\tID\tREF\tALT\n20\t100\t.\tA\tG\n");
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00", 9);
    fx.add("b.gen", bcf);
    fx.add("b.map", e2e::gzip_bytes(bcf));
    fx.add("z.gen", e2e::gzip_bytes(fx.text("s.gen")));
    fx.add("g.gz.txt", e2e::gzip_bytes(fx.text("s.gen")));
    fx.add("study.vcf.gz", e2e::gzip_bytes(vcf));
    fx.add("ref.vcf.gz", e2e::gzip_bytes(vcf));
    // Directories where files are expected.
    for (std::string d : {"maps", "dout.haps", "dsample", "rdir.ind.mm", "sdir.snp.strand.exclude", "ldir.log"})
        fs::create_directory(dir.file(d));

    auto error = [](const std::string& message) { return ERROR_PREFIX + message + "\n"; };
    const std::string columns = " (" + MAP_COLUMNS;
    const std::string not_read = "; corvisk does not read VCF/BCF (it reads PLINK BED/BIM/FAM or GEN/SAMPLE genotypes, "
                                 "HAP/LEGEND/SAMPLE reference panels and a genetic map): convert it first as "
                                 "docs/vcf.md shows";
    const std::string vcf_hint = " is a VCF file (its first line starts with \"##fileformat=VCF\")" + not_read;
    const std::string ref = "r.hap.gz";
    std::vector<e2e::Case> cases = {
        // Inputs that are directories.
        {"map_is_a_directory", bed_run("s", {}, "maps"), 1,
         {error("maps is a directory, not a file: check the name of the input file")}},
        {"list_is_a_directory", bed_run("s", {"--exclude-snp", "maps"}), 1,
         {error("[maps] is a directory, not a file: check the name of the --exclude-snp list")}},
        // Maps of another layout: what was expected and what was found.
        {"map_with_a_chromosome_column", bed_run("s", {}, "chr3.map"), 1,
         {error("The genetic map [chr3.map] must hold at least 2 distinct positions: all its " +
                std::to_string(map_lines.size() - 1) + " lines have the position 20" + columns +
                "; this first column looks like a chromosome column: remove it)")}},
        {"map_with_a_chromosome_column_of_four", bed_run("s", {}, "chr4.map"), 1,
         {ERROR_PREFIX + "Wrong number of fields: 4 found, 3 expected in [chr4.map], line 2" + columns +
              "; found [20 ",
          "]; the first column looks like a chromosome: remove it)\n"}},
        {"plink_map", bed_run("s", {}, "plink.map"), 1,
         {ERROR_PREFIX + "Wrong number of fields: 4 found, 3 expected in [plink.map], line 2" + columns +
              "; found [20 rs",
          "]; this looks like a PLINK .map file (chromosome, identifier, cM, position), whose first line is read as "
          "the header here)\n"}},
        // VCF files.
        {"vcf_as_bim", bed_run("vcf"), 1, {error("The file [vcf.bim] given as --input-bed" + vcf_hint)}},
        {"bgzipped_vcf_as_gen", gen_run("v.gen.gz"), 1, {error("The file [v.gen.gz] given as --input-gen" + vcf_hint)}},
        {"vcf_as_legend", ref_run("v.legend"), 1, {error("The file [v.legend] given as --input-ref" + vcf_hint)}},
        {"vcf_as_map", bed_run("s", {}, "v.map"), 1, {error("The file [v.map] given as --input-map" + vcf_hint)}},
        {"vcf_without_meta_lines_as_legend", ref_run("bare.legend"), 1,
         {error("The file [bare.legend] given as --input-ref is a VCF file (its first line starts with \"#CHROM\")" +
                not_read)}},
        {"bcf_as_gen", gen_run("b.gen"), 1,
         {error("The file [b.gen] given as --input-gen is a BCF file (binary VCF)" + not_read)}},
        {"bgzipped_bcf_as_map", bed_run("s", {}, "b.map"), 1,
         {error("The file [b.map] given as --input-map is a BCF file (binary VCF)" + not_read)}},
        {"vcf_as_the_one_word_of_input_gen", {"-G", "study.vcf.gz", "-M", "m.map", "-O", "out", "-L", "run"}, 1,
         {error("The file [study.vcf.gz] given as --input-gen" + vcf_hint)}},
        {"vcf_as_the_one_word_of_input_ref", bed_run("s", {"-R", "ref.vcf.gz"}), 1,
         {error("The file [ref.vcf.gz] given as --input-ref" + vcf_hint)}},
        {"gzip_without_gz_name", gen_run("z.gen"), 1,
         {error("The file [z.gen] given as --input-gen is gzip-compressed, but its name does not end in \".gz\"; "
                "corvisk decompresses a file by its name (.gz, .bz2) and would read the compressed bytes as text: "
                "rename it to end in .gz")}},
        // ".gz" inside the name is not its end.
        {"gzip_with_gz_inside_its_name", gen_run("g.gz.txt"), 1,
         {error("The file [g.gz.txt] given as --input-gen is gzip-compressed, but its name does not end in \".gz\"; "
                "corvisk decompresses a file by its name (.gz, .bz2) and would read the compressed bytes as text: "
                "rename it to end in .gz")}},
        // Outputs that could not be written at the end of the run.
        {"output_directory_missing", out_run({"nodir/out"}), 1,
         {error("nodir/out.haps cannot be created: the directory [nodir] does not exist, choose another output file "
                "name")}},
        {"haps_is_a_directory", out_run({"dout"}), 1,
         {error("dout.haps is a directory, choose another output file name")}},
        {"sample_is_a_directory", out_run({"out.haps", "dsample"}), 1,
         {error("dsample is a directory, choose another output file name")}},
        {"report_is_a_directory", out_run({"out"}, "rdir"), 1,
         {error("rdir.ind.mm is a directory, choose another output file name")}},
        {"strand_report_is_a_directory", out_run({"out"}, "sdir", {"-R", ref, "r.legend", "r.samples"}), 1,
         {error("sdir.snp.strand.exclude is a directory, choose another output file name")}},
        {"log_is_a_directory", out_run({"out"}, "ldir.log"), 1,
         {error("The log file [ldir.log] is a directory, choose another log file name")}},
        // Binary data where text is expected: its bytes are quoted escaped.
        {"binary_map", bed_run("s", {}, "s.bed"), 1, {ERROR_PREFIX, " in [s.bed], line 2", "\\x"}},
        {"log_directory_missing", out_run({"out"}, "nodir/log"), 1,
         {error("The log file [nodir/log.log] cannot be created: the directory [nodir] does not exist, choose "
                "another log file name")}},
    };
    for (auto& c : cases) {
        e2e::Result r = e2e::check(PROGRAM_PATH, c, dir);
        EXPECT_FALSE(e2e::contains(r.out, "\nReading ")) << c.name << ": an input was read";
        EXPECT_EQ("", r.err) << c.name;
        // No message quotes raw binary bytes.
        EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](char ch) {
            return ch == '\n' || ch == '\t' || (ch >= 0x20 && ch < 0x7f);
        })) << c.name;
        fx.expect_inputs_unchanged(c.name);
    }
    for (const char* out : {"out.haps", "out.sample", "nodir"}) EXPECT_FALSE(fs::exists(dir.file(out))) << out;
}

// Allele labels are read with their base letters in upper case, as VCF reads
// them: lower-case labels in the GEN file, the BIM file or the legend phase
// as the upper-case ones, and labels that differ only in case are refused.
TEST(bad_input, LowerCaseLabelsReadAsUpperCase) {
    e2e::TempDir dir;
    Fixture fx(dir);
    fx.add("lower.gen", lower_fields(fx.text("s.gen"), 1, {4, 5}));
    fx.add_bim("lower", lower_fields(fx.text("s.bim"), 1, {5, 6}));
    fx.add("lower.legend", lower_fields(fx.text("r.legend"), 2, {3, 4}));
    // Line 3 of the GEN file with its allele B the lower-case form of its
    // allele A; the legend row of the first variant likewise.
    auto fields = [](const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        return f;
    };
    auto lower = [](std::string label) {
        for (char& c : label) c = (char)std::tolower((unsigned char)c);
        return label;
    };
    const std::vector<std::string> gen3 = fields(split_lines(fx.text("s.gen"))[2]);
    fx.add("case.gen", set_field(fx.text("s.gen"), 3, 5, lower(gen3[3])));
    const std::string first_bp = fields(split_lines(fx.text("s.bim"))[0])[3];
    const std::vector<std::string> legend = split_lines(fx.text("r.legend"));
    size_t row = 0;
    while (fields(legend.at(row))[1] != first_bp) row++;
    const std::vector<std::string> legend_row = fields(legend[row]);
    fx.add("case.legend", set_field(fx.text("r.legend"), row + 1, 4, lower(legend_row[2])));
    const std::vector<std::string> bim2 = fields(split_lines(fx.text("s.bim"))[1]);
    fx.add_bim("case", set_field(fx.text("s.bim"), 2, 6, lower(bim2[4])));

    const std::vector<std::string> quick = {"-T", "1", "--seed", "5", "--burn", "0", "--prune", "1", "--main", "1"};
    auto phased = [&](std::vector<std::string> input, const std::string& legend_file, const std::string& out) {
        std::vector<std::string> args = {PROGRAM_PATH};
        args.insert(args.end(), input.begin(), input.end());
        for (std::string w : {"-M", "m.map", "-R", "r.hap.gz", legend_file.c_str(), "r.samples", "-O", out.c_str(),
                              "-L", out.c_str()})
            args.push_back(w);
        args.insert(args.end(), quick.begin(), quick.end());
        e2e::Result r = e2e::run(args, dir.path());
        EXPECT_EQ(0, r.status) << out << "\n" << r.out;
        return raw(dir.file(out + ".haps"));
    };
    const std::string from_gen = phased({"-G", "s.gen", "s.sample"}, "r.legend", "gen_upper");
    EXPECT_TRUE(e2e::same_text(from_gen, phased({"-G", "lower.gen", "s.sample"}, "lower.legend", "gen_lower")));
    const std::string from_bed = phased({"-B", "s"}, "r.legend", "bed_upper");
    EXPECT_TRUE(e2e::same_text(from_bed, phased({"-B", "lower"}, "r.legend", "bed_lower")));

    const std::string only_case = " differ only in case: labels are read in upper case, so they name one allele";
    std::vector<e2e::Case> cases = {
        {"gen_labels_differ_only_in_case", gen_run("case.gen"), 1,
         {ERROR_PREFIX + "The allele labels [" + gen3[3] + "] and [" + lower(gen3[3]) + "] of the variant at " +
          gen3[2] + only_case + " in [case.gen], line 3\n"}},
        {"bim_labels_differ_only_in_case", bed_run("case"), 1,
         {ERROR_PREFIX + "The allele labels [" + bim2[4] + "] and [" + lower(bim2[4]) + "] of the variant at " +
          bim2[3] + only_case + " in [case.bim], line 2\n"}},
        {"legend_labels_differ_only_in_case", ref_run("case.legend"), 1,
         {ERROR_PREFIX + "The allele labels [" + legend_row[2] + "] and [" + lower(legend_row[2]) + "]" + only_case +
          " in [case.legend], line " + std::to_string(row + 1) + "\n"}},
    };
    for (auto& c : cases) {
        e2e::check(PROGRAM_PATH, c, dir);
        fx.expect_inputs_unchanged(c.name);
    }
}

// Inputs that are valid though unusual: blank lines at the end of a file end
// it (the run phases as without them), and what a run would otherwise drop or
// keep silently draws a warning.
TEST(bad_input, UnusualButValidInputsRunWithTheirWarnings) {
    e2e::TempDir dir;
    Fixture fx(dir);
    const std::string blank_tail = "\n \t\n\r\n";
    fx.add("tail.map", fx.text("m.map") + blank_tail);
    fx.add("tail.gen", fx.text("s.gen") + blank_tail);
    fx.add("tail.sample", fx.text("s.sample") + "\n");
    fx.add_bim("tail", fx.text("s.bim") + blank_tail);
    fx.add("tail.fam", fx.text("s.fam") + "\n");
    fx.add("tail.legend", fx.text("r.legend") + "\n\n");
    fx.add("tail.samples", fx.text("r.samples") + "\n");
    // A map whose header line was left out: its first point is read as the
    // header.
    const std::string& map = fx.text("m.map");
    fx.add("headless.map", map.substr(map.find('\n') + 1));
    fx.add("none.txt", "");
    // A FAM file without its last line: the BED file's size still fits (60
    // and 59 individuals both take 15 bytes a SNP), but its padding holds
    // the genotypes of the individual left out.
    const std::string& fam = fx.text("s.fam");
    fx.add_fam("famless", fam.substr(0, fam.rfind('\n', fam.size() - 2) + 1));
    // Lists as editors and scripts write them: CR LF line ends, trailing
    // blanks, tabs, further words after the entry; and lists of blank lines
    // only (as `echo "" > list` makes), which are empty lists.
    const std::string& bim = fx.text("s.bim");
    fx.add("first30.txt", column(fam, 2, "\n", 0, 30));
    fx.add("first30_crlf.txt", column(fam, 2, "\r\n", 0, 30));
    fx.add("first30_blank.txt", column(fam, 2, " \n", 0, 30));
    // The other 30 and the reference individuals, whom the list restricts too.
    fx.add("last30_tab.txt", column(fam, 2, "\t\r\n", 30) + column(fx.text("r.samples"), 1, "\t\r\n", 1));
    fx.add("first250.txt", column(bim, 4, "\n", 0, 250));
    fx.add("first250_crlf.txt", column(bim, 4, "\r\n", 0, 250));
    fx.add("last250_tab.txt", column(bim, 4, "\tsite\n", 250));
    fx.add("blank.txt", "\n");
    fx.add("blanks.txt", " \n\t\r\n\n");
    fx.add("strangers.txt", "nobody\r\nnobody_else\r\n");
    fx.add("nowhere.txt", "17\n18\n");
    // The largest position a list can hold, with the last 250 sites.
    fx.add("last250_limit.txt", column(bim, 4, "\n", 250) + "2147483647\n");
    // The reference panel's individuals.
    fx.add("references.txt", column(fx.text("r.samples"), 1, "\n", 1));
    // The map shifted by +10 and -10 cM; the same with the study's second
    // site (1005668, between the map points at 0 and 0.005 cM) listed twice,
    // with the values 0 and 1 cM (the map rising by 1 cM there), of which
    // the second holds.
    auto shifted = [](const std::string& text, double shift, size_t from = 2) {
        std::vector<std::string> lines = split_lines(text);
        for (size_t n = from; n <= lines.size(); n++) {
            std::istringstream in(lines[n - 1]);
            std::string pos, rate;
            double cm;
            in >> pos >> rate >> cm;
            char value[32];
            std::snprintf(value, sizeof value, "%.8f", cm + shift);
            lines[n - 1] = pos + " " + rate + " " + value;
        }
        return join_lines(lines);
    };
    std::vector<std::string> dup_lines = split_lines(shifted(map, 1, 3));
    ASSERT_EQ(0u, dup_lines.at(1).find("1000000 ")) << dup_lines[1];
    dup_lines.insert(dup_lines.begin() + 2, {"1005668 0.5 0", "1005668 0.5 1"});
    const std::string dup = join_lines(dup_lines);
    fx.add("up.map", shifted(map, 10));
    fx.add("down.map", shifted(map, -10));
    fx.add("dup.map", dup);
    fx.add("dup_up.map", shifted(dup, 10));
    fx.add("dup_down.map", shifted(dup, -10));
    // Lists saved with a byte-order mark at their start, plain and gzip.
    const std::string mark(paths::byte_order_mark);
    fx.add("first30_mark.txt", mark + column(fam, 2, "\n", 0, 30));
    fx.add("first250_mark.txt.gz", e2e::gzip_bytes(mark + column(bim, 4, "\n", 0, 250)));
    // GEN, SAMPLE and map through named pipes; gzip through a named pipe;
    // bzip2.
    const std::vector<std::pair<std::string, std::string>> pipes = {
        {"g.fifo", fx.text("s.gen")},
        {"s.fifo", fx.text("s.sample")},
        {"m.fifo", fx.text("m.map")},
        {"g.fifo.gz", e2e::gzip_bytes(fx.text("s.gen"))},
    };
    write_bzip2(dir.file("s.gen.bz2"), fx.text("s.gen"));
    fx.add("s.gen.bz2", raw(dir.file("s.gen.bz2")));

    const std::vector<std::string> quick = {"-T", "1", "--seed", "5", "--burn", "0", "--prune", "1", "--main", "1"};
    auto run = [&quick](const std::string& out, std::vector<std::string> inputs) {
        std::vector<std::string> args = {"-O", out, "-L", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), quick.begin(), quick.end());
        return args;
    };
    const std::vector<std::string> ref = {"-R", "r.hap.gz", "r.legend", "r.samples"};
    auto with_ref = [&ref](std::vector<std::string> args) {
        args.insert(args.end(), ref.begin(), ref.end());
        return args;
    };
    auto warning = [](const std::string& message) { return "WARNING: " + message + "\n"; };
    struct Row {
        e2e::Case c;
        std::string same_as;  // the run whose haplotypes this one repeats, if any
        std::string not_said = "";  // a text standard output must not hold
    };
    auto with = [&with_ref](std::vector<std::string> more) {
        std::vector<std::string> args = {"-B", "s", "-M", "m.map"};
        args.insert(args.end(), more.begin(), more.end());
        return with_ref(args);
    };
    const std::string thirty = "  * 30 individuals included\n  * 30 individuals excluded\n";
    const std::string half = "  * 250 SNPs included\n  * 250 SNPs excluded\n";
    std::vector<Row> rows = {
        {{"bed", run("bed", with_ref({"-B", "s", "-M", "m.map"})), 0}, ""},
        {{"gen", run("gen", {"-G", "s.gen", "s.sample", "-M", "m.map"}), 0}, ""},
        // Blank lines at the end of every text input.
        {{"map_ends_with_blank_lines", run("map_tail", with_ref({"-B", "s", "-M", "tail.map"})), 0,
          {"  * 167 genetic positions found\n"}},
         "bed"},
        {{"gen_and_sample_end_with_blank_lines", run("gen_tail", {"-G", "tail.gen", "tail.sample", "-M", "m.map"}), 0,
          {"  * 60 individuals included\n", "  * 500 SNPs included\n"}},
         "gen"},
        {{"plink_and_reference_end_with_blank_lines",
          run("plink_tail", {"-B", "tail", "-M", "m.map", "-R", "r.hap.gz", "tail.legend", "tail.samples"}), 0,
          {"  * 500 SNPs included\n", "  * 60 individuals included\n", "  * 200 reference haplotypes included\n"}},
         "bed"},
        // A header line of numbers: its point is not used, and a warning says so.
        {{"map_header_of_numbers", run("headless", with_ref({"-B", "s", "-M", "headless.map"})), 0,
          {warning("The first line of the genetic map [headless.map] is made of numbers, but the first line of a "
                   "map is read as its header: the point it holds is not used"),
           "  * 166 genetic positions found\n"}},
         ""},
        {{"fam_without_its_last_line", run("famless", {"-B", "famless", "-M", "m.map"}), 0,
          {warning("The BED file [famless.bed] has genotype bits set in the padding after the 59 individuals of "
                   "[famless.fam] in 212 of its 500 SNP blocks: it may have been written for more individuals than "
                   "[famless.fam] lists; if a line is missing there, every individual after it is given the "
                   "genotypes of another"),
           "  * 59 individuals included\n"}},
         ""},
        // An empty include list restricts nothing, and a warning says so.
        {{"empty_snp_include_list",
          run("no_snp_list", with_ref({"-B", "s", "-M", "m.map", "--include-snp", "none.txt"})), 0,
          {warning("The list [none.txt] given as --include-snp lists no site; every site is kept"),
           "  * 500 SNPs included\n"}},
         "bed"},
        {{"empty_individual_include_list",
          run("no_ind_list", with_ref({"-B", "s", "-M", "m.map", "--include-ind", "none.txt"})), 0,
          {warning("The list [none.txt] given as --include-ind lists no individual; every individual is kept"),
           "  * 60 individuals included\n"}},
         "bed"},
        // A list of blank lines is an empty list.
        {{"blank_snp_include_list", run("blank_snp_list", with({"--include-snp", "blanks.txt"})), 0,
          {warning("The list [blanks.txt] given as --include-snp lists no site; every site is kept"),
           "  * 500 SNPs included\n"}},
         "bed",
         " snps found in the include list"},
        {{"blank_individual_include_list", run("blank_ind_list", with({"--include-ind", "blank.txt"})), 0,
          {warning("The list [blank.txt] given as --include-ind lists no individual; every individual is kept"),
           "  * 60 individuals included\n"}},
         "bed",
         " individuals found in the include list"},
        // Each entry is the first word of its line, whatever follows it.
        {{"exclude_ind_list", run("excl", with({"--exclude-ind", "first30.txt"})), 0,
          {"  * 30 individuals found in the exclude list\n", thirty}},
         ""},
        {{"exclude_ind_list_with_crlf", run("excl_crlf", with({"--exclude-ind", "first30_crlf.txt"})), 0,
          {"  * 30 individuals found in the exclude list\n", thirty}},
         "excl"},
        {{"exclude_ind_list_with_trailing_blanks", run("excl_blank", with({"--exclude-ind", "first30_blank.txt"})), 0,
          {thirty}},
         "excl"},
        {{"include_ind_list_with_tabs_and_crlf", run("incl_tab", with({"--include-ind", "last30_tab.txt"})), 0,
          {"  * 130 individuals found in the include list\n", thirty, "  * 200 reference haplotypes included\n"}},
         "excl"},
        {{"include_snp_list", run("incl_snp", with({"--include-snp", "first250.txt"})), 0,
          {"  * 250 snps found in the include list\n", half}},
         ""},
        {{"include_snp_list_with_crlf", run("incl_snp_crlf", with({"--include-snp", "first250_crlf.txt"})), 0, {half}},
         "incl_snp"},
        // A byte-order mark is no part of the first entry.
        {{"exclude_ind_list_with_a_byte_order_mark", run("excl_mark", with({"--exclude-ind", "first30_mark.txt"})), 0,
          {"  * 30 individuals found in the exclude list\n", thirty}},
         "excl"},
        {{"gzip_include_snp_list_with_a_byte_order_mark",
          run("incl_snp_mark", with({"--include-snp", "first250_mark.txt.gz"})), 0, {half}},
         "incl_snp"},
        {{"exclude_snp_list_with_tabs_and_words", run("excl_snp_tab", with({"--exclude-snp", "last250_tab.txt"})), 0,
          {"  * 250 snps found in the exclude list\n", half}},
         "incl_snp"},
        // An empty exclusion list, or one of blank lines only, excludes
        // nothing, and a warning says so.
        {{"empty_snp_exclude_list", run("no_snp_excl", with({"--exclude-snp", "none.txt"})), 0,
          {warning("The list [none.txt] given as --exclude-snp lists no site; no site is excluded"),
           "  * 500 SNPs included\n"}},
         "bed"},
        {{"blank_individual_exclude_list", run("blank_ind_excl", with({"--exclude-ind", "blanks.txt"})), 0,
          {warning("The list [blanks.txt] given as --exclude-ind lists no individual; no individual is excluded"),
           "  * 60 individuals included\n"}},
         "bed",
         " individuals found in the exclude list"},
        // The largest position a list can hold is read.
        {{"exclude_snp_list_up_to_the_32_bit_limit", run("excl_limit", with({"--exclude-snp", "last250_limit.txt"})),
          0, {"  * 251 snps found in the exclude list\n", half}},
         "incl_snp"},
        // The lists of individuals apply to the reference panel too: one
        // that keeps none of it draws a warning naming it, and the run
        // phases as without the panel.
        {{"first30_without_reference", run("first30", {"-B", "s", "-M", "m.map", "--include-ind", "first30.txt"}), 0,
          {thirty}},
         ""},
        {{"include_ind_list_of_study_ids_only", run("first30_ref", with({"--include-ind", "first30.txt"})), 0,
          {warning("The list [first30.txt] given as --include-ind names no individual of the reference panel "
                   "[r.samples]" + NO_REFERENCE),
           thirty, "  * 0 reference haplotypes included\n  * 200 reference haplotypes excluded\n"}},
         "first30"},
        {{"without_reference", run("noref", {"-B", "s", "-M", "m.map"}), 0, {"  * 60 individuals included\n"}}, ""},
        {{"exclude_ind_list_of_every_reference", run("excl_refs", with({"--exclude-ind", "references.txt"})), 0,
          {warning("The list [references.txt] given as --exclude-ind excludes every individual of the reference "
                   "panel [r.samples]" + NO_REFERENCE),
           "  * 0 reference haplotypes included\n  * 200 reference haplotypes excluded\n"}},
         "noref"},
        {{"reference_ids_included_and_excluded",
          run("incl_excl_refs", with({"--include-ind", "last30_tab.txt", "--exclude-ind", "references.txt"})), 0,
          {warning("The individuals of the reference panel [r.samples] on the list [last30_tab.txt] given as "
                   "--include-ind are all on the list [references.txt] given as --exclude-ind" + NO_REFERENCE),
           thirty}},
         ""},
        // Only differences of genetic positions matter: the map shifted by
        // any constant, below zero too, phases alike, with or without a
        // position listed twice (its last value holds).
        {{"map_shifted_up", run("map_up", with_ref({"-B", "s", "-M", "up.map"})), 0,
          {"  * #set=1 / #interpolated=499\n"}},
         "bed"},
        {{"map_shifted_below_zero", run("map_down", with_ref({"-B", "s", "-M", "down.map"})), 0,
          {"  * #set=1 / #interpolated=499\n"}},
         "bed"},
        {{"map_with_a_position_twice", run("map_dup", with_ref({"-B", "s", "-M", "dup.map"})), 0,
          {"  * #set=3 / #interpolated=498\n"}},
         ""},
        {{"map_with_a_position_twice_shifted_up", run("map_dup_up", with_ref({"-B", "s", "-M", "dup_up.map"})), 0,
          {"  * #set=3 / #interpolated=498\n"}},
         "map_dup"},
        {{"map_with_a_position_twice_shifted_below_zero",
          run("map_dup_down", with_ref({"-B", "s", "-M", "dup_down.map"})), 0,
          {"  * #set=3 / #interpolated=498\n"}},
         "map_dup"},
        // A list none of whose entries is in the input is named in a warning.
        {{"exclude_ind_list_naming_nobody", run("strangers", with({"--exclude-ind", "strangers.txt"})), 0,
          {warning("The list [strangers.txt] given as --exclude-ind names no individual of the input (none of its 2 "
                   "IDs is in [s.fam] or [r.samples]): it excludes nothing"),
           "  * 60 individuals included\n"}},
         "bed"},
        {{"exclude_snp_list_naming_no_site", run("nowhere", with({"--exclude-snp", "nowhere.txt"})), 0,
          {warning("The list [nowhere.txt] given as --exclude-snp names no SNP of the input (none of its 2 positions "
                   "is in [s.bim]): it excludes nothing"),
           "  * 500 SNPs included\n"}},
         "bed"},
        // Named pipes (each read once, from its start) and bzip2 read as the
        // plain files do.
        {{"gen_sample_and_map_through_named_pipes", run("fifo", {"-G", "g.fifo", "s.fifo", "-M", "m.fifo"}), 0,
          {"  * 60 individuals included\n", "  * 500 SNPs included\n", "  * 167 genetic positions found\n"}},
         "gen"},
        {{"gzip_gen_through_a_named_pipe", run("fifo_gz", {"-G", "g.fifo.gz", "s.sample", "-M", "m.map"}), 0,
          {"  * 500 SNPs included\n"}},
         "gen"},
        {{"bzip2_gen", run("bzip2", {"-G", "s.gen.bz2", "s.sample", "-M", "m.map"}), 0, {"  * 500 SNPs included\n"}},
         "gen"},
        // /dev/null as an input and as both outputs: a character device is no
        // file that an output could overwrite.
        {{"dev_null_as_a_list_and_the_outputs",
          {"-O", "/dev/null", "/dev/null", "-L", "null", "-B", "s", "-M", "m.map", "--exclude-ind", "/dev/null", "-T",
           "1", "--seed", "5", "--burn", "0", "--prune", "1", "--main", "1"},
          0,
          {"  * 60 individuals included\n"}},
         ""},
    };
    for (const Row& row : rows) {
        // A writer for each named pipe of the run; such a run is guarded, so
        // that one waiting for ever fails instead.
        const auto writers = cvtest::feed_fifos(dir, pipes, row.c.args);
        const e2e::Result r = writers.empty() ? e2e::check(PROGRAM_PATH, row.c, dir) : cvtest::check_guarded(row.c, dir);
        if (!row.not_said.empty()) {
            EXPECT_FALSE(e2e::contains(r.out, row.not_said)) << row.c.name;
        }
        // Warnings reach the log too.
        for (const std::string& s : row.c.stdout_has) {
            if (s.rfind("WARNING: ", 0) == 0) {
                EXPECT_TRUE(e2e::contains(raw(dir.file(row.c.args[3] + ".log")), s)) << row.c.name;
            }
        }
        if (!row.same_as.empty()) {
            EXPECT_TRUE(raw(dir.file(row.c.args[1] + ".haps")) == raw(dir.file(row.same_as + ".haps"))) << row.c.name;
        }
        fx.expect_inputs_unchanged(row.c.name);
    }
    // A run on the usual files draws none of them, and its short schedule
    // ("--burn 0") none either: without clustering the reclustering periods
    // play no part.
    const std::string plain_log = raw(dir.file("bed.log"));
    EXPECT_EQ(std::string::npos, plain_log.find("WARNING: ")) << plain_log;
}

// Bad input, bad options and failing outputs, end to end on the example data:
// every case stops with status 1 and a message naming the file (and line and
// field) or the option, and leaves every input file byte for byte as it was.
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string ERROR_PREFIX = "\x1B[33mERROR:\x1B[0m ";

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
const std::string NOT_PROBABILITY = "is not a probability between 0 and 1";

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
    // A map without data lines.
    fx.add("empty.map", split_lines(map)[0] + "\n");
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
        {"bim_unsorted", bed_run("unsorted"), 1,
         {"Wrong ordering in physical positions curr_pos=1005668 prev_pos=1015511 in [unsorted.bim], line 3\n"}},
        {"gen_unsorted", gen_run("unsorted.gen"), 1,
         {"Wrong ordering in physical positions curr_pos=", " in [unsorted.gen], line 3\n"}},
        {"legend_unsorted", ref_run("unsorted.legend"), 1,
         {"Wrong ordering in physical positions curr_pos=", " in [unsorted.legend], line 4\n"}},
        {"map_unsorted", bed_run("s", {}, "unsorted.map"), 1,
         {"Wrong order in your genetic map file ", " in [unsorted.map], line 4\n"}},
        // Field counts.
        {"bim_seven_fields", bed_run("seven"), 1, {error("Line=4 found=7 fields expected=6 in [seven.bim]")}},
        {"gen_short_line", gen_run("short.gen"), 1, {error("Line=5 found=184 fields, expected=185 or 186 in [short.gen]")}},
        {"map_two_columns", bed_run("s", {}, "short.map"), 1,
         {error("Parsing line 1 : incorrect number of columns, observed: 2 expected: 3 in [short.map], line 3")}},
        {"legend_three_columns", ref_run("short.legend"), 1,
         {error("Line=1 found=3 fields, expected more  than 4 in [short.legend], line 2")}},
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
         {error("The genetic map [empty.map] must hold at least 2 distinct positions")}},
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
         {error("You must specify a --input-thr value comprised between 0.5 and 1")}},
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
        e2e::check(PROGRAM_PATH, c, dir);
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

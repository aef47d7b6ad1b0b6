// The set-up phases end to end on small panels: the exact messages on
// standard output and in the summary log (through the program), and the site
// table they leave (in process, same inputs).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;
using files = std::vector<std::pair<std::string, std::string>>;
using expected::data_summary;
using expected::setup_text;
using expected::study_guesses;

const std::string legend_head = "id position a0 a1\n";

// One line per record in table order: position, type, then per panel its
// labels and strand field, and the study calls.
std::string table_of(const data& run) {
    // The text shows in one comparison what set-up did to a site: its type, whether its labels
    // were flipped or turned, and whether the calls followed. Unknown labels and strands appear as
    // an asterisk.
    std::string text;
    auto group = [](const std::string& a0, const std::string& a1, const std::string& strand) {
        return " " + a0 + "/" + a1 + "/" + strand;
    };
    // Sites come in order of position, and several records may share one position, as at 1500 in
    // the case with two matching reference sites. Their relative order is part of the expected
    // text.
    for (const auto& [position, s] : run.snps) {
        text += std::to_string(position) + " t" + std::to_string(s.type) +
                group(s.p0_a0, s.p0_a1, s.p0_strand) + group(s.p1_a0, s.p1_a1, s.p1_strand) +
                group(s.p2_a0, s.p2_a1, s.p2_strand) + " calls";
        // Sites known only from the reference have no calls for the study panel, so index 1 may
        // not exist. Their line then ends with the bare word calls.
        if (s.gen_calls.size() > 1)
            for (const auto c : s.gen_calls[1]) text += " " + std::to_string(c);
        text += "\n";
    }
    return text;
}

// One case serves two runs of the same inputs: `setup` is compared with what the program prints
// and logs, while `table`, `warnings` and the fill panels are compared with the state left in
// process. `status` must hold for both.
struct setup_case {
    std::string name;
    strings options;  // beyond the study panel, map and interval
    files inputs;     // besides the map; names are those of `options`
    int status;
    setup_text setup;  // what set-up prints, to the end of the run
    // Expected result of table_of, compared for cases that end in an error too, since the sites
    // are read and classified before those errors are raised.
    std::string table;
    std::string warnings = "";  // the warnings file, when set-up writes one
    // -1 means that no panel is filled, which also holds when hole filling was asked for but
    // dropped during set-up.
    int fill_target = -1, fill_source = -1;
    // Whether set-up ends with the model tables: not when nothing is to be
    // updated (no burn-in, so the informed start is the first iteration).
    bool tables = true;
};

// A reference panel of four haplotypes: legend rows and one HAP row per site.
files reference(const std::string& legend_rows, const std::string& hap_rows) {
    // The two texts are matched by rank, so the first HAP row holds the alleles of the first
    // legend row. Both need the same number of rows.
    return {{"r.legend", legend_head + legend_rows}, {"r.hap", hap_rows}};
}

files with(files a, const files& b) {
    // `a` is a copy, so the shared constants passed in stay unchanged from case to case.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// {dir} is a placeholder that stays in the strings, so the same options serve the program and the
// in-process run, which each work in a directory of their own.
const strings panel0{"-h", "{dir}/r.hap", "-l", "{dir}/r.legend"};

strings plus(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each site has two individuals with the triples 1 0 0 and 0 1 0, which become the calls 0 and 1
// in the expected table.
const std::string two_sites_ag = "s1 rs1 1500 A G 1 0 0 0 1 0\ns2 rs2 1700 A G 1 0 0 0 1 0\n";

}  // namespace

// Each small panel drives set-up into a different phase or exit. The loop at the end first runs
// the program and compares the end of its output and log, then repeats set-up in process to look
// at the site table. A new case needs only an entry in the list, with map, interval and buffer
// supplied by the loop.
TEST(SetUp, PhasesOnSmallPanels) {
    using expected::buffer_lines;
    using expected::label_lines;
    using expected::reference_setup_lines;
    using expected::study_strand_lines;
    // Two alignments traced: in the strand case, T/C with calls 0 2 flips to A/G and matches, so
    // its calls stay, while C/T flips to G/A and must then be re-coded, which turns 0 2 into 2 0.
    // In the frequency case the labels A/T cannot reveal the strand. All study alleles are T, but
    // only one in four reference alleles is, so the strand is flipped to T/A; re-coding to A/T
    // then turns the calls 2 2 into 0 0.
    const std::vector<setup_case> cases{
        {"reference-only buffer sites removed, buffer scaffold sites kept",
         panel0,
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\ns2 rs2 2500 A G 1 0 0 0 1 0\n"}},
              reference("r0 500 A G\nr1 1500 A G\nr2 1800 A G\nr3 2500 A G\nr4 2800 C T\n",
                        "0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n")),
         0,
         data_summary(reference_setup_lines(2, "0", 0, 2, 2), {}, {0, 0, 1, 0}, {1, 0, 1, 0},
                      {1, 0, 1, 0}, 2) + study_guesses(),
         "1500 t2 A/G/* */*/* A/G/* calls 0 1\n"
         "1800 t0 A/G/* */*/* */*/* calls\n"
         "2500 t2 A/G/* */*/* A/G/* calls 0 1\n"},
        {"a study site matching two reference sites becomes type 3 beside a reference record",
         panel0,
         with({{"s.gen", two_sites_ag}},
              reference("r1 1500 A G\nr2 1500 C T\nr3 1700 A G\n", "0 1 0 1\n0 0 1 1\n0 1 1 1\n")),
         0,
         data_summary(buffer_lines(0) +
                          "\n-converting Panel 2 SNPs that match multiple reference SNPs to Type 3 "
                          "(will not inform the imputation)\n --converted 1 SNPs\n" +
                          study_strand_lines("0", 0, 2) + label_lines(1),
                      {}, {}, {2, 0, 1, 1}, {2, 0, 1, 1}, 1) + study_guesses(),
         "1500 t0 C/T/* */*/* */*/* calls\n"
         "1500 t3 */*/* */*/* A/G/* calls 0 1\n"
         "1500 t0 A/G/* */*/* */*/* calls\n"
         "1700 t2 A/G/* */*/* A/G/* calls 0 1\n",
         "WARNING: Multiple SNPs at position 1500 in Panel 0 have alleles that are compatible with "
         "those of SNP rs1 in Panel 2. Due to this ambiguity, the Panel 2 SNP at this position will "
         "be converted to Type 3, which implies that it will not match any reference SNP nor inform "
         "the imputation.\n"},
        {"strand flips by labels (one against an explicit strand), then a re-coding",
         plus(panel0, {"-strand_g", "{dir}/st.txt"}),
         with({{"s.gen", "s1 rs1 1500 T C 1 0 0 0 0 1\ns2 rs2 1700 C T 1 0 0 0 0 1\n"},
               {"st.txt", "1500 +\n"}},
              reference("r1 1500 A G\nr2 1700 A G\n", "0 1 0 1\n0 1 0 1\n")),
         0,
         data_summary(reference_setup_lines(0, "0", 2, 2, 2), {}, {}, {0, 0, 2, 0}, {0, 0, 2, 0}, 2) +
             expected::storage_space,
         "1500 t2 A/G/* */*/* A/G/+ calls 0 2\n"
         "1700 t2 A/G/* */*/* A/G/* calls 2 0\n",
         "WARNING: An explicit +/- strand alignment was provided for the SNP at position 1500 in "
         "Panel 2, but this alignment conflicts with the observed alleles in Panel 2 and 0. VELTRANE2 "
         "will perform the alignment itself and ignore the input strand info at this site.\n",
         -1,
         -1,
         false},
        {"an A/T site aligned by allele frequency, then re-coded",
         plus(panel0, {"-align_by_maf_g"}),
         with({{"s.gen", "s1 rs1 1500 A T 0 0 1 0 0 1\n"}},
              reference("r1 1500 A T\n", "0 0 0 1\n")),
         0,
         data_summary(buffer_lines(0) + study_strand_lines("0", 0, 1) +
                          "\n-checking strand alignment between Panel 2 and Panel 0 by MAF at A/T and "
                          "C/G SNPs lacking explicit strand info\n --flipped strand due to allele "
                          "frequency discordance at 1 out of 1 SNPs in Panel 2\n" +
                          label_lines(1),
                      {}, {}, {0, 0, 1, 0}, {0, 0, 1, 0}, 1) + expected::storage_space,
         "1500 t2 A/T/* */*/* A/T/* calls 0 0\n",
         "",
         -1,
         -1,
         false},
        {"a site whose alleles cannot be aligned is removed and counted",
         panel0,
         with({{"s.gen", "s1 rs1 1500 A AT 1 0 0 0 1 0\ns2 rs2 1700 A G 1 0 0 0 1 0\n"}},
              reference("r1 1500 T AT\nr2 1700 A G\n", "0 1 0 1\n0 1 0 1\n")),
         0,
         data_summary(buffer_lines(0) + study_strand_lines("0", 0, 2) +
                          label_lines(2, 1,
                                      " --removing SNP rs1 at position 1500: Panel 2 alleles AAT != "
                                      "Panel 0 alleles TAT\n"),
                      {}, {}, {0, 0, 1, 0}, {0, 0, 1, 0}, 1) + study_guesses(),
         "1700 t2 A/G/* */*/* A/G/* calls 0 1\n"},
        {"data summary without a reference panel: the interval bounds belong to it",
         {},
         {{"s.gen", "s1 rs1 500 A G 1 0 0 0 1 0\ns2 rs2 1000 A G 1 0 0 0 1 0\n"
                    "s3 rs3 2000 A G 1 0 0 0 1 0\ns4 rs4 2500 A G 1 0 0 0 1 0\n"}},
         0,
         data_summary(expected::aligning_labels, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2},
                      {0, 0, 0, 2}, 4) + study_guesses(),
         "500 t3 */*/* */*/* A/G/* calls 0 1\n"
         "1000 t3 */*/* */*/* A/G/* calls 0 1\n"
         "2000 t3 */*/* */*/* A/G/* calls 0 1\n"
         "2500 t3 */*/* */*/* A/G/* calls 0 1\n"},
        {"nothing to impute: no scaffold site",
         panel0,
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\n"}}, reference("r1 1700 A G\n", "0 1 0 1\n")),
         1,
         data_summary(reference_setup_lines(0, "0", 0, 1, 0), {}, {}, {1, 0, 0, 1}, {1, 0, 0, 1}, 0) +
             expected::no_informative_sites,
         "1500 t3 */*/* */*/* A/G/* calls 0 1\n1700 t0 A/G/* */*/* */*/* calls\n"},
        {"nothing to write: -os 3 and no type 3 site",
         plus(panel0, {"-os", "3"}),
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\n"}}, reference("r1 1500 A G\n", "0 1 0 1\n")),
         0,
         data_summary(reference_setup_lines(0, "0", 0, 1, 1), {}, {}, {0, 0, 1, 0}, {}, 1) +
             expected::error("Your current command-line settings imply that there will not be any "
                             "SNPs in the output file, so VELTRANE2 will not perform any analysis or "
                             "print output files."),
         "1500 t2 A/G/* */*/* A/G/* calls 0 1\n"},
        {"hole filling without a study site in the reference panel",
         plus(panel0, {"-fill_holes"}),
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\n"}}, reference("r1 1700 A G\n", "0 1 0 1\n")),
         1,
         [] {
             // The summary is the same for output and log, but the error is not, so it is appended
             // to each text separately.
             setup_text t = data_summary(reference_setup_lines(0, "0", 0, 1, 1), {}, {},
                                         {1, 0, 1, 0}, {1, 0, 1, 0}, 1);
             // The two wordings differ only in the full stop after "vs", which is present on
             // standard output and absent from the log.
             auto text = [](const std::string& build) {
                 return expected::error(
                     "ERROR: None of the Panel 2 SNPs in this region are represented in the "
                     "reference panel, so it is impossible to perform imputation. Common reasons for "
                     "this error are that your panels are mapped to different genome builds (e.g., "
                     "NCBI b35 " + build + " b36) or that you tried to impute in a region that "
                     "contains very few SNPs in one or both panels.");
             };
             t.out += text("vs.");
             t.log += text("vs");
             return t;
         }(),
         "1500 t2 A/G/* */*/* A/G/* calls 0 1\n1700 t0 A/G/* */*/* */*/* calls\n"},
        {"a kind the run sweeps with one copying state",
         plus(panel0, {"-k_hap", "1"}),
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\n"}}, reference("r1 1500 A G\n", "0 1 0 1\n")),
         1,
         data_summary(reference_setup_lines(0, "0", 0, 1, 1), {}, {}, {0, 0, 1, 0}, {0, 0, 1, 0}, 1) +
             study_guesses() + expected::model_tables +
             expected::error("ERROR: The imputation of Panel 2 haplotypes from Panel 0 would copy from 1 "
                             "conditioning haplotype, but the copying model needs at least 2. Please "
                             "supply more haplotypes to copy from, or raise the -k_hap values."),
         "1500 t2 A/G/* */*/* A/G/* calls 0 1\n"},
                // The data summary chooses Panel 0 to be filled from the study panel;
        // with no hole among the sites, the update masks drop hole filling.
        {"hole filling chosen, then dropped: no hole",
         plus(panel0, {"-fill_holes"}),
         with({{"s.gen", "s1 rs1 1500 A G 1 0 0 0 1 0\n"}},
              reference("r1 1500 A G\nr2 1700 A G\n", "0 1 0 1\n0 1 0 1\n")),
         0,
         data_summary(reference_setup_lines(0, "0", 0, 1, 1), {}, {}, {1, 0, 1, 0}, {1, 0, 1, 0}, 1) +
             study_guesses(),
         "1500 t2 A/G/* */*/* A/G/* calls 0 1\n1700 t0 A/G/* */*/* */*/* calls\n",
         "",
         -1,
         -1},
    };

    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is the same for every case, so it is added here and the cases list only the
        // study, reference and strand files.
        const files inputs = with({{"m.txt", expected::map_text}}, c.inputs);
        // The interval is 1000 to 2000 for every case. Sites at 500, 2500 or 2800 therefore lie in
        // the buffer, and those at 1500, 1700 or 1800 inside.
        const strings shared =
            plus({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-buffer", "1"},
                 c.options);

        // The program: set-up's messages close standard output and the log.
        e2e::TempDir dir;
        // The files must exist before the program starts, because its options refer to them by
        // name.
        for (const auto& [name, content] : inputs) e2e::write_file(dir.file(name), content);
        e2e::Case run;
        run.name = c.name;
        // The prefix r gives the log its name r_summary, which is read back below, and the fixed
        // seed keeps the run repeatable.
        run.args = plus(shared, {"-o", "r", "-seed", "5"});
        run.status = c.status;
        // Status 0 alone does not tell that the run went on: with -os 3 and nothing to write the
        // program stops early but reports success, so its message is looked for as well. The case
        // with one copying state fails only after the model tables, which is why it lists them in
        // its own text.
        const bool goes_on = c.status == 0 && c.setup.out.find("Your current") == std::string::npos;
        // A run that goes on ends set-up with the model tables.
        const std::string model =
            goes_on && c.tables ? expected::model_tables +
                          (c.fill_target >= 0 ? "\n-setting hole-filling switch rates\n" : "")
                    : "";
        e2e::Result result = e2e::check(PROGRAM_PATH, run, dir);
        result.out = expected::without_run_blocks(result.out);
        // The farewell is expected only from a run that got through, and only on standard output;
        // the log text below leaves it out.
        const std::string end = c.setup.out + model + (goes_on ? expected::goodbye : "");
        EXPECT_TRUE(e2e::contains(result.out, end));
        // The text must also stand at the very end, so nothing may follow it. Taking the smaller
        // of the two lengths keeps the start position from wrapping below zero when the output is
        // shorter than expected: with 50 characters against 80 the whole output is compared, and
        // the test fails instead of throwing.
        EXPECT_EQ(end, result.out.substr(result.out.size() - std::min(result.out.size(), end.size())));
        // The log lies in the temporary directory, so it has to be read while `dir` still exists.
        const std::string log = expected::without_run_blocks(e2e::read_file(dir.file("r_summary")));
        const std::string log_end = c.setup.log + model;
        EXPECT_EQ(log_end, log.substr(log.size() - std::min(log.size(), log_end.size())));

        // In process: the table set-up leaves.
        reading_run r(shared, inputs, 0.5, true);
        // In process, set-up counts as ended both for an error and for the early stop with status
        // 0, so the status is checked separately on the next line.
        EXPECT_EQ(c.status != 0 || !goes_on, r.ended);
        EXPECT_EQ(c.status, r.status);
        EXPECT_TRUE(e2e::same_text(c.table, table_of(r.run)));
        // A case that leaves `warnings` empty makes no statement about the warnings file; the
        // comparison is skipped.
        if (!c.warnings.empty()) {
            EXPECT_TRUE(e2e::same_text(c.warnings, r.warnings));
        }
        // Checked after set-up has finished, since the choice made with the data summary can still
        // be withdrawn when no site turns out to be a hole.
        EXPECT_EQ(c.fill_target, r.run.fill_target_panel);
        EXPECT_EQ(c.fill_source, r.run.fill_source_panel);
    }
}

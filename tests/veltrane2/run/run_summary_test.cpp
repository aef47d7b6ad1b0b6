// The run summary blocks end to end: the nomenclature and file blocks after
// the banner and the run parameters after set-up, exactly, on standard output
// and again in the summary log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.hpp"
#include "expected_text.hpp"

namespace {

using strings = std::vector<std::string>;

// The text of `text` from `from` up to (not including) `to`, or "" when
// `from` is missing.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    // An absent `from` gives an empty string instead of letting npos reach substr, which would
    // throw. The expected blocks are not empty, so a missing block then shows up as a failed
    // comparison.
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return "";
    // The search for `to` begins at `start`, so an earlier copy of it cannot cut the block short.
    // Without `to` the rest of the text is returned, which makes the exact comparison fail on the
    // extra text.
    const std::size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// This rule and the next stop after the title. The tests append the closing dashes, while
// `run_log` holds its heading whole because it only marks where the parameters end.
const std::string nomenclature_rule = "\n---------------------------------\n Nomenclature and data structure ";
const std::string params_rule = "\n----------------\n Run parameters ";
const std::string run_log = "\n---------\n Run log \n---------\n";

// The stored-iteration count comes from the iteration schedule, whose own
// tests check it; the first case masks it (thinning), the second shows the
// plain count (30 iterations after 10 of burn-in).
std::string mask_stored_count(std::string block) {
    // Takes the first " (" in the block, which works because no line before the total iterations
    // has a parenthesis: the interval and panels use square brackets. A new earlier line with " ("
    // would make the mask swallow everything from there.
    const std::size_t open = block.find(" (");
    const std::size_t close = block.find(" used for inference)");
    // Ties the mask to the case that passes -iter 31; changing that number means changing it here
    // too. The other case prints "30 (20 used for inference)" and comes back untouched.
    if (block.find("31 (") == std::string::npos) return block;
    // The replaced span starts after the parenthesis and stops before the space ahead of "used",
    // so "31 (N used for inference)" becomes "31 (# used for inference)".
    if (open != std::string::npos && close != std::string::npos && open < close)
        block.replace(open + 2, close - open - 2, "#");
    return block;
}

// Both cases expect this text although their panels are properly nested, so it must appear without
// any deviation in the data.
const std::string advice =
    "\nFor optimal results, each successive panel (0,1,2) should contain a subset of the SNPs in the "
    "previous panel. When the data structure deviates from this ideal configuration, VELTRANE2 tries to "
    "use as much of the available information as possible; see README.md#veltrane2 for details.\n";

// Returns void because the ASSERT macros leave the function with a plain return. The arguments
// must include "-o r", since the log is read back as r_summary.
void check_blocks(const strings& args, const std::string& opening, const std::string& params) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("m.txt"), expected::map_text);
    // Three SNPs inside the interval 1000 to 2000, one haplotype row per legend row. The four
    // columns give the "4 [Panel 0]" in the expected parameters.
    e2e::write_file(dir.file("r0.legend"), "id position a0 a1\nr1 1200 A G\nr2 1500 A G\nr3 1800 C T\n");
    e2e::write_file(dir.file("r0.hap"), "0 1 0 1\n1 1 0 0\n0 0 1 1\n");
    // A subset of the first panel's SNPs, with two haplotypes. Together with the four above they
    // make the 6 states of "Panel 0+1->2". The file is written in both cases but named only in the
    // first.
    e2e::write_file(dir.file("r1.legend"), "id position a0 a1\nr2 1500 A G\nr3 1800 C T\n");
    e2e::write_file(dir.file("r1.hap"), "1 0\n0 1\n");
    // One SNP, present in both reference panels. Its nine probabilities are three per person,
    // hence 3 study individuals.
    e2e::write_file(dir.file("s.gen"), "s2 rs2 1500 A G 1 0 0 0 1 0 0 0 1\n");
    // The program path is added to a copy because `args` alone is needed later to build the
    // expected command line.
    strings argv{PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const e2e::Result r = e2e::run(argv, dir.path());
    ASSERT_EQ(0, r.status) << r.out;
    const std::string log = e2e::read_file(dir.file("r_summary"));
    for (const std::string* text : {&r.out, &log}) {
        // The first two blocks follow the command line directly.
        EXPECT_TRUE(e2e::contains(*text, expected::command_text(args) + opening + expected::data_processing));
        EXPECT_TRUE(e2e::same_text(params, mask_stored_count(between(*text, params_rule, run_log))));
    }
    // The run parameters are the last block: the run log of the MCMC
    // iterations follows them, and the closing line ends the output.
    const std::size_t at = r.out.find(params_rule);
    ASSERT_NE(std::string::npos, at) << r.out;
    // Searching from `at` proves the run log comes after the parameters, and the assertion below
    // keeps `log_at - at` a valid length.
    const std::size_t log_at = r.out.find(run_log, at);
    ASSERT_NE(std::string::npos, log_at) << r.out;
    EXPECT_TRUE(e2e::same_text(params, mask_stored_count(r.out.substr(at, log_at - at))));
    EXPECT_EQ(std::string::npos, r.out.find(params_rule, log_at));
    // The last copy of the closing line must start exactly its own length before the end, so
    // nothing may follow it.
    EXPECT_EQ(r.out.size() - expected::goodbye.size(), r.out.rfind(expected::goodbye));
}

}  // namespace

TEST(RunSummary, TwoReferencePanelsWithOutputOptions) {
    const strings args{"-g", "s.gen", "-h", "r0.hap", "r1.hap", "-l", "r0.legend", "r1.legend", "-m", "m.txt",
                       "-int", "1000", "2000", "-o", "r", "-seed", "5", "-o_gz", "-phase", "-counts_per_iter",
                       "-thin", "2", "-iter", "31", "-burnin", "11", "-show_haploid_copy_states", "-k", "3"};
    // Among the expected names, -o_gz adds .gz to the main, haplotype, confidence, copy state and
    // count files, while the info, summary and warning files stay plain. The "[iter]" is literal
    // text in the summary.
    const std::string opening =
        nomenclature_rule + "\n---------------------------------\n\n"
        "     Panel 0: phased reference haplotypes\n"
        "     Panel 1: phased reference haplotypes\n"
        "     Panel 2: unphased study genotypes\n" +
        advice +
        "\n-------------\n Input files \n-------------\n\n"
        "         Panel 0 haplotypes: r0.hap\n"
        "         Panel 0 hap legend: r0.legend\n"
        "         Panel 1 haplotypes: r1.hap\n"
        "         Panel 1 hap legend: r1.legend\n"
        "          Panel 2 genotypes: s.gen\n"
        "                genetic map: m.txt\n"
        "\n--------------\n Output files \n--------------\n\n"
        "                main output: r.gz\n"
        "                SNP QC info: r_info\n"
        "             sample QC info: r_info_by_sample\n"
        "                run summary: r_summary\n"
        "                warning log: r_warnings\n"
        "        Panel 2 phased haps: r_haps.gz\n"
        "   Panel 2 phase confidence: r_haps_confidence.gz\n"
        "       Panel 2 haploid copy states at type 1 variants: r_haploid_copy_states_type1snps_iter[iter].gz\n"
        "       Panel 2 haploid copy states at type 0 variants: r_haploid_copy_states_type0snps_iter[iter].gz\n"
        "       Panel 2 gtype counts: r_gtcounts_iter[iter].gz\n";
    // Buffer, Ne and threshold are not passed here, so these lines pin the program's defaults. The
    // 3 phasing states come from -k, and the flags line lists only options without a value, in the
    // order of `args`.
    const std::string params =
        params_rule + "\n----------------\n\n"
        "        reference haplotypes: 4 [Panel 0]; 2 [Panel 1]\n"
        "           study individuals: 3 [Panel 2]\n"
        "           sequence interval: [1000,2000]\n"
        "                      buffer: 250 kb\n"
        "                          Ne: 20000\n"
        "           input call thresh: 0.900\n"
        "     burn-in MCMC iterations: 11\n"
        "      MCMC thinning interval: 2\n"
        "       total MCMC iterations: 31 (# used for inference)\n"
        "      HMM states for phasing: 3 [Panel 2]\n"
        "   HMM states for imputation: 4 [Panel 0->2]; 6 [Panel 0+1->2]\n"
        "                active flags: <-o_gz> <-phase> <-counts_per_iter> <-show_haploid_copy_states>\n";
    check_blocks(args, opening, params);
}

TEST(RunSummary, OneReferencePanelWithoutFlags) {
    // The values are chosen to show rounding: 1.5 must print as 2, which truncation would not
    // give, and 12000.4 as 12000. Leaving out -iter, -burnin and -k pins their defaults.
    const strings args{"-g", "s.gen", "-h", "r0.hap", "-l", "r0.legend", "-m", "m.txt", "-int", "1000", "2000",
                       "-o", "r", "-seed", "5", "-Ne", "12000.4", "-buffer", "1.5", "-call_thresh", "0.95"};
    // The study genotypes stay Panel 2 even with no Panel 1, so panel numbers are fixed roles and
    // not a running count.
    const std::string opening =
        nomenclature_rule + "\n---------------------------------\n\n"
        "     Panel 0: phased reference haplotypes\n"
        "     Panel 2: unphased study genotypes\n" +
        advice +
        "\n-------------\n Input files \n-------------\n\n"
        "         Panel 0 haplotypes: r0.hap\n"
        "         Panel 0 hap legend: r0.legend\n"
        "          Panel 2 genotypes: s.gen\n"
        "                genetic map: m.txt\n"
        "\n--------------\n Output files \n--------------\n\n"
        "                main output: r\n"
        "                SNP QC info: r_info\n"
        "             sample QC info: r_info_by_sample\n"
        "                run summary: r_summary\n"
        "                warning log: r_warnings\n";
    // Buffer and Ne without decimals, the threshold with three; no thinning,
    // no Panel 1 and no flag lines.
    const std::string params =
        params_rule + "\n----------------\n\n"
        "        reference haplotypes: 4 [Panel 0]\n"
        "           study individuals: 3 [Panel 2]\n"
        "           sequence interval: [1000,2000]\n"
        "                      buffer: 2 kb\n"
        "                          Ne: 12000\n"
        "           input call thresh: 0.950\n"
        "     burn-in MCMC iterations: 10\n"
        "       total MCMC iterations: 30 (20 used for inference)\n"
        "      HMM states for phasing: 8 [Panel 2]\n"
        "   HMM states for imputation: 4 [Panel 0->2]\n";
    check_blocks(args, opening, params);
}

// The end of a run, through the program on a three-person study with a small
// reference panel: the sampling success rates, the warnings about study
// individuals without phased heterozygous known haplotypes and their count,
// the diplotype-ordering file, and what -suppress_imputation_output leaves
// out; in process, the rates' number format; and the -nind bound.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

// Study individual 1 is heterozygous at both sites, 2 and 3 homozygous. The
// known haplotypes phase individual 1's heterozygotes; 2 and 3 have none
// phased, so their haplotypes stay unordered. Reference haplotype 3 misses
// its allele at 1500, so the reference panel is updated and the study panel
// is not made phase-known as a whole.
const std::vector<std::pair<std::string, std::string>> inputs{
    {"s.gen", "s1 rs1 1500 A G 0 1 0 1 0 0 1 0 0\ns2 rs2 1600 A G 0 1 0 1 0 0 1 0 0\n"},
    {"k.haps", "s1 rs1 1500 A G 0 1 0 0 0 0\ns2 rs2 1600 A G 1 0 0 0 0 0\n"},
    {"r.legend", "id position a0 a1\nr1 1500 A G\nr2 1600 A G\nr3 1700 C T\n"},
    {"r.hap", "0 1 ? 1\n1 0 0 1\n0 0 1 1\n"},
    {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"},
};

strings arguments(const strings& extra) {
    strings args{PROGRAM_PATH, "-g", "s.gen", "-h", "r.hap", "-l", "r.legend", "-m", "m.txt",
                 "-int", "1000", "2000", "-o", "r", "-seed", "5", "-iter", "2", "-burnin", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string unordered_warning(int sample) {
    return "WARNING: Sample #" + std::to_string(sample) +
           " in the output file was not provided with valid known haplotypes (via the -known_haps_g file) in the "
           "analysis region. Specifically, there were no phased heterozygous genotypes in this region, so "
           "VELTRANE2 had to treat the haplotypes as unordered to avoid label-switching in the MCMC.\n";
}

std::string rates(const std::string& diploid, const std::string& haploid) {
    return "diploid sampling success rate: " + diploid + "\n\nhaploid sampling success rate: " + haploid + "\n";
}

std::string count_line(const std::string& count) {
    return "\n" + count + " generated during this run. See the warnings file [r_warnings] for details.\n";
}

const std::string no_diploid = "(no diploid sampling performed)";
const std::string no_haploid = "(no haploid sampling performed)";
const std::string goodbye = "\nHave a nice day!\n";
const std::string ordering_head = "sample_index internal_diplotype_status\n";

// The accuracy block of the run summary (its own tests show its content),
// as the text from_rates puts in its place.
const std::string accuracy = "\n<accuracy block>";

// The text from the `lead` characters before the rates on, with each rate
// that is a number shown as "#" and the accuracy block as `accuracy`.
std::string from_rates(const std::string& text, std::size_t lead) {
    const std::size_t at = text.find("diploid sampling success rate: ");
    if (at == std::string::npos || at < lead) return "(no rates in)\n" + text;
    std::string tail = text.substr(at - lead);
    const std::string rate = "success rate: ";
    for (std::size_t k = tail.find(rate); k != std::string::npos; k = tail.find(rate, k + 1)) {
        const std::size_t value = k + rate.size();
        if (value < tail.size() && tail[value] >= '0' && tail[value] <= '9')
            tail.replace(value, tail.find('\n', value) - value, "#");
    }
    const std::size_t block = tail.find("\n\n--------------------------------\n Imputation accuracy assessment \n");
    if (block == std::string::npos) return tail;
    // The block ends where the warning count or the closing line begins.
    std::size_t end = tail.find("\nHave a nice day!", block);
    const std::size_t count = tail.find(" generated during this run.", block);
    if (count != std::string::npos) end = tail.rfind('\n', count);
    if (end == std::string::npos) end = tail.size();
    return tail.replace(block, end - block, accuracy);
}

}  // namespace

TEST(EndOfRun, RatesWarningsAndOrderingFile) {
    struct row {
        std::string name;
        strings options;
        std::string tail;      // standard output from the rates on, before the closing line
        std::string warnings;  // the warnings file; "-" when there is none
        std::string ordering;  // the diplotype-ordering file; "-" when there is none
        strings absent = {};
    };
    const std::string two_warnings = unordered_warning(2) + unordered_warning(3);
    const std::vector<row> rows{
        // Nothing was imputed: no result file and no accuracy block, rather
        // than certain calls made of the starting guesses.
        {"no iterations", {"-iter", "0", "-burnin", "0"},
         rates(no_diploid, no_haploid) + "\nNo MCMC iteration was run, so no imputation results were written.\n" +
             count_line("1 warning was"),
         "WARNING: You have set the number of MCMC iterations to zero. In this setting, the program will not "
         "perform any imputation, but it will apply filtering and strand alignment options to your input files.\n",
         "-", {"r", "r.gz", "r_info", "r_info_by_sample"}},
        // Individual 1 is updated as a pair; the reference hole is drawn
        // with the haploid model.
        {"study phase unknown", {}, rates("#", "#") + accuracy, "", "-"},
        {"known haplotypes", {"-known_haps_g", "k.haps"},
         rates(no_diploid, "#") + accuracy + count_line("2 warnings were"), two_warnings,
         ordering_head + "0 ordered\n1 unordered\n2 unordered\n"},
        {"-nind 2: the first two individuals", {"-known_haps_g", "k.haps", "-nind", "2"},
         rates(no_diploid, "#") + accuracy + count_line("1 warning was"), unordered_warning(2),
         ordering_head + "0 ordered\n1 unordered\n"},
        {"-no_warn", {"-known_haps_g", "k.haps", "-no_warn"}, rates(no_diploid, "#") + accuracy, "-", "-"},
        {"-use_prephased_g: warnings but no ordering file", {"-known_haps_g", "k.haps", "-use_prephased_g"},
         rates(no_diploid, "#") + accuracy + count_line("2 warnings were"), two_warnings, "-"},
        {"without the self-check no accuracy block", {"-known_haps_g", "k.haps", "-selfcheck", "0"},
         rates(no_diploid, "#") + count_line("2 warnings were"), two_warnings,
         ordering_head + "0 ordered\n1 unordered\n2 unordered\n"},
        {"-suppress_imputation_output writes no result", {"-known_haps_g", "k.haps", "-suppress_imputation_output"},
         rates(no_diploid, "#"), "", "-", {"r", "r.gz", "r_info", "r_info_by_sample"}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        for (const auto& [name, content] : inputs) e2e::write_file(dir.file(name), content);
        const e2e::Result r = e2e::run(arguments(c.options), dir.path());
        ASSERT_EQ(0, r.status) << r.out;
        EXPECT_TRUE(e2e::same_text("\n\n" + c.tail + goodbye, from_rates(r.out, 2)));
        // The summary log: one line end before the rates, no closing line.
        EXPECT_TRUE(e2e::same_text("\n" + c.tail, from_rates(e2e::read_file(dir.file("r_summary")), 1)));
        if (c.warnings == "-")
            EXPECT_FALSE(e2e::file_exists(dir.file("r_warnings")));
        else
            EXPECT_TRUE(e2e::same_text(c.warnings, e2e::read_file(dir.file("r_warnings"))));
        if (c.ordering == "-")
            EXPECT_FALSE(e2e::file_exists(dir.file("r_diplotype_ordering")));
        else
            EXPECT_TRUE(e2e::same_text(c.ordering, e2e::read_file(dir.file("r_diplotype_ordering"))));
        for (const std::string& name : c.absent) EXPECT_FALSE(e2e::file_exists(dir.file(name))) << name;
        if (c.absent.empty() && c.name != "no iterations") {
            EXPECT_TRUE(e2e::file_exists(dir.file("r")));
        }
    }
}

TEST(EndOfRun, RatesInTheDefaultNumberFormat) {
    // 3 of 4 diploid draws and 2 of 3 haploid draws succeeded; the run
    // summary left both streams in fixed notation with three decimals.
    reading_run r({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-suppress_imputation_output"},
                  inputs, 0.5, true);
    ASSERT_FALSE(r.ended) << r.out;
    r.run.dip_sampling_successes = 3;
    r.run.dip_sampling_failures = 1;
    r.run.hap_sampling_successes = 2;
    r.run.hap_sampling_failures = 1;
    r.run.summary_log.open(r.run.params.r, std::ios::out | std::ios::trunc);
    r.run.summary_log << std::fixed << std::setprecision(3);
    testing::internal::CaptureStdout();
    std::cout << std::fixed << std::setprecision(3);
    r.run.end_of_run();
    const std::string out = testing::internal::GetCapturedStdout();
    std::cout << std::defaultfloat << std::setprecision(6);
    const std::string expected = rates("0.75", "0.666667");
    EXPECT_EQ("\n\n" + expected, out);
    EXPECT_FALSE(r.run.summary_log.is_open());
    EXPECT_EQ("\n" + expected, e2e::read_file(r.run.params.r));
}

TEST(EndOfRun, NindAboveTheStudyIsAnError) {
    e2e::TempDir dir;
    for (const auto& [name, content] : inputs) e2e::write_file(dir.file(name), content);
    const e2e::Result r = e2e::run(arguments({"-nind", "4"}), dir.path());
    EXPECT_EQ(1, r.status);
    const std::string message = "\nERROR: The -nind value (4) is larger than the number of study individuals (3).\n\n";
    EXPECT_EQ(r.out.size() - message.size(), r.out.rfind(message)) << r.out;
    EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("r_summary")), message));
    EXPECT_FALSE(e2e::file_exists(dir.file("r")));
}

// "-iter 0" writes no imputation results, also in a run whose panels need no
// updates; with iterations such a run is cut to one and writes them.
TEST(EndOfRun, NoIterationsWriteNoResultsAlsoWhenNothingNeedsUpdates) {
    e2e::TempDir dir;
    for (const auto& [name, content] : inputs) e2e::write_file(dir.file(name), content);
    // Homozygous complete calls and a reference panel without missing alleles.
    e2e::write_file(dir.file("s.gen"), "s1 rs1 1500 A G 1 0 0 0 0 1 1 0 0\ns2 rs2 1600 A G 1 0 0 1 0 0 0 0 1\n");
    e2e::write_file(dir.file("r.hap"), "0 1 0 1\n1 0 0 1\n0 0 1 1\n");
    const e2e::Result none = e2e::run(arguments({"-iter", "0", "-burnin", "0"}), dir.path());
    ASSERT_EQ(0, none.status) << none.out;
    EXPECT_TRUE(e2e::contains(none.out, "No MCMC iteration was run, so no imputation results were written."));
    EXPECT_FALSE(e2e::file_exists(dir.file("r")));
    const e2e::Result one = e2e::run(arguments({"-iter", "5", "-burnin", "2"}), dir.path());
    ASSERT_EQ(0, one.status) << one.out;
    EXPECT_TRUE(e2e::contains(one.out, "MCMC iteration [1/1]"));
    EXPECT_TRUE(e2e::file_exists(dir.file("r")));
}

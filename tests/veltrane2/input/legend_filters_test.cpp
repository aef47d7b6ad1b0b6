// Legend filter rules: how rule strings parse (operators, numeric and text
// values, errors), which legend rows the rules drop, and the rules applied
// by the Panel 0 reader.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

// A run object with rules parsed against a legend header.
struct parsed_rules {
    // Output is captured and the end of the run is caught, so a rejected rule leaves a flag and a
    // message to compare instead of stopping the test. The header holds just the legend columns
    // after the first four.
    parsed_rules(const strings& rules, const strings& header) {
        run.params.filt_rules_l = rules;
        run.legend_header = header;
        testing::internal::CaptureStdout();
        try {
            run.parse_legend_filters();
        } catch (const run_end& end) {
            failed = true;
        }
        out = testing::internal::GetCapturedStdout();
    }
    // Whether a row with these extra values is dropped (numeric rules, then
    // text rules, as the reader applies them); "ERROR" when it fails.
    std::string drops(const strings& values, long position = 1234) {
        // The values must be in header order, one for each extra column. Each call has its own
        // capture, so the text from parsing in out is not overwritten.
        testing::internal::CaptureStdout();
        std::string result;
        try {
            // When a numeric rule drops the row, the text rules are not evaluated. The position
            // goes only to the numeric check, which names it when a value is not a number.
            result = run.filter_legend_snp_by_num(values, position) || run.filter_legend_snp_by_text(values)
                         ? "drop"
                         : "keep";
        } catch (const run_end&) {
            result = "ERROR";
        }
        last_out = testing::internal::GetCapturedStdout();
        return result;
    }
    data run;
    bool failed = false;
    std::string out, last_out;
};

// Printed before the rules are checked, so it also comes ahead of each parsing error.
const std::string parsing = " --parsing legend filters provided via -filt_rules_l\n";

}  // namespace

TEST(LegendFilters, RulesParse) {
    // Operators of two characters must be matched whole: reading "maf<=0.01" as "<" would leave
    // the value "=0.01", which is not a number. One column may also appear in several rules.
    parsed_rules r({"maf<=0.01", "maf<0.5", "info>=0.3", "info>+1e-2", "type==LowQual", "type!=PASS",
                    "maf==5"},
                   {"maf", "info", "type"});
    ASSERT_FALSE(r.failed) << r.out;
    EXPECT_EQ(parsing, r.out);
    // The rules are kept in parallel vectors, one entry per rule in the order given, so an entry
    // has to be added to all of them together.
    EXPECT_EQ((strings{"maf", "maf", "info", "info", "type", "type", "maf"}), r.run.filter_fields);
    EXPECT_EQ((strings{"<=", "<", ">=", ">", "==", "!=", "=="}), r.run.filter_ops);
    // Text rules hold -1.0 here and numeric rules hold "NA" in the text vector. These are fillers,
    // so filter_is_numeric has to be consulted to know which of the two applies. The signed
    // "+1e-2" is read as 0.01.
    EXPECT_EQ((std::vector<double>{0.01, 0.5, 0.3, 0.01, -1.0, -1.0, 5}), r.run.filter_num_values);
    EXPECT_EQ((strings{"NA", "NA", "NA", "NA", "LowQual", "PASS", "NA"}), r.run.filter_str_values);
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false, false, true}), r.run.filter_is_numeric);
    EXPECT_TRUE(r.run.has_numeric_filter);
    EXPECT_TRUE(r.run.has_text_filter);

    // A value that is not wholly a number is text: fine with "==" and "!=".
    parsed_rules text({"maf==0.5x", "maf!=1e"}, {"maf"});
    ASSERT_FALSE(text.failed) << text.out;
    EXPECT_EQ((strings{"0.5x", "1e"}), text.run.filter_str_values);
    // Both values begin with a number, 0.5 and 1, yet neither makes the rule numeric.
    EXPECT_FALSE(text.run.has_numeric_filter);
}

TEST(LegendFilters, RuleErrors) {
    struct row {
        strings rules;
        std::string message;
    };
    // Checks run over the whole list before reporting, so one message can name several rules:
    // "a<b<c" has two operators and "==5" has no column name, and both are listed.
    const std::vector<row> rows{
        {{"maf>abc"},
         "ERROR: The filter string |maf>abc| contains a non-numeric value field, so it can only be "
         "used with the '==' or '!=' operators."},
        // Only a leading part of the value is a number: text, not a threshold of 0.5.
        {{"maf<0.5x"},
         "ERROR: The filter string |maf<0.5x| contains a non-numeric value field, so it can only be "
         "used with the '==' or '!=' operators."},
        {{"maf< "},
         "ERROR: The filter string |maf< | contains a non-numeric value field, so it can only be used "
         "with the '==' or '!=' operators."},
        {{"maf<0.1", ""},
         "ERROR: Something went wrong when parsing filter strings provided via the -filt_rules_l "
         "option; please contact the authors for assistance."},
        {{"a<b<c", "==5"},
         "ERROR: The following filter strings provided to the -filt_rules_l option contain invalid "
         "delimiters: |a<b<c| |==5|"},
        // Names not found are reported first, repeats included; the first
        // four legend columns are not filter columns.
        {{"a<b<c", "position>5", "rare==1", "position<9"},
         "ERROR: The following filter strings provided to the -filt_rules_l option were not found in "
         "the -l file: |position| |rare| |position|"},
    };
    for (const row& c : rows) {
        // This header has no position column, so a rule on it counts as not found even though a
        // legend file starts with such a column.
        parsed_rules r(c.rules, {"maf", "info"});
        EXPECT_TRUE(r.failed) << c.message;
        // The whole output is compared, so a second error after the first would fail the test.
        EXPECT_EQ(parsing + expected::error(c.message), r.out);
    }
}

TEST(LegendFilters, RowsDroppedByRules) {
    struct row {
        std::string rule, value, result;
    };
    // Numbers are compared with a small tolerance: 0.00999999999995 still satisfies ">=0.01" and
    // 1.00000000001 equals 1, while 1.001 does not. The nan rows fix results that plain
    // comparisons would not give: ">" drops nan and "!=" keeps it, where the bare operators would
    // do the reverse.
    const std::vector<row> rows{
        {"maf<0.01", "0.005", "drop"},         {"maf<0.01", "0.01", "keep"},
        {"maf<=0.01", "0.01", "drop"},         {"maf<=0.01", "0.005", "drop"},
        {"maf>=0.01", "0.01", "drop"},         {"maf>=0.01", "0.00999999999995", "drop"},
        {"maf>=0.01", "0.0099", "keep"},       {"maf>0.5", "0.5", "keep"},
        {"maf>0.5", "0.6", "drop"},            {"maf==1", "1.00000000001", "drop"},
        {"maf==1", "1.001", "keep"},           {"maf!=1", "1.001", "drop"},
        {"maf!=1", "1.00000000001", "keep"},   {"maf>0.5", "nan", "drop"},
        {"maf>=0.5", "nan", "drop"},           {"maf<0.5", "nan", "keep"},
        {"maf==0.5", "nan", "keep"},           {"maf!=0.5", "nan", "keep"},
        // A legend value is read as far as it is a number.
        {"maf<0.5", "0.4abc", "drop"},         {"maf<0.5", "NA", "ERROR"},
        {"type==LowQual", "LowQual", "drop"},  {"type==LowQual", "lowqual", "keep"},
        {"type!=LowQual", "PASS", "drop"},     {"type!=LowQual", "LowQual", "keep"},
    };
    for (const row& c : rows) {
        parsed_rules r({c.rule}, {"maf", "type"});
        ASSERT_FALSE(r.failed) << r.out;
        // A rule that starts with "type" is tested on the second column, any other on the first.
        // The unused column gets a harmless filler, since the row must have a value for both.
        const strings values = c.rule.rfind("type", 0) == 0 ? strings{"0.3", c.value} : strings{c.value, "x"};
        EXPECT_EQ(c.result, r.drops(values)) << c.rule << " on " << c.value;
    }

    // The first rule that drops a row ends the evaluation, so a later
    // numeric rule does not see a non-numeric value.
    parsed_rules two({"maf<0.1", "info>0.5"}, {"maf", "info"});
    // 0.05 is below 0.1, so the row is dropped before the "NA" is read. With 0.2 in the next call
    // the first rule lets the row pass, and the second fails on the same "NA".
    EXPECT_EQ("drop", two.drops({"0.05", "NA"}));
    EXPECT_EQ("ERROR", two.drops({"0.2", "NA"}, 4321));
    EXPECT_EQ(expected::error("ERROR: The -filt_rules_l value [NA] at position 4321 is not numeric, "
                              "even though the corresponding filter rule [info>0.5] uses a numeric "
                              "criterion."),
              two.last_out);
    // A lone "-" has no leading number, so it is an error and not zero. The message must show the
    // small threshold as 1e-05, not rounded away.
    parsed_rules small({"maf<1e-05"}, {"maf"});
    EXPECT_EQ("ERROR", small.drops({"-"}));
    EXPECT_TRUE(e2e::contains(small.last_out, "filter rule [maf<1e-05] uses"));
}

TEST(LegendFilters, AppliedByThePanelZeroReader) {
    using expected::map_text;
    const std::string study = "s1 rs1 1500 A G 1 0 0\n";
    const std::string hap = "0 1\n0 1\n1 1\n0 0\n";
    // r4 has "NA" in the maf column, which a numeric rule would reject with an error. It lies at
    // 1800, beyond the interval end of 1750, so these runs succeed only if rows outside the region
    // are skipped before the rules are applied.
    const std::string legend = "id position a0 a1 maf type\nr1 1500 A G 0.5 PASS\nr2 1600 A G 0.005 PASS\n"
                               "r3 1700 A G 0.2 LowQual\nr4 1800 A G NA PASS\n";
    // The list ends with -filt_rules_l so that each case can append its rules as the values of
    // that option; anything added after it must go before that name.
    const strings base{"-g", "s.gen", "-h", "r.hap", "-l", "r.legend", "-m", "m.txt", "-int", "1000",
                       "1750", "-buffer", "0", "-o", "r", "-seed", "5", "-filt_rules_l"};
    const std::string head =
        expected::map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 1 individuals\n --read 1 SNPs in the analysis interval+buffer region\n"
        "\n-reading Panel 0 haplotypes from -h and -l files\n --filename=[r.hap]\n"
        " --filename=[r.legend]\n --detected 2 haplotypes\n";
    // maf<0.01 removes r2 alone. Adding type==LowQual also removes r3, leaving just r1, the site
    // shared with the study.
    strings maf = base, both = base, bad = base;
    maf.push_back("maf<0.01");
    both.insert(both.end(), {"maf<0.01", "type==LowQual"});
    bad.push_back("maf>abc");
    // The argument is the number of reference-only sites left: 1 when r3 survives and 0 when the
    // text rule drops it. The single site of type 2 is r1 in both cases.
    auto setup = [](int type0_sites) {
        return expected::data_summary(expected::reference_setup_lines(0, "0", 0, 1, 1), {}, {},
                                      {type0_sites, 0, 1, 0}, {type0_sites, 0, 1, 0}, 1) +
               expected::storage_space;
    };
    // The two successful runs count 3 rows read before filtering, so the exclusions are taken from
    // that number. The faulty rule ends the run straight after the parsing line, before any row
    // count is printed.
    const std::vector<e2e::Case> cases{
        expected::logged_setup("maf<0.01", maf, 0,
                         head + parsing +
                             " --read 3 SNPs in the analysis interval+buffer region\n"
                             " --excluded 1 SNPs, leaving 2 SNPs for analysis\n"
                             "   --1 SNPs excluded according to filters specified via -filt_rules_l\n" +
                             expected::no_sites_removed,
                         setup(1), {}, false),
        expected::logged_setup("a numeric and a text rule", both, 0,
                         head + parsing +
                             " --read 3 SNPs in the analysis interval+buffer region\n"
                             " --excluded 2 SNPs, leaving 1 SNPs for analysis\n"
                             "   --2 SNPs excluded according to filters specified via -filt_rules_l\n" +
                             expected::no_sites_removed,
                         setup(0), {}, false),
        expected::logged("maf>abc", bad, 1,
                         head + parsing +
                             expected::error("ERROR: The filter string |maf>abc| contains a non-numeric "
                                             "value field, so it can only be used with the '==' or '!=' "
                                             "operators.")),
    };
    for (const e2e::Case& c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study);
        e2e::write_file(dir.file("r.hap"), hap);
        e2e::write_file(dir.file("r.legend"), legend);
        e2e::write_file(dir.file("m.txt"), map_text);
        e2e::check(PROGRAM_PATH, c, dir);
    }

    // A legend of exactly four columns is never filtered.
    reading_run plain({"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend", "-m", "{dir}/m.txt",
                       "-int", "1000", "20000", "-buffer", "0", "-filt_rules_l", "maf<0.01"},
                      {{"s.gen", study}, {"r.hap", "0 1\n0 1\n"},
                       {"r.legend", "id position a0 a1\nr1 1500 A G\nr2 1600 A G\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(plain.ended) << plain.out;
    // The rule names maf, which this legend does not have, yet there is no error about a missing
    // column: without extra columns the rules are not parsed at all, and both sites stay.
    EXPECT_FALSE(e2e::contains(plain.out, "--parsing"));
    EXPECT_EQ(2u, plain.run.snps.size());
}

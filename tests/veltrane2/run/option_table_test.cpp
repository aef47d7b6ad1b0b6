/*
 * Checks how a command line becomes a parameters record and how the option table stands behind
 * that scan. The tests send words through scan(), which puts a program name first, and then read
 * two results: the filled record, and the returned command_line with its unknown words, options
 * short of values and seed. The table test fixes the number of options of each kind, so adding or
 * removing an option means changing its totals. The last test calls derive_output_names after the
 * scan, because the names build on the prefix that the scan stored.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "run/option_table.h"

namespace {

using strings = std::vector<std::string>;

// Scans "veltrane2" followed by `args` into a fresh record.
command_line scan(const strings& args, parameters& p) {
    // The array borrows the characters of args, which outlives the call. The program name takes
    // index 0, as in main, and argv.size() counts it.
    std::vector<const char*> argv{"veltrane2"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return scan_command_line(static_cast<int>(argv.size()), argv.data(), p);
}

}  // namespace

// The three groups add up to 55 + 5 + 59 = 119, the number of distinct words. A word entered twice
// would leave the set smaller than that sum.
TEST(OptionTable, HoldsEveryOptionOnceByKind) {
    using options::kind;
    int flags = 0, lists = 0, values = 0;
    std::set<std::string> words;
    for (const auto& o : options::table()) {
        words.insert(o.word);
        // k_hap has a kind of its own but counts as a list, since it also takes several values.
        if (o.what == kind::flag)
            ++flags;
        else if (o.what == kind::text_list || o.what == kind::integer_list || o.what == kind::k_hap)
            ++lists;
        else
            ++values;
        // Compares addresses, not contents: the lookup must return the table's own entry, so a
        // second entry with the same word would fail here.
        EXPECT_EQ(&o, options::find(o.word));
    }
    EXPECT_EQ(55, flags);
    EXPECT_EQ(5, lists);
    EXPECT_EQ(59, values);
    EXPECT_EQ(119u, words.size());
    // Lookup is exact: another case or a trailing space finds nothing and gives a null pointer.
    EXPECT_EQ(nullptr, options::find("-G"));
    EXPECT_EQ(nullptr, options::find("-g "));
}

TEST(OptionTable, DefaultsOfAnEmptyCommandLine) {
    parameters p;
    const command_line line = scan({}, p);
    EXPECT_TRUE(line.unrecognized.empty());
    EXPECT_FALSE(line.seed_given);
    EXPECT_EQ("Command-line input: veltrane2", line.text);
    EXPECT_TRUE(p.active_flags.empty());
    EXPECT_EQ("./test.veltrane2", p.o);
    // "NULL" is ordinary text meaning that no name was given; it is not a null pointer. List
    // options start as empty vectors instead.
    for (const std::string* name : {&p.g, &p.g_ref, &p.m, &p.i, &p.r, &p.w, &p.mem_save_str,
                                    &p.sample_known_haps_g_ref, &p.merge_ref_panels_output_ref})
        EXPECT_EQ("NULL", *name);
    EXPECT_TRUE(p.h.empty() && p.l.empty() && p.os.empty() && p.filt_rules_l.empty());
    EXPECT_EQ(std::vector<int>{500}, p.k_hap);
    // -1 at both ends marks an interval that was not given; process_input refuses it.
    EXPECT_EQ(-1, p.int_lo);
    EXPECT_EQ(-1, p.int_hi);
    EXPECT_EQ(250, p.buffer);
    EXPECT_EQ(20000, p.Ne);
    EXPECT_EQ(0.9, p.call_thresh);
    EXPECT_EQ(0.2, p.selfcheck);
    EXPECT_EQ(-1, p.seed);
    EXPECT_EQ(30, p.iter);
    EXPECT_EQ(10, p.burnin);
    EXPECT_EQ(80, p.k);
    EXPECT_EQ(3, p.outdp);
    EXPECT_EQ(10, p.model);
    EXPECT_TRUE(p.remove && p.warn && p.prob_g_norm && p.remove_mem_save_dir && p.snp_qc_info &&
                p.sample_qc_info && p.choose_diploid_family);
    EXPECT_FALSE(p.phase || p.chrX || p.allow_hap_samp_in_filters || p.keep_buffer_ref_snps ||
                 p.pgs_types[0] || p.pgs_types[1] || p.align_by_label_g);
}

TEST(OptionTable, ListsFlagsAndValuesAsTheScanTakesThem) {
    struct row {
        strings args;
        // A plain function pointer, so the lambdas in the rows cannot capture anything and must
        // work from their two arguments.
        void (*check)(const parameters&, const command_line&);
    };
    // A new -k_hap list replaces the default and any earlier list, while -os appends to what it
    // has. With no values after it, -k_hap leaves the default 500 standing.
    const std::vector<row> rows{
        {{"-k_hap", "40", "60"},
         [](const parameters& p, const command_line&) { EXPECT_EQ((std::vector<int>{40, 60}), p.k_hap); }},
        {{"-k_hap"},
         [](const parameters& p, const command_line&) { EXPECT_EQ(std::vector<int>{500}, p.k_hap); }},
        {{"-k_hap", "40", "-k_hap", "50"},
         [](const parameters& p, const command_line&) { EXPECT_EQ(std::vector<int>{50}, p.k_hap); }},
        {{"-os", "1", "2", "-phase", "-os", "3"},
         [](const parameters& p, const command_line&) {
             EXPECT_EQ((std::vector<int>{1, 2, 3}), p.os);
         }},
        {{"-os"}, [](const parameters& p, const command_line&) { EXPECT_TRUE(p.os.empty()); }},
        {{"-h", "a.hap", "b.hap", "-l", "a.leg", "b.leg"},
         [](const parameters& p, const command_line&) {
             EXPECT_EQ((strings{"a.hap", "b.hap"}), p.h);
             EXPECT_EQ((strings{"a.leg", "b.leg"}), p.l);
         }},
        {{"-no_remove", "-no_remove"},
         [](const parameters& p, const command_line&) {
             EXPECT_FALSE(p.remove);
             // A repeated flag is recorded each time it appears.
             EXPECT_EQ((strings{"-no_remove", "-no_remove"}), p.active_flags);
         }},
        {{"-post_samp", "-merge_ref_panels_output_gen", "m.gen", "-choose_diploid_family",
          "-allow_hap_samp_in_filters", "-o", "x"},
         [](const parameters& p, const command_line&) {
             // The record keeps display text in command-line order, so -post_samp carries a note.
             // One option that takes a value is listed too, whereas -o is not.
             EXPECT_EQ((strings{"-post_samp [NOT FULLY IMPLEMENTED]", "-merge_ref_panels_output_gen",
                                "-choose_diploid_family", "-allow_hap_samp_in_filters"}),
                       p.active_flags);
             EXPECT_EQ("m.gen", p.merge_ref_panels_output_gen);
             EXPECT_TRUE(p.post_samp && p.allow_hap_samp_in_filters);
             EXPECT_FALSE(p.choose_diploid_family);
         }},
        {{"-nind", "12abc", "-Ne", "word", "-buffer", " 7.5kb", "-iter", "5", "-iter", "9"},
         [](const parameters& p, const command_line&) {
             // Numbers are read from the leading part of the word: "12abc" gives 12, and "word"
             // gives 0 rather than the default 20000. The last -iter wins.
             EXPECT_EQ(12, p.nind);
             EXPECT_EQ(0, p.Ne);
             EXPECT_EQ(7.5, p.buffer);
             EXPECT_EQ(9, p.iter);
         }},
        // A value that begins with '-' is the value and is examined as a word.
        {{"-g", "-phase", "-o", "-bogus", "-seed", "7"},
         [](const parameters& p, const command_line& line) {
             EXPECT_EQ("-phase", p.g);
             EXPECT_TRUE(p.phase);
             EXPECT_EQ("-bogus", p.o);
             EXPECT_EQ(strings{"-bogus"}, line.unrecognized);
             EXPECT_TRUE(line.seed_given);
             EXPECT_EQ(7, line.seed);
         }},
        {{"-int", "100", "-5"},
         [](const parameters& p, const command_line& line) {
             EXPECT_EQ(100, p.int_lo);
             EXPECT_EQ(-5, p.int_hi);
             // Only -5 is reported, because 100 does not begin with a dash.
             EXPECT_EQ(strings{"-5"}, line.unrecognized);
         }},
        // Values missing at the end: nothing is read past the arguments.
        {{"-g", "x", "-o"},
         [](const parameters& p, const command_line& line) {
             EXPECT_EQ("./test.veltrane2", p.o);
             EXPECT_EQ(strings{"-o"}, line.missing_values);
         }},
        {{"-int", "5"},
         [](const parameters& p, const command_line& line) {
             // Both values or neither: the 5 is there, but with no second value int_lo keeps its
             // default.
             EXPECT_EQ(-1, p.int_lo);
             EXPECT_EQ(strings{"-int"}, line.missing_values);
         }},
        {{"-foo", "-h", "-Foo"},
         [](const parameters& p, const command_line& line) {
             // A list option followed by another dash word is simply empty; it does not count as
             // short of values.
             EXPECT_TRUE(p.h.empty());
             EXPECT_EQ((strings{"-foo", "-Foo"}), line.unrecognized);
             EXPECT_TRUE(line.missing_values.empty());
         }},
    };
    for (const row& r : rows) {
        std::string joined;
        for (const auto& a : r.args) joined += " " + a;
        SCOPED_TRACE("args:" + joined);
        // A fresh record for each row keeps one row's options out of the next.
        parameters p;
        const command_line line = scan(r.args, p);
        r.check(p, line);
    }
}

TEST(OptionTable, DerivedNamesFollowTheOutputPrefix) {
    parameters p;
    scan({"-o", "t/r"}, p);
    derive_output_names(p);
    EXPECT_EQ("t/r_info", p.i);
    EXPECT_EQ("t/r_summary", p.r);
    EXPECT_EQ("t/r_warnings", p.w);

    parameters q;
    scan({"-o", "t/r", "-i", "inf", "-r", "NULL", "-w", "warn.txt", "-no_warn"}, q);
    derive_output_names(q);
    EXPECT_EQ("inf", q.i);
    // An explicit NULL counts as not given, so the name is still derived from the prefix.
    EXPECT_EQ("t/r_summary", q.r);
    // -no_warn overrides even a name given with -w.
    EXPECT_EQ("NULL", q.w);
}

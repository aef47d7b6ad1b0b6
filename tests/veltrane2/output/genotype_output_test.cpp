// The imputed genotype file on hand-filled site tables: values by site type
// and options, the printing rule, the window, the missing slots, the sum
// check, gzip output and unwritable files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "setup_fixture.hpp"

namespace {

using rows = std::vector<std::vector<double>>;

// Adds a site whose three allele pairs differ, so the expected text shows which panel's labels
// were taken. The reference returned is to the record in run.snps, which callers then fill in
// place.
snp& add_site(data& run, long position, int type, const std::string& id) {
    snp s = setup_fixture::site(type, "A/G", "C/T", "T/A");
    s.snp_id = id;
    s.rs_id = "rs" + std::to_string(position);
    return run.snps.emplace(position, std::move(s))->second;
}

// Resizes target to the shape of values and copies it. The width comes from the first row, so
// values needs at least one row and no row longer than the first.
void fill(site_rows<double>& target, const rows& values) {
    target.assign(values.size(), values[0].size());
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < values[r].size(); ++c) target[r][c] = values[r][c];
}

// Three study individuals, a reference panel ("-h"), four stored iterations
// (q = 1/4), the interval 1000-2000 inside the region 500-2500, output types
// 0, 1, 2. Sites: before the window, at both ends, inside, of a type not
// written, and one base beyond the end.
void prepare(data& run, const e2e::TempDir& dir) {
    run.summary_log.open(dir.file("log"));
    run.params.o = dir.file("out");
    run.params.h = {"ref.hap"};
    run.params.g = "study.gen";
    run.type_bound = 3;
    run.has_reference = true;
    run.n_inds_panel2 = 3;
    run.n_haps_panel2 = 6;
    run.params.nind = 3;
    run.stored_iterations = {10, 11, 12, 13};
    run.interval_start = 1000, run.interval_end = 2000;
    run.region_start = 500, run.region_end = 2500;
    run.output_types = {true, true, true, false};
    run.params.pgs_types = {true, false};

    fill(add_site(run, 999, 0, "before").gt_sums, {{0, 0, 0}, {0, 0, 0}});
    // Row 0 holds the sums behind P1 and row 1 those behind P2. For the first individual 1.0 / 4 =
    // 0.250 and 0.5 / 4 = 0.125, which leaves P0 = 1 - 0.375 = 0.625.
    fill(add_site(run, 1000, 0, "first").gt_sums, {{1.0, 0.0, 2.0}, {0.5, 0.0, 2.0}});
    // 0.0016 / 4 = 0.0004 and 3.9984 / 4 = 0.9996 lie just off 0 and 1 and must print as a bare 0
    // and 1.
    fill(add_site(run, 1500, 1, "middle").gt_sums, {{0.0016, 1.0, 0.6}, {3.9984, 1.0, 0.4}});
    add_site(run, 1800, 3, "not_written");
    snp& typed = add_site(run, 2000, 2, "last");
    // Three probabilities per individual, printed as they were given: the first triple adds up to
    // 0.9 and stays that way, with no P0 worked out from the rest. 0.0004 and 0.9995 print as 0
    // and 1.
    typed.gen_probs[1] = {0.2f, 0.3f, 0.4f, 0.0004f, 0.9995f, 0.0f, 1.0f, 0.0f, 0.0f};
    typed.gen_calls[1] = {1, 1, 0};
    fill(add_site(run, 2001, 0, "beyond").gt_sums, {{0, 0, 0}, {0, 0, 0}});
}

// The marker keeps a file that was not created apart from an empty one.
std::string written(const e2e::TempDir& dir, const std::string& name = "out") {
    return e2e::file_exists(dir.file(name)) ? e2e::read_file(dir.file(name)) : "(none)";
}

// Runs the writer; returns what it printed, with the status in `status`.
std::string write(data& run, int& status) {
    return setup_fixture::printed([&] { run.output_mcmc(); }, status);
}

TEST(GenotypeOutput, ValuesAndPrintingRuleByDecimals) {
    struct row {
        const char* name;
        std::function<void(data&)> change;
        std::string expected;
    };
    // Each triple is P0 P1 P2. With one decimal, 0.25 is exactly halfway in binary and goes to the
    // even digit, so 0.625 0.250 0.125 becomes 0.6 0.2 0.1, and a printed triple need not add up
    // to 1.
    const std::vector<row> table{
        {"default: 3 decimals",
         [](data&) {},
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0 0 0.500 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.500 0.250 0.250 0.750 0.150 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"-outdp 1",
         [](data& r) { r.params.outdp = 1; },
         "first rs1000 1000 A G 0.6 0.2 0.1 1 0 0 0 0.5 0.5\n"
         "middle rs1500 1500 A G 0 0 1 0.5 0.2 0.2 0.8 0.1 0.1\n"
         "last rs2000 2000 A G 0.2 0.3 0.4 0 1 0 1 0 0\n"},
        {"haploid males: the middle value is 0 and P0 = 1 - P2",
         [](data& r) {
             // The first individual, coded 2, keeps three values; the two coded 1 lose the middle
             // one. For the third at position 1500, P2 = 0.1 gives 0.900 0 0.100. The typed site
             // prints its kept input, so the second individual still has its 1 in the middle
             // there.
             r.chrx_haploid_males = true;
             r.sex = {{}, {2, 1, 1}};
         },
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0 0.500 0 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.750 0 0.250 0.900 0 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"-haploid_g",
         [](data& r) { r.params.haploid_g = true; },
         "first rs1000 1000 A G 0.875 0 0.125 1 0 0 0.500 0 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.750 0 0.250 0.900 0 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"the window with the buffer",
         [](data& r) { r.params.include_buffer_in_output = true; },
         "before rs999 999 A G 1 0 0 1 0 0 1 0 0\n"
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0 0 0.500 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.500 0.250 0.250 0.750 0.150 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"
         "beyond rs2001 2001 A G 1 0 0 1 0 0 1 0 0\n"},
        {"the buffer kept to the haplotypes",
         [](data& r) { r.params.include_buffer_in_output = r.params.include_buffer_in_output_haps_only = true; },
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0 0 0.500 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.500 0.250 0.250 0.750 0.150 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"-nind 2 writes the first two individuals; above the panel, all three",
         [](data& r) { r.params.nind = 2; },
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0\n"
         "middle rs1500 1500 A G 0 0 1 0.500 0.250 0.250\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0\n"},
        {"-nind above the panel",
         [](data& r) { r.params.nind = 7; },
         "first rs1000 1000 A G 0.625 0.250 0.125 1 0 0 0 0.500 0.500\n"
         "middle rs1500 1500 A G 0 0 1 0.500 0.250 0.250 0.750 0.150 0.100\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"-weight_vazurid_gt: reference sites divided by the weight sums of their hap type",
         [](data& r) {
             r.params.weight_vazurid_gt = 0;
             // These sums replace the four iterations as the divisor, the first row for the type 0
             // site and the second for the type 1 site. At 1000 the first individual has 1.0 / 2 =
             // 0.5 and 0.5 / 2 = 0.25; at 1500 the third has 0.6 / 5 = 0.12 and 0.4 / 5 = 0.08.
             // The typed site does not change.
             r.terminal_fwd_sums = {{2.0, 1.0, 4.0}, {8.0, 2.0, 5.0}};
         },
         "first rs1000 1000 A G 0.250 0.500 0.250 1 0 0 0 0.500 0.500\n"
         "middle rs1500 1500 A G 0.500 0 0.500 0 0.500 0.500 0.800 0.120 0.080\n"
         "last rs2000 2000 A G 0.200 0.300 0.400 0 1 0 1 0 0\n"},
        {"labels of the second reference panel without -h",
         [](data& r) {
             // Without -h the labels come from the second allele pair, C T. Type 0 is turned off
             // as well, which removes position 1000 from the output.
             r.params.h.clear();
             r.params.g_ref = "p1.gen";
             r.output_types = {false, true, true, false};
         },
         "middle rs1500 1500 C T 0 0 1 0.500 0.250 0.250 0.750 0.150 0.100\n"
         "last rs2000 2000 C T 0.200 0.300 0.400 0 1 0 1 0 0\n"},
    };
    for (const row& r : table) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        r.change(run);
        int status;
        const std::string out = write(run, status);
        EXPECT_EQ(-1, status) << r.name;
        EXPECT_EQ("", out) << r.name;
        EXPECT_TRUE(e2e::same_text(r.expected, written(dir))) << r.name;
    }
}

// Values of a typed (type 2) site by what is kept of the input and the
// imputation options; q = 1/4.
TEST(GenotypeOutput, TypedSiteValuesByOptions) {
    struct row {
        const char* name;
        std::function<void(data&)> change;
        std::string values;
    };
    const std::string input = "0.200 0.300 0.400 0 1 0 1 0 0";
    // Follows from the sums set in the loop: the first individual has 0.6 / 4 = 0.15 and 0.4 / 4 =
    // 0.1, leaving 0.75 for P0. No triple equals its counterpart in the input, so the text tells
    // which source was used.
    const std::string imputed = "0.750 0.150 0.100 0.500 0.250 0.250 0.250 0.500 0.250";
    // Kept input is printed until pgs_prob and prob_g are set, which bring in the imputed values.
    // The later rows drop the input through pgs_types; the sums or counts then serve if an option
    // asks for them, and otherwise the site still gets its line, filled with zeros.
    const std::vector<row> table{
        {"input kept", [](data&) {}, input},
        {"input kept, -pgs_prob at a type other than the bound",
         [](data& r) { r.params.pgs_prob = r.params.prob_g = true; }, imputed},
        {"input kept, -pgs_prob without a reference (bound 4)",
         [](data& r) {
             r.params.pgs_prob = r.params.prob_g = true;
             r.type_bound = 4;
         },
         imputed},
        {"input not kept, -pgs", [](data& r) {
             r.params.pgs_types = {false, false};
             r.params.pgs = true;
         },
         imputed},
        {"input not kept and nothing imputed", [](data& r) { r.params.pgs_types = {false, false}; },
         "0 0 0 0 0 0 0 0 0"},
        {"-use_prephased_g imputes from the sums too",
         [](data& r) {
             r.params.pgs_types = {false, false};
             r.params.pgs_prob = r.params.use_prephased_g = true;
         },
         imputed},
        {"-mc_vazuri: counts of sampled genotypes",
         [](data& r) {
             r.params.pgs_types = {false, false};
             r.params.pgs = r.params.mc_vazuri = true;
         },
         "0.500 0.500 0 0.250 0.250 0.500 1 0 0"},
    };
    for (const row& r : table) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.output_types = {false, false, true, false};
        snp& s = run.snps.find(2000)->second;
        fill(s.gt_sums, {{0.6, 1.0, 2.0}, {0.4, 1.0, 1.0}});
        s.gt_counts.assign(2, 3);
        // The counts differ from the sums, so reading the wrong table shows in the text. 2 / 4 and
        // 0 / 4 give the first individual 0.500 0.500 0; the third is given no counts and comes
        // out as 1 0 0.
        s.gt_counts[0][0] = 2, s.gt_counts[1][0] = 0;
        s.gt_counts[0][1] = 1, s.gt_counts[1][1] = 2;
        r.change(run);
        int status;
        write(run, status);
        EXPECT_EQ(-1, status) << r.name;
        EXPECT_EQ("last rs2000 2000 A G " + r.values + "\n", written(dir)) << r.name;
    }
}

TEST(GenotypeOutput, MissingCallsReadTheirSlotsInOrder) {
    for (bool mc : {false, true}) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.output_types = {false, false, true, false};
        run.vazuri_missing_typed = run.params.pgs_miss = true;
        run.params.mc_vazuri = mc;
        run.n_inds_panel2 = run.params.nind = 4;
        snp& s = run.snps.find(2000)->second;
        s.gen_probs[1] = {0.2f, 0.3f, 0.5f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f};
        // A call of 3 marks a missing genotype, here for individuals 1 and 3; the other two print
        // their input triples.
        s.gen_calls[1] = {1, 3, 1, 3};
        // Slot 0 belongs to individual 1, slot 1 to individual 3.
        fill(s.gt_sums, {{2.0, 1.0}, {1.0, 0.0}});
        // The counts equal the sums, so both passes expect the same text. Slot 0 gives 2 / 4 = 0.5
        // and 1 / 4 = 0.25, and slot 1 gives 0.25 and 0. There are two columns for four
        // individuals, so a column is found by counting missing calls and not by the individual's
        // index.
        s.gt_counts.assign(2, 2);
        s.gt_counts[0][0] = 2, s.gt_counts[1][0] = 1;
        s.gt_counts[0][1] = 1, s.gt_counts[1][1] = 0;
        s.missing_slot = 0;
        int status;
        write(run, status);
        EXPECT_EQ(-1, status);
        EXPECT_EQ("last rs2000 2000 A G 0.200 0.300 0.500 0.250 0.500 0.250 0 1 0 0.750 0.250 0\n", written(dir))
            << (mc ? "counts" : "sums");
        EXPECT_EQ(0, s.missing_slot) << "the cursor ends back at the first slot";
    }
}

TEST(GenotypeOutput, SumCheckAllowsThePrintingPrecisionOnly) {
    struct row {
        const char* name;
        std::function<void(data&, snp&)> change;
        bool fails;
    };
    // q = 1/4; the second individual's entries at the site at 1500.
    const std::vector<row> table{
        {"P1 + P2 = 1.25", [](data&, snp& s) { fill(s.gt_sums, {{0.0, 3.0}, {0.0, 2.0}}); }, true},
        {"P1 + P2 = 1.002, beyond e", [](data&, snp& s) { fill(s.gt_sums, {{0.0, 2.0}, {0.0, 2.008}}); }, true},
        {"P1 + P2 = 1.0009, within e", [](data&, snp& s) { fill(s.gt_sums, {{0.0, 2.0}, {0.0, 2.0036}}); }, false},
        {"a weight sum of zero (0/0 is not a number)",
         [](data& r, snp& s) {
             r.params.weight_vazurid_gt = 1;
             // The site at 1500 is of type 1 and divides by the second row, where the second
             // individual has 0. Ordered comparisons with the resulting NaN are false, so a check
             // that asks only whether the sum is too large would let it through.
             r.terminal_fwd_sums = {{1.0, 1.0}, {1.0, 0.0}};
             fill(s.gt_sums, {{0.0, 0.0}, {0.0, 0.0}});
         },
         true},
    };
    const std::string message =
        "\nERROR: The imputed genotype probabilities for the SNP at position 1500 do not sum to 1.0; this "
        "implies that there was a problem with the imputation. Please contact the authors for "
        "assistance.\n\n";
    for (const row& r : table) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.n_inds_panel2 = run.params.nind = 2;
        run.output_types = {true, true, false, false};
        snp& s = run.snps.find(1500)->second;
        fill(run.snps.find(1000)->second.gt_sums, {{0.0, 0.0}, {0.0, 0.0}});
        r.change(run, s);
        int status;
        const std::string out = write(run, status);
        // Closing the log flushes it, so that the text read back below is complete.
        run.summary_log.close();
        if (!r.fails) {
            EXPECT_EQ(-1, status) << r.name;
            EXPECT_EQ("first rs1000 1000 A G 1 0 0 1 0 0\nmiddle rs1500 1500 A G 1 0 0 0 0.500 0.501\n", written(dir))
                << r.name;
            continue;
        }
        EXPECT_EQ(1, status) << r.name;
        EXPECT_EQ(message, out) << r.name;
        EXPECT_EQ(message, written(dir, "log")) << r.name;
        // The line of position 1000 is written before the check at 1500 ends the run, and it must
        // reach the file despite the early exit.
        EXPECT_EQ("first rs1000 1000 A G 1 0 0 1 0 0\n", written(dir)) << r.name << ": the lines before stay";
    }
}

TEST(GenotypeOutput, ReferenceOnlyRunWritesNoFile) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.reference_only_run = true;
    int status;
    write(run, status);
    EXPECT_EQ(-1, status);
    EXPECT_FALSE(e2e::file_exists(dir.file("out")));
    EXPECT_FALSE(e2e::file_exists(dir.file("out.gz")));
}

TEST(GenotypeOutput, GzipHoldsThePlainText) {
    e2e::TempDir dir;
    std::string plain;
    for (bool gz : {false, true}) {
        data run;
        prepare(run, dir);
        run.params.o_gz = gz;
        int status;
        write(run, status);
        EXPECT_EQ(-1, status);
        if (!gz) {
            plain = written(dir);
            continue;
        }
        const std::string bytes = written(dir, "out.gz");
        // read_file hands back the unpacked text, so this compares contents; the next check
        // confirms that the file itself is compressed.
        EXPECT_EQ(plain, bytes);
        EXPECT_TRUE(edits::is_gzip(dir.file("out.gz")));
    }
    // Two empty texts would be equal as well, so the comparison above needs this one to mean
    // something.
    EXPECT_NE("", plain);
}

TEST(GenotypeOutput, UnwritableFileEndsTheRunNamingIt) {
    struct row {
        const char* name;
        bool gz;
        // A function of the directory, because the temporary path is not known until the loop
        // creates it.
        std::function<std::string(const e2e::TempDir&)> output;  // "-o"
        std::string message;                                       // with {file}
    };
    // The first two cases fail on opening and the last two on writing: /dev/full can be opened,
    // but writes to it fail for lack of space. A writer that checked the opening alone would pass
    // the first two and miss the others.
    const std::vector<row> table{
        {"missing directory", false, [](const e2e::TempDir& d) { return d.file("no/out"); },
         "ERROR: Could not open the file [{file}] for writing."},
        {"a directory", false, [](const e2e::TempDir& d) { return d.path(); },
         "ERROR: Could not open the file [{file}] for writing."},
        {"full device", false, [](const e2e::TempDir&) { return std::string("/dev/full"); },
         "ERROR: Could not write the file [{file}]."},
        {"full device, compressed", true,
         [](const e2e::TempDir& d) {
             // The writer appends .gz to the name, so /dev/full cannot be given directly; a link
             // called full.gz leads the compressed output there.
             EXPECT_EQ(0, ::symlink("/dev/full", d.file("full.gz").c_str()));
             return d.file("full");
         },
         "ERROR: Could not write the file [{file}.gz]."},
    };
    for (const row& r : table) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.params.o = r.output(dir);
        run.params.o_gz = r.gz;
        int status;
        const std::string out = write(run, status);
        EXPECT_EQ(1, status) << r.name;
        EXPECT_EQ("\n" + e2e::substitute(r.message, {{"file", run.params.o}}) + "\n\n", out) << r.name;
    }
}

}  // namespace

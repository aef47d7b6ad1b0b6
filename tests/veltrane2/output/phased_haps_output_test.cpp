// The phased haplotypes file on tiny hand-made site tables: the sites it
// writes by window, type and options, the allele labels by type, the codes
// of diploid, chromosome X male and haploid individuals, the starred codes
// of study-only sites, compression, and the files that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "phasing_fixture.hpp"
#include "setup_fixture.hpp"

namespace {

// Two study individuals (four haplotypes), the second phase-known.
void prepare(data& run, const e2e::TempDir& dir) { phasing_fixture::writers(run, dir, {false, true}); }

// A site with labels A/G in Panel 0, C/T in Panel 1 and A/C in Panel 2, the
// study haplotypes as a digit string and, optionally, the input probability
// triples of the study individuals.
snp& add_site(data& run, long position, int type, const std::string& haps, std::vector<float> probs = {}) {
    snp s = setup_fixture::named_site(position, type, "A/G", "C/T", "A/C");
    if (type == 0 || type == 1) s.snp_id = "---";
    for (char c : haps) s.haps[2].push_back(static_cast<std::uint8_t>(c - '0'));
    s.gen_probs[1] = std::move(probs);
    return run.snps.emplace(position, std::move(s))->second;
}

// One site of each type inside the interval, one at each interval end's
// outside, and a study-only site whose first individual's probabilities
// favour the heterozygote and whose second's tie.
void sites(data& run) {
    add_site(run, 99, 2, "0000");
    add_site(run, 100, 0, "0110");
    add_site(run, 200, 1, "1001");
    add_site(run, 300, 2, "0111");
    add_site(run, 400, 3, "1010", {0.1f, 0.7f, 0.2f, 0.3f, 0.3f, 0.3f});
    add_site(run, 900, 2, "1100");
    add_site(run, 901, 2, "1111");
}

std::string run_writer(data& run, const e2e::TempDir& dir, const std::string& name = "out_haps") {
    testing::internal::CaptureStdout();
    run.output_phased_haps();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    return e2e::file_exists(dir.file(name)) ? e2e::read_file(dir.file(name)) : "(none)";
}

}  // namespace

TEST(PhasedHapsOutput, SitesAndCodesByTypeAndOptions) {
    const std::string s300 = "s300 rs300 300 A G 0 1 1 1\n";
    const std::string s900 = "s900 rs900 900 A G 1 1 0 0\n";
    struct row {
        const char* name;
        std::function<void(data&)> options;
        std::string file;
    };
    const std::vector<row> rows{
        {"typed sites only while one individual is not phase-known", [](data&) {}, s300 + s900},
        {"every individual phase-known: types 0 and 1 too",
         [](data& r) { r.phase_known_panel2 = {true, true}; },
         "--- rs100 100 A G 0 1 1 0\n--- rs200 200 A G 1 0 0 1\n" + s300 + s900},
        {"-mc_vazuri: types 0 and 1 too", [](data& r) { r.params.mc_vazuri = true; },
         "--- rs100 100 A G 0 1 1 0\n--- rs200 200 A G 1 0 0 1\n" + s300 + s900},
        {"study-only site as sampled alleles", [](data& r) { r.params.use_prephased_g = true; },
         s300 + "s400 rs400 400 A C 1 0 1 0\n" + s900},
        {"study-only site as unphased input genotypes",
         [](data& r) { r.params.include_unphased_sites_in_output_haps = true; },
         s300 + "s400 rs400 400 A C 0* 1* 0* 0*\n" + s900},
        {"both: the sampled alleles win",
         [](data& r) { r.params.use_prephased_g = r.params.include_unphased_sites_in_output_haps = true; },
         s300 + "s400 rs400 400 A C 1 0 1 0\n" + s900},
        {"buffer included", [](data& r) { r.params.include_buffer_in_output = true; },
         "s99 rs99 99 A G 0 0 0 0\n" + s300 + s900 + "s901 rs901 901 A G 1 1 1 1\n"},
        {"type 2 not written", [](data& r) { r.output_types[2] = false; }, ""},
        {"labels of Panel 1 without -h, of the study panel without -g_ref either",
         [](data& r) {
             r.params.h.clear();
             r.params.mc_vazuri = true;
             r.output_types[3] = false;
         },
         "--- rs100 100 A G 0 1 1 0\n--- rs200 200 C T 1 0 0 1\ns300 rs300 300 A C 0 1 1 1\n"
         "s900 rs900 900 A C 1 1 0 0\n"},
        {"labels of Panel 1 with -g_ref and no -h",
         [](data& r) {
             r.params.h.clear();
             r.params.g_ref = "p1.gen";
         },
         "s300 rs300 300 C T 0 1 1 1\ns900 rs900 900 C T 1 1 0 0\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        sites(run);
        c.options(run);
        EXPECT_TRUE(e2e::same_text(c.file, run_writer(run, dir)));
    }
}

// A chromosome X male has one row (the next individual's rows follow it) and
// writes "-" for the second; under -haploid_g each individual has one code.
TEST(PhasedHapsOutput, HaploidIndividuals) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.params.nind = 3;
    run.n_inds_panel2 = 3;
    run.n_haps_panel2 = 5;
    run.phase_known_panel2 = {true, false, true};
    run.chrx_haploid_males = true;
    run.sex = {{}, {2, 1, 2}};
    run.hap_index = {{}, {0, 2, 3}};
    add_site(run, 300, 2, "01110");
    add_site(run, 400, 3, "00000", {0, 0, 1, 0, 0, 1, 0, 1, 0});
    run.params.include_unphased_sites_in_output_haps = true;
    EXPECT_TRUE(e2e::same_text("s300 rs300 300 A G 0 1 1 - 1 0\ns400 rs400 400 A C 1* 1* 1* 1* 0* 1*\n",
                               run_writer(run, dir)));

    e2e::TempDir dir2;
    data haploid;
    prepare(haploid, dir2);
    haploid.params.haploid_g = true;
    haploid.n_haps_panel2 = 2;
    haploid.phase_known_panel2 = {true, true};
    add_site(haploid, 200, 1, "10");
    EXPECT_TRUE(e2e::same_text("--- rs200 200 A G 1 0\n", run_writer(haploid, dir2)));
}

// "-o_gz" writes the same text compressed under the name with ".gz"; an
// empty study panel writes the leading columns only.
TEST(PhasedHapsOutput, CompressedAndEmptyStudy) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    sites(run);
    run.params.o_gz = true;
    const std::string text = run_writer(run, dir, "out_haps.gz");
    EXPECT_FALSE(e2e::file_exists(dir.file("out_haps")));
    EXPECT_EQ("s300 rs300 300 A G 0 1 1 1\ns900 rs900 900 A G 1 1 0 0\n", text);
    EXPECT_TRUE(edits::is_gzip(dir.file("out_haps.gz")));

    e2e::TempDir dir2;
    data empty;
    prepare(empty, dir2);
    empty.params.nind = 0;
    empty.n_inds_panel2 = 0;
    empty.n_haps_panel2 = 0;
    empty.phase_known_panel2.clear();
    add_site(empty, 100, 0, "");
    add_site(empty, 300, 2, "");
    EXPECT_TRUE(e2e::same_text("--- rs100 100 A G\ns300 rs300 300 A G\n", run_writer(empty, dir2)));
}

// Every individual phase-known, but no sampler left alleles at the imputed
// sites (haploid individuals, haplotypes read from hap-sample files): the
// file keeps to the typed sites and a warning says so. A site with alleles
// for some haplotypes and not others still ends the run.
TEST(PhasedHapsOutput, PhaseKnownStudyWithoutImputedAllelesKeepsToTypedSites) {
    for (const bool partly : {false, true}) {
        SCOPED_TRACE(partly ? "one imputed site with alleles" : "no imputed site with alleles");
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        sites(run);
        run.phase_known_panel2 = {true, true};
        run.warnings_log.open(dir.file("warnings"));
        run.snps.find(100)->second.haps[2] = partly ? std::vector<std::uint8_t>{0, 1, 1, 0} : std::vector<std::uint8_t>(4, 2);
        run.snps.find(200)->second.haps[2].assign(4, 2);
        if (!partly) {
            EXPECT_TRUE(e2e::same_text("s300 rs300 300 A G 0 1 1 1\ns900 rs900 900 A G 1 1 0 0\n", run_writer(run, dir)));
            EXPECT_EQ(1, run.n_warnings);
            run.warnings_log.close();
            EXPECT_TRUE(e2e::contains(e2e::read_file(dir.file("warnings")),
                                      "WARNING: The phased haplotypes file [" + dir.file("out") +
                                          "_haps] holds the typed sites only: this run drew no haplotype alleles at "
                                          "the imputed sites of its phase-known study individuals.\n"));
            continue;
        }
        int status = 0;
        const std::string out = setup_fixture::printed([&] { run.output_phased_haps(); }, status);
        EXPECT_EQ(1, status);
        EXPECT_TRUE(e2e::contains(out, "no allele for haplotype 1 at SNP position 200")) << out;
    }
}

// A file that cannot be created, or whose writing fails (a name linked to
// a full device), ends the run with status 1 naming it.
TEST(PhasedHapsOutput, UnwritableFiles) {
    struct row {
        const char* name;
        const char* o;
        bool full, gz;
        const char* message;
    };
    const std::vector<row> rows{
        {"missing directory", "no/out", false, false, "ERROR: Could not open the file [{dir}/no/out_haps] for writing."},
        {"full device", "full", true, false, "ERROR: Could not write the file [{dir}/full_haps]."},
        {"full device, compressed", "full", true, true, "ERROR: Could not write the file [{dir}/full_haps.gz]."},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        sites(run);
        run.params.o = dir.file(c.o);
        run.params.o_gz = c.gz;
        if (c.full) {
            ASSERT_EQ(0, symlink("/dev/full", (run.params.o + (c.gz ? "_haps.gz" : "_haps")).c_str()));
        }
        int status = 0;
        const std::string out = setup_fixture::printed([&] { run.output_phased_haps(); }, status);
        EXPECT_EQ(1, status);
        EXPECT_TRUE(e2e::contains(out, "\n" + e2e::substitute(c.message, {{"dir", dir.path()}}) + "\n\n"));
    }
}

// Known study haplotypes ("-known_haps_g"): rows that update, add or replace
// study sites, their interplay with the initial haplotypes, chromosome X
// males, and invalid codes and files.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;
using bytes = std::vector<std::uint8_t>;
using flags = std::vector<bool>;

using expected::map_text;

// Two individuals.
const std::string study =
    "s1 rs1 1500 A G 1 0 0 0 1 0\n"
    "s2 rs2 1600 A G 1 0 0 0 0 1\n"
    "s3 rs3 1700 A G 0 1 0 0 1 0\n";

// Each row exercises one outcome against the study site at the same position: k1 updates s1, k2
// clashes with the labels of s2, k3 carries nothing to use, and k4 has no study site at all. Two
// codes follow for each individual, so the four codes cover the same two people as the study rows.
const std::string known =
    "k1 kr1 1500 G A 1 1 0* 1*\n"  // labels reversed; the second individual unphased
    "k2 kr2 1600 A C 0 0 1 1\n"    // labels that do not fit the study site
    "k3 kr3 1700 A G ? ? ? 0\n"    // no allele known
    "k4 kr4 1800 A T 0 1 ? 1\n";   // a new site; "?" makes a genotype missing

// Printed before the known haplotypes are opened. The counts of 2 individuals and 3 SNPs belong to
// the study text above, so a test can reuse this only while it writes that same text to s.gen.
const std::string study_lines =
    expected::map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
    " --detected 2 individuals\n --read 3 SNPs in the analysis interval+buffer region\n";

// This heading comes before any check of the file, so even the case of a missing k.haps expects
// it.
const std::string known_header =
    expected::section("-reading Panel 2 haplotypes from -known_haps_g file", "k.haps");


// Arguments for the in-process runs, whose paths carry the {dir} prefix; the lists for
// whole-program runs use bare names. The extra options go at the end, and the zero buffer leaves
// 1000 to 20000 as the whole region read.
strings run_args(strings extra) {
    strings args{"-g", "{dir}/s.gen", "-known_haps_g", "{dir}/k.haps", "-m", "{dir}/m.txt", "-int",
                 "1000", "20000", "-buffer", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// The same input is run twice with a reference panel: once as the whole program, to compare its
// text and warnings file, and once in process, to look at the stored sites. A third run drops the
// panel, because the handling of clashing labels depends on it.
TEST(KnownHaplotypes, RowsUpdateAddOrReplaceSites) {
    const strings args{"-g", "s.gen", "-known_haps_g", "k.haps", "-h", "r.hap", "-l", "r.legend", "-m",
                       "m.txt", "-int", "1000", "20000", "-buffer", "0", "-o", "r", "-seed", "5"};
    // The counts follow from the four rows: k1 is the one update, k2 and k4 are the two additions,
    // and k2 is also the replacement. k3 is the exclusion, so 4 - 1 = 3 rows are left.
    const std::string out =
        study_lines + known_header +
        " --detected 2 individuals\n --read 4 SNPs in the analysis interval+buffer region\n"
        " --updated 1 existing SNPs with known haplotype info\n"
        " --added 2 new SNPs based on known haplotypes\n"
        "   --1 of these replace existing SNPs with incompatible alleles\n"
        " --excluded 1 SNPs, leaving 3 SNPs for analysis\n"
        "   --1 SNPs excluded for having no data\n"
        "\n-reading Panel 0 haplotypes from -h and -l files\n --filename=[r.hap]\n --filename=[r.legend]\n"
        " --detected 2 haplotypes\n --read 1 SNPs in the analysis interval+buffer region\n" +
        expected::no_sites_removed;
    // The reading warnings come first, in row order, followed by one for each sample. Sample 1
    // does have a phased heterozygote, 0|1 at 1800, but the reference lacks that site, so it does
    // not count. Sample 2 is heterozygous only at 1500, where the stars mark its pair as unphased.
    const std::string warnings =
        "WARNING: The -known_haps_g alleles AC do not match the -g alleles AG at position 1600; the -g "
        "data will be ignored at this SNP.\n"
        "WARNING: SNP k3 at position 1700 is missing all of its Panel 2 haplotype alleles and will be "
        "treated as if it had not been included in the -known_haps_g file.\n"
        // At the end of the run: no phased heterozygote at a typed site.
        "WARNING: Sample #1 in the output file was not provided with valid known haplotypes (via the "
        "-known_haps_g file) in the analysis region. Specifically, there were no phased heterozygous genotypes "
        "in this region, so VELTRANE2 had to treat the haplotypes as unordered to avoid label-switching in the "
        "MCMC.\n"
        "WARNING: Sample #2 in the output file was not provided with valid known haplotypes (via the "
        "-known_haps_g file) in the analysis region. Specifically, there were no phased heterozygous genotypes "
        "in this region, so VELTRANE2 had to treat the haplotypes as unordered to avoid label-switching in the "
        "MCMC.\n";
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.gen"), study);
    e2e::write_file(dir.file("k.haps"), known);
    e2e::write_file(dir.file("r.hap"), "0 1\n");
    e2e::write_file(dir.file("r.legend"), "id position a0 a1\nr1 1500 A G\n");
    e2e::write_file(dir.file("m.txt"), map_text);
    // The four numbers count sites by type, from 0 to 3. Only 1500 is in both the reference and
    // the study, giving one site of type 2; 1600, 1700 and 1800 are study-only, giving three of
    // type 3.
    const expected::setup_text setup = expected::data_summary(
        expected::reference_setup_lines(0, "0", 0, 4, 1), {}, {}, {0, 0, 1, 3}, {0, 0, 1, 3}, 1) +
        expected::study_guesses(" --known haplotype alleles from the -known_haps_g file will not be changed\n");
    e2e::check(PROGRAM_PATH,
               expected::logged_setup("with a reference panel", args, 0, out, setup,
                                      {{"{dir}/r_warnings", warnings}}),
               dir);

    reading_run r(run_args({"-h", "{dir}/r.hap", "-l", "{dir}/r.legend"}),
                  {{"s.gen", study}, {"k.haps", known}, {"r.hap", "0 1\n"},
                   {"r.legend", "id position a0 a1\nr1 1500 A G\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    const snp& updated = r.first_at(1500);
    EXPECT_EQ("s1", updated.snp_id);  // identifiers and labels of the study site stay
    EXPECT_EQ("A", updated.p2_a0);
    // The known row names its alleles G A while the site keeps A G, so each code is flipped: 1 1
    // becomes 0 0 and 0* 1* becomes 1 0. Storing the codes unflipped would exchange the alleles
    // for everyone.
    EXPECT_EQ((bytes{0, 0, 1, 0}), updated.haps[2]);
    EXPECT_EQ((bytes{0, 1}), updated.gen_calls[1]);
    // The stars clear the phase flag of the second individual but not its membership flag below:
    // its genotype is known although the order of its two alleles is not.
    EXPECT_EQ((flags{true, false}), updated.p2_phase_known);
    EXPECT_EQ((flags{true, true}), updated.p2_in_known_haps);
    // One code of 1 among the four stored codes, 1/4, counted after the flip; the codes as written
    // in the file would give 3/4.
    EXPECT_DOUBLE_EQ(0.25, updated.p2_freq);
    EXPECT_EQ(2, updated.type);

    const auto replaced = r.at(1600);
    // A single site at 1600 shows that s2 was removed and not merely joined by k2. The run without
    // a reference panel further down expects two here.
    ASSERT_EQ(1u, replaced.size());
    EXPECT_EQ("k2", replaced[0]->snp_id);
    EXPECT_EQ("C", replaced[0]->p2_a1);
    EXPECT_EQ((bytes{0, 2}), replaced[0]->gen_calls[1]);
    EXPECT_EQ(3, replaced[0]->type);

    const snp& untouched = r.first_at(1700);  // the row without data leaves the study site alone
    EXPECT_EQ("s3", untouched.snp_id);
    EXPECT_EQ((bytes{1, 1}), untouched.gen_calls[1]);
    // The flags are empty, not two false values: no known row was applied to this site.
    EXPECT_TRUE(untouched.p2_in_known_haps.empty());

    const snp& added = r.first_at(1800);
    EXPECT_EQ("k4", added.snp_id);
    EXPECT_EQ("kr4", added.rs_id);
    EXPECT_EQ(3, added.type);
    EXPECT_EQ(3, added.hap_type);
    // The star stands for a label that is not available: the reference panel has no site at 1800,
    // and the known row gives no strand.
    EXPECT_EQ("*", added.p0_a0);
    EXPECT_EQ("*", added.p2_strand);
    // The pair "? 1" gives call 3, the code for a missing genotype; a half-known pair is not
    // counted as a heterozygote.
    EXPECT_EQ((bytes{1, 3}), added.gen_calls[1]);
    // Both codes of the second individual become 2, so the 1 that was given beside the "?" is
    // discarded too.
    EXPECT_EQ((bytes{0, 1, 2, 2}), added.haps[2]);
    EXPECT_EQ((flags{true, false}), added.p2_phase_known);
    EXPECT_EQ((flags{true, true}), added.p2_in_known_haps);
    // The missing pair is left out of the denominator as well: one allele of 1 among the two known
    // codes gives 0.5, not 1/4.
    EXPECT_DOUBLE_EQ(0.5, added.p2_freq);
    // The vectors below are compared for exact equality, so the value must be rounded to float in
    // the same way as the stored probabilities.
    const float third = static_cast<float>(1.0 / 3.0);
    // Three probabilities per individual: 0|1 is a certain heterozygote, 0 1 0, and the missing
    // genotype is spread evenly over the three possibilities.
    EXPECT_EQ((std::vector<float>{0, 1, 0, third, third, third}), added.gen_probs[1]);
    EXPECT_DOUBLE_EQ(r.run.phys2gen(1800), added.map_position);

    // Without a reference panel the row is a second variant at the position.
    reading_run alone(run_args({}), {{"s.gen", study}, {"k.haps", known}, {"m.txt", map_text}});
    ASSERT_FALSE(alone.ended) << alone.out;
    const auto both = alone.at(1600);
    // Both variants stay, and the study site comes before the known one at the shared position.
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ("s2", both[0]->snp_id);
    EXPECT_EQ("k2", both[1]->snp_id);
    EXPECT_TRUE(e2e::contains(alone.warnings,
                              "WARNING: The -known_haps_g alleles AC do not match the -g alleles for the "
                              "variant(s) at position 1600; the -known_haps_g data will be treated as a "
                              "separate variant.\n"));
    // The exclusion line follows directly after the additions, which shows that no line about
    // replaced sites was printed between them.
    EXPECT_TRUE(e2e::contains(alone.out, " --added 2 new SNPs based on known haplotypes\n --excluded"));
}

TEST(KnownHaplotypes, InitialHaplotypesGiveWay) {
    // The initial pairs below agree with these genotypes at each site, for example 0|1 for both
    // heterozygotes at 1500. A conflict can therefore come only from the known rows.
    const std::string gen =
        "s1 rs1 1500 A G 0 1 0 0 1 0\n"
        "s2 rs2 1600 A G 1 0 0 0 1 0\n"
        "s3 rs3 1700 A G 0 1 0 0 0 1\n";
    const std::string initial =
        "x y 1500 A G 0 1 0 1\n"
        "x y 1600 A G 0 0 0 1\n"
        "x y 1700 A G 1 0 1 1\n";
    const std::string phased =
        "k1 kr1 1500 A G 1 0 1* 0*\n"  // first: same genotype, other phase; second: unphased
        "k2 kr2 1600 A G 1 1 0 1\n"    // first: another genotype
        "k3 kr3 1700 A G ? ? 1 1\n";   // first: missing, keeps its initial pair
    reading_run r(run_args({"-hap_init_g", "{dir}/i.haps"}),
                  {{"s.gen", gen}, {"i.haps", initial}, {"k.haps", phased}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    const snp& phase = r.first_at(1500);
    // The first individual takes the known order 1|0. The known pair of the second is unphased, so
    // it settles the genotype but not the order, and the initial 0|1 stays.
    EXPECT_EQ((bytes{1, 0, 0, 1}), phase.haps[2]);
    // The flag is cleared where the known haplotypes overrule the initial pair and stays set where
    // that pair is still in use.
    EXPECT_EQ((flags{false, true}), phase.p2_init_set);
    EXPECT_EQ((flags{true, false}), phase.p2_phase_known);
    const snp& genotype = r.first_at(1600);
    EXPECT_EQ((bytes{1, 1, 0, 1}), genotype.haps[2]);
    // The call follows the known genotype too: the study file said 0 for the first individual, and
    // 1|1 makes it 2. Leaving the old call would contradict the stored haplotypes.
    EXPECT_EQ((bytes{2, 1}), genotype.gen_calls[1]);
    EXPECT_EQ((flags{false, true}), genotype.p2_init_set);
    const snp& missing = r.first_at(1700);
    EXPECT_EQ((bytes{1, 0, 1, 1}), missing.haps[2]);
    EXPECT_EQ((bytes{1, 2}), missing.gen_calls[1]);  // the missing known genotype keeps its call
    // The first individual is flagged although its known pair was "? ?": the flag says that the
    // row covers the individual, not that it supplied alleles.
    EXPECT_EQ((flags{true, true}), missing.p2_in_known_haps);
    // The known pair 1 1 gives 2/2. Counting the retained initial pair 1 0 as well would give 3/4.
    EXPECT_DOUBLE_EQ(1.0, missing.p2_freq);  // from the known genotype only
    // An exact comparison, so it also proves silence for the second individual at rs1, where an
    // unphased pair cannot contradict the initial order, and for the missing pair at rs3. The
    // genotypes in the second message are counts of the second allele.
    EXPECT_EQ(
        "WARNING: A phase call in the -hap_init_g file (0|1) does not match the corresponding call in "
        "the -known_haps_g file (1|0) at SNP rs1 (position 1500); the -known_haps_g phasing will take "
        "precedence.\n"
        "WARNING: A -hap_init_g genotype (0) does not match the corresponding -known_haps_g genotype (2) "
        "at SNP rs2 (position 1600); the -known_haps_g genotype will take precedence.\n",
        r.warnings);
}

TEST(KnownHaplotypes, SampleFilesMatchIndividualsByIdentifier) {
    // The known-haplotypes individuals go to the study individuals with the
    // same identifiers; one the study lacks is skipped.
    reading_run r(run_args({"-sample_g", "{dir}/s.sample", "-sample_known_haps_g", "{dir}/ks.sample"}),
                  {{"s.gen", "s1 rs1 1500 A G 1 0 0 0 0 1\n"},
                   {"s.sample", "ID_1 ID_2\n0 0\na a\nb b\n"},
                   {"ks.sample", "ID_1 ID_2\n0 0\nb b\nx x\na a\n"},
                   {"k.haps", "k1 kr1 1500 A G 1 1 0 1 0 0\n"},
                   {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_TRUE(e2e::contains(r.out, " --detected 3 individuals\n --excluded 1 individuals, leaving 2 for "
                                     "analysis\n"));
    const snp& s = r.first_at(1500);
    // The known columns are in the order b, x, a with pairs 1 1, 0 1 and 0 0. Stored in study
    // order they become 0 0 for a and 1 1 for b; matching by column position would give a the pair
    // of b.
    EXPECT_EQ((bytes{0, 0, 1, 1}), s.haps[2]);
    EXPECT_EQ((bytes{0, 2}), s.gen_calls[1]);
    EXPECT_EQ((flags{true, true}), s.p2_in_known_haps);
}

TEST(KnownHaplotypes, ChromosomeXMalesWithoutGenotypes) {
    // Without -g the known haplotypes are the study panel; -sample_g serves
    // as their sample file.
    const std::string sample = "ID_1 ID_2 sex\n0 0 D\nm m 1\nf f 2\n";
    // The sex column of the sample file decides how "-" is read, so the runs below share these
    // arguments and differ only in the haplotype row.
    const strings args{"-known_haps_g", "{dir}/k.haps", "-sample_g", "{dir}/s.sample", "-chrX", "-m",
                       "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"};
    reading_run r(args, {{"k.haps", "k1 kr1 1500 A G 1 - 0 1\n"}, {"s.sample", sample}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_EQ(2, r.run.n_inds_panel2);
    // The male contributes one haplotype and the female two. The "-" takes no slot, so haplotype
    // indexes cannot be found by doubling the index of an individual here.
    EXPECT_EQ(3, r.run.n_haps_panel2);
    const snp& s = r.first_at(1500);
    EXPECT_EQ((bytes{1, 0, 1}), s.haps[2]);
    // The single allele 1 of the male is stored as call 2, like a homozygote, while the frequency
    // below counts it once: (1 + 0 + 1) / 3.
    EXPECT_EQ((bytes{2, 1}), s.gen_calls[1]);
    EXPECT_DOUBLE_EQ(2.0 / 3.0, s.p2_freq);

    reading_run female(args, {{"k.haps", "k1 kr1 1500 A G 1 - 0 -\n"}, {"s.sample", sample}, {"m.txt", map_text}});
    EXPECT_EQ(1, female.status);
    EXPECT_TRUE(e2e::contains(female.out, "\nERROR: Individual 2 (1-indexed) is marked as female but has "
                                          "a '-' allele, which is reserved for males.\n\n"));
    // A star needs a starred partner, and "-" is not one, so a male's single allele cannot be
    // marked as unphased.
    reading_run starred(args, {{"k.haps", "k1 kr1 1500 A G 1* - 0 1\n"}, {"s.sample", sample}, {"m.txt", map_text}});
    EXPECT_EQ(1, starred.status);
    EXPECT_TRUE(e2e::contains(starred.out, "\nERROR: The alleles (1*,-) at position 1500 are not in a valid "
                                           "format."));
}

TEST(KnownHaplotypes, InvalidCodesAndFilesAreErrors) {
    struct row {
        // The tail is what follows the shared heading, and it also fixes the order of the checks.
        // The number of columns and of individuals is tested before the "detected" line; codes and
        // row lengths are tested after it.
        std::string name, file, tail;
    };
    const std::string sample = "ID_1 ID_2\n0 0\na a\nb b\nc c\n";
    const std::vector<row> rows{
        {"a code that is not an allele", "k1 kr1 1500 A G 0 1 2 0\n",
         " --detected 2 individuals\n" +
             expected::error("ERROR: Individual 2 (1-indexed) has invalid alleles '20' at position 1500.")},
        {"an unphased code beside a phased one", "k1 kr1 1500 A G 0 1 0* 1\n",
         " --detected 2 individuals\n" +
             expected::error("ERROR: The alleles (0*,1) at position 1500 are not in a valid format. "
                             "Allowed characters are '0', '1', '?', '0*', and '1*', and the '?'s and "
                             "'0*/1*'s must come in pairs.")},
        {"an odd number of codes", "k1 kr1 1500 A G 0 1 0\n",
         expected::error("ERROR: The Panel 2 haplotypes file [k.haps] does not contain a valid number of "
                         "columns. Please review docs/file-formats.md#haps-phased-haplotypes and try again.")},
        {"fewer individuals than the genotypes", "k1 kr1 1500 A G 0 1\n",
         expected::error("ERROR: The number of individuals in the Panel 2 haplotypes file (1) does not "
                         "match the number of individuals in the Panel 2 genotypes file (2).")},
        {"a row shorter than the first", "k1 kr1 1500 A G 0 1 0 1\nk3 kr3 1700 A G 0 1 0\n",
         " --detected 2 individuals\n" +
             expected::error("ERROR: Line 2 of the Panel 2 haplotypes file [k.haps] has 8 fields, but its "
                             "first line has 9.")},
        {"no such file", "", expected::error("ERROR: The -known_haps_g file you specified [k.haps] does not exist.")},
    };
    const strings base{"-g", "s.gen", "-known_haps_g", "k.haps", "-m", "m.txt", "-int", "1000", "20000",
                       "-buffer", "0", "-o", "r", "-seed", "5"};
    // Each case gets its own directory, so a k.haps left by an earlier case cannot hide the
    // missing-file error.
    for (const row& c : rows) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study);
        e2e::write_file(dir.file("m.txt"), map_text);
        // An empty text means that the file is not created at all, which is how the last case gets
        // its error.
        if (!c.file.empty()) e2e::write_file(dir.file("k.haps"), c.file);
        e2e::check(PROGRAM_PATH, expected::logged(c.name, base, 1, study_lines + known_header + c.tail), dir);
    }

    // A known-haplotypes sample file that keeps more individuals than the
    // genotypes file has.
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.gen"), study);
    e2e::write_file(dir.file("m.txt"), map_text);
    // Six codes make three individuals, matching the three kept sample IDs, so the only mismatch
    // left is with the two individuals of the study.
    e2e::write_file(dir.file("k.haps"), "k1 kr1 1500 A G 0 1 0 1 1 1\n");
    e2e::write_file(dir.file("ks.sample"), sample);
    strings args = base;
    args.insert(args.end(), {"-sample_known_haps_g", "ks.sample"});
    e2e::check(PROGRAM_PATH,
               expected::logged(
                   "more kept individuals than the study has", args, 1,
                   study_lines +
                       expected::section("-reading sample list for Panel 2 from -sample_known_haps_g file",
                                         "ks.sample") +
                       " --read 3 sample IDs\n --stored 3/3 sample IDs\n --wrote filtered sample file "
                       "[r_samples]\n" +
                       known_header +
                       expected::error("ERROR: The -sample_known_haps_g file [ks.sample] keeps 3 individuals, "
                                       "but the Panel 2 genotypes file has only 2; the individual on data "
                                       "line 3 of the sample file has no Panel 2 individual to go with.")),
               dir);
}

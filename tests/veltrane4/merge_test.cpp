// Matching of allele labels and the merge of study and reference sites.
#include "data.hpp"
#include "fixture.hpp"

#include <sstream>

namespace {

using v4test::captured_output;

// Ten codes with `ones` of them 1.
std::string codes10(int ones) {
    // Ones come first and there is no trailing space: codes10(1) gives "1 0 0 0 0 0 0 0 0 0", so
    // haplotype 0 is the lone carrier, and codes10(9) leaves just the last haplotype with 0.
    std::string s;
    for (int k = 0; k < 10; ++k) s += std::string(k ? " " : "") + (k < ones ? "1" : "0");
    return s;
}

// The HAP file's values of every haplotype at a position (the first line there).
std::vector<std::string> hap_values(const std::string& text, long pos) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, rsid, a0, a1, v;
        long p = 0;
        f >> id >> rsid >> p >> a0 >> a1;
        // A third field that is not a number leaves p at 0, so such a line cannot pass for the
        // positions asked for here.
        if (p != pos) continue;
        // The values stay text, so a caller can compare the printed form ("1.000") exactly as well
        // as convert it.
        std::vector<std::string> values;
        while (f >> v) values.push_back(v);
        return values;
    }
    // No line at the position gives an empty vector, which the caller's size check catches before
    // it indexes.
    return {};
}

}  // namespace

// The codes pinned here: 2 same alleles in the same order, 3 swapped, 4 complementary strand, 5
// both, 1 no match, 0 for the rows with alleles that are not single bases. A/C against T/G is 4
// because A pairs with T and C with G; against G/T it is 5.
TEST(Veltrane4Merge, MatchCodes) {
    // fs and fr are the study and reference frequencies of code 1. Strand -1 leaves the choice for
    // A/T and C/G to the frequencies when maf is true; in the rows with strand 0 or 1 the labels
    // decide although maf is true.
    struct row {
        const char *s0, *s1;
        float fs;
        const char *r0, *r1;
        float fr;
        int strand;
        bool maf;
        int code;
    };
    // A/T at 0.1 against A/T at 0.9 shows the frequency rule: 0.1 is far from 0.9 but equals 1 -
    // 0.9, so the codes must be swapped, and with equal labels that means a flip as well, code 5.
    // With maf false the same pair is 2. An A/A study site has one allele to go by: against G/A it
    // is the second one, hence 3.
    const row rows[] = {
        {"A", "G", 0.5f, "A", "G", 0.5f, -1, true, 2},
        {"A", "G", 0.5f, "G", "A", 0.5f, -1, true, 3},
        {"A", "C", 0.5f, "T", "G", 0.5f, -1, true, 4},
        {"A", "C", 0.5f, "G", "T", 0.5f, -1, true, 5},
        {"A", "C", 0.5f, "A", "T", 0.5f, -1, true, 1},
        {"A", "AT", 0.5f, "A", "AT", 0.5f, -1, true, 0},
        {"I", "D", 0.5f, "I", "D", 0.5f, -1, false, 0},
        {"A", "T", 0.1f, "A", "T", 0.9f, -1, true, 5},
        {"A", "T", 0.12f, "A", "T", 0.1f, -1, true, 2},
        {"A", "T", 0.1f, "T", "A", 0.1f, -1, true, 4},
        {"A", "T", 0.1f, "T", "A", 0.9f, -1, true, 3},
        {"A", "T", 0.1f, "A", "T", 0.9f, -1, false, 2},
        {"A", "T", 0.1f, "T", "A", 0.1f, -1, false, 3},
        {"A", "T", 0.1f, "A", "T", 0.9f, 0, true, 2},
        {"A", "T", 0.1f, "T", "A", 0.1f, 1, true, 3},
        {"C", "G", 0.1f, "C", "A", 0.9f, -1, true, 1},
        {"A", "A", 0.5f, "G", "A", 0.5f, -1, false, 3},
        {"A", "A", 0.5f, "A", "G", 0.5f, -1, false, 2},
        {"A", "A", 0.5f, "C", "G", 0.5f, -1, false, 1},
        {"A", "A", 0.1f, "A", "T", 0.9f, -1, true, 5},
        {"A", "A", 0.1f, "A", "T", 0.1f, -1, true, 2},
        {"A", "A", 0.5f, "C", "T", 0.5f, -1, true, 5},
        {"A", "A", 0.5f, "T", "C", 0.5f, -1, true, 4},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.code, data::match(r.s0, r.s1, r.fs, r.r0, r.r1, r.fr, r.strand, r.maf))
            << r.s0 << "/" << r.s1 << " " << r.fs << " vs " << r.r0 << "/" << r.r1 << " " << r.fr << " strand "
            << r.strand << " maf " << r.maf;
}

// One study site against one reference site at position 2000, plus a typed
// anchor site at 1000 (code 0 everywhere) that always merges without change,
// and a reference-only site at 2100 that repeats the reference alleles of
// 2000. Study haplotype 0 carries code 1 at 2000 and the nine others code 0 (frequency 0.1). Where
// the study's code 0 is the reference's code 1 (swapped labels, with or
// without a flip), the codes that reach the model are the other way round:
// haplotype 0 then copies the reference haplotypes with code 0 and is imputed
// 0 at 2100, the others 1.
TEST(Veltrane4Merge, EachMatchCaseIsCountedAndRecodedForTheModel) {
    struct merge_case {
        std::string name, study_alleles, ref_alleles;
        int ref_ones;  // reference haplotypes (of ten) with code 1 at 2000
        std::string align, expect;
        int recoded;  // 1: codes swapped, 0: kept, -1: no match
    };
    // The anchor at 1000 is itself counted under "no allele swap + no flip", so a case of that
    // kind expects 2 and the other matching kinds expect 1 on their own line. Nine reference ones
    // give frequency 0.9 against the study's 0.1, which makes the frequency rule choose a swap;
    // one gives 0.1 and no swap.
    const std::vector<merge_case> cases = {
        {"A/G vs G/A", "A G", "G A", 9, "-maf_align", "    --alleles swapped + no flip = 1\n", 1},
        {"A/G vs G/A without the rule", "A G", "G A", 9, "-no_maf_align", "    --alleles swapped + no flip = 1\n", 1},
        {"A/C vs T/G", "A C", "T G", 9, "-maf_align", "    --no allele swap + flipped = 1\n", 0},
        {"A/C vs T/G without the rule", "A C", "T G", 9, "-no_maf_align", "    --no allele swap + flipped = 1\n", 0},
        {"A/C vs G/T", "A C", "G T", 9, "-maf_align", "    --alleles swapped + flipped = 1\n", 1},
        {"A/T vs A/T by frequency, flipped", "A T", "A T", 9, "-maf_align", "    --alleles swapped + flipped = 1\n", 1},
        {"A/T vs A/T by frequency, not flipped", "A T", "A T", 1, "-maf_align",
         "    --no allele swap + no flip = 2\n", 0},
        {"A/T vs A/T without the rule", "A T", "A T", 9, "-no_maf_align", "    --no allele swap + no flip = 2\n", 0},
        {"A/T vs T/A by frequency, not flipped", "A T", "T A", 9, "-maf_align",
         "    --alleles swapped + no flip = 1\n", 1},
        {"A/T vs T/A by frequency, flipped", "A T", "T A", 1, "-maf_align", "    --no allele swap + flipped = 1\n", 0},
        {"C/G vs C/G by frequency, flipped", "C G", "C G", 9, "-maf_align", "    --alleles swapped + flipped = 1\n", 1},
        {"C/G vs G/C without the rule", "C G", "G C", 1, "-no_maf_align", "    --alleles swapped + no flip = 1\n", 1},
        {"A/C vs A/T", "A C", "A T", 9, "-maf_align",
         " --#snps in sample haplotypes only = 1\n    --position match but no allele match = 1\n", -1},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.name);
        // A new directory for each case keeps one case from reading the out.hap of another.
        e2e::TempDir dir;
        v4test::panel ref;
        ref.add(1000, "A", "G", codes10(0));
        // Relies on single-letter alleles with one space between: "G A" gives "G" and "A".
        const std::string r0 = mc.ref_alleles.substr(0, 1), r1 = mc.ref_alleles.substr(2);
        ref.add(2000, r0, r1, codes10(mc.ref_ones));
        ref.add(2100, r0, r1, codes10(mc.ref_ones));
        const std::string study = "a rsa 1000 A G " + codes10(0) + "\nb rsb 2000 " + mc.study_alleles + " " +
                                  codes10(1) + "\n";
        auto args = v4test::write_inputs(dir, ref, study);
        args.insert(args.end(), {mc.align, "-int", "0", "5000", "-outhaps", "-o", dir.file("out")});
        e2e::Result r = e2e::run(args);
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, mc.expect));
        // An unmatched site has no recoding to check, so the counts are the whole test.
        if (mc.recoded < 0) continue;
        const std::string hap = e2e::read_file(dir.file("out.hap"));
        const std::vector<std::string> typed = hap_values(hap, 2000), imputed = hap_values(hap, 2100);
        // A failed ASSERT leaves the whole test, later cases included, but it protects the
        // indexing below.
        ASSERT_EQ(10u, typed.size());
        ASSERT_EQ(10u, imputed.size());
        for (int h = 0; h < 10; ++h) {
            // The study code is 1 for haplotype 0 alone, and a swap inverts it: with recoded 1,
            // haplotype 0 expects 0 and the others 1.
            const int code = (h == 0) != (mc.recoded == 1);
            // A typed site prints its code exactly, while an imputed value mixes reference
            // haplotypes and is only held to a side of 0.75 or 0.25.
            EXPECT_EQ(code ? "1.000" : "0.000", typed[h]) << "haplotype " << h;
            if (code) {
                EXPECT_GT(std::stod(imputed[h]), 0.75) << "haplotype " << h;
            } else {
                EXPECT_LT(std::stod(imputed[h]), 0.25) << "haplotype " << h;
            }
        }
    }
}

TEST(Veltrane4Merge, TablesRecodingAndBuffer) {
    data d;
    // With the frequency rule off, the labels alone decide each match, so no frequencies matter
    // here.
    d.params.maf_align = false;
    d.interval_start = 1000;
    d.interval_end = 5000;
    // Must equal the number of codes study_site pushes per site, since sample_haps holds one row
    // of this length for each site.
    d.n_sample_haps = 2;
    auto ref_site = [&](int64_t pos, const char* a0, const char* a1, int index) {
        snp s;
        // The second allele is part of the name so that the two sites at 2000 can be told apart:
        // r2000C and r2000G.
        s.id = s.rsid = "r" + std::to_string(pos) + a1;
        s.a0 = a0;
        s.a1 = a1;
        s.type = 1;
        s.ref_index = index;
        d.ref_snps.emplace(pos, s);
    };
    auto study_site = [&](int64_t pos, const char* id, const char* a0, const char* a1, uint16_t c0, uint16_t c1) {
        snp s;
        s.id = id;
        s.rsid = std::string("rs_") + id;
        s.a0 = a0;
        s.a1 = a1;
        // Taken before the push, so it is the row the two codes are about to fill: 0 for b500, 1
        // for s700, 2 for s2000.
        s.sample_index = static_cast<int>(d.sample_haps.size() / 2);
        d.sample_haps.push_back(c0);
        d.sample_haps.push_back(c1);
        d.sample_snps.emplace(pos, s);
    };
    ref_site(500, "A", "G", 0);    // buffer, typed: kept
    ref_site(600, "A", "G", 1);    // buffer, reference only: dropped
    ref_site(2000, "A", "C", 2);   // two reference sites at one position
    ref_site(2000, "A", "G", 3);
    ref_site(3000, "C", "T", 4);   // taken twice
    study_site(500, "b500", "A", "G", 0, 1);
    study_site(700, "s700", "A", "G", 0, 1);   // buffer, study only: dropped
    study_site(2000, "s2000", "G", "A", 1, 1);  // matches the second site, swapped
    study_site(3000, "first", "C", "T", 0, 0);
    study_site(3000, "second", "C", "T", 1, 0);
    study_site(3000, "indel", "I", "D", 1, 0);
    study_site(4000, "only", "A", "G", 1, 0);
    captured_output out;
    d.merge_haps();

    std::vector<std::string> got;
    for (const auto& [pos, s] : d.merged_snps) got.push_back(std::to_string(pos) + ":" + s.id + ":" + std::to_string(s.type));
    // "first" and "second" both match the one reference site at 3000, which appears once, under
    // the name of the later. The I/D site matches nothing there and stays as a study-only entry of
    // type 3.
    EXPECT_EQ((std::vector<std::string>{"500:b500:2", "2000:r2000C:1", "2000:s2000:2", "3000:second:2",
                                        "3000:indel:3", "4000:only:3"}),
              got);
    // Entry 2 is s2000: it takes its id from the study but its rsid, allele order and index from
    // the reference, while the study's own record keeps its rsid.
    auto it = std::next(d.merged_snps.begin(), 2);
    EXPECT_EQ("rs_s2000", d.sample_snps.find(2000)->second.rsid);
    EXPECT_EQ("r2000G", it->second.rsid);
    EXPECT_EQ("A", it->second.a0);
    EXPECT_EQ(3, it->second.ref_index);
    // Only the row of s2000 changes, from 1 1 to 0 0, because its alleles were swapped. The row of
    // the dropped s700 stays, so the rows after it keep their places.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0}), d.sample_haps);
    // Of the six merged sites, b500 lies before the interval start of 1000, which leaves five.
    EXPECT_EQ(5, d.n_interval_snps);
    EXPECT_EQ(3, d.n_type2);
    EXPECT_EQ(2, d.n_type3);
    // Four merges but three Type 2 sites, as "first" and "second" share a reference site. The
    // three study-only sites are s700, indel and only; s700 is dropped with the buffer, so two
    // remain as Type 3.
    EXPECT_TRUE(e2e::contains(out.str(),
                              " --#SNPs merged between sample and reference = 4\n"
                              "    --no allele swap + no flip = 3\n"
                              "    --alleles swapped + no flip = 1\n"
                              "    --no allele swap + flipped = 0\n"
                              "    --alleles swapped + flipped = 0\n"
                              " --#snps in sample haplotypes only = 3\n"
                              "    --position match but no allele match = 1\n"
                              " --total number of snps in region (after removal of type 1 and type 3 snps in buffer) = 6\n"
                              " --total number of Type 2 snps in region = 3\n"
                              " --total number of Type 3 snps in region = 2\n"
                              " --total number of imputed snps in region = 5\n\n"));
}

// Matching of allele labels and the merge of study and reference sites.
#include "data.hpp"
#include "fixture.hpp"

namespace {

using v4test::captured_output;

// Ten codes with `ones` of them 1.
std::string codes10(int ones) {
    std::string s;
    for (int k = 0; k < 10; ++k) s += std::string(k ? " " : "") + (k < ones ? "1" : "0");
    return s;
}

}  // namespace

TEST(Veltrane4Merge, MatchCodes) {
    struct row {
        const char *s0, *s1;
        float fs;
        const char *r0, *r1;
        float fr;
        int strand;
        bool maf;
        int code;
    };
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
// anchor site at 1000 that always merges without change.
TEST(Veltrane4Merge, ReportCountsEachCase) {
    struct merge_case {
        std::string name, study_alleles, ref_alleles, align, expect;
    };
    const std::vector<merge_case> cases = {
        {"A/G vs G/A", "A G", "G A", "-maf_align", "    --alleles swapped + no flip = 1\n"},
        {"A/G vs G/A without the rule", "A G", "G A", "-no_maf_align", "    --alleles swapped + no flip = 1\n"},
        {"A/C vs T/G", "A C", "T G", "-maf_align", "    --no allele swap + flipped = 1\n"},
        {"A/C vs T/G without the rule", "A C", "T G", "-no_maf_align", "    --no allele swap + flipped = 1\n"},
        {"A/T vs A/T by frequency", "A T", "A T", "-maf_align", "    --alleles swapped + flipped = 1\n"},
        {"A/T vs A/T without the rule", "A T", "A T", "-no_maf_align", "    --no allele swap + no flip = 2\n"},
        {"A/C vs A/T", "A C", "A T", "-maf_align",
         " --#snps in sample haplotypes only = 1\n    --position match but no allele match = 1\n"},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.name);
        e2e::TempDir dir;
        v4test::panel ref;
        ref.add(1000, "A", "G", codes10(5));
        ref.add(2000, mc.ref_alleles.substr(0, 1), mc.ref_alleles.substr(2), codes10(9));  // frequency 0.9
        const std::string study = "a rsa 1000 A G " + codes10(3) + "\nb rsb 2000 " + mc.study_alleles + " " +
                                  codes10(1) + "\n";  // frequency 0.1
        auto args = v4test::write_inputs(dir, ref, study);
        args.insert(args.end(), {mc.align, "-int", "0", "5000", "-o", dir.file("out")});
        e2e::Result r = e2e::run(args);
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_TRUE(e2e::contains(r.out, mc.expect));
    }
}

TEST(Veltrane4Merge, TablesRecodingAndBuffer) {
    data d;
    d.params.maf_align = false;
    d.interval_start = 1000;
    d.interval_end = 5000;
    d.n_sample_haps = 2;
    auto ref_site = [&](int64_t pos, const char* a0, const char* a1, int index) {
        snp s;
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
    EXPECT_EQ((std::vector<std::string>{"500:b500:2", "2000:r2000C:1", "2000:s2000:2", "3000:second:2",
                                        "3000:indel:3", "4000:only:3"}),
              got);
    auto it = std::next(d.merged_snps.begin(), 2);
    EXPECT_EQ("rs_s2000", d.sample_snps.find(2000)->second.rsid);
    EXPECT_EQ("r2000G", it->second.rsid);
    EXPECT_EQ("A", it->second.a0);
    EXPECT_EQ(3, it->second.ref_index);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0}), d.sample_haps);
    EXPECT_EQ(5, d.n_interval_snps);
    EXPECT_EQ(3, d.n_type2);
    EXPECT_EQ(2, d.n_type3);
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
                              " --total number of vazurid snps in region = 5\n\n"));
}

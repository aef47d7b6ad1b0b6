#include "containers/snp_set.h"
#include "utils/putils.h"

#include <gtest/gtest.h>

TEST(snp, LabelsAndStrand) {
    snp s(1000, "A", "G");
    EXPECT_EQ("1000", s.id);
    EXPECT_EQ(-1, s.idx);
    EXPECT_LT(s.cm, 0);
    EXPECT_TRUE(s.isSNP());
    struct {
        std::string a, b;
        int expected;
    } vs_AG[] = {{"A", "G", 0}, {"G", "A", 1}, {"T", "C", -1}, {"A", "A", 0}, {"G", "G", 1}, {"C", "C", -1}};
    for (auto& c : vs_AG) EXPECT_EQ(c.expected, s.strand(c.a, c.b)) << c.a << c.b;
    snp mono(5, "T", "T");
    struct {
        std::string a, b;
        int expected;
    } vs_TT[] = {{"T", "T", 0}, {"C", "C", -1}, {"T", "C", 0}, {"C", "T", 1}, {"C", "G", -1}};
    for (auto& c : vs_TT) EXPECT_EQ(c.expected, mono.strand(c.a, c.b)) << c.a << c.b;

    s.flip();
    EXPECT_EQ("G", s.A);
    EXPECT_EQ("A", s.B);
    snp half(7, "T", "");
    half.fill();
    EXPECT_EQ("T", half.B);
    snp empty(8, "", "");
    std::string a = "C", g = "G", t = "T";
    EXPECT_EQ(0, empty.put(a));
    EXPECT_EQ(1, empty.put(g));
    EXPECT_EQ(-1, empty.put(t));
    EXPECT_EQ("G", empty.get(true));
}

TEST(snp_set, InputOrderAndPositionLookups) {
    snp_set set;
    set.put(new snp(100, "A", "C"));
    set.put(new snp(200, "A", "C"));
    set.put(new snp(200, "A", "G"));
    set.put(new snp(300, "T", ""));
    set.indexing();
    EXPECT_EQ(4, set.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), set.getIndexes());
    EXPECT_EQ("T", set.getByIndex(3)->B);
    auto at200 = set.getByPos(200);
    ASSERT_EQ(2u, at200.size());
    EXPECT_EQ("C", at200[0]->B);
    EXPECT_EQ("G", at200[1]->B);
    EXPECT_TRUE(set.getByPos(150).empty());
}

TEST(snp_set, GeneticPositionsFromTheMap) {
    snp_set set;
    for (int bp : {50, 100, 200, 200, 400}) set.put(new snp(bp, "A", "C"));
    std::vector<int> pos = {100, 200, 300};
    std::vector<double> cm = {0.0, 1.5, 2.0};
    EXPECT_EQ(3, set.setCentiMorgan(pos, cm));  // 100 once, 200 twice
    EXPECT_EQ(2, set.interpolateCentiMorgan(pos, cm));
    // Average rate 2 cM / 200 bp: 50 -> -0.5, 400 -> 3.0; everything then
    // shifts by 0.5 so that the first variant sits at 0.
    std::vector<double> expected = {0.0, 0.5, 2.0, 2.0, 3.5};
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(expected[i], set.vec_snp[i]->cm) << i;
}

TEST(snp_set, InterpolationBetweenMapPoints) {
    snp_set set;
    for (int bp : {50, 200, 400}) set.put(new snp(bp, "A", "C"));
    std::vector<int> pos = {100, 300};
    std::vector<double> cm = {0.0, 2.0};
    EXPECT_EQ(0, set.setCentiMorgan(pos, cm));
    EXPECT_EQ(3, set.interpolateCentiMorgan(pos, cm));
    EXPECT_DOUBLE_EQ(0.0, set.vec_snp[0]->cm);
    EXPECT_DOUBLE_EQ(1.5, set.vec_snp[1]->cm);
    EXPECT_DOUBLE_EQ(3.5, set.vec_snp[2]->cm);

    // A map point listed twice and a negative map value at the variant's own
    // position: no division by zero, the map value stands and the variant is
    // not interpolated.
    snp_set edge;
    edge.put(new snp(100, "A", "C"));
    edge.put(new snp(150, "A", "C"));
    std::vector<int> pos2 = {100, 100, 200};
    std::vector<double> cm2 = {-1.0, -1.0, 1.0};
    edge.setCentiMorgan(pos2, cm2);
    EXPECT_EQ(1, edge.interpolateCentiMorgan(pos2, cm2));
    EXPECT_DOUBLE_EQ(0.0, edge.vec_snp[0]->cm);
    EXPECT_DOUBLE_EQ(1.0, edge.vec_snp[1]->cm);
}

// A variant on a map point keeps the point's value (the last of a position
// listed twice) whatever its sign: the map shifted by any constant gives the
// same distances between variants.
TEST(snp_set, AShiftedMapGivesTheSameDistances) {
    // Worked by hand on the map (100, 0), (200, 1), (200, 3), (400, 4):
    // 50 extrapolates at 4 cM / 300 bp to -2/3, 200 takes 3 (the last value),
    // 300 lies halfway from 3 to 4; everything then rises by 2/3.
    const std::vector<int> variants = {50, 200, 300};
    const std::vector<double> expected = {0.0, 3.0 + 2.0 / 3, 3.5 + 2.0 / 3};
    for (double shift : {0.0, 10.0, -10.0, -3.0}) {
        SCOPED_TRACE(shift);
        snp_set set;
        for (int bp : variants) set.put(new snp(bp, "A", "C"));
        std::vector<int> pos = {100, 200, 200, 400};
        std::vector<double> cm = {0.0 + shift, 1.0 + shift, 3.0 + shift, 4.0 + shift};
        EXPECT_EQ(2, set.setCentiMorgan(pos, cm));
        EXPECT_EQ(2, set.interpolateCentiMorgan(pos, cm));
        const double base = set.vec_snp[0]->cm;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(expected[i], set.vec_snp[i]->cm - base, 1e-12) << i;
    }
}

TEST(snp_set, RandomPartitionIntoWindows) {
    putils::initRandom(11);
    snp_set set;
    for (int i = 0; i < 999; i++) set.put(new snp(i * 1000, "A", "C"));
    set.put(new snp(1000000, "A", "C"));  // 1000 variants over 0 .. 1 Mb
    for (int rep = 0; rep < 20; rep++) {
        std::vector<int> out;
        ASSERT_EQ(10, set.rpartition(100000, out));
        ASSERT_EQ(11u, out.size());
        EXPECT_EQ(0, out[0]);
        EXPECT_EQ(1000, out[10]);
        for (int i = 1; i < 10; i++) {  // step = 100
            EXPECT_GE(out[i], i * 100 - 5);
            EXPECT_LE(out[i], i * 100 + 4);
        }
    }
    // L = 29, size = 4: k = 7 but the quotient rounds down to 6.
    snp_set small;
    for (int i = 0; i < 30; i++) small.put(new snp(i, "A", "C"));
    std::vector<int> out;
    EXPECT_EQ(6, small.rpartition(4, out));
}

// An inner boundary is the integer part of i x step + 0.1 R, less 0.05 x
// step, truncated: with step 115 the shift of 5.75 is taken after the
// integer part, so R = 8 gives 115 - 5.75 -> 109, not 115.8 - 5.75 -> 110.
TEST(snp_set, PartitionBoundaryTakesTheIntegerPartBeforeTheShift) {
    snp_set set;
    for (int i = 0; i < 230; i++) set.put(new snp(i * 1000, "A", "C"));  // L = 229000
    int differs = 0;
    for (long seed = 1; seed <= 40; seed++) {
        putils::initRandom(seed);
        std::vector<int> out;
        ASSERT_EQ(2, set.rpartition(100000, out));  // n = 2, step = 115
        putils::initRandom(seed);
        float R = (float)putils::getRandom(115);
        int expected = (int)((double)(int)(115 + 0.1 * R) - 0.05 * 115);
        EXPECT_EQ((std::vector<int>{0, expected, 230}), out) << "seed " << seed << " R " << R;
        differs += expected != (int)(115 + 0.1 * R - 0.05 * 115);
    }
    EXPECT_GT(differs, 0);  // the seeds reach draws where the two orders disagree
}

TEST(snp_set, PartitionKeepsTwoVariantsPerWindowAndNeverDividesByZero) {
    putils::initRandom(3);
    for (int n : {0, 1, 2, 5, 6, 7, 10, 31}) {
        snp_set set;
        for (int i = 0; i < n; i++) set.put(new snp(i * 10, "A", "C"));
        for (double size : {1.0, 10.0, 1e9}) {
            std::vector<int> out;
            int windows = set.rpartition(size, out);
            ASSERT_GE(windows, 1);
            ASSERT_EQ(windows + 1, (int)out.size());
            EXPECT_EQ(n, out[windows]);
            for (int w = 0; w < windows && n >= 2; w++) EXPECT_GE(out[w + 1] - out[w], 2) << n << " " << size;
        }
    }
    // All variants at one position: a single window.
    snp_set same;
    for (int i = 0; i < 10; i++) same.put(new snp(500, "A", "C"));
    std::vector<int> out;
    EXPECT_EQ(1, same.rpartition(100, out));
    EXPECT_EQ((std::vector<int>{0, 10}), out);
}

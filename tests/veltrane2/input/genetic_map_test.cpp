// The genetic map: which points are kept, its errors, and the conversion of
// base-pair positions to genetic positions.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

// Region [100000, 200000]: "-int" without a buffer.
const strings region_args{"-g", "s.gen", "-m", "m.txt", "-int", "100000", "200000",
                          "-buffer", "0", "-o", "r", "-seed", "5"};
// One site at 150000, inside the region, with two triples (1 0 0 and 0 1 0). The expected log
// depends on both counts: it says 2 individuals and 1 SNP.
const std::string study_gen = "snp1 rs1 150000 A G 1 0 0 0 1 0\n";

const std::string map_header = "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n";
// Goes in front of a row's tail whenever the run gets as far as opening the map, so the rows list
// just what follows it.
const std::string opening =
    expected::data_processing + expected::section("-reading genetic map from -m file", "m.txt");

}  // namespace

// Runs the program once per row with the same arguments and study file, so the map alone decides
// the outcome. The map is read before the genotypes: a row that fails expects its error straight
// after the opening lines, while a row that passes also expects the genotype section in read_rest
// and the set-up text.
TEST(GeneticMap, ReadingAndErrors) {
    const std::string read_rest =
        expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 2 individuals\n --read 1 SNPs in the analysis interval+buffer region\n" +
        expected::no_sites_removed;
    // The two fields with defaults come last, so a row without a warning or an early refusal gives
    // four values. An empty map string means that no file is written, which differs from the "\n"
    // row, where the file exists but has no fields.
    struct row {
        std::string name;
        std::string map;  // absent when empty
        int status;
        std::string tail;  // after the opening lines
        std::string warnings = "";  // the warnings file, when set
        bool read = true;           // false: refused at start-up, before the opening lines
    };
    // Belongs to the decreasing position (150000 then 140000) and not to the repeated one (150000
    // twice), since a repeat is no sign of a second chromosome.
    const std::string sorted = " (positions that fall back may mean that the file holds more than one chromosome: "
                               "convert one chromosome per file, as docs/vcf.md shows)";
    // The printed count covers points inside 100000 to 200000, ends included: 100000, 150000 and
    // 160000 give 3, while 90000 and 250000 in the first row leave 1. That row ends with position
    // 10, which would be an order error if it were read, so status 0 shows that reading stopped
    // earlier. For cM values the rows bracket the tolerance: a fall of 1e-11 passes and one of
    // 1e-9 is refused.
    const std::vector<row> rows{
        {"points around the region; the rest of the file is not read",
         map_header + "50000 1 0.1\n90000 1 0.2\n150000 1 0.3\n250000 1 0.4\n300000 1 0.5\n"
                      "10 1 0.0\n",
         0, " --read 1 SNPs in the analysis interval+buffer region\n" + read_rest},
        {"equal cM values and a fall of 1e-11 are accepted",
         map_header + "0 1 -1.0\n100000 1 0.5\n150000 1 0.5\n160000 1 0.49999999999\n", 0,
         " --read 3 SNPs in the analysis interval+buffer region\n" + read_rest},
        // Only differences matter: a map shifted below -1 cM is read (no fall
        // from a start value that is no point of the file).
        {"a first cM value below -1", map_header + "120000 1 -12.5\n150000 1 -12.5\n160000 1 -12.25\n", 0,
         " --read 3 SNPs in the analysis interval+buffer region\n" + read_rest},
        {"fields after the third are not read",
         map_header + "120000 1 0.1 chr20\n150000 1 0.2 a b\n160000 1 0.3\n", 0,
         " --read 3 SNPs in the analysis interval+buffer region\n" + read_rest},
        {"no -m file", "", 1, expected::error("ERROR: The -m file you specified [m.txt] does not exist.")},
        {"a VCF file", "##fileformat=VCFv4.2\n#CHROM\tPOS\n", 1,
         expected::error("ERROR: The file [m.txt] given as -m is a VCF file (its first line starts with "
                         "\"##fileformat=VCF\"); veltrane2 does not read VCF/BCF: convert it first as docs/vcf.md "
                         "shows."),
         "", false},
        // A map needs two points, also where reading stops past the region.
        {"a single point", map_header + "150000 1 0.3\n", 1,
         expected::error("ERROR: The genetic map file [m.txt] holds 1 point after its header line; a genetic map "
                         "needs at least 2 points to give recombination rates.")},
        {"a single point beyond the region", map_header + "250000 1 0.4\n", 1,
         expected::error("ERROR: The genetic map file [m.txt] holds 1 point after its header line; a genetic map "
                         "needs at least 2 points to give recombination rates.")},
        {"a second point after the first beyond the region", map_header + "250000 1 0.4\n300000 1 0.5\n", 0,
         " --read 0 SNPs in the analysis interval+buffer region\n" + read_rest},
        // Written without its header: the first point is the header.
        {"a first line of numbers", "100000 1 0.1\n150000 1 0.2\n160000 1 0.3\n", 0,
         " --read 2 SNPs in the analysis interval+buffer region\n" + read_rest,
         "WARNING: The first line of the genetic map file [m.txt] is made of numbers (100000 1 0.1); it is read "
         "as the file's header line, so the point it holds is not used.\n"},
        {"a first line of numbers and one point", "100000 1 0.1\n150000 1 0.2\n", 1,
         expected::error("ERROR: The genetic map file [m.txt] holds 1 point after its header line; a genetic map "
                         "needs at least 2 points to give recombination rates.")},
        {"a header of four names", "chr position rate cM\n150000 1 0.3\n", 1,
         expected::error("ERROR: The genetic map file [m.txt] does not conform to the required "
                         "three-column format. Please review docs/file-formats.md#genetic-map and try again.")},
        {"an empty file", "\n", 1,
         expected::error("ERROR: The genetic map file [m.txt] does not conform to the required "
                         "three-column format. Please review docs/file-formats.md#genetic-map and try again.")},
        {"a repeated position", map_header + "120000 1 0.1\n150000 1 0.2\n150000 1 0.3\n", 1,
         expected::error("ERROR: The physical positions in the genetic map file (first column) are "
                         "not strictly increasing and unique, as seen from consecutive positions "
                         "150000 and 150000. (line 4 of the genetic map file [m.txt])")},
        {"a decreasing position", map_header + "120000 1 0.1\n150000 1 0.2\n140000 1 0.3\n", 1,
         expected::error("ERROR: The physical positions in the genetic map file (first column) are "
                         "not strictly increasing and unique, as seen from consecutive positions "
                         "150000 and 140000. (line 4 of the genetic map file [m.txt])" + sorted)},
        // A negative position is named as such, not as a fall from the
        // start value of the order check, and gets no hint of a second
        // chromosome.
        {"a negative first position", map_header + "-5 1 0.1\n150000 1 0.2\n", 1,
         expected::error("ERROR: Line 2 of the genetic map file [m.txt] has the physical position -5 (first "
                         "column), which is negative; base-pair positions are 0 or more.")},
        {"a first position of -1", map_header + "-1 1 0.1\n150000 1 0.2\n", 1,
         expected::error("ERROR: Line 2 of the genetic map file [m.txt] has the physical position -1 (first "
                         "column), which is negative; base-pair positions are 0 or more.")},
        {"a negative position after the first", map_header + "120000 1 0.1\n-150000 1 0.2\n", 1,
         expected::error("ERROR: Line 3 of the genetic map file [m.txt] has the physical position -150000 (first "
                         "column), which is negative; base-pair positions are 0 or more.")},
        {"a cM value 1e-9 below the one before", map_header + "120000 1 0.5\n150000 1 0.499999999\n",
         1,
         expected::error("ERROR: The genetic map positions in the genetic map file (third column) "
                         "fall from 0.5000000000 to 0.4999999990 between consecutive points; they must be never "
                         "decreasing. (line 3 of the genetic map file [m.txt])")},
        {"a fall below a first cM value below -1", map_header + "120000 1 -3\n150000 1 -4\n", 1,
         expected::error("ERROR: The genetic map positions in the genetic map file (third column) "
                         "fall from -3.0000000000 to -4.0000000000 between consecutive points; they must be never "
                         "decreasing. (line 3 of the genetic map file [m.txt])")},
        {"a line with a missing field", map_header + "120000 1 0.1\n150000 0.2\n160000 1 0.3\n", 1,
         expected::error("ERROR: Line 3 of the genetic map file [m.txt] has 2 fields, but its first "
                         "line has 3.")},
        {"a position that is not a whole number", map_header + "120000 1 0.1\n1.5e5 1 0.2\n", 1,
         expected::error("ERROR: Field 1 on line 3 of the genetic map file [m.txt] is '1.5e5', "
                         "which is not a whole number.")},
        {"a cM value that is not a number", map_header + "120000 1 0.1\n150000 1 NA\n", 1,
         expected::error("ERROR: Field 3 on line 3 of the genetic map file [m.txt] is 'NA', which "
                         "is not a number.")},
    };
    for (const row& r : rows) {
        // A fresh directory for each row keeps a map or warnings file of one row from being seen
        // by the next; the row without a map depends on this.
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study_gen);
        if (!r.map.empty()) e2e::write_file(dir.file("m.txt"), r.map);
        // A run that reads its map goes on through set-up with its one site.
        const std::string tail = (r.read ? opening : "") + r.tail;
        std::vector<std::pair<std::string, std::string>> warnings;
        // The name comes from the "-o r" argument with "_warnings" added, so it must change
        // together with region_args.
        if (!r.warnings.empty()) warnings.emplace_back("{dir}/r_warnings", r.warnings);
        // A run with status 0 continues into set-up and prints more text, so it is compared with
        // logged_setup; a refused run ends at its error and is compared with logged.
        e2e::check(PROGRAM_PATH,
                   r.status == 0 ? expected::logged_setup(r.name, region_args, 0, tail, expected::study_only_setup(1),
                                                          warnings)
                                 : expected::logged(r.name, region_args, r.status, tail, warnings),
                   dir);
    }
}

// Looks at the points held in memory after reading, which the printed counts cannot show because
// they leave out the points kept outside the region. The blocks cover a map on both sides of the
// region, one wholly after it, one wholly before it, and the chrX scaling.
TEST(GeneticMap, KeepsTheLastPointBeforeAndTheFirstBeyondTheRegion) {
    // With a buffer of 0 the region is exactly 100000 to 200000. The map is given by its path in
    // the run's directory, so the warnings below are built with r.dir.file.
    const strings args{"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "100000", "200000",
                       "-buffer", "0"};
    {
        // 50000 and 300000 are the points to be dropped, because 90000 and 250000 lie nearer to
        // the region on either side.
        reading_run r(args, {{"s.gen", study_gen},
                             {"m.txt", map_header + "50000 1 1\n90000 1 2\n150000 1 3\n"
                                                    "250000 1 4\n300000 1 5\n"}});
        // Stops the test here if the run ended early, since the lines below index into a map that
        // may then be empty.
        ASSERT_FALSE(r.ended) << r.out;
        // The two outer points let positions near the region's ends be interpolated: 100000 lies
        // between 90000 and 150000, and 200000 between 150000 and 250000.
        EXPECT_EQ((std::vector<long>{90000, 150000, 250000}), r.run.map_pos);
        EXPECT_FALSE(e2e::contains(e2e::read_file(r.dir.file("r_warnings")), "genetic map"));
        // 0.04 * Ne * cM with the default Ne of 20000.
        EXPECT_DOUBLE_EQ(1600, r.run.map_gen[0]);
        // One cM is 0.04 * 20000 = 800 units, so 3 cM at 150000 gives 2400.
        EXPECT_DOUBLE_EQ(2400, r.run.map_gen[1]);
        EXPECT_DOUBLE_EQ(3200, r.run.map_gen[2]);
    }
    {
        // Only points beyond the region: the first of them alone.
        reading_run r(args, {{"s.gen", study_gen}, {"m.txt", map_header + "250000 1 4\n300000 1 5\n"}});
        // The point at 300000 is not kept, yet the file needs it: a map with the single point
        // 250000 is refused, as the test above shows.
        EXPECT_EQ((std::vector<long>{250000}), r.run.map_pos);
        // The kept point lies outside the interval, so the count is 0 although the map is not
        // empty.
        EXPECT_TRUE(e2e::contains(r.out, " --read 0 SNPs in the analysis"));
        // The rate in the warning agrees with the extrapolation tested in Phys2gen: 4e-8 * 20000 *
        // 1000000 bp = 800, which is 1 cM in the map's units.
        EXPECT_TRUE(e2e::contains(e2e::read_file(r.dir.file("r_warnings")),
                                  "WARNING: The genetic map file [" + r.dir.file("m.txt") +
                                      "] starts at position 250000, beyond the analysis region with its buffer "
                                      "(100000 to 200000): genetic positions in the region are extrapolated from "
                                      "that point at 1 cM per Mb.\n"));
    }
    {
        // Only points before it: an empty map.
        reading_run r(args, {{"s.gen", study_gen}, {"m.txt", map_header + "40000 1 3\n50000 1 4\n"}});
        // A last point before the region is kept only together with a point that follows it, so
        // here 50000 is dropped as well.
        EXPECT_TRUE(r.run.map_pos.empty());
        // An empty map gives 0 instead of failing, which is the shared genetic position that the
        // warning speaks of.
        EXPECT_EQ(0.0, r.run.phys2gen(150000));
        EXPECT_TRUE(e2e::contains(e2e::read_file(r.dir.file("r_warnings")),
                                  "WARNING: The genetic map file [" + r.dir.file("m.txt") +
                                      "] ends at position 50000, before the analysis region with its buffer "
                                      "(100000 to 200000) begins: every site gets the same genetic position, so "
                                      "the model sees no recombination in the region.\n"));
    }
    {
        // chrX outside the pseudo-autosomal region scales by 0.75; with -Xpar not.
        const std::string sample = "ID_1 ID_2 sex\n0 0 D\na a 2\nb b 2\n";
        // Both individuals have sex code 2 and so carry two haplotypes, which keeps the
        // heterozygous triple in study_gen a valid call. No buffer is given, but 150000 is the
        // first point of the file and lies in the interval, so it is map_gen[0] whatever the
        // default is.
        reading_run x({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "100000", "200000",
                       "-chrX", "-sample_g", "{dir}/s.sample"},
                      {{"s.gen", study_gen}, {"s.sample", sample}, {"m.txt", map_header + "150000 1 1\n900000 1 2\n"}});
        ASSERT_FALSE(x.ended) << x.out;
        // 0.04 * 20000 * 0.75 * 1 cM = 600.
        EXPECT_DOUBLE_EQ(600, x.run.map_gen[0]);
        reading_run par({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "100000", "200000",
                         "-chrX", "-Xpar"},
                        {{"s.gen", study_gen}, {"m.txt", map_header + "150000 1 1\n900000 1 2\n"}});
        ASSERT_FALSE(par.ended) << par.out;
        // The same point without the factor 0.75: 800 * 1 cM.
        EXPECT_DOUBLE_EQ(800, par.run.map_gen[0]);
    }
}

// Fills the map by hand, without files, so map_gen holds values already in scaled units and not
// cM.
TEST(Phys2gen, InterpolatesBetweenAndExtrapolatesBeyondTheMapPoints) {
    data run;
    EXPECT_EQ(0.0, run.phys2gen(12345));  // no map
    // Sets the slope outside the map: 4e-8 * 20000 = 0.0008 per bp, or 0.8 per 1000 bp.
    run.params.Ne = 20000;
    // The spacing is uneven on purpose of the checks below: the slope is 2 per 10000 bp in the
    // first interval and 1 per 20000 bp in the second, so using the wrong interval changes the
    // result.
    run.map_pos = {10000, 20000, 40000};
    run.map_gen = {1.0, 3.0, 4.0};
    EXPECT_DOUBLE_EQ(1.0 - 0.8, run.phys2gen(9000));      // 4e-8 * Ne * 1000 bp before
    EXPECT_DOUBLE_EQ(1.0, run.phys2gen(10000));           // a map point gets its own value
    EXPECT_DOUBLE_EQ(2.0, run.phys2gen(15000));           // halfway
    EXPECT_DOUBLE_EQ(3.0, run.phys2gen(20000));
    // 5000 of the 20000 bp between the points is a quarter of the rise from 3 to 4.
    EXPECT_DOUBLE_EQ(3.25, run.phys2gen(25000));
    EXPECT_DOUBLE_EQ(4.0 + 0.8 * 3, run.phys2gen(43000));  // beyond the last point
    run.params.chrX = true;
    // The chrX factor applies to the slope: 0.75 * 0.8 = 0.6 per 1000 bp.
    EXPECT_DOUBLE_EQ(1.0 - 0.6, run.phys2gen(9000));
    run.params.Xpar = true;  // the extrapolation keeps the chrX factor
    // This differs from reading a map file, where -Xpar brings the value of a point back from 600
    // to 800.
    EXPECT_DOUBLE_EQ(1.0 - 0.6, run.phys2gen(9000));
    // Between two points the stored values alone decide, so neither flag changes the result.
    EXPECT_DOUBLE_EQ(2.0, run.phys2gen(15000));

    // A single point has no interval to interpolate in, so both sides use the extrapolation slope.
    run.map_pos = {500};
    run.map_gen = {7.0};
    // Xpar is still set, but without chrX the slope is back to 0.8 per 1000 bp.
    run.params.chrX = false;
    EXPECT_DOUBLE_EQ(7.0, run.phys2gen(500));
    EXPECT_DOUBLE_EQ(7.0 + 0.8, run.phys2gen(1500));
    // The distance is signed and the position may be negative: -500 is 1000 bp before 500.
    EXPECT_DOUBLE_EQ(7.0 - 0.8, run.phys2gen(-500));
}

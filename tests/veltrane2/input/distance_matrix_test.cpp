// The distance matrix reader: N lines of N numbers, with N from the panels;
// every count error names the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "reading_run.hpp"
#include "setup_fixture.hpp"
#include "state_fixture.hpp"

namespace {

// The tests write a small matrix into a temporary directory, run the real reader on it, and
// compare the exit status, the printed text, the log and, on success, the parsed values. All of
// them go through one helper, which sets up the panels first because N comes from them: 3 for a
// matrix by individual, 6 for one by haplotype. A successful read is expected to leave the status
// at -1, and a failed one to give 1. The text below stops just before N, so that each failing case
// can append its own number and detail.
const std::string count_error =
    "ERROR: The distance matrix does not contain the correct number of entries. If you used the -distances "
    "option, the matrix should have dimension N x N, where N is the number of 'individuals' (whether haploid "
    "or diploid) across all panels. If you used the -distances_by_hap option, the matrix should still have "
    "dimension N x N, but in this case N is the total number of haplotypes in the dataset. Here N is ";

struct reader {
    e2e::TempDir dir;
    data run;
    int status = -1;
    std::string out;

    // Three study individuals; the matrix file `name` holds `text` (gzip
    // when the name ends in ".gz").
    void read(const std::string& name, const std::string& text, bool by_hap) {
        state_fixture::panels(run, 0, 0, 0, 3, 6);
        // The length check comes first because size() - 3 would wrap around on a shorter name and
        // make substr throw.
        if (name.size() > 3 && name.substr(name.size() - 3) == ".gz")
            write_gzip_file(dir.file(name), text);
        else if (name != "missing")
            e2e::write_file(dir.file(name), text);
        (by_hap ? run.params.distances_by_hap : run.params.distances) = dir.file(name);
        // The log is opened before the read and closed after it, so that buffered text is flushed
        // before a test compares the file with the printed output.
        run.summary_log.open(dir.file("log"));
        out = setup_fixture::printed([&] { run.read_distances_file(by_hap); }, status);
        run.summary_log.close();
    }
    std::string heading(const std::string& name) const {
        return "\n-reading distance matrix\n --filename=[" + dir.file(name) + "]\n";
    }
};

}  // namespace

TEST(DistanceMatrix, ReadsNLinesOfNNumbers) {
    reader r;
    // Words after the third number are ignored, and the matrix need not be symmetric: row 2 ends
    // in -0.3 while row 3 has 7 in the mirrored cell.
    r.read("d.txt", "0 1.5 2\n1.5 0 -3e-1\n2 7 0 trailing words\n", false);
    EXPECT_EQ(-1, r.status) << r.out;
    EXPECT_EQ(r.heading("d.txt"), r.out);
    EXPECT_EQ(r.out, e2e::read_file(r.dir.file("log")));
    EXPECT_EQ((std::vector<std::vector<double>>{{0, 1.5, 2}, {1.5, 0, -0.3}, {2, 7, 0}}), r.run.distance_matrix);
}

TEST(DistanceMatrix, ByHaplotypeAndGzip) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        // Each cell holds 10 * row + column, so a transposed read would show: [5][3] must be 53,
        // not 35.
        for (int j = 0; j < 6; ++j) text += std::to_string(10 * i + j) + (j < 5 ? "\t" : "\n");
    }
    reader r;
    r.read("d.txt.gz", text, true);
    EXPECT_EQ(-1, r.status) << r.out;
    ASSERT_EQ(6u, r.run.distance_matrix.size());
    EXPECT_EQ(53, r.run.distance_matrix[5][3]);
    EXPECT_EQ(4, r.run.distance_matrix[0][4]);
}

TEST(DistanceMatrix, CountErrorsAndMissingFiles) {
    struct row {
        const char* what;
        std::string name, text;
        bool by_hap;
        std::string message;
    };
    const std::vector<row> rows{
        {"a fourth line, even an empty one", "d.txt", "0 1 2\n1 0 2\n2 1 0\n\n", false,
         count_error + "3; line 4 is one line too many"},
        {"four numbers on a line", "d.txt", "0 1 2\n1 0 2 9\n2 1 0\n", false, count_error + "3; line 2 holds 4 numbers"},
        {"two numbers, then a word", "d.txt", "0 1 2\n1 0 NA\n2 1 0\n", false,
         count_error + "3; line 2 holds 2 numbers"},
        {"two lines", "d.txt", "0 1 2\n1 0 2\n", false, count_error + "3; there are 2 lines"},
        {"an individual matrix given by haplotype", "d.txt", "0 1 2\n1 0 2\n2 1 0\n", true,
         count_error + "6; line 1 holds 3 numbers"},
        {"no file", "missing", "", false, "ERROR: The -distances file you specified [{file}] does not exist."},
        {"no file by haplotype", "missing", "", true,
         "ERROR: The -distances_by_hap file you specified [{file}] does not exist."},
    };
    for (const row& r : rows) {
        // A fresh reader for each row keeps status, log and panels from carrying over.
        reader run;
        run.read(r.name, r.text, r.by_hap);
        EXPECT_EQ(1, run.status) << r.what;
        std::string expected = r.message;
        // rfind from position 0 tests for a prefix, so only count errors gain the file name as a
        // suffix.
        if (expected.rfind(count_error, 0) == 0) expected += " in the distance matrix file [" + run.dir.file(r.name) + "].";
        // The path is known only once the reader has its directory, so the missing-file rows carry
        // a six-character placeholder that is filled in here.
        if (const std::size_t at = expected.find("{file}"); at != std::string::npos)
            expected.replace(at, 6, run.dir.file(r.name));
        // The heading is expected even when the file does not exist.
        EXPECT_EQ(run.heading(r.name) + "\n" + expected + "\n\n", run.out) << r.what;
        EXPECT_EQ(run.out, e2e::read_file(run.dir.file("log"))) << r.what;
    }
}

// The "-distances" / "-distances_by_hap" matrix: N lines of N numbers, row r
// the distances from individual (or haplotype) r to every other one.
#include "data.h"
#include "input/file_names.h"
#include "input/input_lines.h"

void data::read_distances_file(bool by_hap) {
    const std::string& name = by_hap ? params.distances_by_hap : params.distances;
    say("\n-reading distance matrix\n --filename=[" + name + "]\n");
    expect_input_file(*this, by_hap ? "-distances_by_hap" : "-distances", name);
    input_lines lines(*this, "distance matrix file");
    if (!lines.open(name)) fail("ERROR: The distances file [" + name + "] could not be opened.");

    const long n = by_hap ? static_cast<long>(n_haps_panel0) + n_haps_panel1 + n_haps_panel2
                          : static_cast<long>(n_haps_panel0) + n_inds_panel1 + n_inds_panel2;
    const std::size_t N = static_cast<std::size_t>(n);
    // Every count error is one message; what was found is added at the end,
    // with the file's name.
    auto wrong_count = [&](const std::string& found) {
        fail("ERROR: The distance matrix does not contain the correct number of entries. If you used "
             "the -distances option, the matrix should have dimension N x N, where N is the number of "
             "'individuals' (whether haploid or diploid) across all panels. If you used the "
             "-distances_by_hap option, the matrix should still have dimension N x N, but in this case N "
             "is the total number of haplotypes in the dataset. Here N is " +
             stringify(n) + "; " + found + " in the distance matrix file [" + name + "].");
    };

    if (distance_matrix.size() != N) distance_matrix.assign(N, std::vector<double>(N, 0.0));
    std::size_t r = 0;
    while (lines.next_any()) {
        if (r >= N) wrong_count("line " + stringify(lines.line_number()) + " is one line too many");
        // The numbers from the start of the line; the first field that is not
        // a number ends them.
        std::size_t j = 0;
        std::vector<double>& row = distance_matrix[r];
        if (row.size() != N) row.assign(N, 0.0);
        for (; j < lines.size(); ++j) {
            double value = 0;
            if (!parse_number(lines.field(j), value)) break;
            if (j < N) row[j] = value;
        }
        if (j != N)
            wrong_count("line " + stringify(lines.line_number()) + " holds " + stringify(static_cast<long>(j)) +
                        " numbers");
        ++r;
    }
    if (r != N) wrong_count("there are " + stringify(static_cast<long>(r)) + " lines");
}

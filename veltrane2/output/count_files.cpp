// Per-iteration genotype-count files ("-counts_per_iter",
// "-counts_wt_per_iter"): at every stored iteration a snapshot of what the
// stored iterations so far gave each study individual at the flagged sites,
// as amounts of zero, one and two copies of allele 1.
#include <charconv>
#include <string>
#include <system_error>

#include "data.h"
#include "output/result_file.h"
#include "output/result_window.h"
#include "output/study_results.h"

namespace {

void append_int(std::string& line, long value) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Whether `rows` holds the two rows of the first n study individuals.
template <class T>
bool complete(const site_rows<T>& rows, std::size_t n) {
    return rows.size() >= 2 && rows.cols() >= n;
}

// Writes the file of one family: integer counts from gt_counts, or
// (weighted) summed probabilities from gt_sums. k is the number of stored
// iterations reached, this one included.
void write_counts(data& run, int iter, int k, bool weighted) {
    const parameters& p = run.params;
    // The individuals the run updates and writes: the first "-nind" of them.
    const std::size_t n = listed_study_count(run);
    const std::string suffix = weighted ? "_gtcounts_wt_iter" : "_gtcounts_iter";
    result_file out(run, p.o + suffix + run.stringify(iter + 1), p.o_gz);
    std::string line;
    for_each_written_site(run, genotype_window(run), [&](long position, const snp& s) {
        if (s.type == run.type_bound || !s.write_iter_counts) return;
        line.clear();
        append_site_fields(line, p, position, s);
        // A flagged site without rows (types 0 and 1 under "-counts_per_iter"
        // without "-mc_vazuri" store sums, not counts) gets its line without
        // values.
        if (weighted && complete(s.gt_sums, n)) {
            const auto one = s.gt_sums[0], two = s.gt_sums[1];
            for (std::size_t i = 0; i < n; ++i) {
                line += ' ';
                append_fixed(line, static_cast<double>(k) - two[i] - one[i], p.outdp);
                line += ' ';
                append_fixed(line, one[i], p.outdp);
                line += ' ';
                append_fixed(line, two[i], p.outdp);
            }
        } else if (!weighted && complete(s.gt_counts, n)) {
            const auto one = s.gt_counts[0], two = s.gt_counts[1];
            for (std::size_t i = 0; i < n; ++i) {
                line += ' ';
                append_int(line, static_cast<long>(k) - two[i] - one[i]);
                line += ' ';
                append_int(line, one[i]);
                line += ' ';
                append_int(line, two[i]);
            }
        }
        line += '\n';
        out.write(line);
    });
    out.close();
}

}  // namespace

void data::output_current_gtype_counts(int iter, int k) { write_counts(*this, iter, k, false); }

void data::output_current_gtype_counts_wt(int iter, int k) { write_counts(*this, iter, k, true); }

// Reference panel input: a sample list (one header line, then one individual
// per line, ID first), a legend (one header line, then one row per reference
// variant: identifier, position, labels a and b) and a haplotype file (no
// header, line I for legend row I, one token per haplotype column: "0" is the
// row's label a, "1" its label b). Individual k of the list owns columns 2k
// and 2k + 1. The panel must be phased and called: any other code (an
// unphased "0*", a missing "?") stops the run rather than being read as an
// allele.
//
// Every main variant must be paired with a legend row at its position whose
// labels match, in either order; rows in the reverse order have their
// haplotypes recoded into the main panel's coding. Haplotype lines of rows
// without a partner are skipped unread.
#include "io/readers/genotype_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/ofile.h"
#include "utils/sutils.h"

#include "alleles.hpp"
#include "printable.hpp"
#include "vcf_input.hpp"

#include <limits>

using input_fields::at_line;
using sutils::int2str;
using sutils::token;

namespace {

// Writes the two reports on the main variants without a legend row: a table
// of them and the list of their positions, usable as an exclusion list.
void write_unmatched(snp_set& snps, const std::string& prefix) {
    ofile table(prefix + ".snp.strand");
    ofile positions(prefix + ".snp.strand.exclude");
    table << "pos\tid\tA\tB\n";
    for (snp* s : snps.vec_snp) {
        if (s->in_ref) continue;
        table << s->bp << "\t" << s->id << "\t" << s->A << "\t" << s->B << "\n";
        positions << s->bp << "\n";
    }
    table.close();
    positions.close();
}

// A haplotype code other than 0 and 1 in a column that the run uses.
[[noreturn]] void bad_code(const std::string& hap, size_t line, int column, const token& code) {
    LOG.error("The haplotype code [" + textio::printable(code.str()) + "]" + at_line(hap, (long)line) +
              ", column " + int2str(column) + " is neither 0 nor 1: the reference panel must be phased with no "
              "missing calls (0* and 1* are the alleles of an unphased genotype, ? a missing one)");
}

}  // namespace

void genotype_reader::readHaplotypeVeltrane(std::string hap, std::string legend, std::string sample) {
    std::vector<token> tokens;
    std::string line;

    // Sample list: the kept haplotype's rank for every column, -1 when the
    // individual is dropped.
    LOG.println("\nReading sample list [" + sample + "]");
    std::vector<int> column;
    int n_kept = 0, n_rejected = 0;
    const long incl_met = filter->incl_ind_met, excl_met = filter->excl_ind_met;
    {
        ifile fd(sample);
        file_checks::stream_content(fd, "--input-ref");
        getline(fd, line);
        input_fields::line_source lines(fd);
        for (int j = 0; lines.next(line); j++) {
            if (sutils::tokenize(line, tokens) == 0)
                LOG.error(input_fields::field_count(0, "at least 1", sample, j + 2) +
                          " (a line of the sample list holds an individual's ID first)");
            if (filter->checkInd(tokens[0].str())) {
                column.push_back(n_kept++);
                column.push_back(n_kept++);
            } else {
                column.push_back(-1);
                column.push_back(-1);
                n_rejected += 2;
            }
        }
        fd.close();
    }
    LOG.println("  * " + int2str(n_kept) + " reference haplotypes included");
    if (n_rejected > 0) LOG.println("  * " + int2str(n_rejected) + " reference haplotypes excluded");
    if (n_kept == 0 && n_rejected > 0) filter->warn_no_reference("[" + sample + "]", incl_met, excl_met);

    // Legend: per row, the paired main variant's rank (-1 when none) and
    // whether the row codes its labels the other way round.
    LOG.println("\nReading SNPs in [" + legend + "]");
    std::vector<int> row;
    std::vector<bool> swapped;
    {
        ifile fd(legend);
        file_checks::stream_content(fd, "--input-ref");
        getline(fd, line);
        input_fields::line_source lines(fd);
        int prev_bp = 0;
        while (lines.next(line)) {
            // Data row r (from 1) is line r + 1 of the file.
            const long n = (long)row.size() + 2;
            int count = sutils::tokenize(line, tokens);
            if (count < 4)
                LOG.error(input_fields::field_count(count, "at least 4", legend, n) +
                          " (a legend row holds an identifier, a position and two allele labels)");
            int bp = input_fields::position(tokens[1], legend, n, 2);
            if (!row.empty() && bp < prev_bp)
                LOG.error("Wrong ordering in physical positions curr_pos=" + int2str(bp) + " prev_pos=" +
                          int2str(prev_bp) + at_line(legend, n) + " " + positions_falling_back);
            prev_bp = bp;
            int paired = -1;
            bool swap = false;
            auto range = snps->map_snp.equal_range(bp);
            if (range.first != range.second) {
                std::string a = tokens[2].str(), b = tokens[3].str();
                // Read as the main panel's labels are: in upper case.
                if (differ_only_in_case(a, b))
                    LOG.error("The allele labels [" + textio::printable(a) + "] and [" + textio::printable(b) +
                              "] differ only in case: labels are read "
                              "in upper case, so they name one allele" + at_line(legend, n));
                a = upper_case(std::move(a));
                b = upper_case(std::move(b));
                for (auto it = range.first; it != range.second; ++it) {
                    int coding = it->second->strand(a, b);
                    if (coding < 0) continue;
                    paired = it->second->idx;
                    swap = coding == 1;
                    it->second->in_ref = true;
                    break;
                }
            }
            row.push_back(paired);
            swapped.push_back(swap);
        }
        fd.close();
    }

    LOG.println("\nChecking that all SNPs in main panel are also within the reference panel");
    int n_unmatched = 0;
    for (snp* s : snps->vec_snp) n_unmatched += !s->in_ref;
    if (n_unmatched > 0) {
        write_unmatched(*snps, LOG.getPrefix());
        LOG.println("  * " + int2str(n_unmatched) + " variants could not be found in the reference panel, please exclude them!");
        LOG.error("Reference and Main panels are not well aligned!");
    }
    LOG.println("  * All variants have been found in the reference panel");

    const size_t n_rows = row.size();
    ref_haps.assign(n_kept, std::vector<bool>(n_rows, false));

    // Haplotypes: one line per legend row, no more and no fewer.
    LOG.println("\nReading reference haplotypes in [" + hap + "]");
    const int n_columns = (int)column.size();
    ifile fd(hap);
    file_checks::stream_content(fd, "--input-ref");
    size_t I = 0;
    for (; I < n_rows; I++) {
        if (row[I] < 0) {
            fd.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            if (fd.gcount() == 0) break;
            continue;
        }
        if (!getline(fd, line)) break;
        int count = sutils::tokenize(line, tokens);
        if (count != n_columns)
            LOG.error(input_fields::field_count(count, int2str(n_columns), hap, (long)I + 1) + " (2 for each of the " +
                      int2str(n_columns / 2) + " individuals of [" + sample + "])");
        const int s = row[I];
        const bool flip = swapped[I];
        for (int c = 0; c < n_columns; c++) {
            if (column[c] < 0) continue;
            const token& code = tokens[c];
            if (!code.is('0') && !code.is('1')) bad_code(hap, I + 1, c + 1, code);
            ref_haps[column[c]][s] = code.is('1') != flip;
        }
    }
    // Lines left over mean the files do not pair; blank ones at the end are
    // only the end of the file.
    bool longer = false;
    if (I == n_rows)
        while (!longer && getline(fd, line)) longer = line.find_first_not_of(" \t\r") != std::string::npos;
    fd.close();
    if (I < n_rows)
        LOG.error("The haplotype file [" + hap + "] has " + int2str((int)I) + " lines for the " +
                  int2str((int)n_rows) + " rows of the legend [" + legend + "]");
    if (longer)
        LOG.error("The haplotype file [" + hap + "] has more lines than the " + int2str((int)n_rows) +
                  " rows of the legend [" + legend + "]");
}

/*
 * Turns a text genetic map into two parallel vectors, where entry k of vec_pos and entry k of
 * vec_cm describe the same point. Loading checks each line as it goes and stops the run at the
 * first bad one, so both vectors end up non-decreasing within one file. The test for distinct
 * positions relies on that order and, like the report, reads only the stored vectors, so both
 * belong after loading.
 */
#include "io/readers/gmap_reader.h"

#include "io/checker/file_checks.h"
#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include "printable.hpp"
#include "vcf_input.hpp"

#include <algorithm>

namespace {

const char* const COLUMNS = "a genetic map line holds 3 columns: position (bp), rate (cM/Mb), genetic position (cM)";

// Uses the same parser as the column checks, so inf and nan do not count as numbers; the value
// itself is dropped.
bool is_number(const sutils::token& t) {
    double v;
    return input_fields::parse_finite(t, v);
}

// What a line of another column layout most likely is, for the message.
std::string guess(const std::vector<sutils::token>& tokens, int count) {
    // Only one column too many is recognised: "1 rs5 0.2 1000" has text in its second column and
    // gives the PLINK hint, while "chr1 1000 0.5 0.2" gives the chromosome hint. Any other count
    // adds nothing to the message.
    if (count != 4) return "";
    if (!is_number(tokens[1]) && is_number(tokens[2]) && is_number(tokens[3]))
        return "; this looks like a PLINK .map file (chromosome, identifier, cM, position), whose first line is "
               "read as the header here";
    if (is_number(tokens[1]) && is_number(tokens[2]) && is_number(tokens[3]))
        return "; the first column looks like a chromosome: remove it";
    return "";
}

}  // namespace

gmap_reader::gmap_reader() {}

gmap_reader::~gmap_reader() {}

// Does not call check_distinct; a map with a single point passes here.
void gmap_reader::readGeneticMapFile(std::string filename) {
    load(filename);
    report(filename);
}

// Points are added after those already held, and the order check starts afresh on each call, so a
// second call on the same object can break the overall order.
void gmap_reader::load(const std::string& filename) {
    ifile fd(filename);
    file_checks::stream_content(fd, "--input-map");
    std::string line;
    std::vector<std::string> tokens;
    std::vector<sutils::token> fields;
    // An empty header leaves no tokens, and all_of is true on an empty range, hence the count test
    // ahead of it.
    getline(fd, line);
    // The first line is the header whatever it holds: made of numbers, it is
    // most likely the first point of a map written without a header.
    if (sutils::tokenize(line, fields) > 0 && std::all_of(fields.begin(), fields.end(), is_number))
        LOG.warning("The first line of the genetic map [" + filename + "] is made of numbers, but the first line "
                    "of a map is read as its header: the point it holds is not used");
    input_fields::line_source lines(fd);
    int prev_pos = 0;
    double prev_cm = 0.0;
    int i = 0;
    while (lines.next(line)) {
        // Data line i (from 0) is line i + 2 of the file.
        const long n = i + 2;
        int count = sutils::tokenize(line, tokens);
        // A blank line between data lines arrives here with 0 fields and is refused; blank lines
        // at the end never arrive.
        if (count != 3) {
            sutils::tokenize(line, fields);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            LOG.error(input_fields::field_count(count, "3", filename, n) + " (" + COLUMNS + "; found [" +
                      textio::printable(line) + "]" + guess(fields, count) + ")");
        }
        // The parser accepts any int, negative ones included, so the sign is tested separately.
        // The rate in tokens[1] is never parsed.
        int pos = input_fields::position(input_fields::token_of(tokens[0]), filename, n, 1);
        if (pos < 0)
            LOG.error("The position " + sutils::int2str(pos) + " is negative" + input_fields::at_line(filename, n) +
                      " (" + COLUMNS + ")");
        double cm = input_fields::number(input_fields::token_of(tokens[2]), filename, n, 3);
        // The first point has no point before it to be compared with.
        if (i > 0 && (pos < prev_pos || cm < prev_cm))
            LOG.error("Wrong order in your genetic map file " + sutils::int2str(prev_pos) + "bp / " +
                      sutils::double2str(prev_cm, 5) + "cM > " + sutils::int2str(pos) + "bp / " +
                      sutils::double2str(cm, 5) + "cM" + input_fields::at_line(filename, n) +
                      (pos < prev_pos ? " " + std::string(positions_falling_back) : std::string()));
        // Both vectors grow together, only after every check has passed.
        vec_pos.push_back(pos);
        vec_cm.push_back(cm);
        prev_pos = pos;
        prev_cm = cm;
        i++;
    }
    fd.close();
}

// As load refuses decreasing positions, comparing the first with the last is enough: they are
// equal only if all are. The size test comes first because front() and back() need a non-empty
// vector.
void gmap_reader::check_distinct(const std::string& filename) const {
    if (vec_pos.size() >= 2 && vec_pos.front() != vec_pos.back()) return;
    std::string detail;
    if (vec_pos.size() >= 2) {
        detail = ": all its " + sutils::int2str((int)vec_pos.size()) + " lines have the position " +
                 sutils::int2str(vec_pos.front()) + " (" + COLUMNS;
        // A small number on every line is a chromosome code where the
        // positions should be.
        if (vec_pos.front() <= 100) detail += "; this first column looks like a chromosome column: remove it";
        detail += ")";
    } else {
        detail = " (it has " + sutils::int2str((int)vec_pos.size()) + " data line(s) after its header; " + COLUMNS +
                 ")";
    }
    LOG.error("The genetic map [" + filename + "] must hold at least 2 distinct positions" + detail);
}

void gmap_reader::report(const std::string& filename) const {
    LOG.println("\nReading genetic map in [" + filename + "]");
    LOG.println("  * " + sutils::int2str((int)vec_pos.size()) + " genetic positions found");
}

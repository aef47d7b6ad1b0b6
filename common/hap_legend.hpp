// Checks that the readers of a reference panel share, in veltrane2 and
// veltrane4: a legend must start with its header line, and line k of the
// HAP file belongs to row k of the legend to the end of both files, also
// where the reading of the sites stops before them.
#pragma once

#include <string>
#include <string_view>

#include "line_reader.hpp"

namespace textio {

// What is wrong with `first_line` as a legend's header, or "" when nothing
// is: a first line whose second field is a whole number is a site's row (the
// header has "position" there), so the file lost its header line and its
// first site would be read as the header. The text follows the file's name
// in a message ("the legend file [f] " + this).
std::string legend_header_fault(std::string_view first_line);

// How the rows left in a legend and the lines left in its HAP file pair.
struct rows_left_pairing {
    enum outcome {
        paired,      // every row found its line
        hap_short,   // the HAP file ended (or only blank lines were left) first
        blank_line,  // line `blank` of the HAP file is blank, but lines follow it
    } result = paired;
    long blank = 0;
};

// Once the reader of a legend has stopped at a row past its region, reads
// on through the rows left in `legend` and the lines left in `hap`, one of
// each at a time and without splitting them into fields, so that a HAP file
// with a line lost, emptied or added, and compressed data cut short, are
// found whatever the region. Blank rows of the legend are passed over, and
// so are blank lines at the end of the HAP file. `rows_read` is the number
// of rows the reader has read past the region, whose HAP lines are still to
// be read. `line_held` says that the reader holds a HAP line it has read and
// not paired yet (its first, which fixed the columns): that line pairs with
// the first row, and `line_held` is then cleared. Adds the HAP lines paired
// to `hap_lines`. After `paired`, the lines left in `hap` (a HAP file longer
// than its legend) are the caller's to find.
rows_left_pairing pair_rows_left(line_reader& legend, line_reader& hap, long rows_read, bool& line_held,
                                 long& hap_lines);

}  // namespace textio

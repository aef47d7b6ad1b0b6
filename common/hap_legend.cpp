/*
 * Tells a legend that lost its header line by its second field, and pairs the legend rows left
 * over with HAP lines one to one by counting alone, up to the first line missing or blank.
 */
#include "hap_legend.hpp"

#include "fields.hpp"
#include "printable.hpp"

namespace textio {

std::string legend_header_fault(std::string_view first_line) {
    field_cursor c(first_line);
    std::string_view field;
    std::int64_t value = 0;
    // A line with fewer than two fields is no site row, so it is no fault here.
    if (!c.next(field) || !c.next(field) || !parse_whole(field, value)) return "";
    return "has no header line: its first line, [" + printable(first_line) + "], reads as a site (its second "
           "field, " + std::string(field) + ", is a position where the header has \"position\"); a legend starts "
           "with a header line (id position a0 a1) before its rows, so add one";
}

rows_left_pairing pair_rows_left(line_reader& legend, line_reader& hap, long rows_read, bool& line_held,
                                 long& hap_lines) {
    rows_left_pairing out;
    std::string_view line;
    for (;;) {
        // Rows the reader took already are used up first; after them more_data() takes one legend
        // row on each pass.
        if (rows_read == 0) {
            if (!legend.more_data()) return out;
        } else {
            --rows_read;
        }
        if (line_held) {
            line_held = false;  // the held line holds codes
        } else {
            if (!hap.next(line)) {
                out.result = rows_left_pairing::hap_short;
                return out;
            }
            if (is_blank_line(line)) {
                // Saved before more_data() reads on, which moves line_number().
                out.blank = hap.line_number();
                out.result = hap.more_data() ? rows_left_pairing::blank_line : rows_left_pairing::hap_short;
                return out;
            }
        }
        ++hap_lines;
    }
}

}  // namespace textio

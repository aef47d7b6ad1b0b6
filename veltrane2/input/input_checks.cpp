#include "input/input_checks.h"

#include "data.h"
#include "input/input_lines.h"

namespace {

std::string location(const input_lines& lines) {
    return "line " + std::to_string(lines.line_number()) + " of the " + lines.what() + " [" + lines.name() + "]";
}

}  // namespace

void expect_sorted(data& run, const input_lines& lines, long& previous, long position) {
    if (position < previous)
        run.fail("ERROR: Line " + location(lines).substr(5) + " has position " + std::to_string(position) +
                 ", below the position " + std::to_string(previous) +
                 " of the line before; the file must be sorted by position.");
    previous = position;
}

void expect_next_sorted(data& run, input_lines& lines, std::size_t field, long position) {
    long next = 0;
    if (lines.next() && lines.size() > field && parse_whole_number(lines.field(field), next))
        expect_sorted(run, lines, position, next);
}

region_place place_row(data& run, input_lines& lines, std::size_t width, long& previous, long& position) {
    lines.expect_fields(width);
    position = lines.whole_number(2);
    expect_sorted(run, lines, previous, position);
    if (position < run.region_start) return region_place::before;
    if (position > run.region_end) {
        expect_next_sorted(run, lines, 2, position);
        return region_place::beyond;
    }
    return region_place::inside;
}

double probability(data& run, const input_lines& lines, std::size_t i) {
    const double value = lines.number(i);
    if (!(value >= 0 && value <= 1))
        run.fail("ERROR: Field " + std::to_string(i + 1) + " on " + location(lines) + " is '" +
                 std::string(lines.field(i)) + "', which is not a probability (a number from 0 to 1).");
    return value;
}

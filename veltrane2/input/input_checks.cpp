#include "input/input_checks.h"

#include <cmath>
#include <sstream>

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

namespace {

// One unit in the last place of a printed number ("0.25" -> 0.01,
// "2.5e-3" -> 1e-4), or 0 for a whole number without point or exponent.
double last_place(std::string_view field) {
    const std::size_t e = field.find_first_of("eE");
    const std::string_view mantissa = field.substr(0, e);
    const std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos && e == std::string_view::npos) return 0;
    const long decimals = point == std::string_view::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
    long exponent = 0;
    if (e != std::string_view::npos && !parse_whole_number(field.substr(e + 1), exponent)) exponent = 0;
    return std::pow(10.0, static_cast<double>(exponent - decimals));
}

}  // namespace

double rounding_allowance(std::string_view a, std::string_view b, std::string_view c) {
    const double units[3] = {last_place(a), last_place(b), last_place(c)};
    double finest = 0;
    for (double u : units)
        if (u > 0 && (finest == 0 || u < finest)) finest = u;
    double allowance = 0;
    for (double u : units) allowance += u > 0 ? 0.5 * u : finest;
    return allowance;
}

void expect_probability_sum(data& run, const input_lines& lines, std::size_t i, double sum) {
    if (!(sum > 1 + 1e-9)) return;
    const double allowance = rounding_allowance(lines.field(i), lines.field(i + 1), lines.field(i + 2));
    if (sum <= 1 + allowance + 1e-9) return;
    std::ostringstream text;
    text << "ERROR: Fields " << i + 1 << " to " << i + 3 << " on " << location(lines) << " are '" << lines.field(i)
         << " " << lines.field(i + 1) << " " << lines.field(i + 2) << "': genotype probabilities whose sum, " << sum
         << ", exceeds 1 by more than the rounding of their printed digits allows (" << allowance << ").";
    run.fail(text.str());
}

double probability(data& run, const input_lines& lines, std::size_t i) {
    const double value = lines.number(i);
    if (!(value >= 0 && value <= 1))
        run.fail("ERROR: Field " + std::to_string(i + 1) + " on " + location(lines) + " is '" +
                 std::string(lines.field(i)) + "', which is not a probability (a number from 0 to 1).");
    return value;
}

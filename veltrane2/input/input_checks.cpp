#include "input/input_checks.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "alleles.hpp"
#include "data.h"
#include "input/input_lines.h"
#include "printable.hpp"
#include "vcf_input.hpp"

namespace {

std::string location(const input_lines& lines) {
    return "line " + std::to_string(lines.line_number()) + " of the " + lines.what() + " [" + lines.name() + "]";
}

}  // namespace

void expect_sorted(data& run, const input_lines& lines, long& previous, long position) {
    if (position < previous)
        run.fail("ERROR: Line " + location(lines).substr(5) + " has position " + std::to_string(position) +
                 ", below the position " + std::to_string(previous) +
                 " of the line before; the file must be sorted by position " + positions_falling_back + ".");
    previous = position;
}

bool expect_next_sorted(data& run, input_lines& lines, std::size_t field, long position) {
    if (!lines.next()) return false;
    long next = 0;
    if (lines.size() > field && parse_whole_number(lines.field(field), next)) expect_sorted(run, lines, position, next);
    return true;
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
    // A whole number (last_place 0) is exact and adds nothing.
    return 0.5 * (last_place(a) + last_place(b) + last_place(c));
}

// Writers often hold probabilities in fewer bits than they print: in single
// precision (a triple normalised in float32 and printed with the shortest
// text that reads back, as numpy and "%.9g" print it, sums to 1 only within
// a float32 step or two, 2^-23 each: "0.9527213 0.024866814 0.022411948"
// sums to 1 + 6.2e-8), or as 16-bit fractions k/32768, each rounded to the
// nearest step on its own (1/3 three times is 10923/32768 each, printed
// "0.333344", summing to 1 + 3.2e-5). Rounding to the nearest 16-bit step
// moves each value by at most half a step, 2^-16, so a triple by at most
// 3 x 2^-16 (4.6e-5); that also covers single precision many times over.
// A triple that was never normalised is out by far more: "0.334 0.334 0.334"
// (1.002) stays refused.
const double stored_rounding_allowance = 3.0 / 65536.0;

void expect_probability_sum(data& run, const input_lines& lines, std::size_t i, double sum) {
    if (!(sum > 1 + 1e-9)) return;
    const double printed = rounding_allowance(lines.field(i), lines.field(i + 1), lines.field(i + 2));
    if (sum <= 1 + printed + stored_rounding_allowance + 1e-9) return;
    std::ostringstream text;
    // Ten digits show the excess of any refused sum (above 4.6e-5).
    text << "ERROR: Fields " << i + 1 << " to " << i + 3 << " on " << location(lines) << " are '" << lines.field(i)
         << " " << lines.field(i + 1) << " " << lines.field(i + 2) << "': genotype probabilities whose sum, "
         << std::setprecision(10) << sum << std::setprecision(6)
         << ", exceeds 1 by more than the rounding of their printed digits (" << printed
         << ") and of values kept in 16 bits or in single precision before printing (" << std::setprecision(2)
         << stored_rounding_allowance << ") allows.";
    run.fail(text.str());
}

void read_allele_labels(data& run, const input_lines& lines, std::size_t i, std::string& a0, std::string& a1) {
    const std::string written[2] = {lines.text_field(i), lines.text_field(i + 1)};
    for (int k = 0; k < 2; ++k)
        if (written[k] == "*")
            run.fail("ERROR: Field " + std::to_string(i + k + 1) + " on " + location(lines) +
                     " gives '*' as allele " + std::to_string(k) +
                     ": veltrane2 keeps '*' for a panel that lacks a site, so it reads no allele of that "
                     "name (in VCF, the allele of an overlapping deletion). Keep the biallelic SNPs only, as " +
                     vcf_recipe_page + "#what-the-recipes-keep shows.");
    if (differ_only_in_case(written[0], written[1]))
        run.fail("ERROR: Line " + location(lines).substr(5) + " has the allele labels [" +
                 textio::printable(written[0]) + "] and [" + textio::printable(written[1]) +
                 "], which differ only in case: labels are read in upper case, so they name one allele.");
    a0 = upper_case(written[0]);
    a1 = upper_case(written[1]);
}

double probability(data& run, const input_lines& lines, std::size_t i) {
    const double value = lines.number(i);
    if (!(value >= 0 && value <= 1))
        run.fail("ERROR: Field " + std::to_string(i + 1) + " on " + location(lines) + " is '" +
                 textio::printable(lines.field(i)) + "', which is not a probability (a number from 0 to 1).");
    return value;
}

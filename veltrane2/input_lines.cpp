/*
 * Turns raw text lines into checked fields for the table readers. next() calls next_any() until a
 * line has fields, and next_any() fetches the text, counts the line and splits it into views. The
 * number accessors convert a field through the parse functions and end the run with file, line and
 * field number when that fails. The views point into the current line's text, so a field needed
 * after the next read must be copied first.
 */
#include "input_lines.h"

#include <charconv>
#include <cmath>

#include "data.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A leading '+' is accepted as the C library accepts it.
std::string_view unsigned_part(std::string_view field) {
    // "+5" becomes "5", because std::from_chars takes no plus sign. "+-5" and a lone "+" stay
    // whole and are then refused.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    return field;
}

}  // namespace

// Runs of white space give no empty fields: " a\t\tb\r" yields "a" and "b", so a carriage return
// at the line end never sticks to the last field.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        while (p != end && is_space(*p)) ++p;
        if (p == end) return;
        const char* start = p;
        while (p != end && !is_space(*p)) ++p;
        fields.emplace_back(start, static_cast<std::size_t>(p - start));
    }
}

bool parse_whole_number(std::string_view field, long& value) {
    field = unsigned_part(field);
    const char* end = field.data() + field.size();
    // On "12x" the conversion succeeds but stops at the x, so the end test refuses the field,
    // although value is already 12. Callers should use value only after a true result.
    const auto done = std::from_chars(field.data(), end, value);
    return !field.empty() && done.ec == std::errc() && done.ptr == end;
}

bool parse_number(std::string_view field, double& value) {
    // Hard calls written as single digits are most of a GEN file.
    if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') {
        value = field[0] - '0';
        return true;
    }
    field = unsigned_part(field);
    const char* end = field.data() + field.size();
    const auto done = std::from_chars(field.data(), end, value);
    // std::from_chars also reads "inf" and "nan", which the finite test turns away.
    return !field.empty() && done.ec == std::errc() && done.ptr == end && std::isfinite(value);
}

input_lines::input_lines(data& run, std::string what) : run_(run), what_(std::move(what)) {}

bool input_lines::open(const std::string& name) {
    line_number_ = 0;
    return input_.open(name);
}

bool input_lines::next_any() {
    if (!input_.next_line(text_, length_)) {
        // Clearing makes size() 0 at the end of the file, so no view of an earlier line survives.
        fields_.clear();
        return false;
    }
    // Blank lines count too, which keeps the number in messages equal to the line's place in the
    // file.
    ++line_number_;
    split_fields(text(), fields_);
    return true;
}

bool input_lines::next() {
    while (next_any())
        if (!fields_.empty()) return true;
    return false;
}

void input_lines::expect_fields(std::size_t n) const {
    if (fields_.size() == n) return;
    run_.fail("ERROR: Line " + std::to_string(line_number_) + " of the " + what_ + " [" + name() +
              "] has " + std::to_string(fields_.size()) + " fields, but its first line has " +
              std::to_string(n) + ".");
}

void input_lines::not_a_number(std::size_t i, const char* kind) const {
    run_.fail("ERROR: Field " + std::to_string(i + 1) + " on line " + std::to_string(line_number_) +
              " of the " + what_ + " [" + name() + "] is '" + std::string(fields_[i]) +
              "', which is not " + kind + ".");
}

// Field i must exist, as the index is not checked here; test size() or call expect_fields first.
long input_lines::whole_number(std::size_t i) const {
    long value = 0;
    if (!parse_whole_number(fields_[i], value)) not_a_number(i, "a whole number");
    return value;
}

double input_lines::number(std::size_t i) const {
    double value = 0;
    if (!parse_number(fields_[i], value)) not_a_number(i, "a number");
    return value;
}

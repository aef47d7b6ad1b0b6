// Strict reading of the numeric fields of input lines. A field that is not
// wholly the number it should be (text, a number followed by text, nan or
// inf, a position beyond the 32-bit range, a probability outside [0, 1])
// stops the run with an error naming the file, the line and the field,
// instead of being read as 0 or wrapped.
#pragma once

#include "utils/sutils.h"

#include <deque>
#include <istream>
#include <string>

namespace input_fields {

// " in [file], line n": appended to the message of a faulty input line.
std::string at_line(const std::string& file, long line);

// "Wrong number of fields: <found> found, <expected> expected in [file],
// line n": the start of the message of a line with too many or too few
// fields; `expected` is the count or the bound ("6", "at least 3").
std::string field_count(int found, const std::string& expected, const std::string& file, long line);

// The whole token as a decimal integer within the range of int.
bool parse_int(const sutils::token& t, int& value);
// The whole token as a finite number.
bool parse_finite(const sutils::token& t, double& value);

// The readers' checked forms: `field` is the 1-based column of the token in
// the line; a failure ends the run through the log.
int position(const sutils::token& t, const std::string& file, long line, int field);
double number(const sutils::token& t, const std::string& file, long line, int field);
double probability(const sutils::token& t, const std::string& file, long line, int field);

// True when the line holds nothing but blanks, tabs and carriage returns.
bool is_blank(const std::string& line);

// The lines of a text input, where blank lines at the end of the file only
// end it: an editor or a script often leaves one there. A blank line with
// more text after it is returned as it is, for the reader to refuse.
class line_source {
public:
    explicit line_source(std::istream& in) : in(in) {}
    // The next line into `line`; false at the end of the input, or when only
    // blank lines are left.
    bool next(std::string& line);

private:
    std::istream& in;
    std::deque<std::string> ahead;  // lines read past a blank line
};

// A token over the characters of s (valid while s is unchanged).
inline sutils::token token_of(const std::string& s) {
    return {s.data(), s.size()};
}

}  // namespace input_fields

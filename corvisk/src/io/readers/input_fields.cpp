/*
 * Strict parsing of text fields, with errors that give the file, line and column. The parse
 * functions report failure by returning false, while position, number and probability wrap them
 * and stop the run instead. A separate line source hides blank lines at the end of a file but
 * passes on those in the middle.
 */
#include "io/readers/input_fields.h"

#include "utils/lfile.h"

#include "printable.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace input_fields {

namespace {

// strtol and strtod skip leading white space; a token never starts with a
// blank or a tab, but may with another space character.
bool starts_number(const sutils::token& t) {
    // Without the length test an empty token would be read as 0, since strtol then stops where it
    // started, which is also the token's end.
    return t.n > 0 && !std::isspace((unsigned char)t.p[0]);
}

[[noreturn]] void field_error(const sutils::token& t, const std::string& file, long line, int field,
                              const std::string& what) {
    LOG.error("Field " + sutils::int2str(field) + " [" + textio::printable(t.str()) + "] " + what +
              at_line(file, line));
}

}  // namespace

std::string at_line(const std::string& file, long line) {
    return " in [" + file + "], line " + sutils::long2str(line);
}

std::string field_count(int found, const std::string& expected, const std::string& file, long line) {
    return "Wrong number of fields: " + sutils::int2str(found) + " found, " + expected + " expected" +
           at_line(file, line);
}

// On failure value is left untouched. "12a" fails because strtol stops before the token's end.
// Where long has 64 bits, 3000000000 sets no ERANGE and is caught by the INT_MAX test.
bool parse_int(const sutils::token& t, int& value) {
    if (!starts_number(t)) return false;
    char* stop;
    errno = 0;
    long v = std::strtol(t.p, &stop, 10);
    if (stop != t.p + t.n || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = (int)v;
    return true;
}

bool parse_finite(const sutils::token& t, double& value) {
    // Hard calls ("0", "1") are the bulk of many probability files.
    if (t.n == 1 && t.p[0] >= '0' && t.p[0] <= '9') {
        value = t.p[0] - '0';
        return true;
    }
    if (!starts_number(t)) return false;
    char* stop;
    // errno is not needed: an overflow such as 1e999 gives infinity, which isfinite rejects along
    // with nan.
    double v = std::strtod(t.p, &stop);
    if (stop != t.p + t.n || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Counting the carriage return keeps an empty line with a Windows ending blank.
bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// A blank line is returned only once a later non-blank line is found; the lines read meanwhile
// wait in ahead. For "", "", "x" the first call returns "" and queues "" and "x".
bool line_source::next(std::string& line) {
    if (!ahead.empty()) {
        line = std::move(ahead.front());
        ahead.pop_front();
        return true;
    }
    if (!std::getline(in, line)) return false;
    if (!is_blank(line)) return true;
    // Only blank lines up to the end: the file ends here.
    for (std::string more; std::getline(in, more);) {
        ahead.push_back(std::move(more));
        if (!is_blank(ahead.back())) return true;
    }
    // Drops the queued blanks, which the next call would otherwise return as lines.
    ahead.clear();
    return false;
}

int position(const sutils::token& t, const std::string& file, long line, int field) {
    int v;
    if (!parse_int(t, v)) field_error(t, file, line, field, "is not a base-pair position (a whole number up to 2147483647)");
    return v;
}

double number(const sutils::token& t, const std::string& file, long line, int field) {
    double v;
    if (!parse_finite(t, v)) field_error(t, file, line, field, "is not a finite number");
    return v;
}

// Both 0 and 1 are accepted; v is compared only after parsing has set it.
double probability(const sutils::token& t, const std::string& file, long line, int field) {
    double v;
    if (!parse_finite(t, v) || v < 0 || v > 1) field_error(t, file, line, field, "is not a probability between 0 and 1");
    return v;
}

}  // namespace input_fields

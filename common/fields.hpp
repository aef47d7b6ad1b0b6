// Pointer-based scanning of the white-space separated fields of one line, and
// whole-field conversions of numbers: a field is a number only when all of it
// is, so a damaged line is caught instead of read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

inline bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool is_blank_line(std::string_view line);

// Walks the fields of one line.
class field_cursor {
public:
    explicit field_cursor(std::string_view line) : p_(line.data()), e_(line.data() + line.size()) {}
    bool next(std::string_view& field);
    // Number of fields not yet read.
    std::size_t count_rest();

private:
    const char* p_;
    const char* e_;
};

// All fields of `line` into `fields` (views into the line).
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// Whole-field conversions: false (value untouched) unless the entire field is
// the number. parse_whole takes an optional sign and decimal digits that fit
// 64 bits; parse_position only digits.
bool parse_whole(std::string_view field, std::int64_t& value);
bool parse_position(std::string_view field, std::int64_t& value);

// Which texts count as a real number. c_library: what strtod reads (hex and
// the other C forms included); decimal: an optional sign, digits, a point and
// an exponent only (the fast form for large numeric tables). Either way the
// value must be finite.
enum class real_syntax { c_library, decimal };
bool parse_real(std::string_view field, double& value, real_syntax syntax = real_syntax::c_library);

// Longest valid integer prefix as the C library reads it, 0 when there is
// none; saturates at the 64-bit limits.
std::int64_t parse_int64(std::string_view field);

// A byte as a message shows it: itself when printable, else "\xHH".
std::string shown_byte(char c);

}  // namespace textio

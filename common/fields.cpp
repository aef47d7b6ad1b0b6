/*
 * Cuts a line into fields and turns fields into numbers, working on views of the caller's text and
 * copying it only where strtod needs a terminated string. The cursor advances one pointer towards
 * the end of the line, and split_fields and count_rest simply run it until it is exhausted. The
 * whole-field parsers store their result after the last check, so a failure leaves the caller's
 * value as it was; parse_int64 returns its number directly and has no way to report a bad field.
 */
#include "fields.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace textio {

bool field_cursor::next(std::string_view& field) {
    while (p_ < e_ && is_blank_char(*p_)) ++p_;
    // Trailing blanks end here, so they never yield an empty field, and the caller's view stays
    // unchanged.
    if (p_ == e_) return false;
    const char* start = p_;
    while (p_ < e_ && !is_blank_char(*p_)) ++p_;
    field = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
}

// Counting uses up the cursor: a later next returns false.
std::size_t field_cursor::count_rest() {
    std::size_t n = 0;
    std::string_view f;
    while (next(f)) ++n;
    return n;
}

bool is_blank_line(std::string_view line) {
    for (char c : line)
        if (!is_blank_char(c)) return false;
    return true;
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    field_cursor cursor(line);
    std::string_view field;
    while (cursor.next(field)) fields.push_back(field);
}

bool parse_whole(std::string_view field, std::int64_t& value) {
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) i = 1;
    if (i == field.size()) return false;
    std::uint64_t v = 0;
    // A negative number may have a magnitude one larger, since INT64_MIN has no positive
    // counterpart.
    const std::uint64_t limit = negative ? static_cast<std::uint64_t>(INT64_MAX) + 1 : INT64_MAX;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so v never exceeds the limit. With v = 922337203685477580 and
        // the positive limit, digit 7 still fits, but digit 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // Negation is done unsigned because the magnitude of INT64_MIN would overflow as a signed
    // value.
    value = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// Testing the first character keeps out signs: "+5" fails here although parse_whole takes it.
bool parse_position(std::string_view field, std::int64_t& value) {
    return !field.empty() && field[0] >= '0' && field[0] <= '9' && parse_whole(field, value);
}

namespace {

bool parse_decimal(std::string_view field, double& value) {
    // Hard calls written as single digits are most of a genotype table.
    if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') {
        value = field[0] - '0';
        return true;
    }
    // A leading '+' is accepted as the C library accepts it.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    const char* end = field.data() + field.size();
    double v = 0;
    const auto done = std::from_chars(field.data(), end, v);
    // from_chars accepts "inf" and "nan" and stops quietly at trailing text, hence the finite and
    // end-pointer tests.
    if (field.empty() || done.ec != std::errc() || done.ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parse_c_library(std::string_view field, double& value) {
    // strtod skips leading blanks, so without this test " 5" would pass as a whole field.
    if (field.empty() || is_blank_char(field[0])) return false;
    char local[64];
    std::string heap;
    const char* s;
    // Strict comparison leaves room for the terminator: up to 63 characters use the stack, longer
    // fields the heap.
    if (field.size() < sizeof local) {
        std::memcpy(local, field.data(), field.size());
        local[field.size()] = '\0';
        s = local;
    } else {
        heap.assign(field);
        s = heap.c_str();
    }
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end != s + field.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

bool parse_real(std::string_view field, double& value, real_syntax syntax) {
    return syntax == real_syntax::decimal ? parse_decimal(field, value) : parse_c_library(field, value);
}

std::int64_t parse_int64(std::string_view field) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    std::uint64_t v = 0;
    bool overflow = false;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        if (v > (static_cast<std::uint64_t>(INT64_MAX) - 9) / 10) overflow = true;
        // After an overflow v stays frozen, so the remaining digits are passed over without
        // wrapping it.
        if (!overflow) v = v * 10 + static_cast<std::uint64_t>(field[i] - '0');
    }
    if (overflow) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

std::string shown_byte(char c) {
    // A plain char may be negative, which would make the shift below index outside the hex digits.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    const char* hex = "0123456789abcdef";
    return std::string("\\x") + hex[u >> 4] + hex[u & 15];
}

}  // namespace textio

#include "text_input.hpp"

#include "alleles.hpp"
#include "error.hpp"

namespace {

void report_read_failure(const textio::read_failure& failure) {
    stop("ERROR : cannot read the file [" + failure.path() + "]: " + failure.detail());
}

}  // namespace

line_reader::line_reader() : textio::line_reader(&report_read_failure) {}

std::string where(const line_reader& in) {
    return "line " + std::to_string(in.line_number()) + " of the file [" + in.path() + "]";
}

void line_error(const line_reader& in, const std::string& text) { stop("ERROR : " + where(in) + " " + text); }

void field_error(const line_reader& in, std::size_t index, std::string_view field, const char* kind) {
    stop("ERROR : field " + std::to_string(index + 1) + " on " + where(in) + " is [" + std::string(field) +
         "], which is not " + kind);
}

void check_sorted(const line_reader& in, int64_t previous, int64_t position) {
    if (position < previous)
        line_error(in, "has position " + std::to_string(position) + ", below the position " +
                           std::to_string(previous) + " of the line before; the file must be sorted by position");
}

void check_width(const line_reader& in, std::size_t& width, std::size_t n) {
    if (width == 0) width = n;
    if (n != width)
        line_error(in, "has " + std::to_string(n) + " fields, but its first data line has " + std::to_string(width));
}

void check_next_sorted(line_reader& in, std::size_t field, int64_t position) {
    std::string_view line, f;
    while (in.next(line)) {
        if (is_blank_line(line)) continue;
        field_cursor c(line);
        for (std::size_t i = 0; c.next(f); ++i) {
            int64_t next = 0;
            if (i == field) {
                if (parse_position(f, next)) check_sorted(in, position, next);
                break;
            }
        }
        return;
    }
}

void unexpected_allele(const line_reader& in, const std::string& shown, int64_t position) {
    stop("Encountered unexpected allele (" + shown + ") at position " + std::to_string(position) + " (" + where(in) +
         ")");
}

void read_labels(const line_reader& in, std::string& a0, std::string& a1) {
    if (differ_only_in_case(a0, a1))
        line_error(in, "has the allele labels [" + a0 + "] and [" + a1 +
                           "], which differ only in case: labels are read in upper case, so they name one allele");
    a0 = upper_case(std::move(a0));
    a1 = upper_case(std::move(a1));
}

// Reading text files line by line, plain or gzip-compressed (chosen by the
// ".gz" suffix), pointer-based scanning of white-space separated fields, and
// the messages of the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fields.hpp"
#include "line_reader.hpp"

using textio::field_cursor;
using textio::is_blank_char;
using textio::is_blank_line;
using textio::is_gzipped;
using textio::parse_int64;
using textio::parse_position;
using textio::parse_real;
using textio::parse_whole;
using textio::shown_byte;

// The shared line reader; a file that opens but cannot be read to its end
// (not gzip data under a ".gz" name, damaged or cut-short gzip data, a read
// error) ends the run with "ERROR : cannot read the file [path]: " and what
// went wrong.
class line_reader : public textio::line_reader {
public:
    line_reader();
};

// "line N of the file [path]" for the line `in` returned last.
std::string where(const line_reader& in);
// Ends the run with "ERROR : line N of the file [path] " + text.
[[noreturn]] void line_error(const line_reader& in, const std::string& text);
// Ends the run naming field `index` (0-based) of the last line as not being
// `kind` ("a position", "a number").
[[noreturn]] void field_error(const line_reader& in, std::size_t index, std::string_view field, const char* kind);
// Ends the run when `position` is below `previous`: input read by position
// must be sorted.
void check_sorted(const line_reader& in, int64_t previous, int64_t position);
// After a reader stops at `position`, beyond its region: ends the run when
// the next data line goes back below it (a line out of order there would
// otherwise be dropped unseen). `field` is the index of the position field.
// True when a data line followed.
bool check_next_sorted(line_reader& in, std::size_t field, int64_t position);

// The haplotype codes of one kind of file: which characters are codes, how
// the file's messages name them and the panel they belong to.
struct code_rules {
    std::string_view valid;  // the characters read as codes
    const char* words;       // "0 or 1", for a message
    const char* panel;       // "the reference panel", for a message
};
extern const code_rules reference_codes;
extern const code_rules study_codes;
// Ends the run on a line whose codes the reading by character offset could
// not take. Names, in this order of search: the first field after the
// `leading` site fields that is not one code ("Encountered unexpected allele
// (0*) ... column C ...", with the rule that the panel be phased without
// missing calls), the first code missing when the line has fewer than
// `n_codes`, a line with more codes than `n_codes`, and otherwise the
// character at `offset` (codes that are not one separator apart).
[[noreturn]] void bad_codes(const line_reader& in, std::string_view line, std::size_t leading, std::size_t n_codes,
                            const code_rules& rules, std::size_t offset, int64_t position);
// The two allele labels of a site as read from the last line of `in`: letters
// in upper case whatever their case in the file. Ends the run when the two
// differ only in case ("a" and "A"), one allele written twice.
void read_labels(const line_reader& in, std::string& a0, std::string& a1);
// Ends the run unless the line has `n` fields; `width` is the field count of
// the file's first data line (0 until that line is seen, which sets it).
void check_width(const line_reader& in, std::size_t& width, std::size_t n);

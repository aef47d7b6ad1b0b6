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
#include "path_checks.hpp"

using textio::field_cursor;
using textio::is_blank_char;
using textio::is_blank_line;
using textio::is_gzipped;
using textio::parse_int64;
using textio::parse_position;
using textio::parse_real;
using textio::parse_whole;
using textio::shown_byte;

// The message that ends a run given the input `file` (named in messages as
// `given_as`, "-g (phased study haplotypes, HAPS)") that holds data of
// another kind: a VCF or BCF, gzip data under a name without ".gz", bzip2
// data; or text whose lines end in a carriage return alone. The advice for gzip data fits how they came: a regular file can be
// renamed, a pipe's data can be decompressed before it.
std::string foreign_input_error(const std::string& file, const std::string& given_as, paths::foreign_content kind,
                                bool regular_file);

// The shared line reader; a file that opens but cannot be read to its end
// (not gzip data under a ".gz" name, damaged or cut-short gzip data, a read
// error) ends the run with "ERROR : cannot read the file [path]: " and what
// went wrong. Data of another kind (foreign_input_error) end it when the
// first bytes are read: start-up has looked at the regular files already,
// this finds them in a pipe.
class line_reader : public textio::line_reader {
public:
    // `given_as` names the option in messages.
    explicit line_reader(const char* given_as);
    // Opens `path`, or ends the run naming it, the option and the reason.
    void open_or_stop(const std::string& path);

private:
    const char* given_as_;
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
// 1 when `c` is neither a blank nor a tab, the only characters that separate
// the fields of a line read by character offset; branch-free, for the loops
// over the codes.
inline unsigned not_a_separator(char c) {
    return static_cast<unsigned>(c != ' ') & static_cast<unsigned>(c != '\t');
}
// The offset, from the first of `n` codes at `codes` (each two characters
// from the next), of the first separator between two of them that is
// neither a blank nor a tab; 2n when there is none.
std::size_t first_bad_separator(const char* codes, std::size_t n);
// Whether the five leading fields `f` of a study line start the line and
// are each followed by one blank or tab, so that the codes start where the
// reading by offset looks for them: npos when they are; otherwise the place
// of the first character out of place, a separator (before the first field,
// a second one between two fields, or one that is not a blank or a tab),
// which leading_error names; or `first_code` when the line ends after the
// fifth field, which bad_codes names.
std::size_t leading_fault(std::string_view line, const std::string_view (&f)[5], std::size_t first_code);
// Ends the run on the separator at `offset` that leading_fault found out of
// place, naming the columns it lies between and its character.
[[noreturn]] void leading_error(const line_reader& in, std::string_view line, std::size_t offset);
// The place of the first character from `from` on that may not end a line
// read by character place: anything but blanks and tabs, apart from a
// carriage return as the line's last character (a CR-LF line end); npos when
// there is none.
std::size_t trailing_fault(std::string_view line, std::size_t from);
// The place of the first stray byte from the start of `line` to the end of
// its first `leading` fields: a control character other than a tab (a
// carriage return, which may split a field in two, among them), or a
// non-breaking space (which splits no field, so two fields read as one);
// npos when there is none.
std::size_t leading_stray_byte(std::string_view line, std::size_t leading);
// Ends the run on the byte at `offset` that leading_stray_byte found, naming
// its column and character.
[[noreturn]] void stray_byte_error(const line_reader& in, std::string_view line, std::size_t offset);
// Ends the run on a line whose codes the reading by character offset could
// not take. Names, in this order of search: a stray byte among the
// `leading` site fields (leading_stray_byte), the
// first field after the
// `leading` site fields that is not one code ("Encountered unexpected allele
// (0*) ... column C ...", with the rule that the panel be phased without
// missing calls, or that codes be separated by blanks or tabs when the field
// holds codes joined by |), the first code missing when the line has fewer
// than `n_codes`, a line with more codes than `n_codes`, and otherwise the
// character at `offset`: a separator that is not a blank or a tab (a
// carriage return, a form feed, also after the last code), or codes that are
// not one separator apart.
[[noreturn]] void bad_codes(const line_reader& in, std::string_view line, std::size_t leading, std::size_t n_codes,
                            const code_rules& rules, std::size_t offset, int64_t position);
// The two allele labels of a site as read from the last line of `in`: letters
// in upper case whatever their case in the file. Ends the run when the two
// differ only in case ("a" and "A"), one allele written twice.
void read_labels(const line_reader& in, std::string& a0, std::string& a1);
// Ends the run unless the line has `n` fields; `width` is the field count of
// the file's first data line (0 until that line is seen, which sets it).
void check_width(const line_reader& in, std::size_t& width, std::size_t n);

/*
 * Checks lines of text input and ends the run with a message that places the fault by file, line,
 * column or character. The line_reader built here routes read failures and foreign content to
 * stop(), and readers call the sorting, width and label checks as they go. Haplotype codes are
 * read by offset, so cheap scans (leading_fault, first_bad_separator, trailing_fault) only return
 * the offset of a fault. After a hit, leading_error or bad_codes goes over the line again, field
 * by field, to find the wording that fits.
 */
#include "text_input.hpp"

#include "alleles.hpp"
#include "error.hpp"
#include "printable.hpp"
#include "vcf_input.hpp"

namespace {

// The constructor below passes this to the base reader as its failure callback.
void report_read_failure(const textio::read_failure& failure) {
    stop("ERROR : cannot read the file [" + failure.path() + "]: " + failure.detail());
}

}  // namespace

std::string foreign_input_error(const std::string& file, const std::string& given_as, paths::foreign_content kind,
                                bool regular_file) {
    const std::string what = "ERROR : the file [" + file + "] given as " + given_as + " " + paths::describe(kind);
    // The kinds with advice of their own are tested first; whatever passes all three tests is
    // described as gzip data under a name without .gz.
    if (paths::is_vcf_family(kind))
        return what + "; veltrane4 does not read VCF or BCF: convert it first as " + vcf_recipe_page + " shows";
    if (kind == paths::foreign_content::cr_line_ends) return what + "; " + paths::cr_line_ends_advice("veltrane4");
    if (kind == paths::foreign_content::bzip2)
        return what + "; veltrane4 reads no bzip2 data: decompress it (bunzip2), or compress it with gzip to a name "
                      "ending in .gz";
    // Renaming helps only a regular file; input such as a pipe has to be decompressed before it
    // arrives.
    if (!regular_file)
        return what + "; veltrane4 reads gzip data only from a name that ends in .gz: decompress the data before "
                      "they reach veltrane4 (zcat), or give a file whose name ends in .gz";
    return what + "; veltrane4 reads gzip data only from a name that ends in .gz: rename the file (or link it) to "
                  "a name ending in .gz";
}

line_reader::line_reader(const char* given_as) : textio::line_reader(&report_read_failure), given_as_(given_as) {
    // The callback holds this, so a reader must stay at the address where it was built. path() and
    // regular_file() are asked when the callback runs, not when it is set.
    on_foreign_content([this](paths::foreign_content kind) {
        stop(foreign_input_error(path(), given_as_, kind, regular_file()));
    });
}

void line_reader::open_or_stop(const std::string& path) {
    if (!open(path))
        stop("ERROR : cannot open the file [" + path + "] given as " + given_as_ + " (" + open_failure() + ")");
}

std::string where(const line_reader& in) {
    return "line " + std::to_string(in.line_number()) + " of the file [" + in.path() + "]";
}

void line_error(const line_reader& in, const std::string& text) { stop("ERROR : " + where(in) + " " + text); }

// Takes a zero-based index and reports it counted from 1: index 2 is shown as field 3.
void field_error(const line_reader& in, std::size_t index, std::string_view field, const char* kind) {
    stop("ERROR : field " + std::to_string(index + 1) + " on " + where(in) + " is [" + textio::printable(field) +
         "], which is not " + kind);
}

// Equal positions pass. Callers start with INT64_MIN as the previous position, so the first line
// passes whatever its position.
void check_sorted(const line_reader& in, int64_t previous, int64_t position) {
    if (position < previous)
        line_error(in, "has position " + std::to_string(position) + ", below the position " +
                           std::to_string(previous) + " of the line before; the file must be sorted by position " +
                           positions_falling_back);
}

// The caller keeps width between calls, starting at 0 for "not yet known". The first data line
// sets it: after a line of 4 fields, one of 5 stops the run. Callers skip blank lines first, so n
// is at least 1.
void check_width(const line_reader& in, std::size_t& width, std::size_t n) {
    if (width == 0) width = n;
    if (n != width)
        line_error(in, "has " + std::to_string(n) + " fields, but its first data line has " + std::to_string(width));
}

// Called when a reader has met a position beyond the region and is about to stop reading. It
// consumes lines up to the next one that is not blank and checks that one alone, so a later fall
// in position goes unnoticed. Returns false when no such line is left.
bool check_next_sorted(line_reader& in, std::size_t field, int64_t position) {
    std::string_view line, f;
    while (in.next(line)) {
        if (is_blank_line(line)) continue;
        field_cursor c(line);
        for (std::size_t i = 0; c.next(f); ++i) {
            int64_t next = 0;
            if (i == field) {
                // A field that does not parse as a position, or a line too short to have it,
                // raises no error here.
                if (parse_position(f, next)) check_sorted(in, position, next);
                break;
            }
        }
        return true;
    }
    return false;
}

// The valid characters come first, then two phrases that bad_codes fits into "must be 0 or 1, so
// the reference panel must be phased".
const code_rules reference_codes = {"01", "0 or 1", "the reference panel"};
const code_rules study_codes = {"019", "0 or 1 (9 reads as 1)", "the study haplotypes"};

// The codes must span 2n - 1 characters, with separators at the odd offsets. For n = 3 it looks at
// offsets 1 and 3 and returns 6 if both are fine. The result counts from the first code, so the
// caller adds that code's place in the line.
std::size_t first_bad_separator(const char* codes, std::size_t n) {
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (not_a_separator(codes[2 * k + 1])) return 2 * k + 1;
    return 2 * n;
}

// The fields must be views into line itself, since their addresses are compared. In "a  b" the
// second field is expected at offset 2 but starts at 3, so 2 is returned, the second blank.
std::size_t leading_fault(std::string_view line, const std::string_view (&f)[5], std::size_t first_code) {
    const char* at = line.data();
    const char* end = line.data() + line.size();
    for (const std::string_view& field : f) {
        // The field starts later: what lies before it is one more separator.
        if (field.data() != at) return static_cast<std::size_t>(at - line.data());
        at += field.size();
        // The line ends with this field, so there is no separator to read. Returning first_code,
        // which is not below itself, sends the caller to bad_codes rather than leading_error.
        if (at == end) return first_code;
        if (not_a_separator(*at)) return static_cast<std::size_t>(at - line.data());
        ++at;
    }
    return std::string_view::npos;
}

namespace {

// How many fields of `line` start before `offset`.
std::size_t fields_before(std::string_view line, std::size_t offset) {
    field_cursor columns(line);
    std::string_view f;
    std::size_t before = 0;
    while (columns.next(f) && f.data() < line.data() + offset) ++before;
    return before;
}

// "between columns 3 and 4", "before column 1", "after column 125".
std::string between_columns(std::string_view line, std::size_t offset) {
    const std::size_t before = fields_before(line, offset);
    if (before == 0) return "before column 1";
    // Nothing but separators from here on means there is no column to the right to name.
    field_cursor rest(line.substr(offset));
    if (rest.count_rest() == 0) return "after column " + std::to_string(before);
    return "between columns " + std::to_string(before) + " and " + std::to_string(before + 1);
}

// A separator that is not a blank or a tab, where fields are separated by
// blanks or tabs only.
[[noreturn]] void separator_error(const line_reader& in, std::string_view line, std::size_t offset) {
    line_error(in, "has the character " + shown_byte(line[offset]) + " " + between_columns(line, offset) +
                       " (character " + std::to_string(offset + 1) + "): fields are separated by blanks or tabs only");
}

}  // namespace

void leading_error(const line_reader& in, std::string_view line, std::size_t offset) {
    const char c = line[offset];
    if (not_a_separator(c)) separator_error(in, line, offset);
    // Other characters have left through separator_error, so c is a blank or a tab.
    const std::string what = c == ' ' ? "a blank" : "a tab";
    const std::string rule =
        ": codes are read by their place in the line, so a line starts with its first field and fields are "
        "separated by exactly one blank or tab";
    if (offset == 0) line_error(in, "starts with " + what + " (character 1) before its first field" + rule);
    line_error(in, "has two separators " + between_columns(line, offset) + " (the second, " + what +
                       ", at character " + std::to_string(offset + 1) + ")" + rule);
}

// Starts just past the last code. Blanks and tabs may follow it; anything else, such as a surplus
// code, is returned as the fault.
std::size_t trailing_fault(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (!not_a_separator(line[i])) continue;
        // A carriage return as the very last character is half of a CRLF line end, not data.
        if (line[i] == '\r' && i + 1 == line.size()) break;
        return i;
    }
    return std::string_view::npos;
}

namespace {

// Bytes 0xC2 0xA0, UTF-8's non-breaking space, or 0xA0 after an ASCII byte,
// Latin-1's, at `i`.
bool non_breaking_space_at(std::string_view line, std::size_t i) {
    // Where char is signed, a byte such as 0xC2 would be negative and never equal the constant.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(line[k]); };
    if (byte(i) == 0xC2) return i + 1 < line.size() && byte(i + 1) == 0xA0;
    // After a byte of 0x80 or more, 0xA0 can be the tail of a UTF-8 letter, such as 0xC3 0xA0 for
    // à, and is not reported.
    return byte(i) == 0xA0 && (i == 0 || byte(i - 1) < 0x80);
}

}  // namespace

// Looks from the start of the line to the end of the last leading field, or of the last field
// there is, separators in between included.
std::size_t leading_stray_byte(std::string_view line, std::size_t leading) {
    field_cursor c(line);
    std::string_view f;
    std::size_t end = 0;
    for (std::size_t k = 0; k < leading && c.next(f); ++k)
        end = static_cast<std::size_t>(f.data() - line.data()) + f.size();
    for (std::size_t i = 0; i < end; ++i) {
        const char b = line[i];
        // Where char is signed, bytes from 0x80 up are negative; b >= 0 keeps them from passing as
        // control characters.
        if (((b >= 0 && b < ' ') || b == 0x7f) && b != '\t') return i;
        if (non_breaking_space_at(line, i)) return i;
    }
    return std::string_view::npos;
}

void stray_byte_error(const line_reader& in, std::string_view line, std::size_t offset) {
    if (is_blank_char(line[offset])) separator_error(in, line, offset);
    // The offset is raised by one so that a field starting with the stray byte itself is counted.
    const std::string where = " in column " + std::to_string(fields_before(line, offset + 1)) + " (character " +
                              std::to_string(offset + 1) + "): ";
    if (non_breaking_space_at(line, offset))
        line_error(in, "has a non-breaking space" + where +
                           "fields are separated by blanks or tabs only, and a non-breaking space is neither, so it "
                           "joins the fields on each side of it into one");
    line_error(in, "has the byte " + shown_byte(line[offset]) + where +
                       "the leading fields (id, rsid, position, a0, a1) hold printable characters only");
}

// Callers know only that something is wrong near offset. The causes are tried in a fixed order: a
// stray byte in the leading fields, a field that is no code, too few codes, too many, a wrong
// separator, and last whatever stands at offset. That offset is used only in the last two, once
// every field has proved to be a code.
void bad_codes(const line_reader& in, std::string_view line, std::size_t leading, std::size_t n_codes,
               const code_rules& rules, std::size_t offset, int64_t position) {
    const std::string start = "Encountered unexpected allele (";
    const std::string at = ") at position " + std::to_string(position) + " (line " + std::to_string(in.line_number());
    const std::string file = " of the file [" + in.path() + "])";
    // A code written as more than one character (an unphased 0*, a missing
    // ?, 0/1) would otherwise be shown as the one character found at the
    // code's offset: often the blank after it.
    if (const std::size_t b = leading_stray_byte(line, leading); b != std::string_view::npos)
        stray_byte_error(in, line, b);
    field_cursor c(line);
    std::string_view f;
    std::size_t fields = 0;
    while (c.next(f)) {
        ++fields;
        if (fields <= leading) continue;
        if (f.size() != 1 || rules.valid.find(f[0]) == std::string_view::npos) {
            // Codes joined by | (a VCF's phased pairs): every other
            // character a code, the others |.
            bool joined = f.size() > 1 && f.size() % 2 == 1;
            // "0|1" has odd length with codes at 0 and 2 and | at 1, so it counts as joined; "01"
            // has even length and does not.
            for (std::size_t i = 0; joined && i < f.size(); ++i)
                joined = i % 2 == 0 ? rules.valid.find(f[i]) != std::string_view::npos : f[i] == '|';
            stop(start + textio::printable(f, 20) + at + ", column " + std::to_string(fields) + file +
                 (joined ? std::string(": codes are separated by one blank or tab, not by |; a haplotype code must "
                                       "be ") + rules.words
                         : std::string(": a haplotype code must be ") + rules.words + ", so " + rules.panel +
                               " must be phased with no missing calls"));
        }
    }
    // A line with no field past the leading ones gives 0 instead of wrapping below zero.
    const std::size_t codes = fields > leading ? fields - leading : 0;
    if (codes < n_codes)
        stop(start + "end of line" + at + ", column " + std::to_string(leading + codes + 1) + file + ": the line has " +
             std::to_string(codes) + (codes == 1 ? " haplotype code" : " haplotype codes") +
             ", the file's first line has " + std::to_string(n_codes));
    if (codes > n_codes)
        line_error(in, "has more than the " + std::to_string(n_codes) + " haplotype codes of the file's first line");
    // Every code is in place as a field. A separator that splits fields but
    // is not a blank or a tab:
    if (offset < line.size() && is_blank_char(line[offset]) && not_a_separator(line[offset]))
        separator_error(in, line, offset);
    // Otherwise the separators are not one character each, so the code's
    // offset holds something else.
    const std::string shown = offset < line.size() ? shown_byte(line[offset]) : std::string("end of line");
    stop(start + shown + at + ", character " + std::to_string(offset + 1) + file +
         ": codes are read by their place in the line, so the fields must be separated by exactly one blank or tab");
}

void read_labels(const line_reader& in, std::string& a0, std::string& a1) {
    // This must precede the upper-casing below, after which "a" and "A" would be equal and the
    // clash invisible.
    if (differ_only_in_case(a0, a1))
        line_error(in, "has the allele labels [" + textio::printable(a0) + "] and [" + textio::printable(a1) +
                           "], which differ only in case: labels are read in upper case, so they name one allele");
    // Both labels are changed in place; ambiguous() matches upper-case letters only.
    a0 = upper_case(std::move(a0));
    a1 = upper_case(std::move(a1));
}

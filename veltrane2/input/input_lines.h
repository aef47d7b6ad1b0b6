// Line-by-line reading of one table-like input file with checked fields.
// Every line is split into white-space-separated fields (views into the
// input buffer, no copies); numbers are converted from whole fields only, so
// a damaged line is reported with the file and its line number instead of
// sliding into the next line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fields.hpp"
#include "line_reader.hpp"
#include "path_checks.hpp"

class data;

class input_lines {
public:
    // `what` names the file in messages, e.g. "genetic map file".
    input_lines(data& run, std::string what);

    // Opens the file (gzip by name); false when it cannot be opened. A file
    // that cannot be read to its end throws textio::read_failure, which the
    // entry point reports (read_failure_message).
    bool open(const std::string& name);
    const std::string& name() const { return input_.path(); }
    const std::string& what() const { return what_; }

    // The next line, blank or not; false at the end of the file.
    bool next_any();
    // The next line that holds at least one field; false at the end.
    bool next();

    long line_number() const { return input_.line_number(); }
    // The reader underneath, for reading on without splitting lines.
    textio::line_reader& reader() { return input_; }
    std::string_view text() const { return text_; }
    std::size_t size() const { return fields_.size(); }
    std::string_view field(std::size_t i) const { return fields_[i]; }
    std::string text_field(std::size_t i) const { return std::string(fields_[i]); }

    // Ends the run unless the line has exactly `n` fields (the count of the
    // file's first line).
    void expect_fields(std::size_t n) const;
    // Field i as a whole number / a finite number; ends the run otherwise.
    long whole_number(std::size_t i) const;
    double number(std::size_t i) const;

private:
    [[noreturn]] void not_a_number(std::size_t i, const char* kind) const;

    data& run_;
    std::string what_;
    textio::line_reader input_;
    std::string_view text_;
    std::vector<std::string_view> fields_;
};

// Whole-field conversions of veltrane2's input numbers: false unless the
// entire field is the number; reals in the plain decimal form.
inline bool parse_whole_number(std::string_view field, long& value) { return textio::parse_whole(field, value); }
inline bool parse_number(std::string_view field, double& value) {
    return textio::parse_real(field, value, textio::real_syntax::decimal);
}

// The message that refuses an input file whose content is not one of the
// program's text formats (see paths::content_of): a VCF or BCF file, which
// the conversion recipes turn into those formats, or gzip data under a name
// that would be read as text. `given_as` says how the file came in: its
// option ("-g"), or what its reader calls it ("the Panel 2 genotypes file").
// `regular_file` is false for a pipe, which cannot be renamed.
std::string foreign_input_refusal(const std::string& name, const std::string& given_as,
                                  paths::foreign_content kind, bool regular_file = true);

// Makes `input` end the run with that message when its first bytes are not
// text (a VCF, BCF, gzip data under a name without ".gz", bzip2 data), or
// are a text whose lines end in a carriage return alone.
void refuse_foreign_content(data& run, textio::line_reader& input, const std::string& given_as);

// The message of a file that opened but could not be read to its end.
std::string read_failure_message(const textio::read_failure& failure);

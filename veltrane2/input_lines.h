// Line-by-line reading of one table-like input file with checked fields.
// Every line is split into white-space-separated fields (views into the
// input buffer, no copies); numbers are converted from whole fields only, so
// a damaged line is reported with the file and its line number instead of
// sliding into the next line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text_input.h"

class data;

class input_lines {
public:
    // `what` names the file in messages, e.g. "genetic map file".
    input_lines(data& run, std::string what);

    // Opens the file (gzip by name); false when it cannot be opened.
    bool open(const std::string& name);
    const std::string& name() const { return input_.name(); }

    // The next line, blank or not; false at the end of the file.
    bool next_any();
    // The next line that holds at least one field; false at the end.
    bool next();

    long line_number() const { return line_number_; }
    std::string_view text() const { return {text_, length_}; }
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
    text_input input_;
    const char* text_ = nullptr;
    std::size_t length_ = 0;
    long line_number_ = 0;
    std::vector<std::string_view> fields_;
};

// Splits `line` at white space (blank, tab, carriage return, vertical tab,
// form feed) into `fields`.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);
// Whole-field conversions: false unless the entire field is the number.
bool parse_whole_number(std::string_view field, long& value);
bool parse_number(std::string_view field, double& value);

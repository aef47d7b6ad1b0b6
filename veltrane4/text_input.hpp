// Reading text files line by line, plain or gzip-compressed (chosen by the
// ".gz" suffix), and pointer-based scanning of white-space separated fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct gzFile_s* gzFile;

// True when `name` has at least four characters and ends in ".gz".
bool is_gzipped(const std::string& name);

class line_reader {
public:
    line_reader() = default;
    ~line_reader();
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // Opens `path` (gzip when is_gzipped). False when it cannot be opened
    // as a readable file (missing, a directory, no permission).
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0 || gz_ != nullptr; }
    // The next line without its line end; false at the end of the file. The
    // view stays valid until the next call. A read error ends the run.
    bool next(std::string_view& line);
    void close();
    const std::string& path() const { return path_; }
    // 1-based number of the last line returned by next.
    long line_number() const { return line_number_; }

private:
    long read_some(char* dst, std::size_t n);

    std::string path_;
    int fd_ = -1;
    gzFile gz_ = nullptr;
    std::unique_ptr<char[]> buf_;  // not zero-filled: pages are touched only when read into
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    long line_number_ = 0;
};

// Walks the white-space separated fields of one line.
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

inline bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_blank_line(std::string_view line);

// Longest valid prefix as the C library reads it, 0 when there is none.
int64_t parse_int64(std::string_view field);

// Whole-field conversions: false unless the entire field is the number.
// parse_whole takes an optional sign and decimal digits that fit 64 bits;
// parse_position only digits; parse_real a finite number as strtod reads it.
bool parse_whole(std::string_view field, int64_t& value);
bool parse_position(std::string_view field, int64_t& value);
bool parse_real(std::string_view field, double& value);

// A byte as a message shows it: itself when printable, else "\xHH".
std::string shown_byte(char c);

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
void check_next_sorted(line_reader& in, std::size_t field, int64_t position);
// Ends the run with "Encountered unexpected allele (" + shown + ")", the
// position and the line.
[[noreturn]] void unexpected_allele(const line_reader& in, const std::string& shown, int64_t position);
// Ends the run unless the line has `n` fields; `width` is the field count of
// the file's first data line (0 until that line is seen, which sets it).
void check_width(const line_reader& in, std::size_t& width, std::size_t n);

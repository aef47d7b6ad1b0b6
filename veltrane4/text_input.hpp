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

private:
    long read_some(char* dst, std::size_t n);

    std::string path_;
    int fd_ = -1;
    gzFile gz_ = nullptr;
    std::unique_ptr<char[]> buf_;  // not zero-filled: pages are touched only when read into
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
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
double parse_double(std::string_view field);

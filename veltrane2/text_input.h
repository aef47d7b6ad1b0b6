// The one input layer of veltrane2: every input file is read line by line
// through it, through a gzip decompressor exactly when its name ends in ".gz"
// (is_gzipped), as plain bytes otherwise. Lines come out as views into an
// internal buffer, so readers can scan them with pointers without a copy.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

// A ".gz" input whose content is not gzip data or is damaged. The message
// starts with "ERROR: " and names the file.
class input_error : public std::runtime_error {
public:
    explicit input_error(const std::string& message) : std::runtime_error(message) {}
};

class text_input {
public:
    text_input() = default;
    ~text_input();
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;

    // Opens `name` (closing any file already open). False when the file
    // cannot be opened; throws input_error when a ".gz" name holds no gzip
    // data.
    bool open(const std::string& name);
    bool is_open() const { return plain_ != nullptr || packed_ != nullptr; }
    void close();
    const std::string& name() const { return name_; }

    // The next line without its line end, as [text, text + length); valid
    // until the next call. False at the end of the file. Throws input_error
    // on damaged gzip data.
    bool next_line(const char*& text, std::size_t& length);
    // The same, copied into `line`.
    bool next_line(std::string& line);

private:
    // Reads more bytes after the unread part of the buffer; false at the end.
    bool fill();
    [[noreturn]] void damaged(const std::string& detail) const;

    std::string name_;
    std::FILE* plain_ = nullptr;
    gzFile packed_ = nullptr;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // one past the last byte read
    bool at_end_ = false;
};

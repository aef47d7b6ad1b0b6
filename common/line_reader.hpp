// Buffered line-by-line reading of plain and gzip-compressed text files, the
// one input layer of veltrane2 and veltrane4. Decompression is chosen by the
// file name alone (is_gzipped); a ".gz" name whose content is not gzip data,
// damaged gzip data and a gzip stream cut short are all read failures that
// name the file. Each program turns a failure into its own message.
//
// The first bytes read are looked at as the start-up check looks at a file
// (paths::classify_stream): a VCF or BCF, gzip data under a name without
// ".gz" or bzip2 data arriving through a pipe are told apart from text as
// they are read, since a pipe cannot be looked at before. In text (as
// decompressed), a byte-order mark at the start is dropped, and lines that
// end in a carriage return alone are told (paths::cr_line_ends), so that no
// reader needs a rule of its own for either.
#pragma once

#include "gzip_reader.hpp"
#include "path_checks.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace textio {

// True when `name` is longer than ".gz" and ends in those three characters
// (upper case does not count).
bool is_gzipped(const std::string& name);

// A file that opened but could not be read to its end.
class read_failure : public std::runtime_error {
public:
    enum kind {
        not_gzip,   // a ".gz" name over content that is not gzip data
        damaged,    // gzip data that do not decompress
        truncated,  // a gzip stream that ends before its trailer
        io,         // the operating system's read failed
    };
    read_failure(kind what, std::string path, std::string detail);
    kind what_failed() const { return what_; }
    const std::string& path() const { return path_; }
    // Says what went wrong, without the file name: "it is not in gzip
    // format", "the gzip data end before the end of the stream", ...
    const std::string& detail() const { return detail_; }

private:
    kind what_;
    std::string path_;
    std::string detail_;
};

// Called with every read failure before it is thrown; a program passes one
// that ends its run with its own message. When it returns (or there is
// none), the failure is thrown.
using failure_handler = void (*)(const read_failure&);

class line_reader {
public:
    explicit line_reader(failure_handler on_failure = nullptr) : on_failure_(on_failure) {}
    ~line_reader();
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // Opens `path` (closing any file already open). False when it cannot be
    // opened as a readable file (missing, a directory, no permission), and
    // open_failure() then says why. An empty file is an empty input under any
    // name; a ".gz" name over other content that is not gzip data is a read
    // failure here.
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0 || gz_.is_open(); }
    void close();
    const std::string& path() const { return path_; }
    // Why the last open() failed, in the system's words ("No such file or
    // directory", "Permission denied", "Is a directory").
    const std::string& open_failure() const { return open_failure_; }
    // Whether the open file is a regular file (not a pipe, a terminal, ...).
    bool regular_file() const { return regular_; }

    // What the first bytes read say the input holds, where that is not text
    // (or is text whose lines end in CR alone): none until the first call of
    // next(), and for text. The first next() reads as many bytes as it takes
    // to tell (up to the first line feed, and more for compressed data, at
    // most paths::max_head_bytes). Under a ".gz" name the decompressed bytes
    // are looked at.
    paths::foreign_content content() const { return content_; }
    // Called once, before the first line is returned, when content() is not
    // none; a program passes one that ends its run with the message its
    // start-up check gives such a file. When it returns (or there is none),
    // the bytes are read as lines all the same.
    void on_foreign_content(std::function<void(paths::foreign_content)> handler) {
        on_foreign_ = std::move(handler);
    }

    // The next line without its line end ('\n'; a last line without one
    // counts); false at the end of the file. The view stays valid until the
    // next call.
    bool next(std::string_view& line);
    // The same, copied into `line`.
    bool next(std::string& line);
    // 1-based number of the last line returned by next.
    long line_number() const { return line_number_; }
    // Reads past blank lines: true, with line_number() at it, when a line
    // holding a field follows; false when only blank lines (or none) are left.
    bool more_data();

private:
    std::size_t read_some(char* to, std::size_t n);
    // Reads once more after the bytes held (end of file sets eof_).
    void fill();
    // The first reads of a file: enough bytes to set content_.
    void read_head();
    [[noreturn]] void fail(read_failure::kind what, const std::string& detail) const;

    failure_handler on_failure_;
    std::function<void(paths::foreign_content)> on_foreign_;
    std::string path_;
    std::string open_failure_;
    bool regular_ = false;
    bool head_read_ = false;
    paths::foreign_content content_ = paths::foreign_content::none;
    int fd_ = -1;
    gzip_reader gz_;
    std::unique_ptr<char[]> buf_;  // not zero-filled: pages are touched only when read into
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    long line_number_ = 0;
};

}  // namespace textio

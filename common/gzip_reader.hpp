// Decompressed reading of a gzip file through zlib, with the ways it can fail
// told apart: the gzip input of the three programs (veltrane2's and
// veltrane4's line reader, corvisk's input streams). Several members in a row
// read as one stream; bytes after the last member that do not start another
// one are ignored, as gzip itself does.
#pragma once

#include <cstddef>
#include <string>

typedef struct gzFile_s* gzFile;

namespace textio {

class gzip_reader {
public:
    enum status {
        ok,
        not_gzip,   // the file's bytes are not gzip data
        damaged,    // gzip data that do not decompress
        truncated,  // a gzip stream that ends before its trailer
    };

    gzip_reader() = default;
    ~gzip_reader() { close(); }
    gzip_reader(const gzip_reader&) = delete;
    gzip_reader& operator=(const gzip_reader&) = delete;

    // Takes over the open descriptor `fd` (closed by close(), also when this
    // fails). False when zlib cannot start; otherwise failure() is ok, or
    // not_gzip when the file holds bytes that are not gzip data. An empty file
    // reads as empty.
    bool open(int fd);
    bool is_open() const { return gz_ != nullptr; }
    void close();

    // Up to `n` decompressed bytes into `to`; 0 at the end of the data and on
    // a failure, which failure() and detail() then describe.
    std::size_t read(char* to, std::size_t n);
    status failure() const { return failure_; }
    // What went wrong, without the file name ("it is not in gzip format", ...).
    const std::string& detail() const { return detail_; }

private:
    std::size_t fail(status what, std::string detail);

    gzFile gz_ = nullptr;
    status failure_ = ok;
    std::string detail_;
};

}  // namespace textio

// Buffered output files, plain or gzip-compressed, whose every write and the
// final close are checked, and fast exact number formatting for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct gzFile_s* gzFile;

class out_file {
public:
    out_file() = default;
    ~out_file();  // closes without checks (only reached on an error path)
    out_file(const out_file&) = delete;
    out_file& operator=(const out_file&) = delete;

    // Creates or truncates `path`; with `gz` the content goes through a gzip
    // compressor at the library's default level. A failure ends the run.
    void open(const std::string& path, bool gz);
    // Room for at least `n` more bytes; write them at the returned pointer,
    // then call commit with the end of what was written.
    char* reserve(std::size_t n) {
        if (capacity_ - used_ < n) make_room(n);
        return buf_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
    void write(std::string_view text) {
        char* p = reserve(text.size());
        text.copy(p, text.size());
        commit(p + text.size());
    }
    // Flushes and closes; a failed write or close ends the run.
    void close();

private:
    void make_room(std::size_t n);
    void flush();

    std::string path_;
    int fd_ = -1;
    gzFile gz_ = nullptr;
    std::unique_ptr<char[]> buf_;  // not zero-filled
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// Writes `v` in decimal at p and returns the end.
char* put_int(char* p, int64_t v);
// Writes `x` in fixed notation with three decimals, the bytes that printf
// "%.3f" gives; at most 32 bytes for values of magnitude below 1e20.
char* put_fixed3(char* p, double x);

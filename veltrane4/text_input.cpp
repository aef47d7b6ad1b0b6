#include "text_input.hpp"

#include "error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t kChunk = 1 << 18;
}

bool is_gzipped(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

line_reader::~line_reader() { close(); }

bool line_reader::open(const std::string& path) {
    close();
    path_ = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (is_gzipped(path)) {
        gz_ = gzdopen(fd, "rb");
        if (!gz_) {
            ::close(fd);
            return false;
        }
        gzbuffer(gz_, 1 << 18);
    } else {
        fd_ = fd;
    }
    if (capacity_ < 2 * kChunk) {
        buf_.reset(new char[2 * kChunk]);
        capacity_ = 2 * kChunk;
    }
    begin_ = end_ = 0;
    eof_ = false;
    return true;
}

void line_reader::close() {
    if (gz_) gzclose(gz_);
    if (fd_ >= 0) ::close(fd_);
    gz_ = nullptr;
    fd_ = -1;
}

long line_reader::read_some(char* dst, std::size_t n) {
    if (gz_) {
        int got = gzread(gz_, dst, static_cast<unsigned>(n));
        int err = Z_OK;
        const char* msg = gzerror(gz_, &err);
        if (got < 0 || (err != Z_OK && err != Z_STREAM_END))
            stop("ERROR : cannot read the file [" + path_ + "]: " + (msg ? msg : "read error"));
        return got;
    }
    for (;;) {
        ssize_t got = ::read(fd_, dst, n);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        stop("ERROR : cannot read the file [" + path_ + "]: " + std::strerror(errno));
    }
}

bool line_reader::next(std::string_view& line) {
    if (!is_open()) return false;
    for (;;) {
        const char* start = buf_.get() + begin_;
        const void* nl = std::memchr(start, '\n', end_ - begin_);
        if (nl) {
            std::size_t len = static_cast<const char*>(nl) - start;
            line = std::string_view(start, len);
            begin_ += len + 1;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(start, end_ - begin_);
            begin_ = end_;
            return true;
        }
        // Keep the partial line, then read more after it.
        std::size_t rest = end_ - begin_;
        if (begin_ > 0) {
            std::memmove(buf_.get(), start, rest);
            begin_ = 0;
            end_ = rest;
        }
        if (capacity_ - end_ < kChunk) {
            std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
            std::memcpy(bigger.get(), buf_.get(), end_);
            buf_ = std::move(bigger);
            capacity_ *= 2;
        }
        long got = read_some(buf_.get() + end_, capacity_ - end_);
        if (got == 0) eof_ = true;
        end_ += static_cast<std::size_t>(got);
    }
}

bool field_cursor::next(std::string_view& field) {
    while (p_ < e_ && is_blank_char(*p_)) ++p_;
    if (p_ == e_) return false;
    const char* s = p_;
    while (p_ < e_ && !is_blank_char(*p_)) ++p_;
    field = std::string_view(s, p_ - s);
    return true;
}

std::size_t field_cursor::count_rest() {
    std::size_t n = 0;
    std::string_view f;
    while (next(f)) ++n;
    return n;
}

bool is_blank_line(std::string_view line) {
    for (char c : line)
        if (!is_blank_char(c)) return false;
    return true;
}

int64_t parse_int64(std::string_view field) {
    std::size_t i = 0;
    bool neg = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) neg = field[i++] == '-';
    uint64_t v = 0;
    bool overflow = false;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        if (v > (static_cast<uint64_t>(INT64_MAX) - 9) / 10) overflow = true;
        if (!overflow) v = v * 10 + static_cast<uint64_t>(field[i] - '0');
    }
    if (overflow) return neg ? INT64_MIN : INT64_MAX;
    return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

double parse_double(std::string_view field) {
    char local[64];
    std::string heap;
    const char* s;
    if (field.size() < sizeof local) {
        std::memcpy(local, field.data(), field.size());
        local[field.size()] = '\0';
        s = local;
    } else {
        heap.assign(field);
        s = heap.c_str();
    }
    return std::strtod(s, nullptr);
}

#include "text_input.hpp"

#include "error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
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
    line_number_ = 0;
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
            ++line_number_;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(start, end_ - begin_);
            begin_ = end_;
            ++line_number_;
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

bool parse_whole(std::string_view field, int64_t& value) {
    std::size_t i = 0;
    const bool neg = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) i = 1;
    if (i == field.size()) return false;
    uint64_t v = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return false;
        if (v > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(c - '0')) / 10) return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    value = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

bool parse_position(std::string_view field, int64_t& value) {
    return !field.empty() && field[0] >= '0' && field[0] <= '9' && parse_whole(field, value);
}

bool parse_real(std::string_view field, double& value) {
    if (field.empty() || is_blank_char(field[0])) return false;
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
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end != s + field.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string shown_byte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    const char* hex = "0123456789abcdef";
    return std::string("\\x") + hex[u >> 4] + hex[u & 15];
}

std::string where(const line_reader& in) {
    return "line " + std::to_string(in.line_number()) + " of the file [" + in.path() + "]";
}

void line_error(const line_reader& in, const std::string& text) { stop("ERROR : " + where(in) + " " + text); }

void field_error(const line_reader& in, std::size_t index, std::string_view field, const char* kind) {
    stop("ERROR : field " + std::to_string(index + 1) + " on " + where(in) + " is [" + std::string(field) +
         "], which is not " + kind);
}

void check_sorted(const line_reader& in, int64_t previous, int64_t position) {
    if (position < previous)
        line_error(in, "has position " + std::to_string(position) + ", below the position " +
                           std::to_string(previous) + " of the line before; the file must be sorted by position");
}

void check_width(const line_reader& in, std::size_t& width, std::size_t n) {
    if (width == 0) width = n;
    if (n != width)
        line_error(in, "has " + std::to_string(n) + " fields, but its first data line has " + std::to_string(width));
}

void check_next_sorted(line_reader& in, std::size_t field, int64_t position) {
    std::string_view line, f;
    while (in.next(line)) {
        if (is_blank_line(line)) continue;
        field_cursor c(line);
        for (std::size_t i = 0; c.next(f); ++i) {
            int64_t next = 0;
            if (i == field) {
                if (parse_position(f, next)) check_sorted(in, position, next);
                break;
            }
        }
        return;
    }
}

void unexpected_allele(const line_reader& in, const std::string& shown, int64_t position) {
    stop("Encountered unexpected allele (" + shown + ") at position " + std::to_string(position) + " (" + where(in) +
         ")");
}

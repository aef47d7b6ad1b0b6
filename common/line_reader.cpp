#include "line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace textio {

namespace {
constexpr std::size_t chunk = 1 << 18;
}

bool is_gzipped(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

read_failure::read_failure(kind what, std::string path, std::string detail)
    : std::runtime_error("cannot read the file [" + path + "]: " + detail),
      what_(what),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

line_reader::~line_reader() { close(); }

void line_reader::fail(read_failure::kind what, const std::string& detail) const {
    const read_failure failure(what, path_, detail);
    if (on_failure_ != nullptr) on_failure_(failure);
    throw failure;
}

bool line_reader::open(const std::string& path) {
    close();
    path_ = path;
    begin_ = end_ = 0;
    eof_ = false;
    line_number_ = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (capacity_ < 2 * chunk) {
        buf_.reset(new char[2 * chunk]);
        capacity_ = 2 * chunk;
    }
    if (!is_gzipped(path)) {
        fd_ = fd;
        return true;
    }
    gz_ = gzdopen(fd, "rb");
    if (gz_ == nullptr) {
        ::close(fd);
        return false;
    }
    gzbuffer(gz_, 1 << 18);
    // zlib would pass bytes that are not gzip data through unchanged; under a
    // ".gz" name they are an error. An empty file is an empty input.
    if (gzdirect(gz_) == 1) {
        if (gzgetc(gz_) != -1) fail(read_failure::not_gzip, "it is not in gzip format");
        gzclearerr(gz_);
    }
    return true;
}

void line_reader::close() {
    if (gz_ != nullptr) gzclose(gz_);
    if (fd_ >= 0) ::close(fd_);
    gz_ = nullptr;
    fd_ = -1;
}

std::size_t line_reader::read_some(char* to, std::size_t n) {
    if (gz_ != nullptr) {
        const int got = gzread(gz_, to, static_cast<unsigned>(n));
        int code = Z_OK;
        const char* message = gzerror(gz_, &code);
        // zlib reports a stream cut short as Z_BUF_ERROR once its input ends.
        if (code == Z_BUF_ERROR) fail(read_failure::truncated, "the gzip data end before the end of the stream");
        if (got < 0 || (code != Z_OK && code != Z_STREAM_END))
            fail(read_failure::damaged,
                 std::string("the gzip data are damaged (") + (message != nullptr ? message : "read error") + ")");
        return static_cast<std::size_t>(got);
    }
    for (;;) {
        const ssize_t got = ::read(fd_, to, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) fail(read_failure::io, std::strerror(errno));
    }
}

bool line_reader::next(std::string_view& line) {
    if (!is_open()) return false;
    for (;;) {
        const char* start = buf_.get() + begin_;
        const void* newline = std::memchr(start, '\n', end_ - begin_);
        if (newline != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            line = std::string_view(start, length);
            begin_ += length + 1;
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
        // Keep the partial line at the front, then read more after it; grow
        // when one line fills most of the buffer.
        const std::size_t rest = end_ - begin_;
        if (begin_ > 0) {
            std::memmove(buf_.get(), start, rest);
            begin_ = 0;
            end_ = rest;
        }
        if (capacity_ - end_ < chunk) {
            std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
            std::memcpy(bigger.get(), buf_.get(), end_);
            buf_ = std::move(bigger);
            capacity_ *= 2;
        }
        const std::size_t got = read_some(buf_.get() + end_, capacity_ - end_);
        if (got == 0) eof_ = true;
        end_ += got;
    }
}

bool line_reader::next(std::string& line) {
    std::string_view view;
    if (!next(view)) return false;
    line.assign(view);
    return true;
}

}  // namespace textio

/*
 * Collects output bytes in one memory buffer and passes them to a plain descriptor or a gzip
 * stream when room runs out or the file is closed. After a successful open exactly one of gz_ and
 * fd_ holds the file, and flush, close and the destructor choose their route by it. The last bytes
 * reach the file only through close, because the destructor does not flush.
 */
#include "text_output.hpp"

#include "error.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr std::size_t kBuffer = 1 << 20;
}

out_file::~out_file() {
    if (gz_) gzclose(gz_);
    if (fd_ >= 0) ::close(fd_);
}

void out_file::open(const std::string& path, bool gz) {
    path_ = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) stop("ERROR : cannot create the output file [" + path + "]: " + std::strerror(errno));
    if (gz) {
        // On success the gzip stream takes over the descriptor, so fd_ stays -1 and gzclose closes
        // both.
        gz_ = gzdopen(fd, "wb");
        if (!gz_) {
            ::close(fd);
            stop("ERROR : cannot create the output file [" + path + "]");
        }
        gzbuffer(gz_, 1 << 18);
    } else {
        fd_ = fd;
    }
    buf_.reset(new char[kBuffer]);
    capacity_ = kBuffer;
    used_ = 0;
}

void out_file::make_room(std::size_t n) {
    // Emptying the buffer first lets it be replaced without copying; pointers from an earlier
    // reserve are invalid afterwards.
    flush();
    if (capacity_ < n) {
        buf_.reset(new char[n]);
        capacity_ = n;
    }
}

void out_file::flush() {
    const char* p = buf_.get();
    std::size_t left = used_;
    used_ = 0;
    if (gz_) {
        while (left > 0) {
            // gzwrite takes an unsigned length and returns an int; pieces of at most 2^30 bytes
            // fit both.
            unsigned part = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
            if (gzwrite(gz_, p, part) != static_cast<int>(part)) {
                int err = 0;
                const char* msg = gzerror(gz_, &err);
                stop("ERROR : cannot write the output file [" + path_ + "]: " + (msg ? msg : "write error"));
            }
            p += part;
            left -= part;
        }
        return;
    }
    while (left > 0) {
        // A write may take only part of the bytes, so the loop goes on with the rest.
        ssize_t w = ::write(fd_, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            stop("ERROR : cannot write the output file [" + path_ + "]: " + std::strerror(errno));
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
}

void out_file::close() {
    if (!gz_ && fd_ < 0) return;
    flush();
    if (gz_) {
        int rc = gzclose(gz_);
        gz_ = nullptr;
        if (rc != Z_OK) stop("ERROR : cannot write the output file [" + path_ + "]");
    } else {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) stop("ERROR : cannot write the output file [" + path_ + "]: " + std::strerror(errno));
    }
    buf_.reset();
    capacity_ = 0;
}

char* put_int(char* p, int64_t v) {
    char tmp[24];
    int n = 0;
    // Negating as unsigned also works for the lowest int64_t, whose magnitude 2^63 has no signed
    // form.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *p++ = '-';
    while (n) *p++ = tmp[--n];
    return p;
}

char* put_fixed3(char* p, double x) {
    // Fast path for ordinary non-negative values. x * 1000 is within 1e-9 of
    // the exact product there, so the rounding is decided exactly unless the
    // fraction lies next to one half; those (and everything else) go to the C
    // library, which rounds the exact binary value.
    if (x >= 0.0 && !std::signbit(x) && x < 1e12) {
        double y = x * 1000.0;
        double k = std::floor(y);
        double f = y - k;
        if (std::fabs(f - 0.5) > 1e-6) {
            // Rounding before the split lets a carry reach the whole part: 1.9996 gives k = 1999,
            // f = 0.6, r = 2000, hence "2.000".
            uint64_t r = static_cast<uint64_t>(k) + (f > 0.5 ? 1 : 0);
            p = put_int(p, static_cast<int64_t>(r / 1000));
            unsigned frac = static_cast<unsigned>(r % 1000);
            p[0] = '.';
            p[1] = static_cast<char>('0' + frac / 100);
            p[2] = static_cast<char>('0' + (frac / 10) % 10);
            p[3] = static_cast<char>('0' + frac % 10);
            return p + 4;
        }
    }
    int n = std::snprintf(p, 32, "%.3f", x);
    return p + (n > 0 ? (n < 32 ? n : 31) : 0);
}

#include "gzip_reader.hpp"

#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <utility>

namespace textio {

bool gzip_reader::open(int fd) {
    close();
    gz_ = gzdopen(fd, "rb");
    if (gz_ == nullptr) {
        ::close(fd);
        return false;
    }
    gzbuffer(gz_, 1 << 18);
    // zlib would pass bytes that are not gzip data through unchanged: here
    // they are a failure. An empty file is an empty input.
    if (gzdirect(gz_) == 1) {
        if (gzgetc(gz_) != -1) fail(not_gzip, "it is not in gzip format");
        gzclearerr(gz_);
    }
    return true;
}

void gzip_reader::close() {
    if (gz_ != nullptr) gzclose(gz_);
    gz_ = nullptr;
    failure_ = ok;
    detail_.clear();
}

std::size_t gzip_reader::fail(status what, std::string detail) {
    failure_ = what;
    detail_ = std::move(detail);
    return 0;
}

std::size_t gzip_reader::read(char* to, std::size_t n) {
    if (gz_ == nullptr || failure_ != ok) return 0;
    const int got = gzread(gz_, to, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
    int code = Z_OK;
    const char* message = gzerror(gz_, &code);
    // zlib reports a stream cut short as Z_BUF_ERROR once its input ends.
    if (code == Z_BUF_ERROR) return fail(truncated, "the gzip data end before the end of the stream");
    if (got < 0 || (code != Z_OK && code != Z_STREAM_END))
        return fail(damaged,
                    std::string("the gzip data are damaged (") + (message != nullptr ? message : "read error") + ")");
    return static_cast<std::size_t>(got);
}

}  // namespace textio

/*
 * Reads plain and gzip text through one growing buffer and hands out views of its lines. The bytes
 * held lie between begin_ and end_: next() looks there for a line feed, and fill() moves the rest
 * to the front and appends what read_some() gets from the descriptor or from zlib. The first
 * next() after open() runs read_head(), which settles content_ before a line is returned. Read
 * failures go through fail(), which does not return.
 */
#include "line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fields.hpp"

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

// The handler may end the program; when it returns or is absent, the throw keeps the promise that
// this never returns, on which the switch in read_some() relies.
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
    open_failure_.clear();
    regular_ = false;
    head_read_ = false;
    content_ = paths::foreign_content::none;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        open_failure_ = std::strerror(errno);
        return false;
    }
    struct stat st;
    const int stat_status = fstat(fd, &st);
    // Opening a directory for reading succeeds, so it is refused here; errno is turned into words
    // before ::close() can change it.
    if (stat_status != 0 || S_ISDIR(st.st_mode)) {
        open_failure_ = std::strerror(stat_status != 0 ? errno : EISDIR);
        ::close(fd);
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    // The buffer outlives close(), so a reader opened again keeps it at the size it grew to.
    if (capacity_ < 2 * chunk) {
        buf_.reset(new char[2 * chunk]);
        capacity_ = 2 * chunk;
    }
    if (!is_gzipped(path)) {
        fd_ = fd;
        return true;
    }
    // The descriptor now belongs to gz_, which closes it also when this fails; fd_ stays -1.
    if (!gz_.open(fd)) {
        open_failure_ = "the gzip decompressor could not start";
        return false;
    }
    if (gz_.failure() == gzip_reader::not_gzip) fail(read_failure::not_gzip, gz_.detail());
    return true;
}

void line_reader::close() {
    gz_.close();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t line_reader::read_some(char* to, std::size_t n) {
    if (gz_.is_open()) {
        const std::size_t got = gz_.read(to, n);
        switch (gz_.failure()) {
            case gzip_reader::ok: return got;
            case gzip_reader::truncated: fail(read_failure::truncated, gz_.detail());
            default: fail(read_failure::damaged, gz_.detail());
        }
    }
    for (;;) {
        const ssize_t got = ::read(fd_, to, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) fail(read_failure::io, std::strerror(errno));
    }
}

void line_reader::fill() {
    // Keep the partial line at the front, then read more after it; grow
    // when one line fills most of the buffer.
    const std::size_t rest = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buf_.get(), buf_.get() + begin_, rest);
        begin_ = 0;
        end_ = rest;
    }
    // At least one chunk is kept free, so a read of 0 bytes can mean only the end. With 512 KB of
    // buffer, a partial line of 300 KB leaves 212 KB, less than the 256 KB chunk, and the buffer
    // doubles to 1 MB.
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

void line_reader::read_head() {
    head_read_ = true;
    // Compressed data may take many reads (bzip2 decompresses nothing before
    // a whole block is in): the look is repeated each time the bytes held
    // have doubled, so that it costs no more than one look at them all.
    std::size_t looked_at = 0;
    for (;;) {
        fill();
        const std::string_view head(buf_.get(), end_);
        std::optional<paths::foreign_content> kind;
        if (gz_.is_open()) {
            // Decompressed bytes are judged as they stand, with both flags true so that the gzip
            // packing itself is not reported.
            if (eof_ || paths::head_is_complete(head)) kind = paths::classify_head(head, true, true);
        } else if (eof_ || end_ < 4096 || end_ >= 2 * looked_at) {
            looked_at = end_;
            kind = paths::classify_stream(head, false, eof_);
        }
        if (kind) {
            content_ = *kind;
            break;
        }
    }
    if (content_ == paths::foreign_content::none) {
        // Text: a byte-order mark before it is no part of its first line,
        // and lines that end in CR alone are told before any is returned.
        if (paths::without_byte_order_mark(std::string_view(buf_.get(), end_)).size() < end_)
            begin_ = paths::byte_order_mark.size();
        for (;;) {
            const std::optional<bool> cr_ends =
                paths::cr_line_ends(std::string_view(buf_.get() + begin_, end_ - begin_), eof_);
            if (cr_ends) {
                if (*cr_ends) content_ = paths::foreign_content::cr_line_ends;
                break;
            }
            fill();
        }
    }
    if (content_ != paths::foreign_content::none && on_foreign_) on_foreign_(content_);
}

bool line_reader::next(std::string_view& line) {
    if (!is_open()) return false;
    if (!head_read_) read_head();
    for (;;) {
        // Taken anew on each pass, since fill() may move the bytes or replace the buffer; that is
        // also why an earlier view dies with the next call.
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
        fill();
    }
}

bool line_reader::next(std::string& line) {
    std::string_view view;
    if (!next(view)) return false;
    line.assign(view);
    return true;
}

bool line_reader::more_data() {
    std::string_view view;
    // The line found is consumed: the following next() returns the one after it.
    while (next(view))
        if (!is_blank_line(view)) return true;
    return false;
}

}  // namespace textio

#include "text_input.h"

#include <cstring>

#include "file_names.h"

namespace {
constexpr std::size_t initial_buffer = 1 << 16;
}

text_input::~text_input() { close(); }

void text_input::close() {
    if (plain_ != nullptr) std::fclose(plain_);
    if (packed_ != nullptr) gzclose(packed_);
    plain_ = nullptr;
    packed_ = nullptr;
    begin_ = end_ = 0;
    at_end_ = false;
}

bool text_input::open(const std::string& name) {
    close();
    name_ = name;
    if (buffer_.empty()) buffer_.resize(initial_buffer);
    if (!is_gzipped(name)) {
        plain_ = std::fopen(name.c_str(), "rb");
        return plain_ != nullptr;
    }
    packed_ = gzopen(name.c_str(), "rb");
    if (packed_ == nullptr) return false;
    gzbuffer(packed_, 1 << 17);
    // gzread would pass non-gzip bytes through unchanged; a ".gz" name must
    // hold gzip data. An empty file holds no data at all and reads as empty.
    if (gzdirect(packed_) == 1) {
        const int c = gzgetc(packed_);
        if (c != -1) damaged("it is not in gzip format");
        gzclearerr(packed_);
    }
    return true;
}

void text_input::damaged(const std::string& detail) const {
    throw input_error("ERROR: Could not read the compressed file [" + name_ + "]: " + detail + ".");
}

bool text_input::fill() {
    if (at_end_ || !is_open()) return false;
    // Keep the unread part at the front; grow when one line fills the buffer.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t room = buffer_.size() - end_;
    std::size_t got = 0;
    if (plain_ != nullptr) {
        got = std::fread(buffer_.data() + end_, 1, room, plain_);
        if (got == 0 && std::ferror(plain_))
            throw input_error("ERROR: Could not read the file [" + name_ + "].");
    } else {
        const int n = gzread(packed_, buffer_.data() + end_, static_cast<unsigned>(room));
        if (n < 0) {
            int code = 0;
            const char* message = gzerror(packed_, &code);
            damaged(std::string("the gzip data are damaged (") + message + ")");
        }
        got = static_cast<std::size_t>(n);
        if (got == 0) {
            // At the end of the input, a stream cut short reports Z_BUF_ERROR.
            int code = Z_OK;
            gzerror(packed_, &code);
            if (code == Z_BUF_ERROR) damaged("the gzip data end before the end of the stream");
        }
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool text_input::next_line(const char*& text, std::size_t& length) {
    if (!is_open()) return false;
    std::size_t scanned = begin_;
    for (;;) {
        const void* newline = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
        if (newline != nullptr) {
            const char* at = static_cast<const char*>(newline);
            text = buffer_.data() + begin_;
            length = static_cast<std::size_t>(at - text);
            begin_ += length + 1;
            return true;
        }
        const std::size_t unread = end_ - begin_;
        if (!fill()) break;
        scanned = begin_ + unread;  // fill moved the unread part to the front
    }
    if (begin_ == end_) return false;
    // A last line without a line end.
    text = buffer_.data() + begin_;
    length = end_ - begin_;
    begin_ = end_;
    return true;
}

bool text_input::next_line(std::string& line) {
    const char* text = nullptr;
    std::size_t length = 0;
    if (!next_line(text, length)) return false;
    line.assign(text, length);
    return true;
}

#include "utils/ifile.h"

#include "utils/futils.h"
#include "utils/lfile.h"

#include "gzip_reader.hpp"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ios>
#include <memory>
#include <optional>
#include <vector>

namespace bio = boost::iostreams;

namespace {

// How many decompressed bytes tell what a compressed stream holds: enough
// for "##fileformat=VCF" after a byte-order mark.
const std::size_t HEAD_SIZE = paths::head_bytes;

[[noreturn]] void read_failed(const std::string& what) {
    throw std::ios_base::failure(what);
}

// Serves bytes read ahead before the rest of the data: how many of them were
// moved into s (0 once none are left).
std::streamsize take_ahead(std::string& ahead, char* s, std::streamsize n) {
    const std::size_t k = std::min((std::size_t)n, ahead.size());
    std::memcpy(s, ahead.data(), k);
    ahead.erase(0, k);
    return (std::streamsize)k;
}

// An open file descriptor read from its start, with the bytes already read
// ahead served first: the stream's first bytes are looked at without a
// second open, so pipes read the same as files.
class raw_file {
public:
    explicit raw_file(int descriptor) : fd(descriptor) {}
    ~raw_file() { ::close(fd); }
    raw_file(const raw_file&) = delete;
    raw_file& operator=(const raw_file&) = delete;

    // Reads ahead until `n` bytes are held or the data end; the bytes held.
    const std::string& read_ahead(std::size_t n) {
        while (ahead.size() < n && read_more(n - ahead.size()) > 0) {
        }
        return ahead;
    }
    // One read of at most `n` more bytes into those held: how many came (0
    // at the end of the data).
    std::size_t read_more(std::size_t n) {
        char buffer[1 << 16];
        const ssize_t got = read_some(buffer, std::min(n, sizeof buffer));
        if (got <= 0) return 0;
        ahead.append(buffer, (std::size_t)got);
        return (std::size_t)got;
    }
    // The bytes read ahead and not yet served.
    std::string& held() { return ahead; }

    std::streamsize read(char* s, std::streamsize n) {
        if (!ahead.empty()) return take_ahead(ahead, s, n);
        const ssize_t got = read_some(s, (std::size_t)n);
        if (got < 0) read_failed(std::strerror(errno));
        return got == 0 ? -1 : (std::streamsize)got;
    }

private:
    ssize_t read_some(char* s, std::size_t n) {
        ssize_t got;
        do got = ::read(fd, s, n);
        while (got < 0 && errno == EINTR);
        return got;
    }

    int fd;
    std::string ahead;
};

// The raw file as a stream's source. Copies share the file, as the stream
// copies its source.
class raw_source {
public:
    typedef char char_type;
    typedef bio::source_tag category;

    explicit raw_source(std::shared_ptr<raw_file> f) : file(std::move(f)) {}
    std::streamsize read(char* s, std::streamsize n) { return file->read(s, n); }

private:
    std::shared_ptr<raw_file> file;
};

// A gzip file as a stream's source, decompressed by the shared gzip reader,
// its first decompressed bytes (read ahead for the head) served first. A
// failure breaks the stream (its bad bit), which close() reports.
class gzip_source {
public:
    typedef char char_type;
    typedef bio::source_tag category;

    gzip_source(std::shared_ptr<textio::gzip_reader> r, std::shared_ptr<std::string> ahead)
        : reader(std::move(r)), ahead(std::move(ahead)) {}

    std::streamsize read(char* s, std::streamsize n) {
        if (!ahead->empty()) return take_ahead(*ahead, s, n);
        const std::size_t got = reader->read(s, static_cast<std::size_t>(n));
        if (reader->failure() != textio::gzip_reader::ok) read_failed(reader->detail());
        return got == 0 ? -1 : static_cast<std::streamsize>(got);
    }

private:
    std::shared_ptr<textio::gzip_reader> reader;
    std::shared_ptr<std::string> ahead;
};

// A decompressing stream as a source, its first bytes (read ahead for the
// head) served first.
class stream_source {
public:
    typedef char char_type;
    typedef bio::source_tag category;

    stream_source(std::shared_ptr<bio::filtering_istream> in, std::shared_ptr<std::string> ahead)
        : in(std::move(in)), ahead(std::move(ahead)) {}

    std::streamsize read(char* s, std::streamsize n) {
        if (!ahead->empty()) return take_ahead(*ahead, s, n);
        in->read(s, n);
        const std::streamsize got = in->gcount();
        if (in->bad()) read_failed("the compressed data are damaged");
        return got == 0 ? -1 : got;
    }

private:
    std::shared_ptr<bio::filtering_istream> in;
    std::shared_ptr<std::string> ahead;
};

// The start of a text (as decompressed) read ahead into `ahead`, `more(n)`
// appending up to n further bytes (0 at the end): drops a byte-order mark at
// its start, which is no part of the first line, and reads on until it can
// tell whether the lines end in a carriage return alone (cr_line_ends) or
// not (none).
template <class More>
paths::foreign_content settle_text(std::string& ahead, More more) {
    while (ahead.size() < paths::byte_order_mark.size() && more(paths::byte_order_mark.size() - ahead.size()) > 0) {
    }
    if (paths::without_byte_order_mark(ahead).size() < ahead.size()) ahead.erase(0, paths::byte_order_mark.size());
    bool at_end = false;
    for (std::size_t want = 1 << 12;; want = std::min(want * 2, paths::max_head_bytes)) {
        const std::optional<bool> cr_ends = paths::cr_line_ends(ahead, at_end);
        if (cr_ends) return *cr_ends ? paths::foreign_content::cr_line_ends : paths::foreign_content::none;
        at_end = more(want) == 0;
    }
}

}  // namespace

ifile::ifile() {}

ifile::ifile(std::string filename, bool binary) {
    open(filename, binary);
}

ifile::~ifile() {
    // No error reporting from a destructor: readers call close() themselves.
    try {
        if (!empty()) reset();
    } catch (...) {
    }
}

std::string ifile::name() {
    return file;
}

bool ifile::open(std::string filename, bool binary) {
    file = filename;
    content_ = paths::foreign_content::none;
    regular = false;
    // A file that did not open leaves the stream without any source: every
    // read fails at once.
    const int descriptor = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat st;
    regular = fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
    const std::string ext = futils::extensionFile(filename);
    // A text's byte-order mark and its line ends are looked at past the
    // first bytes; binary data are served as they are.
    auto settle = [this, binary](std::string& ahead, auto more) {
        if (!binary && content_ == paths::foreign_content::none) content_ = settle_text(ahead, more);
    };
    if (ext == "gz") {
        auto reader = std::make_shared<textio::gzip_reader>();
        if (!reader->open(descriptor)) return false;
        const bool gzip = reader->failure() == textio::gzip_reader::ok;
        auto ahead = std::make_shared<std::string>();
        auto more = [&reader, &ahead](std::size_t n) {
            const std::size_t had = ahead->size();
            ahead->resize(had + n);
            const std::size_t got = reader->read(&(*ahead)[had], n);
            ahead->resize(had + got);
            return got;
        };
        more(HEAD_SIZE);
        content_ = paths::classify_head(*ahead, gzip, true);
        settle(*ahead, more);
        push(gzip_source(reader, ahead), 1 << 16);
        return true;
    }
    auto raw = std::make_shared<raw_file>(descriptor);
    const std::string& magic = raw->read_ahead(3);
    if (ext == "bz2" && magic.compare(0, 3, "BZh") == 0) {
        auto in = std::make_shared<bio::filtering_istream>();
        in->push(bio::bzip2_decompressor(false, 4096));
        in->push(raw_source(raw), 4096);
        auto ahead = std::make_shared<std::string>();
        auto more = [&in, &ahead](std::size_t n) {
            const std::size_t had = ahead->size();
            ahead->resize(had + n);
            in->read(&(*ahead)[had], (std::streamsize)n);
            const std::size_t got = (std::size_t)in->gcount();
            ahead->resize(had + got);
            return got;
        };
        more(HEAD_SIZE);
        content_ = paths::classify_head(*ahead, false, true);
        settle(*ahead, more);
        push(stream_source(in, ahead), 4096);
        return true;
    }
    // Plain data, or compressed data that the name does not announce: as
    // many bytes as it takes to tell them apart (gzip and bzip2 data are
    // decompressed as far as their first line).
    for (std::size_t want = HEAD_SIZE;; want = std::min(want * 8, paths::max_head_bytes)) {
        const std::string& ahead = raw->read_ahead(want);
        const std::optional<paths::foreign_content> kind =
            paths::classify_stream(ahead, false, ahead.size() < want || want == paths::max_head_bytes);
        if (kind) {
            content_ = *kind;
            break;
        }
    }
    if (ext == "bz2" && content_ != paths::foreign_content::gzip_without_gz_name)
        push(bio::bzip2_decompressor(false, 4096));
    else
        settle(raw->held(), [&raw](std::size_t n) { return raw->read_more(n); });
    push(raw_source(raw), 1 << 16);
    return true;
}

paths::foreign_content ifile::content() const {
    return content_;
}

bool ifile::regular_file() const {
    return regular;
}

bool ifile::readString(std::string& s) {
    int32_t n;
    if (!read(reinterpret_cast<char*>(&n), sizeof(n))) return false;
    if (n < 0) return false;
    std::vector<char> buffer(n);
    if (n > 0 && !read(buffer.data(), n)) return false;
    size_t len = 0;
    while (len < buffer.size() && buffer[len] != '\0') len++;
    s.assign(buffer.data(), len);
    return true;
}

void ifile::close() {
    // Only a stream attached to an open file can break; a file that could not
    // be opened simply reads as empty.
    bool broken = is_complete() && bad();
    if (!empty()) {
        try {
            reset();
        } catch (...) {
            broken = true;
        }
    }
    if (broken) LOG.error("Reading [" + file + "] failed: the file is corrupted or truncated");
}

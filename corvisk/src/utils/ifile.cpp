#include "utils/ifile.h"

#include "utils/futils.h"
#include "utils/lfile.h"

#include "gzip_reader.hpp"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <fcntl.h>

#include <cstdint>
#include <ios>
#include <memory>
#include <vector>

namespace bio = boost::iostreams;

namespace {

// A gzip file as a stream's source, decompressed by the shared gzip reader.
// A failure breaks the stream (its bad bit), which close() reports. Copies
// share the reader, as the stream copies its source.
class gzip_source {
public:
    typedef char char_type;
    typedef bio::source_tag category;

    explicit gzip_source(std::shared_ptr<textio::gzip_reader> r) : reader(std::move(r)) {}

    std::streamsize read(char* s, std::streamsize n) {
        const std::size_t got = reader->read(s, static_cast<std::size_t>(n));
        if (reader->failure() != textio::gzip_reader::ok) throw std::ios_base::failure(reader->detail());
        return got == 0 ? -1 : static_cast<std::streamsize>(got);
    }

private:
    std::shared_ptr<textio::gzip_reader> reader;
};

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
    if (fd.is_open()) fd.close();
}

std::string ifile::name() {
    return file;
}

bool ifile::open(std::string filename, bool binary) {
    file = filename;
    std::string ext = futils::extensionFile(filename);
    // A file that did not open leaves the stream without any source: every
    // read fails at once.
    if (ext == "gz") {
        const int descriptor = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return false;
        auto reader = std::make_shared<textio::gzip_reader>();
        if (!reader->open(descriptor)) return false;
        push(gzip_source(reader), 1 << 16);
        return true;
    }
    bool compressed = ext == "bz2";
    fd.open(filename.c_str(), (compressed || binary) ? std::ios::in | std::ios::binary : std::ios::in);
    if (!fd.good()) return false;
    if (compressed) push(bio::bzip2_decompressor(false, 4096));
    push(fd);
    return true;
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
    if (fd.is_open()) fd.close();
    if (broken) LOG.error("Reading [" + file + "] failed: the file is corrupted or truncated");
}

#include "utils/ifile.h"

#include "utils/futils.h"
#include "utils/lfile.h"

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filter/gzip.hpp>

#include <cstdint>
#include <vector>

namespace bio = boost::iostreams;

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
    bool compressed = ext == "gz" || ext == "bz2";
    fd.open(filename.c_str(), (compressed || binary) ? std::ios::in | std::ios::binary : std::ios::in);
    // A file that did not open leaves the stream without any filter: every
    // read fails at once (a decompressor without a source would crash).
    if (!fd.good()) return false;
    if (ext == "gz") push(bio::gzip_decompressor(15, 4096));
    else if (ext == "bz2") push(bio::bzip2_decompressor(false, 4096));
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

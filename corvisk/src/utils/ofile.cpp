#include "utils/ofile.h"

#include "utils/futils.h"
#include "utils/lfile.h"

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filter/gzip.hpp>

#include <cstdint>
#include <ios>

namespace bio = boost::iostreams;

namespace {

// The end of every output chain: hands the bytes to the file stream and
// throws as soon as the stream refuses them. A device that silently accepts
// nothing would make a compressor retry its pending block forever when the
// chain is closed (it loops until its buffer drains); the exception stops the
// chain instead, the stream is marked bad and close() reports the failure.
class checked_sink {
public:
    typedef char char_type;
    struct category : bio::sink_tag, bio::flushable_tag {};

    explicit checked_sink(std::ofstream& fd) : fd(&fd) {}

    std::streamsize write(const char* s, std::streamsize n) {
        if (!fd->write(s, n)) throw std::ios_base::failure("write failed");
        return n;
    }
    bool flush() { return static_cast<bool>(fd->flush()); }

private:
    std::ofstream* fd;
};

}  // namespace

ofile::ofile() {}

ofile::ofile(std::string filename, bool binary) {
    open(filename, binary);
}

ofile::~ofile() {
    close();
}

std::string ofile::name() {
    return file;
}

bool ofile::open(std::string filename, bool binary) {
    file = filename;
    std::string ext = futils::extensionFile(filename);
    bool compressed = ext == "gz" || ext == "bz2";
    fd.open(filename.c_str(), (compressed || binary) ? std::ios::out | std::ios::binary : std::ios::out);
    if (!fd.good()) LOG.error("[" + filename + "] is impossible to create, check writing permissions");
    if (ext == "gz")
        push(bio::gzip_compressor(
            bio::gzip_params(bio::gzip::default_compression, bio::gzip::deflated, 15, 8, bio::gzip::default_strategy),
            4096));
    else if (ext == "bz2")
        push(bio::bzip2_compressor(bio::bzip2_params(9, 30), 4096));
    push(checked_sink(fd));
    return true;
}

void ofile::writeString(std::string& s) {
    int32_t n = (int32_t)s.size();
    write(reinterpret_cast<const char*>(&n), sizeof(n));
    write(s.data(), n);
}

void ofile::check() {
    if (bad()) close();
}

void ofile::close() {
    if (empty() && !fd.is_open()) return;
    bool failed = bad();
    if (!empty()) {
        try {
            // Closing the chain makes a compressor write its pending data and
            // its trailer into the file stream.
            reset();
        } catch (...) {
            failed = true;
        }
    }
    if (fd.is_open()) {
        fd.flush();
        if (!fd.good()) failed = true;
        fd.close();
        if (fd.fail()) failed = true;
    }
    if (failed) LOG.error("Writing [" + file + "] failed, check disk space or writing permissions");
}

// Input stream over a file that adds decompression by the extension of its
// name: "gz" reads through gzip, "bz2" through bzip2, anything else plain.
#pragma once

#include <boost/iostreams/filtering_stream.hpp>

#include <fstream>
#include <string>

class ifile : public boost::iostreams::filtering_istream {
public:
    ifile();
    // Opens the file; a file that cannot be opened reads as empty (callers
    // test readability beforehand).
    ifile(std::string filename, bool binary = false);
    virtual ~ifile();

    std::string name();
    // True when the file was opened and attached to the stream.
    bool open(std::string filename, bool binary = false);
    // Reads a 4-byte length (machine byte order) and that many bytes; false,
    // with s unchanged, when either cannot be read. s stops at the first zero
    // byte.
    bool readString(std::string& s);
    // Detaches the stream and closes the file. A stream that broke while
    // being read (a corrupted or truncated compressed file) ends the run
    // through the log's error path.
    void close();

private:
    std::string file;
    std::ifstream fd;
};

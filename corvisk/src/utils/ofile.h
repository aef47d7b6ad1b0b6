// Output stream over a file that adds compression by the extension of its
// name: "gz" writes through gzip, "bz2" through bzip2, anything else plain.
// The file is created or truncated when opened.
//
// Failures are never silent: a file that cannot be created, a write that
// fails or a close that fails ends the run through the log's error path
// (status 1).
#pragma once

#include <boost/iostreams/filtering_stream.hpp>

#include <fstream>
#include <string>

class ofile : public boost::iostreams::filtering_ostream {
public:
    ofile();
    ofile(std::string filename, bool binary = false);
    virtual ~ofile();

    std::string name();
    // Opens the file and attaches it to the stream; returns true, or ends the
    // run when the file cannot be created.
    bool open(std::string filename, bool binary = false);
    // Writes a 4-byte length (machine byte order) and the bytes of s.
    void writeString(std::string& s);
    // Ends the run as close() does when a write has already failed, so that a
    // writer stops at the first line that cannot be written.
    void check();
    // Flushes every filter (a compressor writes its trailer), closes the file
    // and checks that everything reached it.
    void close();

private:
    std::string file;
    std::ofstream fd;
};

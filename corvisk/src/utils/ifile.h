// Input stream over a file that adds decompression by the extension of its
// name: "gz" reads through gzip, "bz2" through bzip2, anything else plain.
// The file is opened once and read once from its start, so a named pipe or a
// process substitution reads as a file does; its first bytes are kept aside
// for the readers to tell what the data are before they read them.
#pragma once

#include <boost/iostreams/filtering_stream.hpp>

#include "path_checks.hpp"

#include <string>

class ifile : public boost::iostreams::filtering_istream {
public:
    ifile();
    // Opens the file; a file that cannot be opened reads as empty (callers
    // test readability beforehand).
    ifile(std::string filename, bool binary = false);
    virtual ~ifile();

    std::string name();
    // True when the file was opened and attached to the stream. Text and
    // binary reads are the same on this system, but for what the start of a
    // text is looked at for (content()): `binary` data are served as they
    // are.
    bool open(std::string filename, bool binary = false);
    // What the first bytes of the data say they hold, where that is not text
    // (a VCF or BCF, gzip data under a name without ".gz", bzip2 data under a
    // name without ".bz2") or is text whose lines end in a carriage return
    // alone: looked at as the stream opens, decompressed as the stream reads
    // them or as they decompress, without using up any of the stream. A
    // byte-order mark at the start of a text is dropped there, so that no
    // reader sees it. A binary stream is served as it is.
    paths::foreign_content content() const;
    // Whether the file opened is a regular file (not a pipe, a terminal, ...).
    bool regular_file() const;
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
    paths::foreign_content content_ = paths::foreign_content::none;
    bool regular = false;
};

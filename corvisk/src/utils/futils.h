// File helpers: extensions, existence and creatability tests, packed bit
// records.
#pragma once

#include <iostream>
#include <string>
#include <vector>

namespace futils {

// The text after the last "." of name ("" when there is none; a "." in a
// directory part counts).
std::string extensionFile(const std::string& name);

// True when the file exists, is not a directory and may be read. The file is
// not opened, so a named pipe is left to its reader.
bool isFile(const std::string& name);

// True when the file can be written: an existing file is opened for writing
// without truncation and left as it was (a named pipe is not opened, only
// asked about, so that its reader waits for the data); a missing one is
// created and removed again. Nothing on disk changes either way.
bool createFile(const std::string& name);

// True when both names are the same file (same device and inode), or, when
// neither exists yet, name the same place (same directory and file name).
bool sameFile(const std::string& a, const std::string& b);

// Packed bit record: a 4-byte count (machine byte order) then the bits, least
// significant bit first, the unused high bits of the last byte 0.
void bool2binary(const std::vector<bool>& V, std::ostream& fd);
// Reads such a record into V; false when the count or a byte cannot be read.
bool binary2bool(std::vector<bool>& V, std::istream& fd);

}  // namespace futils

// Start-up checks of the files named on a command line, made before any
// input is read: outputs that could not be created, inputs that are
// directories, and VCF files given where another format is expected.
#pragma once

#include <string>

namespace paths {

// True when `path` names a directory (links followed).
bool is_directory(const std::string& path);

// Why the output file `path` could not be written, or "" when it can: "is a
// directory", "cannot be created: the directory [d] does not exist", ... The
// test creates, truncates and changes nothing.
std::string output_problem(const std::string& path);

// True when `path` is a regular file whose first line, plain or
// gzip-compressed, starts with "##fileformat=VCF". Pipes and other special
// files are not read, so that nothing is taken from them before their reader.
bool starts_as_vcf(const std::string& path);

}  // namespace paths

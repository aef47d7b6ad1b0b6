// Start-up checks of the input files named on the command line, made before
// any of them is read. A failure ends the run through the log, naming the file.
#pragma once

#include <string>

class ifile;

namespace file_checks {

// The file must open for reading, and be a file, not a directory.
void input_file(const std::string& file);

// The file, given as `option` ("--input-gen"), must not be a VCF or BCF file
// (recognised by its first bytes, compressed or not): corvisk reads PLINK
// BED/BIM/FAM or GEN/SAMPLE, and a VCF given as one of those is refused with
// the way to convert it.
void not_vcf(const std::string& file, const std::string& option);

// not_vcf, and the file must not hold gzip data under a name that does not
// end in ".gz": corvisk decompresses by the name, and would read the
// compressed bytes as text.
void readable_content(const std::string& file, const std::string& option);

// readable_content for the stream `fd` has just opened, from the first bytes
// that it read: what the start-up check cannot look at (a pipe, bzip2 data)
// is refused with the same message when its reader opens it (for compressed
// data through a pipe, with the advice to decompress them before), and so
// are bzip2 data under a name without ".bz2" and a text whose lines end in a
// carriage return alone.
void stream_content(ifile& fd, const std::string& option);

}  // namespace file_checks

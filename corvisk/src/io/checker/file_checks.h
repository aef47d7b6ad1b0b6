// Start-up checks of the input files named on the command line, made before
// any of them is read. A failure ends the run through the log, naming the file.
#pragma once

#include <string>

namespace file_checks {

// The file must open for reading, and be a file, not a directory.
void input_file(const std::string& file);

// The file must not be a VCF (first line "##fileformat=VCF", plain or gzip):
// corvisk reads PLINK BED/BIM/FAM or GEN/SAMPLE, and a VCF given as one of
// those is refused with the way to convert it.
void not_vcf(const std::string& file);

}  // namespace file_checks

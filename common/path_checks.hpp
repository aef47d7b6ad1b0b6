// Start-up checks of the files named on a command line, made before any
// input is read: outputs that could not be created, inputs that are
// directories, and VCF files given where another format is expected.
#pragma once

#include <string>
#include <string_view>

namespace paths {

// True when `path` names a directory (links followed).
bool is_directory(const std::string& path);

// Why the output file `path` could not be written, or "" when it can: "is a
// directory", "cannot be created: the directory [d] does not exist", ... The
// test creates, truncates and changes nothing.
std::string output_problem(const std::string& path);

// What the first bytes of an input file say it holds, where that is not
// text in one of the programs' own formats. gzip is recognised by its magic
// bytes whatever the name, so a compressed VCF or BCF is found under any
// name.
enum class foreign_content {
    none,                  // nothing to object to (also: missing, unreadable, not a regular file)
    vcf,                   // first line starts with "##fileformat=VCF"
    vcf_header,            // first line starts with "#CHROM" (a VCF without its meta lines)
    bcf,                   // binary VCF, plain or BGZF-compressed
    gzip_without_gz_name,  // gzip data under a name that does not end in ".gz"
};

// Looks at the first bytes of `path` (decompressed when they are gzip data).
// Pipes and other special files are not read, so that nothing is taken from
// them before their reader.
foreign_content content_of(const std::string& path);

// The classification of `head`, the first bytes of a file as decompressed;
// `gzip` says whether the file's own bytes are gzip data, `gz_name` whether
// its name ends in ".gz".
foreign_content classify_head(std::string_view head, bool gzip, bool gz_name);

// Words for a message, to follow "the file [name] ": "is a VCF file (its first
// line starts with \"##fileformat=VCF\")", "is a BCF file (binary VCF)",
// "is gzip-compressed, but its name does not end in \".gz\"", ...; "" for
// none.
std::string describe(foreign_content what);

// True for the kinds that the VCF conversion recipes turn into the
// programs' formats (VCF and BCF).
inline bool is_vcf_family(foreign_content what) {
    return what == foreign_content::vcf || what == foreign_content::vcf_header || what == foreign_content::bcf;
}

}  // namespace paths

// Start-up checks of the files named on a command line, made before any
// input is read: outputs that could not be created, inputs that cannot be
// read or are directories, and VCF files given where another format is
// expected. The same look at the first bytes serves a reader of a pipe, which
// can only be looked at as it is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace paths {

// True when `path` names a directory (links followed).
bool is_directory(const std::string& path);

// Why the output file `path` could not be written, or "" when it can: "is a
// directory", "cannot be created: the directory [d] does not exist", ... The
// test creates, truncates and changes nothing.
std::string output_problem(const std::string& path);

// Why the input file `path` could not be read, or "" when it can: "does not
// exist", "is a directory", "cannot be read (Permission denied)", ... The
// file is not opened, so that a named pipe keeps its data (and its writer)
// for the reader. (The permissions asked about are those of the real user,
// as access() tells.)
std::string input_problem(const std::string& path);

// What the first bytes of an input say it holds, where that is not text in
// one of the programs' own formats. Compressed data are recognised by their
// magic bytes whatever the name, and looked into, so that a compressed VCF or
// BCF is found under any name.
enum class foreign_content {
    none,                  // nothing to object to (also: missing, unreadable, not a regular file)
    vcf,                   // first line starts with "##fileformat=VCF"
    vcf_header,            // first line starts with "#CHROM" (a VCF without its meta lines)
    bcf,                   // binary VCF, plain or BGZF-compressed
    gzip_without_gz_name,  // gzip data under a name that does not end in ".gz"
    bzip2,                 // bzip2 data (whatever the name) that are not a VCF or BCF
    cr_line_ends,          // text whose lines end in a carriage return alone (see cr_line_ends)
};

// The UTF-8 byte-order mark that some editors write at the start of a text
// file. It is no part of the text: the readers drop it (and the look at the
// first bytes looks past it).
inline constexpr std::string_view byte_order_mark("\xEF\xBB\xBF", 3);
// `text` without the byte-order mark it may start with.
std::string_view without_byte_order_mark(std::string_view text);
// How many decompressed bytes classify_head needs at most: a byte-order
// mark and "##fileformat=VCF".
inline constexpr std::size_t head_bytes = byte_order_mark.size() + 16;

// Looks at the first bytes of the regular file `path`, decompressed when they
// are gzip or bzip2 data. Pipes and other special files are not read, so that
// nothing is taken from them before their reader (which asks classify_stream
// as it reads). bzip2 data that are not a VCF or BCF are `bzip2` only when
// `report_bzip2` is set (a program that reads no bzip2, or one that reads it
// only under some names); otherwise they are none.
foreign_content content_of(const std::string& path, bool report_bzip2 = false);

// The classification of `head`, the first bytes of a file as decompressed;
// `gzip` says whether the file's own bytes are gzip data, `gz_name` whether
// its name ends in ".gz".
foreign_content classify_head(std::string_view head, bool gzip, bool gz_name);

// Whether `head` (the first bytes of a text as decompressed) is enough for
// classify_head: false while it is a proper beginning of one of the marks
// looked for ("##fileformat=VCF", "#CHROM", the BCF magic), true as soon as
// it cannot become one.
bool head_is_complete(std::string_view head);

// The classification of a stream from `raw`, its first bytes as read (before
// any decompression): gzip and bzip2 data are decompressed here as far as
// their first line, whatever `gz_name` (whether the stream's name ends in
// ".gz") says. Empty while more bytes are needed to tell; `at_end` says that
// no more will come, and then what there is is classified. Reading at most
// max_head_bytes is always enough.
std::optional<foreign_content> classify_stream(std::string_view raw, bool gz_name, bool at_end);
// bzip2 decompresses nothing before a whole block (up to 900 kB of text) is
// in: the bytes beyond which a stream is classified as it is.
inline constexpr std::size_t max_head_bytes = std::size_t(1) << 20;

// Whether a text, from `text`, its first bytes as decompressed, ends its
// lines in a carriage return alone (CR, as some old editors write them),
// which would read as one long line: true when two CRs followed by another
// byte than a line feed come before the first line feed (a last line that
// ends in LF does not hide the CR ends before it), or when one does and no
// line feed follows at all. One such CR before a line feed is a stray CR
// inside a line, for the reader to name; CR LF ends are no CR ends. Empty
// while that cannot be told yet; `at_end` says that no more bytes will come.
// Reading at most max_head_bytes is always enough.
std::optional<bool> cr_line_ends(std::string_view text, bool at_end);

// Words for a message, to follow "the file [name] ": "is a VCF file (its first
// line starts with \"##fileformat=VCF\")", "is a BCF file (binary VCF)",
// "is gzip-compressed, but its name does not end in \".gz\"", ...; "" for
// none.
std::string describe(foreign_content what);
// What to do about a file whose lines end in CR alone, to follow
// describe(foreign_content::cr_line_ends) and "; " in a message of
// `program` ("corvisk").
std::string cr_line_ends_advice(const std::string& program);

// True for the kinds that the VCF conversion recipes turn into the
// programs' formats (VCF and BCF).
inline bool is_vcf_family(foreign_content what) {
    return what == foreign_content::vcf || what == foreign_content::vcf_header || what == foreign_content::bcf;
}

}  // namespace paths

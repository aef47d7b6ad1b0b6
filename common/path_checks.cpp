/*
 * Checks file names before use and tells from a file's first bytes whether it is something other
 * than plain text. The name checks return words that describe the problem, or an empty string.
 * content_of() reads a growing head of a regular file and passes it to classify_stream(), which
 * unpacks a little of gzip or bzip2 data and has classify_head() compare the result with the known
 * marks. No value from classify_stream() means that more bytes are needed, so a caller must read
 * on and ask again with the whole head.
 */
#include "path_checks.hpp"

#include "vcf_input.hpp"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace paths {

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string output_problem(const std::string& path) {
    if (path.empty()) return "has an empty name";
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a directory";
        if (access(path.c_str(), W_OK) != 0) return std::string("cannot be written (") + std::strerror(errno) + ")";
        return "";
    }
    if (errno != ENOENT) return std::string("cannot be created (") + std::strerror(errno) + ")";
    const std::size_t slash = path.find_last_of('/');
    // "out.txt" gives ".", "/out.txt" gives "/" (an empty name would not stat), and "a/b/out.txt"
    // gives "a/b".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot be created: the directory [" + dir + "] does not exist";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot be created in the directory [" + dir + "] (" + std::strerror(errno) + ")";
    return "";
}

std::string input_problem(const std::string& path) {
    if (path.empty()) return "has an empty name";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::string("cannot be read (") + std::strerror(errno) + ")";
        // stat() follows links and lstat() does not, so a name that only lstat() finds is a link
        // whose target is missing.
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "does not exist (it is a symbolic link to a missing file)";
        return "does not exist";
    }
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (access(path.c_str(), R_OK) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    return "";
}

namespace {

// The marks that the first bytes of a text are compared with.
constexpr std::string_view bcf_magic("BCF\x02", 4);
constexpr std::string_view gzip_magic("\x1f\x8b", 2);
// bzip2: "BZh", the block size digit, then the magic of the first block
// (or, for an empty stream, of its end).
constexpr std::string_view bzip2_magic("BZh", 3);
constexpr std::string_view bzip2_block("\x31\x41\x59\x26\x53\x59", 6);
constexpr std::string_view bzip2_end("\x17\x72\x45\x38\x50\x90", 6);
constexpr std::string_view vcf_first_line("##fileformat=VCF");
constexpr std::string_view vcf_header_line("#CHROM");
// As many decompressed bytes as the longest mark, after a byte-order mark.
constexpr std::size_t head_length = head_bytes;
static_assert(head_bytes == byte_order_mark.size() + vcf_first_line.size());

// True when `bytes` is a proper beginning of `mark`.
bool begins(std::string_view bytes, std::string_view mark) {
    // An empty `bytes` begins every mark, and a whole mark does not begin itself, so true means
    // that more bytes could still complete it.
    return bytes.size() < mark.size() && mark.substr(0, bytes.size()) == bytes;
}

bool starts_with(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Whether `raw` starts as bzip2 data: 1 yes, 0 no, -1 too short to tell.
int bzip2_start(std::string_view raw) {
    // Ten bytes decide: "BZ" or "BZh9" alone gives -1, while "BZhang" gives 0 because no digit
    // follows the mark. Without the digit and the block magic, such a text would pass for bzip2.
    const std::size_t n = bzip2_magic.size() + 1 + bzip2_block.size();
    std::string mark(bzip2_magic);
    for (char level = '1'; level <= '9'; ++level) {
        for (std::string_view after : {bzip2_block, bzip2_end}) {
            const std::string start = mark + level + std::string(after);
            if (starts_with(raw, start)) return 1;
            if (raw.size() < n && begins(raw, start)) return -1;
        }
    }
    return 0;
}

// The first decompressed bytes of a compressed stream, and whether they are
// all there are to have from `raw` (the stream ended, its data are damaged,
// or head_length bytes are out).
struct decompressed_head {
    std::string text;
    bool final = false;
};

// gzip: every member in turn (BGZF starts some files with an empty one).
decompressed_head gunzip_head(std::string_view raw) {
    decompressed_head out;
    char buf[head_length];
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {"", true};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        // buf is reused from its start on every pass, while the room offered shrinks by what text
        // holds, so text never exceeds head_length.
        z.avail_out = static_cast<uInt>(head_length - out.text.size());
        const int code = inflate(&z, Z_NO_FLUSH);
        out.text.append(buf, head_length - out.text.size() - z.avail_out);
        if (out.text.size() == head_length) {
            out.final = true;
            break;
        }
        if (code == Z_STREAM_END) {
            // Another member may follow.
            const std::string_view rest(reinterpret_cast<const char*>(z.next_in), z.avail_in);
            if (rest.empty()) break;  // more may come
            // One leftover byte is compared with the first byte of the magic only, so a member cut
            // after it is still awaited; other bytes start no member and end the data.
            if (!starts_with(rest, gzip_magic.substr(0, rest.size()))) {
                out.final = true;
                break;
            }
            inflateReset(&z);
            continue;
        }
        if (code == Z_BUF_ERROR || (code == Z_OK && z.avail_in == 0)) break;  // needs more input
        if (code != Z_OK) {
            out.final = true;  // damaged: what came out is all there is
            break;
        }
    }
    inflateEnd(&z);
    return out;
}

decompressed_head bunzip2_head(std::string_view raw) {
    decompressed_head out;
    char buf[head_length];
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return {"", true};
    z.next_in = const_cast<char*>(raw.data());
    z.avail_in = static_cast<unsigned>(raw.size());
    z.next_out = buf;
    z.avail_out = static_cast<unsigned>(head_length);
    // The loop stops at a full buffer, used-up input, the end of the stream or damage; only
    // used-up input with BZ_OK leaves final false.
    int code = BZ_OK;
    while (code == BZ_OK && z.avail_out > 0 && z.avail_in > 0) code = BZ2_bzDecompress(&z);
    out.text.assign(buf, head_length - z.avail_out);
    out.final = z.avail_out == 0 || code != BZ_OK;
    BZ2_bzDecompressEnd(&z);
    return out;
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view text) {
    return starts_with(text, byte_order_mark) ? text.substr(byte_order_mark.size()) : text;
}

// The content is judged before the packing: a VCF in gzip data under a name without ".gz" is
// reported as a VCF, and only content that matches no mark as lacking the name.
foreign_content classify_head(std::string_view head, bool gzip, bool gz_name) {
    head = without_byte_order_mark(head);
    if (looks_like_vcf(head)) return foreign_content::vcf;
    if (starts_with(head, vcf_header_line)) return foreign_content::vcf_header;
    // BCF files start with "BCF" and the major version 2.
    if (starts_with(head, bcf_magic)) return foreign_content::bcf;
    if (gzip && !gz_name) return foreign_content::gzip_without_gz_name;
    return foreign_content::none;
}

// False while the bytes could still grow into a mark: "" and "##file" are incomplete, "chr1" is
// complete. A byte-order mark cut short is tested first, as only a whole one is stripped.
bool head_is_complete(std::string_view head) {
    if (begins(head, byte_order_mark)) return false;
    head = without_byte_order_mark(head);
    return !begins(head, vcf_first_line) && !begins(head, vcf_header_line) && !begins(head, bcf_magic);
}

std::optional<foreign_content> classify_stream(std::string_view raw, bool gz_name, bool at_end) {
    // From max_head_bytes on the answer is final, which bounds what a caller must read and hold.
    at_end = at_end || raw.size() >= max_head_bytes;
    const bool gzip = starts_with(raw, gzip_magic);
    const int bzip2_data = bzip2_start(raw);
    const bool bzip2 = bzip2_data == 1;
    if (gzip || bzip2) {
        const decompressed_head head = gzip ? gunzip_head(raw) : bunzip2_head(raw);
        if (!head.final && !at_end && !head_is_complete(head.text)) return std::nullopt;
        if (gzip) return classify_head(head.text, true, gz_name);
        // Passing false for gzip leaves none for content without a mark, which then becomes bzip2;
        // a VCF inside is named as a VCF.
        const foreign_content kind = classify_head(head.text, false, true);
        return kind == foreign_content::none ? foreign_content::bzip2 : kind;
    }
    if (!at_end && (begins(raw, gzip_magic) || bzip2_data == -1 || !head_is_complete(raw)))
        return std::nullopt;
    return classify_head(raw, false, gz_name);
}

foreign_content content_of(const std::string& path, bool report_bzip2) {
    struct stat st;
    // Only regular files are read: bytes taken from a pipe here would be lost to its later reader.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return foreign_content::none;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return foreign_content::none;
    // A few bytes tell most files apart; compressed ones may need more.
    std::string raw;
    std::optional<foreign_content> kind;
    // At most two passes: 64 bytes, then up to max_head_bytes, where classify_stream() must
    // answer. The bytes of the first pass are kept and reading goes on after them.
    for (std::size_t want = 64; !kind; want = max_head_bytes) {
        const std::size_t had = raw.size();
        raw.resize(want);
        ssize_t got = 0;
        std::size_t at = had;
        while (at < want && (got = read(fd, &raw[at], want - at)) > 0) at += static_cast<std::size_t>(got);
        raw.resize(at);
        if (got < 0) {
            close(fd);
            return foreign_content::none;
        }
        kind = classify_stream(raw, path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0, at < want);
    }
    close(fd);
    if (*kind == foreign_content::bzip2 && !report_bzip2) return foreign_content::none;
    return *kind;
}

std::optional<bool> cr_line_ends(std::string_view text, bool at_end) {
    const std::size_t lf = text.find('\n');
    // CRs followed by another byte than a line feed, before the first one.
    int lone = 0;
    // A CR that is the last byte held is not counted, as a line feed may follow it. "a\rb\rc"
    // gives true at its second CR; "a\r\nb" gives false. Without a line feed lf is npos, so the
    // search runs to the end of the text.
    for (std::size_t cr = text.find('\r'); cr < lf && cr + 1 < text.size(); cr = text.find('\r', cr + 1))
        if (text[cr + 1] != '\n' && ++lone == 2) return true;
    if (lf != std::string_view::npos) return false;
    if (!at_end && text.size() < max_head_bytes) return std::nullopt;
    // No line feed was found up to the end or the limit: one lone CR is then enough, so "a\rb" is
    // true, while "abc\r" is not.
    return lone == 1;
}

std::string describe(foreign_content what) {
    switch (what) {
    case foreign_content::vcf:
        return "is a VCF file (its first line starts with \"##fileformat=VCF\")";
    case foreign_content::vcf_header:
        return "is a VCF file (its first line starts with \"#CHROM\")";
    case foreign_content::bcf:
        return "is a BCF file (binary VCF)";
    case foreign_content::gzip_without_gz_name:
        return "is gzip-compressed, but its name does not end in \".gz\"";
    case foreign_content::bzip2:
        return "is bzip2-compressed";
    case foreign_content::cr_line_ends:
        return "has lines that end in a carriage return alone (CR), not in a line feed (LF) or in CR LF";
    // There is no default label, so a compiler that checks switches can point out a new enumerator
    // left without words.
    case foreign_content::none:
        break;
    }
    return "";
}

std::string cr_line_ends_advice(const std::string& program) {
    return program + " would read it as one long line: convert its line ends to line feeds first "
                     "(tr '\\r' '\\n' < old > new does it)";
}

}  // namespace paths

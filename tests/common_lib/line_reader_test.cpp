#include <bzlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e.hpp"
#include "line_reader.hpp"

namespace {

using textio::line_reader;
using textio::read_failure;

void write_gzip(const std::string& path, const std::string& content) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(static_cast<int>(content.size()),
              gzwrite(out, content.data(), static_cast<unsigned>(content.size())));
    gzclose(out);
}

std::string raw_bytes(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

void write_raw(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::string> all_lines(const std::string& path) {
    line_reader in;
    EXPECT_TRUE(in.open(path)) << path;
    std::vector<std::string> lines;
    std::string line;
    while (in.next(line)) {
        lines.push_back(line);
        EXPECT_EQ(static_cast<long>(lines.size()), in.line_number());
    }
    return lines;
}

// Some lines, one of them longer than the reader's first buffer, the last
// without a line end.
std::string sample_text() { return "first line\n\n" + std::string(600000, 'x') + "\nlast without end"; }

int failures_seen = 0;
void count_failure(const read_failure&) { ++failures_seen; }

using e2e::bzip2_bytes;

// The lines of `text` as a line reader gives them.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Writes `bytes` into the named pipe `path` a few bytes at a time, as a slow
// writer would, from the moment a reader opens it.
std::thread pipe_writer(const std::string& path, const std::string& bytes) {
    return std::thread([path, bytes] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            const std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
            if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        ::close(fd);
    });
}

}  // namespace

TEST(LineReader, PlainAndGzipInputGiveTheSameLines) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("panel.txt"), sample_text());
    write_gzip(dir.file("panel.txt.gz"), sample_text());
    const std::vector<std::string> expected{"first line", "", std::string(600000, 'x'), "last without end"};
    EXPECT_EQ(expected, all_lines(dir.file("panel.txt")));
    EXPECT_EQ(expected, all_lines(dir.file("panel.txt.gz")));
}

TEST(LineReader, OnlyTheNameChoosesDecompression) {
    for (const auto& [name, gz] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {".gz", false}, {"a.gz", true}, {"dir/panel.hap.gz", true}, {"a.gz.txt", false},
             {"a.GZ", false}, {"agz", false}})
        EXPECT_EQ(gz, textio::is_gzipped(name)) << name;

    e2e::TempDir dir;
    write_gzip(dir.file("packed.txt"), "a b c\n");
    const std::vector<std::string> raw = all_lines(dir.file("packed.txt"));
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ('\x1f', raw[0][0]);  // the gzip bytes themselves

    e2e::write_file(dir.file("empty.gz"), "");
    EXPECT_TRUE(all_lines(dir.file("empty.gz")).empty());

    line_reader in;
    EXPECT_FALSE(in.open(dir.file("missing.gz")));
    EXPECT_FALSE(in.open(dir.file("missing")));
    EXPECT_FALSE(in.open(dir.path()));  // a directory
    std::string line;
    EXPECT_FALSE(in.next(line));
}

// The one place that decides what damaged compressed input is: a ".gz" name
// over plain text, a stream cut short and a damaged middle each fail with
// their kind and the file's name, after the program's handler has seen them.
TEST(LineReader, DamagedGzipInputFailsNamingTheFile) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("plain.gz"), "1 2 3\n4 5 6\n");

    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + " 0 1 1 0\n";
    write_gzip(dir.file("whole.gz"), text);
    ASSERT_EQ(text, e2e::read_file(dir.file("whole.gz")));  // decompresses
    const std::string bytes = raw_bytes(dir.file("whole.gz"));
    ASSERT_GT(bytes.size(), 200u);
    write_raw(dir.file("cut.gz"), bytes.substr(0, bytes.size() / 2));
    write_raw(dir.file("no_trailer.gz"), bytes.substr(0, bytes.size() - 4));
    std::string broken = bytes;
    for (std::size_t i = 40; i < 80; ++i) broken[i] = static_cast<char>(broken[i] ^ 0x5a);
    write_raw(dir.file("bad.gz"), broken);

    const std::vector<std::pair<std::string, read_failure::kind>> cases{
        {"plain.gz", read_failure::not_gzip},
        {"cut.gz", read_failure::truncated},
        {"no_trailer.gz", read_failure::truncated},
        {"bad.gz", read_failure::damaged}};
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        failures_seen = 0;
        try {
            line_reader in(&count_failure);
            in.open(path);
            std::string line;
            while (in.next(line)) {
            }
            ADD_FAILURE() << "no failure";
        } catch (const read_failure& e) {
            EXPECT_EQ(kind, e.what_failed());
            EXPECT_EQ(path, e.path());
            EXPECT_FALSE(e.detail().empty());
            EXPECT_TRUE(e2e::contains(e.what(), "[" + path + "]"));
        }
        EXPECT_EQ(1, failures_seen);
    }
}

// What is left after the rows a reader needed: blank lines (spaces, tabs, a
// carriage return) are nothing; a line with a field is found and numbered.
TEST(LineReader, MoreDataSkipsOnlyBlankLines) {
    e2e::TempDir dir;
    const std::vector<std::pair<std::string, long>> cases{
        {"a\n", 0}, {"a\n\n \t\r\n", 0}, {"a", 0}, {"a\n\n  x\n", 3}, {"a\nb\n", 2}};
    for (const auto& [text, data_line] : cases) {
        SCOPED_TRACE(text);
        e2e::write_file(dir.file("t.txt"), text);
        line_reader in;
        ASSERT_TRUE(in.open(dir.file("t.txt")));
        std::string first;
        ASSERT_TRUE(in.next(first));
        EXPECT_EQ(data_line != 0, in.more_data());
        if (data_line != 0) {
            EXPECT_EQ(data_line, in.line_number());
        }
        EXPECT_FALSE(data_line == 0 && in.more_data());
    }
}

// The first bytes read tell VCF, BCF, gzip data under a name without ".gz",
// bzip2 data and text whose lines end in CR alone apart from text, in a
// regular file or a pipe alike; the handler hears of it once, before the
// first line, and the lines are read all the same (nothing is lost to the
// look). A byte-order mark before a text is no part of its first line.
TEST(LineReader, TheFirstBytesTellDataOfAnotherKind) {
    using paths::foreign_content;
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n20\t100\t.\tA\tG\n";
    const std::string text = "snp1 rs1 1000 A G 0 1\nsnp2 rs2 2000 C T 1 1\n";
    const std::string comment = "# a comment, then ##fileformat=VCF\n" + text;
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00\x0a", 10);
    const std::string mark(paths::byte_order_mark);
    const std::string cr_text = "snp1 rs1 1000 A G 0 1\rsnp2 rs2 2000 C T 1 1\r";
    const std::string crlf_text = "snp1 rs1 1000 A G 0 1\r\nsnp2 rs2 2000 C T 1 1\r\n";
    // CR ends over more than the reader's first buffer.
    std::string long_cr;
    while (long_cr.size() < 700000) long_cr += "snp1 rs1 1000 A G 0 1 1 0 1\r";
    struct row {
        std::string name;   // the file's name; a ".gz" name is read through gzip
        std::string bytes;  // as stored
        bool pipe;          // delivered through a named pipe
        foreign_content kind;
    };
    const std::vector<row> rows = {
        {"text", text, false, foreign_content::none},
        {"text", text, true, foreign_content::none},
        {"text.gz", e2e::gzip_bytes(text), true, foreign_content::none},
        {"comment", comment, true, foreign_content::none},
        {"in.vcf", vcf, true, foreign_content::vcf},
        {"in.dat", e2e::gzip_bytes(vcf), true, foreign_content::vcf},
        {"in.vcf.gz", e2e::gzip_bytes(vcf), true, foreign_content::vcf},
        {"in.txt", e2e::gzip_bytes(text), true, foreign_content::gzip_without_gz_name},
        {"in.gz.txt", e2e::gzip_bytes(text), false, foreign_content::gzip_without_gz_name},
        {"in.bcf", bcf, true, foreign_content::bcf},
        {"in.bcf", e2e::gzip_bytes(bcf), false, foreign_content::bcf},
        {"in.vcf.bz2", bzip2_bytes(vcf), true, foreign_content::vcf},
        {"in.vcf.bz2", bzip2_bytes(vcf), false, foreign_content::vcf},
        {"in.bz2", bzip2_bytes(text), true, foreign_content::bzip2},
        {"in1.bz2", bzip2_bytes(text, 1), false, foreign_content::bzip2},
        {"mark", mark + text, false, foreign_content::none},
        {"mark", mark + text, true, foreign_content::none},
        {"mark.gz", e2e::gzip_bytes(mark + text), true, foreign_content::none},
        {"mark_only", mark, false, foreign_content::none},
        {"mark.vcf", mark + vcf, true, foreign_content::vcf},
        {"cr", cr_text, false, foreign_content::cr_line_ends},
        {"cr", cr_text, true, foreign_content::cr_line_ends},
        {"cr.gz", e2e::gzip_bytes(mark + cr_text), false, foreign_content::cr_line_ends},
        {"crlf", crlf_text, true, foreign_content::none},
        {"long_cr", long_cr, false, foreign_content::cr_line_ends},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name + (r.pipe ? " through a pipe" : " as a file"));
        e2e::TempDir dir;
        const std::string path = dir.file(r.name);
        std::thread writer;
        if (r.pipe) {
            ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            writer = pipe_writer(path, r.bytes);
        } else {
            write_raw(path, r.bytes);
        }
        std::vector<foreign_content> heard;
        std::vector<std::string> lines;
        {
            line_reader in;
            in.on_foreign_content([&](foreign_content kind) {
                EXPECT_TRUE(lines.empty());
                heard.push_back(kind);
            });
            EXPECT_TRUE(in.open(path));
            EXPECT_EQ(!r.pipe, in.regular_file());
            std::string line;
            while (in.next(line)) lines.push_back(line);
            EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(in.content()));
        }
        if (writer.joinable()) writer.join();
        if (r.kind == foreign_content::none) {
            EXPECT_TRUE(heard.empty());
        } else {
            ASSERT_EQ(1u, heard.size());
            EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(heard[0]));
        }
        // The lines of the bytes as stored, decompressed under a ".gz" name.
        std::string expected = r.bytes;
        if (textio::is_gzipped(r.name)) {
            write_raw(dir.file("copy.gz"), r.bytes);
            expected = e2e::read_file(dir.file("copy.gz"));
        }
        // Text, whatever its line ends, loses its byte-order mark.
        if (r.kind == foreign_content::none || r.kind == foreign_content::cr_line_ends)
            expected = std::string(paths::without_byte_order_mark(expected));
        EXPECT_EQ(lines_of(expected), lines);
    }
}

// Why a file did not open, in the system's words.
TEST(LineReader, OpenFailuresSayWhy) {
    e2e::TempDir dir;
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", "No such file or directory"}, {"loop", "Too many levels of symbolic links"}, {"", "Is a directory"}};
    for (const auto& [name, why] : cases) {
        line_reader in;
        EXPECT_FALSE(in.open(dir.file(name)));
        EXPECT_EQ(why, in.open_failure()) << name;
    }
}

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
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

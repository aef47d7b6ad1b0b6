/*
 * Reads files from a temporary directory back through text_input, line by line, to settle what the
 * reader makes of plain, gzip, empty, absent and damaged data. One helper compresses a text,
 * another collects lines until next_line returns false. Damage must surface as an input_error,
 * whereas a file that is not there makes open return false.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "e2e.hpp"
#include "text_input.h"

namespace {

// gzwrite returns the number of uncompressed bytes it took, and 0 on an error, so equality with
// the content size shows that everything was written.
void write_gzip(const std::string& path, const std::string& content) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(static_cast<int>(content.size()),
              gzwrite(out, content.data(), static_cast<unsigned>(content.size())));
    gzclose(out);
}

std::vector<std::string> all_lines(const std::string& path) {
    text_input in;
    EXPECT_TRUE(in.open(path)) << path;
    std::vector<std::string> lines;
    std::string line;
    while (in.next_line(line)) lines.push_back(line);
    return lines;
}

// Some lines, one of them longer than the reader's first buffer, the last
// without a line end.
std::string sample_text() {
    return "first line\n\n" + std::string(200000, 'x') + "\nlast without end";
}

}  // namespace

TEST(TextInput, PlainAndGzipInputGiveTheSameLines) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("panel.txt"), sample_text());
    write_gzip(dir.file("panel.txt.gz"), sample_text());
    const std::vector<std::string> expected{"first line", "", std::string(200000, 'x'),
                                            "last without end"};
    EXPECT_EQ(expected, all_lines(dir.file("panel.txt")));
    EXPECT_EQ(expected, all_lines(dir.file("panel.txt.gz")));
}

TEST(TextInput, OnlyTheNameChoosesDecompression) {
    e2e::TempDir dir;
    write_gzip(dir.file("packed.txt"), "a b c\n");
    const std::vector<std::string> raw = all_lines(dir.file("packed.txt"));
    ASSERT_FALSE(raw.empty());
    // A gzip stream starts with the byte 0x1f; finding it in the first line shows that nothing was
    // decompressed.
    EXPECT_EQ('\x1f', raw[0][0]);  // the gzip bytes themselves

    // Zero bytes under a .gz name count as an empty text, not as damaged gzip data.
    e2e::write_file(dir.file("empty.gz"), "");
    EXPECT_TRUE(all_lines(dir.file("empty.gz")).empty());

    text_input in;
    EXPECT_FALSE(in.open(dir.file("missing.gz")));
    EXPECT_FALSE(in.open(dir.file("missing")));
    std::string line;
    EXPECT_FALSE(in.next_line(line));
}

TEST(TextInput, GzipNameWithoutGzipDataOrWithDamagedDataIsAnErrorNamingTheFile) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("plain.gz"), "1 2 3\n4 5 6\n");

    std::string text;
    // The changing numbers keep the packed file above 200 bytes, so the damage at bytes 40 to 79
    // falls inside the compressed data.
    for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + " 0 1 1 0\n";
    write_gzip(dir.file("whole.gz"), text);
    const std::string packed = e2e::read_file(dir.file("whole.gz"));  // decompresses
    ASSERT_EQ(text, packed);

    // The compressed bytes, cut short and with a damaged middle.
    std::string bytes;
    {
        std::FILE* f = std::fopen(dir.file("whole.gz").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    ASSERT_GT(bytes.size(), 200u);
    std::FILE* cut = std::fopen(dir.file("cut.gz").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size() / 2, cut);
    std::fclose(cut);
    std::string broken = bytes;
    // XOR with a nonzero mask alters each of the 40 bytes and keeps the length, unlike the cut
    // file.
    for (std::size_t i = 40; i < 80; ++i) broken[i] = static_cast<char>(broken[i] ^ 0x5a);
    std::FILE* bad = std::fopen(dir.file("bad.gz").c_str(), "wb");
    std::fwrite(broken.data(), 1, broken.size(), bad);
    std::fclose(bad);

    for (const std::string name : {"plain.gz", "cut.gz", "bad.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        try {
            text_input in;
            in.open(path);
            std::string line;
            while (in.next_line(line)) {
            }
            // Reached when the whole file was read without an exception; open is inside the try
            // too, so either call may throw.
            ADD_FAILURE() << "no error for " << name;
        } catch (const input_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(0u, message.find("ERROR: ")) << message;
            EXPECT_TRUE(e2e::contains(message, "[" + path + "]"));
        }
    }
}

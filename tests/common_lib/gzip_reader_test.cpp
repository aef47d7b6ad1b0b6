// The shared gzip reader on its own: members in a row, what follows the last
// member, and every kind of failure, read in pieces of several sizes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.hpp"
#include "gzip_reader.hpp"

namespace {

using textio::gzip_reader;

struct outcome {
    std::string text;  // what was read before the end or the failure
    gzip_reader::status failure = gzip_reader::ok;
};

// Reads the file in pieces of `piece` bytes.
outcome read_all(const std::string& path, std::size_t piece) {
    outcome o;
    gzip_reader in;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    EXPECT_TRUE(in.open(fd));
    o.failure = in.failure();
    std::vector<char> buf(piece);
    std::size_t got;
    while (o.failure == gzip_reader::ok && (got = in.read(buf.data(), piece)) > 0) o.text.append(buf.data(), got);
    if (o.failure == gzip_reader::ok) o.failure = in.failure();
    if (o.failure != gzip_reader::ok) {
        EXPECT_FALSE(in.detail().empty());
    }
    return o;
}

}  // namespace

TEST(GzipReader, MembersInARowAndEveryFailure) {
    e2e::TempDir dir;
    std::string a, b;
    for (int i = 0; i < 30000; ++i) a += std::to_string(i * 7919 % 10007) + " 0 1\n";
    for (int i = 0; i < 500; ++i) b += "second member " + std::to_string(i) + "\n";
    const std::string ga = e2e::gzip_bytes(a), gb = e2e::gzip_bytes(b);
    ASSERT_GT(ga.size(), 1000u);
    std::string bad_check = ga;
    bad_check[ga.size() - 6] = static_cast<char>(bad_check[ga.size() - 6] ^ 0x01);  // the stored checksum
    std::string bad_middle = ga;
    for (std::size_t i = 40; i < 80; ++i) bad_middle[i] = static_cast<char>(bad_middle[i] ^ 0x5a);

    struct file_case {
        std::string name, bytes, text;  // text: the whole content, when it reads
        gzip_reader::status failure;
    };
    const std::vector<file_case> cases{
        {"one.gz", ga, a, gzip_reader::ok},
        {"two.gz", ga + gb, a + b, gzip_reader::ok},
        {"trailing.gz", ga + std::string(5, '\0'), a, gzip_reader::ok},  // as gzip -d does
        {"empty.gz", "", "", gzip_reader::ok},
        {"plain.gz", "1 2 3\n", "", gzip_reader::not_gzip},
        {"cut.gz", ga.substr(0, ga.size() / 2), "", gzip_reader::truncated},
        {"second_cut.gz", ga + gb.substr(0, gb.size() - 3), "", gzip_reader::truncated},
        {"check.gz", bad_check, "", gzip_reader::damaged},
        {"middle.gz", bad_middle, "", gzip_reader::damaged},
    };
    for (const file_case& c : cases) {
        e2e::write_file(dir.file(c.name), c.bytes);
        for (std::size_t piece : {std::size_t(1) << 20, std::size_t(4093), std::size_t(1)}) {
            SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
            const outcome o = read_all(dir.file(c.name), piece);
            EXPECT_EQ(c.failure, o.failure);
            if (c.failure == gzip_reader::ok) {
                EXPECT_EQ(c.text, o.text);
            }
        }
    }
}

#include "utils/futils.h"
#include "utils/ifile.h"
#include "utils/ofile.h"

#include "../corvisk_test_util.hpp"
#include "e2e.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string TEXT = "line one\nline\ttwo\r\n\nlast line without end";

std::vector<std::string> read_lines(const std::string& name, bool binary = false) {
    ifile fd(name, binary);
    std::vector<std::string> lines;
    std::string line;
    while (getline(fd, line)) lines.push_back(line);
    fd.close();
    return lines;
}

}  // namespace

TEST(streams, RoundTripThroughPlainGzipAndBzip2) {
    e2e::TempDir dir;
    std::vector<std::string> expected = {"line one", "line\ttwo\r", "", "last line without end"};
    for (std::string name : {"out.haps", "out.haps.gz", "out.haps.bz2"}) {
        std::string path = dir.file(name);
        {
            ofile fd(path);
            fd << TEXT;
            fd.close();
        }
        EXPECT_EQ(expected, read_lines(path)) << name;
    }
    // The compressed files are complete streams that standard tools read.
    EXPECT_EQ(TEXT, e2e::run({"/bin/gzip", "-dc", dir.file("out.haps.gz")}).out);
    EXPECT_EQ(TEXT, e2e::run({"/bin/bzip2", "-dc", dir.file("out.haps.bz2")}).out);
    EXPECT_EQ(TEXT, e2e::read_file(dir.file("out.haps")));
    // Closing in the destructor writes the trailer too.
    {
        ofile fd(dir.file("auto.gz"));
        fd << TEXT;
    }
    EXPECT_EQ(TEXT, e2e::run({"/bin/gzip", "-dc", dir.file("auto.gz")}).out);
}

TEST(streams, CompressionIsChosenByTheExactExtension) {
    e2e::TempDir dir;
    // Upper-case GZ is a plain file, whatever it holds; a dot in a directory
    // name is no extension.
    e2e::write_file(dir.file("genotypes.gen.GZ"), "plain\n");
    EXPECT_EQ(std::vector<std::string>{"plain"}, read_lines(dir.file("genotypes.gen.GZ")));
    ASSERT_EQ(0, mkdir(dir.file("results.d").c_str(), 0755));
    {
        ofile fd(dir.file("results.d/out"));
        fd << "x\n";
    }
    EXPECT_EQ("x\n", e2e::read_file(dir.file("results.d/out")));
    // A gzip file read as binary still decompresses.
    {
        ofile fd(dir.file("bytes.gz"), true);
        fd.write("\x00\x6C\x1B", 3);
    }
    ifile in(dir.file("bytes.gz"), true);
    char buf[4];
    in.read(buf, 4);
    EXPECT_EQ(3, in.gcount());
    EXPECT_EQ(std::string("\x00\x6C\x1B", 3), std::string(buf, 3));
    in.close();
}

// The first bytes of the data are held aside for the readers to look at,
// and the stream still gives every byte from the first: through each kind of
// file, and for data longer and shorter than the head. A byte-order mark
// before a text is the one thing a text stream leaves out; lines that end in
// a carriage return alone are named.
TEST(streams, WhatTheDataHoldIsSeenWithoutUsingUpTheStream) {
    using kind = paths::foreign_content;
    e2e::TempDir dir;
    const std::string vcf = "##fileformat=VCFv4.2\n#CHROM\tPOS\n";
    std::string long_text;
    for (int i = 0; i < 20000; i++) long_text += std::to_string(i) + " 0.5 1\n";
    std::string long_cr = long_text;
    std::replace(long_cr.begin(), long_cr.end(), '\n', '\r');
    const std::string mark = std::string(paths::byte_order_mark);
    // by_name: through ofile, which compresses .bz2; bzipped_1: bzip2 -1.
    enum written { as_is, gzipped, bzipped, bzipped_1, by_name };
    struct {
        std::string name;
        std::string text;  // what the stream reads
        written how;
        kind content;      // expected content()
        std::string before = "";  // written before the text, not read (a byte-order mark)
        bool binary = false;
    } cases[] = {
        {"short.txt", "ab\n", as_is, kind::none},
        {"empty.txt", "", as_is, kind::none},
        {"long.map", long_text, as_is, kind::none},
        {"v.map", vcf, as_is, kind::vcf},
        {"v.gen.gz", vcf, gzipped, kind::vcf},
        {"long.gen.gz", long_text, gzipped, kind::none},
        // Compressed data under a name that does not announce them: the
        // stream reads the compressed bytes, content() says what they hold.
        {"v.gen", vcf, gzipped, kind::vcf},
        {"long.gen", long_text, gzipped, kind::gzip_without_gz_name},
        {"v.sample", vcf, bzipped, kind::vcf},
        {"long.sample", long_text, bzipped, kind::bzip2},
        {"long.map.bz2", long_text, by_name, kind::none},
        {"v.gen.bz2", vcf, by_name, kind::vcf},
        {"level1.gen.bz2", long_text, bzipped_1, kind::none},
        {"level1.sample", long_text, bzipped_1, kind::bzip2},
        // A byte-order mark is dropped from a text, plain or compressed, but
        // not from binary data.
        {"mark.txt", "ab\n", as_is, kind::none, mark},
        {"mark_only.txt", "", as_is, kind::none, mark},
        {"mark.gen.gz", long_text, gzipped, kind::none, mark},
        {"mark.map.bz2", long_text, by_name, kind::none, mark},
        {"mark.bed", mark + "\x6C\x1B\x01", as_is, kind::none, "", true},
        // Line ends: CR alone is named (a stray CR inside a line, or CR LF,
        // is not), except in binary data.
        {"cr.txt", "a\rb\rc\r", as_is, kind::cr_line_ends},
        {"cr_mark.txt", "a\rb", as_is, kind::cr_line_ends, mark},
        {"cr.map", long_cr, as_is, kind::cr_line_ends},
        {"cr.gen.gz", long_cr, gzipped, kind::cr_line_ends},
        {"cr.sample.bz2", "ID_1\rID_2\r", by_name, kind::cr_line_ends},
        {"crlf.txt", "a\r\nb\r\n", as_is, kind::none},
        {"stray_cr.txt", "a\rb c\nd\n", as_is, kind::none},
        {"one_line_cr.txt", "a b\r", as_is, kind::none},
        {"cr.bed", "\x6C\x1B\x01\r\x05", as_is, kind::none, "", true},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // The stream decompresses what its name announces and reads anything
        // else as the bytes of the file.
        std::string reads = c.text;
        const std::string text = c.before + c.text;
        if (c.how == by_name) {
            ofile out(path);
            out << text;
            out.close();
        } else {
            const std::string bytes = c.how == gzipped     ? e2e::gzip_bytes(text)
                                      : c.how == bzipped   ? e2e::bzip2_bytes(text)
                                      : c.how == bzipped_1 ? e2e::bzip2_bytes(text, 1)
                                                           : text;
            e2e::write_file(path, bytes);
            const std::string ext = futils::extensionFile(c.name);
            if (ext != "gz" && ext != "bz2") reads = c.how == as_is ? c.text : bytes;
        }
        ifile fd(path, c.binary);
        EXPECT_EQ(c.content, fd.content()) << c.name;
        std::string all((std::istreambuf_iterator<char>(fd)), std::istreambuf_iterator<char>());
        fd.close();
        EXPECT_TRUE(all == reads) << c.name << ": " << all.size() << " bytes read of " << reads.size();
    }
}

TEST(streams, OutputTruncatesAnExistingFile) {
    e2e::TempDir dir;
    for (std::string name : {"old.txt", "old.txt.gz"}) {
        {
            ofile fd(dir.file(name));
            fd << "a much longer first version of the file\n";
        }
        {
            ofile fd(dir.file(name));
            fd << "short\n";
        }
        EXPECT_EQ("short\n", e2e::read_file(dir.file(name)));
    }
}

TEST(streams, AMissingInputReadsAsEmpty) {
    e2e::TempDir dir;
    for (std::string name : {"none.txt", "none.gz", "none.bz2"}) {
        ifile fd;
        EXPECT_FALSE(fd.open(dir.file(name)));
        std::string line;
        EXPECT_FALSE(getline(fd, line));
        fd.close();
    }
}

TEST(streams, LengthPrefixedStrings) {
    e2e::TempDir dir;
    std::string a = "first", b = std::string("wi\0th zero", 10), empty;
    {
        ofile fd(dir.file("strings.bin"), true);
        fd.writeString(a);
        fd.writeString(b);
        fd.writeString(empty);
    }
    ifile fd(dir.file("strings.bin"), true);
    std::string s;
    EXPECT_TRUE(fd.readString(s));
    EXPECT_EQ("first", s);
    EXPECT_TRUE(fd.readString(s));
    EXPECT_EQ("wi", s);
    EXPECT_TRUE(fd.readString(s));
    EXPECT_EQ("", s);
    s = "kept";
    EXPECT_FALSE(fd.readString(s));
    EXPECT_EQ("kept", s);
    fd.close();
    // Ending inside the text.
    e2e::write_file(dir.file("cut.bin"), std::string("\x05\0\0\0abc", 7));
    ifile cut(dir.file("cut.bin"), true);
    EXPECT_FALSE(cut.readString(s));
    EXPECT_EQ("kept", s);
    cut.close();
}

TEST(streams, FailuresToCreateWriteOrReadEndTheRun) {
    e2e::TempDir dir;
    std::string missing_dir = dir.file("no/such/dir/out.haps");
    EXPECT_RUN_ERROR(ofile fd(missing_dir),
                     "[" + missing_dir + "] is impossible to create, check writing permissions");
    // A device that accepts no data: the failure shows at the latest on close.
    EXPECT_RUN_ERROR(
        {
            ofile fd("/dev/full");
            for (int i = 0; i < 1000; i++) fd << "some text that will not fit\n";
            fd.close();
        },
        "Writing [/dev/full] failed, check disk space or writing permissions");
    EXPECT_RUN_ERROR(
        {
            ofile fd("/dev/full");
            fd << "one short line\n";
        },
        "Writing [/dev/full] failed, check disk space or writing permissions");
    // A truncated gzip file is not read as a shorter, complete one.
    std::string gz = dir.file("cut.gz");
    {
        ofile fd(gz);
        for (int i = 0; i < 2000; i++) fd << "line " << i << " of a file that will be cut\n";
    }
    std::string bytes = e2e::run({"/bin/cat", gz}).out;
    e2e::write_file(gz, bytes.substr(0, bytes.size() / 2));
    EXPECT_RUN_ERROR(read_lines(gz), "Reading [" + gz + "] failed: the file is corrupted or truncated");
}

// Gzip input goes through the programs' shared gzip reader: members written
// one after the other read as one file, and a file that is not gzip data or
// whose checksum fails breaks the stream, which closing reports.
TEST(streams, GzipMembersInARowAndDamagedGzipInput) {
    e2e::TempDir dir;
    const std::string two = dir.file("two.gz");
    e2e::write_file(two, e2e::gzip_bytes("a 0 1\nb 1 0\n") + e2e::gzip_bytes("c 1 1\n"));
    EXPECT_EQ((std::vector<std::string>{"a 0 1", "b 1 0", "c 1 1"}), read_lines(two));

    std::string text;
    for (int i = 0; i < 2000; i++) text += "line " + std::to_string(i) + "\n";
    std::string bytes = e2e::gzip_bytes(text);
    bytes[bytes.size() - 6] = static_cast<char>(bytes[bytes.size() - 6] ^ 0x01);  // the stored checksum
    const std::string check = dir.file("check.gz"), plain = dir.file("plain.gz");
    e2e::write_file(check, bytes);
    e2e::write_file(plain, "a 0 1\n");
    for (const std::string& path : {check, plain})
        EXPECT_RUN_ERROR(read_lines(path), "Reading [" + path + "] failed: the file is corrupted or truncated");
}

// Start-up checks of file names: outputs that could not be written, inputs
// that cannot be read, are directories or VCF files; and the look at the
// first bytes of a stream that tells those kinds of data apart.
#include "path_checks.hpp"

#include "e2e.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::bzip2_bytes;

// Text of pseudo-random words: compresses poorly, so that a compressed copy
// is long.
std::string noisy_text(std::size_t lines) {
    std::string text;
    // A fixed seed makes the text the same on each run, so the size checks on its compressed form
    // cannot pass on one run and fail on another. Being unsigned, x wraps on overflow, which a
    // signed type may not do.
    unsigned x = 12345;
    for (std::size_t i = 0; i < lines; ++i) {
        for (int k = 0; k < 12; ++k) {
            // One step of a linear congruential generator. Its low bits repeat after short cycles,
            // which a compressor could exploit, so the word is taken from x >> 8. With a 32-bit
            // unsigned, the first step turns 12345 into 3554416254 and the first word is 13884438.
            x = x * 1103515245u + 12345u;
            text += std::to_string(x >> 8) + (k == 11 ? "\n" : " ");
        }
    }
    return text;
}

}  // namespace

// An empty answer means that the path can be written; otherwise the answer is a phrase to follow
// the file's name. The paths are asked about first and the directory is looked at afterwards, so
// that a check which probes by creating or truncating a file would be caught.
TEST(PathChecks, OutputProblemsAreNamedAndNothingIsCreated) {
    e2e::TempDir dir;
    // The content matters as much as the file: opening it for writing would empty it, and the read
    // at the end would no longer give this line.
    e2e::write_file(dir.file("old"), "kept\n");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    EXPECT_EQ("", paths::output_problem(dir.file("new")));
    EXPECT_EQ("", paths::output_problem(dir.file("old")));
    EXPECT_EQ("", paths::output_problem(dir.file("sub/new")));
    EXPECT_EQ("is a directory", paths::output_problem(dir.file("sub")));
    // The trailing slash leaves nothing after the last separator, yet the answer must be the one
    // for the directory itself, not one about an empty name.
    EXPECT_EQ("is a directory", paths::output_problem(dir.file("sub/")));
    // The message names the parent that is absent, here "none", and not the output "none/out",
    // since the parent is what the user has to create or correct.
    EXPECT_EQ("cannot be created: the directory [" + dir.file("none") + "] does not exist",
              paths::output_problem(dir.file("none/out")));
    // A file where a directory should be.
    EXPECT_EQ("cannot be created (Not a directory)", paths::output_problem(dir.file("old/out")));
    EXPECT_EQ("has an empty name", paths::output_problem(""));
    // The test changed nothing.
    EXPECT_FALSE(e2e::file_exists(dir.file("new")));
    // Both this path and "new" were reported as writable above, so they are the ones a probing
    // check would have left behind.
    EXPECT_FALSE(e2e::file_exists(dir.file("sub/new")));
    EXPECT_EQ("kept\n", e2e::read_file(dir.file("old")));
    EXPECT_TRUE(paths::is_directory(dir.file("sub")));
    EXPECT_FALSE(paths::is_directory(dir.file("old")));
    // A path that does not exist is answered with false, as a plain file is; is_directory does not
    // tell the two apart.
    EXPECT_FALSE(paths::is_directory(dir.file("none")));
}

// Inputs that cannot be read are told apart without being opened (a named
// pipe keeps its data for its reader).
TEST(PathChecks, InputProblemsAreNamedWithTheirReason) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("file"), "data\n");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    // symlink stores its first argument as it stands, and a relative target is resolved from the
    // link's own directory. No file "missing" is made there, so following the link fails just as
    // the plain name "missing" does; the longer message requires looking at the link itself.
    ASSERT_EQ(0, symlink("missing", dir.file("dangling").c_str()));
    // The link points to itself, so resolving it never ends at a file and the system gives up with
    // its error for too many links.
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
    // No writer ever opens this pipe. A check that opened it for reading in the ordinary blocking
    // way would wait for one, and the test would hang instead of failing.
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file", ""},
        {"fifo", ""},
        {"missing", "does not exist"},
        {"dangling", "does not exist (it is a symbolic link to a missing file)"},
        {"loop", "cannot be read (Too many levels of symbolic links)"},
        {"file/below", "cannot be read (Not a directory)"},
        {"sub", "is a directory"},
    };
    // The words in parentheses are the system's own text for the error, so these expectations hold
    // for a C library and locale that word the errors this way.
    for (const auto& [name, problem] : cases) EXPECT_EQ(problem, paths::input_problem(dir.file(name))) << name;
    EXPECT_EQ("has an empty name", paths::input_problem(""));
    // Permissions do not stop the superuser from reading.
    ASSERT_EQ(0, chmod(dir.file("file").c_str(), 0));
    if (geteuid() == 0) {
        EXPECT_EQ("", paths::input_problem(dir.file("file")));
    } else {
        // Mode 0 takes the read permission from the owner too, so the process that created the
        // file is refused as well.
        EXPECT_EQ("cannot be read (Permission denied)", paths::input_problem(dir.file("file")));
    }
}

TEST(PathChecks, VcfFilesAreRecognisedPlainOrCompressed) {
    // content_of gives a kind, and is_vcf_family reduces it to yes or no. A path that cannot be
    // looked into, such as a missing file or a directory, must also come out as no instead of
    // raising an error.
    const auto is_vcf = [](const std::string& path) { return paths::is_vcf_family(paths::content_of(path)); };
    e2e::TempDir dir;
    const std::string vcf = "##fileformat=VCFv4.3\n#CHROM\tPOS\n";
    e2e::write_file(dir.file("a.vcf"), vcf);
    e2e::write_file(dir.file("a.vcf.gz"), e2e::gzip_bytes(vcf));
    e2e::write_file(dir.file("named.gen"), e2e::gzip_bytes(vcf));  // the content counts, not the name
    // One letter short of "##fileformat=VCF": a file that ends inside the mark is not taken for
    // VCF.
    e2e::write_file(dir.file("short"), "##fileformat=VC");
    // The mark counts at the very start of the data only, so the same words on the second line do
    // not make this a VCF file.
    e2e::write_file(dir.file("later"), "header\n##fileformat=VCFv4.2\n");
    e2e::write_file(dir.file("gen"), "snp1 rs1 1000 A G 1 0 0\n");
    EXPECT_TRUE(is_vcf(dir.file("a.vcf")));
    EXPECT_TRUE(is_vcf(dir.file("a.vcf.gz")));
    EXPECT_TRUE(is_vcf(dir.file("named.gen")));
    EXPECT_FALSE(is_vcf(dir.file("short")));
    EXPECT_FALSE(is_vcf(dir.file("later")));
    EXPECT_FALSE(is_vcf(dir.file("gen")));
    EXPECT_FALSE(is_vcf(dir.file("missing")));
    EXPECT_FALSE(is_vcf(dir.path()));
    // A pipe is never read ahead of its reader.
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    EXPECT_FALSE(is_vcf(dir.file("fifo")));
}

TEST(PathChecks, ForeignContentIsToldApartByItsFirstBytes) {
    using paths::foreign_content;
    e2e::TempDir dir;
    const std::string vcf = "##fileformat=VCFv4.3\n#CHROM\tPOS\n";
    const std::string bare = "#CHROM\tPOS\tID\tREF\tALT\n20\t100\t.\tA\tG\n";
    // The length is given because the bytes contain zeros. Built from the literal alone, the
    // string would end at the first zero and hold 6 bytes instead of 9.
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00", 9);
    const std::string gen = "snp1 rs1 1000 A G 1 0 0\n";
    // A bzip2 file of text that compresses poorly: its first block is long.
    const std::string big = noisy_text(20000);
    // Guards the premise of the "big.bz2" case: if the text compressed well, the case would still
    // pass but would no longer try a long first block.
    ASSERT_GT(bzip2_bytes(big).size(), std::size_t(100000));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.vcf", vcf}, {"a.dat", e2e::gzip_bytes(vcf)}, {"b.vcf", bare}, {"b.vcf.gz", e2e::gzip_bytes(bare)},
        {"c.bcf", bcf}, {"c.bcf.gz", e2e::gzip_bytes(bcf)}, {"c.data", e2e::gzip_bytes(bcf)},
        {"g.gen", gen}, {"g.gen.gz", e2e::gzip_bytes(gen)}, {"g.txt", e2e::gzip_bytes(gen)}, {"empty", ""},
        {"plain.gz", gen}, {"g.gz.txt", e2e::gzip_bytes(gen)}, {"a.vcf.bz2", bzip2_bytes(vcf)},
        {"b.data", bzip2_bytes(bare)}, {"g.gen.bz2", bzip2_bytes(gen)}, {"big.bz2", bzip2_bytes(big)},
        {"vcf.gz.bz2", bzip2_bytes(e2e::gzip_bytes(vcf))}, {"bzh", "BZh91AY&SX not bzip2\n"},
        {"mark.vcf", std::string(paths::byte_order_mark) + vcf},
        {"mark.vcf.gz", e2e::gzip_bytes(std::string(paths::byte_order_mark) + vcf)},
        {"mark.gen", std::string(paths::byte_order_mark) + gen}, {"g1.gen.bz2", bzip2_bytes(gen, 1)},
        {"a1.vcf.bz2", bzip2_bytes(vcf, 1)}};
    for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
    // The kind found, and the one reported for bzip2 data when asked.
    struct kinds {
        std::string name;
        // `kind` is what content_of gives for the path alone, `reported` what it gives with true
        // as second argument. They differ just where bzip2 data hold neither VCF nor BCF:
        // "g.gen.bz2" is none in the first and bzip2 in the second, while "a.vcf.bz2" is vcf in
        // both.
        foreign_content kind, reported;
    };
    // "missing" is deliberately absent from the files written above. "vcf.gz.bz2" shows that one
    // layer of compression is undone, not two: the gzip data inside are not opened, so no VCF is
    // found. "bzh" differs from the start of real bzip2 data in the last letter of the block mark,
    // X in place of Y, and counts as text.
    const std::vector<kinds> cases = {
        {"a.vcf", foreign_content::vcf, foreign_content::vcf},
        {"a.dat", foreign_content::vcf, foreign_content::vcf},
        {"b.vcf", foreign_content::vcf_header, foreign_content::vcf_header},
        {"b.vcf.gz", foreign_content::vcf_header, foreign_content::vcf_header},
        {"c.bcf", foreign_content::bcf, foreign_content::bcf},
        {"c.bcf.gz", foreign_content::bcf, foreign_content::bcf},
        {"c.data", foreign_content::bcf, foreign_content::bcf},
        {"g.gen", foreign_content::none, foreign_content::none},
        {"g.gen.gz", foreign_content::none, foreign_content::none},
        {"g.txt", foreign_content::gzip_without_gz_name, foreign_content::gzip_without_gz_name},
        {"g.gz.txt", foreign_content::gzip_without_gz_name, foreign_content::gzip_without_gz_name},
        {"empty", foreign_content::none, foreign_content::none},
        {"plain.gz", foreign_content::none, foreign_content::none},
        {"missing", foreign_content::none, foreign_content::none},
        // bzip2 data are looked into whatever their name.
        {"a.vcf.bz2", foreign_content::vcf, foreign_content::vcf},
        {"b.data", foreign_content::vcf_header, foreign_content::vcf_header},
        {"g.gen.bz2", foreign_content::none, foreign_content::bzip2},
        {"big.bz2", foreign_content::none, foreign_content::bzip2},
        {"vcf.gz.bz2", foreign_content::none, foreign_content::bzip2},
        {"bzh", foreign_content::none, foreign_content::none},
        // A byte-order mark before the text is looked past.
        {"mark.vcf", foreign_content::vcf, foreign_content::vcf},
        {"mark.vcf.gz", foreign_content::vcf, foreign_content::vcf},
        {"mark.gen", foreign_content::none, foreign_content::none},
        // bzip2 at every block size (bzip2 -1 ... -9).
        {"g1.gen.bz2", foreign_content::none, foreign_content::bzip2},
        {"a1.vcf.bz2", foreign_content::vcf, foreign_content::vcf}};
    for (const auto& c : cases) {
        // The casts to int make a failing comparison print plain numbers for the two kinds; the
        // file's name is added because the loop would otherwise not show which case failed.
        EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(paths::content_of(dir.file(c.name)))) << c.name;
        EXPECT_EQ(static_cast<int>(c.reported), static_cast<int>(paths::content_of(dir.file(c.name), true)))
            << c.name;
        EXPECT_EQ(paths::is_vcf_family(c.kind), paths::is_vcf_family(paths::content_of(dir.file(c.name)))) << c.name;
    }
    EXPECT_EQ(static_cast<int>(foreign_content::none), static_cast<int>(paths::content_of(dir.path())));
    EXPECT_EQ("is bzip2-compressed", paths::describe(foreign_content::bzip2));
    EXPECT_EQ("is a BCF file (binary VCF)", paths::describe(foreign_content::bcf));
    EXPECT_EQ("is a VCF file (its first line starts with \"#CHROM\")", paths::describe(foreign_content::vcf_header));
    // No phrase for none, so an empty text can stand for "nothing to report", as it does in
    // input_problem and output_problem.
    EXPECT_EQ("", paths::describe(foreign_content::none));
}

// A stream is classified from its first bytes as they arrive: empty while
// they could still become one of the marks, and from what there is once no
// more will come.
TEST(PathChecks, StreamsAreClassifiedAsSoonAsTheirFirstBytesTell) {
    using paths::foreign_content;
    const std::string vcf = "##fileformat=VCFv4.3\n#CHROM\tPOS\n";
    const std::string text = "snp1 rs1 1000 A G 0 1\n";
    const std::string gz_vcf = e2e::gzip_bytes(vcf), bz_vcf = bzip2_bytes(vcf), gz_text = e2e::gzip_bytes(text);
    const std::string mark(paths::byte_order_mark);
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00", 9);
    // BGZF compresses a file as members in a row; an empty member first is
    // passed over.
    const std::string two_members = e2e::gzip_bytes("") + e2e::gzip_bytes(bcf);
    struct row {
        std::string name, raw;
        bool gz_name, at_end;
        // No value means "cannot tell yet, bring more bytes", which is different from none, the
        // final answer that the data are nothing foreign. With at_end set a value is expected in
        // each row, since waiting would bring nothing.
        std::optional<foreign_content> kind;
    };
    // Several rows give the same bytes twice, with at_end off and on. The ten bytes "##fileform"
    // may still grow into the VCF mark, so the answer is open; at the end they are plain text. Six
    // bytes of gzip data lie inside the 10-byte gzip header and yield no text, so at the end only
    // the compression itself can be reported.
    const std::vector<row> rows = {
        {"nothing yet", "", false, false, std::nullopt},
        {"nothing at all", "", false, true, foreign_content::none},
        {"text from its first byte", "s", false, false, foreign_content::none},
        {"a # that may start a VCF", "#", false, false, std::nullopt},
        {"a comment line", "# comment\n", false, false, foreign_content::none},
        {"VCF line cut short", vcf.substr(0, 10), false, false, std::nullopt},
        {"VCF line cut short, at the end", vcf.substr(0, 10), false, true, foreign_content::none},
        {"VCF", vcf, false, false, foreign_content::vcf},
        {"VCF header without meta lines", "#CHROM\tPOS", false, false, foreign_content::vcf_header},
        {"BCF", bcf, false, false, foreign_content::bcf},
        {"gzip magic alone", gz_vcf.substr(0, 1), false, false, std::nullopt},
        {"gzip VCF cut in its header", gz_vcf.substr(0, 6), false, false, std::nullopt},
        {"gzip VCF cut in its header, at the end", gz_vcf.substr(0, 6), false, true,
         foreign_content::gzip_without_gz_name},
        {"gzip VCF", gz_vcf, false, false, foreign_content::vcf},
        {"gzip VCF under a .gz name", gz_vcf, true, false, foreign_content::vcf},
        {"gzip text", gz_text, false, true, foreign_content::gzip_without_gz_name},
        {"gzip text under a .gz name", gz_text, true, true, foreign_content::none},
        {"BGZF BCF after an empty member", two_members, false, false, foreign_content::bcf},
        {"bzip2 VCF", bz_vcf, false, false, foreign_content::vcf},
        {"bzip2 VCF cut short", bz_vcf.substr(0, bz_vcf.size() / 2), false, false, std::nullopt},
        {"bzip2 VCF cut short, at the end", bz_vcf.substr(0, bz_vcf.size() / 2), false, true, foreign_content::bzip2},
        {"bzip2 text", bzip2_bytes(text), false, false, foreign_content::bzip2},
        {"bzip2 of nothing", bzip2_bytes(""), false, true, foreign_content::bzip2},
        {"bzip2 magic alone", "BZh9", false, false, std::nullopt},
        {"text that starts as bzip2 does", "BZh9 rs1 100 A G\n", false, false, foreign_content::none},
        {"plain text under a .gz name", text, true, false, foreign_content::none},
        {"byte-order mark cut short", mark.substr(0, 2), false, false, std::nullopt},
        {"byte-order mark alone", mark, false, false, std::nullopt},
        {"byte-order mark alone, at the end", mark, false, true, foreign_content::none},
        {"VCF after a byte-order mark", mark + vcf, false, false, foreign_content::vcf},
        {"text after a byte-order mark", mark + text, false, false, foreign_content::none},
        {"gzip VCF after a byte-order mark", e2e::gzip_bytes(mark + vcf), false, false, foreign_content::vcf},
        {"bzip2 -1 text", bzip2_bytes(text, 1), false, false, foreign_content::bzip2},
        {"bzip2 -1 magic alone", "BZh1", false, false, std::nullopt},
    };
    for (const auto& r : rows) {
        const std::optional<foreign_content> got = paths::classify_stream(r.raw, r.gz_name, r.at_end);
        // Must come before the values are compared: it stops the test when one side is empty and
        // the other is not, so *r.kind below is read only when it holds a value.
        ASSERT_EQ(r.kind.has_value(), got.has_value()) << r.name;
        if (got) {
            EXPECT_EQ(static_cast<int>(*r.kind), static_cast<int>(*got)) << r.name;
        }
    }
    // bzip2 gives nothing before its first block is whole; past
    // max_head_bytes a stream is classified as it stands.
    const std::string long_block = bzip2_bytes(noisy_text(20000));
    ASSERT_GT(long_block.size(), std::size_t(100000));
    // 4096 bytes out of more than 100000 end inside the first block, so nothing can be
    // decompressed yet and the answer stays open.
    EXPECT_FALSE(paths::classify_stream(long_block.substr(0, 4096), false, false).has_value());
    // at_end is still false here, so the answer does not come from being told that the data are
    // over.
    const auto whole = paths::classify_stream(long_block, false, false);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(static_cast<int>(foreign_content::bzip2), static_cast<int>(*whole));
    // Empty gzip members without end give no byte to look at.
    std::string empty_members;
    while (empty_members.size() < paths::max_head_bytes) empty_members += e2e::gzip_bytes("");
    // One byte below the limit the answer is still open; the full string, which the loop has
    // brought to the limit or just past it, must be decided. The pair pins the limit to the exact
    // byte.
    EXPECT_FALSE(paths::classify_stream(empty_members.substr(0, paths::max_head_bytes - 1), false, false).has_value());
    const auto capped = paths::classify_stream(empty_members, false, false);
    ASSERT_TRUE(capped.has_value());
    // No decompressed byte was ever seen, so what remains to report is gzip data under a name
    // without ".gz".
    EXPECT_EQ(static_cast<int>(foreign_content::gzip_without_gz_name), static_cast<int>(*capped));
    // Decompressed text: complete as soon as it cannot become a mark.
    EXPECT_FALSE(paths::head_is_complete(""));
    EXPECT_FALSE(paths::head_is_complete("##file"));
    EXPECT_FALSE(paths::head_is_complete("BCF"));
    // Differs from "##file" above in its sixth character alone: that one can still become
    // "##fileformat=VCF", this one cannot, so no further bytes are needed.
    EXPECT_TRUE(paths::head_is_complete("##filx"));
    EXPECT_TRUE(paths::head_is_complete("0 1 0"));
    EXPECT_FALSE(paths::head_is_complete("\xEF\xBB"));
    // After a whole byte-order mark the rest is judged as if it stood first, so an unfinished VCF
    // mark still keeps the head open.
    EXPECT_FALSE(paths::head_is_complete(mark + "##file"));
    EXPECT_TRUE(paths::head_is_complete(mark + "0 1 0"));
    // A first byte shared with the byte-order mark settles nothing by itself; the space after it
    // rules the mark out. The space also ends the hex escape, which would otherwise take in a
    // following digit.
    EXPECT_TRUE(paths::head_is_complete("\xEF 1 0"));
    EXPECT_EQ("a b", paths::without_byte_order_mark(mark + "a b"));
    // The mark is removed from the front only; the same bytes later in the text are data and stay.
    EXPECT_EQ("a b" + mark, paths::without_byte_order_mark("a b" + mark));
}

// Lines that end in a carriage return alone are told from the CRs before
// the first line feed: two CRs followed by more text, or one and no line
// feed before the text ends (or before max_head_bytes). Until that can be
// told, nothing is.
TEST(PathChecks, LinesEndingInACarriageReturnAloneAreTold) {
    // As long as the longest head looked at, so a text holding it must be decided even though
    // at_end is false.
    const std::string long_line(paths::max_head_bytes, 'x');
    struct row {
        std::string name, text;
        bool at_end;
        std::optional<bool> cr_only;
    };
    // In "a b\rc d\r" the last CR may be the first half of a CR LF, so the answer stays open until
    // the end is known. In "a\rb\rc" the second CR is already followed by text, which settles it.
    // A single CR with a line feed after it, as in "a\rb\nc\n", is a stray character, and "a b\r"
    // has no text after its CR that would make a second line.
    const std::vector<row> rows = {
        {"CR line ends", "a b\rc d\r", true, true},
        {"CR line ends, more to come", "a b\rc d\r", false, std::nullopt},
        {"two CR line ends, more to come", "a\rb\rc", false, true},
        {"CR line ends, the last line ending in LF", "a\rb\rc\n", false, true},
        {"two lines, the first ending in CR, the second in LF", "a b\rc d\n", true, false},
        {"CR line ends over the longest head", "a\r" + long_line, false, true},
        {"LF line ends", "a b\nc d\n", false, false},
        {"CR LF line ends", "a b\r\nc d\r\n", false, false},
        {"a stray CR inside a line", "a\rb\nc\n", false, false},
        {"one line ending in CR", "a b\r", true, false},
        {"one line without a line end", "a b", true, false},
        {"no line end yet", "a b", false, std::nullopt},
        {"a long first line without CR", long_line, false, false},
        {"nothing at all", "", true, false},
    };
    for (const row& r : rows) {
        const std::optional<bool> got = paths::cr_line_ends(r.text, r.at_end);
        ASSERT_EQ(r.cr_only.has_value(), got.has_value()) << r.name;
        if (got) {
            // Compared only when both sides hold an answer; for the open cases the check above has
            // already said all there is.
            EXPECT_EQ(*r.cr_only, *got) << r.name;
        }
    }
    EXPECT_EQ("has lines that end in a carriage return alone (CR), not in a line feed (LF) or in CR LF",
              paths::describe(paths::foreign_content::cr_line_ends));
}

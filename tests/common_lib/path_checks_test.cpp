// Start-up checks of file names: outputs that could not be written, inputs
// that are directories or VCF files.
#include "path_checks.hpp"

#include "e2e.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

TEST(PathChecks, OutputProblemsAreNamedAndNothingIsCreated) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("old"), "kept\n");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    EXPECT_EQ("", paths::output_problem(dir.file("new")));
    EXPECT_EQ("", paths::output_problem(dir.file("old")));
    EXPECT_EQ("", paths::output_problem(dir.file("sub/new")));
    EXPECT_EQ("is a directory", paths::output_problem(dir.file("sub")));
    EXPECT_EQ("is a directory", paths::output_problem(dir.file("sub/")));
    EXPECT_EQ("cannot be created: the directory [" + dir.file("none") + "] does not exist",
              paths::output_problem(dir.file("none/out")));
    // A file where a directory should be.
    EXPECT_EQ("cannot be created (Not a directory)", paths::output_problem(dir.file("old/out")));
    EXPECT_EQ("has an empty name", paths::output_problem(""));
    // The test changed nothing.
    EXPECT_FALSE(e2e::file_exists(dir.file("new")));
    EXPECT_FALSE(e2e::file_exists(dir.file("sub/new")));
    EXPECT_EQ("kept\n", e2e::read_file(dir.file("old")));
    EXPECT_TRUE(paths::is_directory(dir.file("sub")));
    EXPECT_FALSE(paths::is_directory(dir.file("old")));
    EXPECT_FALSE(paths::is_directory(dir.file("none")));
}

TEST(PathChecks, VcfFilesAreRecognisedPlainOrCompressed) {
    const auto is_vcf = [](const std::string& path) { return paths::is_vcf_family(paths::content_of(path)); };
    e2e::TempDir dir;
    const std::string vcf = "##fileformat=VCFv4.3\n#CHROM\tPOS\n";
    e2e::write_file(dir.file("a.vcf"), vcf);
    e2e::write_file(dir.file("a.vcf.gz"), e2e::gzip_bytes(vcf));
    e2e::write_file(dir.file("named.gen"), e2e::gzip_bytes(vcf));  // the content counts, not the name
    e2e::write_file(dir.file("short"), "##fileformat=VC");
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
    const std::string bcf("BCF\x02\x02\x10\x00\x00\x00", 9);
    const std::string gen = "snp1 rs1 1000 A G 1 0 0\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.vcf", vcf}, {"a.dat", e2e::gzip_bytes(vcf)}, {"b.vcf", bare}, {"b.vcf.gz", e2e::gzip_bytes(bare)},
        {"c.bcf", bcf}, {"c.bcf.gz", e2e::gzip_bytes(bcf)}, {"c.data", e2e::gzip_bytes(bcf)},
        {"g.gen", gen}, {"g.gen.gz", e2e::gzip_bytes(gen)}, {"g.txt", e2e::gzip_bytes(gen)}, {"empty", ""},
        {"plain.gz", gen}};
    for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
    const std::vector<std::pair<std::string, foreign_content>> cases = {
        {"a.vcf", foreign_content::vcf},          {"a.dat", foreign_content::vcf},
        {"b.vcf", foreign_content::vcf_header},   {"b.vcf.gz", foreign_content::vcf_header},
        {"c.bcf", foreign_content::bcf},          {"c.bcf.gz", foreign_content::bcf},
        {"c.data", foreign_content::bcf},         {"g.gen", foreign_content::none},
        {"g.gen.gz", foreign_content::none},      {"g.txt", foreign_content::gzip_without_gz_name},
        {"empty", foreign_content::none},         {"plain.gz", foreign_content::none},
        {"missing", foreign_content::none}};
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(static_cast<int>(kind), static_cast<int>(paths::content_of(dir.file(name)))) << name;
        EXPECT_EQ(paths::is_vcf_family(kind), paths::is_vcf_family(paths::content_of(dir.file(name)))) << name;
    }
    EXPECT_EQ(static_cast<int>(foreign_content::none), static_cast<int>(paths::content_of(dir.path())));
    EXPECT_EQ("is a BCF file (binary VCF)", paths::describe(foreign_content::bcf));
    EXPECT_EQ("is a VCF file (its first line starts with \"#CHROM\")", paths::describe(foreign_content::vcf_header));
    EXPECT_EQ("", paths::describe(foreign_content::none));
}

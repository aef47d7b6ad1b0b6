#include "io/checker/file_checks.h"

#include "utils/futils.h"
#include "utils/ifile.h"
#include "utils/lfile.h"

#include "path_checks.hpp"
#include "vcf_input.hpp"

namespace file_checks {

namespace {

// What the file's first bytes say: VCF or BCF is always refused; gzip data
// under a name without ".gz" only when `gzip_name` is set. The advice for
// compressed data fits how they came: a regular file can be renamed, the
// data of a pipe can be decompressed before they reach corvisk.
void refuse(const std::string& file, const std::string& option, paths::foreign_content kind, bool gzip_name,
            bool regular_file = true) {
    const std::string by_name = "corvisk decompresses a file by its name (.gz, .bz2) and would read the compressed "
                                "bytes as text: ";
    auto compressed = [&](const char* tool, const char* ext) {
        return by_name + (regular_file ? std::string("rename it to end in ") + ext
                                       : std::string("decompress the data before they reach corvisk (") + tool +
                                             "), or give a file whose name ends in " + ext);
    };
    std::string advice;
    if (paths::is_vcf_family(kind))
        advice = "corvisk does not read VCF/BCF (it reads PLINK BED/BIM/FAM or GEN/SAMPLE genotypes, "
                 "HAP/LEGEND/SAMPLE reference panels and a genetic map): convert it first as " +
                 std::string(vcf_recipe_page) + " shows";
    else if (gzip_name && kind == paths::foreign_content::gzip_without_gz_name)
        advice = compressed("zcat", ".gz");
    else if (kind == paths::foreign_content::bzip2)
        advice = compressed("bzcat", ".bz2");
    else if (kind == paths::foreign_content::cr_line_ends)
        advice = paths::cr_line_ends_advice("corvisk");
    if (!advice.empty())
        LOG.error("The file [" + file + "] given as " + option + " " + paths::describe(kind) + "; " + advice);
}

void check_content(const std::string& file, const std::string& option, bool gzip_name) {
    refuse(file, option, paths::content_of(file), gzip_name);
}

}  // namespace

void input_file(const std::string& file) {
    // A directory opens for reading, and its first read fails.
    if (paths::is_directory(file)) LOG.error(file + " is a directory, not a file: check the name of the input file");
    if (!futils::isFile(file))
        LOG.error(file + " is impossible to open, check file existence or reading permissions");
}

void not_vcf(const std::string& file, const std::string& option) {
    check_content(file, option, false);
}

void readable_content(const std::string& file, const std::string& option) {
    check_content(file, option, true);
}

void stream_content(ifile& fd, const std::string& option) {
    refuse(fd.name(), option, fd.content(), true, fd.regular_file());
}

}  // namespace file_checks

#include "path_checks.hpp"

#include "vcf_input.hpp"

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
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot be created: the directory [" + dir + "] does not exist";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot be created in the directory [" + dir + "] (" + std::strerror(errno) + ")";
    return "";
}

foreign_content classify_head(std::string_view head, bool gzip, bool gz_name) {
    if (looks_like_vcf(head)) return foreign_content::vcf;
    if (head.substr(0, 6) == "#CHROM") return foreign_content::vcf_header;
    // BCF files start with "BCF" and the major version 2.
    if (head.size() >= 4 && head.substr(0, 3) == "BCF" && head[3] == '\x02') return foreign_content::bcf;
    if (gzip && !gz_name) return foreign_content::gzip_without_gz_name;
    return foreign_content::none;
}

foreign_content content_of(const std::string& path) {
    const std::size_t n = 16;  // "##fileformat=VCF"
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return foreign_content::none;
    unsigned char magic[2] = {0, 0};
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return foreign_content::none;
        const ssize_t got = read(fd, magic, sizeof magic);
        close(fd);
        if (got < 0) return foreign_content::none;
    }
    const bool gzip = magic[0] == 0x1f && magic[1] == 0x8b;
    // gzread reads plain files as they are and gzip (and BGZF) files
    // decompressed.
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return foreign_content::none;
    char head[n];
    const int got = gzread(f, head, static_cast<unsigned>(n));
    gzclose(f);
    const std::string_view text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    const bool gz_name = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    return classify_head(text, gzip, gz_name);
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
    case foreign_content::none:
        break;
    }
    return "";
}

}  // namespace paths

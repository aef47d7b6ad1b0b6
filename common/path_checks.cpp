#include "path_checks.hpp"

#include "vcf_input.hpp"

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

bool starts_as_vcf(const std::string& path) {
    const std::size_t n = 16;  // "##fileformat=VCF"
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // gzread reads plain files as they are and gzip (and bgzip) files
    // decompressed.
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char head[n];
    const int got = gzread(f, head, static_cast<unsigned>(n));
    gzclose(f);
    return got > 0 && looks_like_vcf(std::string_view(head, static_cast<std::size_t>(got)));
}

}  // namespace paths

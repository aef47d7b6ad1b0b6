#include "utils/futils.h"

#include "file_identity.hpp"
#include "path_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace futils {

std::string extensionFile(const std::string& name) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return "";
    return name.substr(dot + 1);
}

bool isFile(const std::string& name) {
    // Asked without opening the file: opening a named pipe and closing it
    // again would end its writer, and the reader's own open would then wait
    // for ever.
    return paths::input_problem(name).empty();
}

bool createFile(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return true;
    }
    if (errno != EEXIST) return false;
    // A pipe is asked, not opened: opening it would wait for a reader, or
    // take the one there is, who would see the end of the data as it closed.
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return access(name.c_str(), W_OK) == 0;
    // The file exists: it must be a file we may write to. Opening it for
    // writing without O_TRUNC leaves its contents alone.
    fd = ::open(name.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    return same_place(a, b);
}

void bool2binary(const std::vector<bool>& V, std::ostream& fd) {
    int32_t n = (int32_t)V.size();
    fd.write(reinterpret_cast<const char*>(&n), sizeof(n));
    unsigned char byte = 0;
    for (size_t i = 0; i < V.size(); i++) {
        if (V[i]) byte |= (unsigned char)(1u << (i % 8));
        if (i % 8 == 7) {
            fd.put((char)byte);
            byte = 0;
        }
    }
    if (V.size() % 8 != 0) fd.put((char)byte);
}

bool binary2bool(std::vector<bool>& V, std::istream& fd) {
    int32_t n;
    if (!fd.read(reinterpret_cast<char*>(&n), sizeof(n))) return false;
    if (n < 0) return false;
    V.assign(n, false);
    for (int32_t k = 0; k * 8 < n; k++) {
        char c;
        if (!fd.get(c)) return false;
        unsigned char byte = (unsigned char)c;
        for (int j = 0; j < 8 && k * 8 + j < n; j++) V[k * 8 + j] = (byte >> j) & 1;
    }
    return true;
}

}  // namespace futils

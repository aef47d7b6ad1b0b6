#include "run/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool held_input = false;
dev_t held_dev = 0;
ino_t held_ino = 0;

bool closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Puts `fd` in place of `target` (when they differ) and closes `fd`.
void move_to(int fd, int target) {
    if (fd < 0 || fd == target) return;
    dup2(fd, target);
    close(fd);
}

}  // namespace

bool hold_closed_standard_streams() {
    const bool in = closed(0), out = closed(1), err = closed(2);
    if (in) {
        int ends[2];
        if (pipe(ends) == 0) {
            // No writer: reading gives the end of the data at once.
            close(ends[1]);
            move_to(ends[0], 0);
            struct stat st;
            held_input = fstat(0, &st) == 0;
            held_dev = st.st_dev;
            held_ino = st.st_ino;
        }
    }
    if (err) move_to(open("/dev/null", O_WRONLY), 2);
    return !out;
}

bool is_closed_standard_input(const std::string& name) {
    struct stat st;
    return held_input && stat(name.c_str(), &st) == 0 && st.st_dev == held_dev && st.st_ino == held_ino;
}

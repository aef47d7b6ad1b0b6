/*
 * Runs programs as child processes, collects what they write and how they end, and compares that
 * with the expectations of a test case. The run functions prepare descriptors and the argument
 * array, fork, let exec_child wire up the child, then read the output before they reap the
 * process. check builds on this: it fills in placeholders, runs the program in the case's
 * directory and compares text through same_text, which itself runs diff to explain a mismatch.
 * Setup errors are reported as non-fatal test failures, so callers still get a result to look at.
 */
#include "e2e.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Reads both pipes (-1 for none) until they close, so that a child filling one of them
// never blocks while we wait on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    // poll ignores entries with a negative descriptor, so a stream passed as -1, or one closed
    // below, simply drops out of the set.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = (out_fd >= 0) + (err_fd >= 0);
    char buf[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read, because data may still be waiting in the pipe after
            // the writer has gone; the end shows only when read returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // The read ends are closed here, so the caller must not close them again.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

namespace {

// The pointers borrow the text of argv, which must stay alive and unchanged until the child has
// called execv. The array is built before the fork, so the child need not allocate memory. execv
// needs the closing null pointer.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    return cargv;
}

// In the child: standard input from /dev/null, standard output and error on
// the given descriptors, then the program. Never returns.
[[noreturn]] void exec_child(std::vector<char*>& cargv, int out_fd, int err_fd, const std::string& cwd) {
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The originals are surplus once duplicated. Both streams may share one descriptor, as with a
    // terminal, and then it is closed once.
    if (out_fd > 2) close(out_fd);
    if (err_fd > 2 && err_fd != out_fd) close(err_fd);
    // The directory changes before execv, so a relative argv[0] is looked up from cwd. Status 126
    // means the directory could not be entered, 127 that the program could not be started. _exit
    // keeps the child from flushing output buffers copied from the test process or running its
    // exit handlers.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
}

// fork(), failing the test when it fails.
pid_t fork_child() {
    pid_t pid = fork();
    if (pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
    return pid;
}

// Reaps the child, retrying when a signal interrupts the wait. An exit with 3 gives 3; a child
// killed by signal 11 gives 139.
int wait_status(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Runs argv with standard output on `out_fd` (or a pipe when -1) and
// standard error on a pipe.
Result run_with(const std::vector<std::string>& argv, int out_fd, const std::string& cwd) {
    Result result;
    if (argv.empty()) return result;
    int out_pipe[2] = {-1, -1}, err_pipe[2];
    if ((out_fd < 0 && pipe(out_pipe) != 0) || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    std::vector<char*> cargv = c_argv(argv);
    pid_t pid = fork_child();
    if (pid < 0) return result;
    if (pid == 0) {
        if (out_fd < 0) close(out_pipe[0]);
        close(err_pipe[0]);
        exec_child(cargv, out_fd < 0 ? out_pipe[1] : out_fd, err_pipe[1], cwd);
    }
    // The parent must give up its copies of the write ends, otherwise drain would never see the
    // end of the output and would wait forever.
    close(err_pipe[1]);
    if (out_fd < 0) close(out_pipe[1]);
    // Reading comes before waiting: a child blocked on a full pipe could not exit. When standard
    // output goes to the caller's descriptor, result.out stays empty here.
    drain(out_fd < 0 ? out_pipe[0] : -1, err_pipe[0], result.out, result.err);
    result.status = wait_status(pid);
    return result;
}

}  // namespace

Result run(const std::vector<std::string>& argv, const std::string& cwd) { return run_with(argv, -1, cwd); }

Result run_to_file(const std::vector<std::string>& argv, const std::string& out_path, const std::string& cwd) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << out_path << ": " << std::strerror(errno);
        return Result{};
    }
    // run_with leaves the descriptor open in the parent, so it is closed here. The file is read
    // only after the child has been reaped; read_file decompresses, so gzip output arrives as
    // plain text.
    Result result = run_with(argv, fd, cwd);
    close(fd);
    result.out = read_file(out_path);
    return result;
}

// Both streams share one open file and thus one write position, so their output is interleaved
// instead of overwriting each other. Nothing is read or waited for here.
pid_t start_to_file(const std::vector<std::string>& argv, const std::string& out_path, const std::string& cwd) {
    if (argv.empty()) return -1;
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << out_path << ": " << std::strerror(errno);
        return -1;
    }
    std::vector<char*> cargv = c_argv(argv);
    pid_t pid = fork_child();
    if (pid == 0) exec_child(cargv, fd, fd, cwd);
    // The child has its own copy, so closing this one does not disturb its output. A failed fork
    // also passes here and returns -1.
    close(fd);
    return pid;
}

// Pass only the id of a child that really started and has not been reaped yet: waitpid takes -1 to
// mean whichever child ends first.
int finish(pid_t pid) { return wait_status(pid); }

// Both streams arrive mixed in result.out, and result.err stays empty.
Result run_in_terminal(const std::vector<std::string>& argv, const std::string& cwd) {
    Result result;
    if (argv.empty()) return result;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
        return result;
    }
    // The terminal side is opened before the child starts and stays open in
    // it: reading the master side while no terminal side is open fails at
    // once.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
        close(master);
        return result;
    }
    // Line ends as written: no "\n" to "\r\n" translation.
    termios mode;
    if (tcgetattr(slave, &mode) == 0) {
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
    }
    std::vector<char*> cargv = c_argv(argv);
    pid_t pid = fork_child();
    if (pid < 0) {
        close(slave);
        close(master);
        return result;
    }
    if (pid == 0) {
        close(master);
        exec_child(cargv, slave, slave, cwd);
    }
    // While the parent kept this side open, the loop below would never reach its end.
    close(slave);
    // Reading the master ends with EIO once the child and its descendants
    // have closed the terminal.
    char buf[65536];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) result.out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    close(master);
    result.status = wait_status(pid);
    return result;
}

TempDir::TempDir() {
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, hence the writable
    // copy with its own terminator.
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/e2e-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << templ << ": " << std::strerror(errno);
        return;
    }
    path_ = buf.data();
}

TempDir::~TempDir() {
    // path_ is empty when the directory could not be created, and then there is nothing to remove.
    if (path_.empty() || std::getenv("KEEP_TEST_FILES")) return;
    // The overload taking an error code reports a failed removal there instead of throwing from
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");  // reads plain files unchanged
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return "";
    }
    std::string content;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
    if (n < 0) ADD_FAILURE() << "cannot read " << path;
    gzclose(f);
    return content;
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    // Closing before the test flushes the buffer, so a write that fails only at that point is
    // noticed too.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string gzip_bytes(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window size of 15 bits asks zlib for a gzip header and trailer instead of
    // its own format.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    // Room for the worst case lets a single Z_FINISH call compress the whole text; the string is
    // then cut to the bytes produced.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) ADD_FAILURE() << "deflate did not finish";
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string bzip2_bytes(const std::string& text, int block_size) {
    // bzip2's own bound on the compressed size: 1% more, plus 600 bytes.
    std::string out(text.size() + text.size() / 100 + 700, '\0');
    // Holds the capacity going in and the compressed size coming out. A text of 1000 bytes gets a
    // buffer of 1710.
    unsigned length = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                                 block_size, 0, 0) != BZ_OK) {
        ADD_FAILURE() << "BZ2_bzBuffToBuffCompress failed";
        return {};
    }
    out.resize(length);
    return out;
}

bool file_exists(const std::string& path) {
    // stat follows symbolic links and succeeds for directories as well, so this tests for a name,
    // not for a regular file.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

::testing::AssertionResult same_text(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // The two copies exist only to give diff something to read and go away with this object on
    // return. The exit status of diff is not looked at, since differing texts make it non-zero.
    TempDir dir;
    write_file(dir.file("expected"), expected);
    write_file(dir.file("actual"), actual);
    Result d = run({"/usr/bin/diff", "-u", dir.file("expected"), dir.file("actual")});
    return ::testing::AssertionFailure() << "texts differ (- expected, + actual):\n" << d.out;
}

::testing::AssertionResult same_file(const std::string& expected_path, const std::string& actual_path) {
    // Tested first so that a missing file gives one clear message. Both sides go through
    // read_file, so a gzip file equals a plain one with the same text.
    if (!file_exists(actual_path))
        return ::testing::AssertionFailure() << "missing file " << actual_path;
    return same_text(read_file(expected_path), read_file(actual_path));
}

::testing::AssertionResult contains(const std::string& text, const std::string& needle) {
    if (text.find(needle) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected to find [" << needle << "] in:\n" << text;
}

std::string substitute(std::string text, const std::map<std::string, std::string>& vars) {
    // Keys are applied in sorted order, and the search resumes after the inserted value, so a
    // value containing its own placeholder cannot loop. A later key still applies to inserted
    // text: with a = "{b}" and b = "x", "{a}" becomes "x".
    for (const auto& [key, value] : vars) {
        const std::string pattern = "{" + key + "}";
        for (size_t at = text.find(pattern); at != std::string::npos;
             at = text.find(pattern, at + value.size()))
            text.replace(at, pattern.size(), value);
    }
    return text;
}

Result check(const std::string& program, const Case& c, const TempDir& dir,
             std::map<std::string, std::string> vars) {
    SCOPED_TRACE("case: " + c.name);
    // emplace does not overwrite, so a "dir" given by the caller wins.
    vars.emplace("dir", dir.path());
    std::vector<std::string> argv{program};
    for (const auto& a : c.args) argv.push_back(substitute(a, vars));
    Result r = run(argv, dir.path());
    std::ostringstream cmd;
    for (const auto& a : argv) cmd << ' ' << a;
    // Attaches the full command to the failures reported from here to the end of the function.
    SCOPED_TRACE("command:" + cmd.str());
    EXPECT_EQ(c.status, r.status) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
    for (const auto& s : c.stdout_has) EXPECT_TRUE(contains(r.out, substitute(s, vars)));
    for (const auto& s : c.stderr_has) EXPECT_TRUE(contains(r.err, substitute(s, vars)));
    // Only the actual text is normalized; expected texts must already be written in the normalized
    // form.
    const auto shown = [&c](const std::string& text) { return c.normalize ? c.normalize(text) : text; };
    if (c.stdout_exact) {
        EXPECT_TRUE(same_text(substitute(*c.stdout_exact, vars), shown(r.out)));
    }
    for (const auto& [name, content] : c.files) {
        // The name is resolved from the test's own working directory, not the program's, so a file
        // in the case's directory needs the "{dir}/" prefix. Placeholders are replaced in the name
        // but not in the expected content.
        const std::string path = substitute(name, vars);
        if (!file_exists(path)) {
            ADD_FAILURE() << "missing output file " << path;
            // Goes on to the next file, so one run reports the remaining mismatches as well.
            continue;
        }
        EXPECT_TRUE(same_text(content, shown(read_file(path)))) << "file " << path;
    }
    for (const auto& name : c.absent_files)
        EXPECT_FALSE(file_exists(substitute(name, vars))) << "unexpected file " << name;
    return r;
}

}  // namespace e2e

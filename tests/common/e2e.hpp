// Helpers for end-to-end tests: run a built program, capture its output and
// exit status, work in a private temporary directory and compare texts or
// files with a unified diff in the failure message.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Result {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;  // everything written on standard output
    std::string err;  // everything written on standard error
};

// Runs argv[0] (a path, not looked up in PATH) with the given arguments, in
// directory `cwd` (the current one when empty), with standard input from
// /dev/null. No shell is involved.
Result run(const std::vector<std::string>& argv, const std::string& cwd = "");
// The same with standard output written to the file `out_path` (created or
// truncated), as a batch job's redirection does; `out` holds the file's
// contents once the program has ended, `err` standard error.
Result run_to_file(const std::vector<std::string>& argv, const std::string& out_path, const std::string& cwd = "");
// Starts argv in the background with standard output and standard error
// written to the file `out_path` (created or truncated); returns its process
// id (-1 when it could not start), for finish().
pid_t start_to_file(const std::vector<std::string>& argv, const std::string& out_path, const std::string& cwd = "");
// Waits for a process started by start_to_file; its status as Result::status.
int finish(pid_t pid);
// The same as run() with standard output and standard error on one pseudo-terminal,
// as in an interactive shell; `out` holds all that was written to it.
Result run_in_terminal(const std::vector<std::string>& argv, const std::string& cwd = "");

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at the
// end of the test unless the environment variable KEEP_TEST_FILES is set.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads a whole file; gzip-compressed files are decompressed transparently.
// Fails the current test (and returns "") when the file cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// `text` as the bytes of a gzip file (to write with write_file, whole or cut).
std::string gzip_bytes(const std::string& text);
// `text` as the bytes of a bzip2 file, compressed in blocks of `block_size`
// x 100 kB (1 to 9, as bzip2 -1 ... -9).
std::string bzip2_bytes(const std::string& text, int block_size = 9);
bool file_exists(const std::string& path);

// Exact comparison; on a mismatch the message holds `diff -u expected actual`.
::testing::AssertionResult same_text(const std::string& expected, const std::string& actual);
::testing::AssertionResult same_file(const std::string& expected_path, const std::string& actual_path);
// Substring test whose failure message shows the whole text searched.
::testing::AssertionResult contains(const std::string& text, const std::string& needle);

// One row of a table of end-to-end cases. In `args` and in file names the
// placeholders of `vars` (by default "{dir}" = the case's temporary
// directory) are replaced before use. A row is written with its fields in
// order, `{name, args, status, stdout_has, ...}`, leaving out any trailing
// fields it does not need.
struct Case {
    Case() = default;
    Case(std::string name, std::vector<std::string> args, int status = 0, std::vector<std::string> stdout_has = {},
         std::vector<std::string> stderr_has = {}, std::optional<std::string> stdout_exact = {},
         std::vector<std::pair<std::string, std::string>> files = {}, std::vector<std::string> absent_files = {})
        : name(std::move(name)),
          args(std::move(args)),
          status(status),
          stdout_has(std::move(stdout_has)),
          stderr_has(std::move(stderr_has)),
          stdout_exact(std::move(stdout_exact)),
          files(std::move(files)),
          absent_files(std::move(absent_files)) {}

    std::string name;
    std::vector<std::string> args;
    int status = 0;
    std::vector<std::string> stdout_has;  // substrings of standard output
    std::vector<std::string> stderr_has;  // substrings of standard error
    std::optional<std::string> stdout_exact;
    std::vector<std::pair<std::string, std::string>> files;  // path, exact content
    std::vector<std::string> absent_files;                   // must not exist afterwards
    // When set, applied to standard output and to every file in `files`
    // before the exact comparisons (to leave out text other tests cover).
    std::function<std::string(const std::string&)> normalize = nullptr;
};

// Runs the program on one case inside `dir` (also its working directory) and
// checks every expectation with non-fatal assertions. Returns the result so
// that a test can check more.
Result check(const std::string& program, const Case& c, const TempDir& dir,
             std::map<std::string, std::string> vars = {});

// Replaces every "{key}" of `vars` in `text`.
std::string substitute(std::string text, const std::map<std::string, std::string>& vars);

}  // namespace e2e

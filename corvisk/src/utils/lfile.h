// Console and log-file writer. Every message of the program goes through the
// one global instance `LOG`: to the console (standard output), to the log
// file, or to both, each write flushed at once.
//
// Colour codes and progress lines that overwrite each other are for a
// terminal only: when standard output is a file or a pipe (a batch job's
// log), warnings and errors are plain text and each progress line is a line
// of its own.
//
// Each message is written under a lock, so messages from several threads never
// interleave. `error` is the program's one way to stop on a failure: the first
// error wins, its line reaches the console and the log, the log is flushed and
// closed, and the process ends with status 1 at once, without running
// destructors under the feet of other threads. Later errors from other threads
// wait until the process is gone.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

class lfile {
public:
    lfile();
    ~lfile();

    // Opens the log file for writing, appending ".log" to the name unless its
    // extension is exactly "log". True when the file is open and writable.
    bool open(std::string filename);
    // The name of the file that open(name) writes: name, with ".log" appended
    // unless its extension is exactly "log".
    static std::string file_name(const std::string& name);
    void close();
    // The file name as opened (".log" included).
    std::string name();
    // The file name up to its last "."; the whole name when it has none.
    std::string getPrefix();

    void muteL();
    void unmuteL();
    void muteC();
    void unmuteC();

    void print(std::string s);     // log and console
    void printL(std::string s);    // log only
    void printC(std::string s);    // console only
    void println(std::string s);   // line to the log and the console
    void printlnL(std::string s);  // line to the log only
    void printlnC(std::string s);  // line to the console only

    // A progress line, console only: on a terminal it begins with "\r" and
    // has no line end, so that it overwrites the previous one (an empty
    // println ends the last one); elsewhere it is a whole line.
    void progress(std::string s);

    // True when standard output is a terminal; asked at each call, since it
    // may be redirected while the program runs.
    static bool console_is_terminal();
    // `s` in yellow on a terminal, unchanged elsewhere.
    static std::string highlight(const std::string& s);

    // A warning line on the console (whatever its switch) and in the log; the
    // run goes on.
    void warning(std::string s);
    // An error line on the console (whatever its switch) and in the log, then
    // the process ends with status 1. Never returns.
    [[noreturn]] void error(std::string s);
    // Flushes the console and the log, closes the log and ends the process
    // with `status` without running destructors. Never returns.
    [[noreturn]] void quit(int status);

private:
    void write(const std::string& s, bool to_log, bool to_console, bool newline);
    // A write to the log failed: ends the run through error().
    [[noreturn]] void log_write_failed();
    [[noreturn]] void end(int status);  // called with `lock` held, never releases it

    std::string file;
    std::ofstream fd;
    bool verboseC;
    bool verboseL;
    std::mutex lock;
};

extern lfile LOG;

// An internal consistency check that stays on in every build and ends the run
// through the log's error path, naming the condition and its source file.
#define corvisk_assert(cond)                                                                 \
    ((cond) ? (void)0                                                                        \
            : LOG.error(std::string("Internal check failed: ") + #cond + " (" + __FILE__ + \
                        ":" + std::to_string(__LINE__) + ")"))

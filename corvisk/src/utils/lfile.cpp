/*
 * Sends messages to the console, the log file or both. The print functions and progress() differ
 * in the flags they pass to write(), while warnings and errors write directly, so the console
 * switch cannot silence them. One non-recursive mutex guards the output; the fatal path takes it
 * and keeps it until the process exits, so code holding the lock must not call error(), quit() or
 * close().
 */
#include "utils/lfile.h"

#include "utils/futils.h"

#include "progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

lfile LOG;

lfile::lfile() : verboseC(true), verboseL(true) {}

lfile::~lfile() {
    close();
}

std::string lfile::file_name(const std::string& name) {
    return futils::extensionFile(name) == "log" ? name : name + ".log";
}

bool lfile::open(std::string filename) {
    std::lock_guard<std::mutex> guard(lock);
    file = file_name(filename);
    if (fd.is_open()) fd.close();
    fd.clear();
    fd.open(file.c_str(), std::ios::out | std::ios::trunc);
    return fd.is_open() && fd.good();
}

void lfile::close() {
    std::lock_guard<std::mutex> guard(lock);
    if (fd.is_open()) fd.close();
}

std::string lfile::name() {
    return file;
}

std::string lfile::getPrefix() {
    // After open() the last dot is the one before "log": "run.chr20" is stored as "run.chr20.log"
    // and gives "run.chr20" here.
    size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Muting the log also drops warnings and errors from it, as both test verboseL.
void lfile::muteL() { verboseL = false; }
void lfile::unmuteL() { verboseL = true; }
void lfile::muteC() { verboseC = false; }
void lfile::unmuteC() { verboseC = true; }

void lfile::write(const std::string& s, bool to_log, bool to_console, bool newline) {
    // A failure is only noted under the lock and reported after the block: error() locks the same
    // mutex, so calling it inside would deadlock.
    bool log_failed = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (to_log && verboseL && fd.is_open()) {
            fd << s;
            if (newline) fd << '\n';
            fd.flush();
            log_failed = !fd.good();
        }
        if (to_console && verboseC) {
            std::cout << s;
            if (newline) std::cout << '\n';
            std::cout.flush();
        }
    }
    if (log_failed) log_write_failed();
}

void lfile::log_write_failed() {
    // The log is the record of the run: a run whose log is incomplete fails.
    error("Writing the log file [" + file + "] failed, check disk space or writing permissions");
}

bool lfile::console_is_terminal() {
    return progress::to_terminal();
}

std::string lfile::highlight(const std::string& s) {
    return console_is_terminal() ? "\x1B[33m" + s + "\x1B[0m" : s;
}

void lfile::progress(std::string s) {
    if (console_is_terminal()) write("\r" + s, false, true, false);
    else write(s, false, true, true);
}

void lfile::print(std::string s) { write(s, true, true, false); }
void lfile::printL(std::string s) { write(s, true, false, false); }
void lfile::printC(std::string s) { write(s, false, true, false); }
void lfile::println(std::string s) { write(s, true, true, true); }
void lfile::printlnL(std::string s) { write(s, true, false, true); }
void lfile::printlnC(std::string s) { write(s, false, true, true); }

void lfile::warning(std::string s) {
    bool log_failed = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        std::cout << highlight("WARNING:") << ' ' << s << '\n';
        std::cout.flush();
        if (verboseL && fd.is_open()) {
            fd << "WARNING: " << s << '\n';
            fd.flush();
            log_failed = !fd.good();
        }
    }
    if (log_failed) log_write_failed();
}

void lfile::error(std::string s) {
    // The lock is never released: a second error, from whatever thread, waits
    // here until the first one has ended the process.
    lock.lock();
    std::cout << highlight("ERROR:") << ' ' << s << '\n';
    std::cout.flush();
    if (verboseL && fd.is_open()) {
        fd << "ERROR: " << s << '\n';
        fd.flush();
    }
    end(1);
}

void lfile::quit(int status) {
    // Waits for a message in progress, then blocks later ones; if error() got the lock first, its
    // status 1 stands.
    lock.lock();
    end(status);
}

void lfile::end(int status) {
    // The caller holds the lock, so fd is closed directly; close() would wait on that lock for
    // ever.
    if (fd.is_open()) fd.close();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Skips destructors and the usual flushing at exit, so buffered output has to be written out
    // before this.
    _exit(status);
}

// A result file that one writer creates, fills and closes: plain text, or
// gzip-compressed with "-o_gz". Every failure (the file cannot be created, a
// write or the close fails) ends the run naming the file, so that a result
// is never silently lost; a file whose writing failed is removed, so that
// no part of a result is taken for a whole.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

class data;

// The file an output name denoted when the run opened it. After a failed
// write the run removes that file and nothing else: not a file put in its
// place since, and not a link, device or pipe the name denotes (the run did
// not make those; /dev/full stays).
class opened_output {
public:
    // Notes the file `name` denotes now (right after the run opened it).
    void note(const std::string& name);
    // Notes the file open on `fd` under `name`.
    void note(const std::string& name, int fd);
    // Removes the noted file when `name` still denotes it as a regular file
    // of its own; afterwards nothing is noted.
    void remove();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool noted_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

class result_file {
public:
    // Creates `name` (with ".gz" appended when `gzip`); ends the run when the
    // file cannot be created.
    result_file(data& run, const std::string& name, bool gzip);
    // Takes over `fd`, open for writing on the file the caller has just
    // created as `name`, and writes gzip data to it; `what` names the kind of
    // file in the messages ("Could not write the <what> [name].").
    result_file(data& run, const std::string& name, int fd, const std::string& what);
    // A file not closed this way (the run ended by another error while it
    // was written) is closed, keeping what was written.
    ~result_file();
    result_file(const result_file&) = delete;
    result_file& operator=(const result_file&) = delete;

    // The name of the file as created.
    const std::string& name() const { return name_; }
    // Appends `text`; ends the run when the file refuses it.
    void write(const std::string& text);
    // Completes the compressed stream and closes the file; ends the run when
    // that fails.
    void close();

private:
    struct impl;
    [[noreturn]] void failed();
    data& run_;
    std::string name_;
    std::string what_ = "file";
    std::unique_ptr<impl> impl_;
};

// A result file that one writer creates, fills and closes: plain text, or
// gzip-compressed with "-o_gz". Every failure (the file cannot be created, a
// write or the close fails) ends the run naming the file, so that a result
// is never silently lost.
#pragma once

#include <memory>
#include <string>

class data;

class result_file {
public:
    // Creates `name` (with ".gz" appended when `gzip`); ends the run when the
    // file cannot be created.
    result_file(data& run, const std::string& name, bool gzip);
    ~result_file();
    result_file(const result_file&) = delete;
    result_file& operator=(const result_file&) = delete;

    // The name of the file as created.
    const std::string& name() const { return name_; }
    // Appends `text`; ends the run when the file refuses it.
    void write(const std::string& text);
    // Completes the compressed stream and closes the file; ends the run when
    // that fails. A file not closed this way is closed by the destructor,
    // keeping what was written.
    void close();

private:
    struct impl;
    data& run_;
    std::string name_;
    std::unique_ptr<impl> impl_;
};

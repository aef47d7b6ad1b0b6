// A per-iteration gzip file that its writers fill through a text stream
// ("-debug_weighting"): what the stream formats goes to a result_file
// (result_file.h), so that a refused write (a full disk) ends the run naming
// the file, and the file is removed, as for every result file. The stream,
// and so its formatting flags, lasts from one file to the next.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "output/result_file.h"

class text_output {
public:
    // Creates `name` + ".gz"; ends the run when it cannot be created.
    void open(data& run, const std::string& name) {
        file_ = std::make_unique<result_file>(run, name, true);
    }
    bool is_open() const { return file_ != nullptr; }
    template <typename T>
    text_output& operator<<(const T& value) {
        text_ << value;
        if (text_.tellp() >= std::streampos(1 << 16)) pass_on();
        return *this;
    }
    text_output& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        text_ << manipulator;
        return *this;
    }
    // Writes what is left, completes the file and closes it.
    void close() {
        pass_on();
        file_->close();
        file_.reset();
    }

private:
    void pass_on() {
        file_->write(text_.str());
        text_.str(std::string());
    }
    std::ostringstream text_;
    std::unique_ptr<result_file> file_;
};

// Result files written through a file descriptor of our own, so that a
// refused write, a failed flush of the compressor or a failed close is seen.
#include "output/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <cerrno>

#include "data.h"

namespace {

struct descriptor {
    int fd = -1;
    bool failed = false;
};

// The last link of the output chain: writes to the descriptor and remembers
// a failure instead of reporting a short write, so that the chain never
// retries on a full device.
struct descriptor_sink {
    using char_type = char;
    using category = boost::iostreams::sink_tag;
    descriptor* target;
    std::streamsize write(const char* s, std::streamsize n) {
        std::streamsize done = 0;
        while (done < n && !target->failed) {
            const ssize_t w = ::write(target->fd, s + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                target->failed = true;
                break;
            }
            done += w;
        }
        return n;
    }
};

}  // namespace

void opened_output::note(const std::string& name) {
    struct stat st;
    name_ = name;
    noted_ = ::stat(name.c_str(), &st) == 0;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

void opened_output::note(const std::string& name, int fd) {
    struct stat st;
    name_ = name;
    noted_ = ::fstat(fd, &st) == 0;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

void opened_output::remove() {
    struct stat st;
    // lstat: a link in the name's place is not the file the run made.
    if (noted_ && ::lstat(name_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
        st.st_ino == ino_)
        ::unlink(name_.c_str());
    noted_ = false;
}

struct result_file::impl {
    descriptor file;
    boost::iostreams::filtering_ostream out;
    opened_output made;
    bool open = false;

    void attach(bool gzip) {
        namespace io = boost::iostreams;
        open = true;
        if (gzip) out.push(io::gzip_compressor(io::gzip_params(io::gzip::default_compression), 4096));
        out.push(descriptor_sink{&file}, 4096);
    }
    // Drops the chain and the descriptor without reporting anything; true
    // when everything written reached the file.
    bool finish() {
        if (!open) return true;
        open = false;
        bool ok = true;
        try {
            out.reset();  // flushes the buffers and completes the gzip stream
        } catch (...) {
            ok = false;
        }
        return ::close(file.fd) == 0 && ok && !file.failed;
    }
};

result_file::result_file(data& run, const std::string& name, bool gzip)
    : run_(run), name_(gzip ? name + ".gz" : name), impl_(std::make_unique<impl>()) {
    impl_->file.fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (impl_->file.fd < 0) run_.fail("ERROR: Could not open the file [" + name_ + "] for writing.");
    impl_->made.note(name_, impl_->file.fd);
    impl_->attach(gzip);
}

result_file::result_file(data& run, const std::string& name, int fd, const std::string& what)
    : run_(run), name_(name), what_(what), impl_(std::make_unique<impl>()) {
    impl_->file.fd = fd;
    impl_->made.note(name_, fd);
    impl_->attach(true);
}

result_file::~result_file() { impl_->finish(); }

void result_file::failed() {
    impl_->finish();
    impl_->made.remove();
    run_.fail("ERROR: Could not write the " + what_ + " [" + name_ + "].");
}

void result_file::write(const std::string& text) {
    impl_->out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!impl_->out || impl_->file.failed) failed();
}

void result_file::close() {
    if (!impl_->open) return;
    if (!impl_->finish()) failed();
}

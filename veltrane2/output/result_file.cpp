// Result files written through a file descriptor of our own, so that a
// refused write, a failed flush of the compressor or a failed close is seen.
#include "output/result_file.h"

#include <fcntl.h>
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

struct result_file::impl {
    descriptor file;
    boost::iostreams::filtering_ostream out;
    bool open = false;
};

result_file::result_file(data& run, const std::string& name, bool gzip)
    : run_(run), name_(gzip ? name + ".gz" : name), impl_(std::make_unique<impl>()) {
    namespace io = boost::iostreams;
    impl_->file.fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (impl_->file.fd < 0) run_.fail("ERROR: Could not open the file [" + name_ + "] for writing.");
    impl_->open = true;
    if (gzip) impl_->out.push(io::gzip_compressor(io::gzip_params(io::gzip::default_compression), 4096));
    impl_->out.push(descriptor_sink{&impl_->file}, 4096);
}

result_file::~result_file() {
    if (!impl_->open) return;
    try {
        impl_->out.reset();
    } catch (...) {
    }
    ::close(impl_->file.fd);
}

void result_file::write(const std::string& text) {
    impl_->out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!impl_->out || impl_->file.failed) run_.fail("ERROR: Could not write the file [" + name_ + "].");
}

void result_file::close() {
    if (!impl_->open) return;
    impl_->open = false;
    bool ok = true;
    try {
        impl_->out.reset();  // flushes the buffers and completes the gzip stream
    } catch (...) {
        ok = false;
    }
    ok = ::close(impl_->file.fd) == 0 && ok && !impl_->file.failed;
    if (!ok) run_.fail("ERROR: Could not write the file [" + name_ + "].");
}

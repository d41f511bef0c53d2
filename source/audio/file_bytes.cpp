// Reading the bytes of a sound file.
#include "audio/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

namespace {

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace

std::unique_ptr<FileBytes> FileBytes::open(const std::string& path)
{
    // The constructor is private, so the object is made with new here rather than
    // std::make_unique; if a later step throws, the unique_ptr deletes it and the destructor
    // closes any descriptor already open.
    std::unique_ptr<FileBytes> bytes(new FileBytes);
    bytes->descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (bytes->descriptor_ < 0)
        fail(errno, path);
    struct stat status {};
    if (::fstat(bytes->descriptor_, &status) != 0)
        fail(errno, path);
    // A directory fails with EISDIR; any other non-regular file, such as a device or a FIFO, fails
    // with EINVAL.
    if (S_ISDIR(status.st_mode))
        fail(EISDIR, path);
    if (!S_ISREG(status.st_mode))
        fail(EINVAL, path + ": not a regular file");
    // The size is taken once here; later reads may still come back shorter than it promises.
    bytes->size_ = static_cast<std::uint64_t>(status.st_size);
    // The loader reads the whole file once from start to end: ask for read-ahead. Only advice.
    ::posix_fadvise(bytes->descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return bytes;
}

std::unique_ptr<FileBytes> FileBytes::hold(std::vector<char> held)
{
    std::unique_ptr<FileBytes> bytes(new FileBytes);
    bytes->held_ = std::move(held);
    bytes->size_ = bytes->held_.size();
    return bytes;
}

FileBytes::~FileBytes()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::size_t FileBytes::read(std::uint64_t offset, void* destination, std::size_t length) const
{
    auto* out = static_cast<char*>(destination);
    if (descriptor_ < 0) {
        if (offset >= held_.size())
            return 0;
        // Copies only up to the held end: with 100 bytes held, offset 90 and length 20 give 10.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, held_.size() - offset));
        std::memcpy(out, held_.data() + offset, n);
        return n;
    }
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it loops, retrying on EINTR and stopping when
    // pread returns 0 at the file's current end.
    while (done < length) {
        const ::ssize_t n = ::pread(descriptor_, out + done, length - done, static_cast<::off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, "reading a sound file");
        }
        if (n == 0)
            break; // the file ends here now
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace audio

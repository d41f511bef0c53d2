// Whole text files: reading, and replacing through a temporary file and a rename.
#include "synth/patches/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace korvel::vimble {

namespace {

// Writes all of text to fd, resuming after partial writes and interruptions.
bool write_all(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

// A name for the temporary file beside target that no other writer uses at the same time.
std::string temporary_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Reads fd to its end into text; a file that grows past limit while it is read is refused too.
// The reason for a failure, or an empty text.
std::string read_at_most(int fd, size_t limit, std::string& text) {
  try {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      if (got == 0) return {};
      if (text.size() + static_cast<size_t>(got) > limit)
        return "larger than " + std::to_string(limit >> 20) + " MB";
      text.append(buffer, static_cast<size_t>(got));
    }
  } catch (...) {
    return "out of memory";
  }
}

}  // namespace

std::string read_text_file(const std::string& path, std::string* refusal) {
  std::string why;
  std::string text;
  // Non-blocking, so that opening a FIFO does not wait for a writer; fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) why = std::strerror(errno);
  } else {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
      why = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > MAX_TEXT_FILE_BYTES) {
      why = "larger than " + std::to_string(MAX_TEXT_FILE_BYTES >> 20) + " MB";
    } else {
      why = read_at_most(fd, MAX_TEXT_FILE_BYTES, text);
    }
    ::close(fd);
  }
  if (!why.empty()) text.clear();
  if (refusal) *refusal = why;
  return text;
}

bool write_text_file(const std::string& path, const std::string& text) noexcept {
  std::string why;
  return write_text_file(path, text, why);
}

bool write_text_file(const std::string& path, const std::string& text, std::string& why) noexcept {
  // The first failing call's errno is the reason; later clean-up calls may change errno.
  int reason = 0;
  const auto failed = [&reason] {
    if (reason == 0) reason = errno != 0 ? errno : EIO;
    return false;
  };
  try {
    std::string target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
      const auto resolved = std::filesystem::weakly_canonical(path, error);
      if (error) {
        why = error.message();
        return false;
      }
      target = resolved.string();
    }
    const std::string temporary = temporary_name(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      failed();
      why = std::strerror(reason);
      return false;
    }
    bool ok = true;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0 || failed();
    // The data must be on the disk before the rename makes it the file.
    ok = ok && (write_all(fd, text) || failed()) && (::fsync(fd) == 0 || failed());
    ok = (::close(fd) == 0 || failed()) && ok;
    ok = ok && (::rename(temporary.c_str(), target.c_str()) == 0 || failed());
    if (!ok) {
      ::unlink(temporary.c_str());
      why = std::strerror(reason);
    }
    return ok;
  } catch (...) {
    why = "out of memory";
    return false;
  }
}

}  // namespace korvel::vimble

// The bytes of a sound file: read from the open file by positioned reads, or held in memory.
//
//   auto bytes = audio::FileBytes::open("loop.wav");         // throws std::system_error
//   char header[12];
//   if (bytes->read(0, header, sizeof header) == sizeof header) { ... }
//
// Why reads and not a memory mapping: a file that another program shrinks while we load it
// would turn a mapped page past its new end into SIGBUS on whichever thread touched it, and a
// plug-in may not install signal handlers in its host's process. A read of such a file simply
// comes back short. The open descriptor keeps reading the file it opened: a file replaced
// (renamed over) or removed meanwhile is read whole, as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

class FileBytes {
public:
    // Opens the file read-only. Throws std::system_error when it cannot be opened or is not a
    // regular file (a directory, a device).
    static std::unique_ptr<FileBytes> open(const std::string& path);
    // Holds the given bytes (sounds made in memory, tests, fuzzing).
    static std::unique_ptr<FileBytes> hold(std::vector<char> bytes);

    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // The size in bytes when the file was opened; the file may have changed since.
    std::uint64_t size() const noexcept { return size_; }

    // Copies up to length bytes from offset into destination and returns how many it copied:
    // fewer when the file now ends before offset + length (it shrank since it was opened).
    // Throws std::system_error when reading fails (an I/O error, a network share gone).
    // Any thread; several reads may run at once.
    std::size_t read(std::uint64_t offset, void* destination, std::size_t length) const;

private:
    FileBytes() = default;

    int descriptor_ = -1;    // the open file, or -1 for held bytes
    std::vector<char> held_; // the bytes when held in memory
    std::uint64_t size_ = 0;
};

} // namespace audio

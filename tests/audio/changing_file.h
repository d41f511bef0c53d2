// A large sound file that another program changes while we load it: saved over in place,
// cut short, grown, replaced by a rename or removed.
//
//   fixture::ChangingFile file(dir.path / "long.wav", 1 << 20);
//   file.write();                              // the whole file, as made
//   file.change(fixture::Change::Shrink);      // one change
//   {
//       fixture::Churn churn(file, fixture::Change::Shrink, delay); // cut and restored, again and again
//       auto pack = audio::load_sound_pack(file.path.string());
//   }
//
// Every frame any version of the file holds is a frame of the same sound, so whatever a load
// read can be checked sample by sample against a load of the unchanged file.
#pragma once

#include "audio/sound_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

enum class Change {
    Shrink,  // cut to a third, as a program writing a shorter version in place does first
    Rewrite, // cut to nothing and written again
    Grow,    // made longer (the header still gives the old length)
    Replace, // a shorter version written beside it and renamed over it
    Remove,  // gone
};
inline constexpr Change ALL_CHANGES[] = {Change::Shrink, Change::Rewrite, Change::Grow, Change::Replace, Change::Remove};

inline const char* change_name(Change c)
{
    switch (c) {
    case Change::Shrink: return "shrink";
    case Change::Rewrite: return "rewrite";
    case Change::Grow: return "grow";
    case Change::Replace: return "replace";
    case Change::Remove: return "remove";
    }
    return "?";
}

class ChangingFile {
public:
    static constexpr std::uint16_t CHANNELS = 2;

    ChangingFile(std::filesystem::path path, std::uint32_t frames)
        : path(std::move(path)), image_(image_of(frames)), shorter_(image_of(frames / 2))
    {
    }
    std::uint64_t shrunk_bytes() const { return image_.size() / 3; }

    // The same sound at another path.
    ChangingFile(std::filesystem::path path, const ChangingFile& like)
        : path(std::move(path)), image_(like.image_), shorter_(like.shorter_)
    {
    }

    void write() const { write_whole(path, image_); }

    void change(Change c) const
    {
        switch (c) {
        case Change::Shrink: std::filesystem::resize_file(path, shrunk_bytes()); break;
        case Change::Rewrite: write_whole(path, image_); break;
        case Change::Grow: std::filesystem::resize_file(path, image_.size() + image_.size() / 2); break;
        case Change::Replace: {
            const std::filesystem::path beside = path.string() + ".new";
            write_whole(beside, shorter_);
            std::filesystem::rename(beside, path);
            break;
        }
        case Change::Remove: std::filesystem::remove(path); break;
        }
    }

    const std::filesystem::path path;

private:
    // A tone that is never 0, so that a frame read as zeros shows.
    static std::int16_t integer_sample(std::uint64_t f, unsigned c)
    {
        const double v = 12000 * std::sin(2 * std::numbers::pi * (220.0 + 110 * c) * static_cast<double>(f) / 44100);
        return static_cast<std::int16_t>(v >= 0 ? v + 100 : v - 100);
    }

    static std::vector<char> image_of(std::uint32_t frames)
    {
        Bytes data;
        data.data.reserve(std::size_t{frames} * CHANNELS * 2);
        for (std::uint64_t f = 0; f < frames; ++f)
            for (unsigned c = 0; c < CHANNELS; ++c)
                data.le(static_cast<std::uint16_t>(integer_sample(f, c)), 2);
        return wave(1, CHANNELS, 44100, 16, data.data);
    }

    // Opened with truncation and written in one go, as a program saving over a file does.
    static void write_whole(const std::filesystem::path& to, const std::vector<char>& bytes)
    {
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot write " + to.string());
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ::ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    std::vector<char> image_;
    std::vector<char> shorter_;
};

// Another program at work on the file while something loads it: from a delay after the
// object is made until it is destroyed, it changes the file in one way and writes it whole
// again, over and over, so that a load meets the file changing at any stage.
class Churn {
public:
    Churn(const ChangingFile& file, Change change, std::chrono::microseconds delay)
        : thread_([this, &file, change, delay] {
              std::this_thread::sleep_for(delay);
              while (!stop_.load()) {
                  file.change(change);
                  file.write();
              }
          })
    {
    }
    ~Churn()
    {
        stop_ = true;
        thread_.join();
    }
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace fixture

// Loading a sound into memory and analysing it.
#include "audio/sound_analysis_pack.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace audio {

namespace {

// Sounds shorter than this are decoded and analysed on the loading thread alone: for them a
// thread would cost about as much as it saves.
constexpr std::uint64_t SIDE_THREAD_FRAMES = 1 << 16;

// A part of a load run on a thread of its own, or on the calling thread when asked to or when
// no thread can be started. join() waits for it and rethrows what it threw; the destructor
// waits too, so the thread never outlives the pack it writes to.
class SideWork {
public:
    template <typename Work>
    SideWork(bool own_thread, Work work)
    {
        if (own_thread) {
            try {
                thread_ = std::jthread([this, work] { run(work); });
                return;
            } catch (const std::system_error&) {
            }
        }
        run(work);
    }
    SideWork(const SideWork&) = delete;
    SideWork& operator=(const SideWork&) = delete;

    void join()
    {
        if (thread_.joinable())
            thread_.join();
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    template <typename Work>
    void run(const Work& work) noexcept
    {
        try {
            work();
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    std::exception_ptr error_; // written by the work, read after the join
    std::jthread thread_;
};

} // namespace

SoundPack::SoundPack(std::wstring name)
    : name(std::move(name))
{
}

SoundPack::SoundPack(std::shared_ptr<Soundfile> file, std::wstring name) noexcept
{
    try {
        this->name = std::move(name);
        const Codec* codec = file ? file->codec.get() : nullptr;
        if (codec)
            format = codec->format;
        status = LoadingSound;

        const std::size_t channels = format.channels;
        framecount = file ? file->framecount() : 0;
        samples.resize((framecount + GUARD_FRAMES) * channels); // unset until decoded

        const bool side_threads = framecount >= SIDE_THREAD_FRAMES;
        std::uint64_t n = 0;
        if (codec && codec->framecount() > 0 && codec->decoders[FLOAT_INDEX]) {
            n = std::min(codec->framecount(), framecount);
            // Decoded in two halves side by side (the codec's reads are independent). A file
            // that shrank while it was read has lost frames its header promised: either half
            // comes back short.
            const std::uint64_t half = side_threads ? n / 2 : 0;
            std::uint64_t second_read = 0;
            SideWork second(side_threads, [&, half] {
                second_read = codec->read_frames(FLOAT_INDEX, half, n - half, samples.data() + half * channels);
            });
            const std::uint64_t first_read = codec->read_frames(FLOAT_INDEX, 0, half, samples.data());
            second.join();
            if (first_read < half || second_read < n - half)
                throw std::runtime_error("the file ended before its last frame");
        }
        // Frames the codec cannot give are silent.
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(n * channels),
                  samples.begin() + static_cast<std::ptrdiff_t>(framecount * channels), 0.0f);
        // The guard frames repeat the first frames. Copied forwards one sample at a time, so that
        // a sound shorter than the guard repeats itself, as a reader that wraps would see it.
        for (std::size_t i = 0; i < GUARD_FRAMES * channels; ++i)
            samples[n * channels + i] = samples[i];

        // The three analyses only read the samples and each writes its own track, so they run
        // side by side, the longest, noisiness, in two halves; the status still steps through
        // them in order, each step published once the analysis before it has finished.
        status = ReadingAmps;
        {
            const auto scan = [this](Noisiness::Half& half, int which) {
                half = Noisiness::scan_half(format, samples.data(), samples.size(), which);
            };
            Noisiness::Half first_noise, second_noise;
            SideWork noise(side_threads, [&] { scan(first_noise, 0); });
            SideWork more_noise(side_threads, [&] { scan(second_noise, 1); });
            SideWork peak(side_threads, [this] { peaks.assign(format, samples); });
            amplitude.assign(format, samples);
            status = ReadingPeaks;
            peak.join();
            status = ReadingNoise;
            noise.join();
            more_noise.join();
            noisiness.assign_halves(std::move(first_noise), std::move(second_noise));
        }
        status = Ready;
    } catch (...) {
        // A failed pack is never played, but the cache may keep it: it keeps no samples.
        framecount = 0;
        SampleVector().swap(samples);
        amplitude = Amplitude();
        peaks = Peaks();
        noisiness = Noisiness();
        status = LoadFailed;
    }
}

const char* status_name(std::int32_t status) noexcept
{
    static constexpr const char* NAMES[] = {"NoStatus",     "LookingForFile", "LoadingSound", "ReadingAmps",
                                            "ReadingPeaks", "ReadingNoise",   "FileNotFound", "PathNotFound",
                                            "InvalidFile",  "LoadFailed",     "Ready"};
    return status >= 0 && status <= SoundPack::Ready ? NAMES[status] : "unknown";
}

namespace {

std::shared_ptr<SoundPack> load_at(const boost::filesystem::path& file_path, const std::wstring& name)
{
    auto placeholder = std::make_shared<SoundPack>(name);
    try {
        placeholder->status = SoundPack::LookingForFile;
        boost::system::error_code error;
        if (!boost::filesystem::exists(file_path, error) || error) {
            boost::system::error_code parent_error;
            const auto parent = file_path.parent_path();
            const bool parent_exists = parent.empty() || boost::filesystem::exists(parent, parent_error);
            placeholder->status = parent_exists ? SoundPack::FileNotFound : SoundPack::PathNotFound;
            return placeholder;
        }
        placeholder->status = SoundPack::LoadingSound;
        auto file = std::make_shared<Soundfile>(FileBytes::open(file_path.string()));
        if (file->framecount() == 0) {
            placeholder->status = SoundPack::InvalidFile;
            return placeholder;
        }
        return std::make_shared<SoundPack>(std::move(file), name);
    } catch (...) {
        placeholder->status = SoundPack::LoadFailed;
        return placeholder;
    }
}

} // namespace

std::shared_ptr<SoundPack> load_sound_pack(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = wide_to_utf8(path);
    } catch (const std::invalid_argument&) {
        auto failed = std::make_shared<SoundPack>(path);
        failed->status = SoundPack::LoadFailed;
        return failed;
    }
    return load_at(boost::filesystem::path(narrow), path);
}

std::shared_ptr<SoundPack> load_sound_pack(const std::string& path)
{
    return load_at(boost::filesystem::path(path), utf8_to_wide(path));
}

} // namespace audio

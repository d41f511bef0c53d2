// Decoding the frames of a sound file block by block.
#include "audio/codec.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace audio {

namespace {

// Bytes of one sample of each memory type, in table order.
constexpr std::size_t MEMORY_SAMPLE_BYTES[SAMPLE_TYPES] = {1, 2, 3, 4, 8};

} // namespace

std::uint64_t Codec::read_frames(int type, std::uint64_t first, std::uint64_t count, void* destination) const
{
    if (type < 0 || type >= SAMPLE_TYPES || !decoders[type])
        throw std::invalid_argument("no decoder into that sample type");
    const std::size_t channels = format.channels;
    const std::size_t frame_bytes = std::size_t{bytes_per_sample(format.type)} * channels;
    if (count == 0 || frame_bytes == 0)
        return 0;
    // Whole frames per block, at least one however wide a frame is.
    const std::size_t block_frames = std::max<std::size_t>(1, BLOCK_BYTES / frame_bytes);
    const auto buffer = std::make_unique_for_overwrite<char[]>(block_frames * frame_bytes);
    auto* out = static_cast<char*>(destination);
    const std::size_t out_frame_bytes = MEMORY_SAMPLE_BYTES[type] * channels;

    std::uint64_t done = 0;
    std::uint64_t at = frames_start() + first * frame_bytes;
    while (done < count) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(block_frames, count - done));
        const std::size_t got = file->read(at, buffer.get(), frames * frame_bytes) / frame_bytes;
        decoders[type](buffer.get(), out + done * out_frame_bytes, got * channels);
        done += got;
        if (got < frames)
            break; // the file is shorter now than when it was opened
        at += frames * frame_bytes;
    }
    return done;
}

} // namespace audio

// The base of sound file codecs: format, the file's bytes, and the decoders into memory types.
#pragma once

#include "audio/file_bytes.h"
#include "audio/pod_conversions.h"
#include "audio/sound_format.h"

#include <array>
#include <cstdint>
#include <memory>

namespace audio {

class Codec {
public:
    explicit Codec(std::unique_ptr<FileBytes> bytes, std::uint32_t header) noexcept
        : header_type(header), file(std::move(bytes))
    {
    }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    virtual ~Codec() = default;

    virtual std::uint64_t framecount() const = 0;
    // The byte position of the first frame in the file; framecount() × channels samples of the
    // file type follow it.
    virtual std::uint64_t frames_start() const = 0;

    // Decodes count frames from frame first on into memory type `type` (an index of the
    // conversion table, FLOAT_INDEX for float) at destination, which holds count × channels
    // samples of that type. Reads the file in blocks of about BLOCK_BYTES into a buffer of its
    // own and converts each block, so the cost is one pass over the file as with a mapping.
    // Returns the frames decoded: fewer than count when the file ended early because it shrank
    // while it was read. Throws std::invalid_argument when there is no decoder into that type
    // and std::system_error when the file cannot be read. Any thread.
    std::uint64_t read_frames(int type, std::uint64_t first, std::uint64_t count, void* destination) const;

    static constexpr std::size_t BLOCK_BYTES = 128 * 1024;

    std::uint32_t header_type = 0; // Soundfile::WAV or Soundfile::AIFF
    SoundFormat format;
    std::unique_ptr<FileBytes> file;
    // decoders[i] converts file samples into memory type i (0 byte, 1 short, 2 int24, 3 float,
    // 4 double); an entry may be empty.
    std::array<ConversionFunction, SAMPLE_TYPES> decoders{};
};

} // namespace audio

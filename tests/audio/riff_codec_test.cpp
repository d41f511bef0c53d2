// Reading WAVE, AIFF and AIFF-C files: formats, the chunk walk, and hostile headers.
#include "audio/riff_codec.h"
#include "audio/sound_file.h"

#include "audio/sound_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

namespace {

using audio::SoundFormat;

// Wraps an in-memory image in a Soundfile through FileBytes::hold, so each test parses exactly the
// bytes it built and never touches the disk.
audio::Soundfile open_bytes(std::vector<char> bytes)
{
    return audio::Soundfile(audio::FileBytes::hold(std::move(bytes)));
}

// The reference form of dynamic_cast throws std::bad_cast when the file was opened by another
// codec. This lets tests reach the chunk table and offsets. It dereferences file.codec, so call it
// only after checking that a codec was found.
const audio::RiffCodec& riff_codec(const audio::Soundfile& file)
{
    return dynamic_cast<const audio::RiffCodec&>(*file.codec);
}

// The result is sized framecount times channels whether or not decoding happens. With no float
// decoder it comes back as that many zeros instead of failing, so callers that only need the read
// to stay in bounds can ignore it.
std::vector<float> decode(const audio::Soundfile& file)
{
    const audio::Codec& codec = *file.codec;
    std::vector<float> out(file.framecount() * codec.format.channels);
    if (codec.decoders[audio::FLOAT_INDEX]) {
        // A read that starts at frame 0 must return every frame the codec reported. A short count
        // means the decoder stopped before the data the header promised.
        EXPECT_EQ(codec.read_frames(audio::FLOAT_INDEX, 0, file.framecount(), out.data()), file.framecount());
    }
    return out;
}

// One case per sample format. It holds a complete file image, the format the codec must report for
// it, and the samples decoding must give.
struct FormatCase {
    std::string name;
    std::vector<char> bytes;
    SoundFormat format;
    std::vector<float> expected; // decoded interleaved samples
};

// Integer expectations divide by the largest positive value of their width: 127 for 8 bits and
// 32767 for 16 bits. 24-bit and 32-bit values use 2147483647. So the most negative code lands a
// little below -1, as with -32768 giving -32768/32767.
std::vector<FormatCase> format_cases()
{
    using namespace fixture;
    // These helpers pack integers into byte widths of 1 to 4. WAVE and AIFF-C "sowt" data is
    // little-endian; AIFF, "NONE" and "twos" data is big-endian.
    const auto le = [](std::initializer_list<std::int64_t> v, int bytes) { return integer_samples(v, bytes, true); };
    const auto be = [](std::initializer_list<std::int64_t> v, int bytes) { return integer_samples(v, bytes, false); };
    // The 24-bit value 1 is widened to 32 bits by a left shift of 8, so it arrives as 256 before
    // the divide by 2147483647.
    const float i24 = float(256 / 2147483647.0); // the smallest 24-bit step
    // For example, 24-bit 0x400000 shifts to 0x40000000 and is expected as 0x40000000/2147483647,
    // just over 0.5. WAVE 8-bit is unsigned, so 128 is the zero point and 0 gives -128/127. The
    // table expects WAVE float 2.0 to read back as 0.99999988. AIFF-C fl32 1.5 and fl64 -2.0 are
    // expected unchanged.
    return {
        {"wave 8-bit unsigned", wave(1, 1, 8000, 8, le({0, 128, 255, 191}, 1)), {8000, 1, SoundFormat::Byte},
         {-128 / 127.0f, 0.0f, 1.0f, 63 / 127.0f}},
        {"wave 16-bit stereo", wave(1, 2, 44100, 16, le({32767, -32768, 16384, 0}, 2)), {44100, 2, SoundFormat::Short},
         {1.0f, float(-32768 / 32767.0), float(16384 / 32767.0), 0.0f}},
        {"wave 24-bit", wave(1, 1, 48000, 24, le({0x7FFFFF, -0x800000, 0x400000}, 3)), {48000, 1, SoundFormat::Int24},
         {1.0f, -1.0f, float(0x40000000 / 2147483647.0)}},
        {"wave 32-bit integer", wave(1, 1, 96000, 32, le({2147483647, -1073741824}, 4)), {96000, 1, SoundFormat::Int32},
         {1.0f, float(-1073741824 / 2147483647.0)}},
        {"wave float", wave(3, 2, 44100, 32, float_samples<float>({0.5f, -0.25f, 2.0f, 0.0f}, true)),
         {44100, 2, SoundFormat::Float}, {0.5f, -0.25f, 0.99999988f, 0.0f}},
        {"wave double", wave(3, 1, 22050, 64, float_samples<double>({0.125, -0.75}, true)),
         {22050, 1, SoundFormat::Double}, {0.125f, -0.75f}},
        {"wave extensible 24-bit",
         riff({chunk("fmt ", extensible_fmt_body(1, 2, 44100, 24), true), chunk("data", le({0x400000, -0x400000}, 3), true)}),
         {44100, 2, SoundFormat::Int24}, {float(0x40000000 / 2147483647.0), float(-0x40000000 / 2147483647.0)}},
        {"wave extensible float",
         riff({chunk("fmt ", extensible_fmt_body(3, 1, 48000, 32), true),
               chunk("data", float_samples<float>({0.75f, -0.5f}, true), true)}),
         {48000, 1, SoundFormat::Float}, {0.75f, -0.5f}},
        {"wave extensible 16-bit",
         riff({chunk("fmt ", extensible_fmt_body(1, 1, 44100, 16), true), chunk("data", le({-16384}, 2), true)}),
         {44100, 1, SoundFormat::Short}, {float(-16384 / 32767.0)}},
        {"aiff 8-bit signed", aiff(1, 44100, 8, be({-128, 0, 127, 64}, 1)), {44100, 1, SoundFormat::Byte},
         {-128 / 127.0f, 0.0f, 1.0f, 64 / 127.0f}},
        {"aiff 16-bit", aiff(2, 44100, 16, be({32767, -16384}, 2)), {44100, 2, SoundFormat::Short},
         {1.0f, float(-16384 / 32767.0)}},
        {"aiff 24-bit", aiff(1, 48000, 24, be({0x7FFFFF, 1}, 3)), {48000, 1, SoundFormat::Int24}, {1.0f, i24}},
        {"aiff 32-bit integer", aiff(1, 8000, 32, be({-2147483647}, 4)), {8000, 1, SoundFormat::Int32}, {-1.0f}},
        {"aiff-c NONE", aifc("NONE", 1, 44100, 16, be({16384, -1}, 2)), {44100, 1, SoundFormat::Short},
         {float(16384 / 32767.0), float(-1 / 32767.0)}},
        {"aiff-c twos 24-bit", aifc("twos", 1, 44100, 24, be({0x400000}, 3)), {44100, 1, SoundFormat::Int24},
         {float(0x40000000 / 2147483647.0)}},
        {"aiff-c sowt 16-bit", aifc("sowt", 2, 44100, 16, le({16384, -32768}, 2)), {44100, 2, SoundFormat::Short},
         {float(16384 / 32767.0), float(-32768 / 32767.0)}},
        {"aiff-c sowt 24-bit", aifc("sowt", 1, 44100, 24, le({-0x400000}, 3)), {44100, 1, SoundFormat::Int24},
         {float(-0x40000000 / 2147483647.0)}},
        {"aiff-c fl32", aifc("fl32", 1, 32000, 32, float_samples<float>({1.5f, -0.25f}, false)),
         {32000, 1, SoundFormat::Float}, {1.5f, -0.25f}},
        {"aiff-c FL32", aifc("FL32", 1, 32000, 32, float_samples<float>({0.5f}, false)), {32000, 1, SoundFormat::Float},
         {0.5f}},
        {"aiff-c fl64", aifc("fl64", 2, 44100, 64, float_samples<double>({0.5, -2.0}, false)),
         {44100, 2, SoundFormat::Double}, {0.5f, -2.0f}},
    };
}

// Because ASSERT_* returns from the whole test function, a failed assertion in one case skips all
// the cases after it.
TEST(RiffCodec, DecodesEveryUncompressedFormat)
{
    for (const FormatCase& c : format_cases()) {
        SCOPED_TRACE(c.name);
        audio::Soundfile file = open_bytes(c.bytes);
        ASSERT_TRUE(file.codec);
        EXPECT_EQ(file.codec->format, c.format);
        // This size check comes before the loop so that indexing c.expected by the decoded sample
        // index can never run past its end.
        ASSERT_EQ(file.framecount() * c.format.channels, c.expected.size());
        const std::vector<float> got = decode(file);
        // EXPECT_FLOAT_EQ allows a difference of a few units in the last place. That absorbs
        // rounding in the int-to-float scaling.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "sample " << i;
    }
}

// These containers are recognised, so a codec object exists. Their encodings, bit depths, channel
// counts or rates are rejected, which must leave zero frames and an empty decoder in every slot.
TEST(RiffCodec, UndecodableEncodingsGiveNoFrames)
{
    using namespace fixture;
    // A nonzero payload makes it visible if any of these files were decoded after all.
    const std::vector<char> frames(64, 0x11);
    // In the AIFF cases, ten zero bytes make an extended rate of 0. Writing 0xC00E instead of the
    // 0x400E that 44100 stores (see the stored bytes further down) sets the sign bit, giving
    // -44100. "wave extensible cut short" sets the extensible tag 0xFFFE on a plain 16-byte fmt
    // body that lacks the extension fields.
    const struct {
        std::string name;
        std::vector<char> bytes;
    } cases[] = {
        {"wave ADPCM", wave(2, 1, 44100, 4, frames)},
        {"wave mu-law", wave(7, 1, 8000, 8, frames)},
        {"wave float of 24 bits", wave(3, 1, 44100, 24, frames)},
        {"wave PCM of 40 bits", wave(1, 1, 44100, 40, frames)},
        {"wave PCM of 0 bits", wave(1, 1, 44100, 0, frames)},
        {"wave no channels", wave(1, 0, 44100, 16, frames)},
        {"wave rate 0", wave(1, 1, 0, 16, frames)},
        {"wave extensible of unknown sub-format", riff({chunk("fmt ", extensible_fmt_body(2, 1, 44100, 16), true),
                                                        chunk("data", frames, true)})},
        {"wave extensible cut short", riff({chunk("fmt ", fmt_body(0xFFFE, 1, 44100, 16), true), chunk("data", frames, true)})},
        {"aiff-c ulaw", aifc("ulaw", 1, 8000, 16, frames)},
        {"aiff-c ima4", aifc("ima4", 1, 44100, 16, frames)},
        {"aiff rate 0", form("AIFF", {chunk("COMM", Bytes().be(1, 2).be(32, 4).be(16, 2).zeros(10).data, false),
                                      chunk("SSND", ssnd_body(frames), false)})},
        {"aiff negative rate", form("AIFF", {chunk("COMM", Bytes().be(1, 2).be(32, 4).be(16, 2).be(0xC00E, 2).be(0xAC44, 2).zeros(6).data, false),
                                             chunk("SSND", ssnd_body(frames), false)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio::Soundfile file = open_bytes(c.bytes);
        // A recognised but undecodable file still gets a codec, unlike the foreign files tested
        // below, which get none.
        ASSERT_TRUE(file.codec);
        EXPECT_EQ(file.framecount(), 0u);
        for (auto decoder : file.codec->decoders)
            EXPECT_EQ(decoder, nullptr);
    }
}

TEST(RiffCodec, ChunkWalkSkipsOtherAndOddChunks)
{
    using namespace fixture;
    // Eight 16-bit samples make 16 bytes, which is four stereo frames of 4 bytes each.
    const std::vector<char> frames = integer_samples({1, 2, 3, 4, 5, 6, 7, 8}, 2, true);
    // fmt, a list chunk, an odd-sized chunk with its pad byte, then data.
    const std::vector<char> bytes = riff({chunk("fmt ", fmt_body(1, 2, 44100, 16), true),
                                          chunk("LIST", std::vector<char>(26, 'x'), true),
                                          chunk("odd ", std::vector<char>(3, 'y'), true), chunk("data", frames, true)});
    audio::Soundfile file = open_bytes(bytes);
    const audio::RiffCodec& codec = riff_codec(file);
    // All four chunks are recorded, including the unknown ones that the walk skips over.
    ASSERT_EQ(codec.chunks.size(), 4u);
    EXPECT_EQ(std::string(codec.chunks[2].id.data(), 4), "odd ");
    // The size kept is the declared 3, not the 4 bytes the walk steps over with the pad byte.
    EXPECT_EQ(codec.chunks[2].size, 3u);
    // The offset adds up as follows. The RIFF header is 12, fmt is 8+16=24, LIST is 8+26=34, and
    // "odd " is 8+3 plus one pad byte, which is 12, giving 82. Without the pad byte the data chunk
    // would be looked for one byte early.
    EXPECT_EQ(codec.chunks[3].offset, 12u + 24 + 34 + 12);
    // Frames start right after the 8-byte id and size header of the data chunk.
    EXPECT_EQ(codec.frames_offset, codec.data_chunk.offset + 8);
    EXPECT_EQ(codec.framecount(), frames.size() / 4);
    EXPECT_EQ(file.size(), bytes.size());
    // The eighth sample is the little-endian 8 of the second channel in frame 3.
    EXPECT_FLOAT_EQ(decode(file)[7], 8 / 32767.0f);
}

// If the first fmt chunk were kept, its mono 8-bit format would turn the same 8 data bytes into 8
// frames.
TEST(RiffCodec, LaterChunkOfTheSameIdReplacesTheEarlier)
{
    using namespace fixture;
    const std::vector<char> bytes = riff({chunk("fmt ", fmt_body(1, 1, 8000, 8), true),
                                          chunk("fmt ", fmt_body(1, 2, 44100, 16), true),
                                          chunk("data", std::vector<char>(8, 0), true)});
    audio::Soundfile file = open_bytes(bytes);
    EXPECT_EQ(file.codec->format, (SoundFormat{44100, 2, SoundFormat::Short}));
    // 8 bytes divided by 4 bytes per stereo 16-bit frame gives 2 frames.
    EXPECT_EQ(file.framecount(), 2u);
}

TEST(RiffCodec, DataLongerThanTheFileIsCutToWholeFrames)
{
    using namespace fixture;
    std::vector<char> bytes = wave(1, 2, 44100, 16, std::vector<char>(40, 0));
    // Claim a huge data chunk and cut the file in the middle of a frame.
    const std::size_t data_size_at = bytes.size() - 40 - 4;
    // 0xFFFFFFFF claims far more data than the file holds, so the frame count has to come from
    // what is actually there.
    for (int i = 0; i < 4; ++i)
        bytes[data_size_at + i] = static_cast<char>(0xFF);
    // Dropping two bytes leaves 38 data bytes, so the last frame is half present.
    bytes.pop_back();
    bytes.pop_back();
    audio::Soundfile file = open_bytes(bytes);
    // 38/4 gives 9 frames with 2 bytes left over, and that partial frame is dropped.
    EXPECT_EQ(file.framecount(), 9u); // 38 bytes hold 9 whole stereo frames
}

TEST(RiffCodec, SsndOffsetMovesTheFirstFrame)
{
    using namespace fixture;
    const std::vector<char> frames = integer_samples({16384, -16384}, 2, false);
    const std::vector<char> bytes =
        form("AIFF", {chunk("COMM", comm_body(1, 2, 16, 44100), false), chunk("SSND", ssnd_body(frames, 4), false)});
    audio::Soundfile file = open_bytes(bytes);
    const audio::RiffCodec& codec = riff_codec(file);
    // The first frame offset adds up as follows: the 8-byte chunk header, the 8 bytes of the SSND
    // offset and block size fields, then the offset value of 4 from ssnd_body.
    EXPECT_EQ(codec.frames_offset, codec.data_chunk.offset + 16 + 4);
    ASSERT_EQ(file.framecount(), 2u);
    // Sample 1 is the second big-endian value, read after the 4 skipped bytes.
    EXPECT_FLOAT_EQ(decode(file)[1], -16384 / 32767.0f);
}

TEST(RiffCodec, ReadsTheSampleRateFromItsExtendedFloat)
{
    // The list runs from 1 to 2147483647 so that small, common and largest rates all survive the
    // trip through the 80-bit float in COMM.
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 88200u, 96000u, 192000u, 1u, 2147483647u}) {
        const std::vector<char> bytes = fixture::aiff(1, rate, 16, std::vector<char>(4, 0));
        EXPECT_EQ(open_bytes(bytes).codec->format.samplerate, rate);
    }
    // 44100 as stored by the usual writers.
    const std::vector<char> stored = {0x40, 0x0E, char(0xAC), 0x44, 0, 0, 0, 0, 0, 0};
    // The writer side of the fixture must produce exactly these ten bytes. That keeps the reader
    // check above from passing only because reader and writer share an error.
    EXPECT_EQ(fixture::extended(44100), stored);
}

TEST(RiffCodec, FilesOfOtherKindsOpenWithoutCodec)
{
    // The inputs are a FLAC header, an ID3 tag, a RIFF magic cut to three bytes, and an empty
    // input. The string constructor that takes a length keeps the embedded zero bytes.
    for (const std::string& start : {std::string("fLaC\0\0\0\"", 8), std::string("ID3\x04\0\0\0\0", 8),
                                     std::string("RIF"), std::string()}) {
        audio::Soundfile file = open_bytes(std::vector<char>(start.begin(), start.end()));
        EXPECT_FALSE(file.codec);
        EXPECT_EQ(file.framecount(), 0u);
        // Without a codec, size() reports 0 even when the input had bytes.
        EXPECT_EQ(file.size(), 0u);
    }
}

TEST(RiffCodec, HostileHeadersStayInsideTheFile)
{
    using namespace fixture;
    // The file is 44 header bytes plus 20 data bytes, which is 10 mono 16-bit frames.
    const std::vector<char> good = wave(1, 1, 44100, 16, std::vector<char>(20, 0));
    // Every prefix of a good file: a format chunk cut anywhere, a data chunk cut anywhere.
    for (std::size_t n = 0; n < good.size(); ++n) {
        audio::Soundfile file = open_bytes(std::vector<char>(good.begin(), good.begin() + n));
        // Any frames reported must fit in the bytes present. For example, a 50-byte prefix holds 6
        // data bytes, so at most 3 frames. Prefixes of 44 bytes or fewer allow none.
        EXPECT_LE(file.framecount(), n > 44 ? (n - 44) / 2 : 0) << "prefix " << n;
    }
    // The cases cover chunk sizes and SSND offsets that point past the end or would wrap when
    // added to an offset. They also cover format chunks too short for their fields, and an AIFC
    // COMM that lacks its compression type.
    const struct {
        std::string name;
        std::vector<char> bytes;
    } cases[] = {
        {"format chunk shorter than its fields",
         riff({chunk("fmt ", Bytes().le(1, 2).le(1, 2).le(44100, 4).data, true), chunk("data", std::vector<char>(8, 0), true)})},
        {"chunk size that would wrap",
         riff({chunk("fmt ", fmt_body(1, 1, 44100, 16), true), Bytes().id("junk").le(0xFFFFFFFF, 4),
               chunk("data", std::vector<char>(8, 0), true)})},
        {"COMM shorter than its fields",
         form("AIFF", {chunk("COMM", Bytes().be(1, 2).be(0, 4).data, false), chunk("SSND", ssnd_body({1, 2}), false)})},
        {"AIFF-C COMM without compression",
         form("AIFC", {chunk("COMM", comm_body(1, 1, 16, 44100), false), chunk("SSND", ssnd_body({1, 2}), false)})},
        {"SSND offset beyond the file",
         form("AIFF", {chunk("COMM", comm_body(1, 1, 16, 44100), false),
                       chunk("SSND", Bytes().be(0x7FFFFFF0, 4).be(0, 4).be(0x1234, 2).data, false)})},
        {"SSND cut before its offset word", [] {
             // The COMM-only form gets a raw SSND header that claims 100 bytes but is followed by
             // only 2. The offset word is therefore cut.
             auto b = form("AIFF", {chunk("COMM", comm_body(1, 1, 16, 44100), false)});
             Bytes tail;
             tail.id("SSND").be(100, 4).be(0, 2);
             b.insert(b.end(), tail.data.begin(), tail.data.end());
             return b;
         }()},
        {"SSND smaller than its own header", form("AIFF", {chunk("COMM", comm_body(1, 1, 16, 44100), false),
                                                           chunk("SSND", Bytes().be(12, 4).be(0, 4).zeros(8).data, false)})},
        {"odd data size at the end of the file", riff({chunk("fmt ", fmt_body(1, 1, 44100, 16), true),
                                                       Bytes().id("data").le(5, 4).le(0x0102, 2).le(0x03, 1)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio::Soundfile file = open_bytes(c.bytes);
        ASSERT_TRUE(file.codec);
        std::uint64_t frames = file.framecount();
        const audio::RiffCodec& codec = riff_codec(file);
        // Every case is mono 16-bit, so frames times 2 bytes past frames_offset must still lie
        // inside the image.
        if (frames > 0) {
            EXPECT_LE(codec.frames_offset + frames * 2, c.bytes.size());
        }
        // No case carries more than one whole frame of real data. The odd-sized chunk, for
        // example, has 3 of its declared 5 bytes.
        EXPECT_LE(frames, 1u);
        // The decoded samples are not checked. Only reading every reported frame without leaving
        // the file matters here.
        decode(file);
    }
}

TEST(RiffCodec, OpensFilesByNarrowAndWidePathAndEmptyFilesWithoutCodec)
{
    fixture::TempDir dir;
    const std::vector<char> bytes = fixture::wave(1, 1, 44100, 16, fixture::integer_samples({100, -100}, 2, true));
    fixture::write_file(dir.path / "plain.wav", bytes);
    fixture::write_file(dir.path / "klang-\xC3\xA4\xE2\x99\xAA.wav", bytes);
    fixture::write_file(dir.path / "empty.wav", {});

    audio::Soundfile narrow((dir.path / "plain.wav").string());
    EXPECT_EQ(narrow.framecount(), 2u);
    audio::Soundfile wide(dir.path.wstring() + L"/klang-\u00E4\u266A.wav");
    EXPECT_EQ(wide.framecount(), 2u);
    // Both files hold the same bytes, so the decoded samples must match.
    EXPECT_EQ(decode(wide), decode(narrow));
    // An empty regular file opens without throwing; it just gets no codec.
    audio::Soundfile empty((dir.path / "empty.wav").string());
    EXPECT_FALSE(empty.codec);
    EXPECT_ANY_THROW(audio::Soundfile((dir.path / "missing.wav").string()));
    // Only regular files are read: not a folder, not a device that never ends.
    EXPECT_THROW(audio::Soundfile(dir.path.string()), std::system_error);
    EXPECT_THROW(audio::Soundfile(std::string("/dev/zero")), std::system_error);
}

// The frames are read in blocks of whole frames; a frame width that does not divide the block
// size (three channels of 24 bits) must not shift any sample at a block's edge.
TEST(RiffCodec, DecodesInBlocksWhateverTheFrameWidth)
{
    // 40000 frames of 9 bytes is 360000 bytes.
    constexpr std::uint64_t FRAMES = 40000; // about 350 KiB, several blocks
    constexpr unsigned CHANNELS = 3;
    // If BLOCK_BYTES were a multiple of the 9-byte frame, no frame would straddle a block edge and
    // the test would prove nothing.
    static_assert(audio::Codec::BLOCK_BYTES % (3 * CHANNELS) != 0);
    fixture::Bytes data;
    // Each value is masked to 24 bits and differs from its neighbours, so a sample shifted by even
    // one byte shows up.
    for (std::uint64_t i = 0; i < FRAMES * CHANNELS; ++i)
        data.le((i * 2654435761u) & 0xFFFFFF, 3);
    std::vector<float> expected(FRAMES * CHANNELS);
    // The expected samples come from converting the whole buffer in one call with the library's
    // own 24-bit-to-float conversion. So any difference can only come from the block-wise reading.
    audio::PodConversions[0][audio::FLOAT_INDEX][audio::INT24_INDEX](data.data.data(), expected.data(), expected.size());

    audio::Soundfile file = open_bytes(fixture::wave(1, CHANNELS, 44100, 24, data.data));
    ASSERT_EQ(file.framecount(), FRAMES);
    EXPECT_EQ(decode(file), expected);
    const audio::Codec& codec = *file.codec;
    std::vector<float> part(20000 * CHANNELS);
    // A read starting mid-file at frame 12345 must also line up with the expected samples at
    // channel granularity.
    ASSERT_EQ(codec.read_frames(audio::FLOAT_INDEX, 12345, 20000, part.data()), 20000u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + 12345 * CHANNELS));
    // Past the end of the file the read comes short.
    EXPECT_EQ(codec.read_frames(audio::FLOAT_INDEX, FRAMES - 5, 10, part.data()), 5u);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 5 * CHANNELS, expected.end() - 5 * CHANNELS));
}

} // namespace

namespace {

// Each valid string must convert in both directions, including the empty string and a 4-byte UTF-8
// sequence.
TEST(SoundFileNames, ConvertBetweenUtf8AndWide)
{
    const struct {
        std::string utf8;
        std::wstring wide;
    } valid[] = {
        {"plain.wav", L"plain.wav"},
        {"\xC3\xA4\xE2\x99\xAA\xF0\x9F\x8E\xB9", L"\u00E4\u266A\U0001F3B9"},
        {"", L""},
    };
    for (const auto& c : valid) {
        EXPECT_EQ(audio::utf8_to_wide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(audio::wide_to_utf8(c.wide), c.utf8) << c.utf8;
    }
    // Bytes that are not UTF-8 each become U+FFFD: a lone continuation, a cut sequence, an
    // overlong form, an encoded surrogate.
    EXPECT_EQ(audio::utf8_to_wide("a\x80z"), L"a\uFFFDz");
    // A three-byte sequence cut after two bytes gives one U+FFFD per byte present, not one for the
    // whole sequence.
    EXPECT_EQ(audio::utf8_to_wide("a\xE2\x99"), L"a\uFFFD\uFFFD");
    // The overlong two-byte form gives two replacement characters, as does each byte of the
    // encoded surrogate below.
    EXPECT_EQ(audio::utf8_to_wide("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(audio::utf8_to_wide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    // Going the other way, a lone surrogate or a value beyond U+10FFFF throws
    // std::invalid_argument rather than being replaced.
    EXPECT_THROW(audio::wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), std::invalid_argument);
    EXPECT_THROW(audio::wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), std::invalid_argument);
}

} // namespace

// vimble-sound-info: shows what the sound loader sees in a file, and why a file does not sound.
//
//   vimble-sound-info FILE [--json] [--samples N]
//
// Prints the container, the format tag or compression, channels, sample rate, sample type, frame
// count, the load status, the peak minimum and maximum, the lengths of the three analysis tracks
// and, with --samples N, the first N decoded frames. Exits 0 when the sound loads (status Ready),
// 1 when it does not, 2 on a usage error.
#include "audio/riff_codec.h"
#include "audio/sound_analysis_pack.h"
#include "audio/sound_file.h"
#include "host/utf8_text.h"
#include "utility/json_value.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// samples stays 0 unless --samples is given, and then no frames are printed.
struct Options {
    std::string path;
    bool json = false;
    std::uint64_t samples = 0;
};

// Returns false on an unknown dash option, a second path, or a bad count, and main then exits with
// 2. A lone "-" is taken as the path. A trailing "--samples" with no value falls to the dash
// branch and is refused.
bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--samples" && i + 1 < argc) {
            char* end = nullptr;
            const char* text = argv[++i];
            options.samples = std::strtoull(text, &end, 10);
            // end must reach the terminator, so "12x" is refused. A leading '-' is refused because
            // strtoull would otherwise wrap it to a huge count.
            if (*text == '\0' || *text == '-' || *end != '\0')
                return false;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return false;
        } else if (options.path.empty()) {
            options.path = arg;
        } else {
            return false;
        }
    }
    return !options.path.empty();
}

// What the header says; empty strings where there is no codec.
struct HeaderInfo {
    // Stays "none" when there is no codec or the codec is not a RiffCodec.
    std::string container = "none";
    std::string encoding;         // "format tag 1 (PCM)", "compression NONE", ...
    unsigned bits = 0;
    bool has_codec = false;
    audio::SoundFormat format;
    std::uint64_t frames = 0;
    std::string error;            // why the file could not be opened
};

// Each byte outside printable ASCII becomes '?', so an identifier always prints as four visible
// characters.
std::string four(const std::array<char, 4>& id)
{
    std::string s;
    for (char c : id)
        s += (c >= 32 && c < 127) ? c : '?';
    return s;
}

std::string tag_text(std::uint16_t tag)
{
    char text[64];
    // Tag 3 gives "0x0003 (IEEE float)"; any tag other than 1, 3 and 0xFFFE is marked "not
    // decoded".
    const char* name = tag == 1 ? "PCM" : tag == 3 ? "IEEE float" : tag == 0xFFFE ? "extensible" : "not decoded";
    std::snprintf(text, sizeof text, "0x%04X (%s)", tag, name);
    return text;
}

HeaderInfo read_header(const std::string& path)
{
    HeaderInfo info;
    try {
        // If opening throws, its message lands in error and the remaining fields keep their
        // defaults.
        audio::Soundfile file(path);
        if (!file.codec)
            return info;
        info.has_codec = true;
        info.format = file.codec->format;
        info.frames = file.framecount();
        // Only a RiffCodec supplies container and encoding details. little_endian chooses the
        // "RIFF/" or "FORM/" label and whether a format tag or a compression identifier is shown.
        if (const auto* riff = dynamic_cast<const audio::RiffCodec*>(file.codec.get())) {
            info.container = std::string(riff->little_endian ? "RIFF/" : "FORM/") + four(riff->form_type);
            info.bits = riff->bits;
            if (riff->format_chunk.offset == 0) {
                info.encoding = "no format chunk";
            } else if (riff->little_endian) {
                info.encoding = "format tag " + tag_text(riff->format_tag);
                if (riff->format_tag == 0xFFFE)
                    info.encoding += ", sub-format " + tag_text(riff->sub_format);
            } else {
                info.encoding = "compression " + four(riff->compression);
            }
            // A chunk offset of 0 is read as "chunk absent", so these notes are added only when a
            // format chunk was found.
            if (riff->format_chunk.offset != 0 && !riff->supported)
                info.encoding += ", not decodable";
            if (riff->format_chunk.offset != 0 && riff->data_chunk.offset == 0)
                info.encoding += ", no data chunk";
        }
    } catch (const std::exception& e) {
        info.error = e.what();
    }
    return info;
}

// A JSON string through the project's writer: any bytes (a file name in another encoding) turn
// into valid Unicode, escaped to plain ASCII.
std::string json_string(const std::string& s)
{
    // The bytes go through the wide-string conversion and the JSON writer, and come back as a
    // quoted, escaped string.
    return JSON::Value(vsthost::utf8_to_wide(s)).asciify(0, 0);
}

// The extremes of the peak track, over every block it holds (the last one may be incomplete);
// none when the track is empty.
struct PeakExtremes {
    bool any = false;
    float min = 0;
    float max = 0;
};

// The first block seeds both extremes; later blocks only widen them. For the blocks (-0.2, 0.5)
// and (-0.7, 0.3), the result is min -0.7 and max 0.5.
PeakExtremes peak_extremes(const audio::SoundPack& pack)
{
    PeakExtremes extremes;
    for (const auto& [lo, hi] : pack.peaks.values) {
        extremes.min = extremes.any ? std::min(extremes.min, lo) : lo;
        extremes.max = extremes.any ? std::max(extremes.max, hi) : hi;
        extremes.any = true;
    }
    return extremes;
}

// Floats exactly, in a form JSON accepts (no inf or nan there).
std::string number(double v, bool json)
{
    // "%.9g" gives nine significant digits, enough to bring a float back exactly: 0.1f prints as
    // "0.100000001". Text output prints inf and nan as the C library spells them.
    if (json && !std::isfinite(v))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: vimble-sound-info FILE [--json] [--samples N]\n");
        return 2;
    }
    std::error_code ec;
    // The error_code form does not throw; a missing path is not a directory, so it goes on to the
    // loader, which reports the status.
    if (std::filesystem::is_directory(options.path, ec)) {
        std::fprintf(stderr, "vimble-sound-info: %s is a directory\n", options.path.c_str());
        return 1;
    }
    // The header and the sound pack are read separately, so the header details still print when
    // the pack fails to load.
    const HeaderInfo header = read_header(options.path);
    const std::shared_ptr<audio::SoundPack> pack = audio::load_sound_pack(options.path);
    const bool ready = pack->status == audio::SoundPack::Ready;
    const std::uint32_t channels = pack->format.channels;
    // The requested count is capped at the loaded frames, and it is 0 when the pack is not Ready,
    // so samples is never indexed then. Asking for 10 frames of a 4-frame file shows 4.
    const std::uint64_t shown = ready ? std::min(options.samples, pack->framecount) : 0;
    const PeakExtremes extremes = ready ? peak_extremes(*pack) : PeakExtremes{};

    if (options.json) {
        std::string out = "{\n";
        // Each field ends with a comma; "samples" is written last and without one, which keeps the
        // object valid.
        const auto field = [&out](const char* name, const std::string& value) {
            out += "  " + json_string(name) + ": " + value + ",\n";
        };
        field("file", json_string(options.path));
        field("container", json_string(header.container));
        field("encoding", json_string(header.encoding));
        if (!header.error.empty())
            field("error", json_string(header.error));
        field("channels", std::to_string(header.format.channels));
        field("samplerate", std::to_string(header.format.samplerate));
        // Without a codec the type is left as an empty string; channels and rate still print, as
        // zeros from the default format.
        field("sample_type", json_string(header.has_codec ? audio::data_type_name(header.format.type) : ""));
        field("bits", std::to_string(header.bits));
        field("frames", std::to_string(header.frames));
        field("status", json_string(audio::status_name(pack->status)));
        if (ready) {
            field("peak_min", extremes.any ? number(extremes.min, true) : "null");
            field("peak_max", extremes.any ? number(extremes.max, true) : "null");
            field("amplitude_values", std::to_string(pack->amplitude.values.size()));
            field("peak_values", std::to_string(pack->peaks.values.size()));
            field("noisiness_values", std::to_string(pack->noisiness.values.size()));
        }
        out += "  \"samples\": [";
        for (std::uint64_t f = 0; f < shown; ++f) {
            // Samples are interleaved: frame f, channel c is at f * channels + c, so with two
            // channels, frame 3, channel 1 is index 7.
            out += f ? ",\n    [" : "\n    [";
            for (std::uint32_t c = 0; c < channels; ++c)
                out += (c ? ", " : "") + number(pack->samples[f * channels + c], true);
            out += "]";
        }
        // With no frames shown the list closes as "[]"; otherwise it closes on its own line.
        out += shown ? "\n  ]\n}\n" : "]\n}\n";
        std::fputs(out.c_str(), stdout);
    } else {
        std::printf("file: %s\n", options.path.c_str());
        std::printf("container: %s\n", header.container.c_str());
        if (!header.encoding.empty())
            std::printf("encoding: %s\n", header.encoding.c_str());
        if (!header.error.empty())
            std::printf("error: %s\n", header.error.c_str());
        // Text output leaves out the format lines when there is no codec, while the JSON output
        // always writes them.
        if (header.has_codec) {
            std::printf("channels: %u\n", header.format.channels);
            std::printf("sample rate: %u\n", header.format.samplerate);
            std::printf("sample type: %s (%u bits)\n", audio::data_type_name(header.format.type), header.bits);
        }
        std::printf("frames: %" PRIu64 "\n", header.frames);
        std::printf("status: %s\n", audio::status_name(pack->status));
        if (ready) {
            std::printf("peak min: %s\n", extremes.any ? number(extremes.min, false).c_str() : "none");
            std::printf("peak max: %s\n", extremes.any ? number(extremes.max, false).c_str() : "none");
            std::printf("amplitude values: %zu\n", pack->amplitude.values.size());
            std::printf("peak values: %zu\n", pack->peaks.values.size());
            std::printf("noisiness values: %zu\n", pack->noisiness.values.size());
        }
        if (shown > 0) {
            std::printf("samples:\n");
            for (std::uint64_t f = 0; f < shown; ++f) {
                std::printf("%" PRIu64 ":", f);
                for (std::uint32_t c = 0; c < channels; ++c)
                    std::printf(" %s", number(pack->samples[f * channels + c], false).c_str());
                std::printf("\n");
            }
        }
    }
    // 0 only for a Ready pack; a failed load or failed header both give 1.
    return ready ? 0 : 1;
}

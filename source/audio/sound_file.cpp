// Opening sound files: reading the header and choosing the codec.
#include "audio/sound_file.h"

#include "audio/riff_codec.h"

#include <cstring>
#include <stdexcept>

namespace audio {

// Each constructor ends in create_decoder. Per the header, FileBytes::open throws when the file
// cannot be opened, so a Soundfile is never built around a missing file.
Soundfile::Soundfile(const std::string& path)
{
    create_decoder(FileBytes::open(path));
}

Soundfile::Soundfile(const std::wstring& path)
{
    // wide_to_utf8 throws std::invalid_argument for a path that is not valid Unicode, before any
    // file is opened.
    create_decoder(FileBytes::open(wide_to_utf8(path)));
}

Soundfile::Soundfile(std::unique_ptr<FileBytes> bytes)
{
    create_decoder(std::move(bytes));
}

void Soundfile::create_decoder(std::unique_ptr<FileBytes> bytes)
{
    char magic[4];
    // A file shorter than four bytes, or one whose magic matches neither case below, keeps a null
    // codec, so framecount() and size() report 0.
    if (bytes->read(0, magic, sizeof magic) < sizeof magic)
        return;
    // The bytes move into the codec only when the magic matches: "RIFF" selects WAV and "FORM"
    // selects AIFF.
    if (std::memcmp(magic, "RIFF", 4) == 0)
        codec = Get_RIFF_Reader(std::move(bytes), WAV);
    else if (std::memcmp(magic, "FORM", 4) == 0)
        codec = Get_RIFF_Reader(std::move(bytes), AIFF);
}

std::string wide_to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        // Surrogates and values above U+10FFFF throw here rather than being replaced, unlike
        // utf8_to_wide.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::invalid_argument("file name is not valid Unicode");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes carry 21 bits; for example, U+1F600 gives F0 9F 98 80.
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring utf8_to_wide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned lead = p[i];
        // This counts the continuation bytes after the lead byte. The value 4 marks an invalid
        // lead: a stray continuation byte (0x80–0xBF), 0xC0 or 0xC1 (which could only start
        // overlong forms), or 0xF5 and above.
        std::size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                          : lead >= 0xF0 && lead < 0xF5                 ? 3
                                                                         : 4;
        std::uint32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // The sequence must fit in the bytes that remain. Since i < n, n - i - 1 cannot wrap.
        bool valid = extra < 4 && extra <= n - i - 1;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                c = c << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not valid either.
        if (valid && ((extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) || c > 0x10FFFF ||
                      (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (valid) {
            out += static_cast<wchar_t>(c);
            i += extra + 1;
        } else {
            out += L'\uFFFD';
            // Only the lead byte is skipped, so decoding resynchronises at the next byte. A
            // trailing E2 82 becomes two U+FFFD: E2 lacks room, and 0x82 is an invalid lead.
            ++i;
        }
    }
    return out;
}

const char* data_type_name(SoundFormat::DataType type) noexcept
{
    switch (type) {
    case SoundFormat::Byte: return "Byte";
    case SoundFormat::Short: return "Short";
    case SoundFormat::Int24: return "Int24";
    case SoundFormat::Float: return "Float";
    case SoundFormat::Double: return "Double";
    case SoundFormat::Int32: return "Int32";
    }
    // A value outside the enumerators falls through the switch to here.
    return "unknown";
}

} // namespace audio

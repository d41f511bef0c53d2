// UTF-8 decoding that replaces what it cannot decode.
#include "host/utf8_text.h"

#include <cstdint>

namespace vsthost {

// Reads one sequence per step: the lead byte gives the count of continuation bytes and its payload
// bits, and each continuation byte adds six bits. For example C3 A9 gives 0x03, then (0x03 << 6) |
// 0x29 = 0xE9, at least 0x80, so one character is written and i moves on by 2.
std::wstring utf8_to_wide(const std::string& bytes) {
  constexpr wchar_t REPLACEMENT = 0xFFFD;
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    int extra = 0;
    uint32_t code = lead;
    uint32_t least = 0;  // the smallest code point a sequence of this length may hold
    if (lead < 0x80) {
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      // Lead bytes 0x80 to 0xBF (a continuation byte out of place) and 0xF8 to 0xFF start no
      // sequence.
      out += REPLACEMENT;
      ++i;
      continue;
    }
    int taken = 0;
    // Stops at the end of the input or at a byte that is not 10xxxxxx, so a cut-off sequence
    // leaves taken below extra.
    while (taken < extra && i + 1 + static_cast<size_t>(taken) < bytes.size() &&
           (static_cast<uint8_t>(bytes[i + 1 + static_cast<size_t>(taken)]) & 0xC0) == 0x80) {
      code = (code << 6) | (static_cast<uint8_t>(bytes[i + 1 + static_cast<size_t>(taken)]) & 0x3F);
      ++taken;
    }
    // Overlong forms fail on least: C0 80 decodes to 0, below 0x80; F4 90 80 80 decodes to
    // 0x110000, above the last code point.
    const bool valid = taken == extra && code >= least && code <= 0x10FFFF &&
                       !(code >= 0xD800 && code < 0xE000);
    if (valid) {
      out += static_cast<wchar_t>(code);
      i += 1 + static_cast<size_t>(extra);
    } else {
      // Only the lead byte is replaced; the bytes after it are read again on their own.
      out += REPLACEMENT;
      ++i;
    }
  }
  return out;
}

std::string wide_to_utf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The same bit layout in reverse: 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vsthost

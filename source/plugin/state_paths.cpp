// The sound file paths of a state text, rewritten one by one.
#include "plugin/state_paths.h"

#include <cstdint>
#include <cstdio>

namespace korvel {

namespace {

constexpr const char* SOUND_KEY = "soundfile";

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex4(const std::string& text, size_t at, uint32_t& code) {
  if (at + 4 > text.size()) return false;
  code = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int v = hex_value(text[i]);
    if (v < 0) return false;
    code = code * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

// Reads the JSON string whose opening quote is at text[at] into UTF-8 (escapes decoded, a
// surrogate pair joined; the writer escapes every character from 128 up, and raw bytes are
// taken as they are). Returns the index after the closing quote, or npos when it has none.
size_t read_string(const std::string& text, size_t at, std::string& value) {
  value.clear();
  size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      value += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::string::npos;
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case 'u': {
        uint32_t code = 0;
        if (!read_hex4(text, i, code)) return std::string::npos;
        i += 4;
        uint32_t low = 0;
        if (code >= 0xD800 && code < 0xDC00 && i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
            read_hex4(text, i + 2, low) && low >= 0xDC00 && low < 0xE000) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        append_utf8(value, code);
        break;
      }
      default: value += e; break;  // '"', '\\', '/' and the lenient rest
    }
  }
  return std::string::npos;
}

// Decodes one UTF-8 sequence at s[i] (a byte that starts none is taken as U+0080..U+00FF).
uint32_t next_code(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  const size_t extra = (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0 && b < 0xF0) ? 2 : (b >= 0xC0 && b < 0xE0) ? 1 : 0;
  uint32_t code = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : extra == 1 ? b & 0x1Fu : b;
  for (size_t k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  i += extra + 1;
  return code;
}

void append_escape(std::string& out, uint32_t code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "\\u%04x", static_cast<unsigned>(code & 0xFFFF));
  out += digits;
}

// value (UTF-8) as a JSON string in the writer's manner: quotes, backslashes and control
// characters escaped, and everything from 128 up as \u escapes.
std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size();) {
    const uint32_t code = next_code(value, i);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || code >= 0x80) {
      if (code >= 0x10000) {
        append_escape(out, 0xD800 + ((code - 0x10000) >> 10));
        append_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        append_escape(out, code);
      }
    } else {
      out += static_cast<char>(code);
    }
  }
  return out + "\"";
}

size_t skip_blanks(const std::string& text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

}  // namespace

std::string map_sound_paths(const std::string& text, const std::function<std::string(const std::string&)>& map) {
  std::string out;
  out.reserve(text.size());
  std::string token;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t end = read_string(text, i, token);
    if (end == std::string::npos) break;
    out.append(text, i, end - i);
    i = end;
    if (token != SOUND_KEY) continue;
    // A member name is followed by its colon; the same word as a value is left alone.
    const size_t colon = skip_blanks(text, i);
    if (colon >= text.size() || text[colon] != ':') continue;
    const size_t value_at = skip_blanks(text, colon + 1);
    if (value_at >= text.size() || text[value_at] != '"') continue;
    std::string path;
    const size_t value_end = read_string(text, value_at, path);
    if (value_end == std::string::npos) break;
    out.append(text, i, value_at - i);
    const std::string mapped = path.empty() ? std::string() : map(path);
    if (mapped.empty())
      out.append(text, value_at, value_end - value_at);
    else
      out += quoted(mapped);
    i = value_end;
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace korvel

// The user's settings file: where it lives, reading it as UTF-8, writing it safely.
#include "utility/user_config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "utility/json_reader.h"

namespace user_config {

namespace {

// UTF-8 to one wide character per code point; a byte that does not start a valid sequence
// stands for itself (so a Latin-1 file still reads).
std::wstring decode_utf8(const std::string& bytes) {
  std::wstring out;
  // Each byte yields at most one wide character, so the output never outgrows the input.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // C0, C1 and bytes from F5 up are never valid lead bytes. These bytes, ASCII and stray
    // continuation bytes all get 0 extra bytes and stand for themselves.
    const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : 0;
    char32_t code = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
    // A sequence cut off by the end of the file is invalid, so its lead byte stands alone.
    bool valid = i + static_cast<size_t>(extra) < bytes.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // This rejects overlong three- and four-byte forms and anything above U+10FFFF. For example,
    // E0 80 80 decodes to 0, which is below 0x800, so E0 is kept as itself and each 80 is then
    // read on its own.
    if (!valid || (extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(code));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

std::filesystem::path folder() {
  // A relative or empty XDG_CONFIG_HOME is ignored, and HOME is tried instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "vimble";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "vimble";
  return {};
}

std::filesystem::path file() {
  const auto base = folder();
  return base.empty() ? base : base / "config.json";
}

JSON::Value read() {
  JSON::Value empty(JSON::Value::Object);
  const auto path = file();
  if (path.empty()) return empty;
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty object without any message.
  if (!in) return empty;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring text = decode_utf8(bytes);
  try {
    auto cursor = text.cbegin();
    JSON::Value value = JSON::parse(cursor, text.cend(), false);
    if (value.kind() == JSON::Value::Object) return value;
  } catch (const JSON::ParseError&) {
    // the reader has said where
  }
  // A parse error and a top-level value that is not an object both end here.
  std::cerr << "vimble: " << path.string() << " is not a JSON object; its settings are ignored\n";
  return empty;
}

bool write_member(const std::wstring& key, const JSON::Value& value, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto path = file();
  if (path.empty()) return fail("neither XDG_CONFIG_HOME nor HOME is set");
  std::error_code code;
  // A folder that already exists is not reported as an error.
  std::filesystem::create_directories(path.parent_path(), code);
  if (code) return fail(path.parent_path().string() + ": " + code.message());

  // The current settings are read so that the other members are kept. An unparsable file is
  // replaced by an object holding only this member.
  JSON::Value config = read();
  // A key that already exists is overwritten.
  config.get_object()[key] = value;
  const std::string text = config.asciify(2, 4) + "\n";

  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail(temporary.string() + ": cannot be written");
    out << text;
    out.flush();
    // Flushing here makes write errors show before the rename, and the partial temporary file is
    // removed.
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, code);
      return fail(temporary.string() + ": write failed");
    }
  }
  std::filesystem::rename(temporary, path, code);
  if (code) {
    // A separate error code keeps the rename's reason for the message.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(path.string() + ": " + code.message());
  }
  return true;
}

}  // namespace user_config

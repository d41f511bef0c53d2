// Byte strings of the system (file names, arguments) as Unicode text for JSON output.
//
//   JSON::Value name(vsthost::utf8_to_wide(path));  // any bytes: the JSON stays valid
#pragma once

#include <string>

namespace vsthost {

// Decodes UTF-8 into one code point per character. A byte that does not start or continue a
// valid sequence (a name in another encoding, a cut-off or overlong sequence, a surrogate)
// becomes U+FFFD, so that whatever the input, the result is valid Unicode.
std::wstring utf8_to_wide(const std::string& bytes);
// Encodes text as UTF-8; a value that is no code point (a lone surrogate) becomes U+FFFD.
std::string wide_to_utf8(const std::wstring& text);

}  // namespace vsthost

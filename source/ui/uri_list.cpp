// Decoding text/uri-list drops.
#include "ui/uri_list.h"

#include <unistd.h>

#include <cctype>

namespace ui {

namespace {

// Maps one hex digit of either case to 0 to 15; any other character gives -1, which makes
// percent_decode keep the '%' as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape is decoded only when two hex digits follow the '%', so "%41" gives "A", while "%4" at
// the end or "%zz" stay as literal text. Decoded bytes are appended raw and may form multi-byte
// UTF-8 sequences.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_this_host(std::string_view host) {
  if (host.empty() || host == "localhost") return true;
  char name[256] = {};
  return gethostname(name, sizeof(name) - 1) == 0 && host == name;
}

}  // namespace

std::string file_uri_to_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return {};
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return {};
  std::string_view rest = uri.substr(scheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || !is_this_host(rest.substr(0, slash))) return {};
  return percent_decode(rest.substr(slash));
}

// Trailing CR and spaces are trimmed, so CRLF lists work. Blank lines and '#' lines add nothing. A
// line that is not a local file URI is kept as text rather than dropped.
void parse_uri_list(std::string_view list, DataPackage& package) {
  while (!list.empty()) {
    const size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string path = file_uri_to_path(line);
    if (!path.empty())
      package.add(IDataPackage::kFilePath, std::move(path));
    else
      package.add(IDataPackage::kText, std::string(line));
  }
}

}  // namespace ui

// The text/uri-list drop format: one URI per line, lines starting with '#' are comments.
#pragma once

#include <string>
#include <string_view>

#include "ui/drag.h"

namespace ui {

// The local path of a file:// URI ("file:///a%20b" and "file://localhost/a%20b" give "/a b");
// empty for other URIs and for file URIs naming another host.
std::string file_uri_to_path(std::string_view uri);

// Every URI of the list as an item: a file path for local file URIs, text for the others.
void parse_uri_list(std::string_view list, DataPackage& package);

}  // namespace ui

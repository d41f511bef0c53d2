// The Turtle files of the LV2 bundle, written from the parameter table.
//
//   std::ofstream("build/vimble.lv2/manifest.ttl") << lv2::manifest_ttl();
//   std::ofstream("build/vimble.lv2/vimble.ttl") << lv2::plugin_ttl();
#pragma once

#include <string>

namespace korvel::lv2 {

// manifest.ttl: the plug-in and its UI, their library and the file describing them.
std::string manifest_ttl();
// The plug-in's description: features, options, state, UI and every port (one control input per
// host parameter, named after it, normalised 0..1 from the table's default).
std::string plugin_ttl();

}  // namespace korvel::lv2

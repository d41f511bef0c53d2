// Writes the Turtle files of the LV2 bundle into a folder: write_ttl FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "plugin/lv2/lv2_ports.h"
#include "plugin/lv2/ttl_writer.h"

int main(int argc, char** argv) {
  // Exactly one argument, the folder, is accepted. Any other count prints the usage and exits with
  // 2, which keeps it apart from the 1 of a failed write.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"manifest.ttl", korvel::lv2::manifest_ttl()},
                                   {korvel::lv2::PLUGIN_TTL, korvel::lv2::plugin_ttl()}}) {
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file << text;
    // flush reports a file that could not be opened or written through the stream state. The first
    // failure ends the run, so the manifest may already be written without the plugin file.
    if (!file.flush()) {
      std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], folder.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}

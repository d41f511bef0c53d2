// The editor commands of vimble-host: a picture of the editor drawn off-screen, and the editor
// in a window of its own with audio running.
#pragma once

#include <string>

namespace host_tool {

struct EditorOptions {
  std::string plugin;
  std::string output;  // snapshot: the PNG file
  std::string sound;   // a sound for the working patch; empty for none
  std::string state;   // a saved state or patch file handed over as the chunk; empty for none
  std::string patch;   // a file of working-patch settings (a JSON object); empty for none
  bool play = false;   // edit: send the audio to aplay (without one: said on stderr, rendered all the same)
  double scale = 1;    // snapshot: the picture's pixels to one of the editor's
};

// Has the plug-in draw its editor off-screen (no display needed) and write the picture.
// Returns the process exit code; messages go to stderr.
int snapshot(const EditorOptions& options);

// Opens the editor in a top-level window on $DISPLAY as a host does, with an audio thread
// rendering in real time, until the window is closed or the program is interrupted.
int edit(const EditorOptions& options);

}  // namespace host_tool

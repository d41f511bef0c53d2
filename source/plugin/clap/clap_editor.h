// The instrument's editor inside a CLAP host's window (X11 embedding), at the host's scale.
//
// Main thread only, all of it. The editor reads and changes the store directly; its gestures go
// to the plug-in, which sends them to the host with the next block or flush, and the values it
// changes reach the host the same way (the plug-in reports every target the host was not told).
#pragma once

#include <cstdint>
#include <memory>

#include "gui/editor_host.h"

namespace korvel {
class Controller;
}

namespace korvel::clap_shell {

class Plugin;

class Editor final : public IEditorHost {
 public:
  explicit Editor(Plugin& plugin);
  ~Editor() override;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Opens the editor as a child of the host's X11 window; false when no window could be made.
  bool open(unsigned long parent);
  bool is_open() const;
  // Closes the window; the editor may open again.
  void close();
  // Pumps the window, runs the editor's timers and redraws what changed (the host's timer).
  void idle();
  // The window's size in pixels at the editor's scale, open or not.
  void size(uint32_t* width, uint32_t* height);
  // The host's scale (1 is 100 %): the nearest of the editor's steps; false for a bad scale.
  bool set_scale(double scale);
  // The picture as a PNG file at scale, drawn off-screen when the editor is closed.
  bool write_snapshot(const char* path, double scale);

  // The editor itself (tests reach its views).
  Controller& controller() { return *controller_; }

  void editBegins(int index) override;
  void editEnds(int index) override;
  bool resizeWindow(int width, int height) override;

 private:
  Plugin& plugin_;
  std::unique_ptr<Controller> controller_;
};

}  // namespace korvel::clap_shell

// The instrument's editor inside a CLAP host's window (X11 embedding), at the host's scale.
#include "plugin/clap/clap_editor.h"

#include "gui/controller.h"
#include "plugin/clap/clap_plugin.h"

namespace korvel::clap_shell {

// The controller gets this editor as its IEditorHost, so its gesture and resize requests come back
// through editBegins, editEnds and resizeWindow; the play-state lambda holds the instrument by
// reference, so the plug-in and its instrument must outlive the controller.
Editor::Editor(Plugin& plugin) : plugin_(plugin) {
  Instrument& instrument = plugin.instrument();
  controller_ = std::make_unique<Controller>(this, instrument.synth(),
                                             [&instrument](int state) { instrument.playstate(state); });
}

// The controller is closed before the unique_ptr destroys it, so the window is torn down first.
Editor::~Editor() { controller_->close(); }

bool Editor::open(unsigned long parent) {
  // The editor takes an X11 window id where a pointer fits.
  controller_->open(reinterpret_cast<void*>(parent));
  // Success is judged by whether a frame now exists, not by anything open itself reports.
  return controller_->getFrame() != nullptr;
}

bool Editor::is_open() const { return controller_->getFrame() != nullptr; }

void Editor::close() { controller_->close(); }

void Editor::idle() { controller_->idle(); }

void Editor::size(uint32_t* width, uint32_t* height) {
  // rect stays null when the controller has no rectangle, and both sizes are then 0; a rect from
  // left 0 to right 800 gives a width of 800.
  EditorRect* rect = nullptr;
  controller_->getRect(&rect);
  *width = rect ? static_cast<uint32_t>(rect->right - rect->left) : 0;
  *height = rect ? static_cast<uint32_t>(rect->bottom - rect->top) : 0;
}

bool Editor::set_scale(double scale) { return controller_->setHostScale(scale); }

bool Editor::write_snapshot(const char* path, double scale) { return controller_->writeSnapshot(path, scale); }

void Editor::editBegins(int index) { plugin_.gesture(index, true); }

void Editor::editEnds(int index) { plugin_.gesture(index, false); }

bool Editor::resizeWindow(int width, int height) {
  // A zero or negative size, or a host without request_resize, gives false without asking the
  // host.
  const ::clap::HostGui* gui = plugin_.host_gui();
  return width > 0 && height > 0 && gui && gui->request_resize &&
         gui->request_resize(plugin_.host(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

}  // namespace korvel::clap_shell

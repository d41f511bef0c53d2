// What an editor asks of the plug-in format it is shown in: edit gestures and its window's size.
#pragma once

namespace korvel {

// Implemented by each format's shell for the editor it makes. Every call comes from the
// editor's (the host's UI) thread. Values changed by the editor reach the host through the
// store's automate callback, which the shell sets.
class IEditorHost {
 public:
  virtual ~IEditorHost() = default;
  // A gesture on parameter index begins or ends (a knob grabbed, released).
  virtual void editBegins(int index) = 0;
  virtual void editEnds(int index) = 0;
  // The editor's window has a new size in pixels; false when the host cannot follow.
  virtual bool resizeWindow(int width, int height) = 0;
};

}  // namespace korvel

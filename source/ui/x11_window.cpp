// The frame's window on X11.
#include "ui/platform_window.h"

namespace ui {

std::unique_ptr<IPlatformWindow> create_x11_window(CFrame*, unsigned long) { return nullptr; }

}  // namespace ui

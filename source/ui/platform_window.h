// The windows a frame can draw into (internal to the toolkit).
#pragma once

#include <memory>

#include "ui/frame.h"

namespace ui {

// A child window of parent on a new connection to $DISPLAY; null when X cannot be reached.
std::unique_ptr<IPlatformWindow> create_x11_window(CFrame* frame, unsigned long parent);

// An image of the frame's pixel size that idle draws into.
class OffscreenWindow : public IPlatformWindow {
 public:
  explicit OffscreenWindow(CFrame* frame);
  void pumpEvents() override {}
  void redraw() override;
  void resize() override;
  void setCursor(CCursorType) override {}
  const CImage* backBuffer() const override { return &image_; }

 private:
  CFrame* frame_;
  CImage image_;
};

}  // namespace ui

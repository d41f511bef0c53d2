// The voice lights: evenly spaced round lights across the view.
#include "gui/voice_lights.h"

#include <algorithm>

#include "ui/draw_context.h"

namespace korvel::gui {

// At least one light, so the cell width below never divides by zero.
CVoiceLights::CVoiceLights(const ui::CRect& size, int count) : ui::CView(size), count_(std::max(count, 1)) {}

void CVoiceLights::show(uint32_t lit) {
  if (lit == lit_) return;
  lit_ = lit;
  invalid();
}

void CVoiceLights::draw(ui::CDrawContext* context) {
  const ui::CRect r = getViewSize();
  const double cell = r.getWidth() / count_;
  // Each light is as wide as its cell less 2, but no taller than the view; a 160-wide view of 16
  // lights gives cells of 10 and lights of 8.
  const double d = std::min(cell - 2.0, r.getHeight());
  for (int v = 0; v < count_; ++v) {
    const double x = r.left + v * cell + (cell - d) / 2;
    const double y = r.top + (r.getHeight() - d) / 2;
    // Only bits below count_ are drawn; higher bits of lit_ show nothing.
    context->setFillColor(lit_ >> v & 1u ? on_color : off_color);
    context->drawEllipse(ui::CRect(x, y, x + d, y + d), ui::kDrawFilled);
  }
  setDirty(false);
}

}  // namespace korvel::gui

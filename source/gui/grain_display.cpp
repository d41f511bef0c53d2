// The grain stream sketch view.
#include "gui/grain_display.h"

#include "ui/frame.h"

namespace korvel::gui {

CGrainDisplay::CGrainDisplay(const ui::CRect& size, const CColor* colors) : CView(size) {
  // Copies exactly five colours, so colors must point to at least five.
  for (int i = 0; i < 5; ++i) palette[i] = colors[i];
}

void CGrainDisplay::update(uint32_t ticks) {
  // While a draw is running, only the clock restarts, so the interval is counted from now.
  if (drawing) {
    lastTicks = ticks;
    return;
  }
  // Unsigned subtraction keeps the gap right when the tick counter wraps: lastTicks 4294967290 and
  // ticks 10 give 16.
  if (static_cast<float>(ticks - lastTicks) < updateInterval) return;
  lastTicks = ticks;
  std::string text;
  if (sketch_.density_text(text)) send_text(text);
  invalid();
}

void CGrainDisplay::draw(ui::CDrawContext* context) {
  drawing = true;
  if (!sketch_.has_params()) {
    setDirty(false);
    return;  // drawing stays set: without parameters nothing ever redraws
  }
  const ui::CRect r = getViewSize();
  const auto& picture = sketch_.draw({r.left, r.top, r.right, r.bottom}, frameWidth);
  context->saveGlobalState();
  context->setDrawMode(ui::kAntiAliasing);
  context->setLineWidth(picture.line_width);
  context->setLineStyle(ui::kLineSolid);
  // The stroke colour mixes colour 2 towards colour 3 by band_mix, then mixes that result towards
  // colour 4 by bright_mix.
  const CColor band = color_mix(palette[2], palette[3], picture.band_mix);
  context->setFrameColor(color_mix(band, palette[4], picture.bright_mix));
  for (const auto& s : picture.strokes) context->drawLine({s.x0, s.y0}, {s.x1, s.y1});
  context->setLineWidth(1);
  context->setFrameColor(palette[1]);
  context->drawRect(r, ui::kDrawStroked);
  context->restoreGlobalState();
  // The next update waits a full interval after this draw, not after the last update.
  if (auto* frame = getFrame()) lastTicks = frame->getTicks();
  drawing = false;
  setDirty(false);
}

}  // namespace korvel::gui

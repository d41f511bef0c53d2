// An XY pad with a custom drawing and one round handle.
#include "gui/custom_draw_xy_pad.h"

namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

// The handle radius starts at 0, so no handle shows until the owner sets one.
CCustomDrawXYPad::CCustomDrawXYPad(const CRect& size, ui::IControlListener* listener, int tag) : CXYPad(size) {
  setListener(listener);
  setTag(tag);
  setRoundRectRadius(0);
}

void CCustomDrawXYPad::draw(ui::CDrawContext* context) {
  context->saveGlobalState();
  const CRect& v = getViewSize();
  CRect clip = v;
  CRect drawn;
  // Clipped to the pad's part of the current clip, so nothing drawn here spills past the pad.
  context->setClipRect(clip.bound(context->getClipRect(drawn)));
  context->setFillColor(getBackColor());
  context->drawRect(v, ui::kDrawFilled);
  const double fw = getFrameWidth();
  if (fw > 0) {
    CRect frame = v;
    // Inset by half the line width so the whole stroke lies inside the view.
    frame.inset(fw / 2, fw / 2);
    context->setLineWidth(fw);
    context->setFrameColor(getFrameColor());
    context->drawRect(frame, ui::kDrawStroked);
  }
  float x, y;
  getXY(x, y);
  if (drawFunction) {
    // Its own save and restore keep the drawing's state changes from reaching the handle.
    context->saveGlobalState();
    drawFunction(this, context, x, y);
    context->restoreGlobalState();
  }
  const double h = getRoundRectRadius();
  if (h > 0 && getHandleColor() != kVimbleTransparent) {
    const CPoint c = handleCenter(x, y);
    context->setDrawMode(ui::kAntiAliasing | ui::kNonIntegralMode);
    context->setFillColor(getHandleColor());
    // The radius serves as the diameter: the ellipse spans half of it on each side of the centre.
    context->drawEllipse(CRect(c.x - h / 2, c.y - h / 2, c.x + h / 2, c.y + h / 2), ui::kDrawFilled);
  }
  context->restoreGlobalState();
  setDirty(false);
}

}  // namespace korvel::gui

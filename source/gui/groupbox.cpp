// A titled group box.
#include "gui/groupbox.h"

#include <algorithm>

#include "gui/dialog_units.h"
#include "ui/font.h"

namespace korvel::gui {

CGroupbox::CGroupbox(const CRect& size, const UTF8String& title, CFontDesc* title_font)
    : CViewContainer(size),
      frame_width_(dlu_x(2)),
      frame_rounding_(dlu_x(4)),
      title_(title),
      title_font_(title_font ? title_font : ui::kNormalFontBig) {
  // The font is held for the box's lifetime and released in the destructor.
  title_font_->remember();
  setBackgroundColor(CColor(0, 0, 0, 0));
  setBackgroundColorDrawStyle(ui::kDrawFilledBackground);
}

CGroupbox::~CGroupbox() {
  title_font_->forget();
  // The outline exists only after the first draw, hence the check.
  if (outline_) outline_->forget();
}

void CGroupbox::setFrameColor(CColor color) {
  if (color == frame_color_) return;
  frame_color_ = color;
  invalid();
}

void CGroupbox::setTitleColor(CColor color) {
  if (color == title_color_) return;
  title_color_ = color;
  invalid();
}

CRect CGroupbox::getClientRect() const {
  const CCoord x = 2 * frame_width_ + frame_rounding_;
  // For example, frame width 4 and rounding 8 give x = 16, and a 14-point title font puts the top
  // at 30.
  return CRect(x, x + title_font_->getSize(), getWidth() - x, getHeight() - x);
}

void CGroupbox::setViewSize(const CRect& rect, bool invalidate) {
  // A move alone keeps the outline, since the outline is in the box's own coordinates.
  if (outline_ && (rect.getWidth() != getWidth() || rect.getHeight() != getHeight())) {
    outline_->forget();
    outline_ = nullptr;
  }
  CViewContainer::setViewSize(rect, invalidate);
}

void CGroupbox::build_outline() {
  const CCoord w = getWidth(), h = getHeight(), r = frame_rounding_;
  // The top edge sits lower to leave room for the title. normalize keeps the box ordered when the
  // view is smaller than the frame.
  CRect box(frame_width_, dlu_y(3) + frame_width_, w - frame_width_, h - frame_width_);
  box.normalize();
  outline_ = new ui::CGraphicsPath();
  // Clockwise from the top-right corner: each arc joins the one before with a straight edge.
  outline_->addArc(CRect(box.right - 2 * r, box.top, box.right, box.top + 2 * r), 270, 360, true);
  outline_->addArc(CRect(box.right - 2 * r, box.bottom - 2 * r, box.right, box.bottom), 0, 90, true);
  outline_->addArc(CRect(box.left, box.bottom - 2 * r, box.left + 2 * r, box.bottom), 90, 180, true);
  outline_->addArc(CRect(box.left, box.top, box.left + 2 * r, box.top + 2 * r), 180, 270, true);
  outline_->closeSubpath();
}

void CGroupbox::drawBackgroundRect(CDrawContext* context, const CRect&) {
  // The outline is built lazily, on the first draw and after any resize.
  if (!outline_) build_outline();
  const CColor back = getBackgroundColor();
  context->saveGlobalState();
  context->setDrawMode(ui::kAntiAliasing | ui::kNonIntegralMode);
  context->setFillColor(back);
  context->setFrameColor(frame_color_);
  context->setLineWidth(frame_width_);
  context->setLineStyle(ui::kLineSolid);
  // Stroked, then filled: the fill covers the inner half of the line.
  context->drawGraphicsPath(outline_, CDrawContext::kPathStroked);
  context->drawGraphicsPath(outline_, CDrawContext::kPathFilled);

  if (!title_.empty()) {
    context->setFont(title_font_);
    // A title colour with alpha 0 falls back to the frame colour.
    context->setFontColor(title_color_.alpha != 0 ? title_color_ : frame_color_);
    const CCoord s = context->getStringWidth(title_);
    const CCoord x = dlu_x(4) + frame_rounding_;
    // A patch of background under the title cuts the frame line.
    context->setDrawMode(ui::kAliasing);
    // The patch is filled with the background colour set above, so it hides the frame line behind
    // the title.
    context->drawRect(CRect(x, 0, x + s + dlu_x(2), dlu_y(10)), ui::kDrawFilled);
    context->drawString(title_, ui::CPoint(dlu_x(1) + x, dlu_y(8)), true);
  }
  context->restoreGlobalState();
}

}  // namespace korvel::gui

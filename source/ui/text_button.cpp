// A button with a title.
#include "ui/text_button.h"

#include <algorithm>

namespace ui {

// The destructor forgets the font and both gradients. The system font is therefore remembered
// here, and each created gradient's own reference is kept.
CTextButton::CTextButton(const CRect& size, IControlListener* listener, int32_t tag,
                         UTF8StringPtr title, Style style)
    : CControl(size, listener, tag), title_(title), style_(style), font_(kSystemFont) {
  font_->remember();
  gradient_ = CGradient::create(0, 1, CColor(220, 220, 220), CColor(180, 180, 180));
  gradient_highlighted_ = CGradient::create(0, 1, CColor(180, 180, 180), CColor(100, 100, 100));
  setWantsFocus(true);
}

// Either gradient may have been set to null, so each is checked before it is forgotten.
CTextButton::~CTextButton() {
  if (font_) font_->forget();
  if (gradient_) gradient_->forget();
  if (gradient_highlighted_) gradient_highlighted_->forget();
}

namespace {

// Replaces a shared object held by slot with replacement, keeping the reference counts right.
template <class T>
void share(T*& slot, T* replacement) {
  // Assigning the same object again changes no count. A null replacement only releases the current
  // object.
  if (slot == replacement) return;
  if (replacement) replacement->remember();
  if (slot) slot->forget();
  slot = replacement;
}

}  // namespace

void CTextButton::setTitle(const UTF8String& title) {
  title_ = title;
  invalid();
}

void CTextButton::setFont(CFontDesc* font) {
  // A null font is ignored and the current font kept.
  if (!font) return;
  share(font_, font);
  invalid();
}

void CTextButton::setTextColor(const CColor& color) {
  text_color_ = color;
  invalid();
}

void CTextButton::setTextColorHighlighted(const CColor& color) {
  text_color_highlighted_ = color;
  invalid();
}

void CTextButton::setGradient(CGradient* gradient) {
  share(gradient_, gradient);
  invalid();
}

void CTextButton::setGradientHighlighted(CGradient* gradient) {
  share(gradient_highlighted_, gradient);
  invalid();
}

void CTextButton::setFrameColor(const CColor& color) {
  frame_color_ = color;
  invalid();
}

void CTextButton::setFrameColorHighlighted(const CColor& color) {
  frame_color_highlighted_ = color;
  invalid();
}

void CTextButton::setFrameWidth(CCoord width) {
  frame_width_ = width;
  invalid();
}

void CTextButton::setRoundRadius(CCoord radius) {
  round_radius_ = radius;
  invalid();
}

void CTextButton::setTextAlignment(CHoriTxtAlign align) {
  text_alignment_ = align;
  invalid();
}

void CTextButton::setTextMargin(CCoord margin) {
  text_margin_ = margin;
  invalid();
}

void CTextButton::outline(CGraphicsPath& path) const {
  CRect r = getViewSize();
  // The frame line lies inside the view.
  r.inset(frame_width_ / 2, frame_width_ / 2);
  if (round_radius_ > 0)
    path.addRoundRect(r, round_radius_);
  else
    path.addRect(r);
}

UTF8String CTextButton::getShownTitle() const {
  if (title_.empty() || !font_) return title_;
  // The margin at the edge the text is aligned to, the frame line at the other.
  const CCoord margin = text_alignment_ == kCenterText ? frame_width_ : std::max(text_margin_, frame_width_);
  // Example: width 80 and frame 1 leave 78 for centred text. Left-aligned with margin 6, the room
  // is 80 - 6 - 1 = 73. A margin narrower than the frame line counts as the frame width.
  return font_->fitString(title_, getWidth() - margin - frame_width_);
}

void CTextButton::draw(CDrawContext* context) {
  const bool on = isHighlighted();
  context->saveGlobalState();
  context->setDrawMode(kAntiAliasing | kNonIntegralMode);
  CGraphicsPath path;
  outline(path);
  const CRect r = getViewSize();
  // The gradient runs from the view's top edge to its bottom edge, and the path limits the fill to
  // the outline.
  if (CGradient* gradient = on ? gradient_highlighted_ : gradient_)
    context->fillLinearGradient(&path, *gradient, r.getTopLeft(), r.getBottomLeft());
  if (frame_width_ > 0) {
    context->setLineStyle(kLineSolid);
    context->setLineWidth(frame_width_);
    context->setFrameColor(on ? frame_color_highlighted_ : frame_color_);
    context->drawGraphicsPath(&path, CDrawContext::kPathStroked);
  }
  if (!title_.empty()) {
    CRect text = r;
    // The text box is narrowed by the margin only at the edge the text is aligned to; centred text
    // uses the whole view.
    if (text_alignment_ == kLeftText) text.left += text_margin_;
    if (text_alignment_ == kRightText) text.right -= text_margin_;
    context->setFont(font_);
    context->setFontColor(on ? text_color_highlighted_ : text_color_);
    context->drawString(getShownTitle(), text, text_alignment_, true);
  }
  context->restoreGlobalState();
  setDirty(false);
}

// The focus outline lies one unit outside the view, with the button's corner radius.
bool CTextButton::getFocusPath(CGraphicsPath& path) {
  CRect r = getViewSize();
  r.inset(-1, -1);
  path.addRoundRect(r, round_radius_);
  return true;
}

CMouseEventResult CTextButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  tracking_ = true;
  // The value at press is what a toggle flips and what a cancel restores. beginEdit is paired with
  // endEdit in onMouseUp or onMouseCancel.
  value_at_press_ = getValue();
  beginEdit();
  // Running the move handler at once shows the pressed state before the pointer moves.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!tracking_) return kMouseEventNotHandled;
  const bool inside = getViewSize().pointInside(where) && buttons.isLeftButton();
  // While held: kick shows pressed inside; on/off shows the toggled state inside.
  float shown;
  if (style_ == kKickStyle)
    shown = inside ? getMax() : getMin();
  else
    shown = inside ? (value_at_press_ > (getMin() + getMax()) / 2 ? getMin() : getMax()) : value_at_press_;
  if (shown != getValue()) {
    setValue(shown);
    // Kick buttons report every change while held, so the listener hears both 1 and 0. On/off
    // buttons wait for the release.
    if (style_ == kKickStyle) valueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint&, const CButtonState&) {
  if (!tracking_) return kMouseEventNotHandled;
  tracking_ = false;
  if (style_ == kKickStyle) {
    if (getValue() != getMin()) {
      setValue(getMin());
      valueChanged();
      invalid();
    }
  } else if (getValue() != value_at_press_) {
    valueChanged();
  }
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel() {
  if (!tracking_) return kMouseEventNotHandled;
  tracking_ = false;
  if (getValue() != value_at_press_) {
    setValue(value_at_press_);
    // Only kick buttons announced the moves, so only they announce the restored value.
    if (style_ == kKickStyle) valueChanged();
    invalid();
  }
  endEdit();
  return kMouseEventHandled;
}

int32_t CTextButton::onKeyDown(VstKeyCode& key) {
  // Only unmodified Return, Enter or Space are taken. -1 leaves other keys unhandled; 1 marks this
  // one handled.
  if (key.modifier != 0 || (key.virt != VKEY_RETURN && key.virt != VKEY_ENTER && key.virt != VKEY_SPACE))
    return -1;
  beginEdit();
  if (style_ == kKickStyle) {
    // A kick from the keyboard reports the maximum and then the minimum within one edit.
    setValue(getMax());
    valueChanged();
    setValue(getMin());
    valueChanged();
  } else {
    // Toggles from the shown state: a value above one half goes to the minimum, anything else to
    // the maximum.
    setValue(isHighlighted() ? getMin() : getMax());
    valueChanged();
  }
  endEdit();
  invalid();
  return 1;
}

}  // namespace ui

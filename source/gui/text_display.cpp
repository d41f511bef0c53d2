// A one-line text display.
#include "gui/text_display.h"

#include <cstring>

#include "gui/color.h"

namespace korvel::gui {

CTextDisplay::CTextDisplay(const ui::CRect& size, int32_t tag, const char* prefix)
    : CTextButton(size, nullptr, tag, nullptr, kKickStyle) {
  setWantsFocus(false);  // a display takes no keys
  if (prefix && *prefix) setPrefix(prefix);
}

void CTextDisplay::setTextColor(const CColor& c) {
  default_color_ = c;
  CTextButton::setTextColor(c);
}

void CTextDisplay::setText(const UTF8String& text, CColor c) {
  // The transparent marker stands for the default colour, so callers can ask for it without
  // knowing it.
  const CColor color = is_transparent_marker(c) ? default_color_ : c;
  CTextButton::setTextColor(color);
  // The highlighted colour is set too, so the kick button's text keeps its colour while pressed.
  CTextButton::setTextColorHighlighted(color);
  setTitle(prefix_ + text);
  update_tooltip();
}

void CTextDisplay::update_tooltip() {
  // The shown title differs from the title only when the line cut it; a null tooltip clears it.
  setTooltipText(getShownTitle() == getTitle() ? nullptr : getTitle().data());
}

void CTextDisplay::draw(ui::CDrawContext* context) {
  update_tooltip();  // the font or the size may have changed since the text
  CTextButton::draw(context);
}

void CTextDisplay::setPrefix(const char* prefix) {
  prefix_ = prefix ? prefix : "";
  if (prefix_.empty()) return;
  // "att-dec" becomes "att-dec ", so the prefix and the text stay apart.
  if (prefix_.getString().back() != ' ') prefix_ += " ";
  setText("", kVimbleTransparent);
}

ui::CMouseEventResult CTextDisplay::onMouseDown(ui::CPoint&, const ui::CButtonState&) {
  // The click counts as handled, and no moved or up events follow.
  return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace korvel::gui

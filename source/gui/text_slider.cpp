// A horizontal slider that prints its value.
#include "gui/text_slider.h"

#include <algorithm>

#include "gui/keyboard_numeric_value.h"
#include "ui/font.h"

namespace korvel::gui {

CTextSlider::CTextSlider(const ui::CRect& size, ui::IControlListener* listener, int32_t tag,
                         const char* title, ui::CCoord min_pos, ui::CCoord max_pos)
    : CSlider(size, listener, tag, min_pos, max_pos, kHorizontal | kLeft),
      title_("", 2),
      font_(ui::kNormalFont) {
  // The font is counted: remembered here and forgotten in the destructor, one for one.
  font_->remember();
  setTitle(title);
}

CTextSlider::~CTextSlider() { font_->forget(); }

void CTextSlider::setTitle(const char* text) {
  title_.reset(text ? text : "", 2);
  invalid();
}

void CTextSlider::setFont(ui::CFontDesc* font) {
  if (!font || font == font_) return;
  // The new font is remembered before the old one is forgotten; null or the current font leave
  // everything as it was.
  font->remember();
  font_->forget();
  font_ = font;
  invalid();
}

void CTextSlider::setTextColor(const CColor& color) {
  text_color_ = color;
  invalid();
}

void CTextSlider::setScaling(Scaling* scaling) {
  scaling_ = scaling;
  // With a range such as -1..1 the bar grows from the centre; any other range, or no scaling,
  // removes that style.
  if (scaling && scaling->getRange().first < 0)
    setDrawStyle(getDrawStyle() | kDrawValueFromCenter);
  else
    setDrawStyle(getDrawStyle() & ~kDrawValueFromCenter);
}

double CTextSlider::scaledValue() const {
  const double v = getValueNormalized();
  return scaling_ ? scaling_->normal_to_scaled(v) : v;
}

void CTextSlider::draw(ui::CDrawContext* context) {
  CSlider::draw(context);
  if (title_.text().empty()) return;
  char text[256];
  // value_text_ is tried first; when it is empty or returns false, the title's format prints the
  // scaled value.
  if (!value_text_ || !value_text_(scaledValue(), text, sizeof text)) title_.print(text, scaledValue());
  context->saveGlobalState();
  context->setFont(font_);
  context->setFontColor(text_color_);
  context->drawString(text, getViewSize(), ui::kCenterText, true);
  context->restoreGlobalState();
  setDirty(false);
}

int32_t CTextSlider::onKeyDown(VstKeyCode& key) {
  const double v = scaledValue();
  const double n = KeyboardNumericValue(key, v);
  // The value did not change, so the key is not one for values.
  if (n == v) return 2;
  if (scaling_) {
    const auto [min, max] = scaling_->getRange();
    const double clamped = std::clamp(n, std::min(min, max), std::max(min, max));
    // The clamped value in the scaling's units is turned back into the slider's 0..1.
    setValueNormalized(static_cast<float>(scaling_->scaled_to_normal(clamped)));
    invalid();
  }
  // The listener is told even without a scaling, where the value stays as it was.
  valueChanged();
  return 1;
}

}  // namespace korvel::gui

// A horizontal slider that prints its value, in the parameter's units, over its bar.
//
//   auto* s = new CTextSlider(CRect(232, 77, 252, 89), listener, 18, "low", 230, 254);
//   s->setScaling(scaling);              // not owned; a range below zero draws from the centre
//   s->setTitle("amount %.*f");          // printed with the scaled value
#pragma once

#include <cstddef>
#include <functional>

#include "gui/interfaces.h"
#include "synth/params/scaling.h"
#include "ui/slider.h"

namespace korvel::gui {

class CTextSlider : public ui::CSlider {
 public:
  CTextSlider(const ui::CRect& size, ui::IControlListener* listener, int32_t tag, const char* title,
              ui::CCoord min_pos, ui::CCoord max_pos);
  ~CTextSlider() override;

  // The text printed over the bar: a format for one value (precision 2).
  void setTitle(const char* text);
  const SingleFormatString& getTitle() const { return title_; }
  // Null is ignored; the font is shared.
  void setFont(ui::CFontDesc* font);
  ui::CFontDesc* getFont() const { return font_; }
  void setTextColor(const CColor& color);
  const CColor& getTextColor() const { return text_color_; }
  // Converts the 0..1 value for the text and the keys; not owned, null for none.
  void setScaling(Scaling* scaling);
  Scaling* getScaling() const { return scaling_; }

  // Prints the scaled value instead of the title where it returns true (a note value for a
  // frequency in time with the song); empty: the title always.
  using ValueText = std::function<bool(double value, char* text, size_t size)>;
  void setValueText(ValueText value_text) { value_text_ = std::move(value_text); }

  // The value in the scaling's units (the normalised value without a scaling).
  double scaledValue() const;

  void draw(ui::CDrawContext* context) override;
  // KeyboardNumericValue on the scaled value: 1 when it changed something (the listener hears
  // of it even without a scaling, which leaves the value as it was), 2 for other keys.
  int32_t onKeyDown(VstKeyCode& key) override;

 private:
  SingleFormatString title_;
  CColor text_color_{255, 255, 255};
  ui::CFontDesc* font_;
  Scaling* scaling_ = nullptr;
  ValueText value_text_;
};

}  // namespace korvel::gui

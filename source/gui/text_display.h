// A one-line text display: the receiver of value texts, hints and messages. A text too long for
// the line ends in "…", and the whole text is then the display's tooltip.
//
//   auto* footer = new CTextDisplay(CRect(16, 90, 212, 106), 0, "att-dec");
//   footer->setTextColor(focus);
//   footer->setText("x", kVimbleTransparent);   // shows "att-dec x" in the focus colour
#pragma once

#include "gui/interfaces.h"
#include "ui/text_button.h"

namespace korvel::gui {

class CTextDisplay : public ui::CTextButton, public ITextReceiver {
 public:
  // A kick button without listener or title; the prefix, when given, comes before every text.
  CTextDisplay(const ui::CRect& size, int32_t tag, const char* prefix = nullptr);

  // c becomes the default text colour and the colour shown now.
  void setTextColor(const CColor& c) override;
  // Shows prefix + text in c, or in the default colour when c is transparent.
  void setText(const UTF8String& text, CColor c) override;
  // A non-empty prefix gets a blank at its end, and the display shows the prefix alone.
  void setPrefix(const char* prefix);
  const UTF8String& getPrefix() const { return prefix_; }
  CColor getDefaultTextColor() const { return default_color_; }

  // Clicks do nothing.
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  void draw(ui::CDrawContext* context) override;

 private:
  // The whole text as the tooltip while the line shows it cut, no tooltip while it shows it whole.
  void update_tooltip();

  UTF8String prefix_;
  CColor default_color_{255, 255, 255};
};

}  // namespace korvel::gui

// A button with a title: a rounded rectangle filled with a gradient, framed, with its text.
//
//   auto* b = new CTextButton(CRect(0, 0, 80, 20), listener, 7, "Apply");           // kick
//   auto* t = new CTextButton(r, listener, 8, nullptr, CTextButton::kOnOffStyle);    // toggle
//
// Kick style: the value is 1 while the button is held down inside and 0 once it is let go, and
// the listener hears both. On/off style: a click (pressed and let go inside) toggles the value
// between 0 and 1. Space and Return do the same from the keyboard. The highlighted colours show
// while the value is above one half. A title too wide for the button ends in "…".
#pragma once

#include <cstdint>

#include "ui/control.h"

namespace ui {

class CTextButton : public CControl {
 public:
  enum Style : int32_t { kKickStyle = 0, kOnOffStyle = 1 };

  CTextButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
              UTF8StringPtr title = nullptr, Style style = kKickStyle);
  ~CTextButton() override;

  void setTitle(const UTF8String& title);
  const UTF8String& getTitle() const { return title_; }
  void setStyle(Style style) { style_ = style; }
  Style getStyle() const { return style_; }
  // The font is shared (remembered), never owned alone.
  void setFont(CFontDesc* font);
  CFontDesc* getFont() const { return font_; }
  virtual void setTextColor(const CColor& color);
  const CColor& getTextColor() const { return text_color_; }
  void setTextColorHighlighted(const CColor& color);
  const CColor& getTextColorHighlighted() const { return text_color_highlighted_; }
  // Background gradients, top to bottom (shared; null: no fill).
  void setGradient(CGradient* gradient);
  CGradient* getGradient() const { return gradient_; }
  void setGradientHighlighted(CGradient* gradient);
  CGradient* getGradientHighlighted() const { return gradient_highlighted_; }
  void setFrameColor(const CColor& color);
  const CColor& getFrameColor() const { return frame_color_; }
  void setFrameColorHighlighted(const CColor& color);
  const CColor& getFrameColorHighlighted() const { return frame_color_highlighted_; }
  void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frame_width_; }
  void setRoundRadius(CCoord radius);
  CCoord getRoundRadius() const { return round_radius_; }
  void setTextAlignment(CHoriTxtAlign align);
  CHoriTxtAlign getTextAlignment() const { return text_alignment_; }
  // Space kept free at the left or right edge of left- or right-aligned text.
  void setTextMargin(CCoord margin);
  CCoord getTextMargin() const { return text_margin_; }

  bool isHighlighted() const { return getValueNormalized() > 0.5f; }
  // The title as drawn: whole, or cut to end in "…" where it is wider than the room between the
  // frame lines (for left- or right-aligned text, between the text margin and the frame line).
  UTF8String getShownTitle() const;

  void draw(CDrawContext* context) override;
  bool getFocusPath(CGraphicsPath& path) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  int32_t onKeyDown(VstKeyCode& key) override;

 protected:
  // The outline of the button, in the view's coordinates.
  void outline(CGraphicsPath& path) const;

  UTF8String title_;
  Style style_;
  CFontDesc* font_;
  CColor text_color_{0, 0, 0};
  CColor text_color_highlighted_{255, 255, 255};
  CGradient* gradient_ = nullptr;
  CGradient* gradient_highlighted_ = nullptr;
  CColor frame_color_{0, 0, 0};
  CColor frame_color_highlighted_{0, 0, 0};
  CCoord frame_width_ = 1;
  CCoord round_radius_ = 6;
  CHoriTxtAlign text_alignment_ = kCenterText;
  CCoord text_margin_ = 0;

 private:
};

}  // namespace ui

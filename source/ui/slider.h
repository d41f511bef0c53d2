// A slider: a value bar in a framed back, horizontal or vertical, drawn from one end or from the
// centre.
//
//   auto* s = new CSlider(CRect(0, 0, 100, 12), listener, 18, -2, 102);  // travel -2 .. 102
//   s->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawBack | CSlider::kDrawValue);
//
// Mouse: a click puts the value at the pointer (the travel from the minimum to the maximum
// position maps to 0..1) and dragging follows it; with Shift, the movement is divided by the zoom
// factor. Ctrl-click sets the default value. The wheel and the arrow keys step by the wheel
// increment.
#pragma once

#include <cstdint>

#include "ui/control.h"

namespace ui {

class CSlider : public CControl {
 public:
  enum Style : int32_t {
    kHorizontal = 1,
    kVertical = 2,
    kLeft = 4,    // horizontal: the value grows from the left
    kRight = 8,   // horizontal: from the right
    kTop = 16,    // vertical: from the top
    kBottom = 32, // vertical: from the bottom
  };
  enum DrawStyle : int32_t {
    kDrawFrame = 1,
    kDrawBack = 2,
    kDrawValue = 4,
    kDrawValueFromCenter = 8,
    kDrawInverted = 16,
  };

  // min_pos and max_pos: where the pointer means 0 and 1, in the coordinates of size (x for a
  // horizontal slider, y for a vertical one).
  CSlider(const CRect& size, IControlListener* listener, int32_t tag, CCoord min_pos, CCoord max_pos,
          int32_t style = kHorizontal | kLeft);

  void setStyle(int32_t style);
  int32_t getStyle() const { return style_; }
  void setDrawStyle(int32_t style);
  int32_t getDrawStyle() const { return draw_style_; }
  void setBackColor(const CColor& color);
  const CColor& getBackColor() const { return back_color_; }
  void setFrameColor(const CColor& color);
  const CColor& getFrameColor() const { return frame_color_; }
  void setValueColor(const CColor& color);
  const CColor& getValueColor() const { return value_color_; }
  void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frame_width_; }
  void setTravel(CCoord min_pos, CCoord max_pos);

  bool isHorizontal() const { return !(style_ & kVertical); }
  // The value bar for the current value, in the view's coordinates (empty at the start).
  CRect valueRect() const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  using CControl::onWheel;
  int32_t onKeyDown(VstKeyCode& key) override;

 protected:
  // The normalised value at the pointer.
  float positionValue(const CPoint& where) const;
  // True when value 0 sits at the right (horizontal) or the bottom (vertical) is not the start.
  bool invertedTravel() const;

  int32_t style_;
  int32_t draw_style_ = kDrawFrame | kDrawBack | kDrawValue;
  CColor back_color_{40, 40, 40};
  CColor frame_color_{128, 128, 128};
  CColor value_color_{255, 255, 255};
  CCoord frame_width_ = 1;
  CCoord min_pos_;
  CCoord max_pos_;

 private:
};

}  // namespace ui

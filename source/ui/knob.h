// A knob: an arc (the corona) from the start angle over the range angle, filled up to the value,
// with an optional handle line.
//
//   auto* knob = new CKnob(CRect(0, 0, 60, 60), listener, 4);
//   knob->setDrawStyle(CKnob::kCoronaDrawing | CKnob::kCoronaOutline | CKnob::kSkipHandleDrawing);
//   knob->setStartAngle(2 * pi / 3);   // radians, clockwise from three o'clock
//   knob->setRangeAngle(5 * pi / 3);   // the gap of the arc at the bottom
//
// Mouse: dragging turns the knob, by the pointer's angle around the centre (circular mode) or by
// vertical movement, 200 pixels for the whole range (linear mode, the editor's knob mode 2);
// Shift divides the movement by the zoom factor. Ctrl-click sets the default value. The wheel
// and the arrow keys step by the wheel increment.
#pragma once

#include <cstdint>

#include "ui/control.h"

namespace ui {

class CKnob : public CControl {
 public:
  enum DrawStyle : int32_t {
    kHandleCircleDrawing = 1,  // a dot instead of a line as the handle
    kCoronaDrawing = 2,
    kCoronaFromCenter = 4,     // the corona grows from the middle of the range
    kCoronaInverted = 8,       // the corona runs from the value to the end
    kCoronaLineDashDot = 16,
    kCoronaOutline = 32,       // the whole range drawn behind the corona in the shadow colour
    kCoronaLineCapButt = 64,   // square ends instead of round ones
    kSkipHandleDrawing = 128,
  };
  enum KnobMode : int32_t { kCircularMode = 0, kRelativeCircularMode = 1, kLinearMode = 2 };
  // Pixels of vertical movement for the whole range in linear mode.
  static constexpr CCoord LINEAR_RANGE_PIXELS = 200;

  CKnob(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

  void setStartAngle(float radians);
  float getStartAngle() const { return start_angle_; }
  void setRangeAngle(float radians);
  float getRangeAngle() const { return range_angle_; }
  // The angle of a normalised value, in radians clockwise from three o'clock.
  double valueToAngle(float normalized) const { return start_angle_ + normalized * range_angle_; }

  void setDrawStyle(int32_t style);
  int32_t getDrawStyle() const { return draw_style_; }
  void setCoronaColor(const CColor& color);
  const CColor& getCoronaColor() const { return corona_color_; }
  void setColorShadowHandle(const CColor& color);
  const CColor& getColorShadowHandle() const { return shadow_color_; }
  void setColorHandle(const CColor& color);
  const CColor& getColorHandle() const { return handle_color_; }
  void setHandleLineWidth(CCoord width);
  CCoord getHandleLineWidth() const { return handle_line_width_; }
  // The arc runs on the view's rectangle inset by this much.
  void setCoronaInset(CCoord inset);
  CCoord getCoronaInset() const { return corona_inset_; }
  // How much wider the outline is than the corona.
  void setCoronaOutlineWidthAdd(CCoord width);
  CCoord getCoronaOutlineWidthAdd() const { return outline_width_add_; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  using CControl::onWheel;
  // Arrows up and right raise the value by the wheel increment, down and left lower it (Shift:
  // by the zoom factor finer); other keys are not handled (-1).
  int32_t onKeyDown(VstKeyCode& key) override;

 protected:
  // The knob mode of the frame's editor (circular without one).
  int32_t knob_mode() const;
  // The normalised value the pointer at where points at, in circular mode.
  float angle_value(const CPoint& where) const;
  void drawCorona(CDrawContext* context, CCoord width, const CColor& color, double from, double to) const;
  void drawHandle(CDrawContext* context) const;
  // Sets the normalised value from a gesture and reports it when it changed.

  float start_angle_;
  float range_angle_;
  int32_t draw_style_ = kCoronaDrawing | kCoronaOutline;
  CColor corona_color_{255, 255, 255};
  CColor shadow_color_{128, 128, 128};
  CColor handle_color_{255, 255, 255};
  CCoord handle_line_width_ = 1;
  CCoord corona_inset_ = 0;
  CCoord outline_width_add_ = 2;

 private:
};

}  // namespace ui

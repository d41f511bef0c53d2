// An XY pad: one control value that packs two coordinates, each 0..1 in steps of 0.001, moved by
// dragging a round handle.
//
//   float v = CXYPad::calculateValue(0.25f, 0.75f);   // 0.250075
//   float x, y;
//   CXYPad::calculateXY(v, x, y);                     // 0.25, 0.75
//
// Mouse (left button): the handle jumps to the pointer and follows it; with Shift the movement
// is divided by the zoom factor, and a press with Shift leaves the handle where it was (the
// press is the first fine move). The round-rectangle radius is the handle's diameter.
#pragma once

#include "ui/control.h"

namespace ui {

class CXYPad : public CControl {
 public:
  explicit CXYPad(const CRect& size = CRect(0, 0, 0, 0));

  // x in the thousandths, y in the ten-millionths: floor(1000 x + 0.5) / 1000 +
  // floor(1000 y + 0.5) / 10^7. Exact for x below 1; at x = 1 a float's precision can move y
  // by one step (0.001).
  static float calculateValue(float x, float y);
  static void calculateXY(float value, float& x, float& y);

  // The pad's coordinates, unpacked from its value.
  void getXY(float& x, float& y) const { calculateXY(getValue(), x, y); }

  void setStopTrackingOnMouseExit(bool state) { stop_tracking_on_exit_ = state; }
  bool getStopTrackingOnMouseExit() const { return stop_tracking_on_exit_; }
  // The handle's diameter.
  void setRoundRectRadius(CCoord radius);
  CCoord getRoundRectRadius() const { return round_radius_; }
  void setBackColor(const CColor& color);
  const CColor& getBackColor() const { return back_color_; }
  void setFrameColor(const CColor& color);
  const CColor& getFrameColor() const { return frame_color_; }
  void setFrameWidth(CCoord width);
  CCoord getFrameWidth() const { return frame_width_; }
  void setHandleColor(const CColor& color);
  const CColor& getHandleColor() const { return handle_color_; }

  // The handle's centre for coordinates x, y, in the view's coordinates.
  CPoint handleCenter(float x, float y) const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;

 protected:
  // Moves the handle for a pointer at where; reports and redraws when the value changed.
  void trackTo(const CPoint& where, bool fine);

  CCoord round_radius_ = 10;
  CColor back_color_{40, 40, 40};
  CColor frame_color_{128, 128, 128};
  CColor handle_color_{255, 255, 255};
  CCoord frame_width_ = 1;
  bool stop_tracking_on_exit_ = false;

 private:
};

}  // namespace ui

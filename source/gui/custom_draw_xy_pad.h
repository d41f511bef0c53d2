// An XY pad with one round handle over a drawing of its owner's choice.
//
//   auto* pad = new CCustomDrawXYPad(rect, listener, tag);
//   pad->roundRectRadius = 6;          // the handle's diameter; 0: no handle, full travel
//   pad->drawFunction = [](CCustomDrawXYPad* p, ui::CDrawContext* c, double x, double y) { ... };
//
// The value packs x and y (xy_packing.h). The handle's centre travels over the pad shrunk by
// half the handle on every side; Shift moves it zoom factor (10) times slower. Left button only.
// Editor thread only.
#pragma once

#include <functional>

#include "gui/color.h"
#include "ui/control.h"

namespace korvel::gui {

class CCustomDrawXYPad : public ui::CControl {
 public:
  using DrawFunction = std::function<void(CCustomDrawXYPad*, ui::CDrawContext*, double x, double y)>;

  CCustomDrawXYPad(const ui::CRect& size, ui::IControlListener* listener, int tag);

  void draw(ui::CDrawContext* context) override;
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseMoved(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseUp(ui::CPoint& where, const ui::CButtonState& buttons) override;

  // The point of a pixel position (parent coordinates), each 0..1.
  ui::CPoint to_point(const ui::CPoint& where) const;

  DrawFunction drawFunction;
  CColor handleColor = ui::kWhiteCColor;
  CColor backColor = ui::kBlackCColor;
  CColor frameColor = ui::kWhiteCColor;
  CColor fontColor = ui::kWhiteCColor;
  double frameWidth = 1;
  double roundRectRadius = 0;  // the handle's diameter
  bool stopTrackingOnExit = false;

 private:
  ui::CPoint last_where_;
  bool tracking_ = false;
};

}  // namespace korvel::gui

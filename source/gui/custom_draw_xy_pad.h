// An XY pad with one round handle over a drawing of its owner's choice.
//
//   auto* pad = new CCustomDrawXYPad(rect, listener, tag);
//   pad->setRoundRectRadius(6);        // the handle's diameter; 0: no handle, full travel
//   pad->drawFunction = [](CCustomDrawXYPad* p, ui::CDrawContext* c, double x, double y) { ... };
//
// The toolkit's pad does the rest: the packed value, the handle that jumps to the pointer and
// Shift for a movement zoom factor (10) times finer, from where the handle was. Editor thread
// only.
#pragma once

#include <functional>

#include "gui/color.h"
#include "ui/xy_pad.h"

namespace korvel::gui {

class CCustomDrawXYPad : public ui::CXYPad {
 public:
  using DrawFunction = std::function<void(CCustomDrawXYPad*, ui::CDrawContext*, double x, double y)>;

  CCustomDrawXYPad(const ui::CRect& size, ui::IControlListener* listener, int tag);

  // The background, the drawing, then the handle, all kept on the pad.
  void draw(ui::CDrawContext* context) override;

  DrawFunction drawFunction;
  CColor fontColor = ui::kWhiteCColor;
};

}  // namespace korvel::gui

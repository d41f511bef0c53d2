// The envelope editor view: draggable breakpoints joined by a line.
//
//   ADSR_BreakpointsListener adsr1(params, 25);
//   auto* view = new CBreakpoints(rect, 25, &adsr1, 5);
//   view->constraint = ADSR_Constraints;
//   view->colors = adsr1colors;
//   adsr1.view = view;
//
// The view turns the mouse into normalised positions (inside its frame, y = 1 at the top) for
// the drag rules of BreakpointLine; what the points mean is the listener's. Editor thread only.
#pragma once

#include "gui/breakpoint_line.h"
#include "gui/color.h"
#include "gui/interfaces.h"
#include "ui/view.h"

namespace korvel::gui {

class CBreakpoints : public ui::CView, public BreakpointLine, public ITextSender {
 public:
  // A view of count points, all at (0, 0); param_id is the tag of the host's edit gestures.
  CBreakpoints(const ui::CRect& size, int param_id, CBreakpointsListener* listener, int count);

  virtual void setFrameWidth(double width);
  virtual void setRoundRectRadius(double radius);
  virtual void drawBackground(ui::CDrawContext* context);
  int param_id() const { return param_id_; }

  void draw(ui::CDrawContext* context) override;
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseMoved(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseUp(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseCancel() override;

  void redraw() override { invalid(); }
  void show_text(const std::string& text) override { send_text(text); }

  // A pixel position (parent coordinates) as a normalised point, and back.
  NormalPoint normalise(const ui::CPoint& where) const;
  ui::CPoint place(const NormalPoint& p) const;

  double handle_size = 6;
  ColorBox colors{ui::kWhiteCColor, ui::kWhiteCColor, ui::kWhiteCColor, ui::kWhiteCColor};

 protected:
  void begin_edit() override;
  void end_edit() override;

 private:
  ui::CRect inner() const;

  int param_id_;
  double frame_width_ = 0;
  double round_radius_ = 0;
};

}  // namespace korvel::gui

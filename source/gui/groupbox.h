// A titled group box: a rounded frame around child views, its title cut into the top line.
//
//   auto* box = new CGroupbox(CRect(4, 4, 196, 326), "Grains", Fonts.large(1, ui::kNormalFace));
//   box->setBackgroundColor(back);
//   box->setFrameColor(accent);
//   CRect c = box->getClientRect();   // where the children go: (16, 30, w - 16, h - 16)
#pragma once

#include "gui/interfaces.h"
#include "ui/graphics_path.h"
#include "ui/view_container.h"

namespace korvel::gui {

using ui::CCoord;
using ui::CDrawContext;
using ui::CFontDesc;
using ui::CRect;

class CGroupbox : public ui::CViewContainer {
 public:
  // A null font means the toolkit's big font (Arial 14). The background starts fully
  // transparent.
  CGroupbox(const CRect& size, const UTF8String& title, CFontDesc* title_font = nullptr);
  ~CGroupbox() override;

  void setFrameColor(CColor color);
  CColor getFrameColor() const { return frame_color_; }
  // Alpha 0: the title takes the frame colour.
  void setTitleColor(CColor color);
  CColor getTitleColor() const { return title_color_; }
  const UTF8String& getTitle() const { return title_; }
  CCoord getFrameWidth() const { return frame_width_; }
  CCoord getFrameRounding() const { return frame_rounding_; }

  // The rectangle for child views, in the box's own coordinates: inset by twice the frame
  // width plus the rounding, and by the title font's size more at the top.
  CRect getClientRect() const;

  void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
  // A new size makes a new outline at the next draw.
  void setViewSize(const CRect& rect, bool invalidate = true) override;

  // The box's info line, where views in it send their texts; null until the editor sets it.
  ITextReceiver* info = nullptr;

 private:
  // The frame's outline: four quarter arcs joined, in the box's own coordinates.
  void build_outline();

  CCoord frame_width_;
  CCoord frame_rounding_;
  CColor frame_color_{255, 255, 255};
  CColor title_color_{0, 0, 0, 0};
  UTF8String title_;
  CFontDesc* title_font_;
  ui::CGraphicsPath* outline_ = nullptr;
};

}  // namespace korvel::gui

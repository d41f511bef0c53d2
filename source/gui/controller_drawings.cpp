// The pictures the controller objects draw on their pads.
#include <algorithm>
#include <cmath>

#include "gui/controller_objects.h"
#include "gui/custom_draw_xy_pad.h"
#include "gui/dialog_units.h"
#include "gui/font_sizer.h"

namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

namespace {

// The pad inset by its frame: where the pictures go.
CRect inner_of(const CCustomDrawXYPad* pad) {
  CRect r = pad->getViewSize();
  return r.inset(pad->getFrameWidth(), pad->getFrameWidth());
}

// A small pad takes a smaller font.
bool is_small(const CRect& r) { return r.getWidth() < 40 || r.getHeight() < 30; }

// Returns a copy of c with only its alpha replaced; the caller's colour is untouched.
CColor with_alpha(CColor c, uint8_t alpha) {
  c.alpha = alpha;
  return c;
}

}  // namespace

// Draws only the label, near the pad's top-left inside its frame; x and y play no part, and an
// empty label draws nothing.
void IController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double, double) {
  if (label.empty()) return;
  const CRect& v = pad->getViewSize();
  const double f = pad->getFrameWidth();
  context->setFont(Fonts.base());
  context->setFontColor(colors.frame);
  // The text starts half a dialog unit right of and one dialog unit below the inner corner, both
  // rounded down to whole pixels.
  context->drawString(label, CPoint(v.left + f + std::floor(DLU.W / 2), v.top + f + std::floor(DLU.H)));
}

void RandController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) {
  const CRect r = inner_of(pad);
  const double f = pad->getFrameWidth();
  context->setFillColor(color_mix(colors.background, colors.accent, x));
  context->drawRect(r, ui::kDrawFilled);
  // A bell (y = 0), flat (0.5) or a trough (1): two mirrored cubic halves.
  const double o = r.getWidth() / 2;
  // Both halves run from edge to centre: with the inner rect 100 high at top 0 and y = 0.2, edge
  // is 80 and centre 20, a low bell; at y = 0.5 both are 50, so the line is flat.
  const double edge = r.top + (1 - y) * r.getHeight();
  const double centre = r.top + y * r.getHeight();
  ui::CGraphicsPath path;
  path.beginSubpath({r.left, edge});
  // The control points at 0.6175 and 0.3825 of the half width give each half an S shape with level
  // ends; the second call mirrors the first about the centre.
  path.addBezierCurve({r.left + 0.6175 * o, edge}, {r.left + 0.3825 * o, centre}, {r.left + o, centre});
  path.addBezierCurve({r.right - 0.3825 * o, centre}, {r.right - 0.6175 * o, edge}, {r.right, edge});
  context->setDrawMode(ui::kAntiAliasing);
  context->setFrameColor(colors.frame);
  context->setLineWidth(f);
  context->drawGraphicsPath(&path, ui::CDrawContext::kPathStroked);
}

void AmpsTimeController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) {
  const CRect r = inner_of(pad);
  const auto width = static_cast<size_t>(std::max(0.0, r.getWidth()));
  // One walk value is needed per pixel column; walks shorter than the inner width are made again
  // at that width, while longer ones are read only up to it.
  if (walk_a.size() < width) initPoints(width);
  const size_t count = std::min(walk_a.size(), width);
  // Fewer than two values make no segment, so nothing is drawn.
  if (count < 2) return;
  const size_t n = count - 1;  // segments
  // y blends the two walks: 0 draws walk_a alone, 1 draws walk_b alone.
  auto height = [&](size_t i) { return r.bottom - (y * walk_b[i] + (1 - y) * walk_a[i]) * r.getHeight(); };
  auto curve = [&](size_t shift) {
    std::vector<CPoint> points{{r.left, r.bottom}};
    // The first point is pinned to the bottom-left corner; point i reads the value at shift + i
    // wrapped by count, so a shift rotates the walk sideways one pixel per step.
    for (size_t i = 1; i <= n; ++i) points.push_back({r.left + double(i), height((shift + i) % count)});
    return points;
  };
  const CColor c = color_mix(colors.text, colors.accent, 1 - y);
  context->setDrawMode(ui::kAntiAliasing);
  if (x < 0.45 || x > 0.55) {
    // The time offset: the same curve shifted, behind it.
    auto s = static_cast<long>(double(n) * (0.5 - x));
    if (s < 0) s += static_cast<long>(n);
    // Drawn first, thin and partly transparent, so the main curve lies over it.
    context->setFrameColor(with_alpha(color_lighter(c, 1.6), 110));
    context->setLineWidth(1);
    context->drawPolygon(curve(static_cast<size_t>(s)), ui::kDrawStroked);
  }
  context->setFrameColor(c);
  context->setLineWidth(pad->getFrameWidth());
  context->drawPolygon(curve(0), ui::kDrawStroked);
}

void LFOController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) {
  const CRect r = inner_of(pad);
  const double p = x * r.getWidth();  // the turning point
  const double k = 1 - y;             // the clip
  // The rise takes y of the space before the turning point and the fall y of the space after it:
  // with width 100, x = 0.4 and y = 0.5, p is 40, r1 20 and r2 30, so the line rises over 0 to 20,
  // holds the top to 40, falls by 70 and holds the bottom to 100; at y = 0 both edges are
  // vertical.
  const double r1 = (1 - k) * p;
  const double r2 = (1 - k) * (r.getWidth() - p);
  ui::CGraphicsPath path;
  path.beginSubpath({r.left, r.bottom});
  path.addBezierCurve({r.left + 0.6175 * r1, r.bottom}, {r.left + 0.3825 * r1, r.top}, {r.left + r1, r.top});
  // At k = 0, r1 already reaches p, so the flat stretch is left out.
  if (k != 0) path.addLine({r.left + p, r.top});
  const double s = r.left + p;
  path.addBezierCurve({s + 0.6175 * r2, r.top}, {s + 0.3825 * r2, r.bottom}, {s + r2, r.bottom});
  if (k != 0) path.addLine({r.right, r.bottom});
  context->setDrawMode(ui::kAntiAliasing);
  context->setFrameColor(colors.accent);
  context->setLineWidth(pad->getFrameWidth());
  context->drawGraphicsPath(&path, ui::CDrawContext::kPathStroked);
}

CColor MidiController::getHandleColor() const { return with_alpha(colors.text, 160); }

void MidiController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) {
  static const char* const CAPTIONS[4] = {"note", "vel", "PB", "mod"};
  const CRect r = inner_of(pad);
  // is_small looks at the inner size: under 40 wide or under 30 high.
  ui::CFontDesc* font = is_small(r) ? Fonts.small(1) : Fonts.base();
  context->setFont(font);
  const double line = font->getSize() + 2;
  for (int input = 0; input < 4; ++input) {
    // Inputs 0 to 3 go to the top-left, top-right, bottom-left and bottom-right corners, each
    // caption on a row one font size plus 2 pixels high.
    const bool bottom = input >= 2;
    const bool right = input == 1 || input == 3;
    const CRect row(r.left + 1, bottom ? r.bottom - line : r.top, r.right - 1, bottom ? r.bottom : r.top + line);
    // The caption of the region holding the handle is drawn white.
    context->setFontColor(in_region(input, x, y) ? ui::kWhiteCColor : colors.accent);
    context->drawString(CAPTIONS[input], row, right ? ui::kRightText : ui::kLeftText);
  }
}

void ADSRController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double) {
  const CRect r = inner_of(pad);
  const double f = pad->getFrameWidth();
  const double at = r.left + x * r.getWidth();
  // Everything right of the handle's line is filled; at x = 1 the line sits on the right edge and
  // there is nothing to fill.
  if (x < 1) {
    context->setFillColor(colors.accent);
    context->drawRect(CRect(at + 1, r.top, r.right, r.bottom), ui::kDrawFilled);
  }
  context->setFrameColor(colors.frame);
  context->setLineWidth(f);
  context->drawLine({at, r.top}, {at, r.bottom});
  // The two envelopes mixed as the controller mixes them.
  std::vector<CPoint> line{{r.left, r.bottom}};
  for (size_t k = 0; k < 5; ++k) {
    const NormalPoint& a = envelopes[0][k];
    const NormalPoint& b = envelopes[1][k];
    // Point k weights envelope 0 by x and envelope 1 by 1 - x: with x = 0.25, a.x = 0.8 and b.x =
    // 0.4, qx is 0.5.
    const double qx = x * a.x + (1 - x) * b.x;
    const double qy = x * a.y + (1 - x) * b.y;
    line.push_back({r.left + qx * r.getWidth(), r.bottom - qy * r.getHeight()});
  }
  context->setDrawMode(ui::kAntiAliasing);
  context->setLineWidth(1);
  context->drawPolygon(line, ui::kDrawStroked);
}

void InternalController::customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double, double) {
  const CRect r = inner_of(pad);
  context->setFrameColor(colors.frame);
  context->setLineWidth(pad->getFrameWidth());
  // The outline goes round the whole view, not the inner rect that the text uses.
  context->drawRect(pad->getViewSize(), ui::kDrawStroked);
  ui::CFontDesc* font = Fonts.small(is_small(r) ? 2 : 1);
  context->setFont(font);
  const double line = font->getSize() + 2;
  for (size_t i = 0; i < choices.size(); ++i) {
    const NormalPoint cell = CELLS[i];
    const double centre = r.top + cell.y * r.getHeight();
    // The row is centred on the cell's height but kept inside the inner rect: with top 0, height
    // 50 and a 14-pixel line, cell.y = 1 puts the centre at 50 and the row's top at 36 rather than
    // 43.
    const double top = std::clamp(centre - line / 2, r.top, r.bottom - line);
    const CRect row(r.left + 1, top, r.right - 1, top + line);
    // The selected choice is drawn in the background colour; cells in the left half align left,
    // the others right.
    context->setFontColor(static_cast<int>(i) == selection ? colors.background : colors.text);
    context->drawString(choices[i].name, row, cell.x < 0.5 ? ui::kLeftText : ui::kRightText);
  }
}

}  // namespace korvel::gui

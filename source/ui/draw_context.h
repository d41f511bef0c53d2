// The draw context: the toolkit's drawing operations on a cairo context.
//
// Coordinates are those of the view being drawn (its parent's space); a container moves the
// origin for its children with Transform. Lines are drawn on pixel centres in aliased mode so
// that a one-pixel line covers exactly one pixel row. A context made with a scale draws
// everything that much bigger (text at the bigger size, not enlarged); coordinates, sizes and
// clips stay in the views' units.
//   context->setFillColor(kWhiteCColor);
//   context->drawRect(getViewSize(), kDrawFilled);
//   context->setFont(kNormalFont);
//   context->drawString("gain", getViewSize(), kCenterText);
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/color.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/graphics_path.h"
#include "ui/utf8_string.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

enum CDrawModeFlags : int32_t {
  kAliasing = 0,
  kAntiAliasing = 1,
  kNonIntegralMode = 0xF000000,
};

struct CDrawMode {
  int32_t flags = kAliasing;
  constexpr CDrawMode(int32_t f = kAliasing) : flags(f) {}  // NOLINT: built from the flags
  constexpr int32_t modeIgnoringIntegralMode() const { return flags & ~kNonIntegralMode; }
  constexpr bool integralMode() const { return !(flags & kNonIntegralMode); }
  constexpr bool operator==(const CDrawMode&) const = default;
};

class CLineStyle {
 public:
  enum LineCap { kLineCapButt = 0, kLineCapRound, kLineCapSquare };
  enum LineJoin { kLineJoinMiter = 0, kLineJoinRound, kLineJoinBevel };

  CLineStyle(LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter, CCoord dash_phase = 0,
             std::vector<CCoord> dash_lengths = {})
      : cap_(cap), join_(join), dash_phase_(dash_phase), dashes_(std::move(dash_lengths)) {}

  LineCap getLineCap() const { return cap_; }
  LineJoin getLineJoin() const { return join_; }
  CCoord getDashPhase() const { return dash_phase_; }
  const std::vector<CCoord>& getDashLengths() const { return dashes_; }
  void setLineCap(LineCap cap) { cap_ = cap; }
  void setLineJoin(LineJoin join) { join_ = join; }
  void setDashPhase(CCoord phase) { dash_phase_ = phase; }
  void setDashLengths(std::vector<CCoord> lengths) { dashes_ = std::move(lengths); }
  bool operator==(const CLineStyle&) const = default;

 private:
  LineCap cap_;
  LineJoin join_;
  CCoord dash_phase_;
  std::vector<CCoord> dashes_;  // in line widths
};

extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

class CDrawContext {
 public:
  enum PathDrawMode { kPathFilled, kPathFilledEvenOdd, kPathStroked };
  using LinePair = std::pair<CPoint, CPoint>;

  // Draws on cr (not owned); the whole target is the clip until setClipRect.
  CDrawContext(cairo_t* cr, const CRect& surface_rect);
  // Draws on a surface through a cairo context of its own, scale surface pixels to a unit.
  explicit CDrawContext(cairo_surface_t* surface, double scale = 1);
  ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  cairo_t* getCairo() const { return cr_; }
  // Surface pixels to a unit.
  double getScale() const { return scale_; }

  // Moves the origin by offset until the Transform ends (containers use it for children).
  class Transform {
   public:
    Transform(CDrawContext& context, const CPoint& offset);
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

   private:
    CDrawContext& context_;
    CPoint offset_;
  };
  const CPoint& getOffset() const { return offset_; }

  // Until it ends, drawing goes to a layer the size of whole, drawn as a redraw of all of whole
  // would draw it; at its end the part of the layer inside the clip rectangle is shown. cairo
  // puts shapes cut by a clip edge a pixel off along that edge, so a view that is redrawn in
  // strips would otherwise not match its whole redraw there.
  class WholeRedraw {
   public:
    WholeRedraw(CDrawContext& context, const CRect& whole);
    ~WholeRedraw();
    WholeRedraw(const WholeRedraw&) = delete;
    WholeRedraw& operator=(const WholeRedraw&) = delete;

   private:
    CDrawContext& context_;
  };

  // State: colours, line, mode, font and clip. saveGlobalState/restoreGlobalState nest.
  void saveGlobalState();
  void restoreGlobalState();
  void setFillColor(const CColor& color) { fill_color_ = color; }
  const CColor& getFillColor() const { return fill_color_; }
  void setFrameColor(const CColor& color) { frame_color_ = color; }
  const CColor& getFrameColor() const { return frame_color_; }
  void setLineWidth(CCoord width) { line_width_ = width; }
  CCoord getLineWidth() const { return line_width_; }
  void setLineStyle(const CLineStyle& style) { line_style_ = style; }
  const CLineStyle& getLineStyle() const { return line_style_; }
  void setDrawMode(CDrawMode mode) { draw_mode_ = mode; }
  CDrawMode getDrawMode() const { return draw_mode_; }
  void setGlobalAlpha(float alpha) { global_alpha_ = alpha; }
  float getGlobalAlpha() const { return global_alpha_; }
  // Clip rectangle in the current coordinates; it replaces the previous one.
  void setClipRect(const CRect& clip);
  CRect& getClipRect(CRect& clip) const;
  void resetClipRect();

  void setFont(const CFontDesc* font, CCoord size = 0, int32_t style = -1);
  const CFontDesc& getFont() const { return font_; }
  void setFontColor(const CColor& color) { font_color_ = color; }
  const CColor& getFontColor() const { return font_color_; }

  void drawLine(const CPoint& start, const CPoint& end);
  void drawLine(const LinePair& line) { drawLine(line.first, line.second); }
  void drawLines(const std::vector<LinePair>& lines);
  // An open polyline through the points (stroked), or the polygon they enclose.
  void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
  // An arc of the ellipse in rect from start to end angle, in degrees clockwise from three
  // o'clock; filled draws the pie slice.
  void drawArc(const CRect& rect, float start_angle, float end_angle, CDrawStyle style = kDrawStroked);
  void drawPoint(const CPoint& p, const CColor& color);
  void clearRect(const CRect& rect);

  CGraphicsPath* createGraphicsPath() { return new CGraphicsPath(); }
  void drawGraphicsPath(const CGraphicsPath* path, PathDrawMode mode = kPathFilled);
  void fillLinearGradient(const CGraphicsPath* path, const CGradient& gradient, const CPoint& start,
                          const CPoint& end, bool even_odd = false);
  void fillRadialGradient(const CGraphicsPath* path, const CGradient& gradient, const CPoint& center,
                          CCoord radius, bool even_odd = false);

  // Text in rect, its capitals centred vertically (higher where that keeps the descenders
  // inside), clipped to rect.
  void drawString(const UTF8String& text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                  bool antialias = true);
  // Text with its baseline starting at point.
  void drawString(const UTF8String& text, const CPoint& point, bool antialias = true);
  CCoord getStringWidth(const UTF8String& text);

  // The width of the thinnest line the views draw: one pixel at 100 %, scaled like the rest.
  CCoord getHairlineSize() const { return 1.0; }

 private:
  struct State {
    CColor fill_color, frame_color, font_color;
    CCoord line_width;
    CLineStyle line_style;
    CDrawMode draw_mode;
    float global_alpha;
    CFontDesc font;
    CRect clip;  // the frame's coordinates
  };
  void apply_clip();
  void apply_line();
  void set_source(const CColor& color);
  void apply_antialias();
  void select_font();
  // Half a pixel for aliased odd-width lines so that they land on pixel centres.
  CCoord pixel_offset() const;
  // v (on an axis whose origin is at origin in the frame) moved to the nearest pixel boundary.
  CCoord snap_to_pixel(CCoord v, CCoord origin) const;
  void finish_path(CDrawStyle style);

  cairo_t* cr_;
  bool owns_cr_ = false;
  double scale_ = 1;
  CPoint offset_;
  CRect clip_;  // the frame's coordinates (the views' units, without the scale)
  CColor fill_color_ = kWhiteCColor;
  CColor frame_color_ = kBlackCColor;
  CColor font_color_ = kWhiteCColor;
  CCoord line_width_ = 1;
  CLineStyle line_style_;
  CDrawMode draw_mode_ = kAliasing;
  float global_alpha_ = 1.f;
  CFontDesc font_{"Arial", 12};
  std::vector<State> states_;
};

}  // namespace ui

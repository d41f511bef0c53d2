// Vector paths for the draw context: lines, cubic Béziers, elliptic arcs, rectangles, rounded
// rectangles and ellipses, in one or more subpaths. Angles are in degrees, clockwise from
// three o'clock (y grows downwards).
//   CGraphicsPath path;
//   path.addRoundRect(CRect(0, 0, 40, 20), 4);
//   context->drawGraphicsPath(&path, CDrawContext::kPathStroked);
#pragma once

#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/reference_counted.h"

typedef struct _cairo cairo_t;

namespace ui {

class CGraphicsPath : public ReferenceCounted {
 public:
  CGraphicsPath() = default;

  void beginSubpath(const CPoint& start);
  void addLine(const CPoint& to);
  void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
  // An arc of the ellipse inscribed in rect, from start to end angle; clockwise runs the
  // angles upwards. A line joins it to the current point when there is one.
  void addArc(const CRect& rect, double start_angle, double end_angle, bool clockwise);
  void addEllipse(const CRect& rect);
  void addRect(const CRect& rect);
  void addRoundRect(const CRect& rect, CCoord radius);
  void addPath(const CGraphicsPath& other);
  void closeSubpath();
  void clear() { elements_.clear(); }
  bool empty() const { return elements_.empty(); }

  CRect getBoundingBox() const;
  // Whether p lies inside the filled path (non-zero or even-odd winding).
  bool hitTest(const CPoint& p, bool even_odd = false) const;

  // Replaces cr's current path with this one.
  void apply(cairo_t* cr) const;

 private:
  enum class Kind { Begin, Line, Bezier, Arc, Ellipse, Rect, Close };
  struct Element {
    Kind kind;
    CRect rect;
    CPoint p1, p2, p3;
    double start = 0, end = 0;
    bool clockwise = true;
  };
  std::vector<Element> elements_;
};

// Colour stops from 0 to 1 for gradient fills.
class CGradient : public ReferenceCounted {
 public:
  struct Stop {
    double offset;
    CColor color;
  };
  CGradient() = default;
  CGradient(double start, double end, const CColor& start_color, const CColor& end_color) {
    addColorStop(start, start_color);
    addColorStop(end, end_color);
  }
  static CGradient* create(double start, double end, const CColor& c1, const CColor& c2) {
    return new CGradient(start, end, c1, c2);
  }
  void addColorStop(double offset, const CColor& color);
  const std::vector<Stop>& getColorStops() const { return stops_; }

 private:
  std::vector<Stop> stops_;  // ascending offsets
};

}  // namespace ui

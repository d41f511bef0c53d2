// Vector paths replayed onto cairo.
#include "ui/graphics_path.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

namespace ui {

namespace {

// Angles are in degrees with 0 along +x; with y downwards, 90 points down.
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// An elliptic arc: a circular arc drawn under a scaling of the user space.
void elliptic_arc(cairo_t* cr, const CRect& r, double start, double end, bool clockwise) {
  const double w = r.getWidth() / 2, h = r.getHeight() / 2;
  // Half-sizes of zero or below, as from an empty or unordered rectangle, add nothing.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.left + w, r.top + h);
  // Points are transformed as they are added, so the arc stays elliptic after cairo_restore puts
  // the matrix back. cairo_arc also draws a line from any current point to the arc's start.
  cairo_scale(cr, w, h);
  if (clockwise)
    cairo_arc(cr, 0, 0, 1, radians(start), radians(end));
  else
    cairo_arc_negative(cr, 0, 0, 1, radians(start), radians(end));
  cairo_restore(cr);
}

cairo_t* scratch_context() {
  // Each thread gets its own 1 x 1 alpha-only context, used only to measure and hit-test paths,
  // and freed when the thread ends.
  thread_local struct Holder {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Holder() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  } holder;
  return holder.cr;
}

}  // namespace

void CGraphicsPath::beginSubpath(const CPoint& start) {
  elements_.push_back({Kind::Begin, {}, start, {}, {}});
}

void CGraphicsPath::addLine(const CPoint& to) { elements_.push_back({Kind::Line, {}, to, {}, {}}); }

void CGraphicsPath::addBezierCurve(const CPoint& c1, const CPoint& c2, const CPoint& end) {
  elements_.push_back({Kind::Bezier, {}, c1, c2, end});
}

void CGraphicsPath::addArc(const CRect& rect, double start_angle, double end_angle, bool clockwise) {
  Element e{Kind::Arc, rect, {}, {}, {}};
  e.start = start_angle;
  e.end = end_angle;
  e.clockwise = clockwise;
  elements_.push_back(e);
}

void CGraphicsPath::addEllipse(const CRect& rect) {
  elements_.push_back({Kind::Ellipse, rect, {}, {}, {}});
}

void CGraphicsPath::addRect(const CRect& rect) { elements_.push_back({Kind::Rect, rect, {}, {}, {}}); }

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius) {
  CRect r = rect;
  r.normalize();
  // The radius is clamped to half the shorter side: 100 x 40 with radius 30 uses 20. Zero or below
  // gives a plain rectangle.
  radius = std::clamp(radius, 0.0, std::min(r.getWidth(), r.getHeight()) / 2);
  if (radius <= 0) {
    addRect(r);
    return;
  }
  const CCoord d = 2 * radius;
  // The subpath starts where the top-right corner arc begins; each arc is joined to the previous
  // one by a straight edge, and closeSubpath adds the top edge.
  beginSubpath({r.right - radius, r.top});
  addArc(CRect(r.right - d, r.top, r.right, r.top + d), 270, 360, true);
  addArc(CRect(r.right - d, r.bottom - d, r.right, r.bottom), 0, 90, true);
  addArc(CRect(r.left, r.bottom - d, r.left + d, r.bottom), 90, 180, true);
  addArc(CRect(r.left, r.top, r.left + d, r.top + d), 180, 270, true);
  closeSubpath();
}

void CGraphicsPath::addPath(const CGraphicsPath& other) {
  // Copied first, because inserting a vector's own range into itself is not allowed.
  const auto copy = other.elements_;  // other may be this path
  elements_.insert(elements_.end(), copy.begin(), copy.end());
}

void CGraphicsPath::closeSubpath() { elements_.push_back({Kind::Close, {}, {}, {}, {}}); }

void CGraphicsPath::apply(cairo_t* cr) const {
  // Any path already on cr is discarded.
  cairo_new_path(cr);
  for (const Element& e : elements_) {
    switch (e.kind) {
      case Kind::Begin: cairo_move_to(cr, e.p1.x, e.p1.y); break;
      case Kind::Line:
        // A line with no current point only moves there, and a curve with none starts at its first
        // control point.
        if (cairo_has_current_point(cr))
          cairo_line_to(cr, e.p1.x, e.p1.y);
        else
          cairo_move_to(cr, e.p1.x, e.p1.y);
        break;
      case Kind::Bezier:
        if (!cairo_has_current_point(cr)) cairo_move_to(cr, e.p1.x, e.p1.y);
        cairo_curve_to(cr, e.p1.x, e.p1.y, e.p2.x, e.p2.y, e.p3.x, e.p3.y);
        break;
      case Kind::Arc: elliptic_arc(cr, e.rect, e.start, e.end, e.clockwise); break;
      case Kind::Ellipse:
        // An ellipse is a separate closed subpath, unconnected to what came before.
        cairo_new_sub_path(cr);
        elliptic_arc(cr, e.rect, 0, 360, true);
        cairo_close_path(cr);
        break;
      case Kind::Rect:
        cairo_rectangle(cr, e.rect.left, e.rect.top, e.rect.getWidth(), e.rect.getHeight());
        break;
      case Kind::Close: cairo_close_path(cr); break;
    }
  }
}

CRect CGraphicsPath::getBoundingBox() const {
  cairo_t* cr = scratch_context();
  apply(cr);
  double x1, y1, x2, y2;
  // The extents are in the path's own units, since the scratch context keeps an identity matrix;
  // an empty path gives (0,0,0,0).
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  // The scratch path is cleared so the next query starts empty.
  cairo_new_path(cr);
  return {x1, y1, x2, y2};
}

bool CGraphicsPath::hitTest(const CPoint& p, bool even_odd) const {
  cairo_t* cr = scratch_context();
  apply(cr);
  // Even-odd treats a region covered twice as outside; winding counts it inside.
  cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  const bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_new_path(cr);
  return inside;
}

void CGradient::addColorStop(double offset, const CColor& color) {
  // upper_bound keeps stops sorted by offset, and a stop at an offset already used goes after the
  // existing ones: adding 0.5 to 0, 0.5, 1 puts it after the first 0.5.
  auto at = std::upper_bound(stops_.begin(), stops_.end(), offset,
                             [](double o, const Stop& s) { return o < s.offset; });
  stops_.insert(at, {offset, color});
}

}  // namespace ui

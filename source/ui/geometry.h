// Points and rectangles of the view toolkit, in pixels with y growing downwards.
//
// A view's rectangle is given in its parent's coordinates; right and bottom are exclusive.
//   CRect r(10, 10, 70, 40);    // 60 x 30
//   r.inset(2, 2).offset(5, 0); // (17, 12, 73, 38)
#pragma once

#include <algorithm>
#include <cmath>

namespace ui {

using CCoord = double;

struct CPoint {
  CCoord x = 0;
  CCoord y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(CCoord x_, CCoord y_) : x(x_), y(y_) {}

  constexpr CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  constexpr CPoint& offset(const CPoint& d) { return offset(d.x, d.y); }
  constexpr CPoint& offsetInverse(const CPoint& d) { return offset(-d.x, -d.y); }
  // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  CPoint& makeIntegral() {
    x = std::round(x);
    y = std::round(y);
    return *this;
  }

  constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
  constexpr CPoint operator-() const { return {-x, -y}; }
  constexpr CPoint& operator+=(const CPoint& o) { return offset(o); }
  constexpr CPoint& operator-=(const CPoint& o) { return offsetInverse(o); }
  // Exact comparison of both double coordinates.
  constexpr bool operator==(const CPoint&) const = default;
};

struct CRect {
  CCoord left = 0;
  CCoord top = 0;
  CCoord right = 0;
  CCoord bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
  // The second point is a width and height, not a corner.
  constexpr CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  // Negative when the edges are out of order; normalize fixes that.
  constexpr CCoord getWidth() const { return right - left; }
  constexpr CCoord getHeight() const { return bottom - top; }
  constexpr CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  constexpr CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }
  constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }
  constexpr CRect& setSize(const CPoint& s) { return setWidth(s.x).setHeight(s.y); }

  constexpr CPoint getTopLeft() const { return {left, top}; }
  constexpr CPoint getTopRight() const { return {right, top}; }
  constexpr CPoint getBottomLeft() const { return {left, bottom}; }
  constexpr CPoint getBottomRight() const { return {right, bottom}; }
  // For (10,10,70,40) the centre is (40,25).
  constexpr CPoint getCenter() const { return {left + getWidth() / 2, top + getHeight() / 2}; }
  constexpr CRect& setTopLeft(const CPoint& p) {
    left = p.x;
    top = p.y;
    return *this;
  }
  constexpr CRect& setBottomRight(const CPoint& p) {
    right = p.x;
    bottom = p.y;
    return *this;
  }

  constexpr CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  constexpr CRect& offset(const CPoint& d) { return offset(d.x, d.y); }
  constexpr CRect& offsetInverse(const CPoint& d) { return offset(-d.x, -d.y); }
  // Moves the top-left corner to (x, y), keeping the size.
  constexpr CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  constexpr CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
  // Moves the rectangle to the origin, keeping the size.
  constexpr CRect& originize() { return moveTo(0, 0); }
  // Positive amounts shrink the rectangle from both sides, so width drops by 2 * dx:
  // (10,10,70,40).inset(2,2) is (12,12,68,38).
  constexpr CRect& inset(CCoord dx, CCoord dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  constexpr CRect& inset(const CPoint& d) { return inset(d.x, d.y); }
  // The inverse of inset: it grows the rectangle by dx and dy on each side.
  constexpr CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
  constexpr CRect& extend(const CPoint& d) { return inset(-d.x, -d.y); }
  // Orders the edges so that left <= right and top <= bottom.
  constexpr CRect& normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return *this;
  }
  CRect& makeIntegral() {
    left = std::round(left);
    top = std::round(top);
    right = std::round(right);
    bottom = std::round(bottom);
    return *this;
  }

  // Zero or negative width or height counts as empty.
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  constexpr bool pointInside(const CPoint& p) const {
    // Right and bottom are exclusive: (70,20) is outside (10,10,70,40), while (10,10) is inside.
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr bool rectInside(const CRect& r) const {
    // All edges are inclusive, so a rectangle is inside itself.
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  constexpr bool rectOverlap(const CRect& r) const {
    // Rectangles that only touch do not overlap: (0,0,10,10) and (10,0,20,10) give false.
    return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
  }
  // Intersects with r; an empty intersection collapses to a zero-size rectangle.
  constexpr CRect& bound(const CRect& r) {
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    // right and bottom never fall below left and top. (0,0,10,10) bound to (20,20,30,30) becomes
    // the zero-size (20,20,20,20).
    right = std::max(left, std::min(right, r.right));
    bottom = std::max(top, std::min(bottom, r.bottom));
    return *this;
  }
  // The smallest rectangle holding both; an empty rectangle adds nothing.
  constexpr CRect& unite(const CRect& r) {
    if (r.isEmpty()) return *this;
    // An empty rectangle is replaced by r, not stretched to take in its corners.
    if (isEmpty()) return *this = r;
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
    return *this;
  }
  // Centres this rectangle inside r, keeping the size.
  constexpr CRect& centerInside(const CRect& r) {
    const CPoint c = r.getCenter();
    // A 20 x 10 rectangle centred in one with centre (50,50) moves to (40,45).
    return moveTo(c.x - getWidth() / 2, c.y - getHeight() / 2);
  }

  constexpr bool operator==(const CRect&) const = default;
};

}  // namespace ui

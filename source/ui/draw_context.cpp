// The draw context on cairo.
#include "ui/draw_context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

const CLineStyle kLineSolid;
// apply_line multiplies the dash lengths by the line width, so {1, 1} at width 2 becomes 2 on and
// 2 off.
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0, {1, 1});

namespace {

// The two option sets are built on the first call and kept for the life of the process; index 0 is
// aliased and index 1 uses grey antialiasing. Hint metrics are off in both, so glyph advances are
// not rounded.
cairo_font_options_t* font_options(bool antialias) {
  static cairo_font_options_t* const options[2] = {
      [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
      }(),
      [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
      }(),
  };
  return options[antialias ? 1 : 0];
}

// The unit circle is scaled into r, and the matrix is restored before any stroke, so the line
// width is not stretched with the ellipse. A rectangle with no width or no height adds nothing.
// The new sub-path keeps the arc from being joined to the current point.
void add_ellipse(cairo_t* cr, const CRect& r) {
  const double w = r.getWidth() / 2, h = r.getHeight() / 2;
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.left + w, r.top + h);
  cairo_scale(cr, w, h);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

}  // namespace

CDrawContext::CDrawContext(cairo_t* cr, const CRect& surface_rect) : cr_(cr), clip_(surface_rect) {
  // This save is matched by the restore in the destructor, so the caller's cairo state, clip
  // included, comes back afterwards.
  cairo_save(cr_);
  apply_clip();
}

// The clip is in logical units, the pixel size divided by the scale: a 300 x 150 surface at scale
// 1.5 gives a clip of 200 x 100.
CDrawContext::CDrawContext(cairo_surface_t* surface, double scale)
    : cr_(cairo_create(surface)),
      owns_cr_(true),
      scale_(scale),
      clip_(0, 0, cairo_image_surface_get_width(surface) / scale,
            cairo_image_surface_get_height(surface) / scale) {
  cairo_save(cr_);
  cairo_scale(cr_, scale_, scale_);
  apply_clip();
}

CDrawContext::~CDrawContext() {
  cairo_restore(cr_);
  if (owns_cr_) cairo_destroy(cr_);
}

CDrawContext::Transform::Transform(CDrawContext& context, const CPoint& offset)
    : context_(context), offset_(offset) {
  // offset_ and the cairo matrix move together, and the destructor undoes both. Nested transforms
  // therefore have to end in the reverse order of their creation, as scoped objects do.
  context_.offset_ += offset_;
  cairo_translate(context_.cr_, offset_.x, offset_.y);
}

CDrawContext::Transform::~Transform() {
  context_.offset_ -= offset_;
  cairo_translate(context_.cr_, -offset_.x, -offset_.y);
}

// Drawing goes into a group clipped to whole. The destructor restores the earlier clip before
// painting, so views draw their full extent but only the part inside the old clip reaches the
// surface.
CDrawContext::WholeRedraw::WholeRedraw(CDrawContext& context, const CRect& whole) : context_(context) {
  context_.saveGlobalState();
  context_.setClipRect(whole);
  cairo_push_group(context_.cr_);
}

CDrawContext::WholeRedraw::~WholeRedraw() {
  cairo_pop_group_to_source(context_.cr_);
  context_.restoreGlobalState();  // the clip of the part to show
  cairo_paint(context_.cr_);
}

void CDrawContext::saveGlobalState() {
  states_.push_back({fill_color_, frame_color_, font_color_, line_width_, line_style_, draw_mode_,
                     global_alpha_, font_, clip_});
}

void CDrawContext::restoreGlobalState() {
  // Restoring with no saved state does nothing. The clip is sent to cairo again only when it
  // actually differs from the saved one.
  if (states_.empty()) return;
  const State& s = states_.back();
  fill_color_ = s.fill_color;
  frame_color_ = s.frame_color;
  font_color_ = s.font_color;
  line_width_ = s.line_width;
  line_style_ = s.line_style;
  draw_mode_ = s.draw_mode;
  global_alpha_ = s.global_alpha;
  font_ = s.font;
  const bool clip_changed = !(clip_ == s.clip);
  clip_ = s.clip;
  states_.pop_back();
  if (clip_changed) apply_clip();
}

void CDrawContext::setClipRect(const CRect& clip) {
  clip_ = clip;
  // The clip is given in the current view's coordinates. It is normalised and shifted by offset_
  // into absolute coordinates, and getClipRect shifts it back.
  clip_.normalize().offset(offset_);
  apply_clip();
}

CRect& CDrawContext::getClipRect(CRect& clip) const {
  clip = clip_;
  clip.offsetInverse(offset_);
  return clip;
}

void CDrawContext::resetClipRect() {
  // This very large rectangle stands for no clip at all, matching the cleared cairo clip.
  clip_ = CRect(-1e6, -1e6, 1e6, 1e6);
  cairo_reset_clip(cr_);
}

void CDrawContext::apply_clip() {
  // The clip takes whole pixels, those whose centres lie inside it (as aliased fills do): a
  // clip edge between pixel centres (a view's edge at 150 %) would blend its pixels instead.
  const auto edge = [this](CCoord v) { return std::ceil(v * scale_ - 0.5); };
  // Example at scale 1.5: a left edge at 10.5 gives 15.75 - 0.5 = 15.25, and ceil gives 16. Pixel
  // 15, whose centre is 15.5, lies outside the clip; pixel 16 is the first inside.
  const CCoord left = edge(clip_.left), top = edge(clip_.top);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr_, &matrix);
  // The rectangle is set under the identity matrix so it is measured in device pixels. The saved
  // matrix is then put back; the clip itself stays in place.
  cairo_identity_matrix(cr_);
  cairo_reset_clip(cr_);
  cairo_new_path(cr_);
  // An inverted clip gives a zero size here, which means an empty clip rather than a negative
  // rectangle.
  cairo_rectangle(cr_, left, top, std::max(0.0, edge(clip_.right) - left), std::max(0.0, edge(clip_.bottom) - top));
  cairo_clip(cr_);
  cairo_set_matrix(cr_, &matrix);
}

void CDrawContext::set_source(const CColor& color) {
  // An opaque colour under a global alpha of 0.5 is drawn at alpha 0.5.
  cairo_set_source_rgba(cr_, color.normRed(), color.normGreen(), color.normBlue(),
                        color.normAlpha() * global_alpha_);
}

void CDrawContext::apply_antialias() {
  // Every draw mode other than anti-aliasing, with the integral flag ignored, draws aliased.
  cairo_set_antialias(cr_, draw_mode_.modeIgnoringIntegralMode() == kAntiAliasing
                               ? CAIRO_ANTIALIAS_DEFAULT
                               : CAIRO_ANTIALIAS_NONE);
}

void CDrawContext::apply_line() {
  cairo_set_line_width(cr_, line_width_);
  static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                              CAIRO_LINE_CAP_SQUARE};
  static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                CAIRO_LINE_JOIN_BEVEL};
  // The cap and join values index these tables directly. Dash lengths and phase are in units of
  // the line width: {1, 1} at width 3 gives 3 on and 3 off.
  cairo_set_line_cap(cr_, caps[line_style_.getLineCap()]);
  cairo_set_line_join(cr_, joins[line_style_.getLineJoin()]);
  const auto& dashes = line_style_.getDashLengths();
  if (dashes.empty()) {
    cairo_set_dash(cr_, nullptr, 0, 0);
  } else {
    std::vector<double> scaled(dashes.size());
    for (size_t i = 0; i < dashes.size(); ++i) scaled[i] = dashes[i] * line_width_;
    cairo_set_dash(cr_, scaled.data(), static_cast<int>(scaled.size()),
                   line_style_.getDashPhase() * line_width_);
  }
}

CCoord CDrawContext::snap_to_pixel(CCoord v, CCoord origin) const {
  // The value is moved to absolute coordinates, rounded to a device pixel and moved back. With
  // origin 0 and scale 1.5, 10.2 becomes 15.3, rounds to 15, and comes back as 10.
  return std::round((v + origin) * scale_) / scale_ - origin;
}

CCoord CDrawContext::pixel_offset() const {
  if (!draw_mode_.integralMode()) return 0;
  const long w = std::lround(line_width_);
  // In integral mode, an odd whole width such as 1 or 3 centred on a whole coordinate would cover
  // two half pixels. Shifting by 0.5 puts it on whole pixels. Widths such as 2 or 1.5 get no
  // shift.
  return (std::fabs(line_width_ - static_cast<double>(w)) < 1e-9 && (w % 2) == 1) ? 0.5 : 0;
}

void CDrawContext::finish_path(CDrawStyle style) {
  apply_antialias();
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    set_source(fill_color_);
    // For a shape that is both filled and stroked, the path is kept after the fill so the stroke
    // can follow it; the fill uses the fill colour and the stroke the frame colour.
    if (style == kDrawFilledAndStroked)
      cairo_fill_preserve(cr_);
    else
      cairo_fill(cr_);
  }
  if (style == kDrawStroked || style == kDrawFilledAndStroked) {
    apply_line();
    set_source(frame_color_);
    cairo_stroke(cr_);
  }
  cairo_new_path(cr_);
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
  const CCoord o = pixel_offset();
  cairo_new_path(cr_);
  cairo_move_to(cr_, start.x + o, start.y + o);
  cairo_line_to(cr_, end.x + o, end.y + o);
  finish_path(kDrawStroked);
}

void CDrawContext::drawLines(const std::vector<LinePair>& lines) {
  const CCoord o = pixel_offset();
  cairo_new_path(cr_);
  for (const auto& [a, b] : lines) {
    cairo_move_to(cr_, a.x + o, a.y + o);
    cairo_line_to(cr_, b.x + o, b.y + o);
  }
  finish_path(kDrawStroked);
}

void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style) {
  if (points.empty()) return;
  // Only strokes get the half-pixel shift; a fill keeps the exact coordinates.
  const CCoord o = style == kDrawFilled ? 0 : pixel_offset();
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x + o, points[0].y + o);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x + o, points[i].y + o);
  // A stroked polygon stays open, as a polyline; a filled one is closed.
  if (style != kDrawStroked) cairo_close_path(cr_);
  finish_path(style);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
  CRect r = rect;
  r.normalize();
  if (style != kDrawStroked) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    finish_path(kDrawFilled);
  }
  if (style != kDrawFilled) {
    // The stroke stays inside the rectangle.
    r.inset(line_width_ / 2, line_width_ / 2);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    finish_path(kDrawStroked);
  }
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) {
  CRect r = rect;
  r.normalize();
  if (style != kDrawStroked) {
    cairo_new_path(cr_);
    add_ellipse(cr_, r);
    finish_path(kDrawFilled);
  }
  if (style != kDrawFilled) {
    r.inset(line_width_ / 2, line_width_ / 2);
    cairo_new_path(cr_);
    add_ellipse(cr_, r);
    finish_path(kDrawStroked);
  }
}

void CDrawContext::drawArc(const CRect& rect, float start_angle, float end_angle, CDrawStyle style) {
  CGraphicsPath path;
  // A filled arc starts and closes at the centre, which makes a pie wedge; a stroked arc is the
  // curve only.
  if (style != kDrawStroked) path.beginSubpath(rect.getCenter());
  path.addArc(rect, start_angle, end_angle, true);
  if (style != kDrawStroked) path.closeSubpath();
  path.apply(cr_);
  finish_path(style);
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color) {
  cairo_new_path(cr_);
  // The point fills the single unit square that contains p, aliased, in the given colour rather
  // than the fill colour. The next finish_path sets the antialias mode again.
  cairo_rectangle(cr_, std::floor(p.x), std::floor(p.y), 1, 1);
  set_source(color);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_fill(cr_);
}

void CDrawContext::clearRect(const CRect& rect) {
  cairo_save(cr_);
  // The CLEAR operator makes the pixels inside the clip transparent whatever the colour. The
  // restore puts the previous operator back.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CDrawContext::drawGraphicsPath(const CGraphicsPath* path, PathDrawMode mode) {
  if (!path) return;
  path->apply(cr_);
  if (mode == kPathStroked) {
    finish_path(kDrawStroked);
    return;
  }
  cairo_set_fill_rule(cr_, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                      : CAIRO_FILL_RULE_WINDING);
  finish_path(kDrawFilled);
  // The fill rule goes back to winding, which the other fills rely on.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

namespace {

void add_stops(cairo_pattern_t* pattern, const CGradient& gradient, float alpha) {
  // The alpha of each stop is scaled by the global alpha, as set_source does for flat colours.
  for (const auto& stop : gradient.getColorStops())
    cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.color.normRed(),
                                      stop.color.normGreen(), stop.color.normBlue(),
                                      stop.color.normAlpha() * alpha);
}

}  // namespace

void CDrawContext::fillLinearGradient(const CGraphicsPath* path, const CGradient& gradient,
                                      const CPoint& start, const CPoint& end, bool even_odd) {
  if (!path) return;
  // The gradient coordinates are in the same user space as the path they fill.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  add_stops(pattern, gradient, global_alpha_);
  path->apply(cr_);
  apply_antialias();
  cairo_set_fill_rule(cr_, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source(cr_, pattern);
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_pattern_destroy(pattern);
}

void CDrawContext::fillRadialGradient(const CGraphicsPath* path, const CGradient& gradient,
                                      const CPoint& center, CCoord radius, bool even_odd) {
  if (!path) return;
  cairo_pattern_t* pattern =
      cairo_pattern_create_radial(center.x, center.y, 0, center.x, center.y, radius);
  add_stops(pattern, gradient, global_alpha_);
  path->apply(cr_);
  apply_antialias();
  cairo_set_fill_rule(cr_, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source(cr_, pattern);
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_pattern_destroy(pattern);
}

void CDrawContext::setFont(const CFontDesc* font, CCoord size, int32_t style) {
  // A null font is ignored. A size of 0 or less, or a negative style, keeps the font's own value.
  if (!font) return;
  font_ = *font;
  if (size > 0) font_.setSize(size);
  if (style >= 0) font_.setStyle(style);
}

void CDrawContext::select_font() {
  cairo_select_font_face(cr_, font_.resolvedFamily().c_str(),
                         (font_.getStyle() & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC
                                                          : CAIRO_FONT_SLANT_NORMAL,
                         (font_.getStyle() & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD
                                                        : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, font_.getSize());
}

CCoord CDrawContext::getStringWidth(const UTF8String& text) {
  select_font();
  // Text is measured with the antialiased options. The result is the advance, not the inked width,
  // so trailing spaces count.
  cairo_set_font_options(cr_, font_options(true));
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.data(), &extents);
  return extents.x_advance;
}

void CDrawContext::drawString(const UTF8String& text, const CPoint& point, bool antialias) {
  if (text.empty()) return;
  select_font();
  cairo_set_font_options(cr_, font_options(antialias));
  set_source(font_color_);
  cairo_new_path(cr_);
  cairo_move_to(cr_, point.x, point.y);
  cairo_show_text(cr_, text.data());
  if (font_.getStyle() & (kUnderlineFace | kStrikethroughFace)) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.data(), &extents);
    // The underline thickness is size / 14 rounded, at least 1: size 12 gives 1 and size 28 gives
    // 2. The underline sits that far below the baseline, and the strike line sits 0.3 of the size
    // above it.
    const CCoord thickness = std::max(1.0, std::round(font_.getSize() / 14));
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    if (font_.getStyle() & kUnderlineFace)
      cairo_rectangle(cr_, point.x, point.y + thickness, extents.x_advance, thickness);
    if (font_.getStyle() & kStrikethroughFace)
      cairo_rectangle(cr_, point.x, std::round(point.y - font_.getSize() * 0.3), extents.x_advance,
                      thickness);
    cairo_fill(cr_);
  }
  cairo_new_path(cr_);
}

void CDrawContext::drawString(const UTF8String& text, const CRect& rect, CHoriTxtAlign align,
                              bool antialias) {
  if (text.empty()) return;
  select_font();
  cairo_set_font_options(cr_, font_options(antialias));
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.data(), &extents);
  cairo_text_extents_t cap;
  cairo_text_extents(cr_, "H", &cap);
  const CCoord cap_height = -cap.y_bearing;
  cairo_font_extents_t font_extents;
  cairo_font_extents(cr_, &font_extents);

  CCoord x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.getWidth() - extents.x_advance) / 2;
  else if (align == kRightText)
    x = rect.right - extents.x_advance;
  // The capitals centred; in a line too low for the descenders below them (12 pixels at Arial
  // 12) the baseline moves up until g, p, y and _ show, as long as the capitals stay inside.
  // Baseline and start on whole pixels of the surface: the glyphs stay crisp at every scale.
  CCoord baseline = snap_to_pixel(rect.top + (rect.getHeight() + cap_height) / 2, offset_.y);
  const CCoord lowest =
      std::floor((rect.bottom - font_extents.descent + offset_.y) * scale_) / scale_ - offset_.y;
  if (baseline > lowest && lowest - cap_height >= rect.top - 0.5) baseline = lowest;

  CRect old_clip;
  getClipRect(old_clip);
  CRect clip = rect;
  // The text clip is the rect bounded by the caller's clip, so text never draws outside the area
  // the caller allowed. The caller's clip is restored afterwards.
  clip.normalize().bound(old_clip);
  setClipRect(clip);
  drawString(text, CPoint(snap_to_pixel(x, offset_.x), baseline), antialias);
  setClipRect(old_clip);
}

}  // namespace ui

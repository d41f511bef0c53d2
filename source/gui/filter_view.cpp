// The filter view: handles, mix sliders and the response sketch.
#include "gui/filter_view.h"

#include <algorithm>
#include <cstdio>

namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

void CFilterView::MixListener::addControl(ui::CControl* control) {
  for (auto*& slot : controls) {
    if (!slot) {
      slot = control;
      return;
    }
  }
}

void CFilterView::MixListener::valueChanged(ui::CControl* control) {
  // Forwards with the slider's tag as index; the view tells slider from pad by control != itself.
  if (view && control) view->valueChanged(control, control->getTag());
}

CFilterView::CFilterView(const CRect& size, int tag, const CColor* colors)
    : CMultiPointXYPad(size, nullptr, tag) {
  complexListener = this;
  listen_groups = -1;
  // colors must point to at least six entries.
  for (int i = 0; i < 6; ++i) palette[i] = colors[i];
  setBackColor(palette[0]);
  setFrameColor(palette[1]);
  drawFunction = [this](CMultiPointXYPad* pad, ui::CDrawContext* context) { return customDraw(pad, context); };
}

void CFilterView::addMixSlider(ui::CControl* slider) {
  mixListener.addControl(slider);
  slider->setListener(&mixListener);
}

void CFilterView::valueChanged(ui::CControl* control, int index) {
  if (!params) return;
  char text[64];
  if (control == this) {
    // An index outside the handles is dropped without a store change or text.
    if (index < 0 || static_cast<size_t>(index) >= handles.size()) return;
    const Handle& h = handles[static_cast<size_t>(index)];
    // The handle's normalised x and y each go through the scaling of their own parameter before
    // being sent at the store's change rate.
    const double freq = params->normal_to_scaled(h.xId, h.point.x);
    params->changeValue(h.xId, freq, params->changerate());
    params->changeValue(h.yId, params->normal_to_scaled(h.yId, h.point.y), params->changerate());
    // The Q shown is (1 - y) * 100; a handle at y 0.25 reads "Q 75".
    std::snprintf(text, sizeof text, "filter (%i) freq %.1f, Q %.0f", index + 1, freq, (1 - h.point.y) * 100);
  } else {
    const int tag = control->getTag();
    const double v = control->getValue();
    params->changeValue(tag, params->normal_to_scaled(tag, v), params->changerate());
    // Only tags 18, 19 and 20 have names; any other tag still changes its parameter but sends no
    // text and causes no redraw.
    const char* name = tag == 18 ? "filter low " : tag == 19 ? "filter band " : tag == 20 ? "filter high " : nullptr;
    if (!name) return;
    std::snprintf(text, sizeof text, "%s%.0f", name, v * 100);
  }
  send_text(text);
  invalid();
}

void CFilterView::synthParamsUpdated(int) {
  if (!params) return;
  for (auto& h : handles) {
    h.point = {params->scaled_to_normal(h.xId, params->get(h.xId).second),
               params->scaled_to_normal(h.yId, params->get(h.yId).second)};
  }
  for (auto* slider : mixListener.controls) {
    // addControl fills slots in order, so the first empty one ends the list.
    if (!slider) break;
    slider->setValue(static_cast<float>(params->getNormalValue(slider->getTag())));
  }
  invalid();
}

int CFilterView::customDraw(CMultiPointXYPad*, ui::CDrawContext* context) {
  // With fewer than two handles nothing is sketched.
  if (!params || handles.size() < 2) return 1;
  const CRect& v = getViewSize();
  const double fw = getFrameWidth();
  // W and H are the inner size inside the frame; ox, oy the top-left corner and b the bottom line.
  const double W = v.getWidth() - 2 * fw - 1;
  const double H = v.getHeight() - 2 * fw - 1;
  const double ox = v.left + fw;
  const double oy = v.top + fw + 1;
  const double b = oy + H;
  auto mix = [this](int id) { return std::clamp(params->get(id).second, 0.0, 1.0); };
  const double low = mix(18);
  const double mid = mix(19);
  const double high = mix(20);
  // L is whichever handle lies further left and U the other, regardless of which filter each
  // belongs to.
  const bool first_lower = handles[0].point.x < handles[1].point.x;
  const CPoint L = handles[first_lower ? 0 : 1].point;
  const CPoint U = handles[first_lower ? 1 : 0].point;
  auto with_alpha = [](CColor c, uint8_t a) {
    c.alpha = a;
    return c;
  };
  // Stroked in the colour, then closed along the bottom and filled see-through.
  auto shape = [&](ui::CGraphicsPath& path, CPoint corner, CColor color, uint8_t alpha) {
    context->setFrameColor(color);
    context->drawGraphicsPath(&path, ui::CDrawContext::kPathStroked);
    path.addLine(corner);
    path.closeSubpath();
    context->setFillColor(with_alpha(color, alpha));
    context->drawGraphicsPath(&path, ui::CDrawContext::kPathFilledEvenOdd);
  };
  context->setDrawMode(ui::kAntiAliasing);
  context->setLineStyle(ui::kLineSolid);
  context->setLineWidth(2);
  // Each mix is clamped to 0..1; a band at 0 is not drawn, at 1 its flat part sits at the top.
  if (low != 0) {
    const double base = oy + H * (1 - low);
    ui::CGraphicsPath path;
    path.beginSubpath({ox, base});
    path.addLine({ox + W * L.x, base});
    CPoint p2;
    // The low shape falls H per 0.7 of width from L towards U; with L.x 0.2 and U.x 0.5 it reaches
    // U at base + 0.43 H, then drops 2 H over the next 0.7. When U is near the right edge or over
    // 0.7 past L, the slope instead runs a full H to L.x + 0.7.
    if (U.x < 0.95 && U.x < L.x + 0.7) {
      p2 = {ox + W * U.x, base + H * (U.x - L.x) / 0.7};
    } else {
      p2 = {ox + W * (L.x + 0.7), base + H};
    }
    path.addLine(p2);
    if (U.x < 0.95) path.addLine({ox + W * (U.x + 0.7), p2.y + 2 * H});
    shape(path, {ox, b}, palette[3], 110);
  }
  if (high != 0) {
    const double base = oy + H * (1 - high);
    ui::CGraphicsPath path;
    path.beginSubpath({ox + W, base});
    path.addLine({ox + W * U.x, base});
    CPoint q2;
    // Mirror of the low shape: flat from the right edge to U, then falling towards L.
    if (L.x > 0.05 && L.x > U.x - 0.7) {
      q2 = {ox + W * L.x, base + H * (U.x - L.x) / 0.7};
    } else {
      q2 = {ox + W * (U.x - 0.7), base + H};
    }
    path.addLine(q2);
    if (L.x > 0.05) path.addLine({ox + W * (L.x - 0.7), q2.y + 2 * H});
    shape(path, {ox + W, b}, palette[5], 120);
  }
  if (mid != 0) {
    context->setLineWidth(1);
    for (const CPoint& h : {L, U}) {
      ui::CGraphicsPath path;
      // Each handle gets a band bump from x - y - 0.05 to x + y + 0.05 around it: a larger y makes
      // it wider, a smaller y and larger band mix taller.
      const CPoint start(ox + W * (h.x - h.y - 0.05), b);
      path.beginSubpath(start);
      path.addBezierCurve(start, {ox + W * h.x, b - 2.5 * mid * (1 - h.y) * H}, {ox + W * (h.x + h.y + 0.05), b});
      shape(path, start, palette[4], 80);
    }
  }
  return 1;
}

}  // namespace korvel::gui

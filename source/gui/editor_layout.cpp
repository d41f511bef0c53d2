// The editor's layout: every rectangle from the dialog units, box by box.
#include "gui/editor_layout.h"

#include <algorithm>
#include <cmath>

#include "gui/dialog_units.h"
#include "synth/params/param_info.h"

namespace korvel::gui {

namespace {

using E = LayoutElement;
using ui::CPoint;
using ui::CRect;

// The number of controller slots, and so of pads, the parameter has.
int nof_controls(int id) { return vimble::ParamInfo::getParamInfo(id).nof_controls; }

// The box index is left at its default here; BoxBuilder::add stamps it.
E element(E::Kind kind, int id, CRect rect, std::string text = "", int precision = 0, int slot = 0) {
  E e;
  e.kind = kind;
  e.id = id;
  e.rect = rect;
  e.text = std::move(text);
  e.precision = precision;
  e.slot = slot;
  return e;
}

// A rectangle of size (w, h) with its top-left corner at p.
CRect at(CPoint p, double w, double h) { return CRect(p.x, p.y, p.x + w, p.y + h); }

// Fills one box.
class BoxBuilder {
 public:
  BoxBuilder(EditorLayout& layout, int box) : layout_(layout), box_(box) {}

  // Returns the element's index; indexes stay valid because elements are only appended, which lets
  // a receiver be linked after both elements exist.
  int add(E e) {
    e.box = box_;
    layout_.elements.push_back(std::move(e));
    return static_cast<int>(layout_.elements.size()) - 1;
  }
  int text_display(CRect rect, std::string text = "", std::string prefix = "") {
    E e = element(E::TEXT_DISPLAY, -1, rect, std::move(text));
    e.prefix = std::move(prefix);
    return add(std::move(e));
  }
  int knob(int id, CRect rect, std::string format, int precision, int receiver, bool focusable = true) {
    E e = element(E::KNOB, id, rect, std::move(format), precision);
    // receiver is the index of the text display linked to this knob.
    e.receiver = receiver;
    e.focusable = focusable;
    return add(std::move(e));
  }

  // One pad per controller slot of id, the first at rect, each next step further right.
  // Returns (first.left, first.top, last.right, first.bottom), or rect without slots.
  CRect pads(int id, CRect rect, double step) {
    // With width 60, step 8 and three slots, the pads start 0, 68 and 136 past rect.left and the
    // result ends 196 past it; with no slots rect comes back unchanged.
    const int n = nof_controls(id);
    CRect r = rect;
    CRect last = rect;
    for (int k = 0; k < n; ++k) {
      add(element(E::PAD, id, r, "", 0, k));
      last = r;
      r.offset(rect.getWidth() + step, 0);
    }
    return CRect(rect.left, rect.top, last.right, rect.bottom);
  }

  // A knob with its footer and the pads of its slots.
  CRect main_param(int id, CRect knob_rect, std::string format, int precision) {
    const int n = nof_controls(id);
    const double g = dlu_x(4);
    const double w = knob_rect.getWidth();
    // The footer spans the knob and its n pads: with K 60, gap 8 and two slots, 3 × 68 − 8 = 196
    // pixels, ending at the last pad's right edge. Pads are dlu_y(10) shorter than the knob.
    const int footer = text_display(
        CRect(knob_rect.left, knob_rect.bottom, knob_rect.left + (n + 1) * (w + g) - g, knob_rect.bottom + dlu_y(11)));
    knob(id, knob_rect, std::move(format), precision, footer);
    double right = knob_rect.right;
    if (n > 0) {
      const CRect first(knob_rect.right + g, knob_rect.top, knob_rect.right + g + w,
                        knob_rect.top + knob_rect.getHeight() - dlu_y(10));
      right = pads(id, first, g).right;
    }
    return CRect(knob_rect.left, knob_rect.top, right, knob_rect.bottom + dlu_y(11));
  }

  struct TupleKnob {
    int id = -1;
    std::string format;
    int precision = 0;
  };
  // Two to four small knobs sharing one square, a footer under it and the pads of the first
  // two members with slots right of the square.
  CRect tuple(CRect square, const TupleKnob (&t)[4]) {
    const double w = square.getWidth();
    const double h = square.getHeight();
    const double g = dlu_x(4);
    const bool has2 = t[2].id >= 0;
    const bool has3 = t[3].id >= 0;
    // With a third member the knobs fill a 2 × 2 grid at half the square; with two they are larger
    // (0.58) and sit on a diagonal, top left and bottom right. With exactly three the second is
    // lowered by half a knob.
    const double kw = (has2 ? 0.5 : 0.58) * w;
    const double kh = (has2 ? 0.5 : 0.58) * h;
    // The footer is three squares and two gaps wide, whatever pads follow.
    const int footer = text_display(CRect(square.left, square.bottom, square.left + 3 * w + 2 * g, square.bottom + dlu_y(11)));
    CRect rects[4];
    rects[0] = at(square.getTopLeft(), kw, kh);
    rects[1] = at(CPoint(square.left + kw, square.top), kw, kh);
    if (!has2) {
      rects[1] = at(CPoint(square.right - kw, square.bottom - kh), kw, kh);
    } else if (!has3) {
      rects[1].offset(0, kh / 2);
    }
    rects[2] = at(CPoint(square.left, square.top + kh), kw, kh);
    rects[3] = at(CPoint(square.left + kw, square.top + kh), kw, kh);
    for (int i = 0; i < 4; ++i)
      if (t[i].id >= 0) knob(t[i].id, rects[i], t[i].format, t[i].precision, footer, false);

    double right = square.right;
    int with_pads = 0;
    // Only the first two members that have slots get pads, each run starting a gap right of the
    // previous one.
    for (int i = 0; i < 4 && with_pads < 2; ++i) {
      if (t[i].id < 0 || nof_controls(t[i].id) == 0) continue;
      const CRect first = with_pads == 0
                              ? CRect(square.right + g, square.top, square.right + g + w, square.top + h - dlu_y(10))
                              : CRect(right + g, square.top, right + g + w, square.top + h - dlu_y(10));
      right = pads(t[i].id, first, g).right;
      ++with_pads;
    }
    return CRect(square.left, square.top, right, square.bottom + dlu_y(11));
  }

 private:
  EditorLayout& layout_;
  int box_;
};

// The four voice settings ("voices", "voice.position", "mpe", "mpe.bend_range") as small knobs in
// a row from top_left, their shared footer and the voices' lights under it, width wide.
void voice_settings(BoxBuilder& box, CPoint top_left, double width) {
  using vimble::FIRST_SETTING_ID;
  // Knobs are half size; the step puts the fourth knob's right edge at width: width 200 gives
  // steps of 56.7 and the last knob at 170..200.
  const double k = 0.5 * dlu_x(30);
  const double step = (width - k) / 3;
  const int footer = box.text_display(at(CPoint(top_left.x, top_left.y + k), width, dlu_y(11)), "voices");
  const struct {
    const char* format;
    const char* on;  // the text of value 1 for a switch
  } knobs[4] = {{"voices %.*f", nullptr}, {"position shared", "position note"}, {"mpe off", "mpe on"},
                {"mpe bend %.*f semis", nullptr}};
  for (int i = 0; i < 4; ++i) {
    // The four settings have consecutive ids from FIRST_SETTING_ID, in this table's order.
    const int id = FIRST_SETTING_ID + i;
    box.knob(id, at(CPoint(top_left.x + i * step, top_left.y), k, k), knobs[i].format, 0, footer, false);
    // A switch gets a value text for its value 1, carried in the precision field.
    if (knobs[i].on) box.add(element(E::VALUE_TEXT, id, CRect(), knobs[i].on, 1));
  }
  // The lights sit under the footer, which spans k to k plus dlu_y(11).
  box.add(element(E::VOICE_LIGHTS, FIRST_SETTING_ID, at(CPoint(top_left.x, top_left.y + k + dlu_y(14)), width, dlu_y(6))));
}

}  // namespace

// Linear search; the first match wins and -1 means none.
int EditorLayout::find(LayoutElement::Kind kind, int id, int slot) const {
  for (size_t i = 0; i < elements.size(); ++i) {
    const LayoutElement& e = elements[i];
    if (e.kind == kind && e.id == id && e.slot == slot) return static_cast<int>(i);
  }
  return -1;
}

CRect groupbox_client(const CRect& box, double title_size) {
  // At a character width of 8 this is 2 × 4 + 8 = 16 pixels. The rectangle is in the box's own
  // coordinates, starting at x rather than box.left.
  const double x = 2 * dlu_x(2) + dlu_x(4);  // twice the frame width and the rounding
  return CRect(x, x + title_size, box.getWidth() - x, box.getHeight() - x);
}

EditorLayout make_editor_layout(double title_size) {
  EditorLayout layout;
  const double K = dlu_x(30);  // knob size
  // At Arial 12: K 60, R 3 × 6 + 60 + 15 = 93, T 24 + 12 + 15 = 51, so U 330, B 237 and the frame
  // 1040 × 573.
  const double R = 3 * dlu_y(4) + K + dlu_y(10);
  const double T = dlu_y(16) + 2 * dlu_y(4) + dlu_y(10);
  const double U = 3 * R + T;  // upper band
  const double B = 2 * R + T;  // lower band
  const double g = dlu_x(4);
  layout.frame = CRect(0, 0, dlu_x(520), U + B + dlu_y(4));

  // The pixel value dlu_x(10) is added to the unit count 80 before the conversion.
  const double X = static_cast<int>((80 + dlu_x(10)) * DLU.W / 4) - 4;
  // At Arial 12, X = int(100 × 8 / 4) − 4 = 196 and S = 196 + 388 − 4 = 580; the grains box ends
  // at 1032, 8 inside the frame's 1040.
  const double S = X + dlu_x(194) - 4;
  const struct {
    const char* title;
    CRect rect;
  } boxes[EditorLayout::NUM_BOXES] = {
      {"Control / MIDI", CRect(4, 4, X, U - 4)},
      {"Soundfile", CRect(X + 4, 4, S, U - 4)},
      {"Grains", CRect(S + 4, 4, S + dlu_x(228) - 4, U - 4)},
      {"Processing", CRect(S + 4, U - 4, S + dlu_x(228) - 4, U - 4 + B)},
      {"Patches", CRect(4, U - 4, S, U - 4 + B)},
  };
  for (int b = 0; b < EditorLayout::NUM_BOXES; ++b) {
    // Each box records the index of its BOX element, with its content following it; every box gets
    // an info line along the bottom of its client area.
    layout.box[b] = static_cast<int>(layout.elements.size());
    layout.elements.push_back(element(E::BOX, -1, boxes[b].rect, boxes[b].title));
    const CRect c = groupbox_client(boxes[b].rect, title_size);
    BoxBuilder(layout, layout.box[b]).add(element(E::INFO_LINE, -1, CRect(c.left, c.bottom - dlu_y(8), c.right, c.bottom)));
  }
  const auto client = [&](int b) { return groupbox_client(boxes[b].rect, title_size); };

  {  // Control / MIDI: the voice settings and lights high in the box, the two envelopes low.
    BoxBuilder box(layout, layout.box[EditorLayout::CONTROL_MIDI]);
    CRect c = client(EditorLayout::CONTROL_MIDI);
    // The client rectangle keeps its size but moves to (dlu_x(8), dlu_y(12)).
    c.moveTo(dlu_x(8), dlu_y(12));
    CRect adsr(c.left, c.bottom - dlu_y(16) - dlu_y(70), c.right, c.bottom - dlu_y(16) - dlu_y(32));
    box.add(element(E::ENVELOPE, 25, adsr, "", 0, 5));
    // The second envelope (40) takes the first's rectangle moved down dlu_y(40).
    box.add(element(E::ENVELOPE, 40, adsr.offset(0, dlu_y(40)), "", 0, 5));
    voice_settings(box, CPoint(c.left, c.top + dlu_y(14)), c.getWidth());
  }
  {  // Soundfile
    BoxBuilder box(layout, layout.box[EditorLayout::SOUNDFILE]);
    const CRect c = client(EditorLayout::SOUNDFILE);
    // The soundfile view takes two knob heights plus dlu_y(30), 165 pixels at Arial 12; the
    // play-rate knob sits dlu_y(10) below it.
    const CRect v(c.left, c.top, c.right, c.top + 2 * K + dlu_y(20) + dlu_y(10));
    box.add(element(E::SOUNDFILE_VIEW, 0, v));
    const CRect m = box.main_param(2, at(CPoint(c.left, v.bottom + dlu_y(10)), K, K), "play-rate %.*f", 2);
    // The play-position pads and their display follow dlu_x(10) right of the play-rate block.
    box.pads(3, at(CPoint(m.right + dlu_x(10), m.top), K, K - dlu_y(10)), g);
    box.text_display(at(CPoint(m.right + dlu_x(10), m.top + K), 2 * K + g, dlu_y(11)), "", "play position");
  }
  {  // Grains
    BoxBuilder box(layout, layout.box[EditorLayout::GRAINS]);
    const CRect c = client(EditorLayout::GRAINS);
    const CRect rate_knob = at(c.getTopLeft(), K, K);
    const CRect rate = box.main_param(4, rate_knob, "rate %.*f / s", 2);
    const double x2 = rate.right + dlu_x(10);
    const CRect length_knob = at(CPoint(c.left, rate_knob.bottom + dlu_y(20)), K, K);
    box.main_param(5, length_knob, "length", -3);
    const CRect display = at(CPoint(c.left, length_knob.bottom + dlu_y(20)), K, K - dlu_y(10));
    const int display_index = box.add(element(E::GRAIN_DISPLAY, 6, display));
    // As wide as the footers above it (the rate and length footers end at the same x).
    const int footer = box.text_display(at(CPoint(c.left, display.bottom + dlu_y(11)), 3 * K + 2 * g, dlu_y(11)));
    // The display is added before its footer exists, so its receiver is set by index afterwards.
    layout.elements[static_cast<size_t>(display_index)].receiver = footer;

    const CRect freq_knob = at(CPoint(x2, c.top), K, K);
    box.main_param(7, freq_knob, "freq", -4);
    const CRect gliss_knob = at(CPoint(x2, freq_knob.bottom + dlu_y(20)), K, K);
    box.main_param(8, gliss_knob, "gliss %.*f semi", 1);
    const double y3 = gliss_knob.bottom + dlu_y(20);
    // Attack pads, the grain envelope and decay pads form one row, sharing the label below.
    const CRect attack = box.pads(9, at(CPoint(x2, y3), K, K - dlu_y(10)), g);
    const CRect editor = at(CPoint(attack.right + g, y3), K, K - dlu_y(10));
    const int envelope = box.add(element(E::ENVELOPE, 9, editor, "", 0, 4));
    box.pads(10, at(CPoint(editor.right + g, y3), K, K - dlu_y(10)), g);
    const int label = box.text_display(at(CPoint(x2, y3 + K), 3 * K + 2 * g, dlu_y(11)),
                                       "- ctrl left: attack, right: decay", "att-dec");
    layout.elements[static_cast<size_t>(envelope)].receiver = label;
  }
  {  // Processing
    BoxBuilder box(layout, layout.box[EditorLayout::PROCESSING]);
    const CRect c = client(EditorLayout::PROCESSING);
    const BoxBuilder::TupleKnob distortion[4] = {
        {13, "", 0}, {15, "dist tone %.1f", 2}, {14, "bitcrush %.1f", 2}, {}};
    // Three members, so the 2 × 2 grid with the fourth place empty; the clip knob has an empty
    // format, its text coming from the value texts below.
    const CRect dist = box.tuple(at(c.getTopLeft(), K, K), distortion);
    // The clip knob prints "dist fold" at 0 and "dist boost" above: two value texts by key.
    box.add(element(E::VALUE_TEXT, 13, CRect(), "dist boost %.1f", 30));
    box.add(element(E::VALUE_TEXT, 13, CRect(), "dist fold %.1f", 0));

    const CRect view = at(CPoint(dist.right + dlu_x(10), c.top), K, K - dlu_y(10));
    const int filter = box.add(element(E::FILTER_VIEW, 16, view));
    // Three sliders for ids 18..20, each a third of the filter view's width, side by side under
    // it.
    CRect slider(view.left, view.bottom + 2, view.left + view.getWidth() / 3, view.bottom + 2 + dlu_y(8));
    const char* titles[3] = {"low", "mid", "hi"};
    for (int i = 0; i < 3; ++i) {
      box.add(element(E::MIX_SLIDER, 18 + i, slider, titles[i]));
      slider.offset(slider.getWidth(), 0);
    }
    const int footer = box.text_display(at(CPoint(view.left, view.bottom + dlu_y(11)), 3 * K + 2 * g, dlu_y(11)), "filter");
    layout.elements[static_cast<size_t>(filter)].receiver = footer;
    const CRect pads16 = box.pads(16, at(CPoint(view.right + g, view.top), K, K - dlu_y(10)), g);
    // The pads of 18 follow those of 16.
    box.pads(18, at(CPoint(pads16.right + g, view.top), K, K - dlu_y(10)), g);

    const BoxBuilder::TupleKnob delay[4] = {{23, "delay time", -3}, {24, "delay feedback %.2f", 2}, {}, {}};
    // Two members each, so these knobs sit on the diagonal; delay starts dlu_y(10) under the
    // distortion block.
    const CRect d = box.tuple(at(CPoint(c.left, dist.bottom + dlu_y(10)), K, K), delay);
    const BoxBuilder::TupleKnob output[4] = {{11, "out amp %.2f", 2}, {57, "amp density comp %.1f", 1}, {}, {}};
    const CRect o = box.tuple(at(CPoint(d.right + dlu_x(10), d.top), K, K), output);
    // Parameter 12 is not in the output tuple, so its pads follow the tuple's own.
    box.pads(12, at(CPoint(o.right + g, o.top), K, K - dlu_y(10)), g);
  }
  {  // Patches
    BoxBuilder box(layout, layout.box[EditorLayout::PATCHES]);
    const CRect c = client(EditorLayout::PATCHES);
    const CRect r = box.main_param(56, at(c.getTopLeft(), K, K), "time %.*f s", 1);
    const CRect drop = at(CPoint(c.left, r.bottom + dlu_y(4)), K + g, dlu_y(14));
    box.add(element(E::DROP_BUTTON, 174, drop, "patch drop"));
    // Three square option buttons, ids 59..61, a gap apart.
    CRect option = at(CPoint(drop.left, drop.bottom + dlu_y(4)), dlu_x(8), dlu_x(8));
    for (int id = 59; id <= 61; ++id) {
      box.add(element(E::OPTION_BUTTON, id, option));
      option.offset(option.getWidth() + g, 0);
    }
    const double e = c.right + dlu_x(2) - dlu_x(10);
    double l = c.left + dlu_x(2) + K + dlu_x(10);
    // The width is a multiple of the 18 columns.
    l = std::max(l, e - 18 * std::trunc((e - l) / 18));
    const double top = c.top - dlu_y(2);
    // The height is 7/18 of the width: 154 for 396.
    box.add(element(E::PATCH_GRID, -1, CRect(l, top, e, top + (e - l) * 7 / 18)));
  }
  return layout;
}

}  // namespace korvel::gui

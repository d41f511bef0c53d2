// The soundfile view: line caches, drawing, selection editing, play position, opening sounds.
#include "gui/soundfile_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "audio/sound_analysis_pack.h"
#include "gui/sound_selection.h"
#include "synth/engine/synth.h"
#include "ui/frame.h"

namespace korvel::gui {

namespace {

using Status = audio::SoundPack::Status;

// Indices into palette, the colours copied in the constructor, one for each part of the drawing.
enum Role {
  SELECTED_BACK = 0,
  OUTSIDE_BACK = 1,
  PLAY_LINE = 2,
  FRAME = 3,
  TEXT = 4,
  PEAK_OUTSIDE = 5,
  PEAK_PLAY = 6,
  AMP_INSIDE = 7,
  AMP_OUTSIDE = 8,
  AMP_PLAY = 9,
  NOISE_INSIDE = 10,
  NOISE_OUTSIDE = 11,
  NOISE_PLAY = 12,
};
// Peak lines inside the selection share the text's colour, slot 4.
constexpr int PEAK_INSIDE = TEXT;

// Shown when no sound is ready and no missing name has been set.
constexpr const char* DROP_HINT = "Drop a soundfile here (wav or aiff)";
// The tracks are drawn a little below full height.
constexpr float TRACK_SCALE = 2.1f;
// Play position strips wider than this become two strips, one around each position.
constexpr int MAX_PLAY_STRIP = 19;
// What the play position draws around its line's pixel column p (relative to the view): the
// lit peak line in p, the lit amplitude and noisiness segments of width 2 ending in p, which
// reach pixel p - 2; one pixel more on either side for anti-aliasing.
constexpr int PLAY_REACH_LEFT = 3;
constexpr int PLAY_REACH_RIGHT = 1;
// Segments that may touch a column: peak line j lies in pixel j, amplitude and noisiness
// segment j (from column j - 1 to j, 2 wide) in pixels j - 2 to j; one more for anti-aliasing.
// A partial redraw draws these extra segments on either side of its columns (clipped), so that
// each pixel it repaints gets every stroke a full redraw gives it.
constexpr int64_t SEGMENT_REACH = 3;

// Drawing, the summary and mouse edits all need this: a pack that exists and whose status, read
// with load(), is Ready.
bool ready(const std::shared_ptr<audio::SoundPack>& pack) {
  return pack && pack->status.load() == Status::Ready;
}

}  // namespace

SoundfileView::SoundfileView(const ui::CRect& size, int start_id, int end_id, const ui::CColor* colors)
    : ui::CView(size), startId(start_id), endId(end_id) {
  listen_groups = vimble::ParamInfo::PG_Sound;
  // colors must hold at least NUM_COLORS entries.
  for (int i = 0; i < NUM_COLORS; ++i) palette[i] = colors[i];
}

// synth must be set; the mouse and loading paths check it before they reach this.
vimble::SynthParams& SoundfileView::params() const { return synth->params; }

int64_t SoundfileView::frames() const { return pack ? static_cast<int64_t>(pack->framecount) : 0; }

int64_t SoundfileView::start_value() const {
  return static_cast<int64_t>(params().get(startId).second);
}

int64_t SoundfileView::end_value() const {
  const auto end = static_cast<int64_t>(params().get(endId).second);
  // An end of 0 or less means the sound's end, as effective_end treats it.
  return end <= 0 ? frames() : end;
}

double SoundfileView::activeWidth() const {
  if (!ready(pack)) return 0;
  const double width = std::trunc(getViewSize().getWidth());
  // Peaks are drawn one per pixel column, so a sound with fewer peaks than pixels fills only the
  // left part: 300 peaks in a 512.7-wide view give 300.
  return std::min(static_cast<double>(pack->peaks.values.size()), width);
}

void SoundfileView::synthParamsUpdated(int) {
  if (!synth) return;
  const auto current = synth->soundpack();
  // A new pack empties the line caches, so that the next drawRect rebuilds them, and hides the
  // play line (column 0) until a position arrives.
  if (current != pack) {
    peakLines.clear();
    ampLines.clear();
    noiseLines.clear();
    pack = current;
    play_column_ = 0;
    sendTitle();
  }
  // A notification that arrives during a drag leaves the capture in place; otherwise the view
  // redraws with the new values.
  if (capture_.mode == 0) {
    capture_.reset();
    invalid();
  }
}

void SoundfileView::sendTitle() {
  // The title is sent whenever a pack exists, even before it is ready.
  if (pack) vimble::send_text(receiver, sound_title(pack->name), vimble::DEFAULT_TEXT_COLOR);
}

// --- drawing ---

void SoundfileView::build_caches() {
  const ui::CRect& r = getViewSize();
  const double width = std::trunc(r.getWidth());
  const double h = r.getHeight();
  const double half = h / 2;
  const double mid = r.top + half;
  const double s = h / static_cast<double>(TRACK_SCALE);

  const auto& peaks = pack->peaks;
  const double n = static_cast<double>(peaks.values.size());
  // The number of peaks per column, never below 1: 2048 peaks in a 512-wide view give z 4, so
  // column i reads at_zoom(4i, 4).
  const double z = std::max(n / width, 1.0);
  const auto columns = static_cast<size_t>(std::min(n, width));
  peakLines.reserve(columns);
  for (size_t i = 0; i < columns; ++i) {
    const auto [lo, hi] = peaks.at_zoom(static_cast<unsigned>(static_cast<double>(i) * z), static_cast<float>(z));
    const double x = r.left + static_cast<double>(i);
    // A vertical line in column i from lo to hi, scaled by half the height around the middle, with
    // positive values upward.
    peakLines.push_back({{x, mid - lo * half}, {x, mid - hi * half}});
  }

  // A polyline through the track's values, one per column; it starts at the second-to-last
  // value (0 for tracks of fewer than two values).
  const auto polyline = [&](const std::vector<float>& values, double zoom, size_t count, std::vector<Line>& out) {
    const size_t m = values.size();
    ui::CPoint previous(r.left, mid - (m >= 2 ? values[m - 2] : 0.0));
    out.reserve(count);
    for (size_t j = 0; j < count; ++j) {
      const auto index = static_cast<size_t>(static_cast<double>(j) * zoom);
      // Columns past the end of the track read 0.
      const double v = index < m ? values[index] : 0.0;
      // Values are scaled by h / 2.1, so a value of 1 stays a little short of the top.
      const ui::CPoint p(r.left + static_cast<double>(j), mid - v * s);
      out.push_back({previous, p});
      previous = p;
    }
  };
  const auto& amps = pack->amplitude.values;
  const double m = static_cast<double>(amps.size());
  polyline(amps, std::max(m / width, 1.0), static_cast<size_t>(std::min(m, width)), ampLines);
  // The noisiness track is spread over exactly the peak columns; its zoom is its size over that
  // count and may be below 1, which stretches it.
  if (!peakLines.empty()) {
    const auto& noise = pack->noisiness.values;
    polyline(noise, static_cast<double>(noise.size()) / static_cast<double>(peakLines.size()),
             peakLines.size(), noiseLines);
  }
}

void SoundfileView::draw_lines(ui::CDrawContext* context, const std::vector<Line>& lines, size_t first,
                               size_t last, const ui::CColor& color) {
  // An empty or inverted range draws nothing; the range is copied into scratch_, which is reused
  // from call to call.
  last = std::min(last, lines.size());
  if (first >= last) return;
  scratch_.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last));
  context->setFrameColor(color);
  context->drawLines(scratch_);
}

void SoundfileView::draw_columns(ui::CDrawContext* context, size_t first, size_t last, int peak, int amp,
                                 int noise, double hairline) {
  // Peaks are drawn at hairline width and the two tracks at twice that width; noisiness goes last,
  // so it lies on top.
  context->setLineWidth(hairline);
  draw_lines(context, peakLines, first, last, palette[peak]);
  context->setLineWidth(2 * hairline);
  draw_lines(context, ampLines, first, last, palette[amp]);
  draw_lines(context, noiseLines, first, last, palette[noise]);
}

void SoundfileView::drawRect(ui::CDrawContext* context, const ui::CRect& dirty) {
  const ui::CRect& r = getViewSize();
  // A strip (the play position's) is drawn as in a whole redraw, so that no pixel along its
  // edges differs from what a whole redraw would leave there.
  ui::CRect clip;
  std::optional<ui::CDrawContext::WholeRedraw> whole;
  // The WholeRedraw lives until drawRect returns, and is set up only for a ready sound whose clip
  // leaves part of the view out.
  if (ready(pack) && !context->getClipRect(clip).rectInside(r)) whole.emplace(*context, r);
  if (!ready(pack)) {
    context->setFont(font_);
    context->setFontColor(palette[TEXT]);
    // A missing sound's name takes the place of the drop hint.
    const std::string hint = missing_.empty() ? std::string(DROP_HINT) : missing_text(missing_);
    context->drawString(hint, ui::CPoint(r.left + 8, r.bottom - 8), true);
  } else {
    // The caches are built on the first draw after a new pack arrives.
    if (peakLines.empty()) build_caches();
    const double F = static_cast<double>(pack->framecount);
    const double W = activeWidth();
    const auto nA = static_cast<int64_t>(peakLines.size());
    const auto column = [&](double frame) { return F > 0 ? frame * W / F : 0.0; };
    // Frames map to columns across W: with 88200 frames and W 441, a start of 22050 is column
    // 110.25, so S is 110.
    const auto S = static_cast<int64_t>(std::clamp(column(static_cast<double>(start_value())), 0.0, static_cast<double>(nA)));
    // E is never below S, so a reversed selection draws as an empty selected band at S.
    const auto E = static_cast<int64_t>(
        std::clamp(column(static_cast<double>(end_value())), static_cast<double>(S), static_cast<double>(nA)));
    const double hairline = context->getHairlineSize();
    // The segments to draw: those of the dirty columns and the neighbours that reach into them.
    // (Counted from the left: a short sound has fewer columns than the view.)
    const int64_t c0 = std::max<int64_t>(static_cast<int64_t>(std::floor(dirty.left - r.left)) - SEGMENT_REACH, 0);
    const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(dirty.right - r.left)) + SEGMENT_REACH, nA);
    const auto at = [](int64_t c) { return static_cast<size_t>(std::max<int64_t>(c, 0)); };

    // The outside background is skipped when the selection covers the whole active width.
    if (!(S == 0 && static_cast<double>(E) == W)) {
      if (c0 < S) {
        context->setFillColor(palette[OUTSIDE_BACK]);
        context->drawRect(ui::CRect(r.left, r.top, r.left + static_cast<double>(S), r.bottom), ui::kDrawFilled);
        draw_columns(context, at(c0), at(S), PEAK_OUTSIDE, AMP_OUTSIDE, NOISE_OUTSIDE, hairline);
      }
      // This fill reaches r.right, so it also covers the columns that a short sound leaves unused.
      if (c1 > E) {
        context->setFillColor(palette[OUTSIDE_BACK]);
        context->drawRect(ui::CRect(r.left + static_cast<double>(E), r.top, r.right, r.bottom), ui::kDrawFilled);
        draw_columns(context, at(E), at(c1), PEAK_OUTSIDE, AMP_OUTSIDE, NOISE_OUTSIDE, hairline);
      }
    }
    context->setFillColor(palette[SELECTED_BACK]);
    context->drawRect(ui::CRect(r.left + static_cast<double>(S), r.top, r.left + static_cast<double>(E), r.bottom),
                      ui::kDrawFilled);
    // Inside colours apply only where [S, E) meets the dirty segments.
    draw_columns(context, at(std::max(S, c0)), at(std::min(E, c1)), PEAK_INSIDE, AMP_INSIDE, NOISE_INSIDE,
                 hairline);

    // Column 0 means no play position is shown; a new pack resets it to 0.
    if (play_column_ > 0 && W > 0) {
      const double x = std::trunc(r.left + play_column_);
      context->setFillColor(palette[PLAY_LINE]);
      context->drawRect(ui::CRect(x, r.top, x + 1, r.bottom), ui::kDrawFilled);
      // At the very end of the sound the line has no segment of its own: the last one lights.
      const auto index = std::min(static_cast<int64_t>(static_cast<double>(nA) * play_column_ / W), nA - 1);
      draw_columns(context, at(index), at(index + 1), PEAK_PLAY, AMP_PLAY, NOISE_PLAY, hairline);
    }

    context->setFont(small_font_);
    context->setFontColor(palette[TEXT]);
    context->drawString(summary(), ui::CPoint(r.left + 4, r.bottom - 4), true);
  }
  context->setLineWidth(1);
  context->setFrameColor(palette[FRAME]);
  // The frame is stroked in both cases, over everything else.
  context->drawRect(r, ui::kDrawStroked);
  setDirty(false);
}

std::string SoundfileView::summary() const {
  if (!ready(pack)) return {};
  const double F = static_cast<double>(pack->framecount);
  const double W = activeWidth();
  const double rate = pack->format.samplerate;
  const auto nA = std::trunc(W);
  // S and E are truncated as in drawRect, so the seconds shown match the drawn columns.
  const double S = std::trunc(std::clamp(F > 0 ? static_cast<double>(start_value()) * W / F : 0.0, 0.0, nA));
  const double E = std::trunc(std::clamp(F > 0 ? static_cast<double>(end_value()) * W / F : 0.0, S, nA));
  // Seconds per column: 88200 frames at 44100 Hz over W 400 give 0.005 s, so column 100 shows
  // 0.50.
  const double seconds = W > 0 && rate > 0 ? F / (W * rate) : 0;
  return sound_summary(pack->framecount, rate, S * seconds, E * seconds);
}

void SoundfileView::drawSoundPlayPos(double pos) {
  const double F = static_cast<double>(frames());
  const double w = activeWidth();
  if (F <= 0 || w <= 0) return;
  // pos is a frame, turned into a play column within 0 .. w; moves of 0.01 column or less are
  // ignored.
  const double f = std::clamp(pos * w / F, 0.0, w);
  if (std::fabs(f - play_column_) <= 0.01) return;
  const ui::CRect& r = getViewSize();
  // The pixel column of the line at play column c, as drawRect places it (trunc(left + c)),
  // relative to the view's left edge.
  const auto pixel = [&](double c) { return std::trunc(r.left + c) - r.left; };
  const double was = pixel(play_column_);
  const double now = pixel(f);
  play_column_ = f;
  // The old line and what it lit, and the new: one strip, or two when far apart.
  const auto strip = [&](double from, double to) {
    invalidRect(ui::CRect(r.left + from - PLAY_REACH_LEFT, r.top, r.left + to + 1 + PLAY_REACH_RIGHT, r.bottom));
  };
  const double lo = std::min(was, now), hi = std::max(was, now);
  // A play position that jumps far invalidates two narrow strips, not one wide one: from pixel 10
  // to 200 it repaints 7..12 and 197..202, not 7..202.
  if (hi - lo > MAX_PLAY_STRIP) {
    strip(lo, lo);
    strip(hi, hi);
  } else {
    strip(lo, hi);
  }
}

// --- mouse ---

void SoundfileView::set(int id, int64_t frame) { params().changeValue(id, static_cast<double>(frame), 0); }

void SoundfileView::begin_edit(int id) {
  // Edits are reported only while the view is attached to a frame.
  if (ui::CFrame* frame = getFrame()) frame->beginEdit(id);
}

void SoundfileView::end_edit(int id) {
  if (ui::CFrame* frame = getFrame()) frame->endEdit(id);
}

ui::CMouseEventResult SoundfileView::onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) {
  if (!synth) return ui::kMouseEventHandled;
  // A control, Apple or right-button click opens the chooser, as any click does while no sound is
  // ready.
  const bool menu_click = (buttons & (ui::kControl | ui::kApple)) || buttons.getButtonState() == ui::kRButton;
  if (!ready(pack) || menu_click) {
    openSound();
    return ui::kMouseEventHandled;
  }
  const ui::CRect& r = getViewSize();
  capture_.left = r.left;
  // The capture covers only the drawn columns, never past the view's right edge.
  capture_.right = std::min(r.left + activeWidth(), r.right);
  const double W = capture_.right - capture_.left;
  const double F = static_cast<double>(frames());
  const double s = std::trunc(static_cast<double>(start_value()) * W / F);
  const double e = std::trunc(static_cast<double>(end_value()) * W / F);

  capture_.buttons = buttons;
  const double c = std::clamp(where.x, capture_.left, capture_.right) - capture_.left;
  capture_.startColumn = capture_.column = c;
  // Shift moves both edges together, so both are opened for editing; mode bit 1 stands for start
  // and bit 2 for end.
  if (buttons & ui::kShift) {
    capture_.mode = 3;
    begin_edit(startId);
    begin_edit(endId);
  } else {
    bool end;
    // The nearer edge is taken, ties going to the end: with s 100 and e 200, a click at 150 drags
    // the end.
    if (s <= e) {
      end = c <= s ? false : c >= e ? true : (e - c) <= (c - s);
    } else {
      end = c <= e ? true : c >= s ? false : (c - e) < (s - c);
    }
    capture_.mode = end ? 2 : 1;
    begin_edit(end ? endId : startId);
  }
  // The click frame and edges are saved before the first move, because Shift moves are measured
  // from them and a cancel restores them.
  capture_.clickFrame = frame_at(where.x, capture_.left, capture_.right, frames());
  capture_.savedStart = start_value();
  capture_.savedEnd = end_value();
  // The click itself moves the chosen edge at once.
  onMouseMoved(where, buttons);
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult SoundfileView::onMouseMoved(ui::CPoint& where, const ui::CButtonState&) {
  if (capture_.mode == 0 || !ready(pack)) return ui::kMouseEventHandled;
  const int64_t F = frames();
  const int64_t x = frame_at(where.x, capture_.left, capture_.right, F);
  capture_.column = std::clamp(where.x, capture_.left, capture_.right) - capture_.left;
  const SoundSelection now{start_value(), end_value()};
  switch (capture_.mode) {
    case 1: {
      const SoundSelection s = drag_start(now, x, F);
      // The pushed edge is set only when drag_start moved it.
      if (s.end != now.end) set(endId, s.end);
      set(startId, s.start);
      break;
    }
    case 2: {
      const SoundSelection s = drag_end(now, x, F);
      if (s.start != now.start) set(startId, s.start);
      set(endId, s.end);
      break;
    }
    default: {
      // The move starts from the values saved at the click, not the current ones, so successive
      // moves don't add up.
      const SoundSelection s = shift_move({capture_.savedStart, capture_.savedEnd}, capture_.clickFrame, x, F);
      set(startId, s.start);
      set(endId, s.end);
      break;
    }
  }
  invalid();
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult SoundfileView::onMouseUp(ui::CPoint&, const ui::CButtonState&) {
  // The mode bits close the same edits that onMouseDown opened: 1 the start, 2 the end, 3 both.
  if (capture_.mode & 1) end_edit(startId);
  if (capture_.mode & 2) end_edit(endId);
  capture_.reset();
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult SoundfileView::onMouseCancel() {
  if (capture_.mode != 0 && synth) {
    set(startId, capture_.savedStart);
    set(endId, capture_.savedEnd);
    if (capture_.mode & 1) end_edit(startId);
    if (capture_.mode & 2) end_edit(endId);
    invalid();
  }
  capture_.reset();
  return ui::kMouseEventHandled;
}

// --- opening sounds ---

void SoundfileView::loadSound(const std::string& path) {
  if (!synth) return;
  try {
    // A failure thrown by the load shows as error text on the info line.
    synth->load_soundfile(path, receiver);
  } catch (const std::exception& e) {
    vimble::send_text(receiver, std::string("Error opening file - ") + e.what(), vimble::ERROR_TEXT_COLOR);
  }
}

void SoundfileView::openSound() {
  if (!chooser_) return;
  chooser_(ready(pack) || missing_.empty() ? "Open a soundfile" : "Locate the missing soundfile", [this](const std::string& path) { soundChosen(path); });
}

void SoundfileView::soundChosen(const std::string& path) {
  if (!synth) return;
  // With a sound ready or nothing missing, the chosen path opens a new sound; otherwise it locates
  // missing_.
  if (ready(pack) || missing_.empty()) {
    loadSound(path);
    return;
  }
  try {
    synth->locate_sound(missing_, path, receiver);
  } catch (const std::exception& e) {
    vimble::send_text(receiver, std::string("Error opening file - ") + e.what(), vimble::ERROR_TEXT_COLOR);
  }
}

void SoundfileView::setMissing(const std::wstring& name) {
  if (name == missing_) return;
  missing_ = name;
  // A redraw is needed only while the hint showing the missing name is visible.
  if (!ready(pack)) invalid();
}

ui::DragOperation SoundfileView::onDragEnter(ui::DragEventData) {
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorCopy);
  return ui::DragOperation::Copy;
}

ui::DragOperation SoundfileView::onDragMove(ui::DragEventData) { return ui::DragOperation::Copy; }

void SoundfileView::onDragLeave(ui::DragEventData) {
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorDefault);
}

bool SoundfileView::onDrop(ui::DragEventData data) {
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorDefault);
  // Only the first item is read, and only if it is a file path; its bytes are taken as size
  // characters, with no terminator needed.
  if (!data.drag || data.drag->getCount() == 0) return false;
  const void* bytes = nullptr;
  ui::IDataPackage::Type type;
  const uint32_t size = data.drag->getData(0, bytes, type);
  if (type != ui::IDataPackage::kFilePath || !bytes) return false;
  soundChosen(std::string(static_cast<const char*>(bytes), size));
  return true;
}

}  // namespace korvel::gui

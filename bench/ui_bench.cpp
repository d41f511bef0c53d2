// The view toolkit's drawing: a full redraw of an editor-sized frame of knobs, sliders and text,
// one knob turned, and an idle with nothing to draw.
#include <benchmark/benchmark.h>

#include <numbers>
#include <string>

#include "ui/frame.h"
#include "ui/knob.h"
#include "ui/slider.h"
#include "ui/text_button.h"

namespace {

using namespace ui;

constexpr int WIDTH = 1040, HEIGHT = 573;

// About what the instrument's window holds: 48 knobs with coronas, 24 sliders and 96 text lines.
struct Editor {
  Editor() {
    frame = new CFrame(CRect(0, 0, WIDTH, HEIGHT), nullptr);
    frame->setBackgroundColor(CColor(30, 34, 40));
    frame->openOffscreen();
    for (int i = 0; i < 48; ++i) {
      const CCoord x = 16 + (i % 12) * 84, y = 16 + (i / 12) * 130;
      auto* knob = new CKnob(CRect(x, y, x + 60, y + 60), nullptr, i);
      knob->setStartAngle(static_cast<float>(2 * std::numbers::pi / 3));
      knob->setRangeAngle(static_cast<float>(5 * std::numbers::pi / 3));
      knob->setCoronaInset(4);
      knob->setHandleLineWidth(3);
      knob->setCoronaColor(CColor(220, 160, 60));
      knob->setValue(static_cast<float>(i % 10) / 10.f);
      frame->addView(knob);
      if (i == 0) first_knob = knob;
      auto* label = new CTextButton(CRect(x, y + 60, x + 80, y + 76), nullptr, -1, "rate 12.5 / s");
      frame->addView(label);
      auto* value = new CTextButton(CRect(x, y + 78, x + 80, y + 94), nullptr, -1, "-12.00 semi");
      frame->addView(value);
    }
    for (int i = 0; i < 24; ++i) {
      const CCoord x = 16 + (i % 12) * 84, y = 508 + (i / 12) * 26;
      auto* slider = new CSlider(CRect(x, y, x + 80, y + 14), nullptr, 100 + i, x, x + 80);
      slider->setValue(static_cast<float>(i % 7) / 7.f);
      frame->addView(slider);
    }
  }
  ~Editor() { frame->forget(); }

  CFrame* frame;
  CKnob* first_knob = nullptr;
};

void BM_FullRedraw(benchmark::State& state) {
  Editor editor;
  editor.frame->idle();
  for (auto _ : state) {
    editor.frame->invalid();
    editor.frame->idle();
  }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_OneKnobTurned(benchmark::State& state) {
  Editor editor;
  editor.frame->idle();
  float value = 0;
  for (auto _ : state) {
    value = value >= 1.f ? 0.f : value + 0.01f;
    editor.first_knob->setValue(value);
    editor.frame->idle();
  }
}
BENCHMARK(BM_OneKnobTurned)->Unit(benchmark::kMicrosecond);

// Nothing dirty: idle walks the tree and draws nothing (rects_drawn stays 0).
void BM_IdleNothingDirty(benchmark::State& state) {
  Editor editor;
  editor.frame->idle();
  const uint64_t drawn = editor.frame->getDrawCount();
  for (auto _ : state) editor.frame->idle();
  state.counters["rects_drawn"] = static_cast<double>(editor.frame->getDrawCount() - drawn);
}
BENCHMARK(BM_IdleNothingDirty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

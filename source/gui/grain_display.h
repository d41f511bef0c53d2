// The small view that sketches the grain stream (grain_sketch.h) and prints the density into
// the footer below it.
//
//   auto* display = new CGrainDisplay(rect, densitycolors);
//   display->setSynthParams(&synth.params);
//   display->receiver = footer;
//   ...
//   display->update(frame->getTicks());   // editor idle: at most every 100 ms
//
// Editor thread only.
#pragma once

#include <cstdint>

#include "gui/color.h"
#include "gui/grain_sketch.h"
#include "gui/interfaces.h"
#include "ui/view.h"

namespace korvel::gui {

class CGrainDisplay : public ui::CView, public ITextSender {
 public:
  // colors: at least five; 1 frame, 2 and 3 the strokes mixed by density, 4 mixed in when dense.
  CGrainDisplay(const ui::CRect& size, const CColor* colors);

  void setSynthParams(vimble::SynthParams* p) { sketch_.set_params(p); }

  // Editor idle, with the time in ms: sends the density text when it changed and asks for a
  // redraw, unless less than updateInterval passed since the last update or draw.
  virtual void update(uint32_t ticks);
  virtual void setFrameWidth(const double& w) { frameWidth = w; }
  virtual void drawStyleChanged() { invalid(); }

  void draw(ui::CDrawContext* context) override;

  CColor palette[5];
  double frameWidth = 1.0;
  uint32_t lastTicks = 0;
  float updateInterval = 100;
  bool drawing = false;

 private:
  GrainSketch sketch_;
};

}  // namespace korvel::gui

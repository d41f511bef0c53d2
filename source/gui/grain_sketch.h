// The rough sketch of the grain stream: one slanted stroke per grain, spaced by the grain rate,
// as long as the density, as high as the pitch, slanted by the glissando, each jittered by the
// live output of the parameters' controllers.
//
//   GrainSketch sketch;
//   sketch.set_params(&synth.params);
//   const auto& strokes = sketch.draw({0, 0, 60, 45}, 1.0);   // a 60 x 45 view, frame width 1
//   std::string text;
//   if (sketch.density_text(text)) footer.setText(text);
//
// The sketch is an illustration: it evaluates the controllers itself, on the editor thread, on
// copies of their records (own LFO phases, Random draws from the editor thread's generator), so
// the audio thread's controller states and random sequence are never touched.
#pragma once

#include <string>
#include <vector>

#include "synth/params/scaling.h"
#include "synth/params/synth_params.h"

namespace korvel::gui {

class GrainSketch {
 public:
  // One parameter's modulation as the sketch sees it.
  struct ControlUser {
    void set_param(const vimble::Param* p);
    // The summed present output of the two controllers (amounts included); 0 without any.
    double operator()();

    const vimble::Controller* first = nullptr;
    const vimble::Controller* second = nullptr;
    const vimble::Param* param = nullptr;
    double firstPhase = 0;  // the sketch's own LFO phases
    double secondPhase = 0;
    vimble::SynthParams* params = nullptr;

   private:
    double evaluate(const vimble::Controller& record, double& phase) const;
  };

  struct Bounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
  };
  struct Stroke {
    double x0, y0, x1, y1;
  };
  struct Picture {
    double line_width = 1;
    double band_mix = 0;    // colour 2 towards colour 3 (the stroke colour by density)
    double bright_mix = 0;  // then towards colour 4 (denser streams are brighter)
    std::vector<Stroke> strokes;
  };

  // The parameters grain.rate, grain.length, grain.freq and grain.gliss, in this order.
  static constexpr int PARAM_IDS[4] = {4, 5, 7, 8};
  // A pitch of 0 has no finite place; it draws as the lowest pitch the sketch can show.
  static constexpr double LOWEST_PITCH = 1e-3;

  void set_params(vimble::SynthParams* p);
  bool has_params() const { return params_ != nullptr; }

  // Editor thread: the strokes for a view of bounds whose frame is frame_width wide. Empty
  // without parameters.
  const Picture& draw(Bounds bounds, double frame_width);

  // Editor thread: the density text ("density 1.00") when the density has changed enough since
  // the last text (a hundredth above 1, a thousandth at or below); false otherwise.
  bool density_text(std::string& text);
  // The rounded density that decides whether the text changes.
  static int density_key(double density);

 private:
  vimble::SynthParams* params_ = nullptr;
  ControlUser users_[4];
  Picture picture_;
  int shown_key_ = 0;
  SingleFormatString density_format_{"density %.*f", 1};
};

}  // namespace korvel::gui

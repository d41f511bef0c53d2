// The sketch of the grain stream.
#include "gui/grain_sketch.h"

#include <algorithm>
#include <cmath>

namespace korvel::gui {

using vimble::Controller;
using vimble::ParamControl;

void GrainSketch::ControlUser::set_param(const vimble::Param* p) {
  param = p;
  params = p ? p->owner : nullptr;
  first = p ? p->control(0) : nullptr;
  second = p ? p->control(1) : nullptr;
  // When only the second slot is set, it moves into first, so a lone controller always sits in
  // first.
  if (!first && second) std::swap(first, second);
}

double GrainSketch::ControlUser::evaluate(const Controller& record, double& phase) const {
  // A copy: the type cannot change half-way, and the source's state stays the engine's.
  Controller copy = record;
  switch (static_cast<int>(copy.type)) {
    case ParamControl::CT_None: return 0;
    case ParamControl::CT_LFO: {
      // The sketch's LFO runs on its own clock: 0.05 of a second per stroke.
      const double next = phase + 0.05 * copy.par3().current;
      // Keeps the phase in [0, 1). A non-finite step, such as one from an infinite third
      // parameter, restarts it at 0.
      phase = std::isfinite(next) ? next - std::floor(next) : 0;
      // controller_value gets a local copy, so nothing it does to its argument reaches the stored
      // phase.
      double state = phase;
      return params->controller_value(copy, state);
    }
    default: return params->controller_value(copy);
  }
}

double GrainSketch::ControlUser::operator()() {
  if (!params) return 0;
  double value = 0;
  // Each call advances the LFO phases once, so one call stands for one stroke.
  if (first) value += evaluate(*first, firstPhase);
  if (second) value += evaluate(*second, secondPhase);
  return std::isfinite(value) ? value : 0;
}

void GrainSketch::set_params(vimble::SynthParams* p) {
  params_ = p;
  // A null p clears every user, and each user then returns 0.
  for (int i = 0; i < 4; ++i) users_[i].set_param(p ? &p->params[PARAM_IDS[i]] : nullptr);
}

const GrainSketch::Picture& GrainSketch::draw(Bounds r, double fw) {
  picture_.strokes.clear();
  if (!params_) return picture_;
  const double D = params_->density;
  const double R = params_->params[4].current;
  const double f = params_->params[7].current;
  const double g = params_->params[8].current;
  auto& [rate, length, pitch, gliss] = users_;

  // Stroke width grows with the fourth root of the density, clamped to 0.5 to 3: a density of 16
  // gives 2.
  picture_.line_width = std::clamp(std::pow(std::max(D, 0.0), 0.25), 0.5, 3.0);
  // Pitch: 1 + semitones from 1 up, a frequency ratio below 1; the sign (reversed) is ignored.
  const double a = std::max(std::fabs(f), LOWEST_PITCH);
  // Pitches above 1 move strokes up from the middle and lower pitches move them down: a = 3 gives
  // p = 0.6, a = 0.5 gives p = -0.6.
  const double p = a > 1 ? 0.2 * a : -0.3 / a;
  const double q = std::cbrt(g);
  const double w = r.right - r.left - 2 * fw - 1;
  const double h = r.bottom - r.top - 2 * fw - 1;
  // Stroke count: a rate of 25 gives 3 * 5 = 15, and adding 0.5 rounds it to 16. The count is
  // never more than the inner width.
  const double n = std::round(std::clamp(3 * std::sqrt(std::max(R, 0.0)), 1.0, std::max(w, 1.0)) + 0.5);
  const double z = D > 1 ? 1 / std::cbrt(D) : 1;
  picture_.band_mix = std::min(1.0, 0.3 * D);
  picture_.bright_mix = std::min(1.0, 0.03 * D);
  // Written with ! so that a NaN count or size also stops here with no strokes.
  if (!(n > 0) || !(w > 0) || !(h > 0)) return picture_;

  const double y0 = r.top + fw + 1;
  const double mid = y0 + h / 2;
  const double step = w / n;
  const double len_scale = D * step * z;
  const double x_end = r.left + fw + w;
  double x = r.left + fw + 1;
  for (int i = 1; i <= static_cast<int>(n); ++i) {
    // The users are read in the order length, pitch, gliss, rate, each once per stroke.
    const double lm = length();
    const double fm = pitch();
    const double gm = gliss();
    const double ya = std::clamp(mid + h * (-p - 0.1 * h * fm) / 12, y0 + 2, y0 + h - 2);
    const double yb = std::clamp(ya + h * (-q - 0.1 * h * gm) / 12, y0, y0 + h);
    const double len = len_scale * (1 + lm);
    picture_.strokes.push_back({x, ya, x + std::max(0.3, len), yb});
    // Rate modulation stretches or shrinks the gap to the next stroke. The loop ends early once
    // the next start plus 0.3 of the length passes the right edge.
    x += step * (1 + rate());
    if (x + 0.3 * len > x_end) break;
  }
  return picture_;
}

int GrainSketch::density_key(double density) {
  const float d = static_cast<float>(density);
  // Above 1 the key counts hundredths, otherwise thousandths: 2.346 gives 235, 0.5 gives 500.
  return static_cast<int>(std::lround(std::fabs(d) > 1 ? 100.0 * d : 1000.0 * d));
}

bool GrainSketch::density_text(std::string& text) {
  if (!params_) return false;
  const double D = params_->density;
  const int key = density_key(D);
  if (key == shown_key_) return false;
  // The key is stored before formatting, so each change yields exactly one text.
  shown_key_ = key;
  char buffer[64];
  density_format_.print(buffer, D);
  text = buffer;
  return true;
}

}  // namespace korvel::gui

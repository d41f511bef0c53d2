// What the points of the envelope editors mean: the note envelopes' delta, level and curve
// parameters, and the grain envelope's attack and decay; the constraints of their drags.
//
//   ADSR_BreakpointsListener adsr1(params, 25);   // points of "adsr1.points.*"
//   BreakpointLine& view = ...;                    // 5 points
//   adsr1.view = &view;
//   view.constraint = ADSR_Constraints;
//   params.addListener(&adsr1);
//
// Point k of a note envelope owns the parameters first + 3k (delta, ms), + 1 (level 0..1) and + 2
// (curve). On the view x = cbrt(ms / 100000) along the time axis: point 2 sits the decay after
// point 1, point 3 the release before the end, point 4 at the end at point 0's level.
// Editor thread only: the editor registers the listeners through its relay of store
// notifications (listener_relay.h), which calls synthParamsUpdated on the editor thread.
#pragma once

#include <memory>
#include <string>

#include "gui/breakpoint_line.h"
#include "synth/params/scaling.h"
#include "synth/params/synth_params.h"

namespace korvel::gui {

// Pins the ends (x = 0 and x = 1, both at one level) and moves points 2 and 3 (the sustain) at
// one level. Always true.
bool ADSR_Constraints(BreakpointLine& view, NormalPoint& p, size_t index);
// The grain envelope: its end points cannot be grabbed, its inner points stay at the top.
bool AD_Constraints(BreakpointLine& view, NormalPoint& p, size_t index);

class ADSR_BreakpointsListener : public CBreakpointsListener, public vimble::ISynthParamListener {
 public:
  // first_id: 25 for the first envelope, 40 for the second. Scalings default to cubic
  // 0..100000 ms for times and linear 0..1 for levels.
  ADSR_BreakpointsListener(vimble::SynthParams& params, int first_id,
                           std::unique_ptr<Scaling> time_scaling = nullptr,
                           std::unique_ptr<Scaling> level_scaling = nullptr);

  void valueChanged(BreakpointLine& view, int point) override;
  double getTimedelta(int point) const override;
  double getValue(int point) const override;
  std::string printParam(size_t point) const override;

  int param_id() const override { return first_id_; }
  void synthParamsUpdated(int) override { update_points(); }
  // The view's points from the parameters' targets.
  void update_points();

  BreakpointLine* view = nullptr;

 private:
  vimble::Param& delta(int point) const;
  vimble::Param& level(int point) const;

  vimble::SynthParams& params_;
  int first_id_;
  std::unique_ptr<Scaling> time_scaling_;
  std::unique_ptr<Scaling> level_scaling_;
};

class AD_BreakpointsListener : public CBreakpointsListener, public vimble::ISynthParamListener {
 public:
  // Points (0, 0), (attack, 1), (1 - decay, 1), (1, 0) of "grain.attack" and "grain.decay",
  // shares of the grain (linear 0..1 by default).
  explicit AD_BreakpointsListener(vimble::SynthParams& params,
                                  std::unique_ptr<Scaling> time_scaling = nullptr,
                                  std::unique_ptr<Scaling> level_scaling = nullptr);

  void valueChanged(BreakpointLine& view, int point) override;
  double getTimedelta(int point) const override;
  double getValue(int point) const override;
  std::string printParam(size_t point) const override;

  int param_id() const override { return ATTACK_ID; }
  void synthParamsUpdated(int) override { update_points(); }
  void update_points();

  BreakpointLine* view = nullptr;

  static constexpr int ATTACK_ID = 9;
  static constexpr int DECAY_ID = 10;

 private:
  vimble::SynthParams& params_;
  std::unique_ptr<Scaling> time_scaling_;
  std::unique_ptr<Scaling> level_scaling_;
};

}  // namespace korvel::gui

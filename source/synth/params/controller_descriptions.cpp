// Controller descriptions and the controller bridge.
#include "synth/params/controller_descriptions.h"

#include <array>
#include <cassert>

#include "synth/params/synth_params.h"

namespace korvel::vimble {

namespace {

using PI = ParamInfo;
using Descriptions = std::array<std::array<ScalingInfo, 4>, ParamControl::NUM_TYPES>;

// Placeholder for a sub-value the type does not use. Its max is 1, so it still gets a cubic
// scaling object, and its sub-value converts like any 0..1 cubic value.
const ScalingInfo UNUSED{0, 0, 1, PI::ST_Cubic};
// Because min is negative, make_scaling turns this linear range into a BipolarScaling(1) covering
// -1..1.
const ScalingInfo BIPOLAR_AMOUNT{0.5, -1, 1, PI::ST_Linear};

// Per type: amount, x, y, par3.
const Descriptions& Contr_Defs() {
  // Built once, on the first call; the C++ rules for function-local statics make that first build
  // happen only once across threads. Rows follow the type order named in the trailing comments, so
  // row t is type t. Copies of UNUSED and BIPOLAR_AMOUNT share one scaling object through their
  // shared_ptr.
  static const Descriptions defs = {{
      {UNUSED, UNUSED, UNUSED, UNUSED},  // CT_None
      {ScalingInfo{0.5, 0, 1, PI::ST_Absolute}, ScalingInfo{0, 0, 1, PI::ST_Linear},  // CT_Random
       ScalingInfo{0.5, 0, 1, PI::ST_Inverse}, UNUSED},
      {BIPOLAR_AMOUNT, ScalingInfo{0, -3000, 3000, PI::ST_Cubic},  // CT_AmpNoise
       ScalingInfo{0.5, 0, 1, PI::ST_Inverse}, UNUSED},
      {ScalingInfo{0.5, 0, 1, PI::ST_Absolute}, ScalingInfo{0, -1, 1, PI::ST_Linear},  // CT_LFO
       ScalingInfo{0, 0, 1, PI::ST_Inverse}, ScalingInfo{1, 0, 100, PI::ST_Cubic}},
      {BIPOLAR_AMOUNT, ScalingInfo{0, 0, 1, PI::ST_Cubic}, ScalingInfo{0, 0, 1, PI::ST_Cubic},
       UNUSED},  // CT_MIDI
      {BIPOLAR_AMOUNT, ScalingInfo{0.5, 0, 1, PI::ST_Linear}, UNUSED, UNUSED},  // CT_ADSR
      {BIPOLAR_AMOUNT, ScalingInfo{0, 0, 0, PI::ST_None}, UNUSED, UNUSED},      // CT_Inner1
      {BIPOLAR_AMOUNT, ScalingInfo{0, 0, 0, PI::ST_None}, UNUSED, UNUSED},      // CT_Inner2
      {BIPOLAR_AMOUNT, ScalingInfo{0, 0, 0, PI::ST_None}, UNUSED, UNUSED},      // CT_Inner3
  }};
  return defs;
}

}  // namespace

// A description without a scaling passes n through unchanged. The CT_Inner x entries {0, 0, 0,
// ST_None} are such descriptions: they get no scaling object because min and max are both 0.
double description_to_scaled(const ScalingInfo& d, double n) {
  return d.scaling ? d.scaling->normal_to_scaled(n) : n;
}

double description_to_normal(const ScalingInfo& d, double s) {
  return d.scaling ? d.scaling->scaled_to_normal(s) : s;
}

const ScalingInfo& ControllerBridge::getControlInfo(ParamControl::Type t, ParamControl::SubIndex j) {
  assert(static_cast<unsigned>(t) < ParamControl::NUM_TYPES && j >= ParamControl::SI_Amount &&
         j <= ParamControl::SI_Par3);
  // The row is the type and the column is the sub-value counted from SI_Amount. For example,
  // (CT_LFO, SI_Par3) gives row 3, column 3, the {1, 0, 100, Cubic} frequency range.
  return Contr_Defs()[t][j - ParamControl::SI_Amount];
}

// Fills only the working copy: type, amount, then x, y and par3 through SI_X + 0..2. The live
// record is untouched until send_to_synth. For CT_LFO this gives amount 0.5 and params {0, 0, 1}.
void ControllerBridge::set_controller_defaults(ParamControl::Type t, ControllerBridge& b) {
  b.control_patch.type = t;
  b.control_patch.amount = getControlInfo(t, ParamControl::SI_Amount).defaults.value;
  for (int i = 0; i < 3; ++i)
    b.control_patch.params[i] =
        getControlInfo(t, static_cast<ParamControl::SubIndex>(ParamControl::SI_X + i)).defaults.value;
}

// The working copy is left as default-constructed; call read_from_synth or set_controller_defaults
// before reading it.
ControllerBridge::ControllerBridge(Param* param, int slot)
    : control(param->pushed_control(static_cast<size_t>(slot), 0)) {}

ControllerBridge::ControllerBridge(const ControllerBridge& other) : control(other.control) {}

// j is a SubIndex value (SI_Amount..SI_Par3), not the 0-based index used by param().
const Scaling* ControllerBridge::scaling(int j) const {
  return getControlInfo(static_cast<ParamControl::Type>(control_patch.type),
                        static_cast<ParamControl::SubIndex>(j))
      .scaling.get();
}

// Reads the live record's target, not the working copy, but converts it with the working copy's
// type.
double ControllerBridge::amount() const {
  return description_to_normal(
      getControlInfo(static_cast<ParamControl::Type>(control_patch.type), ParamControl::SI_Amount),
      control->amount.target);
}

// The working copy is not compared with the live targets here: automation and program changes
// move those on other threads, and the editor refreshes its copies from them by its next idle, so
// a view may rightly read a copy a moment older than the record.
double ControllerBridge::param_raw(unsigned i) const {
  return control_patch.params[i];
}

// i is 0..2 for x, y and par3. The stored scaled value is turned back into 0..1 with that
// sub-value's description.
double ControllerBridge::param(unsigned i) const {
  return description_to_normal(
      getControlInfo(static_cast<ParamControl::Type>(control_patch.type),
                     static_cast<ParamControl::SubIndex>(ParamControl::SI_X + i)),
      param_raw(i));
}

// The working copy is updated first, so param_raw and later reads see the new value while the live
// record glides towards it.
void ControllerBridge::set_amount(double n) {
  control_patch.amount = description_to_scaled(
      getControlInfo(static_cast<ParamControl::Type>(control_patch.type), ParamControl::SI_Amount), n);
  control->base_param->assign(control->amount, control_patch.amount);
}

void ControllerBridge::set_param(unsigned i, double n) {
  control_patch.params[i] = description_to_scaled(
      getControlInfo(static_cast<ParamControl::Type>(control_patch.type),
                     static_cast<ParamControl::SubIndex>(ParamControl::SI_X + i)),
      n);
  control->base_param->assign(control->params[i], control_patch.params[i]);
}

// Copies targets, the values being glided to, rather than the values currently sounding.
void ControllerBridge::read_from_synth() {
  control_patch.type = control->type;
  control_patch.amount = control->amount.target;
  for (int i = 0; i < 3; ++i) control_patch.params[i] = control->params[i].target;
}

// Hands the whole working copy, type included, to the slot this bridge points at.
void ControllerBridge::send_to_synth() {
  control->base_param->apply_control_patch(static_cast<size_t>(control->control_index),
                                           control_patch, -1);
}

}  // namespace korvel::vimble

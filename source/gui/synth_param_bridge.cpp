// Bridges between one control and one parameter of the store.
#include "gui/synth_param_bridge.h"

#include <algorithm>

#include "gui/keyboard_numeric_value.h"
#include "synth/params/param_info.h"

namespace korvel::vimble {

// The group of the parameter's info decides which store notifications reach this bridge.
GuiSynthParamBridge::GuiSynthParamBridge(SynthParams* params, int id, Scaling* scaling)
    : params_(params), id_(id), scaling_(scaling) {
  listen_groups = ParamInfo::getParamInfo(id).group;
}

void GuiSynthParamBridge::valueChanged(CControl* control) {
  if (!params_) return;
  // The control's 0..1 goes through the scaling into the parameter's units; without a scaling it
  // is passed on as it is.
  params_->changeValue(id_, to_scaled(control->getValue()), params_->changerate());
}

void GuiSynthParamBridge::synthParamsUpdated(int) {
  // This runs the other way from valueChanged: the store's normalised 0..1 value moves the
  // control, cast to the float the control holds.
  if (control) control->setValue(static_cast<float>(params_->getNormalValue(id_)));
}

GuiSynthOptionDisplay::GuiSynthOptionDisplay(SynthParams* params, int id, Scaling* scaling)
    : GuiSynthParamBridge(params, id, scaling) {}

void GuiSynthOptionDisplay::valueChanged(CControl* control) {
  if (!params_) return;
  // The control's value goes to the option unscaled, and the text is printed from the value the
  // store then holds, so it shows what the store kept.
  params_->set_option(id_, control->getValue());
  sendValueText(params_->get(id_).second);
}

void GuiSynthOptionDisplay::synthParamsUpdated(int) {
  if (control) control->setValue(static_cast<float>(params_->get(id_).second));
}

void GuiSynthOptionDisplay::setValueText(double key, const SingleFormatString& format) {
  texts_[key] = format;
}

const SingleFormatString* GuiSynthOptionDisplay::getValueText(double value) const {
  return texts_.find(value);
}

void GuiSynthOptionDisplay::sendValueText(double value) {
  if (!receiver) return;
  const SingleFormatString* format = getValueText(value);
  if (!format) return;
  char text[256];
  format->print(text, value);
  send_text(text);
}

GuiSynthParamDisplay::GuiSynthParamDisplay(SynthParams* params, int id, Scaling* scaling)
    : GuiSynthOptionDisplay(params, id, scaling) {}

void GuiSynthParamDisplay::valueChanged(CControl* control) {
  if (!params_) return;
  // The value is worked out once, so the text printed is the value sent to the store.
  const double v = to_scaled(control->getValue());
  params_->changeValue(id_, v, params_->changerate());
  sendValueText(v);
}

void GuiSynthParamDisplay::synthParamsUpdated(int) {
  if (!control) return;
  control->setValue(static_cast<float>(params_->getNormalValue(id_)));
  sendValueText(params_->get(id_).second);
}

int GuiSynthParamDisplay::onKeyDown(const gui::VstKeyCode& key, CControl*) {
  if (!params_) return NOT_A_VALUE_KEY;
  const double v = params_->get(id_).second;
  double n = gui::KeyboardNumericValue(key, v);
  // KeyboardNumericValue hands back the value unchanged for keys it does not handle, so an equal
  // result means the key was not for this value.
  if (n == v) return NOT_A_VALUE_KEY;
  if (scaling_) {
    const auto [min, max] = scaling_->getRange();
    // min and max are taken both ways because a range may run downward; a range of 10..-10 clamps
    // to -10..10. Without a scaling there is no clamp.
    n = std::clamp(n, std::min(min, max), std::max(min, max));
  }
  params_->changeValue(id_, n, params_->changerate());
  sendValueText(n);
  // The control and its text follow the new value at once; the code passed is not used by
  // synthParamsUpdated.
  synthParamsUpdated(listen_groups);
  return VALUE_CHANGED;
}

}  // namespace korvel::vimble

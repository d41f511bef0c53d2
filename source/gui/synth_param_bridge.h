// Bridges between one control and one parameter of the store: edits go from the control to the
// store, changes come back from the store to the control, and the value is printed as text.
//
//   auto* display = new GuiSynthParamDisplay(&synth.params, 4, SynthParams::getScaling(defaults));
//   display->setValueText(0, SingleFormatString("rate %.*f / s", 2));
//   display->control = knob;                  // knob->setListener(display)
//   display->receiver = footer;               // a CTextDisplay
//   synth.params.addListener(display);
//
// Everything runs on the editor's thread, except synthParamsUpdated, which the store calls on
// the thread that changed the value; it only moves the control and sets the receiver's text.
#pragma once

#include <memory>

#include "gui/interfaces.h"
#include "synth/params/scaling.h"
#include "synth/params/synth_params.h"
#include "ui/control.h"

namespace korvel::vimble {

using gui::CControl;

// Knob to parameter, in the parameter's units through the scaling.
class GuiSynthParamBridge : public ui::IControlListener, public ISynthParamListener {
 public:
  // The listener groups are the parameter's group; scaling (owned, may be null) converts the
  // control's 0..1 to the parameter's units.
  GuiSynthParamBridge(SynthParams* params, int id, Scaling* scaling);

  // The user moved the control: the parameter glides to its value at the store's change rate
  // (and the host hears of it). Nothing without a store.
  void valueChanged(CControl* control) override;
  int param_id() const override { return id_; }
  // The store changed the value: the control shows it (nothing without a control).
  void synthParamsUpdated(int code) override;

  const Scaling* scaling() const { return scaling_.get(); }
  SynthParams* params() const { return params_; }

  // The bound control, null until one is made; not owned.
  CControl* control = nullptr;

 protected:
  double to_scaled(double normal) const { return scaling_ ? scaling_->normal_to_scaled(normal) : normal; }

  SynthParams* params_;
  int id_;
  std::unique_ptr<Scaling> scaling_;
};

// On/off button to option, with a text per value.
class GuiSynthOptionDisplay : public GuiSynthParamBridge, public gui::ITextSender {
 public:
  GuiSynthOptionDisplay(SynthParams* params, int id, Scaling* scaling);

  // Sets the option (value and apply flag) and prints its text.
  void valueChanged(CControl* control) override;
  // The control shows the value itself, not a normalised one.
  void synthParamsUpdated(int code) override;

  // The text for values up to key (down to the next smaller key); one entry serves all values.
  virtual void setValueText(double key, const SingleFormatString& format);
  virtual const SingleFormatString* getValueText(double value) const;
  // Prints value with its format to the receiver in its default colour; nothing without a
  // receiver or a format.
  virtual void sendValueText(double value);

 protected:
  ValueTexts texts_;
};

// Knob to parameter with its value text and keyboard editing.
class GuiSynthParamDisplay : public GuiSynthOptionDisplay, public gui::IKeyboardHandler {
 public:
  GuiSynthParamDisplay(SynthParams* params, int id, Scaling* scaling);

  void valueChanged(CControl* control) override;
  void synthParamsUpdated(int code) override;
  // Arrows, page keys and digits (KeyboardNumericValue) change the value within the scaling's
  // range: 1. Other keys: 2, nothing changes.
  int onKeyDown(const gui::VstKeyCode& key, CControl* control) override;
};

}  // namespace korvel::vimble

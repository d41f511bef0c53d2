// The small choice beside a control that can follow the song's tempo: a pop-up menu bound to one
// tempo setting ("grain.rate.sync", "sound.sync", "delay.time.sync", "lfo.sync") that shows the
// setting's value text ("1/16", "8 beats", "sync off").
//
//   auto* choice = new CSyncChoice(rect, &bridge, GRAIN_RATE_SYNC_ID);   // bridge: SyncChoiceBridge
//   bridge.control = choice; relay.add(&bridge);
//
// Editor thread only; the store's changes arrive through the bridge at the editor's idle.
#pragma once

#include <string>

#include "gui/interfaces.h"
#include "synth/params/synth_params.h"
#include "ui/option_menu.h"

namespace korvel::gui {

class CSyncChoice : public ui::COptionMenu {
 public:
  // Entries for every value the setting offers (their tags are the values); tag = setting id.
  CSyncChoice(const ui::CRect& size, ui::IControlListener* listener, int id);
  // The setting's value the control shows (its entry checked).
  void show_value(double value);
  double shown_value() const { return value_; }
  // The value of the entry chosen last, or -1.
  int chosen_value() const;
  void draw(ui::CDrawContext* context) override;

 private:
  double value_ = 0;
};

// Between a CSyncChoice and its setting in the store: a choice sets the setting at once (the
// host hears of it), and the store's changes move the choice. Each new value is told on the
// receiver (the box's info line): "grains on the song's grid: 1/16".
class SyncChoiceBridge : public ui::IControlListener, public vimble::ISynthParamListener, public ITextSender {
 public:
  SyncChoiceBridge(vimble::SynthParams* params, int id);
  void valueChanged(ui::CControl* control) override;
  int param_id() const override { return id_; }
  void synthParamsUpdated(int code) override;

  CSyncChoice* control = nullptr;  // not owned

  // What the info line says of a value of the setting id.
  static std::string describe(int id, double value);

 private:
  void show(double value);

  vimble::SynthParams* params_;
  int id_;
};

}  // namespace korvel::gui

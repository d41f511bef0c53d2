// The choice of note value (or beats) beside a control that can follow the song's tempo.
#include "gui/sync_choice.h"

#include <cmath>

#include "gui/font_sizer.h"
#include "synth/params/note_values.h"
#include "ui/draw_context.h"
#include "ui/frame.h"

namespace korvel::gui {

namespace {

// The beats offered for the play position; the setting takes any whole number up to 64.
constexpr int BEAT_CHOICES[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

}  // namespace

CSyncChoice::CSyncChoice(const ui::CRect& size, ui::IControlListener* listener, int id)
    : COptionMenu(size, listener, id, kMultipleCheckStyle) {
  char text[32];
  const auto add = [&](int value) {
    vimble::print_sync_setting(text, sizeof text, id, value);
    addEntry(new ui::CMenuItem(value == 0 ? "sync off" : text, value));
  };
  add(0);
  if (id == vimble::SOUND_SYNC_ID) {
    for (int beats : BEAT_CHOICES) add(beats);
  } else if (id == vimble::LFO_SYNC_ID) {
    add(1);
  } else {
    for (int n = 1; n <= vimble::NUM_SYNC_NOTE_VALUES; ++n) add(n);
  }
  show_value(0);
}

void CSyncChoice::show_value(double value) {
  value_ = value;
  for (int32_t k = 0; k < getNbEntries(); ++k) checkEntry(k, getEntry(k)->getTag() == std::lround(value));
  invalid();
}

int CSyncChoice::chosen_value() const {
  const ui::CMenuItem* item = getLastItemMenu() == this ? getEntry(getLastResult()) : nullptr;
  return item ? item->getTag() : -1;
}

void CSyncChoice::draw(ui::CDrawContext* context) {
  // The setting's text, not the entry's: a value from the host may have no entry of its own.
  char text[32];
  if (!vimble::print_sync_setting(text, sizeof text, getTag(), value_)) text[0] = 0;
  const bool on = std::lround(value_) != 0;
  context->saveGlobalState();
  const ui::CRect r = getViewSize();
  context->setDrawMode(ui::kAntiAliasing | ui::kNonIntegralMode);
  context->setFillColor(on ? getHighlightColor() : getBackColor());
  context->setFrameColor(getHighlightColor());
  context->setLineWidth(1);
  context->drawRect(r, ui::kDrawFilledAndStroked);
  context->setFont(Fonts.small(1));
  context->setFontColor(on ? getBackColor() : getFontColor());
  const bool lfo = getTag() == vimble::LFO_SYNC_ID;
  context->drawString(on ? (lfo ? "lfo sync" : text) : (lfo ? "lfo free" : "sync off"), r, ui::kCenterText, true);
  context->restoreGlobalState();
  setDirty(false);
}

SyncChoiceBridge::SyncChoiceBridge(vimble::SynthParams* params, int id) : params_(params), id_(id) {
  listen_groups = vimble::ParamInfo::getParamInfo(id).group;
}

void SyncChoiceBridge::valueChanged(ui::CControl* changed) {
  auto* choice = dynamic_cast<CSyncChoice*>(changed);
  const int value = choice ? choice->chosen_value() : -1;
  if (value < 0 || !params_) return;
  params_->changeValue(id_, value, 0);
  show(params_->setting(id_));
}

void SyncChoiceBridge::synthParamsUpdated(int) {
  if (control && params_ && params_->setting(id_) != control->shown_value()) show(params_->setting(id_));
}

// The choice shows value and the info line tells it; the LFOs' frequency sliders name note
// values while the LFOs are in time, so they draw again.
void SyncChoiceBridge::show(double value) {
  if (!control) return;
  control->show_value(value);
  send_text(describe(id_, value));
  if (id_ == vimble::LFO_SYNC_ID && control->getFrame()) control->getFrame()->invalid();
}

std::string SyncChoiceBridge::describe(int id, double value) {
  char text[32];
  if (!vimble::print_sync_setting(text, sizeof text, id, value)) return {};
  const bool on = std::lround(value) != 0;
  switch (id) {
    case vimble::GRAIN_RATE_SYNC_ID:
      return on ? std::string("grains on the song's grid: ") + text : "grains at their own rate";
    case vimble::SOUND_SYNC_ID:
      return on ? std::string("play position: the selection in ") + text : "play position at its own rate";
    case vimble::DELAY_TIME_SYNC_ID:
      return on ? std::string("delay time: ") + text + " of the song" : "delay time of its own";
    default:
      return on ? "LFOs in time with the song" : "LFOs at their own frequencies";
  }
}

}  // namespace korvel::gui

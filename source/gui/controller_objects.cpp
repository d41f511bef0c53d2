// The controller objects of the controller pads: settings, value texts, the internal choices.
#include "gui/controller_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "synth/params/param_info.h"
#include "synth/params/synth_params.h"

namespace korvel::gui {

using vimble::ParamInfo;

// One entry per controller type, in the order of the type values, so each of these arrays is
// indexed directly by type.
const char* const ControllerMenuName[ParamControl::NUM_TYPES] = {
    "None",       "Random",   "Sound: Amp/Noise",       "LFO Shaped oscil",    "MIDI Inputs",
    "ADSR 1/2",   "Vimble sound/grain (1)", "Vimble grain/fx (2)", "Vimble effects (3)"};

const char* const ControllerDescription[ParamControl::NUM_TYPES] = {
    "Right-click to select control. Shift to fine-tune, Ctrl-click to set default",
    "Random: X Walk: offset next val from previous. Y Spread: near or extreme values",
    "Amp/Noise: X Time offset (ms). Y mix of Amp/Noise curves",
    "LFO: X,Y sets shape. Freq slider 0-100 per sec",
    "MIDI in: X,Y Select or mix inputs. (Note, Velocity, Pitchbend, Mod wheel)",
    "ADSR: mix the 2 global ADSRs in Control/MIDI box",
    "Vimble internal: Use +/- current value of sound/grain params",
    "Vimble internal: Use +/- current value of grain/fx params",
    "Vimble internal: Use +/- current value of effect params"};

// Each format takes at most one double, the amount; "Empty" prints no number.
const char* const ControllerAmountFormat[ParamControl::NUM_TYPES] = {
    "Empty", "rand %.1f", "amp/nz %.1f", "lfo %.1f", "midi %.1f", "adsr %.1f", "%.1f", "%.1f", "%.1f"};

namespace {

// Text longer than 63 characters is cut at the buffer's end rather than overrun.
std::string format(const char* f, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, f, a);
  return buffer;
}

std::string format(const char* f, double a, double b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, f, a, b);
  return buffer;
}

// The parameters an internal controller can follow, in list order; each internal type offers
// six consecutive entries.
constexpr InternalController::nameval INTERNAL_LIST[] = {
    {2, "s.rat"},  {3, "s.pos"},  {4, "g.rat"}, {5, "g.len"},  {6, "g.dns"}, {7, "g.frq"},
    {8, "gliss"},  {9, "g.att"},  {10, "g.dec"}, {13, "clip"}, {14, "crsh"}, {15, "tone"},
    {16, "fl.frq"}, {17, "fl.Q"}, {21, "f2.frq"}, {22, "f2.Q"}, {23, "del.t"}, {24, "dl.fb"},
    {11, "g.amp"}, {12, "g.pan"}, {56, "chgtim"},
};

// Rounds down to whole pixels: with a character width of 8, factor 0.75 gives 6 and 1.25 gives 10.
double handle(double factor, double char_width) { return std::floor(factor * char_width); }

}  // namespace

// --- ParamController ---

ParamController::ParamController(ParamControl::Type type, const ControllerBridge& view_bridge, int count)
    : IController(type), bridge(view_bridge), param_count(count) {
  // Works on this object's own copy of the bridge, so the defaults reach neither the view nor the
  // synth before sendParamValues.
  ControllerBridge::set_controller_defaults(type, bridge);
}

void ParamController::synthParamsUpdated(int) { bridge.read_from_synth(); }

void ParamController::sendParamValues() const { bridge.send_to_synth(); }

// Only the parameters the type has are written: the empty controller ignores both values and a
// one-parameter type drops y.
void ParamController::setXY(double x, double y) {
  if (param_count >= 1) bridge.set_param(0, x);
  if (param_count >= 2) bridge.set_param(1, y);
}

EmptyController::EmptyController(const ControllerBridge& b) : ParamController(ParamControl::CT_None, b, 0) {
  // Thinner than the default frame of 2; round_radius stays 0, which draws no handle.
  frame_width = 1;
}

// --- Random ---

RandController::RandController(const ControllerBridge& b, double w)
    : ParamController(ParamControl::CT_Random, b, 2) {
  round_radius = handle(0.75, w);
}

bool RandController::printXY(std::string& text) const {
  // Y shows as spread and X as walk, in percent: x 0.25, y 0.8 gives "rand spread 80 walk 25".
  text = format("rand spread %.0f walk %.0f", 100 * getY(), 100 * getX());
  return true;
}

std::string RandController::getParamName(int i) const {
  // Names follow setXY's order, parameter 0 being x and 1 being y; other indexes have none.
  return i == 0 ? "walk" : i == 1 ? "spread" : "";
}

// --- sound amplitude and noisiness ---

AmpsTimeController::AmpsTimeController(const ControllerBridge& b, double w)
    : ParamController(ParamControl::CT_AmpNoise, b, 2) {
  round_radius = handle(0.75, w);
}

bool AmpsTimeController::printXY(std::string& text) const {
  // a is the noise share and b the amp share of y: y 0.05 gives "amp 95", y 0.95 "noise 95", y 0.4
  // "amp/noise 60 / 40".
  const double a = 100 * getY();
  const double b = 100 - a;
  if (b > 90) {
    text = format("amp %.0f", b);
  } else if (b < 10) {
    text = format("noise %.0f", a);
  } else {
    text = format("amp/noise %.0f / %.0f", b, a);
  }
  const double x = getX();
  // The band 0.45..0.55 adds no offset text; outside it the offset is printed from the slot's
  // stored first parameter, not from x.
  if (x < 0.45 || x > 0.55) {
    char buffer[64];
    print_millis(buffer, bridge.control_patch.params[0], 0);
    text += " off ";
    text += buffer;
  }
  return true;
}

std::string AmpsTimeController::getParamName(int i) const {
  return i == 0 ? "offset" : i == 1 ? "amp/noise" : "";
}

// Appends count values to each walk; the two walks draw alternately from one generator, so they
// differ.
void AmpsTimeController::initPoints(size_t count) {
  // Fixed walks: the same picture on every pad and at every draw.
  std::minstd_rand generator(1);
  std::uniform_real_distribution<double> step(-0.3, 0.3);
  double a = 0;
  double b = 0;
  for (size_t i = 0; i < count; ++i) {
    // Each step moves at most 0.3 either way and the clamp holds the walk in 0..1, so the first
    // value lies in 0..0.3.
    a = std::clamp(a + step(generator), 0.0, 1.0);
    b = std::clamp(b + step(generator), 0.0, 1.0);
    walk_a.push_back(a);
    walk_b.push_back(b);
  }
}

// --- LFO ---

LFOController::LFOController(const ControllerBridge& b, double w) : ParamController(ParamControl::CT_LFO, b, 3) {
  round_radius = handle(0.75, w);
}

bool LFOController::printXY(std::string& text) const {
  // Both read the slot's stored values in percent, not getX and getY.
  const double skew = 100 * bridge.control_patch.params[0];  // -100..100
  const double clip = 100 * bridge.control_patch.params[1];  // 0..100
  // Skew within 7 of zero counts as symmetric, beyond 93 as one-sided; clip below 5 or above 93 as
  // none or full. Only these combinations get a name: skew 97 with clip 2 gives "saw up", skew 40
  // with clip 50 gives "skew 40 clip 50".
  const bool end = skew < -93 || skew > 93;
  const bool middle = skew > -7 && skew < 7;
  if (clip < 5 && end) {
    text = std::string("saw ") + (skew < 0 ? "down" : "up");
  } else if (clip < 5 && middle) {
    text = "sine";
  } else if (clip > 93 && end) {
    text = std::string("pulse ") + (skew < 0 ? "low" : "high");
  } else if (clip > 93 && middle) {
    text = "square";
  } else {
    text = format("skew %.0f clip %.0f", skew, clip);
  }
  return true;
}

std::string LFOController::getParamName(int i) const {
  return i == 0 ? "Skew" : i == 1 ? "Clip" : i == 2 ? "frq %.*f" : "";
}

// --- MIDI inputs ---

MidiController::MidiController(const ControllerBridge& b, double w) : ParamController(ParamControl::CT_MIDI, b, 2) {
  round_radius = handle(1.25, w);
}

bool MidiController::in_region(int input, double x, double y) {
  // Each input owns a corner (note x 0 y 0, velocity x 1 y 0, pitch bend x 0 y 1, mod wheel x 1 y
  // 1); dx and dy are distances from it. Regions overlap between 0.3 and 0.7, so several inputs
  // can read at once.
  const double dx = input == 1 || input == 3 ? 1 - x : x;
  const double dy = input >= 2 ? 1 - y : y;
  return dx < 0.7 && dy < 0.7;
}

bool MidiController::printXY(std::string& text) const {
  static const char* const NAMES[4] = {"note value", "velocity", "pitch bend", "mod wheel"};
  const double x = getX();
  const double y = getY();
  text.clear();
  for (int input = 0; input < 4; ++input) {
    if (!in_region(input, x, y)) continue;
    const double dx = input == 1 || input == 3 ? 1 - x : x;
    const double dy = input >= 2 ? 1 - y : y;
    if (!text.empty()) text += ' ';
    text += NAMES[input];
    const bool corner = dx <= 0.3 && dy <= 0.3;
    // Inside the 0.3 square at its corner an input shows its name only; otherwise its weight falls
    // with distance: dx + dy of 0.6 gives 50, 1.0 gives 25, so x 0.5, y 0.5 prints all four at 25.
    if (!corner) text += format(" %.0f", 100 * (1.4 - (dx + dy)) * 0.625);
  }
  return true;
}

std::string MidiController::getParamName(int i) const {
  return i == 0 ? "note-velocity" : i == 1 ? "pitchbend-mod wheel" : "";
}

// --- envelope mix ---

ADSRController::ADSRController(const ControllerBridge& b) : ParamController(ParamControl::CT_ADSR, b, 1) {
  getSynthADSR();
}

void ADSRController::synthParamsUpdated(int code) {
  ParamController::synthParamsUpdated(code);
  // After the base class rereads the slot, the envelope points are taken again from the synth.
  getSynthADSR();
}

std::string ADSRController::getParamName(int i) const { return i == 0 ? "mix adsr 1/2" : ""; }

void ADSRController::getSynthADSR() {
  // Envelope e's parameters start at 25 or 40; stage k keeps its time at first + 3k and its level
  // one after, so envelope 2's third time is at 46. Times go through the cubic scaling to 0..1;
  // levels are used as stored.
  const CubicScaling times(100000, 0);
  const vimble::SynthParams* params = bridge.synth_params();
  for (int e = 0; e < 2; ++e) {
    const int first = 25 + 15 * e;
    double t[4];
    double l[4];
    for (int k = 0; k < 4; ++k) {
      t[k] = times.scaled_to_normal(params->params[first + 3 * k].target);
      l[k] = params->params[first + 3 * k + 1].target;
    }
    // Decay ends at attack plus decay time, release starts t3 before the right edge, and the fifth
    // point at x 1 returns to the first level.
    envelopes[e] = {{{t[0], l[0]}, {t[1], l[1]}, {t[1] + t[2], l[2]}, {1 - t[3], l[3]}, {1, l[0]}}};
  }
}

// --- internal ---

InternalController::InternalController(ParamControl::Type type, const ControllerBridge& b, double w)
    : ParamController(type, b, 1) {
  frame_width = 1;
  round_radius = handle(1.25, w);
  // Six consecutive list entries: CT_Inner1 starts at 0, CT_Inner2 at 6 (gliss..tone), CT_Inner3
  // at 12 (fl.frq..dl.fb); the clamp keeps other types inside the list.
  const int first = 6 * std::clamp(static_cast<int>(type) - ParamControl::CT_Inner1, 0, 2);
  for (size_t i = 0; i < choices.size(); ++i) choices[i] = INTERNAL_LIST[first + i];
}

void InternalController::synthParamsUpdated(int code) {
  ParamController::synthParamsUpdated(code);
  // Slot 0 holds the followed parameter's id as a number; when no choice matches, as with the 0
  // written between cells, nothing is selected.
  const double followed = bridge.control_patch.params[0];
  selection = NO_SELECTION;
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].id == followed) selection = static_cast<int>(i);
}

double InternalController::getX() const { return selection == NO_SELECTION ? -2 : CELLS[selection].x; }

double InternalController::getY() const { return selection == NO_SELECTION ? -1 : CELLS[selection].y; }

int InternalController::cell_at(double x, double y) {
  int row;
  // Rows split at 0.3 and 0.7, columns at 0.5; a point exactly on a split selects nothing. (0.8,
  // 0.95) gives row 2, right, choice 5, whose cell is (0.9, 0.9).
  if (y < 0.3) {
    row = 0;
  } else if (y > 0.3 && y < 0.7) {
    row = 1;
  } else if (y > 0.7) {
    row = 2;
  } else {
    return NO_SELECTION;
  }
  static constexpr int LEFT[3] = {0, 1, 4};
  static constexpr int RIGHT[3] = {2, 3, 5};
  if (x < 0.5) return LEFT[row];
  if (x > 0.5) return RIGHT[row];
  return NO_SELECTION;
}

void InternalController::setXY(double x, double y) {
  selection = cell_at(x, y);
  // Between the cells the slot follows nothing (an id below 2 reads 0).
  bridge.set_param(0, selection == NO_SELECTION ? 0 : choices[selection].id);
}

bool InternalController::printXY(std::string& text) const {
  if (selection == NO_SELECTION) return false;
  text = std::string("using ") + ParamInfo::getParamInfo(choices[selection].id).name;
  return true;
}

std::string InternalController::getParamName(int i) const { return i == 0 ? "selected param" : ""; }

// --- factory ---

std::shared_ptr<IController> make_controller(ParamControl::Type type, const ControllerBridge& b, double w,
                                             const ColorBox& colors) {
  std::shared_ptr<IController> object;
  // The three internal types share one class; CT_None and any other value get the empty
  // controller. ADSR takes no character width, so its handle radius stays 0.
  switch (type) {
    case ParamControl::CT_Random: object = std::make_shared<RandController>(b, w); break;
    case ParamControl::CT_AmpNoise: object = std::make_shared<AmpsTimeController>(b, w); break;
    case ParamControl::CT_LFO: object = std::make_shared<LFOController>(b, w); break;
    case ParamControl::CT_MIDI: object = std::make_shared<MidiController>(b, w); break;
    case ParamControl::CT_ADSR: object = std::make_shared<ADSRController>(b); break;
    case ParamControl::CT_Inner1:
    case ParamControl::CT_Inner2:
    case ParamControl::CT_Inner3: object = std::make_shared<InternalController>(type, b, w); break;
    default: object = std::make_shared<EmptyController>(b); break;
  }
  object->colors = colors;
  return object;
}

}  // namespace korvel::gui

// The controller objects behind a controller pad: one per controller type, each keeping that
// type's settings for one slot, so that a type chosen again comes back as it was left.
//
//   auto lfo = make_controller(ParamControl::CT_LFO, view_bridge, 8);   // LFO defaults
//   lfo->sendParamValues();        // installs the LFO in the slot (crossfade)
//   lfo->setXY(1.0, 1.0);          // skew 1, clip 0
//   std::string text;
//   lfo->printXY(text);            // "saw up"
//
// x, y, par3 and the amount are normalised (0..1) as the pad and its sliders show them; the
// bridge converts them with the type's descriptions. Editor thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/breakpoint_line.h"
#include "gui/color.h"
#include "synth/params/controller_descriptions.h"
#include "ui/draw_context.h"

namespace korvel::gui {

using vimble::ControllerBridge;
using vimble::ParamControl;

// The texts of the controller types (index = type).
extern const char* const ControllerMenuName[ParamControl::NUM_TYPES];
extern const char* const ControllerDescription[ParamControl::NUM_TYPES];
extern const char* const ControllerAmountFormat[ParamControl::NUM_TYPES];

class CCustomDrawXYPad;

class IController {
 public:
  explicit IController(ParamControl::Type type) : type(type) {}
  virtual ~IController() = default;

  // The picture of the source on the pad, at the pad's point (x, y).
  virtual void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y);

  // Refreshes the object from the slot (code as the store's notification; -1: always).
  virtual void synthParamsUpdated(int code) = 0;
  // Installs this object's type and settings in the slot (a changed type crossfades).
  virtual void sendParamValues() const = 0;
  virtual double getAmount() const = 0;
  virtual void setAmount(double n) = 0;
  virtual double getX() const = 0;
  virtual double getY() const = 0;
  virtual void setXY(double x, double y) = 0;
  // The value text of the pad's point; false when the type has none.
  virtual bool printXY(std::string&) const { return false; }
  virtual double getP3() const = 0;
  virtual void setP3(double n) = 0;
  // The amount slider's title format.
  virtual const char* getName() const { return ControllerAmountFormat[type]; }
  virtual void setLabel(const char* text) { label = text ? text : ""; }
  virtual CColor getHandleColor() const { return colors.frame; }
  virtual double getFrameWidth() const { return frame_width; }
  virtual double getRoundRectRadius() const { return round_radius; }
  virtual const Scaling* getScaling(int sub) const = 0;
  virtual int getParamCount() const { return 3; }
  virtual std::string getParamName(int) const { return {}; }

  ParamControl::Type type;
  ColorBox colors;
  double frame_width = 2;
  double round_radius = 0;  // also the diameter of the pad's handle; 0 draws none
  std::string label;
};

// A controller object that edits its slot through a bridge of its own.
class ParamController : public IController {
 public:
  // Copies the view's bridge and fills the copy with the type's defaults.
  ParamController(ParamControl::Type type, const ControllerBridge& view_bridge, int param_count);

  void synthParamsUpdated(int code) override;
  void sendParamValues() const override;
  double getAmount() const override { return bridge.amount(); }
  void setAmount(double n) override { bridge.set_amount(n); }
  double getX() const override { return param_count > 0 ? bridge.param(0) : 0; }
  double getY() const override { return param_count > 1 ? bridge.param(1) : 0; }
  void setXY(double x, double y) override;
  double getP3() const override { return param_count > 2 ? bridge.param(2) : 0; }
  void setP3(double n) override { bridge.set_param(2, n); }
  const Scaling* getScaling(int sub) const override { return bridge.scaling(sub); }
  int getParamCount() const override { return param_count; }
  CColor getHandleColor() const override { return colors.text; }

  // mutable: the bridge's working copy is refreshed and sent from const reads of the slot.
  mutable ControllerBridge bridge;
  int param_count;
};

class EmptyController : public ParamController {
 public:
  explicit EmptyController(const ControllerBridge& b);
};

class RandController : public ParamController {
 public:
  RandController(const ControllerBridge& b, double char_width);
  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  bool printXY(std::string& text) const override;
  std::string getParamName(int i) const override;
};

class AmpsTimeController : public ParamController {
 public:
  AmpsTimeController(const ControllerBridge& b, double char_width);
  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  bool printXY(std::string& text) const override;
  std::string getParamName(int i) const override;

  // The illustrative curve: two fixed random walks in 0..1, extended to count points.
  void initPoints(size_t count);
  std::vector<double> walk_a, walk_b;
};

class LFOController : public ParamController {
 public:
  LFOController(const ControllerBridge& b, double char_width);
  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  bool printXY(std::string& text) const override;
  std::string getParamName(int i) const override;
};

class MidiController : public ParamController {
 public:
  MidiController(const ControllerBridge& b, double char_width);
  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  bool printXY(std::string& text) const override;
  CColor getHandleColor() const override;
  std::string getParamName(int i) const override;

  // Whether the input (0 note, 1 velocity, 2 pitch bend, 3 mod wheel) reads at the point.
  static bool in_region(int input, double x, double y);
};

class ADSRController : public ParamController {
 public:
  explicit ADSRController(const ControllerBridge& b);
  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  void synthParamsUpdated(int code) override;
  std::string getParamName(int i) const override;

  // The points of envelope 1 (index 0) and 2 as the envelope editors place them.
  void getSynthADSR();
  std::array<std::array<NormalPoint, 5>, 2> envelopes{};
};

class InternalController : public ParamController {
 public:
  struct nameval {
    int id;
    const char* name;
  };
  static constexpr int NO_SELECTION = -1;
  // The cells of the six choices on the pad.
  static constexpr NormalPoint CELLS[6] = {{0.1, 0.1}, {0.1, 0.5}, {0.9, 0.1},
                                           {0.9, 0.5}, {0.1, 0.9}, {0.9, 0.9}};

  // type: CT_Inner1..CT_Inner3, which also picks the six parameters offered.
  InternalController(ParamControl::Type type, const ControllerBridge& b, double char_width);

  void customXYDraw(CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) override;
  CColor getHandleColor() const override { return colors.accent; }
  void synthParamsUpdated(int code) override;
  double getX() const override;
  double getY() const override;
  void setXY(double x, double y) override;
  bool printXY(std::string& text) const override;
  std::string getParamName(int i) const override;

  // The choice of the cell at (x, y), or NO_SELECTION on a border.
  static int cell_at(double x, double y);

  std::array<nameval, 6> choices;
  int selection = NO_SELECTION;
};

// The controller object for a type (0..8), with its defaults and colours; char_width is the
// dialog unit's character width, which sizes the pad's handle.
std::shared_ptr<IController> make_controller(ParamControl::Type type, const ControllerBridge& view_bridge,
                                             double char_width, const ColorBox& colors = {});

}  // namespace korvel::gui

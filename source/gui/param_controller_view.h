// The pad of one controller slot: a menu of the nine controller types, a picture of the chosen
// source with a handle for its x and y, an amount slider and, for the LFO, a frequency slider.
//
//   auto* pad = new ParamControllerView(rect, ControllerBridge(&params.params[4], 0), ControllerColors);
//   pad->setSliders(amount, freq);   // placed with the pad, tags id + 1 and id + 4
//   relay.add(pad);                  // store changes show on the pad
//   pad->setControllerType(ParamControl::CT_LFO, ParamInfo::PG_TypeChanged);  // as the menu does
//
// Each type has its own controller object (controller_objects.h), made on first use and kept,
// so a type chosen again comes back with the settings last used for it on this pad. Editor
// thread only (store notifications arrive through the editor's relay).
#pragma once

#include <array>
#include <memory>

#include "gui/controller_objects.h"
#include "gui/custom_draw_xy_pad.h"
#include "gui/interfaces.h"
#include "gui/text_slider.h"
#include "synth/params/scaling.h"
#include "synth/params/synth_params.h"
#include "ui/option_menu.h"

namespace korvel::gui {

class ParamControllerView : public CCustomDrawXYPad,
                            public ITextSender,
                            public ui::IControlListener,
                            public vimble::ISynthParamListener {
 public:
  // colors: one box per controller type (nine).
  ParamControllerView(const ui::CRect& size, const ControllerBridge& bridge, const ColorBox* colors);
  ~ParamControllerView() override;

  // The amount slider (tag id + 1) and the frequency slider (tag id + 4), both reporting here.
  void setSliders(CTextSlider* amount, CTextSlider* freq);

  int param_id() const override { return getTag(); }
  void synthParamsUpdated(int code) override;
  // Shows type (0..8) on the pad; unless code holds PG_ValuesChanged the type is installed in
  // the slot with the settings last used for it here (its defaults the first time).
  void setControllerType(int type, int code);
  // The sliders and the handle from the current controller object; with_texts also sends its
  // value text and its description to the text lines.
  void updateGuiValues(bool with_texts = true);

  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  void valueChanged(ui::CControl* control) override;

  // The menu of the nine types (entry i for type i).
  ui::COptionMenu* createControllerChoiceMenu();
  ui::COptionMenu* menu() const { return menu_; }

  IController* current() const { return current_controller.get(); }
  // The controller object of a type, or null before its first use.
  IController* controller(int type) const;
  bool showsFrequency() const;

  ControllerBridge bridge;
  // The group box's info line: the description of the current type.
  ITextReceiver* info_line = nullptr;

 protected:
  // Pops the type menu up at where (frame coordinates) with the current type checked.
  virtual void popupMenu(const ui::CPoint& where);

 private:
  void style_slider(CTextSlider* slider, const ColorBox& box, const std::string& title, const Scaling* scaling);

  ui::COptionMenu* menu_;  // owned (one reference)
  std::array<std::shared_ptr<IController>, ParamControl::NUM_TYPES> controllers;
  std::shared_ptr<IController> current_controller;
  CTextSlider* amount_slider = nullptr;
  CTextSlider* freq_slider = nullptr;
  ui::CRect full_size;
  ui::CRect short_size;
  const ColorBox* colors_;
  BipolarScaling bipolar_amount{100};
  Scaling plain_amount{100, 0};
};

}  // namespace korvel::gui

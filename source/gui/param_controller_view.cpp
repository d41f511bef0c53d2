// The controller pad of one slot.
#include "gui/param_controller_view.h"

#include <cmath>

#include "gui/dialog_units.h"
#include "gui/font_sizer.h"
#include "synth/params/param_info.h"
#include "ui/frame.h"

namespace korvel::gui {

using vimble::ParamInfo;

// The slot's id becomes the tag, so param_id and the relay key on it. short_size is the pad less
// one small-font line height, used when a frequency slider is shown.
ParamControllerView::ParamControllerView(const ui::CRect& size, const ControllerBridge& b, const ColorBox* colors)
    : CCustomDrawXYPad(size, nullptr, b.get_id()),
      bridge(b),
      menu_(createControllerChoiceMenu()),
      full_size(size),
      short_size(size),
      colors_(colors) {
  setListener(this);
  short_size.bottom -= Fonts.small(1)->getSize();
  listen_groups = ParamInfo::PG_All | ParamInfo::PG_ValuesChanged | ParamInfo::PG_TypeChanged;
}

// Releases the one reference the pad holds on the menu.
ParamControllerView::~ParamControllerView() { menu_->forget(); }

// Entries follow type order, so the chosen entry's index goes straight to setControllerType.
ui::COptionMenu* ParamControllerView::createControllerChoiceMenu() {
  auto* menu = new ui::COptionMenu(ui::CRect(10, 10, 100, 100), nullptr, 10, ui::COptionMenu::kMultipleCheckStyle);
  for (const char* name : ControllerMenuName) menu->addEntry(name);
  menu->setListener(this);
  return menu;
}

void ParamControllerView::setSliders(CTextSlider* amount, CTextSlider* freq) {
  amount_slider = amount;
  freq_slider = freq;
  for (auto* slider : {amount, freq})
    if (slider) slider->setListener(this);
}

// Returns null for a type outside 0..NUM_TYPES-1 as well as for one not yet made.
IController* ParamControllerView::controller(int type) const {
  return type >= 0 && type < ParamControl::NUM_TYPES ? controllers[static_cast<size_t>(type)].get() : nullptr;
}

bool ParamControllerView::showsFrequency() const {
  return current_controller && current_controller->getParamCount() > 2;
}

// The store's code is passed on: a PG_ValuesChanged notification refreshes quietly, without
// writing back to the slot.
void ParamControllerView::synthParamsUpdated(int code) {
  setControllerType(bridge.type(), code);
  invalid();
}

void ParamControllerView::style_slider(CTextSlider* slider, const ColorBox& box, const std::string& title,
                                       const Scaling* scaling) {
  slider->setBackColor(box.background);
  slider->setFrameColor(box.frame);
  slider->setTextColor(box.text);
  slider->setValueColor(box.accent);
  slider->setTitle(title.c_str());
  // The slider only converts with the scaling; the descriptions' scalings are shared and fixed.
  slider->setScaling(const_cast<Scaling*>(scaling));
  slider->invalid();
}

void ParamControllerView::setControllerType(int type, int code) {
  if (type < 0 || type >= ParamControl::NUM_TYPES) return;
  const auto t = static_cast<ParamControl::Type>(type);
  // A change from the store (a patch, the host, the editor opening) refreshes the pad quietly;
  // only the user's own choices put their texts on the box's line, over what others wrote there.
  const bool from_store = code & ParamInfo::PG_ValuesChanged;
  // When the same type comes again, the object rereads the slot and the display follows; nothing
  // is written back.
  if (current_controller && current_controller->type == t) {
    current_controller->synthParamsUpdated(-1);
    updateGuiValues(!from_store);
    return;
  }
  // Objects are made lazily and never dropped, so the raw pointer captured by drawFunction below
  // lives as long as the pad.
  auto& object = controllers[static_cast<size_t>(type)];
  if (!object) {
    // An internal type always offers its own list of parameters; when the slot follows one
    // that is not in it, nothing is selected.
    object = make_controller(t, bridge, DLU.W, colors_ ? colors_[type] : ColorBox{});
    if (t == ParamControl::CT_None) object->setLabel(ParamInfo::get_control_label(getTag()));
  }
  current_controller = object;
  setTooltipText(ControllerDescription[type]);
  IController* c = object.get();
  drawFunction = [c](CCustomDrawXYPad* pad, ui::CDrawContext* context, double x, double y) {
    c->customXYDraw(pad, context, x, y);
  };
  setBackColor(c->colors.background);
  setFrameColor(c->colors.frame);
  setFrameWidth(c->getFrameWidth());
  fontColor = c->colors.text;
  setHandleColor(c->getHandleColor());
  setRoundRectRadius(c->getRoundRectRadius());

  if (amount_slider) {
    amount_slider->setVisible(t != ParamControl::CT_None);
    // A type whose amount default has a negative minimum gets the bipolar scaling.
    const bool bipolar = ControllerBridge::getControlInfo(t, ParamControl::SI_Amount).defaults.min < 0;
    style_slider(amount_slider, c->colors, c->getName(), bipolar ? &bipolar_amount : &plain_amount);
  }
  const bool frequency = c->getParamCount() > 2;
  if (freq_slider) {
    freq_slider->setVisible(frequency);
    if (frequency) style_slider(freq_slider, c->colors, c->getParamName(2), c->getScaling(ParamControl::SI_Par3));
  }
  // Only types with more than two parameters shorten the pad, and the mouseable area follows the
  // new size.
  setViewSize(frequency ? short_size : full_size);
  setMouseableArea(getViewSize());

  // From the store, the object takes the slot's values. From the user, it writes its remembered
  // settings into the slot, which is how a type chosen again comes back with its last settings.
  if (from_store) {
    c->synthParamsUpdated(-1);
  } else {
    c->sendParamValues();
  }
  updateGuiValues(!from_store);
  invalid();
}

void ParamControllerView::updateGuiValues(bool with_texts) {
  if (!current_controller) return;
  IController* c = current_controller.get();
  // CT_None shows the amount slider at its middle and the pad at value 0.
  if (c->type != ParamControl::CT_None) {
    if (amount_slider) amount_slider->setValue(static_cast<float>(c->getAmount()));
    if (freq_slider && showsFrequency()) freq_slider->setValue(static_cast<float>(c->getP3()));
    // An internal pad without a choice has no handle to show (its point is off the pad).
    const bool off = c->getX() < 0 || c->getY() < 0;
    setHandleColor(off ? kVimbleTransparent : c->getHandleColor());
    setValue(calculateValue(static_cast<float>(c->getX()), static_cast<float>(c->getY())));
  } else {
    if (amount_slider) amount_slider->setValue(0.5f);
    setValue(0);
  }
  invalid();
  // Refreshes driven by the store stop here, leaving the text lines to whatever wrote them last.
  if (!with_texts) return;
  std::string text;
  if (c->printXY(text)) send_text(text, ui::kWhiteCColor);
  if (info_line) info_line->setText(ControllerDescription[c->type], kVimbleTransparent);
}

ui::CMouseEventResult ParamControllerView::onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) {
  const bool empty = !current_controller || current_controller->type == ParamControl::CT_None;
  // A right click still counts as alone when it is a double click. An empty pad opens the menu on
  // any button.
  const bool right_alone = (buttons & ~ui::kDoubleClick) == ui::kRButton;  // no other button or key
  if (!empty && !right_alone) return CCustomDrawXYPad::onMouseDown(where, buttons);
  ui::CPoint at = getViewSize().getTopLeft();
  localToFrame(at);
  // The menu opens 1.5 dialog units in from the pad's corner, floored: with DLU.W = 6, that is 9
  // pixels.
  const double step = std::floor(1.5 * DLU.W);
  popupMenu(at.offset(step, step));
  return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Without a frame there is nowhere to pop up, so nothing happens.
void ParamControllerView::popupMenu(const ui::CPoint& where) {
  if (!getFrame()) return;
  menu_->checkEntryAlone(current_controller ? current_controller->type : ParamControl::CT_None);
  menu_->popup(getFrame(), where);
}

void ParamControllerView::valueChanged(ui::CControl* control) {
  if (control == menu_) {
    // Only a choice in the top-level menu with a non-negative result counts. PG_TypeChanged makes
    // it a user change, so settings are sent and texts are shown.
    if (menu_->getLastItemMenu() == menu_ && menu_->getLastResult() >= 0)
      setControllerType(menu_->getLastResult(), ParamInfo::PG_TypeChanged);
    return;
  }
  if (!current_controller || !control) return;
  IController* c = current_controller.get();
  if (control == amount_slider) {
    c->setAmount(control->getValue());
  } else if (control == freq_slider) {
    c->setP3(control->getValue());
  } else if (control == this) {
    float x, y;
    getXY(x, y);
    c->setXY(x, y);
    setHandleColor(c->getX() < 0 ? kVimbleTransparent : c->getHandleColor());
    std::string text;
    if (c->printXY(text)) send_text(text, ui::kWhiteCColor);
  }
}

}  // namespace korvel::gui

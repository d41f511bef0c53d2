// The control: a view with a value from its minimum to its maximum (0..1 unless changed), a tag
// and a listener told about every change the user makes.
//
// An edit by the user runs beginEdit(), one or more setValue() + valueChanged(), endEdit(); the
// listener hears each, and the frame forwards begin and end (with the tag) to the editor, which
// tells the host. Setting a value from outside (setValue) tells nobody; the control redraws at
// the next idle.
#pragma once

#include <cstdint>

#include "ui/key_code.h"
#include "ui/view.h"

namespace ui {

class CControl;

class IControlListener {
 public:
  virtual ~IControlListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  virtual int32_t controlModifierClicked(CControl*, CButtonState) { return 0; }
  virtual void controlBeginEdit(CControl*) {}
  virtual void controlEndEdit(CControl*) {}
  virtual void controlTagWillChange(CControl*) {}
  virtual void controlTagDidChange(CControl*) {}
};

class CControl : public CView {
 public:
  CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

  virtual void setValue(float value);
  virtual float getValue() const { return value_; }
  virtual void setValueNormalized(float value);
  virtual float getValueNormalized() const;
  virtual void setMin(float value) { min_ = value; }
  virtual float getMin() const { return min_; }
  virtual void setMax(float value) { max_ = value; }
  virtual float getMax() const { return max_; }
  float getRange() const { return max_ - min_; }
  virtual void setDefaultValue(float value) { default_value_ = value; }
  virtual float getDefaultValue() const { return default_value_; }
  // Clamps the value into the range.
  virtual void bounceValue();
  // Ctrl-click sets the default value and reports it; true when it did.
  virtual bool checkDefaultValue(CButtonState buttons);

  virtual void setTag(int32_t tag);
  int32_t getTag() const { return tag_; }
  virtual void setListener(IControlListener* listener) { listener_ = listener; }
  IControlListener* getListener() const { return listener_; }

  // Tells the listener (and, for begin and end, the frame's editor) about an edit by the user.
  virtual void valueChanged();
  virtual void beginEdit();
  virtual void endEdit();
  bool isEditing() const { return editing_ > 0; }

  // Wheel step in normalised units; the zoom factor divides mouse movements while Shift is
  // held, for fine adjustment.
  void setWheelInc(float inc) { wheel_inc_ = inc; }
  float getWheelInc() const { return wheel_inc_; }
  void setZoomFactor(float factor) { zoom_factor_ = factor; }
  float getZoomFactor() const { return zoom_factor_; }

  // A value that differs from the one drawn last makes the control dirty.
  bool isDirty() const override;
  void setDirty(bool state = true) override;
  void draw(CDrawContext* context) override;
  void looseFocus() override;

 protected:
  // The drag gesture of a value control: the press begins an edit and remembers the value and
  // the point; the release ends it; a cancel puts back the value the press found, tells the
  // listener and ends the edit. Release and cancel do nothing outside a gesture.
  void beginTracking(const CPoint& where);
  CMouseEventResult endTracking();
  CMouseEventResult cancelTracking();
  // Sets the normalised value, clamped to 0..1; the listener hears of it and the view redraws
  // when the value changed.
  void moveTo(float normalized);
  // The wheel and the arrow keys: one step as a whole edit, divided by the zoom factor when fine.
  // Arrows up and right raise the value by the wheel increment, down and left lower it; other
  // keys are not handled (-1).
  bool wheelStep(float distance, const CButtonState& buttons);
  int32_t arrowKeyStep(const VstKeyCode& key);

  IControlListener* listener_;
  int32_t tag_;
  float value_ = 0.f;
  float drawn_value_ = 0.f;
  float min_ = 0.f;
  float max_ = 1.f;
  float default_value_ = 0.5f;
  float wheel_inc_ = 0.1f;
  float zoom_factor_ = 10.f;
  int editing_ = 0;
  bool tracking_ = false;
  float value_at_press_ = 0.f;
  CPoint last_point_;

 private:
  void stepBy(float step, bool fine);
};

}  // namespace ui

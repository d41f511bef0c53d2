// The control base: value, range, tag, listener and edit gestures.
#include "ui/control.h"

#include <algorithm>

#include "ui/frame.h"

namespace ui {

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag)
    : CView(size), listener_(listener), tag_(tag) {
  // Controls ask for focus, so a focused control that loses it runs looseFocus, which closes any
  // edit still open.
  setWantsFocus(true);
}

// The value is stored as given, with no clamping and no notification; bounceValue clamps it when
// needed.
void CControl::setValue(float value) { value_ = value; }

void CControl::setValueNormalized(float value) {
  value = std::clamp(value, 0.f, 1.f);
  // The input is clamped first and then mapped linearly onto min..max. With min 20 and max 100,
  // 0.25 gives 20 + 0.25 * 80 = 40.
  setValue(min_ + value * getRange());
}

float CControl::getValueNormalized() const {
  const float range = getRange();
  // A zero range returns 0 instead of dividing by zero. A value outside the range reads as 0 or 1.
  return range == 0.f ? 0.f : std::clamp((value_ - min_) / range, 0.f, 1.f);
}

// Min may be greater than max. Clamping between the smaller and the larger keeps std::clamp's
// requirement that lo is not above hi.
void CControl::bounceValue() { value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_)); }

bool CControl::checkDefaultValue(CButtonState buttons) {
  // Only a left click with Control as the sole modifier resets the value; Control together with
  // Shift does not.
  if (!(buttons.isLeftButton() && buttons.getModifierState() == kControl)) return false;
  beginEdit();
  setValue(getDefaultValue());
  valueChanged();
  endEdit();
  invalid();
  return true;
}

void CControl::setTag(int32_t tag) {
  if (listener_) listener_->controlTagWillChange(this);
  tag_ = tag;
  if (listener_) listener_->controlTagDidChange(this);
}

void CControl::valueChanged() {
  if (listener_) listener_->valueChanged(this);
}

void CControl::beginEdit() {
  // editing_ counts nested begins, and only the outermost begin and end reach the listener and the
  // frame. A wheel step during a drag raises the count from 1 to 2 and back to 1, so the host
  // hears nothing extra.
  if (editing_++ > 0) return;
  if (listener_) listener_->controlBeginEdit(this);
  if (CFrame* frame = getFrame()) frame->beginEdit(tag_);
}

void CControl::endEdit() {
  // An end with no matching begin is ignored, so the count never goes below zero.
  if (editing_ == 0 || --editing_ > 0) return;
  if (listener_) listener_->controlEndEdit(this);
  if (CFrame* frame = getFrame()) frame->endEdit(tag_);
}

bool CControl::isDirty() const { return value_ != drawn_value_ || CView::isDirty(); }

void CControl::setDirty(bool state) {
  // Clearing the dirty flag records the current value as the one drawn, which is what isDirty
  // compares against.
  if (!state) drawn_value_ = value_;
  CView::setDirty(state);
}

void CControl::draw(CDrawContext* context) { CView::draw(context); }

void CControl::beginTracking(const CPoint& where) {
  tracking_ = true;
  value_at_press_ = getValue();
  last_point_ = where;
  beginEdit();
}

CMouseEventResult CControl::endTracking() {
  if (!tracking_) return kMouseEventNotHandled;
  tracking_ = false;
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CControl::cancelTracking() {
  if (!tracking_) return kMouseEventNotHandled;
  tracking_ = false;
  // The cancel notifies and redraws only when the drag actually moved the value.
  if (getValue() != value_at_press_) {
    setValue(value_at_press_);
    valueChanged();
    invalid();
  }
  endEdit();
  return kMouseEventHandled;
}

void CControl::moveTo(float normalized) {
  const float old = getValue();
  setValueNormalized(std::clamp(normalized, 0.f, 1.f));
  if (getValue() != old) {
    valueChanged();
    invalid();
  }
}

void CControl::stepBy(float step, bool fine) {
  // A fine step is divided by the zoom factor: with an increment of 0.1 and a zoom of 10, each
  // step is 0.01. A zoom of zero or less leaves the step as it is.
  if (fine && getZoomFactor() > 0) step /= getZoomFactor();
  beginEdit();
  moveTo(getValueNormalized() + step);
  endEdit();
}

bool CControl::wheelStep(float distance, const CButtonState& buttons) {
  stepBy(getWheelInc() * distance, buttons & kShift);
  return true;
}

int32_t CControl::arrowKeyStep(const VstKeyCode& key) {
  switch (key.virt) {
    case VKEY_UP:
    case VKEY_RIGHT:
      stepBy(getWheelInc(), key.modifier & MODIFIER_SHIFT);
      return 1;
    case VKEY_DOWN:
    case VKEY_LEFT:
      stepBy(-getWheelInc(), key.modifier & MODIFIER_SHIFT);
      return 1;
    default:
      return -1;
  }
}

void CControl::looseFocus() {
  // A control losing focus in the middle of an edit ends it, so that the host never waits for
  // an end that does not come.
  while (isEditing()) endEdit();
}

}  // namespace ui

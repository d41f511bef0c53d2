// The small interfaces the editor's views pass text, keys and compound edits through.
//
//   class MyView : public ui::CView, public ITextSender { ... send_text("hello"); ... };
//   display->receiver = infoLine;  // a CTextDisplay
#pragma once

#include "synth/params/text_receiver.h"
#include "ui/color.h"
#include "ui/control.h"
#include "ui/key_code.h"
#include "ui/utf8_string.h"

namespace korvel::gui {

using ui::CColor;
using ui::CControl;
using ui::CView;
using ui::UTF8String;
using ui::VstKeyCode;

// A one-line text display. The engine and the store reach it through its base.
class ITextReceiver : public vimble::ITextReceiver {
 public:
  // Shows text; the transparent colour (255, 255, 255, alpha 0) asks for the receiver's
  // default text colour.
  virtual void setText(const UTF8String& text, CColor color) = 0;

  void showText(const std::string& text, vimble::TextColor c) final {
    setText(text, CColor(c.red, c.green, c.blue, c.alpha));
  }
};

// A view or bridge that reports text to a receiver (not owned; null when there is none).
class ITextSender {
 public:
  virtual ~ITextSender() = default;

  // Sends text when there is a receiver; what the receiver throws is dropped.
  void send_text(const UTF8String& text, CColor color = CColor(255, 255, 255, 0)) const noexcept {
    if (!receiver) return;
    try {
      receiver->setText(text, color);
    } catch (...) {
    }
  }

  ITextReceiver* receiver = nullptr;
};

// Edits a value from a key press on a control.
class IKeyboardHandler {
 public:
  static constexpr int VALUE_CHANGED = 1;
  static constexpr int NOT_A_VALUE_KEY = 2;

  virtual ~IKeyboardHandler() = default;
  virtual int onKeyDown(const VstKeyCode& key, CControl* control) = 0;
};

// Edits of a composite view that are more than one value; what is the view's own code.
class IComplexControlListener {
 public:
  virtual ~IComplexControlListener() = default;
  virtual void valueChanged(CView*, int) {}
  virtual void valueChanged(CControl* control, int what) { valueChanged(static_cast<CView*>(control), what); }
};

}  // namespace korvel::gui

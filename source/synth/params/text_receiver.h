// The one-line text protocol: where the engine and the store send a line of text for the editor.
//
//   if (receiver) receiver->showText("Loaded " + path, DEFAULT_TEXT_COLOR);
//
// The editor's text displays implement it (through their own, richer interface); the engine
// and the store know only this. Calls come on the editor's thread.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::vimble {

// Red, green, blue, alpha, as the editor's colours.
struct TextColor {
  uint8_t red, green, blue, alpha;
  friend bool operator==(const TextColor&, const TextColor&) = default;
};

// Transparent white: the receiver shows the text in its own default colour.
inline constexpr TextColor DEFAULT_TEXT_COLOR{255, 255, 255, 0};
// Opaque pure red: a failure the user should see.
inline constexpr TextColor ERROR_TEXT_COLOR{255, 0, 0, 255};

class ITextReceiver {
 public:
  virtual ~ITextReceiver() = default;
  // Shows text (UTF-8) as the receiver's whole line, in color. May throw; senders catch.
  virtual void showText(const std::string& text, TextColor color) = 0;
};

// Sends text to receiver when there is one; whatever the receiver throws is dropped, so a
// message can never break the operation that reports it.
inline void send_text(ITextReceiver* receiver, const std::string& text, TextColor color) noexcept {
  if (!receiver) return;
  try {
    receiver->showText(text, color);
  } catch (...) {
  }
}

}  // namespace korvel::vimble

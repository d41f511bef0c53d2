// Text of the view toolkit: a UTF-8 byte string.
#pragma once

#include <string>
#include <string_view>

namespace ui {

using UTF8StringPtr = const char*;

class UTF8String {
 public:
  UTF8String() = default;
  UTF8String(const char* text) : text_(text ? text : "") {}  // NOLINT: implicit like a string
  UTF8String(std::string text) : text_(std::move(text)) {}   // NOLINT
  UTF8String(std::string_view text) : text_(text) {}         // NOLINT

  const char* data() const { return text_.c_str(); }
  const std::string& getString() const { return text_; }
  // Length in bytes.
  size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  operator const char*() const { return data(); }  // NOLINT: passes where C text is expected

  UTF8String& operator+=(const UTF8String& other) {
    text_ += other.text_;
    return *this;
  }
  friend UTF8String operator+(UTF8String a, const UTF8String& b) { return a += b; }
  bool operator==(const UTF8String& other) const { return text_ == other.text_; }
  bool operator==(const char* other) const { return text_ == (other ? other : ""); }

 private:
  std::string text_;
};

}  // namespace ui

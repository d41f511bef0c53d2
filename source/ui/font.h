// Font descriptions: a family name, a size in pixels and a face style, resolved through fontconfig.
//
// "Arial" resolves to whatever fontconfig offers in its place (Liberation Sans on Debian, which
// has Arial's metrics), so text widths match those the layout was designed with.
#pragma once

#include <cstdint>
#include <string>

#include "ui/geometry.h"
#include "ui/reference_counted.h"
#include "ui/utf8_string.h"

namespace ui {

enum CTxtFace : int32_t {
  kNormalFace = 0,
  kBoldFace = 1 << 1,
  kItalicFace = 1 << 2,
  kUnderlineFace = 1 << 3,
  kStrikethroughFace = 1 << 4,
};

class CFontDesc : public ReferenceCounted {
 public:
  explicit CFontDesc(const UTF8String& name = "", CCoord size = 0, int32_t style = kNormalFace)
      : name_(name), size_(size), style_(style) {}

  const UTF8String& getName() const { return name_; }
  CCoord getSize() const { return size_; }
  int32_t getStyle() const { return style_; }
  void setName(const UTF8String& name) { name_ = name; }
  void setSize(CCoord size) { size_ = size; }
  void setStyle(int32_t style) { style_ = style; }

  // The family fontconfig picks for this name and style (cached; UI thread).
  std::string resolvedFamily() const;
  // Advance width of text in this font, in pixels.
  CCoord getStringWidth(const UTF8String& text) const;
  // Ascent and descent of the font, in pixels (both positive).
  CCoord getAscent() const;
  CCoord getDescent() const;
  // The text as it fits in width pixels: whole, or cut after a character and ended with "…"
  // (U+2026); empty when not even "…" fits. text is UTF-8.
  UTF8String fitString(const UTF8String& text, CCoord width) const;

  bool operator==(const CFontDesc& o) const {
    return name_ == o.name_ && size_ == o.size_ && style_ == o.style_;
  }

 private:
  UTF8String name_;
  CCoord size_;
  int32_t style_;
};

using CFontRef = CFontDesc*;

// The toolkit's standard fonts, alive as long as the toolkit is loaded.
extern const CFontRef kSystemFont;          // Arial 12
extern const CFontRef kNormalFontVeryBig;   // Arial 18
extern const CFontRef kNormalFontBig;       // Arial 14
extern const CFontRef kNormalFont;          // Arial 12
extern const CFontRef kNormalFontSmall;     // Arial 11
extern const CFontRef kNormalFontSmaller;   // Arial 10
extern const CFontRef kNormalFontVerySmall; // Arial 9
extern const CFontRef kSymbolFont;          // Symbol 12

// The file fontconfig would use for a family and style; empty when it finds none.
std::string font_file_for(const std::string& family, int32_t style = kNormalFace);

}  // namespace ui

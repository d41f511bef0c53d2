// The editor's named colour table with its themes, colour boxes, mixing and lightening.
//
//   CColor back = colors.get("background");        // #323639 in the active theme
//   ColorBox box = colors.colorbox();              // background, frame, text, accent
//   CColor hover = color_lighter(back, 1.6);
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ui/color.h"

namespace korvel::gui {

using ui::CColor;

// Transparent white: the marker for "the default colour" wherever a colour is optional.
inline constexpr CColor kVimbleTransparent{255, 255, 255, 0};
inline constexpr CColor kVimbleBack{0x32, 0x36, 0x39, 255};
inline constexpr CColor kVimbleFrame{0x50, 0x50, 0x50, 255};
inline constexpr CColor kVimbleText{0xff, 0x7a, 0x00, 255};

constexpr bool is_transparent_marker(const CColor& c) { return c == kVimbleTransparent; }

// The four colours of a view: background, frame, text and accent.
struct ColorBox {
  CColor background = kVimbleTransparent;
  CColor frame = kVimbleTransparent;
  CColor text = kVimbleTransparent;
  CColor accent = kVimbleTransparent;

  // A box of separate colours; a transparent accent becomes the text colour.
  static constexpr ColorBox make(CColor background, CColor frame, CColor text, CColor accent) {
    return {background, frame, text, is_transparent_marker(accent) ? text : accent};
  }
};

// One entry of a colour list; a list ends with an entry whose name is null.
struct color_init {
  const char* name;
  CColor color;
};

// Names to colours, with a current prefix (a theme or a colour family) searched second.
class ColorTable {
 public:
  static constexpr int WITH_STANDARD = 1;  // the CIE and RGB colours, black, white, grey
  static constexpr int WITH_THEMES = 2;    // the themes, "nightshade" active

  explicit ColorTable(int flags = 0, const color_init* list = nullptr);

  // Enters every colour of list under prefix (a point is added when missing), overwriting.
  void add(const color_init* list, std::string prefix = "");
  // Makes p the current prefix; with copy, also copies every colour under it to its plain name.
  void prefix(std::string p, bool copy);
  // The colour of name, else of the current prefix + name, else of "rgb." + name; opaque white
  // when none exists.
  CColor get(const std::string& name) const;
  // "background", "frame", "text" and "accent" by get.
  ColorBox colorbox() const;

  const std::string& current_prefix() const { return prefix_; }
  bool contains(const std::string& name) const { return map_.contains(name); }

 private:
  std::map<std::string, CColor> map_;
  std::string prefix_;
};

// The editor's table: the standard colours and the themes, "nightshade" active. Built during
// static initialisation, only read afterwards.
extern ColorTable colors;

// a blended towards b by t (clamped to 0..1), alpha included; channels rounded to nearest.
CColor color_mix(CColor a, CColor b, double t);
// c lighter by f (or by 1/f for 0 < f < 1: also lighter); black becomes a grey of 20 f.
// Alpha stays.
CColor color_lighter(CColor c, double f);

}  // namespace korvel::gui

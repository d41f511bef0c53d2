// The editor's named colour table, its themes, and colour arithmetic.
#include "gui/color.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvel::gui {

namespace {

// Each list ends at the entry with a null name, which add stops at. "gray" and "grey" hold the
// same colour, so either spelling resolves.
const color_init STANDARD_COLORS[] = {
    {"cie.red", {0xd3, 0x1b, 0x23, 255}},    {"cie.orange", {0xec, 0xb5, 0x2c, 255}},
    {"cie.yellow", {0xf8, 0xef, 0x00, 255}}, {"cie.green", {0x3c, 0xb4, 0x2b, 255}},
    {"cie.blue", {0x5c, 0x8a, 0xca, 255}},   {"cie.purple", {0x9a, 0x5f, 0xa5, 255}},
    {"cie.pink", {0xf5, 0xdc, 0xd0, 255}},   {"rgb.red", {0xff, 0x00, 0x00, 255}},
    {"rgb.green", {0x00, 0xff, 0x00, 255}},  {"rgb.blue", {0x00, 0x00, 0xff, 255}},
    {"rgb.yellow", {0xff, 0xff, 0x00, 255}}, {"rgb.magenta", {0xff, 0x00, 0xff, 255}},
    {"rgb.cyan", {0x00, 0xff, 0xff, 255}},   {"rgb.orange", {0xff, 0x8c, 0x00, 255}},
    {"black", {0x00, 0x00, 0x00, 255}},      {"white", {0xff, 0xff, 0xff, 255}},
    {"gray", {0x80, 0x80, 0x80, 255}},       {"grey", {0x80, 0x80, 0x80, 255}},
    {"silver", {0xa0, 0xa0, 0xa0, 255}},     {nullptr, {}},
};

// Entered under the "vimble." prefix by the constructor. It has no "accent" or "info-back" entry,
// so those names under this theme go on to get's later lookups.
const color_init colors_vimble[] = {
    {"background", {0xe8, 0xe8, 0xe8, 255}},  {"shadow", {0x80, 0x80, 0x80, 255}},
    {"light", {0xaa, 0xaa, 0xaa, 255}},       {"highlight", {0xff, 0xff, 0xff, 89}},
    {"edge-top", {0x80, 0x80, 0x80, 255}},    {"edge-bottom", {0xaa, 0xaa, 0xaa, 255}},
    {"focus", {0x45, 0x8f, 0xee, 255}},       {"contrast", {0xd0, 0x00, 0x00, 255}},
    {"slider-back", {0xa0, 0xa0, 0xa0, 255}}, {"slider-knob", {0x45, 0x8f, 0xee, 255}},
    {"frame", {0x45, 0x8f, 0xee, 255}},       {"text", {0x45, 0x8f, 0xee, 255}},
    {nullptr, {}},
};

// The constructor copies these colours to their plain names, so a plain get("background") returns
// the nightshade background.
const color_init colors_nightshade[] = {
    {"background", {0x32, 0x36, 0x39, 255}},  {"shadow", {0x50, 0x50, 0x50, 255}},
    {"light", {0xa0, 0xa0, 0xa0, 255}},       {"highlight", {0xf0, 0xf0, 0xf0, 255}},
    {"edge-top", {0x44, 0x4b, 0x4e, 255}},    {"edge-bottom", {0x50, 0x50, 0x50, 255}},
    {"contrast", {0x00, 0xff, 0xff, 255}},    {"slider-back", {0x50, 0x50, 0x50, 255}},
    {"slider-knob", {0xff, 0x7a, 0x00, 255}}, {"info-back", {0x44, 0x4b, 0x4e, 255}},
    {"frame", {0x50, 0x50, 0x50, 255}},       {"text", {0xff, 0x7a, 0x00, 255}},
    {"accent", {0xff, 0x7a, 0x00, 255}},      {"focus", {0x00, 0xf0, 0xff, 255}},
    {nullptr, {}},
};

// The host's own look: no colours of its own, so every name falls back to the others.
const color_init colors_system[] = {{nullptr, {}}};

// Examples: "cie" becomes "cie.", and "cie." stays as it is. An empty prefix stays empty, so add
// then enters names unchanged.
std::string with_point(std::string prefix) {
  if (!prefix.empty() && prefix.back() != '.') prefix += '.';
  return prefix;
}

// The clamp comes before the cast, so out-of-range values such as 300.4 or -3 become 255 or 0
// instead of wrapping. The cast truncates, which is why callers add 0.5 to round.
uint8_t clamp_channel(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

// The order decides which entry wins: list first, then the standard colours (added for any
// positive flags value), which overwrite same-named entries of list. After that the themes are
// added. The two prefix calls copy nightshade and then the CIE colours to plain names, so "cie."
// is the prefix left current.
ColorTable::ColorTable(int flags, const color_init* list) {
  add(list);
  if (flags > 0) add(STANDARD_COLORS);
  if (flags & WITH_THEMES) {
    add(colors_vimble, "vimble");
    add(colors_nightshade, "nightshade");
    add(colors_system, "system");
    prefix("nightshade", true);
    prefix("cie", true);  // "red" is the CIE red; "rgb.red" stays reachable by its full name
  }
}

// A null list adds nothing. A later entry with the same full name replaces the earlier colour.
void ColorTable::add(const color_init* list, std::string prefix) {
  if (!list) return;
  prefix = with_point(std::move(prefix));
  for (const color_init* entry = list; entry->name; ++entry) map_[prefix + entry->name] = entry->color;
}

// The prefix changes even without copy. An empty prefix copies nothing, because every name would
// match it.
void ColorTable::prefix(std::string p, bool copy) {
  prefix_ = with_point(std::move(p));
  if (!copy || prefix_.empty()) return;
  // Collected first: the copies must not be visited as entries of the prefix themselves.
  std::vector<std::pair<std::string, CColor>> copies;
  // The whole map is scanned. For example, "cie.red" yields the plain name "red".
  for (const auto& [name, color] : map_)
    if (name.starts_with(prefix_)) copies.emplace_back(name.substr(prefix_.size()), color);
  // A copy replaces any colour already stored under the plain name.
  for (auto& [name, color] : copies) map_[std::move(name)] = color;
}

CColor ColorTable::get(const std::string& name) const {
  // The lookups run in this order. For example, "magenta" has no plain entry and no "cie.magenta",
  // so "rgb.magenta" answers it.
  for (const std::string& key : {name, prefix_ + name, "rgb." + name}) {
    const auto found = map_.find(key);
    if (found != map_.end()) return found->second;
  }
  return {255, 255, 255, 255};
}

ColorBox ColorTable::colorbox() const {
  // If the accent comes back transparent, ColorBox::make puts the text colour in its place.
  return ColorBox::make(get("background"), get("frame"), get("text"), get("accent"));
}

// With 7, the WITH_THEMES bit is set and the value is positive, so both the standard colours and
// the themes are added.
ColorTable colors(7, nullptr);

// Example: t = 0.25 with red channels 0 and 255 gives 63.75 + 0.5, which truncates to 64.
CColor color_mix(CColor a, CColor b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  const auto mix = [t](uint8_t x, uint8_t y) { return clamp_channel(x * (1 - t) + y * t + 0.5); };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha)};
}

// Example: f = 0.5 gives m = 2, so the colour is lightened, not darkened. Black with f = 1.6 gives
// max(5, 20) * 1.6 + 0.5 = 32.5, which truncates to 32 in each channel.
CColor color_lighter(CColor c, double f) {
  const double m = f > 0 && f < 1 ? 1 / f : f;
  const double floor = m > 1 ? 20 : 0;
  // channel + 5 is taken as an int, so 255 + 5 = 260 does not wrap; f <= 0 gives black.
  const auto lighter = [m, floor](uint8_t x) {
    return clamp_channel(std::max<double>(x + 5, floor) * m + 0.5);
  };
  return {lighter(c.red), lighter(c.green), lighter(c.blue), c.alpha};
}

}  // namespace korvel::gui

// The editor's fonts: a base font and larger and smaller fonts derived from it.
//
//   CFontDesc* title = Fonts.large(1, ui::kNormalFace);  // Arial 14 for Arial 12, cached
//   CFontDesc* small = Fonts.small(1);                  // Arial 11, cached
#pragma once

#include "ui/font.h"

namespace korvel::gui {

using ui::CFontDesc;
using ui::CTxtFace;

class FontSizer {
 public:
  FontSizer() = default;
  ~FontSizer();
  FontSizer(const FontSizer&) = delete;
  FontSizer& operator=(const FontSizer&) = delete;

  // The next size up: +1 below 12, +2 from 12 to 16, +4 above.
  static double larger_size(double s);
  // The next size down: -1 up to 13, -2 up to 18, -4 above.
  static double smaller_size(double s);

  // The toolkit's normal font (Arial 12). Read through here, never at static initialisation:
  // the toolkit's fonts may be made after this object.
  CFontDesc* base() const { return ui::kNormalFont; }
  // For n = 1 and the normal face the cached large font (the caller does not own it); otherwise
  // a new font at larger_size(base size + n) in face, owned by the caller (forget() it).
  CFontDesc* large(unsigned n, CTxtFace face);
  // The base font made smaller n times; levels 1 and 2 are cached (not owned by the caller),
  // others are new (owned by the caller).
  CFontDesc* small(unsigned n);

 private:
  CFontDesc* large_ = nullptr;
  CFontDesc* small_[2] = {nullptr, nullptr};
};

// The editor's font set. UI thread only; its cached fonts live as long as the process.
extern FontSizer Fonts;

}  // namespace korvel::gui

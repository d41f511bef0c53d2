// The editor's fonts.
#include "gui/font_sizer.h"

namespace korvel::gui {

FontSizer::~FontSizer() {
  // Only the cached fonts are released here; fonts handed out uncached belong to their callers.
  if (large_) large_->forget();
  for (CFontDesc* font : small_)
    if (font) font->forget();
}

double FontSizer::larger_size(double s) {
  if (s < 12) return s + 1;
  if (s <= 16) return s + 2;
  return s + 4;
}

double FontSizer::smaller_size(double s) {
  // For example 13 gives 12, 18 gives 16, 20 gives 16.
  if (s <= 13) return s - 1;
  if (s <= 18) return s - 2;
  return s - 4;
}

CFontDesc* FontSizer::large(unsigned n, CTxtFace face) {
  if (n == 1 && face == ui::kNormalFace) {
    // At Arial 12 the cached font is 14; other calls add n first, so n = 2 gives larger_size(14) =
    // 16.
    if (!large_) large_ = new CFontDesc(base()->getName(), larger_size(base()->getSize()), ui::kNormalFace);
    return large_;
  }
  return new CFontDesc(base()->getName(), larger_size(base()->getSize() + n), face);
}

CFontDesc* FontSizer::small(unsigned n) {
  const auto make = [this, n] {
    double size = base()->getSize();
    // Each step shrinks from the previous result: n = 2 on 12 gives 11, then 10.
    for (unsigned i = 0; i < n; ++i) size = smaller_size(size);
    return new CFontDesc(base()->getName(), size, ui::kNormalFace);
  };
  if (n == 1 || n == 2) {
    CFontDesc*& cached = small_[n - 1];
    if (!cached) cached = make();
    return cached;
  }
  return make();
}

FontSizer Fonts;

}  // namespace korvel::gui

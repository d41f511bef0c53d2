// A row of lights, one for each of the engine's voices, lit while that voice sounds.
//
//   auto* lights = new CVoiceLights(rect, 16);
//   lights->show(synth.sounding_voices());   // the editor's idle; redraws only on a change
#pragma once

#include <cstdint>

#include "ui/color.h"
#include "ui/view.h"

namespace korvel::gui {

class CVoiceLights : public ui::CView {
 public:
  CVoiceLights(const ui::CRect& size, int count);

  // Editor thread: bit v lit for voice v.
  void show(uint32_t lit);
  uint32_t lit() const { return lit_; }
  void draw(ui::CDrawContext* context) override;

  ui::CColor on_color{0xff, 0x8c, 0x1a};
  ui::CColor off_color{0x50, 0x50, 0x50};

 private:
  int count_;
  uint32_t lit_ = 0;
};

}  // namespace korvel::gui

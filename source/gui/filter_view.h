// The filter view: two handles on one pad (x the cutoff, y the width of each of the two
// filters) over a sketch of the response that the low, band and high mix gives, and the three
// mix sliders under it.
//
//   auto* view = new CFilterView(rect, 16, filtercolors);
//   view->params = &synth.params;
//   view->setHandles({{16, 17, {0.5, 0.5}, {6, 6}, filtercolors[2]},
//                     {21, 22, {0.5, 0.5}, {6, 6}, filtercolors[2]}});
//   view->addMixSlider(low);   // tags 18, 19, 20
//   relay.add(view);           // store changes move the handles and sliders
//
// Every value goes through its own parameter's scaling both ways: a handle's x is the
// normalised cutoff of its own filter (50..8000 Hz for the first, 50..10000 Hz for the
// second), a slider's position the normalised mix value. Editor thread only (store
// notifications arrive through the editor's relay).
#pragma once

#include "gui/multi_point_xy_pad.h"
#include "synth/params/synth_params.h"

namespace korvel::gui {

class CFilterView : public CMultiPointXYPad,
                    public IComplexControlListener,
                    public ITextSender,
                    public vimble::ISynthParamListener {
 public:
  // The slider side: each mix slider reports here.
  class MixListener : public ui::IControlListener {
   public:
    explicit MixListener(CFilterView* view) : view(view) {}
    // Stores the control in the first empty slot of three; a fourth is ignored.
    void addControl(ui::CControl* control);
    void valueChanged(ui::CControl* control) override;

    CFilterView* view;
    ui::CControl* controls[3] = {nullptr, nullptr, nullptr};
  };

  // colors: six; 0 pad background, 1 pad frame, 2 handles, 3 low, 4 band, 5 high.
  CFilterView(const ui::CRect& size, int tag, const CColor* colors);

  // A mix slider (tag 18, 19 or 20) that edits its parameter through this view.
  void addMixSlider(ui::CControl* slider);

  // From the pad (control == this; index = the dragged handle) or from a mix slider.
  void valueChanged(ui::CControl* control, int index) override;
  using ui::IControlListener::valueChanged;

  int param_id() const override { return getTag(); }
  void synthParamsUpdated(int code) override;
  // The response sketch under the handles; returns 1 (the handles are drawn over it).
  int customDraw(CMultiPointXYPad* pad, ui::CDrawContext* context);

  vimble::SynthParams* params = nullptr;
  MixListener mixListener{this};
  CColor palette[6];
};

}  // namespace korvel::gui

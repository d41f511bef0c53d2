// The editor window of the instrument: builds its five group boxes and every view in them from
// the layout at each open, keeps them up to date at each idle, and saves the working state at
// close.
//
//   Controller editor(&host, synth, [&](int state) { instrument.playstate(state); });
//   editor.open(window);   // host's UI thread; null opens it off-screen
//   editor.idle();         // 20 to 60 times a second: store changes reach the views here
//   editor.close();        // slot 1 keeps the settings; the default patch file is written
//
// A right click on the background (where no view takes it) opens the Size menu: the editor
// draws at 100 to 200 % (editorScale, setEditorScale).
//
// Threads: everything here runs on the host's UI thread. The store may notify from the audio
// thread (program changes) and host threads (automation); those notifications go through the
// editor's relay and reach the views at the next idle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/editor_layout.h"
#include "gui/frame_editor.h"
#include "gui/interfaces.h"
#include "gui/listener_relay.h"
#include "synth/engine/synth.h"
#include "ui/control.h"

namespace ui {
class COptionMenu;
}

namespace korvel {

namespace gui {
class CBreakpoints;
class CFilterView;
class CGrainDisplay;
class CGroupbox;
class CTextDisplay;
class SoundfileView;
class CGrid;
class CVoiceLights;
}  // namespace gui

namespace vimble {
class PatchManager;
class GuiSynthParamDisplay;
class GuiSynthOptionDisplay;
}  // namespace vimble

class Controller : public FrameEditor {
 public:
  // Window size with the normal font (Arial 12).
  static constexpr int WIDTH = 1040;
  static constexpr int HEIGHT = 573;

  // host: the format's shell showing the editor (may be null); playstate: tells the plug-in
  // object that the editor opened (1); may be empty.
  Controller(IEditorHost* host, vimble::Synth& synth, std::function<void(int)> playstate = {});
  ~Controller() override;

  bool open(void* parentWindow) override;
  void close() override;
  void idle() override;
  // The window's size in pixels, at the editor's scale (open or not).
  bool getRect(EditorRect** rect) override;

  // The scale the editor draws at (1 is 100 %): chosen at the first getRect or open (see
  // editor_scale.h), then by the musician.
  double editorScale();
  // The musician's choice from the Size menu: scale becomes the nearest step, is kept in the
  // user's config, and an open window is redrawn at it with the host asked for the new size.
  void setEditorScale(double scale);
  // The scale a host gives its windows (a plug-in format that tells it): the nearest step, used
  // from then on without touching the user's config; an open window is redrawn at it with the
  // host asked for the new size. False for a scale that is not a positive number.
  bool setHostScale(double scale);

  vimble::Synth& getSynth() { return synth_; }
  // Registers a view or bridge for store notifications, delivered at the next idle.
  void addListener(vimble::ISynthParamListener* listener) { relay_.add(listener); }

  // The layout of the open window, and the view made for each of its elements (null where
  // an element makes no view of its own); empty while closed.
  const gui::EditorLayout& layout() const { return layout_; }
  ui::CView* viewOf(int element) const;
  vimble::PatchManager* getPatchManager() const { return patchManager.get(); }
  // The message of the last failed write of the default patch file; empty after a good one.
  const std::string& saveError() const { return save_error_; }

  // Draws the picture; an editor opened only for it closes again without saving the settings.
  bool writeSnapshot(const char* path, double scale) override;

  // Writes the store's state to path through a temporary file, so a failure leaves the old
  // file whole, making path's folder first when it is missing; message says what happened when
  // it fails.
  static bool saveDefaultPatchFile(const vimble::SynthParams& params, const std::string& path,
                                   std::string& message);

  gui::ColorBox mainColors;
  gui::ColorBox labelColors;
  gui::CGroupbox* controlMidiBox = nullptr;
  gui::CGroupbox* soundfileBox = nullptr;
  gui::CGroupbox* grainsBox = nullptr;
  gui::CGroupbox* processingBox = nullptr;
  gui::CBreakpoints* adsr1View = nullptr;
  gui::CBreakpoints* adsr2View = nullptr;
  gui::SoundfileView* soundfileView = nullptr;
  gui::CGrainDisplay* grainDisplay = nullptr;
  gui::CVoiceLights* voiceLights = nullptr;
  std::unique_ptr<vimble::PatchManager> patchManager;

 protected:
  // The views of the controller pads (with their two sliders), envelope editors, grain
  // display and filter view.
  virtual ui::CView* makePad(gui::CGroupbox* box, const gui::LayoutElement& e, ui::IControlListener* bridge);
  virtual ui::CView* makeEnvelope(gui::CGroupbox* box, const gui::LayoutElement& e, gui::ITextReceiver* receiver);
  virtual ui::CView* makeGrainDisplay(gui::CGroupbox* box, const gui::LayoutElement& e, gui::ITextReceiver* receiver);
  virtual ui::CView* makeFilterView(gui::CGroupbox* box, const gui::LayoutElement& e, gui::ITextReceiver* receiver);
  // Moves the grain sketch on (idle, when the rest of the idle left time for it).
  virtual void updateGrainDisplay(uint32_t ticks);

 private:
  vimble::GuiSynthParamDisplay* createListener(int id, const std::string& format, int precision);
  ui::CView* createSynthParamKnob(const ui::CRect& rect, vimble::GuiSynthParamDisplay* display, int id,
                                  gui::ITextReceiver* receiver, bool focusable);
  gui::CTextDisplay* createTextDisplay(const ui::CRect& rect, const std::string& text, const std::string& prefix,
                                       const gui::ColorBox& box);
  gui::CGroupbox* createGroupbox(const ui::CRect& rect, const std::string& title, const gui::ColorBox& box);
  ui::CView* createOptionButton(gui::CGroupbox* box, const ui::CRect& rect, int id, const gui::ColorBox& colors);
  ui::CView* createSyncChoice(gui::CGroupbox* box, const ui::CRect& r, int id);
  ui::CView* createDropButton(const ui::CRect& rect, int id);
  ui::CView* createPatchGrid(gui::CGroupbox* box, const ui::CRect& rect);
  ui::CView* createMixSlider(const gui::LayoutElement& e);
  void build(gui::CGroupbox* box, int element);
  void openSoundDialog(const std::string& title, std::function<void(const std::string&)> done);
  // The Size menu at where (frame coordinates), the current size checked.
  void openSizeMenu(ui::CPoint where);
  // The sound loads since the last look: relinked sounds renamed in the patches, a failed load
  // on the Soundfile box's line, a sound found nowhere on the soundfile view.
  void showSoundLoads();

  vimble::Synth& synth_;
  std::function<void(int)> playstate_;
  gui::ListenerRelay relay_;
  gui::EditorLayout layout_;
  std::vector<ui::CView*> views_;  // by layout element; not owned (the frame owns the views)
  // Bridges of the open window: they outlive its views and go once the views are gone.
  std::vector<std::unique_ptr<ui::IControlListener>> bridges_;
  // The envelope editors' listeners, likewise.
  std::vector<std::unique_ptr<vimble::ISynthParamListener>> envelopes_;
  gui::CFilterView* filterView_ = nullptr;  // takes the mix sliders made after it
  vimble::GuiSynthParamDisplay* last_display_ = nullptr;
  ui::COptionMenu* patch_menu_ = nullptr;  // the patch grid's menu; one reference held
  ui::COptionMenu* size_menu_ = nullptr;   // the background's Size menu; likewise
  ui::CRect unscaled_size_;                 // the window at 100 %
  double scale_ = 0;                        // 0 until chosen
  std::string save_error_;
  // The number of the last failed load shown; kept while closed, so that a load that failed
  // meanwhile shows at the next open.
  uint64_t shown_failure_ = 0;
  bool picture_only_ = false;  // open only for writeSnapshot's picture
};

}  // namespace korvel

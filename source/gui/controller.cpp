// The editor window: building the view tree from the layout, idle, close and the default patch
// file.
#include "gui/controller.h"
#include "gui/sync_choice.h"
#include "synth/params/note_values.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "gui/breakpoints.h"
#include "gui/breakpoints_listener.h"
#include "gui/color_sets.h"
#include "gui/dialog_units.h"
#include "gui/drop_button.h"
#include "gui/editor_background.h"
#include "gui/editor_scale.h"
#include "gui/filter_view.h"
#include "gui/font_sizer.h"
#include "gui/grain_display.h"
#include "gui/grid.h"
#include "gui/groupbox.h"
#include "gui/info_texts.h"
#include "gui/kb_knob.h"
#include "gui/param_controller_view.h"
#include "gui/patch_manager.h"
#include "gui/sound_selection.h"
#include "gui/soundfile_view.h"
#include "gui/synth_param_bridge.h"
#include "gui/voice_lights.h"
#include "gui/text_display.h"
#include "gui/text_slider.h"
#include "synth/patches/text_file.h"
#include "ui/file_selector.h"
#include "ui/frame.h"
#include "ui/image.h"
#include "ui/knob.h"
#include "ui/option_menu.h"
#include "ui/ui_scale.h"
#include "utility/user_config.h"

namespace korvel {

namespace {

using gui::ColorBox;
using gui::CRect;
using gui::dlu_x;
using gui::dlu_y;
using E = gui::LayoutElement;
using PI = vimble::ParamInfo;

// Compared against in option_colors and the voice lights to pick a fallback colour. It is also
// passed as the text colour for "use the default".
constexpr ui::CColor TRANSPARENT = gui::kVimbleTransparent;
// Knob draw style: corona, corona outline, butt line caps, no handle.
constexpr int32_t KNOB_STYLE = ui::CKnob::kCoronaDrawing | ui::CKnob::kCoronaOutline |
                               ui::CKnob::kCoronaLineCapButt | ui::CKnob::kSkipHandleDrawing;
// Views told that values changed when the editor opens.
constexpr int OPEN_GROUPS = PI::PG_All | PI::PG_ValuesChanged;
// close stores the current settings into this patch slot, and open applies it again when the sound
// is not playing.
constexpr size_t WORKING_SLOT = 1;
// Measured in getTicks units, over the whole of an idle call.
constexpr uint32_t MAX_IDLE_MS_FOR_SKETCH = 4;
// Placed on the patches box's info line when the editor opens.
constexpr const char* PATCHES_HINT = "Patches: Click to use, Shift-click to set, Ctrl-click for options";

// A flat gradient of one colour (the caller hands on its reference).
ui::CGradient* flat(const ui::CColor& c) { return ui::CGradient::create(0, 1, c, c); }

// Texts of the apply options at 0 (shown for values up to 0.5) and 1.
struct OptionTexts {
  const char* off;
  const char* on;
};
// Id 59 gets the soundfile texts and 60 the controls texts. Every other id falls to the ADSR
// texts.
OptionTexts option_texts(int id) {
  switch (id) {
    case 59:
      return {"DO NOT switch soundfile with patch", "Change soundfile with patch"};
    case 60:
      return {"DO NOT switch controls with patch", "Change controls with patch"};
    default:
      return {"DO NOT change ADSR with patch", "Change ADSR with patch"};
  }
}

// The box's background is the unlit button, its accent the lit one. For 60, the controller box's
// accent becomes the unlit colour, and its background becomes the lit colour unless it is the
// marker. The default case takes the first envelope's colours with the second envelope's
// background as the lit colour.
ColorBox option_colors(int id) {
  switch (id) {
    case 59:
      return {gui::sfcolors[0], gui::sfcolors[6], gui::sfcolors[4], gui::sfcolors[4]};
    case 60: {
      const ColorBox& c = gui::ControllerColors[1];
      return {c.accent, c.frame, c.text, c.background == TRANSPARENT ? c.text : c.background};
    }
    default: {
      const ColorBox& a = gui::adsr1colors;
      const ColorBox& b = gui::adsr2colors;
      return {a.background, a.frame, a.text, b.background == TRANSPARENT ? a.text : b.background};
    }
  }
}

}  // namespace

// The colour boxes start as plain white and get the theme's colours only in open. The relay is
// tied to the store from construction on.
Controller::Controller(IEditorHost* host, vimble::Synth& synth, std::function<void(int)> playstate)
    : FrameEditor(host), synth_(synth), playstate_(std::move(playstate)), relay_(synth.params) {
  mainColors = labelColors = {ui::kWhiteCColor, ui::kWhiteCColor, ui::kWhiteCColor, ui::kWhiteCColor};
  setKnobMode(ui::CKnob::kLinearMode);
  // The host asks for the size before the first open: the window at the normal font.
  unscaled_size_ = gui::make_editor_layout(gui::Fonts.large(1, ui::kNormalFace)->getSize()).frame;
  // Filled from the layout frame's bottom and right edges at scale 1. getRect rescales this while
  // no frame is open.
  rect = {0, 0, static_cast<int16_t>(unscaled_size_.bottom), static_cast<int16_t>(unscaled_size_.right)};
}

Controller::~Controller() {
  // Closing here releases the views before the bridges and listeners they point to, in close's
  // order.
  if (frame) close();
}

bool Controller::getRect(EditorRect** out) {
  // Recomputed only while closed. An open frame is resized by setEditorScale and setHostScale.
  if (!frame) {
    const double scale = editorScale();
    rect = {0, 0, static_cast<int16_t>(ui::pixel_extent(unscaled_size_.bottom, scale)),
            static_cast<int16_t>(ui::pixel_extent(unscaled_size_.right, scale))};
  }
  return FrameEditor::getRect(out);
}

double Controller::editorScale() {
  // A value of zero or less means no scale has been chosen yet, so the preferred scale is read
  // once and then kept.
  if (scale_ <= 0) scale_ = gui::preferred_editor_scale();
  return scale_;
}

void Controller::setEditorScale(double scale) {
  // The value is snapped to the nearest allowed step, and a non-positive result is ignored. A
  // failed settings write is only reported; the new scale is still applied.
  scale = ui::nearest_ui_scale(scale);
  if (scale <= 0) return;
  scale_ = scale;
  std::string error;
  if (!user_config::write_member(gui::UI_SCALE_KEY, JSON::Value(scale), &error)) {
    const std::string message = "The size could not be kept in the settings: " + error;
    std::fprintf(stderr, "vimble: %s\n", message.c_str());
    if (auto* line = dynamic_cast<gui::CTextDisplay*>(synth_.params.text_receiver))
      line->setText(message, ui::CColor(255, 0, 0));
  }
  // No resize happens when the editor is closed or the scale is already current.
  if (!frame || frame->getScale() == scale) return;
  frame->setScale(scale);
  if (host()) host()->resizeWindow(frame->getPixelWidth(), frame->getPixelHeight());
}

// Works like setEditorScale but writes nothing to the user settings, and returns false when the
// scale is rejected.
bool Controller::setHostScale(double scale) {
  scale = ui::nearest_ui_scale(scale);
  if (scale <= 0) return false;
  scale_ = scale;
  if (!frame || frame->getScale() == scale) return true;
  frame->setScale(scale);
  if (host()) host()->resizeWindow(frame->getPixelWidth(), frame->getPixelHeight());
  return true;
}

ui::CView* Controller::viewOf(int element) const {
  // Negative indices (no receiver) and indices past the built views both give nullptr.
  return element >= 0 && static_cast<size_t>(element) < views_.size() ? views_[static_cast<size_t>(element)] : nullptr;
}

// --- building ---

gui::CTextDisplay* Controller::createTextDisplay(const CRect& rect, const std::string& text,
                                                 const std::string& prefix, const ColorBox& box) {
  // One flat gradient serves both the normal and highlighted states. forget drops this function's
  // own reference once both are set.
  auto* display = new gui::CTextDisplay(rect, 0);
  display->setFrameColor(box.frame);
  display->setTextColor(box.text);
  ui::CGradient* back = flat(box.background);
  display->setGradient(back);
  display->setGradientHighlighted(back);
  back->forget();
  display->setRoundRadius(0);
  display->setFont(gui::Fonts.base());
  // Wider than 50 units, the text is left-aligned; narrower displays centre it.
  display->setTextAlignment(rect.getWidth() > 50 ? ui::kLeftText : ui::kCenterText);
  display->setWantsFocus(false);
  display->setTextMargin(dlu_x(2));
  if (!prefix.empty()) display->setPrefix(prefix.c_str());
  if (!text.empty()) display->setText(text, TRANSPARENT);
  return display;
}

// The info line fills the bottom 8 dialog units of the client area. Its frame takes the background
// colour, and build later uses it as the default text receiver for the box's elements.
gui::CGroupbox* Controller::createGroupbox(const CRect& rect, const std::string& title, const ColorBox& box) {
  auto* group = new gui::CGroupbox(rect, title, gui::Fonts.large(1, ui::kNormalFace));
  group->setBackgroundColor(box.background);
  group->setFrameColor(box.accent);
  const CRect c = group->getClientRect();
  auto* info = createTextDisplay(CRect(c.left, c.bottom - dlu_y(8), c.right, c.bottom), "", "", box);
  info->setFrameColor(box.background);
  info->setTextColor(box.accent);
  group->addView(info);
  group->info = info;
  return group;
}

// The display is owned by bridges_ and registered with the relay, so its raw pointer stays valid
// until close clears bridges_.
vimble::GuiSynthParamDisplay* Controller::createListener(int id, const std::string& format, int precision) {
  const PI& info = PI::getParamInfo(id);
  auto owned = std::make_unique<vimble::GuiSynthParamDisplay>(&synth_.params, id,
                                                              vimble::SynthParams::getScaling(info.defaults));
  auto* display = owned.get();
  if (!format.empty()) display->setValueText(info.defaults.value, SingleFormatString(format, precision));
  relay_.add(display);
  bridges_.push_back(std::move(owned));
  return display;
}

// A parameter whose minimum is below zero draws its corona from the centre. The arc starts at 2π/3
// and spans 5π/3, leaving a gap of π/3.
ui::CView* Controller::createSynthParamKnob(const CRect& r, vimble::GuiSynthParamDisplay* display, int id,
                                            gui::ITextReceiver* receiver, bool focusable) {
  auto* knob = new gui::CKBKnob(r, display, id);
  display->control = knob;
  if (receiver) display->receiver = receiver;
  const PI& info = PI::getParamInfo(id);
  knob->setDrawStyle(KNOB_STYLE | (info.defaults.min < 0 ? ui::CKnob::kCoronaFromCenter : 0));
  knob->setCoronaColor(mainColors.accent);
  knob->setColorShadowHandle(mainColors.frame);
  knob->setStartAngle(static_cast<float>(2 * std::numbers::pi / 3));
  knob->setRangeAngle(static_cast<float>(5 * std::numbers::pi / 3));
  knob->setWantsFocus(focusable);
  knob->setHandleLineWidth(0.2 * r.getWidth());
  knob->setCoronaInset(knob->getCoronaOutlineWidthAdd() + 0.1 * r.getWidth());
  knob->setZoomFactor(10);
  knob->setKeyboardHandler(display);
  const double v = info.defaults.value;
  // Without a scaling, the default is used as the knob value directly.
  const auto normal = static_cast<float>(display->scaling() ? display->scaling()->scaled_to_normal(v) : v);
  knob->setDefaultValue(normal);
  knob->setValue(normal);
  // Sends the starting value, so the receiver shows it before any edit.
  display->sendValueText(v);
  gui::SetInfoText(knob);
  return knob;
}

// A linear 0..1 scaling is used, with value texts at 0.5 and 1.0. The off text therefore covers
// values up to 0.5.
ui::CView* Controller::createOptionButton(gui::CGroupbox* box, const CRect& r, int id, const ColorBox& colors) {
  auto owned = std::make_unique<vimble::GuiSynthOptionDisplay>(&synth_.params, id,
                                                               vimble::SynthParams::getScaling({0, 0, 1, PI::ST_Linear}));
  auto* option = owned.get();
  const OptionTexts texts = option_texts(id);
  option->setValueText(0.5, SingleFormatString(texts.off, 0));
  option->setValueText(1.0, SingleFormatString(texts.on, 0));
  option->receiver = box->info;
  auto* button = new ui::CTextButton(r, option, id, nullptr, ui::CTextButton::kOnOffStyle);
  // The option and the button are linked both ways: the button reports edits to the option, and
  // the option moves the button on store changes.
  option->control = button;
  ui::CGradient* back = flat(colors.background);
  button->setGradient(back);
  back->forget();
  ui::CGradient* lit = flat(colors.accent);
  button->setGradientHighlighted(lit);
  lit->forget();
  button->setFrameColor(colors.frame);
  button->setRoundRadius(2);
  button->setValue(static_cast<float>(PI::getParamInfo(id).defaults.value));
  gui::SetInfoText(button);
  relay_.add(option);
  bridges_.push_back(std::move(owned));
  return button;
}

ui::CView* Controller::createSyncChoice(gui::CGroupbox* box, const CRect& r, int id) {
  auto owned = std::make_unique<gui::SyncChoiceBridge>(&synth_.params, id);
  owned->receiver = box->info;
  auto* choice = new gui::CSyncChoice(r, owned.get(), id);
  choice->setBackColor(mainColors.background);
  choice->setHighlightColor(mainColors.accent);
  choice->setFontColor(mainColors.text);
  // The choice starts at the store's current setting, not at the parameter's default.
  choice->show_value(synth_.params.setting(id));
  owned->control = choice;
  gui::SetInfoText(choice);
  relay_.add(owned.get());
  bridges_.push_back(std::move(owned));
  return choice;
}

ui::CView* Controller::createDropButton(const CRect& r, int id) {
  auto* button = new gui::CDropButton(r, id);
  button->setTitle("patch drop");
  button->setFrameColor(mainColors.accent);
  button->setFrameWidth(1.5);
  ui::CGradient* back = flat(mainColors.background);
  button->setGradient(back);
  back->forget();
  button->setTextColor(mainColors.accent);
  button->file_type = ui::CFileExtension("Vimble patch file", "json", "text/json");
  vimble::SynthParams& params = synth_.params;
  // Dropped and saved files go straight to the store's patch file functions.
  button->load_action = [&params](const std::string& path) { params.load_patch_file(path); };
  button->save_action = [&params](const std::string& path) { params.save_patch_file(path); };
  gui::SetInfoText(button);
  return button;
}

ui::CView* Controller::createPatchGrid(gui::CGroupbox* box, const CRect& r) {
  auto* grid = new gui::CGrid(r, nullptr, 18, 7);
  // This replaces any earlier patch manager. The grid and the relay both call into it until close
  // resets it.
  patchManager = std::make_unique<vimble::PatchManager>(grid, &synth_.params, gui::patchcolors);
  patchManager->receiver = box->info;
  relay_.add(patchManager.get());
  grid->setListener(patchManager.get());
  grid->setBackgroundColor(mainColors.background);
  grid->setCellBackColor(TRANSPARENT);
  grid->setCellFrameColor(TRANSPARENT);
  grid->setFrameColor(mainColors.frame);
  grid->setMargins(ui::CPoint(dlu_x(2), dlu_x(2)));
  grid->recalculateLayout();
  vimble::PatchManager* manager = patchManager.get();
  grid->setCellDrawFunc([manager](gui::CGrid* g, ui::CDrawContext* c, const gui::CGrid::Cell& cell, int column,
                                  int row) { manager->cellDrawFunction(g, c, cell, column, row); });
  // The menu: a pop-up over the frame whose choice comes back as a command.
  if (patch_menu_) patch_menu_->forget();
  patch_menu_ = new ui::COptionMenu(CRect(10, 10, 100, 100), nullptr, 10);
  // The entries are rebuilt on every popup from the manager's list. A negative index means nothing
  // was chosen, and nothing pops up while the editor is closed.
  manager->setPopup([this, manager](const std::vector<vimble::PatchManager::MenuEntry>& entries, ui::CPoint where) {
    if (!frame || !patch_menu_) return;
    patch_menu_->removeAllEntry();
    for (const auto& entry : entries)
      patch_menu_->addEntry(entry.title, -1, entry.enabled ? ui::CMenuItem::kNoFlags : ui::CMenuItem::kDisabled);
    patch_menu_->popup(frame, where, [manager](ui::COptionMenu*, int32_t index) {
      if (index >= 0) manager->handleCommand(index);
    });
  });
  return grid;
}

ui::CView* Controller::createMixSlider(const E& e) {
  // Low, mid and hi take filtercolors 3 to 5, so ids 18, 19 and 20 map there. For example, id 19
  // gets filtercolors[4].
  auto* slider = new gui::CTextSlider(e.rect, nullptr, e.id, e.text.c_str(), e.rect.left - 2, e.rect.right + 2);
  const ColorBox box = gui::colors.colorbox();
  slider->setFont(gui::Fonts.small(1));
  slider->setBackColor(box.background);
  slider->setFrameColor(box.frame);
  slider->setTextColor(box.text);
  slider->setValueColor(gui::filtercolors[3 + (e.id - 18)]);
  slider->setDrawStyle(ui::CSlider::kDrawFrame | ui::CSlider::kDrawBack | ui::CSlider::kDrawValue);
  slider->setFrameWidth(0);
  slider->setWantsFocus(true);
  slider->setZoomFactor(10);
  // The default value is normalised through the store's scaling for this id.
  const auto normal = static_cast<float>(synth_.params.scaled_to_normal(e.id, PI::getParamInfo(e.id).defaults.value));
  slider->setDefaultValue(normal);
  slider->setValue(normal);
  gui::SetInfoText(slider);
  // The filter view edits and shows the mix parameters; its sketch follows the sliders.
  if (filterView_) filterView_->addMixSlider(slider);
  return slider;
}

void Controller::updateGrainDisplay(uint32_t ticks) {
  if (grainDisplay) grainDisplay->update(ticks);
}

// A pad with its amount slider below it and its frequency slider over its lower edge; both
// start hidden and show with the controller types that use them.
ui::CView* Controller::makePad(gui::CGroupbox* box, const E& e, ui::IControlListener*) {
  // The bridge ties the pad to parameter e.id in controller slot e.slot.
  const vimble::ControllerBridge bridge(&synth_.params.params[e.id], e.slot);
  auto* pad = new gui::ParamControllerView(e.rect, bridge, gui::ControllerColors);
  // The amount slider sits 2 units under the pad and is 8 dialog units tall. Its copy moved up 9
  // dialog units lies over the pad's lower edge.
  const CRect below(e.rect.left, e.rect.bottom + 2, e.rect.right, e.rect.bottom + 2 + dlu_y(8));
  CRect over = below;
  over.offset(0, -dlu_y(9));
  gui::CTextSlider* sliders[2];
  const struct {
    CRect rect;
    int tag;
    const char* title;
  } made[2] = {{below, bridge.get_id() + 1, ""}, {over, bridge.get_id() + 4, "Freq"}};
  for (int k = 0; k < 2; ++k) {
    auto* slider = new gui::CTextSlider(made[k].rect, pad, made[k].tag, made[k].title, made[k].rect.left - 2,
                                        made[k].rect.right + 2);
    slider->setFont(gui::Fonts.small(1));
    slider->setDrawStyle(ui::CSlider::kDrawFrame | ui::CSlider::kDrawBack | ui::CSlider::kDrawValue);
    slider->setFrameWidth(0);
    slider->setWantsFocus(true);
    slider->setZoomFactor(10);
    slider->setDefaultValue(0.75f);
    slider->setVisible(false);
    box->addView(slider);
    sliders[k] = slider;
  }
  // With the LFOs in time, the frequency slider names the note value the LFO runs at.
  sliders[1]->setValueText([params = &synth_.params](double hz, char* text, size_t size) {
    // Returning false leaves the slider's own number text in place.
    if (params->setting(vimble::LFO_SYNC_ID) == 0.0) return false;
    std::snprintf(text, size, "%s", vimble::lfo_note_value(hz).text);
    return true;
  });
  pad->setSliders(sliders[0], sliders[1]);
  pad->receiver = box->info;
  pad->info_line = box->info;
  pad->setWantsFocus(true);
  relay_.add(pad);
  return pad;
}

ui::CView* Controller::makeEnvelope(gui::CGroupbox*, const E& e, gui::ITextReceiver* receiver) {
  std::unique_ptr<vimble::ISynthParamListener> owned;
  gui::CBreakpointsListener* listener = nullptr;
  // 9 is AD_BreakpointsListener::ATTACK_ID, the grain envelope. Any other id is taken as the first
  // parameter of a note envelope.
  if (e.id == 9) {
    auto ad = std::make_unique<gui::AD_BreakpointsListener>(synth_.params);
    listener = ad.get();
    owned = std::move(ad);
  } else {
    auto adsr = std::make_unique<gui::ADSR_BreakpointsListener>(synth_.params, e.id);
    listener = adsr.get();
    owned = std::move(adsr);
  }
  // The listener is owned by envelopes_, the view by the frame once it is added.
  auto* view = new gui::CBreakpoints(e.rect, e.id, listener, e.slot);
  view->setFrameWidth(2);
  view->setRoundRectRadius(dlu_x(3));
  view->constraint = e.id == 9 ? gui::AD_Constraints : gui::ADSR_Constraints;
  // Id 25 takes the first envelope's colours, 40 the second's, and any other id the theme's.
  view->colors = e.id == 25 ? gui::adsr1colors : e.id == 40 ? gui::adsr2colors : mainColors;
  view->handle_size = dlu_x(2);
  view->receiver = receiver;
  gui::SetInfoText(view, e.id);
  // Gives the listener the view whose points update_points moves when the store reports a change.
  if (auto* ad = dynamic_cast<gui::AD_BreakpointsListener*>(listener)) ad->view = view;
  if (auto* adsr = dynamic_cast<gui::ADSR_BreakpointsListener*>(listener)) adsr->view = view;
  relay_.add(owned.get());
  envelopes_.push_back(std::move(owned));
  return view;
}

ui::CView* Controller::makeGrainDisplay(gui::CGroupbox*, const E& e, gui::ITextReceiver* receiver) {
  auto* view = new gui::CGrainDisplay(e.rect, gui::densitycolors);
  view->setSynthParams(&synth_.params);
  view->receiver = receiver;
  gui::SetInfoText(view, e.id);
  return view;
}

ui::CView* Controller::makeFilterView(gui::CGroupbox*, const E& e, gui::ITextReceiver* receiver) {
  auto* view = new gui::CFilterView(e.rect, e.id, gui::filtercolors);
  view->params = &synth_.params;
  const ui::CPoint size(dlu_x(3), dlu_x(3));
  // Two handles, one on parameters 16 and 17 and one on 21 and 22, both starting at the centre.
  view->setHandles({{16, 17, {0.5, 0.5}, size, gui::filtercolors[2]}, {21, 22, {0.5, 0.5}, size, gui::filtercolors[2]}});
  view->receiver = receiver;
  gui::SetInfoText(view, e.id);
  relay_.add(view);
  // Kept so that later mix sliders can be handed to this view.
  filterView_ = view;
  return view;
}

void Controller::openSizeMenu(ui::CPoint where) {
  if (!frame) return;
  // Built once, one entry per scale step; a step of 1.5 reads "Size: 150 %". The checks are redone
  // on every opening, marking only the step equal to the frame's scale.
  if (!size_menu_) {
    size_menu_ = new ui::COptionMenu(CRect(0, 0, 0, 0), nullptr, -1, ui::COptionMenu::kMultipleCheckStyle);
    for (const double step : ui::UI_SCALE_STEPS)
      size_menu_->addEntry("Size: " + std::to_string(std::lround(step * 100)) + " %");
  }
  for (size_t i = 0; i < ui::UI_SCALE_STEPS.size(); ++i)
    size_menu_->checkEntry(static_cast<int32_t>(i), ui::UI_SCALE_STEPS[i] == frame->getScale());
  size_menu_->popup(frame, where, [this](ui::COptionMenu*, int32_t index) {
    // The index is checked against the steps, so a cancelled popup (negative index) changes
    // nothing.
    if (index >= 0 && static_cast<size_t>(index) < ui::UI_SCALE_STEPS.size())
      setEditorScale(ui::UI_SCALE_STEPS[static_cast<size_t>(index)]);
  });
}

void Controller::openSoundDialog(const std::string& title, std::function<void(const std::string&)> done) {
  if (!frame) return;
  auto* selector = ui::CNewFileSelector::create(frame, ui::CNewFileSelector::kSelectFile);
  selector->setTitle(title);
  selector->run([done = std::move(done)](ui::CNewFileSelector* s) {
    // done runs only when at least one file was chosen.
    if (s->getNumSelectedFiles() > 0) done(s->getSelectedFile(0));
  });
  selector->forget();
}

void Controller::build(gui::CGroupbox* box, int index) {
  const E& e = layout_.elements[static_cast<size_t>(index)];
  // Texts go to the element's own receiver, else to the box's info line.
  const auto receiver_of = [&](const E& element) -> gui::ITextReceiver* {
    if (element.receiver >= 0)
      if (auto* r = dynamic_cast<gui::ITextReceiver*>(viewOf(element.receiver))) return r;
    return box->info;
  };
  ui::CView* view = nullptr;
  switch (e.kind) {
    case E::INFO_LINE:
      // No view is made here. The box's info line is recorded under this index, so receiver
      // lookups by index find it. It returns early because the line is already in the box.
      view = box->info ? dynamic_cast<ui::CView*>(box->info) : nullptr;
      views_[static_cast<size_t>(index)] = view;
      return;  // made with the box
    case E::TEXT_DISPLAY:
      view = createTextDisplay(e.rect, e.text, e.prefix, labelColors);
      break;
    case E::KNOB: {
      last_display_ = createListener(e.id, e.text, e.precision);
      view = createSynthParamKnob(e.rect, last_display_, e.id, receiver_of(e), e.focusable);
      break;
    }
    // Adds a value text to the knob built just before, only when the ids match, with e.precision
    // as the value it labels.
    case E::VALUE_TEXT:
      if (last_display_ && last_display_->param_id() == e.id)
        last_display_->setValueText(e.precision, SingleFormatString(e.text, 1));
      return;
    case E::PAD:
      view = makePad(box, e, nullptr);
      break;
    case E::SOUNDFILE_VIEW: {
      auto* sound = new gui::SoundfileView(e.rect, 0, 1, gui::sfcolors);
      sound->synth = &synth_;
      sound->receiver = box->info;
      sound->setFonts(gui::Fonts.base(), gui::Fonts.small(1));
      sound->setFileChooser([this](const std::string& title, std::function<void(const std::string&)> done) {
        openSoundDialog(title, std::move(done));
      });
      gui::SetInfoText(sound, 0);
      relay_.add(sound);
      soundfileView = sound;
      view = sound;
      break;
    }
    case E::GRAIN_DISPLAY:
      // If the cast fails, view is null and nothing is added to the box.
      view = grainDisplay = dynamic_cast<gui::CGrainDisplay*>(makeGrainDisplay(box, e, receiver_of(e)));
      break;
    case E::ENVELOPE:
      view = makeEnvelope(box, e, receiver_of(e));
      if (e.id == 25) adsr1View = dynamic_cast<gui::CBreakpoints*>(view);
      if (e.id == 40) adsr2View = dynamic_cast<gui::CBreakpoints*>(view);
      break;
    case E::FILTER_VIEW:
      view = makeFilterView(box, e, receiver_of(e));
      break;
    case E::MIX_SLIDER:
      view = createMixSlider(e);
      break;
    case E::DROP_BUTTON:
      view = createDropButton(e.rect, e.id);
      break;
    case E::OPTION_BUTTON:
      view = createOptionButton(box, e.rect, e.id, option_colors(e.id));
      break;
    case E::PATCH_GRID:
      view = createPatchGrid(box, e.rect);
      break;
    case E::VOICE_LIGHTS: {
      auto* lights = new gui::CVoiceLights(e.rect, vimble::MidiStatus::MAX_VOICES);
      // The accent is used unless it is the transparent marker; then the label accent is used.
      lights->on_color = mainColors.accent == TRANSPARENT ? labelColors.accent : mainColors.accent;
      lights->off_color = mainColors.frame;
      lights->show(synth_.sounding_voices());
      view = voiceLights = lights;
      break;
    }
    case E::SYNC_CHOICE:
      view = createSyncChoice(box, e.rect, e.id);
      break;
    // Boxes are made in open before any element, so nothing is built here.
    case E::BOX:
      return;
  }
  views_[static_cast<size_t>(index)] = view;
  if (view) box->addView(view);
}

bool Controller::open(void* parentWindow) {
  FrameEditor::open(parentWindow);
  // Must come before the layout, since dlu_x and dlu_y follow this font size.
  gui::DLU.set_font_size(gui::Fonts.base()->getSize());
  mainColors = gui::colors.colorbox();
  const ui::CColor focus = gui::colors.get("focus");
  labelColors = {mainColors.background, mainColors.frame, focus,
                 mainColors.accent == TRANSPARENT ? focus : mainColors.accent};

  layout_ = gui::make_editor_layout(gui::Fonts.large(1, ui::kNormalFace)->getSize());
  // One slot per layout element, so an element's index is also its view's index.
  views_.assign(layout_.elements.size(), nullptr);
  frame = new ui::CFrame(layout_.frame, this);
  frame->setScale(editorScale());
  // Without a display (or without a host window) the editor draws into memory.
  if (!parentWindow || !frame->open(parentWindow)) frame->openOffscreen();
  frame->setBackgroundColor(mainColors.background);
  frame->setFocusDrawingEnabled(true);
  frame->setFocusColor(gui::colors.get("cie.blue"));
  frame->setFocusWidth(2);
  frame->enableTooltips(true, 1000);

  // Under every other view: the right clicks none of them takes open the Size menu.
  auto* background = new gui::CEditorBackground(CRect(0, 0, layout_.frame.getWidth(), layout_.frame.getHeight()));
  background->on_menu = [this](ui::CPoint where) { openSizeMenu(where); };
  frame->addView(background);

  gui::CGroupbox* boxes[gui::EditorLayout::NUM_BOXES] = {};
  // All boxes come first, so their info lines exist before any element sends text to them.
  for (int b = 0; b < gui::EditorLayout::NUM_BOXES; ++b) {
    const E& e = layout_.elements[static_cast<size_t>(layout_.box[b])];
    boxes[b] = createGroupbox(e.rect, e.text, mainColors);
    views_[static_cast<size_t>(layout_.box[b])] = boxes[b];
  }
  controlMidiBox = boxes[gui::EditorLayout::CONTROL_MIDI];
  soundfileBox = boxes[gui::EditorLayout::SOUNDFILE];
  grainsBox = boxes[gui::EditorLayout::GRAINS];
  processingBox = boxes[gui::EditorLayout::PROCESSING];
  gui::CGroupbox* patchesBox = boxes[gui::EditorLayout::PATCHES];
  // Elements in order (receivers come before the views that send to them), each box added
  // to the frame once filled.
  for (int b = 0; b < gui::EditorLayout::NUM_BOXES; ++b) {
    for (size_t i = 0; i < layout_.elements.size(); ++i)
      if (layout_.elements[i].box == layout_.box[b]) build(boxes[b], static_cast<int>(i));
    frame->addView(boxes[b]);
  }
  // Views whose own text line comes after them in the layout (the grain sketch's footer, the
  // attack/decay label, the filter's footer) get it now that it exists.
  for (size_t i = 0; i < layout_.elements.size(); ++i) {
    const int line = layout_.elements[i].receiver;
    auto* sender = dynamic_cast<gui::ITextSender*>(views_[i]);
    if (line < 0 || !sender) continue;
    if (auto* receiver = dynamic_cast<gui::ITextReceiver*>(viewOf(line))) sender->receiver = receiver;
  }
  patchesBox->info->setText(PATCHES_HINT, TRANSPARENT);
  // The toolkit's own messages (no file dialog program) go to the patches' text line too.
  gui::ITextReceiver* line = patchesBox->info;
  frame->setMessageHandler([line](const ui::UTF8String& text) { line->setText(text, TRANSPARENT); });
  // The store's receiver is how setEditorScale and close report errors while the editor is open.
  synth_.params.text_receiver = line;
  // Why the settings were not saved at the last close.
  if (!save_error_.empty()) line->setText(save_error_, ui::CColor(255, 0, 0));

  vimble::SynthParams& params = synth_.params;
  // Relinking comes before the patch choice below.
  synth_.relink_patches();
  const bool playing = params.is_playing();
  // While playing, only the current values are broadcast. Otherwise the working slot is used if it
  // is valid, else the default patch.
  if (playing) {
    params.broadcastListeners(OPEN_GROUPS);
  } else if (params.isValidPatch(WORKING_SLOT)) {
    params.applyPatch(WORKING_SLOT, 0.0, OPEN_GROUPS);
  } else {
    params.setDefaultPatch(0.0, OPEN_GROUPS);
  }
  // The views show the settings from the first picture on, the grain sketch's density too; the
  // sound's title is the last word on its box's line.
  relay_.deliver();
  updateGrainDisplay(getTicks());
  if (soundfileView) soundfileView->sendTitle();
  showSoundLoads();
  // Opened while the sound plays, nothing has to start: a fade-in would only dip the sound.
  if (playstate_ && !playing) playstate_(1);
  return true;
}

void Controller::idle() {
  if (!frame) return;
  const uint32_t t0 = getTicks();
  synth_.check_new_soundpack();
  // What other threads told the store since the last idle reaches the views now.
  relay_.deliver();
  showSoundLoads();
  // A position of zero draws nothing.
  const auto n = static_cast<int64_t>(synth_.play_position());
  if (n != 0 && soundfileView) soundfileView->drawSoundPlayPos(static_cast<double>(n));
  if (voiceLights) voiceLights->show(synth_.sounding_voices());
  FrameEditor::idle();
  // The grain sketch skips an idle whose drawing took long.
  const uint32_t now = getTicks();
  // Unsigned subtraction also holds across tick wrap-around. For example, t0 = 0xFFFFFFFE and now
  // = 2 give 4, so the sketch is still drawn.
  if (now - t0 <= MAX_IDLE_MS_FOR_SKETCH) updateGrainDisplay(now);
}

// A load failure newer than shown_failure_ goes to the soundfile box's line in the error colour.
// The view's missing-sound state is refreshed on every call.
void Controller::showSoundLoads() {
  synth_.relink_patches();
  vimble::SoundCache::Failure failure;
  if (soundfileBox && synth_.sounds.take_failure(shown_failure_, failure))
    vimble::send_text(soundfileBox->info, gui::load_failure_text(failure.name, failure.status),
                      vimble::ERROR_TEXT_COLOR);
  if (soundfileView) soundfileView->setMissing(synth_.sounds.missing_sound());
}

void Controller::close() {
  if (!frame) return;
  vimble::SynthParams& params = synth_.params;
  // Detaching first means no store notification reaches views that are about to be destroyed.
  relay_.detach();
  params.storeCurrentPatch(WORKING_SLOT, vimble::PatchParam::Mode_Target, PI::PG_All);
  // An editor opened only for its picture is no session of the musician's: it saves nothing.
  if (params.patch_file_is_default && !picture_only_) {
    std::string message;
    if (saveDefaultPatchFile(params, params.default_patch_file, message)) {
      save_error_.clear();
    } else {
      save_error_ = message;
      std::fprintf(stderr, "vimble: %s\n", message.c_str());
      if (auto* line = dynamic_cast<gui::CTextDisplay*>(params.text_receiver)) line->setText(message, ui::CColor(255, 0, 0));
    }
  }
  // Cleared before the frame destroys the text line it points to.
  params.text_receiver = nullptr;
  controlMidiBox = soundfileBox = grainsBox = processingBox = nullptr;
  adsr1View = adsr2View = nullptr;
  grainDisplay = nullptr;
  voiceLights = nullptr;
  filterView_ = nullptr;
  soundfileView = nullptr;
  views_.clear();
  FrameEditor::close();  // the frame and with it every view
  // The views are gone: nothing calls the bridges or the patch manager any more.
  for (ui::COptionMenu** menu : {&patch_menu_, &size_menu_}) {
    if (!*menu) continue;
    (*menu)->closePopup();
    (*menu)->forget();
    *menu = nullptr;
  }
  // Released only after the frame and its views, which call into them, are gone.
  patchManager.reset();
  bridges_.clear();
  envelopes_.clear();
  last_display_ = nullptr;
}

bool Controller::writeSnapshot(const char* path, double scale) {
  // True only when no editor was open, so a close during the snapshot saves nothing. The flag is
  // reset afterwards.
  picture_only_ = frame == nullptr;
  const bool written = FrameEditor::writeSnapshot(path, scale);
  picture_only_ = false;
  return written;
}

bool Controller::saveDefaultPatchFile(const vimble::SynthParams& params, const std::string& path,
                                      std::string& message) {
  std::string why;
  // The settings folder is made by the first close that saves into it.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty folder and skips this step. The error_code overloads report
  // failure instead of throwing.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      message = "The settings could not be saved to " + path + ": " + error.message();
      return false;
    }
  }
  // On success the message is cleared; on failure it names the path and the writer's reason.
  if (vimble::write_text_file(path, params.dumps(), why)) {
    message.clear();
    return true;
  }
  message = "The settings could not be saved to " + path + ": " + why;
  return false;
}

}  // namespace korvel

// The soundfile view: the waveform of the sound the instrument plays, with its amplitude and
// noisiness tracks, the selection (edited with the mouse), the play position and a summary
// line. A right click (or Control-click) opens a file dialog; files dropped on it load. Without
// a sound, a sound the instrument found nowhere shows as missing, and the file chosen or
// dropped then stands in for it in every patch.
//
//   auto* view = new SoundfileView(rect, 0, 1, sfcolors);  // ids of "sound.start", "sound.end"
//   view->synth = &synth;
//   view->receiver = info_line;
//   relay.add(view);                // store notifications, delivered at the editor's idle
//   view->drawSoundPlayPos(pos);    // idle: the play position in frames
//
// Editor thread only; store notifications reach it through the editor's relay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "synth/params/synth_params.h"
#include "synth/params/text_receiver.h"
#include "ui/drag.h"
#include "ui/font.h"
#include "ui/view.h"

namespace audio {
class SoundPack;
}

namespace korvel::vimble {
class Synth;
}

namespace korvel::gui {

class SoundfileView : public ui::CView, public ui::IDropTarget, public vimble::ISynthParamListener {
 public:
  static constexpr int NUM_COLORS = 13;
  using Line = std::pair<ui::CPoint, ui::CPoint>;
  // Opens a file chooser for one sound; calls back with the chosen path (not when cancelled).
  using FileChooser = std::function<void(const std::string& title, std::function<void(const std::string&)>)>;

  // The mouse edit in progress.
  struct MouseCapture {
    double left = 0, right = 0;         // the columns that map onto the sound
    double startColumn = 0, column = 0;  // the clamped click, in columns from left
    int32_t mode = 0;                    // 0 none, 1 start edge, 2 end edge, 3 whole selection
    int64_t clickFrame = 0;
    int64_t savedStart = 0, savedEnd = 0;
    int32_t buttons = 0;
    void reset() { *this = MouseCapture(); }
  };

  SoundfileView(const ui::CRect& size, int startId, int endId, const ui::CColor* colors);

  int param_id() const override { return startId; }
  // A new sound: the caches go, the title is sent; without a mouse edit the view redraws.
  void synthParamsUpdated(int code) override;
  // pos: the play position in whole frames (the editor's idle).
  void drawSoundPlayPos(double pos);

  void drawRect(ui::CDrawContext* context, const ui::CRect& dirty) override;
  void draw(ui::CDrawContext* context) override { drawRect(context, getViewSize()); }
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseMoved(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseUp(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseCancel() override;
  ui::IDropTarget* getDropTarget() override { return this; }
  ui::DragOperation onDragEnter(ui::DragEventData data) override;
  ui::DragOperation onDragMove(ui::DragEventData data) override;
  void onDragLeave(ui::DragEventData data) override;
  bool onDrop(ui::DragEventData data) override;

  // Asks the engine for the sound at path (UTF-8); a load that cannot start is shown on the
  // text line in red.
  void loadSound(const std::string& path);
  // The file dialog of a right click.
  void openSound();
  // A file chosen in the dialog or dropped: loaded, or standing in for the missing sound.
  void soundChosen(const std::string& path);
  // The sound the instrument asked for last and found nowhere (empty: none); shown while no
  // sound is (the editor's idle).
  void setMissing(const std::wstring& name);
  const std::wstring& missing() const { return missing_; }
  // Sends the title of the sound shown ("loop.wav - Vimble chops it") to the receiver.
  void sendTitle();

  void setFonts(const ui::CFontDesc* base, const ui::CFontDesc* small) {
    font_ = base;
    small_font_ = small;
  }
  void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  const MouseCapture& capture() const { return capture_; }
  const std::shared_ptr<audio::SoundPack>& soundpack() const { return pack; }
  double playColumn() const { return play_column_; }
  // The columns that carry the sound: the view's width, or fewer for a short peak track.
  double activeWidth() const;
  // The summary line as drawn (empty without a sound).
  std::string summary() const;

  vimble::ITextReceiver* receiver = nullptr;  // the "Soundfile" box's info line; not owned
  vimble::Synth* synth = nullptr;
  const int startId;
  const int endId;

 private:
  void build_caches();
  void draw_lines(ui::CDrawContext* context, const std::vector<Line>& lines, size_t first, size_t last,
                  const ui::CColor& color);
  void draw_columns(ui::CDrawContext* context, size_t first, size_t last, int peak, int amp,
                    int noise, double hairline);
  vimble::SynthParams& params() const;
  int64_t frames() const;
  // The selection's edges in frames, an end of 0 or less meaning the sound's end.
  int64_t start_value() const;
  int64_t end_value() const;
  void set(int id, int64_t frame);
  void begin_edit(int id);
  void end_edit(int id);

  std::shared_ptr<audio::SoundPack> pack;
  MouseCapture capture_;
  std::vector<Line> peakLines, ampLines, noiseLines;
  std::vector<Line> scratch_;  // the segments of one drawLines call; grows, never shrinks
  ui::CColor palette[NUM_COLORS];
  double play_column_ = 0;
  const ui::CFontDesc* font_ = ui::kNormalFont;
  const ui::CFontDesc* small_font_ = ui::kNormalFontSmall;
  FileChooser chooser_;
  std::wstring missing_;
};

}  // namespace korvel::gui

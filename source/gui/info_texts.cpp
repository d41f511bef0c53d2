// Tooltips of the editor's views: the table.
#include "gui/info_texts.h"

#include <utility>

namespace korvel::gui {

namespace {

// An id listed twice keeps its first text.
std::map<int, const char*> make_info_texts() {
  // The list is not sorted by id; the map built below orders it.
  static constexpr std::pair<int, const char*> LIST[] = {
      {0, "Right-click to open new soundfile, Shift+drag to move selection..."},
      {2, "Timestretch - how fast to play the soundfile"},
      {3, "sound.play_position"},
      {4, "Grains per second"},
      {5, "Grain length (secs)"},
      {7, "Pitch offset (MIDI note C4 (=60) means no offset)"},
      {8, "Glissando in each grain (TIP: Very small random amount makes less metallic)"},
      {6, "Rough sketch of grain stream"},
      {9, "Grain Attack/Decay. (TIP: With gliss, Changing Att-Dec makes a difference."},
      {11, "Output amp"},
      {12, "Panning (TIP: Use random in right control box)"},
      {13, "Foldover or Overdrive clipping"},
      {14, "Bitcrush (anti-aliased)"},
      {15, "Distortion low-pass filter"},
      {16, "Filter cutoff freq and Q (bandwidth)"},
      {17, "filter.width"},
      {18, "Filter mix: Low end"},
      {19, "Filter mix: Bandpass/resonance"},
      {20, "Filter mix: High end"},
      {23, "Delay time (secs)"},
      {24, "Delay feedback for grains to read and write into delay line"},
      {25, "Used for MIDI notes. TIP: Raise endpoint for sound between notes."},
      {40, "Used for controllers (with other ADSR)"},
      {56, "Glide time for all patch / knob / controller changes"},
      {57, "Density compensation: How much to lower amp for higher density"},
      {58, "Randomize patches"},
      {59, "Do/Don't switch soundfile/selection when changing patch"},
      {60, "Do/Don't change controllers when changing patch"},
      {61, "Do/Don't change ADSR etc when changing patch"},
      {174, "Click for save dialog. Drop patch.json file to load"},
      {184, "Grains on the song's grid: a grain on every note value, in time with the host"},
      {185, "Play position in time: crosses the selection once in this many beats"},
      {186, "Delay time in note values of the host's tempo"},
      {187, "LFOs in time: each LFO frequency snaps to a note value, locked to the song"},
  };
  std::map<int, const char*> texts;
  // emplace leaves an existing key untouched, which is how the first text for an id wins.
  for (const auto& [id, text] : LIST) texts.emplace(id, text);
  return texts;
}

}  // namespace

// Built once when the program's statics are initialised; lookups only read it afterwards.
const std::map<int, const char*> Info_Texts = make_info_texts();

void SetInfoText(ui::CView* view, int id) { SetInfoText(view, id, nullptr); }

void SetInfoText(ui::CView* view, int id, const char* text) {
  // An explicit text wins, and only a null text falls back to the table.
  if (!text) {
    const auto found = Info_Texts.find(id);
    // An id without an entry leaves the view's tooltip as it was.
    if (found == Info_Texts.end()) return;
    text = found->second;
  }
  if (text) view->setTooltipText(text);
}

// The control's tag serves as the table id.
void SetInfoText(ui::CControl* control) { SetInfoText(control, control->getTag(), nullptr); }

void SetInfoText(ui::CControl* control, const char* text) {
  // The given text, when not null, replaces whatever the table holds for the tag.
  SetInfoText(control, control->getTag(), text);
}

}  // namespace korvel::gui

// Where everything of the editor's window goes: the five group boxes and every knob, footer,
// pad, view, slider and button in them, computed from the dialog units of the normal font.
// The editor builds its views from this list; tests read it directly.
//
//   const EditorLayout layout = make_editor_layout();
//   layout.frame;                                   // (0, 0, 1040, 573) at Arial 12
//   for (const LayoutElement& e : layout.elements)  // boxes first, then their contents
//     if (e.kind == LayoutElement::KNOB) ...        // e.rect in the coordinates of box e.box
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"

namespace korvel::gui {

struct LayoutElement {
  enum Kind {
    BOX,             // a group box (frame coordinates); text = title
    INFO_LINE,       // the box's info line
    KNOB,            // a parameter knob; text and precision: the value text format
    VALUE_TEXT,      // a further value text of the knob before it: from key (precision field)
    TEXT_DISPLAY,    // a label or footer; text and prefix
    PAD,             // controller pad of slot `slot` of parameter id
    SOUNDFILE_VIEW,  // id: "sound.start" (the view also edits "sound.end")
    GRAIN_DISPLAY,
    ENVELOPE,        // breakpoint editor of parameter id; slot = number of points
    FILTER_VIEW,
    MIX_SLIDER,      // a filter mix slider of parameter id; text = title
    DROP_BUTTON,     // the patch drop button (id "patch_drop"); text = title
    OPTION_BUTTON,   // an apply option of parameter id
    PATCH_GRID,      // 18 x 7 cells
    VOICE_LIGHTS,    // one light for each of the 16 voices, lit while it sounds
  };
  Kind kind;
  int box = -1;  // index of the box element it is in; -1 for boxes
  int id = -1;   // parameter id; -1 for none
  ui::CRect rect;
  std::string text;
  std::string prefix;
  int precision = 0;  // the format's number (precision, or the value text type when negative)
  int slot = 0;
  int receiver = -1;  // the element that shows its texts; -1: its box's info line
  bool focusable = true;
};

struct EditorLayout {
  ui::CRect frame;
  std::vector<LayoutElement> elements;
  // The index of the first element of kind with id (and slot), or -1.
  int find(LayoutElement::Kind kind, int id = -1, int slot = 0) const;
  // The indices of the boxes in building order: Control / MIDI, Soundfile, Grains, Processing,
  // Patches.
  enum Box { CONTROL_MIDI, SOUNDFILE, GRAINS, PROCESSING, PATCHES, NUM_BOXES };
  int box[NUM_BOXES] = {};
};

// The client rectangle of a group box of the given size, in its own coordinates, with the
// title font of size title_size.
ui::CRect groupbox_client(const ui::CRect& box, double title_size);

// The layout at the current dialog units (DLU); title_size: the group boxes' title font size.
EditorLayout make_editor_layout(double title_size);

}  // namespace korvel::gui

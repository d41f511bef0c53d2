// The editor's layout at Arial 12: the window, the five boxes and the elements of the Soundfile,
// Grains, Patches and Processing boxes at their rectangles.
#include "gui/editor_layout.h"

#include <gtest/gtest.h>

#include "gui/dialog_units.h"

namespace korvel::gui {
namespace {

using E = LayoutElement;
using ui::CRect;

// Prints a rectangle's four edges for failure messages, since the comparisons alone do not show
// the actual values.
std::string describe(const CRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

class Arial12Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    // DLU is global to the process, so FollowsTheFontSize changes it and sets it back to 12
    // itself.
    DLU.set_font_size(12);
    layout = make_editor_layout(14);  // group box titles: one step larger
  }
  EditorLayout layout;
};

TEST_F(Arial12Layout, WindowAndBoxes) {
  EXPECT_EQ(layout.frame, CRect(0, 0, 1040, 573));
  const struct {
    EditorLayout::Box box;
    const char* title;
    CRect rect;
  } boxes[] = {
      {EditorLayout::CONTROL_MIDI, "Control / MIDI", {4, 4, 196, 326}},
      {EditorLayout::SOUNDFILE, "Soundfile", {200, 4, 580, 326}},
      {EditorLayout::GRAINS, "Grains", {584, 4, 1032, 326}},
      {EditorLayout::PROCESSING, "Processing", {584, 326, 1032, 563}},
      {EditorLayout::PATCHES, "Patches", {4, 326, 580, 563}},
  };
  for (const auto& b : boxes) {
    // layout.box maps each Box to the index of its BOX element in elements; box rectangles are in
    // frame coordinates.
    const E& e = layout.elements[static_cast<size_t>(layout.box[b.box])];
    EXPECT_EQ(e.kind, E::BOX);
    EXPECT_EQ(e.text, b.title);
    EXPECT_EQ(e.rect, b.rect) << b.title << " at " << describe(e.rect);
  }
  // A title size of 14 insets the client area by 16 at the left, right and bottom and by 30 at the
  // top: 200×100 becomes (16, 30, 184, 84).
  EXPECT_EQ(groupbox_client(CRect(0, 0, 200, 100), 14), CRect(16, 30, 184, 84));
  // Every box has its info line along the bottom of its client rectangle.
  const E& info = layout.elements[static_cast<size_t>(layout.box[EditorLayout::PATCHES] + 1)];
  EXPECT_EQ(info.kind, E::INFO_LINE);
  EXPECT_EQ(info.rect, CRect(16, 209, 560, 221));
}

TEST_F(Arial12Layout, ElementsAtTheirRectangles) {
  struct Case {
    EditorLayout::Box box;
    E::Kind kind;
    int id;
    int slot;
    CRect rect;
  };
  const Case cases[] = {
      // Soundfile
      {EditorLayout::SOUNDFILE, E::SOUNDFILE_VIEW, 0, 0, {16, 30, 364, 195}},
      {EditorLayout::SOUNDFILE, E::KNOB, 2, 0, {16, 210, 76, 270}},
      {EditorLayout::SOUNDFILE, E::PAD, 2, 0, {84, 210, 144, 255}},
      {EditorLayout::SOUNDFILE, E::PAD, 2, 1, {152, 210, 212, 255}},
      {EditorLayout::SOUNDFILE, E::PAD, 3, 0, {232, 210, 292, 255}},
      {EditorLayout::SOUNDFILE, E::PAD, 3, 1, {300, 210, 360, 255}},
      // Grains
      {EditorLayout::GRAINS, E::KNOB, 4, 0, {16, 30, 76, 90}},
      {EditorLayout::GRAINS, E::PAD, 4, 0, {84, 30, 144, 75}},
      {EditorLayout::GRAINS, E::PAD, 4, 1, {152, 30, 212, 75}},
      {EditorLayout::GRAINS, E::KNOB, 5, 0, {16, 120, 76, 180}},
      {EditorLayout::GRAINS, E::GRAIN_DISPLAY, 6, 0, {16, 210, 76, 255}},
      {EditorLayout::GRAINS, E::KNOB, 7, 0, {232, 30, 292, 90}},
      {EditorLayout::GRAINS, E::KNOB, 8, 0, {232, 120, 292, 180}},
      {EditorLayout::GRAINS, E::PAD, 9, 0, {232, 210, 292, 255}},
      {EditorLayout::GRAINS, E::ENVELOPE, 9, 4, {300, 210, 360, 255}},
      {EditorLayout::GRAINS, E::PAD, 10, 0, {368, 210, 428, 255}},
      // Patches
      {EditorLayout::PATCHES, E::KNOB, 56, 0, {16, 30, 76, 90}},
      {EditorLayout::PATCHES, E::DROP_BUTTON, 174, 0, {16, 112, 84, 133}},
      {EditorLayout::PATCHES, E::OPTION_BUTTON, 59, 0, {16, 139, 32, 155}},
      {EditorLayout::PATCHES, E::OPTION_BUTTON, 60, 0, {40, 139, 56, 155}},
      {EditorLayout::PATCHES, E::OPTION_BUTTON, 61, 0, {64, 139, 80, 155}},
      {EditorLayout::PATCHES, E::PATCH_GRID, -1, 0, {112, 27, 544, 195}},
      // Processing
      {EditorLayout::PROCESSING, E::KNOB, 13, 0, {16, 30, 46, 60}},
      {EditorLayout::PROCESSING, E::KNOB, 15, 0, {46, 45, 76, 75}},
      {EditorLayout::PROCESSING, E::KNOB, 14, 0, {16, 60, 46, 90}},
      {EditorLayout::PROCESSING, E::PAD, 13, 0, {84, 30, 144, 75}},
      {EditorLayout::PROCESSING, E::PAD, 14, 0, {152, 30, 212, 75}},
      {EditorLayout::PROCESSING, E::FILTER_VIEW, 16, 0, {232, 30, 292, 75}},
      {EditorLayout::PROCESSING, E::MIX_SLIDER, 18, 0, {232, 77, 252, 89}},
      {EditorLayout::PROCESSING, E::MIX_SLIDER, 19, 0, {252, 77, 272, 89}},
      {EditorLayout::PROCESSING, E::MIX_SLIDER, 20, 0, {272, 77, 292, 89}},
      {EditorLayout::PROCESSING, E::PAD, 16, 0, {300, 30, 360, 75}},
      {EditorLayout::PROCESSING, E::PAD, 18, 0, {368, 30, 428, 75}},
      {EditorLayout::PROCESSING, E::KNOB, 23, 0, {16, 121, 16 + 34.8, 121 + 34.8}},
      {EditorLayout::PROCESSING, E::KNOB, 24, 0, {76 - 34.8, 181 - 34.8, 76, 181}},
      {EditorLayout::PROCESSING, E::KNOB, 11, 0, {232, 121, 232 + 34.8, 121 + 34.8}},
      {EditorLayout::PROCESSING, E::PAD, 11, 0, {300, 121, 360, 166}},
      {EditorLayout::PROCESSING, E::PAD, 12, 0, {368, 121, 428, 166}},
      // Control / MIDI
      {EditorLayout::CONTROL_MIDI, E::ENVELOPE, 25, 5, {16, 165, 176, 222}},
      {EditorLayout::CONTROL_MIDI, E::ENVELOPE, 40, 5, {16, 225, 176, 282}},
      {EditorLayout::CONTROL_MIDI, E::KNOB, 180, 0, {16, 39, 46, 69}},
      {EditorLayout::CONTROL_MIDI, E::KNOB, 183, 0, {146, 39, 176, 69}},
      {EditorLayout::CONTROL_MIDI, E::VOICE_LIGHTS, 180, 0, {16, 90, 176, 99}},
  };
  for (const Case& c : cases) {
    // find gives the index of the element with this kind, id and slot, or a negative number; slot
    // tells apart the several pads or envelopes that share an id.
    const int i = layout.find(c.kind, c.id, c.slot);
    ASSERT_GE(i, 0) << "kind " << c.kind << " id " << c.id << " slot " << c.slot;
    const E& e = layout.elements[static_cast<size_t>(i)];
    // e.box holds the index of the box element, and the element's rect is relative to that box.
    EXPECT_EQ(e.box, layout.box[c.box]) << "kind " << c.kind << " id " << c.id;
    // Each edge is compared with a tolerance because some knobs are 34.8 wide; knob 24 is placed
    // by its bottom-right corner (76, 181).
    for (double CRect::*edge : {&CRect::left, &CRect::top, &CRect::right, &CRect::bottom})
      EXPECT_NEAR(e.rect.*edge, c.rect.*edge, 1e-9) << "kind " << c.kind << " id " << c.id << " slot " << c.slot
                                                   << " at " << describe(e.rect);
  }
}

TEST_F(Arial12Layout, FootersAndLabels) {
  // Footers: a knob's texts go to the display under it, as wide as the knob and its pads.
  const struct {
    int knob;
    CRect footer;
  } footers[] = {
      {2, {16, 270, 212, 286}}, {4, {16, 90, 212, 106}},  {13, {16, 90, 212, 106}},
      {23, {16, 181, 212, 197}}, {56, {16, 90, 76, 106}},  // no slots: as wide as the knob
  };
  for (const auto& f : footers) {
    // receiver is the index of the element that gets this one's texts; it is negative when there
    // is none, which the next line rules out.
    const E& knob = layout.elements[static_cast<size_t>(layout.find(E::KNOB, f.knob))];
    ASSERT_GE(knob.receiver, 0) << f.knob;
    const E& footer = layout.elements[static_cast<size_t>(knob.receiver)];
    EXPECT_EQ(footer.kind, E::TEXT_DISPLAY);
    EXPECT_EQ(footer.rect, f.footer) << f.knob << " at " << describe(footer.rect);
  }
  const E& grains = layout.elements[static_cast<size_t>(layout.find(E::GRAIN_DISPLAY, 6))];
  // The grains display's footer sits one pixel lower than the knob footers, at 271..287.
  EXPECT_EQ(layout.elements[static_cast<size_t>(grains.receiver)].rect, CRect(16, 271, 212, 287));
  const E& filter = layout.elements[static_cast<size_t>(layout.find(E::FILTER_VIEW, 16))];
  EXPECT_EQ(layout.elements[static_cast<size_t>(filter.receiver)].rect, CRect(232, 91, 428, 107));
  EXPECT_EQ(layout.elements[static_cast<size_t>(filter.receiver)].text, "filter");
  const E& attack_decay = layout.elements[static_cast<size_t>(layout.find(E::ENVELOPE, 9, 4))];
  const E& label = layout.elements[static_cast<size_t>(attack_decay.receiver)];
  EXPECT_EQ(label.rect, CRect(232, 270, 428, 286));
  EXPECT_EQ(label.prefix, "att-dec");
  // No find looks up by prefix, so the play-position label is found by scanning every element for
  // its prefix and rectangle.
  bool play_position = false;
  for (const E& e : layout.elements)
    play_position = play_position || (e.prefix == "play position" && e.rect == CRect(232, 270, 360, 286));
  EXPECT_TRUE(play_position);
}

TEST(EditorLayout, FollowsTheFontSize) {
  DLU.set_font_size(16);  // W = 11
  const EditorLayout layout = make_editor_layout(18);
  EXPECT_EQ(layout.frame, CRect(0, 0, 1430, 774));  // dlu_x(520); U + B + dlu_y(4)
  const E& grid = layout.elements[static_cast<size_t>(layout.find(E::PATCH_GRID))];
  // At this font the patch grid's width still comes out a whole multiple of 18, the size passed to
  // make_editor_layout.
  EXPECT_EQ(static_cast<int>(grid.rect.getWidth()) % 18, 0);
  // The global DLU goes back to 12 for any test that does not set it itself.
  DLU.set_font_size(12);
}

}  // namespace
}  // namespace korvel::gui

// The patch grid: clicks apply, store and reset; the menu copies, moves, pastes and clears; the
// cells show their slot numbers in colours that suit each cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/grid.h"
#include "gui/patch_manager.h"
#include "synth/engine/synth.h"
#include "ui/image.h"

namespace korvel::vimble {
namespace {

using gui::CGrid;
using PI = ParamInfo;

// Colour roles as the tests below check them: 2 a stored patch, 3 the applied one, 4 a cell just
// stored over a patch, 6 cell 0, and 0 an empty cell after a store notification.
constexpr ui::CColor COLORS[7] = {{10, 10, 10},   {20, 20, 20}, {30, 30, 30},  {255, 240, 177},
                                  {255, 220, 90}, {50, 50, 50}, {0, 193, 250}};

// Keeps every text the manager shows. last() gives an empty string before the first one.
class Lines : public ITextReceiver {
 public:
  void showText(const std::string& text, TextColor) override { lines.push_back(text); }
  std::string last() const { return lines.empty() ? "" : lines.back(); }
  std::vector<std::string> lines;
};

class PatchGrid : public ::testing::Test {
 protected:
  // 18 columns by 7 rows in a 432 by 168 area. The margins are set and the layout recomputed
  // before any cell is used, and setPopup swaps the real menu for a recorder so the tests can read
  // its entries.
  PatchGrid() : grid(new CGrid(ui::CRect(112, 27, 544, 195), nullptr, 18, 7)), manager(grid, &synth.params, COLORS) {
    grid->setMargins(ui::CPoint(4, 4));
    grid->recalculateLayout();
    grid->setListener(&manager);
    manager.receiver = &lines;
    manager.setPopup([this](const auto& entries, ui::CPoint) { popups.push_back(entries); });
  }
  // The grid is reference counted, so the fixture releases it with forget.
  ~PatchGrid() override { grid->forget(); }

  // Checks that the cell's centre maps back to the same cell, then sends only a mouse press.
  void click(int cell, int buttons = ui::kLButton) {
    ui::CPoint where = grid->cell(cell).rect.getCenter();
    ASSERT_EQ(grid->findCell(where), cell);
    grid->onMouseDown(where, ui::CButtonState(buttons));
  }
  // A slot counts as filled when its patch holds anything.
  bool filled(int slot) const { return !synth.params.patches[static_cast<size_t>(slot)].empty(); }
  // Titles of the enabled entries in the latest popup. At least one popup must have been recorded.
  std::vector<std::string> enabled_entries() const {
    std::vector<std::string> out;
    for (const auto& e : popups.back())
      if (e.enabled) out.push_back(e.title);
    return out;
  }

  Synth synth;
  CGrid* grid;
  PatchManager manager;
  Lines lines;
  std::vector<std::vector<PatchManager::MenuEntry>> popups;
};

// 126 cells stand for 130 patch slots. Cells are 20 pixels wide with a 24-pixel pitch: cell 19
// (column 1, row 1) starts at 113 + 24 and 28 + 24.
TEST_F(PatchGrid, LayoutOf18By7CellsAndTheSlotsBehind) {
  EXPECT_EQ(grid->cellCount(), 126);
  EXPECT_EQ(synth.params.patches.size(), 130u);
  EXPECT_EQ(grid->cell(0).rect, ui::CRect(113, 28, 133, 48));
  EXPECT_EQ(grid->cell(19).rect, ui::CRect(137, 52, 157, 72));
  // x 135 falls in the gap between cell 0's right edge at 133 and cell 1's left edge at 137.
  EXPECT_EQ(grid->findCell(ui::CPoint(135, 30)), -1) << "the margin between cells";
  EXPECT_EQ(grid->findCell(ui::CPoint(112, 27)), -1) << "the frame";
}

// Texts name a slot as row:column: cell 17 is 0:17 and cell 21 is 1:3.
TEST_F(PatchGrid, ShiftClickStoresAndAClickAppliesWithTheirTexts) {
  click(17, ui::kLButton | ui::kShift);
  EXPECT_EQ(lines.last(), "store patch 0:17");
  EXPECT_TRUE(filled(17));
  EXPECT_EQ(grid->cell(17).color, COLORS[2]);
  EXPECT_EQ(grid->cell(17).value, 3);
  click(17, ui::kLButton | ui::kShift);
  EXPECT_EQ(grid->cell(17).color, COLORS[4]) << "stored over a patch";

  // Sets grain rate (parameter 4) to 300 at once, so that applying cell 17 can be seen to bring
  // back the stored 20.
  synth.params.changeValue(4, 300, 0);
  click(17);
  EXPECT_EQ(lines.last(), "patch 0:17 now") << "the change time is 0 while the engine stops";
  EXPECT_EQ(synth.params.get(4).second, 20) << "the stored grain rate is back";
  EXPECT_EQ(grid->cell(17).color, COLORS[3]);
  EXPECT_EQ(manager.current(), 17);

  // The glide's words: " now" below 0.7 s, the long form above 1.5 s, neither between.
  const std::pair<double, const char*> texts[] = {
      {0.2, "patch 0:17 now"}, {0.69, "patch 0:17 now"}, {0.7, "patch 0:17"}, {1.0, "patch 0:17"},
      {1.5, "patch 0:17"},     {2.0, "patch 0:17 in 2.0 sec"}};
  for (const auto& [t, text] : texts) {
    manager.applyPatch(17, 0, t);
    EXPECT_EQ(lines.last(), text) << t << " s";
  }

  // While the engine plays, a click glides over the change time, a double click over 0.2 s.
  synth.stream.state = 4;
  // While playing, a click glides over the change time, here 3 seconds, and a double click over
  // 0.2 s, which reports " now".
  synth.params.set_option(56, 3.0);
  click(17);
  EXPECT_EQ(lines.last(), "patch 0:17 in 3.0 sec");
  click(17, ui::kLButton | ui::kDoubleClick);
  EXPECT_EQ(lines.last(), "patch 0:17 now");
  synth.stream.state = 0;

  // Another cell applied: the one before shows a stored patch again.
  click(18 + 3, ui::kLButton | ui::kShift);
  click(21);
  EXPECT_EQ(grid->cell(17).color, COLORS[2]);
  EXPECT_EQ(grid->cell(17).value, -5);
  EXPECT_EQ(lines.last(), "patch 1:3 now");

  // Cell 40 (2:4) is empty, so a click shows the help text and applies nothing.
  click(40);
  EXPECT_EQ(lines.last(), "Empty patch slot. Shift-click to store, click/double-click to use, right-click for options");
}

// The first store takes the current grain rate, still 20 because the 60-second glide has not
// moved. Adding Control stores the target of 300 instead.
TEST_F(PatchGrid, ShiftControlStoresTheTargetsShiftTheCurrentValues) {
  synth.params.changeValue(4, 300, 60);  // a long glide that has not moved yet
  click(5, ui::kLButton | ui::kShift);
  click(6, ui::kLButton | ui::kShift | ui::kControl);
  EXPECT_EQ(synth.params.patches[5].params[4].value, 20);
  EXPECT_EQ(synth.params.patches[6].params[4].value, 300);
}

// Cell 0 is the default patch. A left, double or right click resets grain rate to 20 but leaves
// the envelope parameter 25 alone, and only Shift resets 25 as well.
TEST_F(PatchGrid, TheDefaultCellResetsWithoutOrWithTheEnvelopes) {
  const double adsr_default = synth.params.get(25).second;
  for (const int buttons : {int(ui::kLButton), ui::kLButton | ui::kDoubleClick, int(ui::kRButton)}) {
    synth.params.changeValue(4, 300, 0);
    synth.params.changeValue(25, adsr_default + 0.1, 0);
    click(0, buttons);
    EXPECT_EQ(synth.params.get(4).second, 20) << buttons;
    EXPECT_EQ(synth.params.get(25).second, adsr_default + 0.1) << "envelopes stay without Shift";
  }
  EXPECT_TRUE(popups.empty()) << "cell 0 has no menu";
  click(0, ui::kLButton | ui::kShift);
  EXPECT_EQ(synth.params.get(25).second, adsr_default);
  EXPECT_FALSE(filled(0) && grid->cell(0).value == 3) << "Shift on cell 0 stores nothing";
}

// The menu has four entries, plus a fifth split entry that the cell at row 2, column 5 gets and
// cells in row 0 or column 1 do not. The split entry's count is the cell's column.
TEST_F(PatchGrid, MenuEntriesFollowTheSlotAndTheSplitEntryItsPlace) {
  click(1, ui::kRButton);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups.back().size(), 4u) << "row 0: no split entry";
  EXPECT_TRUE(enabled_entries().empty()) << "an empty slot: nothing to copy, move, paste or clear";

  click(2 * 18 + 5, ui::kLButton | ui::kShift);
  click(2 * 18 + 5, ui::kRButton);
  ASSERT_EQ(popups.back().size(), 5u);
  EXPECT_EQ(popups.back()[4].title,
            "Split soundfile into 5 patches here (copy empty patches from left or current)");
  // A filled slot enables everything except Paste.
  EXPECT_EQ(enabled_entries(), (std::vector<std::string>{"Copy", "Move", "Clear", popups.back()[4].title}));

  click(3 * 18 + 1, ui::kRButton);
  EXPECT_EQ(popups.back().size(), 4u) << "column 1: the earlier split entry is gone";
  // SPLIT from a menu that lacked the entry leaves nothing pending.
  manager.handleCommand(PatchManager::SPLIT);
  EXPECT_EQ(manager.pending(), -1);
}

// Move empties slot 20 and fills slot 30 with what was stored, a grain rate of 20 rather than the
// later 300. The move then ends, and clicks apply again.
TEST_F(PatchGrid, MoveThenPaste) {
  click(20, ui::kLButton | ui::kShift);
  synth.params.changeValue(4, 300, 0);
  click(20, ui::kRButton);
  manager.handleCommand(PatchManager::MOVE);
  click(30, ui::kRButton);
  EXPECT_EQ(enabled_entries().front(), "Paste") << "an empty target: only Paste (and the split entry)";
  EXPECT_EQ(enabled_entries().size(), 2u);
  manager.handleCommand(PatchManager::PASTE);
  EXPECT_FALSE(filled(20));
  EXPECT_TRUE(filled(30));
  EXPECT_EQ(synth.params.patches[30].params[4].value, 20);
  EXPECT_EQ(grid->cell(20).color, ui::kTransparentCColor) << "drawn with the grid's cell back";
  EXPECT_EQ(grid->cell(30).color, COLORS[2]);
  EXPECT_EQ(manager.pending(), -1);
  click(30);
  EXPECT_EQ(lines.last(), "patch 1:12 now") << "clicks apply again";
}

// A copy stays pending through any number of left clicks, each pasting into its cell, though never
// into slot 0. A right click picks a target, and CLEAR empties the source and ends the copy.
TEST_F(PatchGrid, CopyThenSeveralPastesUntilClear) {
  click(20, ui::kLButton | ui::kShift);
  click(20, ui::kRButton);
  manager.handleCommand(PatchManager::COPY);
  click(30);
  click(31);
  click(32, ui::kLButton | ui::kDoubleClick);
  for (int slot : {20, 30, 31, 32}) EXPECT_TRUE(filled(slot)) << slot;
  EXPECT_EQ(manager.pending(), PatchManager::COPY);
  EXPECT_EQ(manager.current(), -1) << "pasting, not applying";
  click(0);
  EXPECT_FALSE(filled(0)) << "nothing is pasted into slot 0";

  click(31, ui::kRButton);  // while a copy waits, a right click picks the target
  manager.handleCommand(PatchManager::CLEAR);
  EXPECT_FALSE(filled(20)) << "Clear empties the source";
  EXPECT_TRUE(filled(31));
  EXPECT_EQ(manager.pending(), -1);
  click(31);
  EXPECT_EQ(manager.current(), 31);
}

TEST_F(PatchGrid, StoreNotificationsRecolourTheCells) {
  click(7, ui::kLButton | ui::kShift);
  // Slot 9 is changed behind the manager's back, so only the PG_Patches notification can recolour
  // its cell.
  synth.params.patches.edit(9, [&](Patch& p) { p = synth.params.patches[7]; });
  manager.synthParamsUpdated(PI::PG_Patches);
  EXPECT_EQ(grid->cell(0).color, COLORS[6]);
  EXPECT_EQ(grid->cell(7).color, COLORS[2]);
  EXPECT_EQ(grid->cell(9).color, COLORS[2]);
  EXPECT_EQ(grid->cell(8).color, COLORS[0]);
}

// Black numbers go on bright cells (255 and 237 as brightness), stronger white on middle ones
// (150, 141), and faint white on dark and transparent cells.
TEST(PatchCellText, EveryCellChoosesItsOwnTextColour) {
  // A bright cell must not darken the numbers of the cells drawn after it.
  const ui::CColor bright{255, 255, 255}, middle{150, 150, 150}, dark{20, 20, 60};
  const ui::CColor light{255, 255, 255, 60}, lighter{255, 255, 255, 160}, black{0, 0, 0, 60};
  EXPECT_EQ(PatchManager::textColor(bright), black);
  EXPECT_EQ(PatchManager::textColor(middle), lighter);
  EXPECT_EQ(PatchManager::textColor(dark), light);
  EXPECT_EQ(PatchManager::textColor(ui::kTransparentCColor), light);
  EXPECT_EQ(PatchManager::textColor(ui::CColor(0, 193, 250)), lighter);  // 0.59*193 + 0.11*250 = 141
  EXPECT_EQ(PatchManager::textColor(ui::CColor(255, 240, 177)), black);  // 237
  // The same answer after a bright cell: no state is kept from one call to the next.
  EXPECT_EQ(PatchManager::textColor(middle), lighter) << "still lighter after a bright cell";
}

// A full draw calls the draw function once for each cell, in index order 0 to 125, with each
// cell's own reference. A redraw clipped to a single clicked cell calls it for that cell alone.
TEST(PatchCellText, EveryCellDrawsItsOwnNumberInFullAndSingleRedraws) {
  Synth synth;
  auto* grid = new CGrid(ui::CRect(0, 0, 432, 168), nullptr, 18, 7);
  grid->setMargins(ui::CPoint(4, 4));
  grid->recalculateLayout();
  PatchManager manager(grid, &synth.params, COLORS);
  grid->setListener(&manager);
  std::vector<int> drawn;
  // Records the index and then hands the cell on to the manager's own drawing, so the real drawing
  // still runs.
  grid->setCellDrawFunc([&](CGrid* g, ui::CDrawContext* c, const CGrid::Cell& cell, int column, int row) {
    drawn.push_back(column + row * 18);
    EXPECT_EQ(&cell, &g->cell(column + row * 18));
    manager.cellDrawFunction(g, c, cell, column, row);
  });
  ui::CImage image(432, 168);
  {
    ui::CDrawContext context(image.surface());
    grid->draw(&context);
  }
  ASSERT_EQ(drawn.size(), 126u);
  for (int i = 0; i < 126; ++i) EXPECT_EQ(drawn[static_cast<size_t>(i)], i);

  drawn.clear();
  ui::CPoint where = grid->cell(40).rect.getCenter();
  grid->onMouseDown(where, ui::CButtonState(ui::kLButton));
  {
    ui::CDrawContext context(image.surface());
    // Clipping to cell 40's rectangle is what limits the draw to that one cell.
    context.setClipRect(grid->cell(40).rect);
    grid->draw(&context);
  }
  EXPECT_EQ(drawn, std::vector<int>{40}) << "the clicked cell alone";
  grid->forget();
}

}  // namespace
}  // namespace korvel::vimble

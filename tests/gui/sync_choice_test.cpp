// The choice of note value beside a control that can follow the song's tempo.
#include <gtest/gtest.h>

#include "gui/sync_choice.h"
#include "gui/view_fixture.h"
#include "synth/params/note_values.h"

namespace korvel::gui {
namespace {

using testing::ViewFixture;

TEST(SyncChoice, AChoiceSetsTheSettingAndTheStoreMovesTheChoice) {
  struct Case {
    int id;
    int entry;  // the entry clicked
    double value;
    double from_host;  // a value the host sets afterwards (normalised)
    double shown;
    const char* said;  // on the info line, after the host's value
  } cases[] = {{vimble::GRAIN_RATE_SYNC_ID, 13, 13, 10.0 / 21, 10, "grains on the song's grid: 1/8"},
               {vimble::SOUND_SYNC_ID, 6, 8, 5.0 / 64, 5, "play position: the selection in 5 beats"},
               {vimble::DELAY_TIME_SYNC_ID, 21, 21, 0, 0, "delay time of its own"},
               {vimble::LFO_SYNC_ID, 1, 1, 0, 0, "LFOs at their own frequencies"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vimble::ParamInfo::getParamInfo(c.id).name);
    ViewFixture f(ui::CRect(0, 0, 300, 500));
    testing::TextLine line;
    SyncChoiceBridge bridge(&f.params, c.id);
    bridge.receiver = &line;
    auto* choice = new CSyncChoice(ui::CRect(10, 10, 60, 24), &bridge, c.id);
    bridge.control = choice;
    f.frame->addView(choice);
    f.frame->platformMouseDown(ui::CPoint(20, 15), ui::CButtonState(ui::kLButton));
    ASSERT_TRUE(choice->isPopupOpen());
    f.frame->idle();
    // The menu opens below the choice: entries 20 pixels high below a 2-pixel border.
    f.frame->platformMouseDown(ui::CPoint(40, 24 + 2 + 20 * c.entry + 10), ui::CButtonState(ui::kLButton));
    EXPECT_EQ(f.params.setting(c.id), c.value);
    EXPECT_EQ(choice->shown_value(), c.value);
    EXPECT_TRUE(choice->isCheckEntry(c.entry));
    f.params.setNormalValue(c.id, c.from_host);
    bridge.synthParamsUpdated(0);
    EXPECT_EQ(choice->shown_value(), c.shown);
    EXPECT_EQ(line.last(), c.said);
  }
}

}  // namespace
}  // namespace korvel::gui

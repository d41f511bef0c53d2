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
  } cases[] = {{vimble::GRAIN_RATE_SYNC_ID, 13, 13, 10.0 / 21, 10},  // "1/16", then "1/8"
               {vimble::SOUND_SYNC_ID, 6, 8, 5.0 / 64, 5},           // "8 beats", then 5 beats
               {vimble::DELAY_TIME_SYNC_ID, 21, 21, 0, 0},           // "1/64T", then off
               {vimble::LFO_SYNC_ID, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vimble::ParamInfo::getParamInfo(c.id).name);
    ViewFixture f(ui::CRect(0, 0, 300, 500));
    SyncChoiceBridge bridge(&f.params, c.id);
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
  }
}

}  // namespace
}  // namespace korvel::gui

// The soundfile view's selection rules and texts, without a window.
#include "gui/sound_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::gui {
namespace {

constexpr int64_t F = 88200;

// Each edge drag keeps at least 500 frames selected and both edges between 0 and F: a start
// dragged past end - 500 pushes the end to start + 500, so start 8800 with end 9000 gives end
// 9300.
TEST(SoundSelection, EdgeDragsKeep500FramesAndStayInsideTheSound) {
  struct Case {
    const char* what;
    SoundSelection before;
    bool start_edge;
    int64_t x;
    SoundSelection after;
  };
  // An end of 0 is read as F, and in the reversed case the end 1000 lies below the new start 8000,
  // so it is pushed to 8500.
  const Case cases[] = {
      {"start moves freely", {1000, 9000}, true, 2000, {2000, 9000}},
      {"start pushes the end along", {1000, 9000}, true, 8800, {8800, 9300}},
      {"start stops 500 before the sound's end", {1000, 9000}, true, F, {F - 500, F}},
      {"start below 0 is 0", {1000, 9000}, true, -50, {0, 9000}},
      {"an end of 0 is the sound's end", {1000, 0}, true, 2000, {2000, F}},
      {"end moves freely", {1000, 9000}, false, 5000, {1000, 5000}},
      {"end pushes the start back", {1000, 9000}, false, 1200, {700, 1200}},
      {"end never falls below 500", {1000, 9000}, false, 0, {0, 500}},
      {"end stops at the sound's end", {1000, 9000}, false, F + 10, {1000, F}},
      {"reversed: start pushes the end", {9000, 1000}, true, 8000, {8000, 8500}},
  };
  for (const Case& c : cases) {
    const SoundSelection s = c.start_edge ? drag_start(c.before, c.x, F) : drag_end(c.before, c.x, F);
    EXPECT_EQ(s, c.after) << c.what << ": got " << s.start << " - " << s.end;
  }
}

// Below 500 frames the minimum is the sound's own length, so a drag to any x, inside or outside
// the sound, leaves the whole sound {0, frames}; at exactly 500 the same holds.
TEST(SoundSelection, SoundsShorterThan500FramesAreSelectedWhole) {
  for (int64_t frames : {1, 120, 499}) {
    EXPECT_EQ(minimum_selection(frames), frames);
    for (int64_t x : {-10L, 0L, frames / 2, frames, frames + 700}) {
      const SoundSelection a = drag_start({0, frames}, x, frames);
      const SoundSelection b = drag_end({0, frames}, x, frames);
      EXPECT_EQ(a, (SoundSelection{0, frames})) << frames << " frames, start to " << x;
      EXPECT_EQ(b, (SoundSelection{0, frames})) << frames << " frames, end to " << x;
    }
  }
  EXPECT_EQ(minimum_selection(500), 500);
  EXPECT_EQ(drag_start({0, 500}, 300, 500), (SoundSelection{0, 500}));
}

// The selection moves by x minus the grabbed frame: 5000 - 1500 moves {1000, 2000} by 3500 to
// {4500, 5500}, and past 0 or F the move stops so the length stays 1000.
TEST(SoundSelection, ShiftMoveKeepsTheLengthAndStopsAtTheEnds) {
  EXPECT_EQ(shift_move({1000, 2000}, 1500, 5000, F), (SoundSelection{4500, 5500}));
  EXPECT_EQ(shift_move({1000, 2000}, 1500, -90000, F), (SoundSelection{0, 1000}));
  EXPECT_EQ(shift_move({1000, 2000}, 1500, 2 * F, F), (SoundSelection{F - 1000, F}));
  EXPECT_EQ(shift_move({1000, 0}, 1500, 0, F), (SoundSelection{0, F - 1000})) << "end 0: the sound's end";
  // A reversed selection keeps both edges inside too.
  EXPECT_EQ(shift_move({2000, 1000}, 0, 2 * F, F), (SoundSelection{F, F - 1000}));
  EXPECT_EQ(shift_move({2000, 1000}, 0, -F, F), (SoundSelection{1000, 0}));
}

// Point x over the span from left to right: (216 - 16) of 348 columns of 88200 frames; points
// outside the span clamp to 0 or F, and an empty span gives 0.
TEST(SoundSelection, FrameUnderThePoint) {
  EXPECT_EQ(frame_at(216, 16, 364, F), 50690);  // 88200 * 200 / 348 + 0.5
  EXPECT_EQ(frame_at(0, 16, 364, F), 0);
  EXPECT_EQ(frame_at(400, 16, 364, F), F);
  EXPECT_EQ(frame_at(100, 16, 16, F), 0) << "no columns yet";
}

// A title is the file name after its directory, converted from wide characters to UTF-8 (é becomes
// C3 A9), with a fixed suffix.
TEST(SoundSelection, TitleAndSummaryTexts) {
  EXPECT_EQ(sound_title(L"/sounds/loop.wav"), "loop.wav - Vimble chops it");
  EXPECT_EQ(sound_title(L"loop.wav"), "loop.wav - Vimble chops it");
  EXPECT_EQ(getFilename(L"C:\\sounds\\loop.wav"), L"loop.wav");
  EXPECT_EQ(getFilename(L"/a\\b/c.wav"), L"b/c.wav") << "cut after the earlier of the two";
  EXPECT_EQ(sound_title(L"/s/\u00e9t\u00e9.wav"), "\xc3\xa9t\xc3\xa9.wav - Vimble chops it");
  // Names longer than any fixed buffer come out whole.
  const std::wstring long_name(3000, L'n');
  EXPECT_EQ(sound_title(L"/s/" + long_name), std::string(3000, 'n') + " - Vimble chops it");

  // Seconds are shown with two decimals, 0.1 s appears as 100.0 ms, and a zero rate still yields a
  // text.
  EXPECT_EQ(sound_summary(88200, 44100, 0, 2), "2.00 s 44.1 kHz [sel 0.00 - 2.00]");
  EXPECT_EQ(sound_summary(4410, 44100, 0.025, 0.05), "100.0 ms 44.1 kHz [sel 0.03 - 0.05]");
  EXPECT_EQ(sound_summary(0, 0, 0, 0), "0.0 ms 0.0 kHz [sel 0.00 - 0.00]");
}

}  // namespace
}  // namespace korvel::gui

// The soundfile view's rules without drawing: the selection edits of the mouse, in frames,
// and the texts the view shows (title and summary line).
//
//   SoundSelection s{0, 88200};
//   s = drag_start(s, 88000, 88200);      // start 87700, end pushed to 88200: 500 frames stay
//   s = shift_move({1000, 2000}, 1500, 5000, 88200);  // the whole selection moves, 4500..5500
//   sound_title(L"/sounds/loop.wav");     // "loop.wav - Vimble chops it"
//   load_failure_text(L"/sounds/loop.wav", 6);  // "Error opening file - loop.wav: not found"
#pragma once

#include <cstdint>
#include <string>

namespace korvel::gui {

// A selection in frames; start may lie after end (a reversed selection).
struct SoundSelection {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const SoundSelection&) const = default;
};

// The smallest selection the mouse leaves: 500 frames, or the whole of a shorter sound.
int64_t minimum_selection(int64_t frames);

// The start edge dragged to frame x of a sound of frames frames: it stays at least the minimum
// before the end of the sound, and pushes the end along when it comes closer to it than the
// minimum. An end of 0 or less means the end of the sound.
SoundSelection drag_start(SoundSelection s, int64_t x, int64_t frames);
// The end edge dragged to frame x: it stays at least the minimum after frame 0, and pushes the
// start back when it comes closer to it than the minimum.
SoundSelection drag_end(SoundSelection s, int64_t x, int64_t frames);
// The whole selection saved at the click moved by x - click frames, kept inside the sound.
SoundSelection shift_move(SoundSelection saved, int64_t click, int64_t x, int64_t frames);

// The frame under the point x of a view whose columns left .. right show frames frames,
// rounded and kept inside the sound; 0 when the range is empty.
int64_t frame_at(double x, double left, double right, int64_t frames);

// The name a path shows in the title: the text after the first of its last slash and its last
// backslash, or the whole path without either.
std::wstring getFilename(const std::wstring& path);
// "loop.wav - Vimble chops it" for the sound of path, in UTF-8, however long the name.
std::string sound_title(const std::wstring& path);
// The info line's word on a load that failed with status (audio::SoundPack::Status):
// "Error opening file - loop.wav: not found" (FileNotFound), "...: folder missing"
// (PathNotFound), "...: not a sound file" (InvalidFile), "...: read failed" (LoadFailed).
std::string load_failure_text(const std::wstring& path, int status);
// What the view shows for a sound found nowhere: "Missing: loop.wav - right-click to locate".
std::string missing_text(const std::wstring& path);
// The summary line: "2.00 s 44.1 kHz [sel 0.00 - 2.00]" for a sound of frames frames at
// samplerate, selected from sel_start to sel_end seconds.
std::string sound_summary(uint64_t frames, double samplerate, double sel_start, double sel_end);

}  // namespace korvel::gui

// The soundfile view's selection rules and texts.
#include "gui/sound_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_analysis_pack.h"
#include "audio/sound_file.h"
#include "synth/params/scaling.h"

namespace korvel::gui {

namespace {

constexpr int64_t MIN_SELECTION = 500;

// An end of 0 or less selects up to the end of the sound.
int64_t effective_end(int64_t end, int64_t frames) { return end <= 0 ? frames : end; }

}  // namespace

// Keeps the minimum between 0 and 500 frames: a 300-frame sound gives 300, a count of 0 or less
// gives 0.
int64_t minimum_selection(int64_t frames) { return std::clamp<int64_t>(frames, 0, MIN_SELECTION); }

SoundSelection drag_start(SoundSelection s, int64_t x, int64_t frames) {
  const int64_t m = minimum_selection(frames);
  // The start may go no later than frames - m, so that the minimum still fits after it: with
  // frames 88200 and m 500, x 88000 becomes 87700; the max with 0 covers a negative frame count.
  const int64_t start = std::clamp<int64_t>(x, 0, std::max<int64_t>(frames - m, 0));
  int64_t end = std::min(effective_end(s.end, frames), frames);
  // A start that reaches within m of the end, or passes it, puts the end at start + m; this stays
  // within the sound because start is at most frames - m, and it turns a reversed selection
  // forward.
  if (start > end - m) end = start + m;
  return {start, end};
}

SoundSelection drag_end(SoundSelection s, int64_t x, int64_t frames) {
  const int64_t m = minimum_selection(frames);
  // The end is at least m, so end - m below never goes under frame 0.
  const int64_t end = std::clamp<int64_t>(x, m, std::max<int64_t>(frames, m));
  int64_t start = std::clamp<int64_t>(s.start, 0, frames);
  if (end < start + m) start = end - m;
  return {start, end};
}

SoundSelection shift_move(SoundSelection saved, int64_t click, int64_t x, int64_t frames) {
  const int64_t start = std::clamp<int64_t>(saved.start, 0, frames);
  const int64_t end = std::clamp<int64_t>(effective_end(saved.end, frames), 0, frames);
  // Both edges stay inside the sound, whichever of them comes first.
  const int64_t lowest = -std::min(start, end);
  const int64_t highest = frames - std::max(start, end);
  const int64_t d = std::clamp(x - click, lowest, highest);
  return {start + d, end + d};
}

int64_t frame_at(double x, double left, double right, int64_t frames) {
  // Also catches a NaN edge, and avoids the division by zero below.
  if (!(right > left) || frames <= 0) return 0;
  const double c = std::clamp(x, left, right) - left;
  // Adding 0.5 rounds to the nearest frame: columns 0 .. 100 over 1000 frames put x 25.06 at 250.6
  // + 0.5, which is frame 251.
  const auto f = static_cast<int64_t>(static_cast<double>(frames) * c / (right - left) + 0.5);
  return std::clamp<int64_t>(f, 0, frames);
}

std::wstring getFilename(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  const size_t backslash = path.rfind(L'\\');
  // For "C:\a/b\c.wav" the slash is at 4 and the backslash at 6, so the name is "b\c.wav".
  const size_t p = std::min(slash, backslash);  // npos is larger than any position
  return p < path.size() ? path.substr(p + 1) : path;
}

std::string sound_title(const std::wstring& path) {
  return audio::wide_to_utf8(getFilename(path)) + " - Vimble chops it";
}

namespace {

// The file name of path in UTF-8; a name that is not valid Unicode shows its valid characters.
std::string shown_name(const std::wstring& path) {
  std::wstring name = getFilename(path);
  // Drops surrogate code units (0xD800 to 0xDFFF) and values above 0x10FFFF before the UTF-8
  // conversion.
  std::erase_if(name, [](wchar_t c) { return (c >= 0xD800 && c <= 0xDFFF) || static_cast<uint32_t>(c) > 0x10FFFF; });
  return audio::wide_to_utf8(name);
}

}  // namespace

std::string load_failure_text(const std::wstring& path, int status) {
  using Status = audio::SoundPack::Status;
  // Any status other than the three named ones reads "read failed".
  const char* reason = status == Status::FileNotFound   ? "not found"
                       : status == Status::PathNotFound ? "folder missing"
                       : status == Status::InvalidFile  ? "not a sound file"
                                                        : "read failed";
  return "Error opening file - " + shown_name(path) + ": " + reason;
}

std::string missing_text(const std::wstring& path) { return "Missing: " + shown_name(path) + " - right-click to locate"; }

std::string sound_summary(uint64_t frames, double samplerate, double sel_start, double sel_end) {
  char length[96];
  // A sample rate of 0 or less gives a length of 0 ms instead of a division by zero.
  print_millis(length, samplerate > 0 ? static_cast<double>(frames) / samplerate * 1000 : 0, 0);
  char rest[96];
  // The rate is printed in kHz with one decimal (44100 gives "44.1 kHz"); snprintf cuts the text
  // to fit the 96 bytes.
  std::snprintf(rest, sizeof rest, " %.1f kHz [sel %.2f - %.2f]", samplerate / 1000, sel_start, sel_end);
  return std::string(length) + rest;
}

}  // namespace korvel::gui

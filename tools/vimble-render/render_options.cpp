// Command-line parsing of vimble-render.
#include "render_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace render {

// "nan", "inf" and numbers beyond the double range ("1e400" reads as infinity) are no numbers
// here: every number of the command line is finite.
bool to_finite_double(const std::string& text, double* out) {
  // Empty text is refused here because strtod on "" reads nothing and leaves end at the
  // terminator, which would otherwise pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  // end points at the first character strtod did not read, so trailing text such as "12x" is
  // refused; isfinite then turns away nan, inf and overflow to infinity.
  return end && *end == 0 && std::isfinite(*out);
}

std::string number_text(double value) {
  char text[32];
  // Twelve significant digits keep messages short: 0.1 prints as "0.1" rather than its full binary
  // expansion, and 1e15 as "1e+15"; 32 bytes hold the longest such output.
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

namespace {

bool to_int(const std::string& text, long* out) {
  // As in to_finite_double, the empty check matters: strtol on "" reads nothing and would give 0
  // with end on the terminator.
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  // Only base-10 digits with an optional sign count; "60a" or "6.0" leave end short of the
  // terminator and are refused.
  return end && *end == 0;
}

}  // namespace

const char* usage() {
  return "usage: vimble-render [options]\n"
         "  --plugin PATH         the plug-in: a VST 2.4 library, an LV2 bundle such as vimble.lv2 or a\n"
         "                        CLAP library such as vimble.clap\n"
         "                        (default: vimble.so next to the bin folder)\n"
         "  --sound FILE          WAV or AIFF sound played through the demo patch (with --state:\n"
         "                        the sound of the state's working patch)\n"
         "  --state FILE          a saved state or patch file, handed to the plug-in as its chunk\n"
         "  --sound-path DIR      a folder searched for sounds not found at their paths, after\n"
         "                        the state's folder (repeatable)\n"
         "  --program N           a MIDI program change at the start (applies patch N)\n"
         "  --notes LIST          notes as note:start-end[:velocity], seconds, comma-separated\n"
         "  --midi FILE.mid       a Standard MIDI File (type 0 or 1)\n"
         "  --param NAME=VALUE    a parameter by name, in its own units (repeatable); it holds\n"
         "                        from the first frame and is kept by --save-state\n"
         "  --seconds S           length before the tail (default: the notes' end, or 8)\n"
         "  --tail S              extra seconds after the last note (default 1.5)\n"
         "  --max-seconds S       refuse a render longer than this (default 3600)\n"
         "  --bpm BPM             the host's tempo (default 120; a MIDI file's tempo map wins)\n"
         "  --time-signature N/D  the host's time signature (default 4/4)\n"
         "  --rate HZ             sample rate (default 44100)\n"
         "  --block FRAMES        host block size (default 512)\n"
         "  --seed N              random seed, for a reproducible render\n"
         "  --float               write 32-bit float instead of 24-bit integer\n"
         "  --load-timeout S      seconds to wait for the sound to load (default 60)\n"
         "  --json                print the summary as JSON\n"
         "  --quiet               no progress bar\n"
         "  --save-state FILE     write the plug-in's state (its chunk) after the render\n"
         "  -o OUT.wav            output file, .wav or .aif/.aiff (default vimble-render.wav)\n";
}

// Items are split on commas and fields on colons; for "64:1.5-3:100" the fields are "64", "1.5-3"
// and "100", giving start 1.5, end 3 and velocity 100.
std::optional<std::vector<NoteSpec>> parse_notes(const std::string& text, std::string* error) {
  std::vector<NoteSpec> notes;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    // Empty items are skipped, so a doubled or trailing comma is accepted.
    if (item.empty()) continue;
    NoteSpec note;
    std::vector<std::string> fields;
    std::stringstream parts(item);
    std::string field;
    while (std::getline(parts, field, ':')) fields.push_back(field);
    // The first dash splits start from end, so a negative start such as "-1-2" yields an empty
    // start field and is refused as unreadable.
    const auto dash = fields.size() >= 2 ? fields[1].find('-') : std::string::npos;
    // The velocity keeps 100 when the item has only two fields.
    long number = 0, velocity = 100;
    if (fields.size() < 2 || fields.size() > 3 || dash == std::string::npos ||
        !to_int(fields[0], &number) || !to_finite_double(fields[1].substr(0, dash), &note.start) ||
        !to_finite_double(fields[1].substr(dash + 1), &note.end) ||
        (fields.size() == 3 && !to_int(fields[2], &velocity))) {
      *error = "bad note '" + item + "': expected note:start-end[:velocity], e.g. 60:0-2 or 64:1.5-3:100";
      return std::nullopt;
    }
    // Readable but out-of-range values get their own message: note 128, velocity 0 or "60:2-2"
    // (end not after start) all land here.
    if (number < 0 || number > 127 || velocity < 1 || velocity > 127 || note.start < 0 ||
        note.end <= note.start) {
      *error = "bad note '" + item + "': note 0..127, velocity 1..127, 0 <= start < end";
      return std::nullopt;
    }
    note.note = static_cast<int>(number);
    note.velocity = static_cast<int>(velocity);
    notes.push_back(note);
  }
  // Text with no items gives an empty list, not an error.
  return notes;
}

std::optional<Options> parse_options(int argc, char** argv, std::string* error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // On success i moves past the value, so the main loop does not read it as an option of its
    // own.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    // lo and hi are inclusive; with whole set, a fraction is refused, so "--block 512.5" fails
    // while "--block 512" passes.
    auto number = [&](double* out, double lo, double hi, bool whole = false) {
      std::string text;
      if (!value(&text)) return false;
      if (!to_finite_double(text, out)) {
        *error = "option " + arg + ": '" + text + "' is not a finite number";
        return false;
      }
      // Written as a negated test so that only values inside the range pass, e.g. "--rate 7999"
      // fails against 8000..384000 with that range in the message.
      if (!(*out >= lo && *out <= hi) || (whole && std::floor(*out) != *out)) {
        *error = "option " + arg + ": " + text + " is not " + (whole ? "a whole number" : "a number") +
                 " in " + number_text(lo) + ".." + number_text(hi);
        return false;
      }
      return true;
    };
    double n = 0;
    std::string text;
    // A repeated scalar option keeps its last value; --sound-path, --notes and --param add to
    // lists instead.
    if (arg == "--plugin") {
      if (!value(&o.plugin)) return std::nullopt;
    } else if (arg == "--sound") {
      if (!value(&o.sound)) return std::nullopt;
    } else if (arg == "--state") {
      if (!value(&o.state)) return std::nullopt;
    } else if (arg == "--sound-path") {
      if (!value(&text)) return std::nullopt;
      o.sound_paths.push_back(text);
    } else if (arg == "--program") {
      // The range of the MIDI message; the plug-in's own count is checked when it is loaded.
      if (!number(&n, 0, 127, true)) return std::nullopt;
      o.program = static_cast<int>(n);
    } else if (arg == "--notes") {
      if (!value(&text)) return std::nullopt;
      // parse_notes writes its own message into *error, which is passed straight through.
      auto notes = parse_notes(text, error);
      if (!notes) return std::nullopt;
      o.notes.insert(o.notes.end(), notes->begin(), notes->end());
    } else if (arg == "--midi") {
      if (!value(&o.midi_file)) return std::nullopt;
    } else if (arg == "--param") {
      if (!value(&text)) return std::nullopt;
      const auto eq = text.find('=');
      // Both sides must be non-empty ("=3" and "gain=" are refused); the split is at the first
      // '=', and the value text is checked as a number only later, by resolve_parameters.
      if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        *error = "option --param: expected NAME=VALUE, got '" + text + "'";
        return std::nullopt;
      }
      o.params.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else if (arg == "--seconds") {
      // Only a given --seconds fills the optional; left empty, the caller picks its own default.
      if (!number(&n, 0.001, 24 * 3600)) return std::nullopt;
      o.seconds = n;
    } else if (arg == "--tail") {
      if (!number(&o.tail, 0, 3600)) return std::nullopt;
    } else if (arg == "--bpm") {
      if (!number(&o.bpm, 1, 999)) return std::nullopt;
    } else if (arg == "--time-signature") {
      if (!value(&text)) return std::nullopt;
      int numerator = 0, denominator = 0;
      char slash = 0, rest = 0;
      // A count of exactly 3 means nothing follows the denominator: "4/4x" reads a fourth item and
      // is refused, while "3/4" stops at the end of text after three.
      const bool read = std::sscanf(text.c_str(), "%d%c%d%c", &numerator, &slash, &denominator, &rest) == 3;
      if (!read || slash != '/' || numerator < 1 || numerator > 64 ||
          (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8 &&
           denominator != 16 && denominator != 32)) {
        *error = "option --time-signature: expected N/D with N in 1..64 and D a power of 2 up to 32, got '" +
                 text + "'";
        return std::nullopt;
      }
      o.numerator = numerator;
      o.denominator = denominator;
    } else if (arg == "--rate") {
      if (!number(&o.rate, 8000, 384000)) return std::nullopt;
    } else if (arg == "--block") {
      if (!number(&n, 1, 65536, true)) return std::nullopt;
      o.block = static_cast<int>(n);
    } else if (arg == "--seed") {
      if (!number(&n, 0, 16777216, true)) return std::nullopt;  // exact in the float argument
      o.seed = static_cast<unsigned>(n);
    } else if (arg == "--max-seconds") {
      if (!number(&o.max_seconds, 0.001, 7 * 24 * 3600)) return std::nullopt;
    } else if (arg == "--load-timeout") {
      if (!number(&o.load_timeout, 0.1, 3600)) return std::nullopt;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&o.output)) return std::nullopt;
    } else if (arg == "--save-state") {
      if (!value(&o.save_state)) return std::nullopt;
    } else if (arg == "--float") {
      o.float_output = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      *error = "";
      return std::nullopt;
    } else {
      *error = "unknown option '" + arg + "' (see --help)";
      return std::nullopt;
    }
  }
  // Anything not given keeps its default from Options.
  return o;
}

}  // namespace render

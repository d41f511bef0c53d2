// A parameter's value as hosts show it: eight characters, the way the VST 2.4 frame formats it.
#pragma once

#include <cstdint>

namespace korvel {

// Formats value into exactly eight characters: sign, integer digits from the units upwards
// (leading digits that do not fit are dropped), the point, then the fraction truncated (not
// rounded) to what is left; "Huge!" beyond -9999999 .. 99999999. At most max_length characters
// are copied into text, which is terminated at that length.
void format_value(float value, char* text, int32_t max_length);

}  // namespace korvel

// A parameter's value as hosts show it.
#include "plugin/value_text.h"

#include <cmath>
#include <cstring>

namespace korvel {

namespace {

// Copies at most max_length characters and terminates at that length (the buffer holds
// max_length + 1 bytes).
void copy_text(char* dst, const char* src, int32_t max_length) {
  if (!dst || max_length < 0) return;
  std::strncpy(dst, src, static_cast<size_t>(max_length));
  dst[max_length] = 0;
}

}  // namespace

// Eight characters in all: sign, integer digits from the units upwards (leading digits that do
// not fit are dropped), the point, then the fraction truncated (not rounded) to what is left.
void format_value(float value, char* text, int32_t max_length) {
  if (static_cast<double>(value) < -9999999.0 || static_cast<double>(value) > 99999999.0) {
    copy_text(text, "Huge!", max_length);
    return;
  }
  const bool negative = value < 0;
  const double v = std::fabs(static_cast<double>(value));
  constexpr int kWidth = 8;

  char integer_text[16];
  char* s = integer_text + sizeof(integer_text) - 1;
  *s = 0;
  *--s = '.';
  int used = negative ? 2 : 1;
  double integer = std::floor(v);
  *--s = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
  integer /= 10.0;
  ++used;
  while (integer >= 1.0 && used < kWidth) {
    *--s = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
    integer /= 10.0;
    ++used;
  }
  if (negative) *--s = '-';

  char out[32];
  std::strcpy(out, s);
  if (used < kWidth) {
    char fraction[kWidth + 1];
    const int digits = kWidth - used;
    double m = std::fmod(v, 1.0) * std::pow(10.0, digits);
    fraction[digits] = 0;
    for (int i = digits - 1; i >= 0; --i) {
      if (m <= 0) {
        fraction[i] = '0';
      } else {
        fraction[i] = static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
        m /= 10.0;
      }
    }
    std::strcat(out, fraction);
  }
  copy_text(text, out, max_length);
}

}  // namespace korvel

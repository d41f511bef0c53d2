// Scalings between normalised values and parameter units, and the value texts.
#include "synth/params/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel {

namespace {

// Ordered comparisons: an end passes unchanged, and a quotient that is not a number (a range of
// zero width) gives the upper end.
double clamp(double x, double lo, double hi) {
  if (x >= lo && x <= hi) return x;
  return x < lo ? lo : hi;
}

double cube(double x) { return x * x * x; }

}  // namespace

// Example: min 0, max 10, n 0.25 gives 2.5; an n outside 0..1 lands on the nearer end.
double Scaling::normal_to_scaled(double n) const { return clamp(min + (max - min) * n, min, max); }
double Scaling::scaled_to_normal(double s) const { return clamp((s - min) / (max - min), 0, 1); }

double CubicScaling::normal_to_scaled(double n) const {
  return clamp(min + (max - min) * cube(n), min, max);
}
// std::cbrt keeps the sign, so an s below min gives a negative root, which the clamp turns into 0.
double CubicScaling::scaled_to_normal(double s) const {
  return clamp(std::cbrt((s - min) / (max - min)), 0, 1);
}

// Example: n 0.75 gives 2n - 1 = 0.5, so the result is max * 0.125; n 0.5 gives 0.
double BiCubicScaling::normal_to_scaled(double n) const {
  return clamp(max * cube(2 * n - 1), -max, max);
}
double BiCubicScaling::scaled_to_normal(double s) const {
  return clamp(0.5 * std::cbrt(s / max) + 0.5, 0, 1);
}

// Example: a 0.25 gives split 0.25 and zero 0.75; a 4 gives split 0.75 and zero 0.25.
AsymmetricBiCubicScaling::AsymmetricBiCubicScaling(double a, double max)
    : Scaling(max, 0), split(a <= 1 ? a : 1 - 1 / a), zero(1 - split) {}

double AsymmetricBiCubicScaling::normal_to_scaled(double n) const {
  const double d = n - zero;
  // Each side is stretched to -1..0 or 0..1 by its own width. With a 0.25 and max 8, n 0 gives -8,
  // and n 0.875 gives u 0.5 and so 1.
  const double u = d < 0 ? d / zero : d / split;
  return clamp(max * cube(u), -max, max);
}
double AsymmetricBiCubicScaling::scaled_to_normal(double s) const {
  // This is the inverse of the above: s 1 with max 8 gives b 0.5 and 0.5 * 0.25 + 0.75 = 0.875.
  const double b = std::cbrt(s / max);
  return clamp(b < 0 ? b * zero + zero : b * split + zero, 0, 1);
}

double BipolarScaling::normal_to_scaled(double n) const { return clamp(max * (2 * n - 1), -max, max); }
double BipolarScaling::scaled_to_normal(double s) const { return clamp(0.5 * (s / max + 1), 0, 1); }

double InvScaling::normal_to_scaled(double n) const {
  return clamp(min + (max - min) * (1 - n), min, max);
}
double InvScaling::scaled_to_normal(double s) const {
  // The clamp comes before the subtraction, so the result stays within 0..1.
  return 1 - clamp((s - min) / (max - min), 0, 1);
}

double IntScaling::normal_to_scaled(double n) const {
  return clamp(std::round(min + (max - min) * n), min, max);  // std::round: halves away from 0
}

double AbsoluteScaling::normal_to_scaled(double n) const {
  return clamp(min + (max - min) * std::fabs(n), min, max);
}
double AbsoluteScaling::scaled_to_normal(double s) const {
  // The sign is dropped: with min 0 and max 10, both 5 and -5 give 0.5.
  return clamp((std::fabs(s) - min) / (max - min), 0, 1);
}

// --- value texts ---

void SingleFormatString::reset(std::string text, int x) {
  text_ = std::move(text);
  // A format type chosen here skips parsing the text and leaves precision unchanged.
  if (x > -5 && x < 0) {
    format_type_ = x;
    return;
  }
  if (const int type = getFormatType(text_)) format_type_ = type;
  precision = x;
}

int SingleFormatString::getFormatType(const std::string& text) const {
  // Only the first ".*" and the first '%' count: "%.*f" and "%+.*f" give 2, while "%-08.*f" (its
  // star four past the percent) gives 1.
  const auto star = text.find(".*");
  const auto percent = text.find('%');
  if (star != std::string::npos && percent != std::string::npos && percent < star &&
      star <= percent + 3)
    return 2;
  return percent != std::string::npos ? 1 : 0;
}

// The texts are the program's own formats; the buffers are the editor's and the host's 64+ bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
int SingleFormatString::print(char* buffer, double v) const {
  constexpr size_t SIZE = 64;
  switch (format_type_) {
    case FT_SEMIS: {
      // The text and a space come first; the value's own text follows at buffer + n.
      const int n = std::snprintf(buffer, SIZE, "%s ", text_.c_str());
      return n + print_semis(buffer + n, v);
    }
    case FT_MILLIS: {
      const int n = std::snprintf(buffer, SIZE, "%s ", text_.c_str());
      return n + print_millis(buffer + n, v, 0);
    }
    case 2: {
      const double a = std::fabs(v);
      // Large magnitudes get fewer decimals and small ones more. With precision 2, 250 prints 0
      // decimals, 25 one, 5 two, 1.5 three and 0.1 four; e fills the text's '*'.
      int e = precision;
      if (a >= 200) {
        e = std::max(precision - 2, 0);
      } else if (a >= 20) {
        e = std::max(precision - 1, 0);
      } else if (a < 2) {
        e = precision + 1;
        if (a < 0.2) ++e;
      }
      return std::snprintf(buffer, SIZE, text_.c_str(), e, v);
    }
    case 0:
      // The text is printed as it is, without the value.
      return std::snprintf(buffer, SIZE, "%s", text_.c_str());
    default:
      // Type 1, and the types -1 and -2, pass the value to the text's own conversion.
      return std::snprintf(buffer, SIZE, text_.c_str(), v);
  }
}
#pragma GCC diagnostic pop

const SingleFormatString* ValueTexts::find(double v) const {
  // A single entry serves every value. Example with keys 0 and 100: 50 uses the entry of 100, and
  // 150 finds none, so the result is null.
  if (size() == 1) return &begin()->second;
  auto it = lower_bound(v);  // the key equal to v, or the smallest greater one
  return it == end() ? nullptr : &it->second;
}

int print_millis(char* buffer, double ms, double samplerate) {
  constexpr size_t SIZE = 64;
  const double a = std::fabs(ms);
  int written = 0;
  int precision;
  double value = ms;
  const char* suffix = " ms";
  if (a < 250) {
    // Zero prints "0.0 ms".
    if (ms == 0 || a >= 25) {
      precision = 1;
    } else if (a >= 10) {
      precision = 2;
    } else if (samplerate > 1000) {
      precision = 1;
      value = ms * samplerate * 0.001;
      suffix = " smps";
    } else {
      precision = 3;
    }
  } else {
    suffix = " s";
    // Hours and minutes are written as "h:" and "m:" prefixes, taken off ms, and the suffix is
    // dropped. Example: 90000 gives "1:30.00"; exactly 60000 is not above the limit and gives
    // "60.00 s".
    if (ms > 3600000) {
      const double hours = std::floor(ms / 3600000);
      written += std::snprintf(buffer + written, SIZE - written, "%.0f:", hours);
      ms -= hours * 3600000;
      suffix = "";
    }
    if (ms > 60000) {
      const double minutes = std::floor(ms / 60000);
      written += std::snprintf(buffer + written, SIZE - written, "%.0f:", minutes);
      ms -= minutes * 60000;
      suffix = "";
    }
    precision = 2;
    value = ms * 0.001;
  }
  return written + std::snprintf(buffer + written, SIZE - written, "%.*f%s", precision, value, suffix);
}

int print_semis(char* buffer, double x) {
  constexpr size_t SIZE = 64;
  const double a = std::fabs(x);
  int n;
  // Below 1/48 the value prints as 6 * x, with its sign kept.
  if (a < 1.0 / 48) {
    n = std::snprintf(buffer, SIZE, "%.4f rate", 6 * x);
  } else if (a < 1) {
    // Below 1, the factor's cents are rounded to whole ones and shown in semitones: 0.5 gives
    // -1200 cents and "-12.00 semis".
    n = std::snprintf(buffer, SIZE, "%+.2f semis", std::round(1200 * std::log2(a)) / 100);
  } else if (a < 13) {
    // From 1 on, a - 1 is the semitone count: 2 gives "+1.00 semis". From 13 on there is one
    // decimal: 13 gives "+12.0 semis".
    n = std::snprintf(buffer, SIZE, "%+.2f semis", std::round(100 * (a - 1)) / 100);
  } else {
    n = std::snprintf(buffer, SIZE, "%+.1f semis", std::round(10 * (a - 1)) / 10);
  }
  // The text above used the magnitude, so a negative x only adds this part: -0.5 gives "-12.00
  // semis, reverse".
  if (x < 0) n += std::snprintf(buffer + n, SIZE - n, ", reverse");
  return n;
}

}  // namespace korvel

// Font resolution through fontconfig and measurement through cairo.
#include "ui/font.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace ui {

namespace {

struct Resolved {
  std::string family;
  std::string file;
};

// fontconfig's answer for a name and style; asked once per pair.
const Resolved& resolve(const std::string& name, int32_t style) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, int32_t>, Resolved> cache;
  std::lock_guard lock(mutex);
  auto [it, inserted] = cache.try_emplace({name, style});
  if (!inserted) return it->second;
  Resolved& r = it->second;
  r.family = name;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
      r.family = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
      r.file = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return r;
}

// A cairo context on a tiny image, used only to measure text (UI thread).
cairo_t* measuring_context() {
  thread_local struct Holder {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Holder() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  } holder;
  return holder.cr;
}

void select_font(cairo_t* cr, const CFontDesc& font) {
  cairo_select_font_face(cr, font.resolvedFamily().c_str(),
                         (font.getStyle() & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC
                                                         : CAIRO_FONT_SLANT_NORMAL,
                         (font.getStyle() & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD
                                                       : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font.getSize());
  // Unhinted advances: widths scale with the size, as the layout's arithmetic expects.
  static cairo_font_options_t* const options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  cairo_set_font_options(cr, options);
}

// The standard fonts: objects of static duration (the plug-in library may be unloaded, taking
// them along), referenced once more so that a stray forget() never deletes them.
struct StandardFont : CFontDesc {
  StandardFont(const char* name, CCoord size) : CFontDesc(name, size) { remember(); }
};
StandardFont system_font("Arial", 12);
StandardFont normal_font_very_big("Arial", 18);
StandardFont normal_font_big("Arial", 14);
StandardFont normal_font("Arial", 12);
StandardFont normal_font_small("Arial", 11);
StandardFont normal_font_smaller("Arial", 10);
StandardFont normal_font_very_small("Arial", 9);
StandardFont symbol_font("Symbol", 12);

}  // namespace

std::string CFontDesc::resolvedFamily() const { return resolve(name_.getString(), style_).family; }

std::string font_file_for(const std::string& family, int32_t style) {
  return resolve(family, style).file;
}

CCoord CFontDesc::getStringWidth(const UTF8String& text) const {
  cairo_t* cr = measuring_context();
  select_font(cr, *this);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.data(), &extents);
  return extents.x_advance;
}

CCoord CFontDesc::getAscent() const {
  cairo_t* cr = measuring_context();
  select_font(cr, *this);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  return extents.ascent;
}

CCoord CFontDesc::getDescent() const {
  cairo_t* cr = measuring_context();
  select_font(cr, *this);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  return extents.descent;
}

UTF8String CFontDesc::fitString(const UTF8String& text, CCoord width) const {
  if (getStringWidth(text) <= width) return text;
  static const std::string ELLIPSIS = "\xE2\x80\xA6";
  if (getStringWidth(ELLIPSIS) > width) return {};
  // The ends of the text's characters (before each byte that does not continue a character).
  const std::string& s = text.getString();
  std::vector<size_t> ends;
  for (size_t i = 1; i <= s.size(); ++i)
    if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ends.push_back(i);
  // The head of n characters, without the blanks it ends in, and the ellipsis.
  const auto cut = [&](size_t n) {
    std::string head = s.substr(0, n > 0 ? ends[n - 1] : 0);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + ELLIPSIS;
  };
  // The most characters that fit with the ellipsis: widths grow with the head.
  size_t lo = 0, hi = ends.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (getStringWidth(cut(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

const CFontRef kSystemFont = &system_font;
const CFontRef kNormalFontVeryBig = &normal_font_very_big;
const CFontRef kNormalFontBig = &normal_font_big;
const CFontRef kNormalFont = &normal_font;
const CFontRef kNormalFontSmall = &normal_font_small;
const CFontRef kNormalFontSmaller = &normal_font_smaller;
const CFontRef kNormalFontVerySmall = &normal_font_very_small;
const CFontRef kSymbolFont = &symbol_font;

// Once loaded, the drawing and font libraries stay loaded for the life of the process, as they
// would in a host that draws with them itself. When they are loaded they set up process-wide
// tables they never free (pixman its implementations, fontconfig its configuration and caches);
// a host that unloads and reloads the plug-in would otherwise lose that memory at every load.
// cairo keeps pixman, fontconfig, freetype and the X libraries it was loaded with.
__attribute__((constructor)) static void keep_drawing_libraries_loaded() {
  for (const char* library : {"libcairo.so.2", "libfontconfig.so.1"})
    dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace ui

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and the patterns cairo caches for the life of the process,
// linked by offsets the leak checker cannot follow; what fontconfig allocates is not reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

// Images in memory and off-screen rendering of views.
#include "ui/image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/draw_context.h"
#include "ui/frame.h"
#include "ui/view.h"

namespace ui {

// When cairo reports an error status for the new surface, the surface is destroyed and the image
// is left invalid with a size of 0 x 0, so callers must test valid() rather than trust the size
// they asked for.
CImage::CImage(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      width_(width),
      height_(height) {
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = height_ = 0;
  }
}

CImage::~CImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

CImage::CImage(CImage&& other) noexcept
    : surface_(other.surface_), width_(other.width_), height_(other.height_) {
  // The moved-from image is emptied so that its destructor does not destroy the surface a second
  // time.
  other.surface_ = nullptr;
  other.width_ = other.height_ = 0;
}

CImage& CImage::operator=(CImage&& other) noexcept {
  if (this != &other) {
    // The surface held so far is released before this image takes over the other one's surface.
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    width_ = other.width_;
    height_ = other.height_;
    other.surface_ = nullptr;
    other.width_ = other.height_ = 0;
  }
  return *this;
}

CColor CImage::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  // Flushing makes cairo finish pending drawing on the surface before its bytes are read.
  cairo_surface_flush(surface_);
  const unsigned char* row =
      cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  uint32_t argb;
  // ARGB32 keeps each pixel as one native-endian 32-bit word with alpha in the top byte; memcpy
  // reads the word without relying on the row's alignment.
  std::memcpy(&argb, row + 4 * x, 4);
  const uint8_t a = argb >> 24;
  if (a == 0) return {0, 0, 0, 0};
  // Stored channels are premultiplied by alpha and are divided back with rounding, capped at 255:
  // with a = 128 and a stored red of 64, (64 * 255 + 64) / 128 = 128.
  auto unpremultiply = [a](uint32_t c) {
    return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {unpremultiply((argb >> 16) & 0xff), unpremultiply((argb >> 8) & 0xff),
          unpremultiply(argb & 0xff), a};
}

bool CImage::writePNG(const std::string& path) const {
  return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int pixel_extent(CCoord length, double scale) {
  // Subtracting half a pixel before rounding up counts only pixels whose centres fall inside:
  // length 10 at scale 1.5 gives ceil(14.5) = 15, and 0.5 at scale 1 gives 0.
  return std::max(0, static_cast<int>(std::ceil(length * scale - 0.5)));
}

CImage render_view(CView* view, double scale) {
  const CRect size = view->getViewSize();
  CImage image(pixel_extent(size.getWidth(), scale), pixel_extent(size.getHeight(), scale));
  // An image that could not be made is returned as it is, still invalid.
  if (!image.valid()) return image;
  CDrawContext context(image.surface(), scale);
  // The view's top-left corner is shifted to the image's origin, so a view drawn at its own
  // coordinates lands at pixel (0, 0).
  CDrawContext::Transform origin(context, CPoint(-size.left, -size.top));
  context.setClipRect(size);
  view->drawRect(&context, size);
  // The view is marked clean, as after an ordinary redraw.
  view->setDirty(false);
  // The flush lets pixel() and writePNG() see what was drawn.
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace ui

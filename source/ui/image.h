// An image in memory (32-bit ARGB): the target of off-screen drawing, with pixel reads and PNG
// output.
#pragma once

#include <string>

#include "ui/color.h"
#include "ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class CView;

class CImage {
 public:
  CImage() = default;
  // A transparent image of width x height pixels.
  CImage(int width, int height);
  ~CImage();
  CImage(CImage&& other) noexcept;
  CImage& operator=(CImage&& other) noexcept;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  bool valid() const { return surface_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }
  // The colour at (x, y), not premultiplied; transparent black outside the image.
  CColor pixel(int x, int y) const;
  // Writes the image as a PNG file; false when it cannot.
  bool writePNG(const std::string& path) const;

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The pixels that length units cover at scale: those whose centres lie within it (what an
// aliased fill of that length lights).
int pixel_extent(CCoord length, double scale);

// Draws view into a new image the size of its rectangle times scale (a frame draws everything
// it holds).
CImage render_view(CView* view, double scale = 1);

}  // namespace ui

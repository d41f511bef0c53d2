// Frames drawn at 100 to 200 %: the window's pixels, repaints of moving marks at every scale,
// text drawn at the bigger size, the steps a wish or a screen becomes, and the screen's Xft.dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/frame.h"
#include "ui/image.h"
#include "ui/ui_scale.h"
#include "xvfb.h"

// Xlib's macros clash with other headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ui {
namespace {

constexpr double STEPS[] = {1, 1.25, 1.5, 1.75, 2};

std::string scale_text(double scale) { return "at " + std::to_string(std::lround(scale * 100)) + " %"; }

// Pixels of a and b that differ (images of one size).
int differing_pixels(const CImage& a, const CImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += !(a.pixel(x, y) == b.pixel(x, y));
  return n;
}

TEST(FrameScale, TheWindowHasTheFramesSizeTimesTheScaleInWholePixels) {
  // The pixels whose centres lie in the frame: 573 x 1.5 = 859.5 rows makes 859.
  const struct {
    double scale;
    int width, height;
  } cases[] = {{1, 1040, 573}, {1.25, 1300, 716}, {1.5, 1560, 859}, {1.75, 1820, 1003}, {2, 2080, 1146}};
  for (const auto& c : cases) {
    SCOPED_TRACE(scale_text(c.scale));
    auto* frame = new CFrame(CRect(0, 0, 1040, 573), nullptr);
    frame->setScale(c.scale);
    ASSERT_TRUE(frame->openOffscreen());
    EXPECT_EQ(frame->getPixelWidth(), c.width);
    EXPECT_EQ(frame->getPixelHeight(), c.height);
    const CImage* buffer = frame->getPlatformWindow()->backBuffer();
    EXPECT_EQ(buffer->width(), c.width);
    EXPECT_EQ(buffer->height(), c.height);
    EXPECT_EQ(frame->render().width(), c.width);
    // A new scale on an open frame makes a new back buffer.
    frame->setScale(2);
    EXPECT_EQ(frame->getPlatformWindow()->backBuffer()->width(), 2080);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1040, 573)) << "the frame keeps its coordinates";
    frame->forget();
  }
}

// A mark one unit wide at a fractional place on a background, drawn smoothly; moving it marks
// only its old and new places dirty, as a play position does.
class Mark : public CView {
 public:
  explicit Mark(const CRect& r) : CView(r) {}
  void draw(CDrawContext* context) override {
    const CRect& r = getViewSize();
    context->setDrawMode(kAliasing);
    context->setFillColor(CColor(20, 80, 100));
    context->drawRect(r, kDrawFilled);
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(CColor(250, 240, 200));
    context->drawRect(place(), kDrawFilled);
    context->setFrameColor(CColor(255, 120, 0));
    context->setLineWidth(1);
    context->drawLine(CPoint(r.left, r.top + position_ / 3), CPoint(r.right, r.top + position_ / 3));
    CView::draw(context);
  }
  void moveTo(double position) {
    invalidate_place();
    position_ = position;
    invalidate_place();
  }

 private:
  CRect place() const {
    const CRect& r = getViewSize();
    return CRect(r.left + position_, r.top, r.left + position_ + 1, r.bottom);
  }
  void invalidate_place() {
    invalidRect(place());
    const CRect& r = getViewSize();
    invalidRect(CRect(r.left, r.top + position_ / 3 - 1, r.right, r.top + position_ / 3 + 1));
  }
  double position_ = 0;
};

TEST(FrameScale, MovingMarksLeaveNoTrailsAtAnyScale) {
  for (const double scale : STEPS) {
    SCOPED_TRACE(scale_text(scale));
    auto* frame = new CFrame(CRect(0, 0, 120, 50), nullptr);
    frame->setBackgroundColor(kBlackCColor);
    auto* mark = new Mark(CRect(7.5, 3, 107.25, 47));
    frame->addView(mark);
    frame->setScale(scale);
    ASSERT_TRUE(frame->openOffscreen());
    frame->idle();
    // Places with every fraction a pixel can split at these scales, forwards and back.
    for (const double position : {10.3, 11.6, 12.5, 14.125, 13.875, 40.2, 39.7, 39.1, 70.45, 3.33, 90.9}) {
      mark->moveTo(position);
      frame->idle();
      const CImage fresh = frame->render();
      ASSERT_EQ(differing_pixels(*frame->getPlatformWindow()->backBuffer(), fresh), 0)
          << "after moving to " << position << ", the window differs from a full redraw";
    }
    frame->forget();
  }
}

// The box of the pixels that are not the background, and how many 2 x 2 blocks at even
// places hold more than one colour.
struct Ink {
  int left = std::numeric_limits<int>::max(), right = -1, mixed_blocks = 0, blocks = 0;
};

Ink ink_of(const CImage& image) {
  Ink ink;
  const CColor back = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!(image.pixel(x, y) == back)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const CColor c = image.pixel(x, y);
      const bool inked = !(c == back) || !(image.pixel(x + 1, y + 1) == back);
      if (!inked) continue;
      ++ink.blocks;
      ink.mixed_blocks += !(image.pixel(x + 1, y) == c) || !(image.pixel(x, y + 1) == c) ||
                          !(image.pixel(x + 1, y + 1) == c);
    }
  return ink;
}

class Label : public CView {
 public:
  explicit Label(const CRect& r) : CView(r) {}
  void draw(CDrawContext* context) override {
    context->setFillColor(kBlackCColor);
    context->drawRect(getViewSize(), kDrawFilled);
    context->setFont(kNormalFont);
    context->setFontColor(kWhiteCColor);
    context->drawString("Grains play a sound", getViewSize(), kLeftText);
  }
};

TEST(FrameScale, TextIsDrawnAtTheScaledSizeNotEnlargedAfterwards) {
  Label label(CRect(0, 0, 140, 20));
  const CImage normal = render_view(&label, 1);
  const CImage twice = render_view(&label, 2);
  ASSERT_EQ(twice.width(), 280);
  const Ink a = ink_of(normal), b = ink_of(twice);
  ASSERT_GT(a.right, a.left);
  EXPECT_NEAR(b.right + 1 - b.left, 2 * (a.right + 1 - a.left), 3) << "the text is twice as wide";
  // Glyphs drawn at 24 px have edges inside a 2 x 2 block; a 12 px picture enlarged would
  // repeat every pixel in its block.
  EXPECT_GT(b.mixed_blocks, b.blocks / 3) << b.mixed_blocks << " of " << b.blocks;
}

TEST(UiScale, WishesAndScreensBecomeTheNearestStep) {
  const struct {
    double wish, step;
  } wishes[] = {{1, 1},       {1.1, 1},    {1.2, 1.25},  {1.375, 1.25}, {1.4, 1.5}, {1.75, 1.75}, {1.9, 2},
                {3, 2},       {0.5, 1},    {0, 0},       {-1.5, 0},     {std::nan(""), 0},
                {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : wishes) EXPECT_EQ(nearest_ui_scale(c.wish), c.step) << "a wish of " << c.wish;
  const struct {
    double dpi, step;
  } screens[] = {{96, 1}, {110, 1.25}, {120, 1.25}, {144, 1.5}, {168, 1.75}, {192, 2}, {288, 2}, {72, 1}, {0, 0},
                 {std::nan(""), 0}};
  for (const auto& c : screens) EXPECT_EQ(ui_scale_for_dpi(c.dpi), c.step) << c.dpi << " dpi";
}

TEST(UiScale, TheScreensDpiIsTheXftDpiResourceOfTheDisplay) {
  REQUIRE_X_SERVER();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const auto set_resources = [&](const std::string& text) {
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(text.size()));
    XSync(display, False);
  };
  const struct {
    std::string resources;
    double dpi;
  } cases[] = {{"Xft.dpi:\t192\n", 192},
               {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
               {"Xft.antialias:\t1\n", 0},
               {"Xft.dpi:\tlarge\n", 0}};
  for (const auto& c : cases) {
    set_resources(c.resources);
    EXPECT_EQ(display_dpi(), c.dpi) << c.resources;
  }
  XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
  XSync(display, False);
  EXPECT_EQ(display_dpi(), 0) << "no resources at all";
  XCloseDisplay(display);
}

}  // namespace
}  // namespace ui

// The view toolkit off-screen: geometry, drawing probed by pixels, fonts, the dirty region,
// event routing and the edit gestures a control reports.
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/frame.h"
#include "ui/image.h"
#include "ui/timer.h"
#include "ui/uri_list.h"

namespace ui {
namespace {

// CRect takes left, top, right and bottom, so (10, 20, 70, 50) is 60 wide, 30 high and centred on
// (40, 35). Each call below works on a copy made with CRect(r), so r stays unchanged for the next
// check.
TEST(Geometry, RectOperations) {
  CRect r(10, 20, 70, 50);
  EXPECT_EQ(r.getWidth(), 60);
  EXPECT_EQ(r.getHeight(), 30);
  EXPECT_EQ(r.getCenter(), CPoint(40, 35));
  // inset moves each side inward: 10+5, 20+2, 70-5 and 50-2. extend moves each side outward by the
  // same rule.
  EXPECT_EQ(CRect(r).inset(5, 2), CRect(15, 22, 65, 48));
  EXPECT_EQ(CRect(r).extend(1, 1), CRect(9, 19, 71, 51));
  EXPECT_EQ(CRect(r).offset(-10, 5), CRect(0, 25, 60, 55));
  EXPECT_EQ(CRect(r).moveTo(0, 0), CRect(0, 0, 60, 30));
  // setWidth and setHeight keep the top-left corner, giving a right edge of 10+5=15 and a bottom
  // edge of 20+6=26.
  EXPECT_EQ(CRect(r).setWidth(5).setHeight(6), CRect(10, 20, 15, 26));
  // normalize swaps reversed corners, so a rectangle given from (70, 50) to (10, 20) equals r
  // again.
  EXPECT_EQ(CRect(70, 50, 10, 20).normalize(), r);
  // Right and bottom edges are outside.
  EXPECT_TRUE(r.pointInside({10, 20}));
  // (70, 30) lies on the right edge and (30, 50) lies on the bottom edge, so both are outside.
  EXPECT_FALSE(r.pointInside({70, 30}));
  EXPECT_FALSE(r.pointInside({30, 50}));
  // Overlap and intersection: touching rectangles do not overlap.
  EXPECT_TRUE(r.rectOverlap(CRect(69, 49, 100, 100)));
  // The first rectangle shares pixel (69, 49) with r. This one starts at r's right edge and only
  // touches it.
  EXPECT_FALSE(r.rectOverlap(CRect(70, 20, 100, 50)));
  // bound intersects the two: left max(10, 40)=40, top max(20, 0)=20, right min(70, 100)=70,
  // bottom min(50, 30)=30.
  EXPECT_EQ(CRect(r).bound(CRect(40, 0, 100, 30)), CRect(40, 20, 70, 30));
  // Rectangles that do not meet intersect to an empty rectangle.
  EXPECT_TRUE(CRect(r).bound(CRect(100, 100, 200, 200)).isEmpty());
  EXPECT_EQ(CRect(r).unite(CRect(0, 0, 5, 5)), CRect(0, 0, 70, 50));
  // Uniting with a default CRect leaves r as it was, so the empty rectangle does not pull the
  // corner to the origin as the (0, 0, 5, 5) rectangle above does.
  EXPECT_EQ(CRect(r).unite(CRect()), r);
  // The 10 x 10 box is centred on r's centre (40, 35): 40-5=35 and 35-5=30.
  EXPECT_EQ(CRect(0, 0, 10, 10).centerInside(r), CRect(35, 30, 45, 40));
}

TEST(Font, ArialResolvesToAFontWithArialMetrics) {
  // getName reports the family that was asked for. resolvedFamily reports the family actually
  // loaded.
  EXPECT_EQ(kNormalFont->getName(), "Arial");
  EXPECT_EQ(kNormalFont->getSize(), 12);
  EXPECT_EQ(kNormalFont->resolvedFamily(), "Liberation Sans");
  EXPECT_NE(font_file_for("Arial").find("LiberationSans"), std::string::npos);
  // Arial's digits advance 1139/2048 em: 6.67 px at 12 px (Liberation Sans matches).
  EXPECT_NEAR(kNormalFont->getStringWidth("0"), 6.67, 0.05);
  // Ten digits measure ten single advances, 66.7 px within 0.1, so nothing between them changes
  // the width.
  EXPECT_NEAR(kNormalFont->getStringWidth("0000000000"), 66.7, 0.1);
  // kNormalFontBig is checked only to be wider than kNormalFont for the same text.
  EXPECT_GT(kNormalFontBig->getStringWidth("Grains"), kNormalFont->getStringWidth("Grains"));
}

// A background and a few shapes on a 40 x 30 image.
TEST(DrawContext, ShapesCoverTheirPixels) {
  CImage image(40, 30);
  {
    CDrawContext context(image.surface());
    context.setFillColor(kBlackCColor);
    context.drawRect(CRect(0, 0, 40, 30), kDrawFilled);
    // A one-pixel frame lies on the rectangle's outermost pixels.
    context.setFrameColor(kRedCColor);
    context.setLineWidth(1);
    // A stroked rectangle from 2 to 12 puts its frame on columns and rows 2 and 11. That is why
    // (11, 5) is red and (12, 5) stays black.
    context.drawRect(CRect(2, 2, 12, 12), kDrawStroked);
    context.setFillColor(kGreenCColor);
    // (30, 10) is the centre of the ellipse's box (20, 0, 40, 20). (21, 1) is near the box's
    // corner, outside the curve, and keeps the background.
    context.drawEllipse(CRect(20, 0, 40, 20), kDrawFilled);
    context.setFrameColor(kBlueCColor);
    // The line at y 25 is one pixel thick: row 25 is blue, and rows 24 and 26 stay black.
    context.drawLine(CPoint(0, 25), CPoint(40, 25));
  }
  const struct {
    int x, y;
    CColor color;
  } cases[] = {
      {2, 2, kRedCColor},    {11, 11, kRedCColor},  {11, 5, kRedCColor},  {12, 5, kBlackCColor},
      {5, 5, kBlackCColor},  {30, 10, kGreenCColor}, {21, 1, kBlackCColor}, {10, 25, kBlueCColor},
      {10, 24, kBlackCColor}, {10, 26, kBlackCColor},
  };
  // The streamed text names the probed pixel when a check fails.
  for (const auto& c : cases)
    EXPECT_EQ(image.pixel(c.x, c.y), c.color) << "at " << c.x << ", " << c.y;
}

TEST(DrawContext, EvenOddPathLeavesTheInnerRingEmpty) {
  CImage image(40, 40);
  {
    CDrawContext context(image.surface());
    CGraphicsPath path;
    // The second ellipse lies inside the first. Under even-odd filling, points inside both are
    // crossed twice and are left unfilled.
    path.addEllipse(CRect(0, 0, 40, 40));
    path.addEllipse(CRect(10, 10, 30, 30));
    context.setFillColor(kWhiteCColor);
    // Both probes are far from the curves, so anti-aliased edge pixels do not affect them.
    context.setDrawMode(kAntiAliasing);
    context.drawGraphicsPath(&path, CDrawContext::kPathFilledEvenOdd);
  }
  // No background is drawn, so an untouched pixel has alpha 0. The centre (20, 20) lies inside
  // both ellipses.
  EXPECT_EQ(image.pixel(20, 20).alpha, 0);
  // (5, 20) lies between the outer and inner curves, so it is filled fully opaque white.
  EXPECT_EQ(image.pixel(5, 20), kWhiteCColor);
}

TEST(DrawContext, TextIsDrawnInTheFontColourAndClippedToItsRectangle) {
  CImage image(100, 20);
  {
    CDrawContext context(image.surface());
    context.setFillColor(kBlackCColor);
    context.drawRect(CRect(0, 0, 100, 20), kDrawFilled);
    context.setFont(kNormalFont);
    context.setFontColor(kYellowCColor);
    // Twenty capitals are far wider than the 50-pixel box, so any ink at x 50 or beyond would mean
    // the text was not clipped.
    context.drawString("HHHHHHHHHHHHHHHHHHHH", CRect(0, 0, 50, 20), kLeftText, false);
  }
  int yellow_left = 0, yellow_right = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      if (image.pixel(x, y) == kYellowCColor) ++(x < 50 ? yellow_left : yellow_right);
  // More than 50 yellow pixels on the left shows the text was drawn. None on the right shows it
  // was cut at the box.
  EXPECT_GT(yellow_left, 50);
  EXPECT_EQ(yellow_right, 0);
}

// In a line 12 pixels high, as the editor's info lines are, the descenders of g, p, y and _
// reach as far below the baseline as in text drawn freely, and the capitals stay in the line.
TEST(DrawContext, TextInATwelvePixelLineKeepsItsDescenders) {
  // -1 means no ink was found in that role.
  struct Ink {
    int top = -1, bottom = -1, baseline = -1;  // rows; baseline: the row under the H's stem
  };
  // The helper scans rows top to bottom. The first non-black row is top and the last is bottom.
  // baseline is one past the lowest row with ink in columns 0 to 2.
  const auto ink = [](const CImage& image) {
    Ink i;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == kBlackCColor) continue;
        if (i.top < 0) i.top = y;
        i.bottom = y;
        // The text starts at x 0 with H, so columns 0 to 2 hold only its stem. That stem ends on
        // the baseline.
        if (x < 3) i.baseline = y + 1;  // the H's left stem
      }
    return i;
  };
  // Each drawing gets a fresh black 100 x 40 image and white text in kNormalFont; only the
  // drawString call differs.
  const auto draw = [](auto&& how) {
    CImage image(100, 40);
    CDrawContext context(image.surface());
    context.setFillColor(kBlackCColor);
    context.drawRect(CRect(0, 0, 100, 40), kDrawFilled);
    context.setFont(kNormalFont);
    context.setFontColor(kWhiteCColor);
    how(context);
    return image;
  };
  const CImage free = draw([](CDrawContext& c) { c.drawString("Hgpy_", CPoint(0, 20)); });
  // The box is 12 rows high, rows 10 to 21.
  const CRect line(0, 10, 100, 22);
  const CImage boxed = draw([&](CDrawContext& c) { c.drawString("Hgpy_", line, kLeftText); });
  const Ink f = ink(free), b = ink(boxed);
  // The font must reach below the baseline, or the descender comparison below would prove nothing.
  ASSERT_GT(f.bottom - f.baseline, 1) << "the font has descenders";
  // Distances from the baseline are compared rather than rows, because the free and the boxed text
  // sit at different heights.
  EXPECT_EQ(b.bottom - b.baseline, f.bottom - f.baseline) << "descenders cut";
  EXPECT_EQ(b.baseline - b.top, f.baseline - f.top) << "capitals cut";
  // All ink stays inside the box's rows 10 to 21.
  EXPECT_GE(b.top, line.top);
  EXPECT_LT(b.bottom, line.bottom);
}

// A view that fills its rectangle and counts its draws.
class Patch : public CView {
 public:
  // The view fills its own rectangle in its parent's coordinates and counts each draw. It records
  // the presses and moves it receives.
  Patch(const CRect& r, CColor color) : CView(r), color_(color) {}
  void draw(CDrawContext* context) override {
    context->setFillColor(color_);
    context->drawRect(getViewSize(), kDrawFilled);
    ++draws;
    // The base draw runs after the fill.
    CView::draw(context);
  }
  // The position arrives already converted to the parent's coordinates. The test checks this
  // through b, whose parent is offset.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    clicks.push_back(where);
    last_buttons = buttons;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
    moves.push_back(where);
    return kMouseEventHandled;
  }
  // draws tells which views a given idle redrew.
  int draws = 0;
  std::vector<CPoint> clicks, moves;
  CButtonState last_buttons;

 private:
  CColor color_;
};

TEST(Frame, IdleRedrawsOnlyWhatIsDirtyAndRoutesMouseInChildCoordinates) {
  // The frame has no editor. Its views are added before openOffscreen, which gives the frame an
  // off-screen back buffer.
  auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
  frame->setBackgroundColor(kBlackCColor);
  auto* box = new CViewContainer(CRect(100, 0, 200, 100));
  box->setBackgroundColor(kBlueCColor);
  auto* a = new Patch(CRect(10, 10, 30, 30), kRedCColor);
  // Child rectangles are relative to their container. The box starts at x 100, so b covers x 110
  // to 130 in frame coordinates.
  auto* b = new Patch(CRect(10, 10, 30, 30), kGreenCColor);  // in the box: frame 110..130
  frame->addView(a);
  box->addView(b);
  frame->addView(box);
  ASSERT_TRUE(frame->openOffscreen());
  // The first idle draws every view once.
  frame->idle();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  const CImage* picture = frame->getPlatformWindow()->backBuffer();
  // The probes hit a (20, 20), b (120, 20), the box's blue background and the frame's black
  // background.
  EXPECT_EQ(picture->pixel(20, 20), kRedCColor);
  EXPECT_EQ(picture->pixel(120, 20), kGreenCColor);
  EXPECT_EQ(picture->pixel(150, 50), kBlueCColor);
  EXPECT_EQ(picture->pixel(50, 50), kBlackCColor);

  // getDrawCount lets the test see whether an idle drew anything at all.
  const uint64_t drawn = frame->getDrawCount();
  frame->idle();
  EXPECT_EQ(frame->getDrawCount(), drawn);  // nothing dirty, nothing drawn
  b->invalid();
  // b's rectangle (10, 10, 30, 30) is reported in frame coordinates, shifted by the box's left
  // edge of 100.
  ASSERT_EQ(frame->getDirtyRects().size(), 1u);
  EXPECT_EQ(frame->getDirtyRects()[0], CRect(110, 10, 130, 30));
  frame->idle();
  // a lies outside the dirty rectangle, so only b is redrawn.
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 2);

  // (115, 12) lies inside b's frame rectangle (110, 10, 130, 30).
  frame->platformMouseDown(CPoint(115, 12), CButtonState(kLButton | kShift));
  ASSERT_EQ(b->clicks.size(), 1u);
  // 115-100=15; y is unchanged because the box's top is 0.
  EXPECT_EQ(b->clicks[0], CPoint(15, 12));  // in the box's coordinates
  // getModifierState keeps only kShift out of kLButton | kShift.
  EXPECT_EQ(b->last_buttons.getModifierState(), kShift);
  // The view that took the press gets the moves even outside itself.
  frame->platformMouseMoved(CPoint(5, 90), CButtonState(kLButton));
  ASSERT_EQ(b->moves.size(), 1u);
  // Converted like the press: 5-100=-95, even though the point is far outside b.
  EXPECT_EQ(b->moves[0], CPoint(-95, 90));
  frame->platformMouseUp(CPoint(5, 90), CButtonState(kLButton));
  // The press and the moves went only to b.
  EXPECT_TRUE(a->clicks.empty());

  // render paints the whole frame into an image. The PNG is checked to exist with some content and
  // is then deleted.
  const auto png = std::filesystem::temp_directory_path() / "vimble-ui-frame.png";
  EXPECT_TRUE(frame->render().writePNG(png.string()));
  EXPECT_GT(std::filesystem::file_size(png), 100u);
  std::filesystem::remove(png);
  frame->forget();
}

// Records, in call order, what the control reports to its listener and what the frame passes to
// the editor. The log lets the test compare the whole sequence at once.
struct Recorder : IControlListener, IEditorInterface {
  // std::to_string prints a float with six decimals, so 0.25 logs as "0.250000".
  void valueChanged(CControl* c) override { log.push_back("changed " + std::to_string(c->getValue())); }
  void controlBeginEdit(CControl*) override { log.push_back("listener begin"); }
  void controlEndEdit(CControl*) override { log.push_back("listener end"); }
  void beginEdit(int32_t tag) override { log.push_back("host begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { log.push_back("host end " + std::to_string(tag)); }
  std::vector<std::string> log;
};

TEST(Control, EditGesturesReachListenerAndEditorAndAValueChangeRedraws) {
  Recorder recorder;
  // The recorder is the frame's editor and the control's listener, and the control's tag is 7.
  auto* frame = new CFrame(CRect(0, 0, 50, 50), &recorder);
  auto* control = new CControl(CRect(0, 0, 10, 10), &recorder, 7);
  frame->addView(control);
  frame->openOffscreen();
  frame->idle();
  control->beginEdit();
  // The second begin is nested inside the first. The log shows one begin pair, so only the outer
  // begin and end are reported.
  control->beginEdit();  // nested: one gesture
  // setValue alone logs nothing. The change is reported when valueChanged is called.
  control->setValue(0.25f);
  control->valueChanged();
  control->endEdit();
  control->endEdit();
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"listener begin", "host begin 7",
                                                    "changed 0.250000", "listener end",
                                                    "host end 7"}));
  // A reported value change marks the control dirty, and the next idle redraws it.
  EXPECT_TRUE(control->isDirty());
  const uint64_t drawn = frame->getDrawCount();
  frame->idle();
  EXPECT_GT(frame->getDrawCount(), drawn);
  EXPECT_FALSE(control->isDirty());

  control->setMin(-1);
  control->setMax(1);
  // With a range of -1 to 1, normalized 0.75 gives -1 + 0.75 * 2 = 0.5.
  control->setValueNormalized(0.75f);
  EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
  EXPECT_FLOAT_EQ(control->getValueNormalized(), 0.75f);
  frame->forget();
}

TEST(Frame, TooltipShowsAfterTheDelayAndAFocusedViewLeavingClearsFocus) {
  auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
  auto* a = new Patch(CRect(10, 10, 30, 30), kRedCColor);
  a->setTooltipText("grain rate");
  a->setWantsFocus(true);
  frame->addView(a);
  frame->openOffscreen();
  // With a delay of 0, one idle after the move is enough to show the tip.
  frame->enableTooltips(true, 0);
  frame->platformMouseMoved(CPoint(15, 15), CButtonState());
  frame->idle();
  EXPECT_EQ(frame->getShownTooltip(), "grain rate");
  // Moving off the view hides the tip at once, without waiting for an idle.
  frame->platformMouseMoved(CPoint(150, 50), CButtonState());
  EXPECT_TRUE(frame->getShownTooltip().empty());

  frame->platformMouseDown(CPoint(15, 15), CButtonState(kLButton));
  // A press and release on a view that wants focus gives it focus.
  frame->platformMouseUp(CPoint(15, 15), CButtonState(kLButton));
  EXPECT_EQ(frame->getFocusView(), a);
  frame->removeView(a);
  // Removing the focused view clears the frame's focus.
  EXPECT_EQ(frame->getFocusView(), nullptr);
  frame->forget();
}

TEST(Frame, FocusIsDrawnAroundTheFocusedViewAndTabMovesIt) {
  auto* frame = new CFrame(CRect(0, 0, 100, 50), nullptr);
  frame->setBackgroundColor(kBlackCColor);
  frame->setFocusDrawingEnabled(true);
  frame->setFocusColor(kGreenCColor);
  // The focus outline is drawn in green and is two pixels wide.
  frame->setFocusWidth(2);
  auto* a = new Patch(CRect(10, 10, 30, 30), kRedCColor);
  auto* b = new Patch(CRect(60, 10, 80, 30), kRedCColor);
  a->setWantsFocus(true);
  b->setWantsFocus(true);
  frame->addView(a);
  frame->addView(b);
  frame->openOffscreen();
  frame->setFocusView(a);
  frame->idle();
  const CImage* picture = frame->getPlatformWindow()->backBuffer();
  // The default outline runs one pixel outside the view, two pixels wide.
  EXPECT_EQ(picture->pixel(8, 20), kGreenCColor);
  EXPECT_EQ(picture->pixel(20, 20), kRedCColor);
  EXPECT_EQ(picture->pixel(58, 20), kBlackCColor);

  VstKeyCode tab;
  tab.virt = VKEY_TAB;
  // 1 means the frame handled the key. Tab moves focus to the next view that wants it, which is b.
  EXPECT_EQ(frame->platformKeyDown(tab), 1);
  EXPECT_EQ(frame->getFocusView(), b);
  frame->idle();  // both outlines were invalidated
  // a's outline is painted over with the background, and b's appears at column 58.
  EXPECT_EQ(picture->pixel(8, 20), kBlackCColor);
  EXPECT_EQ(picture->pixel(58, 20), kGreenCColor);
  // Shift+Tab moves focus back to a.
  tab.modifier = MODIFIER_SHIFT;
  frame->platformKeyDown(tab);
  EXPECT_EQ(frame->getFocusView(), a);
  VstKeyCode letter;
  letter.character = 'x';
  EXPECT_EQ(frame->platformKeyDown(letter), -1) << "a view that takes no keys leaves them to the host";
  frame->forget();
}

TEST(Timer, FiresFromIdleAtItsInterval) {
  int fired = 0;
  // The interval is 10, in the units of now(). Timers fire only when fireDueTimers is called with
  // a time.
  CVSTGUITimer timer([&](CVSTGUITimer*) { ++fired; }, 10);
  const uint64_t t0 = CVSTGUITimer::now();
  // At the start time no interval has passed.
  CVSTGUITimer::fireDueTimers(t0);
  EXPECT_EQ(fired, 0);
  CVSTGUITimer::fireDueTimers(t0 + 11);
  EXPECT_EQ(fired, 1);
  // Only 1 has passed since the firing at t0+11, so the timer does not fire again.
  CVSTGUITimer::fireDueTimers(t0 + 12);
  EXPECT_EQ(fired, 1);
  timer.stop();
  // A stopped timer no longer fires, however late the time.
  CVSTGUITimer::fireDueTimers(t0 + 100);
  EXPECT_EQ(fired, 1);
}

TEST(UriList, FileUrisBecomeLocalPathsAndOthersStayText) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///home/a/grain%20source.wav", "/home/a/grain source.wav"},
      {"file://localhost/tmp/x.aif", "/tmp/x.aif"},
      {"FILE:///tmp/%e2%82%ac.wav", "/tmp/\xe2\x82\xac.wav"},
      {"file:///tmp/100%zz", "/tmp/100%zz"},  // not an escape: kept
      {"file://elsewhere.example/tmp/x.wav", ""},
      {"http://host/x.wav", ""},
      {"file:", ""},
  };
  // Percent escapes decode to raw bytes: %20 becomes a space, and three escapes become one
  // three-byte UTF-8 sequence. The scheme matches in any case. An empty host or localhost counts
  // as local, and any other host or scheme gives an empty path.
  for (const auto& c : cases) EXPECT_EQ(file_uri_to_path(c.uri), c.path) << c.uri;

  DataPackage package;
  // The comment line and the empty line add nothing. Lines end with CRLF or with LF alone, so two
  // items remain.
  parse_uri_list("# from a file manager\r\nfile:///a%2Cb\r\n\r\nhttp://h/p\n", package);
  ASSERT_EQ(package.getCount(), 2u);
  const void* data;
  IDataPackage::Type type;
  package.getData(0, data, type);
  EXPECT_EQ(type, IDataPackage::kFilePath);
  // %2C decodes to a comma.
  EXPECT_STREQ(static_cast<const char*>(data), "/a,b");
  // A URI that is not a local file is kept as text.
  EXPECT_EQ(package.getDataType(1), IDataPackage::kText);
}

}  // namespace
}  // namespace ui

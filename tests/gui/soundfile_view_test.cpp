// The soundfile view on a loaded sound: grabbing edges, the 500-frame rule, Shift-moves,
// cancelling, texts, opening and dropping files, and what a draw puts where.
#include "gui/soundfile_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "support/test_wav.h"
#include "synth/engine/synth.h"
#include "ui/frame.h"
#include "ui/image.h"

namespace korvel::gui {
namespace {

namespace fs = std::filesystem;

const ui::CColor PALETTE[SoundfileView::NUM_COLORS] = {
    {20, 90, 110},  {40, 70, 90},   {140, 230, 244}, {60, 190, 220}, {80, 220, 200},
    {100, 120, 110}, {0, 140, 130}, {240, 80, 0},    {160, 80, 0},   {255, 111, 90},
    {255, 220, 0},  {220, 170, 0},  {255, 250, 211}};

class Lines : public vimble::ITextReceiver {
 public:
  void showText(const std::string& text, vimble::TextColor color) override {
    lines.push_back(text);
    colors.push_back(color);
  }
  std::string last() const { return lines.empty() ? "" : lines.back(); }
  std::vector<std::string> lines;
  std::vector<vimble::TextColor> colors;
};

class SoundfileViewTest : public ::testing::Test {
 protected:
  // The view of the window's "Soundfile" box: 348 pixels wide.
  static constexpr double LEFT = 16;
  static constexpr double WIDTH = 348;

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vimble_soundfile_view_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "sounds");
    view = new SoundfileView(ui::CRect(LEFT, 30, LEFT + WIDTH, 195), 0, 1, PALETTE);
    view->synth = &synth;
    view->receiver = &lines;
    view->setFileChooser([this](const std::string& title, auto done) {
      chooser_titles.push_back(title);
      if (!chosen.empty()) done(chosen);
    });
    synth.set_framerate(44100);
  }
  void TearDown() override {
    view->forget();
    fs::remove_all(dir_);
  }

  // Loads a sound of frames frames at 44.1 kHz as the engine installs it, and tells the view.
  void load(const std::string& name, uint32_t frames) {
    const fs::path path = dir_ / "sounds" / name;
    write_test_wav(path, frames, 1, 44100, [](int, uint32_t i) {
      return static_cast<int16_t>(8000 * std::sin(0.01 * static_cast<double>(i)));
    });
    view->loadSound(path.string());
    ASSERT_TRUE(synth.wait_for_loads(10000));
    block();
    ASSERT_TRUE(synth.sound_ready());
    view->synthParamsUpdated(vimble::ParamInfo::PG_Sound);
  }
  void block() {
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    synth.generate(nullptr, outputs, 64);
  }
  // x: column of the view.
  void down(double column, int buttons = ui::kLButton) {
    ui::CPoint where(LEFT + column, 100);
    view->onMouseDown(where, ui::CButtonState(buttons));
  }
  void move(double column) {
    ui::CPoint where(LEFT + column, 100);
    view->onMouseMoved(where, ui::CButtonState(ui::kLButton));
  }
  void up() {
    ui::CPoint where;
    view->onMouseUp(where, ui::CButtonState(ui::kLButton));
  }
  void select(double start, double end) {
    synth.params.changeValue(0, start, 0);
    synth.params.changeValue(1, end, 0);
  }
  double start() const { return synth.params.get(0).second; }
  double end() const { return synth.params.get(1).second; }

  vimble::Synth synth;
  SoundfileView* view = nullptr;
  Lines lines;
  std::vector<std::string> chooser_titles;
  std::string chosen;
  fs::path dir_;
};

TEST_F(SoundfileViewTest, TitleAndSummaryOfATwoSecondSound) {
  load("loop.wav", 88200);
  EXPECT_EQ(lines.last(), "loop.wav - Vimble chops it");
  EXPECT_EQ(lines.colors.back(), vimble::DEFAULT_TEXT_COLOR);
  EXPECT_EQ(view->activeWidth(), WIDTH);
  EXPECT_EQ(view->summary(), "2.00 s 44.1 kHz [sel 0.00 - 2.00]");
  select(22050, 44100);
  EXPECT_EQ(view->summary(), "2.00 s 44.1 kHz [sel 0.50 - 1.00]");
  select(0, 0);
  EXPECT_EQ(view->summary(), "2.00 s 44.1 kHz [sel 0.00 - 2.00]") << "an end of 0 is the sound's end";
}

TEST_F(SoundfileViewTest, AClickGrabsTheNearerEdge) {
  load("loop.wav", 88200);
  struct Case {
    const char* what;
    double start, end, column;
    int mode;
  };
  // 88200 frames over 348 columns: frame f is at column f * 348 / 88200.
  const Case cases[] = {
      {"left of a normal selection", 25350, 63000, 50, 1},
      {"right of it", 25350, 63000, 300, 2},
      {"nearer the start", 25350, 63000, 150, 1},
      {"midway grabs the end", 25350, 75600, 199, 2},  // columns 100 and 298
      {"reversed, midway grabs the start", 75600, 25350, 199, 1},
      {"reversed, nearer the end", 75600, 25350, 120, 2},
      {"reversed, left of both", 75600, 25350, 20, 2},
      {"reversed, right of both", 75600, 25350, 320, 1},
  };
  for (const Case& c : cases) {
    select(c.start, c.end);
    down(c.column);
    EXPECT_EQ(view->capture().mode, c.mode) << c.what;
    view->onMouseCancel();
    EXPECT_EQ(start(), c.start) << c.what;
    EXPECT_EQ(end(), c.end) << c.what;
  }
  // The grabbed edge jumps to the pointer at once and follows it.
  select(25350, 63000);
  down(50);
  EXPECT_EQ(start(), 12672);  // 88200 * 50 / 348, rounded
  move(60);
  EXPECT_EQ(start(), 15207);
  up();
  EXPECT_EQ(view->capture().mode, 0);
}

TEST_F(SoundfileViewTest, EdgesKeep500FramesAndShiftMovesStopAtTheEnds) {
  load("loop.wav", 88200);
  select(1000, 20000);
  down(10);
  move(200);  // frame 50690, past the end
  EXPECT_EQ(start(), 50690);
  EXPECT_EQ(end(), 51190) << "the end is pushed along";
  move(348);
  EXPECT_EQ(start(), 88200 - 500) << "the start stops 500 before the sound's end";
  EXPECT_EQ(end(), 88200);
  up();

  select(40000, 50000);
  down(200);  // the end
  move(0);
  EXPECT_EQ(end(), 500) << "the end never falls below 500";
  EXPECT_EQ(start(), 0);
  up();

  select(40000, 50000);
  down(170, ui::kLButton | ui::kShift);
  EXPECT_EQ(view->capture().mode, 3);
  move(180);
  EXPECT_EQ(end() - start(), 10000);
  move(-500);
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(end(), 10000);
  move(1000);
  EXPECT_EQ(start(), 78200);
  EXPECT_EQ(end(), 88200);
  // Cancelling (the mouse is taken away) restores the selection held at the click.
  view->onMouseCancel();
  EXPECT_EQ(start(), 40000);
  EXPECT_EQ(end(), 50000);
}

TEST_F(SoundfileViewTest, ASoundShorterThan500FramesStaysSelectedWhole) {
  load("blip.wav", 300);
  EXPECT_EQ(end(), 300);
  for (double column : {0.0, 1.0, 2.0, 5.0}) {
    down(column);
    move(column / 2);
    move(column * 2);
    EXPECT_EQ(start(), 0) << column;
    EXPECT_EQ(end(), 300) << column;
    up();
  }
  down(1, ui::kLButton | ui::kShift);
  move(3);
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(end(), 300);
  up();
}

TEST_F(SoundfileViewTest, RightOrControlClickOpensTheDialogAndDropsLoadTheFirstFile) {
  // Before any sound, every click opens the dialog.
  down(100);
  EXPECT_EQ(chooser_titles.size(), 1u);
  load("loop.wav", 88200);
  const auto before = synth.soundpack();
  down(100, ui::kRButton);
  down(100, ui::kLButton | ui::kControl);
  EXPECT_EQ(chooser_titles, (std::vector<std::string>(3, "Open a soundfile")));
  EXPECT_EQ(view->capture().mode, 0);
  EXPECT_EQ(synth.soundpack(), before) << "a cancelled dialog changes nothing";

  ui::DataPackage text;
  text.add(ui::IDataPackage::kText, "hello");
  EXPECT_FALSE(view->onDrop({&text, {}, 0}));
  ui::DataPackage none;
  EXPECT_FALSE(view->onDrop({&none, {}, 0}));

  write_test_wav(dir_ / "b.wav", 1000, 1, 22050, [](int, uint32_t) { return int16_t(0); });
  ui::DataPackage files;
  files.add(ui::IDataPackage::kFilePath, (dir_ / "b.wav").string());
  files.add(ui::IDataPackage::kFilePath, (dir_ / "c.wav").string());
  EXPECT_EQ(view->onDragEnter({&files, {}, 0}), ui::DragOperation::Copy);
  EXPECT_TRUE(view->onDrop({&files, {}, 0}));
  ASSERT_TRUE(synth.wait_for_loads(10000));
  block();
  view->synthParamsUpdated(vimble::ParamInfo::PG_Sound);
  EXPECT_EQ(synth.soundpack()->framecount, 1000u);
  EXPECT_EQ(lines.last(), "b.wav - Vimble chops it");
  EXPECT_EQ(synth.load_status(), audio::SoundPack::Ready) << "c.wav was never asked for";
}

TEST_F(SoundfileViewTest, ALoadThatCannotStartIsShownInRed) {
  view->loadSound("bad\xC3\x28name.wav");
  ASSERT_FALSE(lines.lines.empty());
  EXPECT_EQ(lines.last().rfind("Error opening file - ", 0), 0u) << lines.last();
  EXPECT_EQ(lines.colors.back(), vimble::ERROR_TEXT_COLOR);
}

TEST_F(SoundfileViewTest, TheDrawingShowsSelectionPlayPositionAndFrame) {
  load("loop.wav", 88200);
  select(22050, 44100);  // columns 87 to 174
  view->drawSoundPlayPos(66150);  // column 261
  EXPECT_DOUBLE_EQ(view->playColumn(), 261);
  ui::CImage image(400, 220);
  {
    ui::CDrawContext context(image.surface());
    view->drawRect(&context, view->getViewSize());
  }
  const int top = 34;  // above the waveform
  EXPECT_EQ(image.pixel(static_cast<int>(LEFT) + 120, top), PALETTE[0]) << "the selected band";
  EXPECT_EQ(image.pixel(static_cast<int>(LEFT) + 40, top), PALETTE[1]) << "left of the selection";
  EXPECT_EQ(image.pixel(static_cast<int>(LEFT) + 300, top), PALETTE[1]) << "right of the selection";
  EXPECT_EQ(image.pixel(static_cast<int>(LEFT) + 261, top), PALETTE[2]) << "the play position";
  EXPECT_EQ(image.pixel(static_cast<int>(LEFT) + 200, 30), PALETTE[3]) << "the frame";
  // A waveform column inside the selection: the sine's peaks reach about a quarter of the height.
  bool peak = false;
  for (int y = 100; y < 130; ++y) peak = peak || image.pixel(static_cast<int>(LEFT) + 120, y) == PALETTE[4];
  EXPECT_TRUE(peak);

  const double column = 66404.0 * 348 / 88200;
  view->drawSoundPlayPos(66404);
  EXPECT_DOUBLE_EQ(view->playColumn(), column);
  view->drawSoundPlayPos(66405);
  EXPECT_DOUBLE_EQ(view->playColumn(), column) << "less than 0.01 column: no change";
}


// The first pixel where two pictures of the same size differ, as "x,y"; empty when none does.
std::string first_difference(const ui::CImage& a, const ui::CImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.pixel(x, y) == b.pixel(x, y))) return std::to_string(x) + "," + std::to_string(y);
  return {};
}

// What idle leaves on screen after any sequence of play positions is what a whole redraw at
// the last position draws: the old line, the segments it lit and the summary under it are
// repainted whatever the fraction of the column (a line at column 10.6 lies in pixel 10), and
// the strips match the whole redraw to the pixel along their edges. For a sound as wide as the
// view and for one of 150 columns.
TEST_F(SoundfileViewTest, PlayPositionsLeaveNoTrails) {
  ui::CFrame* frame = new ui::CFrame(ui::CRect(0, 0, 400, 220), nullptr);
  frame->setBackgroundColor(ui::CColor(0x32, 0x36, 0x39));
  frame->openOffscreen();
  view->remember();  // the fixture keeps its own reference
  frame->addView(view);
  const ui::CImage* screen = frame->getPlatformWindow()->backBuffer();

  for (const uint32_t frames : {88200u, 3000u}) {
    load("loop" + std::to_string(frames) + ".wav", frames);
    const double width = view->activeWidth();
    select(frames / 4, frames * 3 / 4);  // both outside bands and the selection
    frame->idle();
    std::vector<double> columns = {10.6, 11.2, 11.5, 12.7, 13.5, 13.9, 14.5, 36.5, 37.5, 38.2,
                                   90.0, 60.5, 111.5, 112.5, 110.6, width - 0.5, width, width - 0.8, 0, 5.5};
    std::mt19937 random(21);
    double c = 20.5;
    for (int i = 0; i < 300; ++i) {
      const int kind = static_cast<int>(random() % 10);
      if (kind < 7)
        c += 0.05 + static_cast<double>(random() % 300) / 100.0;  // playing: 0.05 to 3 columns on
      else if (kind < 9)
        c = width * static_cast<double>(random() % 1000) / 1000.0;  // a jump, either way
      else
        c = (i % 2) ? 0.0 : width;  // the ends
      if (c > width) c -= width;
      columns.push_back(c);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      view->drawSoundPlayPos(std::round(columns[i] * frames / width));
      frame->idle();
      const ui::CImage fresh = frame->render();
      ASSERT_EQ(first_difference(*screen, fresh), "")
          << frames << " frames, step " << i << ": play column " << view->playColumn() << " after "
          << (i > 0 ? columns[i - 1] : 0.0);
    }
  }
  frame->forget();
}

}  // namespace
}  // namespace korvel::gui

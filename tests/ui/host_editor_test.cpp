// vimble-host's editor commands on the built plug-in: a picture of its editor drawn without a
// display, and the editor in a window of its own on a virtual X server until interrupted.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_wav.h"
#include "xvfb.h"

// Xlib's macros clash with other headers: it comes last.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 1040, HEIGHT = 573;

class HostEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vimble-host-editor-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs vimble-host in the test folder (the editor saves its working patch there at close).
  int run(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && env -u DISPLAY '" VIMBLE_BIN_DIR
                                "/vimble-host' " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file_text(const std::string& name) {
    std::ifstream in(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

struct Png {
  explicit Png(const fs::path& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  cairo_surface_t* surface;
};

TEST_F(HostEditor, SnapshotDrawsTheEditorWithoutADisplayAndShowsTheSoundGiven) {
  write_test_wav(dir_ / "tone.wav", 44100, 1, 44100, [](int, uint32_t i) {
    return static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 220.0 * i / 44100)));
  });
  ASSERT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' plain.png"), 0) << file_text("err.txt");
  ASSERT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' sound.png --sound tone.wav"), 0) << file_text("err.txt");
  const Png plain(dir_ / "plain.png"), sound(dir_ / "sound.png");
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(sound.ok());
  EXPECT_EQ(plain.width(), WIDTH);
  EXPECT_EQ(plain.height(), HEIGHT);
  // The sound's waveform fills the soundfile view at the top of the "Soundfile" box.
  int changed = 0;
  for (int y = 40; y < 190; ++y)
    for (int x = 220; x < 560; ++x) changed += plain.at(x, y) != sound.at(x, y);
  EXPECT_GT(changed, 5000);

  EXPECT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' x.png --sound missing.wav"), 1);
  EXPECT_NE(file_text("err.txt").find("no sound file missing.wav"), std::string::npos) << file_text("err.txt");
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

TEST_F(HostEditor, SnapshotAtAScaleDrawsTheSamePictureThatMuchBigger) {
  ASSERT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' normal.png"), 0) << file_text("err.txt");
  ASSERT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' twice.png --scale 2"), 0) << file_text("err.txt");
  ASSERT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' half.png --scale 150%"), 0) << file_text("err.txt");
  const Png normal(dir_ / "normal.png"), twice(dir_ / "twice.png"), half(dir_ / "half.png");
  ASSERT_TRUE(normal.ok());
  ASSERT_TRUE(twice.ok());
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(twice.width(), 2 * WIDTH);
  EXPECT_EQ(twice.height(), 2 * HEIGHT);
  EXPECT_EQ(half.width(), 1560);
  EXPECT_EQ(half.height(), 859);
  // Where the picture at 100 % is flat (a pixel like its eight neighbours), the one at 200 % has
  // that colour at the same place: nothing moved.
  int flat = 0, same = 0;
  for (int y = 1; y + 1 < HEIGHT; y += 3)
    for (int x = 1; x + 1 < WIDTH; x += 3) {
      bool is_flat = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) is_flat = is_flat && normal.at(x + dx, y + dy) == normal.at(x, y);
      if (!is_flat) continue;
      ++flat;
      same += twice.at(2 * x + 1, 2 * y + 1) == normal.at(x, y);
    }
  EXPECT_GT(flat, 30000);
  EXPECT_GE(same, flat - flat / 200) << same << " of " << flat << " flat places keep their colour";

  // Sizes the editor does not draw at are refused.
  EXPECT_EQ(run("snapshot '" VIMBLE_PLUGIN_PATH "' x.png --scale 1.4"), 2);
  EXPECT_NE(file_text("err.txt").find("--scale 1.4"), std::string::npos) << file_text("err.txt");
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

// The top-level windows of the editor's size, each with the editor's window inside.
int editor_windows(Display* display) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  int found = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.width != WIDTH || a.height != HEIGHT) continue;
    Window r, p, *inner = nullptr;
    unsigned int n = 0;
    XQueryTree(display, children[i], &r, &p, &inner, &n);
    if (inner) XFree(inner);
    found += n == 1;
  }
  if (children) XFree(children);
  return found;
}

TEST_F(HostEditor, EditOpensTheEditorInAWindowOfItsOwnUntilInterrupted) {
  REQUIRE_X_SERVER();
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    execl(VIMBLE_BIN_DIR "/vimble-host", "vimble-host", "edit", VIMBLE_PLUGIN_PATH, nullptr);
    _exit(127);
  }
  close(err[1]);
  // Waits for the editor's announcement (a sanitizer build takes its time).
  std::string said;
  pollfd p{err[0], POLLIN, 0};
  while (said.find("editor open") == std::string::npos && poll(&p, 1, 30000) > 0) {
    char buffer[256];
    const ssize_t n = read(err[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(said.find("editor open (1040x573)"), std::string::npos) << said;

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(editor_windows(display), 1);

  kill(pid, SIGINT);
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  for (char buffer[4096]; poll(&p, 1, 0) > 0;) {
    const ssize_t n = read(err[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  close(err[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << said;
  XSync(display, False);
  EXPECT_EQ(editor_windows(display), 0);
  XCloseDisplay(display);
}

}  // namespace

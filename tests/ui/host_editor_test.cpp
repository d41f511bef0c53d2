// vimble-host's editor commands on the built plug-in: a picture of its editor drawn without a
// display, and the editor in a window of its own on a virtual X server until interrupted.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

  // Runs vimble-host in the test folder.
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

// vimble-host edit running in the test folder, its standard error read through a pipe.
class EditSession {
 public:
  // Starts it with the extra arguments; path replaces $PATH when given.
  EditSession(const fs::path& dir, const std::vector<std::string>& extra, const char* path = nullptr) {
    int err[2];
    if (pipe(err) != 0) return;
    std::vector<std::string> args = {"vimble-host", "edit", VIMBLE_PLUGIN_PATH};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (path) setenv("PATH", path, 1);
      dup2(err[1], STDERR_FILENO);
      close(err[0]);
      execv(VIMBLE_BIN_DIR "/vimble-host", argv.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
  }
  ~EditSession() {
    interrupt();
    if (err_ >= 0) close(err_);
  }
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  // Reads its standard error until text appears or timeout_ms pass; true when it appeared.
  bool wait_for(const std::string& text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (said.find(text) == std::string::npos && read_some(deadline)) {
    }
    return said.find(text) != std::string::npos;
  }
  // Reads its standard error for ms milliseconds.
  void listen(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (read_some(deadline)) {
    }
  }
  bool running() {
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    status_ = status;
    return false;
  }
  // SIGINT, as Ctrl-C; then its exit status (-1 when it did not exit by itself).
  int interrupt() {
    if (running()) {
      kill(pid_, SIGINT);
      for (int i = 0; i < 1000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        return -1;
      }
    }
    listen(0);
    return status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string said;

 private:
  // One read of its standard error, waiting until deadline at most; false when nothing came.
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{err_, POLLIN, 0};
    if (err_ < 0 || poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(err_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    said.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int err_ = -1;
  int status_ = -1;
};

TEST_F(HostEditor, EditOpensTheEditorInAWindowOfItsOwnUntilInterrupted) {
  REQUIRE_X_SERVER();
  EditSession edit(dir_, {});
  // Waits for the editor's announcement (a sanitizer build takes its time).
  EXPECT_TRUE(edit.wait_for("editor open (1040x573)", 30000)) << edit.said;

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(editor_windows(display), 1);

  EXPECT_EQ(edit.interrupt(), 0) << edit.said;
  XSync(display, False);
  EXPECT_EQ(editor_windows(display), 0);
  XCloseDisplay(display);
}

// --play on a machine without aplay, or whose aplay cannot open a sound card (it ends at once):
// one line says so, and the editor stays with its audio rendered, until interrupted.
TEST_F(HostEditor, EditWithPlayKeepsRunningWithoutAudioOutput) {
  REQUIRE_X_SERVER();
  const fs::path no_aplay = dir_ / "no-aplay", failing = dir_ / "failing-aplay";
  fs::create_directories(no_aplay);
  fs::create_directories(failing);
  std::ofstream(failing / "aplay") << "#!/bin/sh\necho 'aplay: main:831: audio open error: No such file or directory' >&2\nexit 1\n";
  fs::permissions(failing / "aplay", fs::perms::owner_all);
  const struct {
    const char* what;
    fs::path path;
    const char* why;
  } cases[] = {
      {"no aplay on PATH", no_aplay, "(aplay not found"},
      {"an aplay that ends at once", failing, "(aplay ended with status 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditSession edit(dir_, {"--play"}, c.path.c_str());
    EXPECT_TRUE(edit.wait_for("editor open (1040x573)", 30000)) << edit.said;
    edit.listen(2000);
    EXPECT_TRUE(edit.running()) << edit.said;
    const std::string line = "vimble-host: no audio output ";
    const size_t at = edit.said.find(line);
    ASSERT_NE(at, std::string::npos) << edit.said;
    EXPECT_EQ(edit.said.find(line, at + 1), std::string::npos) << "said once: " << edit.said;
    const std::string said = edit.said.substr(at, edit.said.find('\n', at) - at);
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find("): rendering without it"), std::string::npos) << said;
    EXPECT_EQ(edit.interrupt(), 0) << edit.said;
  }
}

}  // namespace

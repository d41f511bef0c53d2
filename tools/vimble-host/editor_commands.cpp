// vimble-host snapshot and edit: the plug-in's editor driven as a Linux host drives it.
#include "editor_commands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "host/plugin_instance.h"

// Xlib comes last: its macros clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host_tool {

namespace {

constexpr float RATE = 44100.f;
constexpr int BLOCK = 512;
// The load status numbers of the plug-in's sound still loading.
constexpr intptr_t STATUS_LAST_IN_PROGRESS = 5;

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested = true; }

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A plug-in instance at 44.1 kHz, its working patch naming sound when one is given, the sound
// loaded. Null after a message on failure.
std::unique_ptr<host::Instance> prepare(const EditorOptions& options) {
  std::string error;
  auto plugin = host::load_plugin(options.plugin, &error);
  if (!plugin) {
    std::fprintf(stderr, "vimble-host: %s\n", error.c_str());
    return nullptr;
  }
  if (!plugin->has_editor()) {
    std::fprintf(stderr, "vimble-host: %s has no editor\n", options.plugin.c_str());
    return nullptr;
  }
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  if (!options.state.empty()) {
    std::ifstream file(options.state, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file || text.empty()) {
      std::fprintf(stderr, "vimble-host: cannot read the state %s\n", options.state.c_str());
      return nullptr;
    }
    // Sounds the state names that are not at their paths are looked for beside it first.
    std::error_code ec;
    std::string folder = std::filesystem::absolute(options.state, ec).parent_path().string();
    plugin->set_state_folder(folder);
    plugin->set_chunk(text);
  }
  // The working patch: the sound and the settings of the patch file, one state text.
  std::string members;
  if (!options.patch.empty()) {
    std::ifstream file(options.patch);
    std::stringstream text;
    text << file.rdbuf();
    const std::string patch = text.str();
    const size_t open = patch.find('{');
    const size_t close = patch.rfind('}');
    if (!file || open == std::string::npos || close == std::string::npos || close < open) {
      std::fprintf(stderr, "vimble-host: %s holds no patch (a JSON object)\n", options.patch.c_str());
      return nullptr;
    }
    members = patch.substr(open + 1, close - open - 1);
  }
  std::string path;
  if (!options.sound.empty()) {
    std::error_code ec;
    path = std::filesystem::absolute(options.sound, ec).string();
    if (!std::filesystem::is_regular_file(path, ec)) {
      std::fprintf(stderr, "vimble-host: no sound file %s\n", options.sound.c_str());
      return nullptr;
    }
  }
  if (!path.empty() || !members.empty()) {
    std::string working = "\"timestamp\": 1";
    if (!path.empty()) working += ", \"soundfile\": " + json_string(path);
    if (members.find_first_not_of(" \t\r\n") != std::string::npos) working += ", " + members;
    plugin->set_chunk("{\"patch.1\": {" + working + "}}");
  }
  if (!path.empty() || !options.state.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const intptr_t status = plugin->load_status();
      if (status == 0 || status > STATUS_LAST_IN_PROGRESS) break;
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "vimble-host: the sound did not load within 30 s\n");
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  plugin->resume();
  plugin->start_process();
  return plugin;
}

// The program's path when an executable file of that name is in a folder of $PATH; empty
// otherwise.
std::string find_in_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) return candidate;
  }
  return {};
}

void say_no_audio_output(const std::string& why) {
  std::fprintf(stderr, "vimble-host: no audio output (%s): rendering without it\n", why.c_str());
}

// The sound card through aplay (alsa-utils); null after a message when there is none.
FILE* open_audio_output() {
  if (find_in_path("aplay").empty()) {
    say_no_audio_output("aplay not found; it comes with alsa-utils");
    return nullptr;
  }
  FILE* sink = ::popen("aplay -q -t raw -f FLOAT_LE -c 2 -r 44100 2>/dev/null", "w");
  if (!sink) say_no_audio_output(std::string("aplay cannot be started: ") + std::strerror(errno));
  return sink;
}

// Renders in real time on its own thread, as a host's audio thread does. With play, aplay
// takes the audio and sets the pace; when it is missing or ends (no sound card), the thread
// goes on at the pace of its own clock, with a line on stderr.
class AudioThread {
 public:
  AudioThread(host::Instance& plugin, bool play) : plugin_(plugin) {
    if (play) sink_ = open_audio_output();
    thread_ = std::thread([this] { run(); });
  }
  ~AudioThread() {
    running_ = false;
    thread_.join();
    if (sink_) ::pclose(sink_);
  }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

 private:
  void run() {
    std::vector<float> left(BLOCK), right(BLOCK), interleaved(2 * BLOCK);
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 * BLOCK / RATE));
    auto next = std::chrono::steady_clock::now();
    while (running_) {
      plugin_.process(left.data(), right.data(), BLOCK);
      if (sink_) {
        for (int i = 0; i < BLOCK; ++i) {
          interleaved[2 * i] = left[i];
          interleaved[2 * i + 1] = right[i];
        }
        if (std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), sink_) != interleaved.size() ||
            std::fflush(sink_) != 0) {
          close_audio_output();
          next = std::chrono::steady_clock::now();  // the clock paces from here on
        }
      } else {
        next += period;
        std::this_thread::sleep_until(next);
      }
    }
  }

  // After a failed write: aplay has ended (SIGPIPE is ignored, so the write said EPIPE).
  void close_audio_output() {
    const int write_error = errno;
    const int status = ::pclose(sink_);
    sink_ = nullptr;
    if (status != -1 && WIFEXITED(status))
      say_no_audio_output("aplay ended with status " + std::to_string(WEXITSTATUS(status)));
    else
      say_no_audio_output(std::string("aplay stopped taking audio: ") + std::strerror(write_error));
  }

  host::Instance& plugin_;
  FILE* sink_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

int snapshot(const EditorOptions& options) {
  auto plugin = prepare(options);
  if (!plugin) return 1;
  // A few blocks, so that what the editor shows of the playing sound has begun.
  std::vector<float> left(BLOCK), right(BLOCK);
  for (int i = 0; i < 8; ++i) plugin->process(left.data(), right.data(), BLOCK);

  // The editor opens off-screen for the picture (no display needed) and closes again.
  const bool written = plugin->write_snapshot(options.output, options.scale);
  if (!written) {
    std::fprintf(stderr, "vimble-host: the editor drew no picture into %s\n", options.output.c_str());
    return 1;
  }
  std::printf("%s\n", options.output.c_str());
  return 0;
}

int edit(const EditorOptions& options) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vimble-host: cannot open the display '%s'\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  auto plugin = prepare(options);
  if (!plugin) {
    XCloseDisplay(display);
    return 1;
  }
  // The editor's size, or a first size the editor changes as it opens.
  int editor_width = 400, editor_height = 300;
  plugin->editor_size(editor_width, editor_height);
  const auto width = static_cast<unsigned int>(editor_width);
  const auto height = static_cast<unsigned int>(editor_height);

  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height,
                                            0, 0, BlackPixel(display, DefaultScreen(display)));
  const std::string title = plugin->name();
  XStoreName(display, window, title.empty() ? "vimble-host" : title.c_str());
  // The window has the editor's size, and takes the new one when the editor asks (its Size menu).
  const auto fix_size = [display, window](int w, int h) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
  };
  fix_size(static_cast<int>(width), static_cast<int>(height));
  plugin->on_size_window([display, window, fix_size](int w, int h) {
    if (w <= 0 || h <= 0) return;
    fix_size(w, h);
    XResizeWindow(display, window, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    XFlush(display);
  });
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XSync(display, False);

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  {
    AudioThread audio(*plugin, options.play);
    if (!plugin->editor_open(window)) {
      std::fprintf(stderr, "vimble-host: the editor did not open\n");
    } else {
      std::fprintf(stderr, "vimble-host: editor open (%ux%u); close the window or press Ctrl-C\n",
                   width, height);
      // The host's UI loop: its own events and the editor's idle, about 50 times a second.
      bool open = true;
      while (open && !stop_requested) {
        while (XPending(display)) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == delete_window)
            open = false;
          if (event.type == DestroyNotify) open = false;
        }
        plugin->editor_idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      plugin->editor_close();
    }
  }
  plugin->suspend();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}

}  // namespace host_tool

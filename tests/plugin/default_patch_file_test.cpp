// The default patch file: in the user's settings folder, read from the host's working directory
// of older versions until the editor's close writes the settings folder's; when it is not a file
// a patch can be in, the instance comes up at once, reads nothing and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "host/vst_host.h"
#include "support/environment_variable.h"
#include "synth/engine/synth.h"
#include "synth/state_fixture.h"

namespace {

// What became of an instance created in a child process whose working directory is dir.
struct Outcome {
  bool in_time = false;  // it was created and closed before the deadline, within the memory
  int status = 0;
  std::string messages;  // its standard error stream
};

long resident_megabytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE) / (1 << 20);
}

// A child process, so that an instance stuck in open() or swallowing a device can be ended: it is
// killed after the deadline or once it holds more than a gigabyte.
Outcome instantiate_in(const std::filesystem::path& dir) {
  const std::string messages_path = (dir / "messages.txt").string();
  Outcome outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(3);
    const int fd = ::open(messages_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(4);
    std::string error;
    auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    if (!plugin) ::_exit(5);
    plugin.reset();
    ::_exit(0);
  }
  if (child < 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (::waitpid(child, &outcome.status, WNOHANG) == child) {
      outcome.in_time = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline || resident_megabytes(child) > 1024) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &outcome.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  outcome.messages = state_fixture::read_file(messages_path);
  return outcome;
}

TEST(DefaultPatchFile, WhatIsNotARegularFileOfAPatchFilesSizeIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       "not a regular file"},
      {"a link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "not a regular file"},
      {"a file over 64 MB",
       [](const std::string& path) {
         std::ofstream(path) << "{\"patch.1\": {}}";
         std::filesystem::resize_file(path, (std::uintmax_t{64} << 20) + 1);
       },
       "larger than 64 MB"},
  };
  // In the settings folder, and in the working directory while the settings folder has none.
  for (const char* place : {"config/vimble/vimble.json", "vimble.json"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + place);
      state_fixture::TempDir dir;
      std::filesystem::create_directories(dir.path() / "config" / "vimble");
      EnvironmentVariable config("XDG_CONFIG_HOME", dir.file("config"));
      ASSERT_NO_FATAL_FAILURE(c.make(dir.file(place)));
      const Outcome outcome = instantiate_in(dir.path());
      ASSERT_TRUE(outcome.in_time) << "the instance hung or grew without bound";
      EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
      EXPECT_NE(outcome.messages.find(dir.file(place).substr(dir.path().string().size() + 1)), std::string::npos)
          << outcome.messages;
      EXPECT_NE(outcome.messages.find(c.reason), std::string::npos) << outcome.messages;
    }
  }
}

// The grain rate of patch slot 4 in an instance's state; 0 when the slot is empty.
double slot_4_rate(vsthost::Plugin& plugin) {
  korvel::vimble::Synth synth;
  synth.params.resize_patches(130);
  synth.params.loads(plugin.get_chunk());
  return synth.params.isValidPatch(4) ? synth.params.patches[4].params[4].value : 0;
}

// A patch file whose slot 4 has the grain rate given.
std::string patch_file_with_rate(int rate) {
  const std::string text = "{\"patch.4\": {\"timestamp\": 5, \"grain.rate\": " + std::to_string(rate) + "}}\n";
  return text + std::string(120, ' ');  // a patch file is longer than 100 bytes
}

// A musician's grid kept in ./vimble.json by older versions comes along once: read while the
// settings folder has no default patch file, then written there by the editor's close; from then
// on the settings folder's file is read and the old one is left as it is.
TEST(DefaultPatchFile, TheWorkingDirectorysOldFileIsReadUntilTheSettingsFolderHasOne) {
  state_fixture::TempDir dir;
  std::filesystem::create_directories(dir.path() / "work");
  EnvironmentVariable config("XDG_CONFIG_HOME", dir.file("config"));
  state_fixture::WorkingDirectory cd(dir.path() / "work");
  const std::string old_file = dir.file("work/vimble.json");
  const std::string settings_file = dir.file("config/vimble/vimble.json");
  state_fixture::write_file(old_file, patch_file_with_rate(55));

  std::string error;
  {
    auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    EXPECT_EQ(slot_4_rate(*plugin), 55) << "the old file was read";
    ASSERT_NE(plugin->editor_open(nullptr), 0);  // off-screen
    plugin->editor_close();
  }
  ASSERT_TRUE(std::filesystem::exists(settings_file)) << "the close writes the settings folder";
  EXPECT_EQ(state_fixture::read_file(old_file), patch_file_with_rate(55)) << "the old file is left alone";

  state_fixture::write_file(old_file, patch_file_with_rate(66));
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  EXPECT_EQ(slot_4_rate(*plugin), 55) << "the settings folder's file, not the old one again";
}

}  // namespace

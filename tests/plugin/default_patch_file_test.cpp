// The default patch file in the host's working directory when it is not a file a patch can be in:
// the instance comes up at once, reads nothing and says why.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_fixture::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(c.make(dir.file("vimble.json")));
    const Outcome outcome = instantiate_in(dir.path());
    ASSERT_TRUE(outcome.in_time) << "the instance hung or grew without bound";
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
    EXPECT_NE(outcome.messages.find("vimble.json"), std::string::npos) << outcome.messages;
    EXPECT_NE(outcome.messages.find(c.reason), std::string::npos) << outcome.messages;
  }
}

}  // namespace

// A virtual X server for the tests of this folder: started once, on a display number it picks
// itself, and named in $DISPLAY. Tests skip when it cannot start.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ui_test {

class Xvfb {
 public:
  // The server, started at the first call; empty error when it runs.
  static Xvfb& instance() {
    static Xvfb server;
    return server;
  }
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "no pipe";
      return;
    }
    // -displayfd: the server chooses a free display and writes its number to the pipe.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the test program, even a crashed one
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execvp("Xvfb", const_cast<char**>(argv));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      error_ = "cannot fork";
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "Xvfb is not installed (scripts/deps.sh installs it)"
                   : "Xvfb did not start within 10 s";
      return;
    }
    pid_ = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace ui_test

#define REQUIRE_X_SERVER()                                                              \
  do {                                                                                  \
    if (!ui_test::Xvfb::instance().running())                                           \
      GTEST_SKIP() << "no X server for this test: " << ui_test::Xvfb::instance().error(); \
  } while (0)

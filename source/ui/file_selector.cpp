// File selectors through a dialog program run as a child process.
#include "ui/file_selector.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ui/frame.h"

// The process environment, handed to posix_spawnp so that the dialog inherits the host's
// variables.
extern char** environ;

namespace ui {

namespace {

// A function-local static, so setDialogProgram changes the program for every selector, including
// ones already made.
std::string& dialog_program() {
  static std::string program = "zenity";
  return program;
}

}  // namespace

void CNewFileSelector::setDialogProgram(const std::string& program) { dialog_program() = program; }

CNewFileSelector::CNewFileSelector(CFrame* frame, Style style) : frame_(frame), style_(style) {}

// Set only while a dialog runs; finish and cancel close it and reset it to -1 themselves.
CNewFileSelector::~CNewFileSelector() {
  if (output_fd_ >= 0) close(output_fd_);
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
  default_extension_ = extension;
}

// Builds the argument vector without running anything. Example: a save dialog with initial
// directory "/snd", save name "take" and default extension "wav" gets "--filename=/snd/take.wav";
// the dot test looks only past the last slash, so "/a.b/take" still gets ".wav".
std::vector<std::string> CNewFileSelector::commandLine() const {
  std::vector<std::string> args = {dialog_program(), "--file-selection", "--separator=\n"};
  if (!title_.empty()) args.push_back("--title=" + title_.getString());
  if (style_ == kSelectSaveFile) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (style_ == kSelectDirectory) args.push_back("--directory");
  if (multiple_ && style_ == kSelectFile) args.push_back("--multiple");
  std::string start = initial_directory_.getString();
  if (!start.empty() && start.back() != '/') start += '/';
  if (style_ == kSelectSaveFile && !default_save_name_.empty()) {
    start += default_save_name_.getString();
    if (!default_extension_.extension.empty() &&
        start.find('.', start.rfind('/') + 1) == std::string::npos)
      start += "." + default_extension_.extension.getString();
  }
  if (!start.empty()) args.push_back("--filename=" + start);
  std::vector<CFileExtension> filters = extensions_;
  // The default extension is listed first unless an equal one was added; "All files" follows only
  // when there is some filter.
  if (!default_extension_.extension.empty() &&
      std::none_of(filters.begin(), filters.end(), [&](const CFileExtension& e) {
        return e.extension == default_extension_.extension;
      }))
    filters.insert(filters.begin(), default_extension_);
  for (const CFileExtension& e : filters) {
    const std::string name = e.description.empty() ? e.extension.getString() : e.description.getString();
    args.push_back("--file-filter=" + name + " | *." + e.extension.getString());
  }
  if (!filters.empty()) args.push_back("--file-filter=All files | *");
  return args;
}

// Every run clears the previous answer. When no dialog can start, the callback runs synchronously
// here and the result is still true.
bool CNewFileSelector::run(Callback callback) {
  if (isRunning()) return false;
  result_.clear();
  error_.clear();
  output_.clear();
  callback_ = std::move(callback);

  int fds[2];
  // The dup2 in the child clears close-on-exec on its stdout, so only the child's stdout keeps the
  // pipe; the child gets no copy of the read end.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "Cannot open a file dialog: no pipe";
  } else {
    const std::vector<std::string> args = commandLine();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the write end here lets the read end see end of file once the child exits.
    close(fds[1]);
    if (failed) {
      close(fds[0]);
      error_ = failed == ENOENT ? "No file dialog: install zenity to choose files"
                                : "Cannot start the file dialog " + dialog_program();
    } else {
      pid_ = pid;
      output_fd_ = fds[0];
      // Non-blocking so that poll, called from the frame's idle, never waits for the user.
      fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
      // Balanced by forget() in finish or cancel.
      remember();  // alive until the dialog ends
      if (frame_) frame_->addFileSelector(this);
      return true;
    }
  }
  if (frame_) frame_->showMessage(error_);
  Callback done = std::move(callback_);
  if (done) done(this);
  return true;
}

// Drains what is available, stopping on end of file or when a read would block or fails, then
// checks for the child's exit without waiting.
void CNewFileSelector::poll() {
  if (!isRunning()) return;
  char buffer[4096];
  bool eof = false;
  for (;;) {
    const ssize_t n = read(output_fd_, buffer, sizeof(buffer));
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    eof = n == 0;
    break;
  }
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // A child ended by a signal gets 255, which finish treats as a failure.
    finish(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
  } else if (r < 0 && errno == ECHILD && eof) {
    // The host reaps children itself: the end of the output is all we learn.
    finish(output_.empty() ? 1 : 0);
  }
}

// One path per output line; empty lines are skipped. Exit status 1 gives no files and no error;
// any status other than 0 or 1 sets error_.
void CNewFileSelector::finish(int status) {
  // The rest of the output (the child has ended, so reading cannot block for long).
  fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) & ~O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(output_fd_, buffer, sizeof(buffer))) > 0) output_.append(buffer, static_cast<size_t>(n));
  close(output_fd_);
  output_fd_ = -1;
  // Cleared before the callback, so the callback sees isRunning() false and may call run again.
  pid_ = -1;
  if (frame_) frame_->removeFileSelector(this);

  if (status == 0) {
    size_t start = 0;
    while (start < output_.size()) {
      size_t end = output_.find('\n', start);
      if (end == std::string::npos) end = output_.size();
      std::string path = output_.substr(start, end - start);
      if (!path.empty()) {
        const std::string& ext = default_extension_.extension.getString();
        if (style_ == kSelectSaveFile && !ext.empty() &&
            path.find('.', path.rfind('/') + 1) == std::string::npos)
          path += "." + ext;
        result_.push_back(std::move(path));
      }
      start = end + 1;
    }
  } else if (status != 1) {  // 1 is the user's cancel
    error_ = "The file dialog failed (exit status " + std::to_string(status) + ")";
    if (frame_) frame_->showMessage(error_);
  }
  // Moved out first, so a run started from the callback installs its own callback_ without this
  // one being overwritten while it runs.
  Callback done = std::move(callback_);
  if (done) done(this);
  // Last, because it may release the final reference and delete this.
  forget();
}

void CNewFileSelector::cancel() {
  if (!isRunning()) return;
  // The blocking waitpid reaps the terminated child; the callback is dropped, not called.
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
  close(output_fd_);
  output_fd_ = -1;
  pid_ = -1;
  callback_ = nullptr;
  if (frame_) frame_->removeFileSelector(this);
  forget();
}

}  // namespace ui

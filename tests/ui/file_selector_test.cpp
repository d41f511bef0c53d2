// File selectors: the dialog program's command line, its answer collected by the frame's idle,
// a cancel, a missing program and a frame closed while a dialog is up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ui/file_selector.h"
#include "ui/frame.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test an off-screen frame whose text-line messages land in messages_, and a
// folder of its own for the fake dialog script and what that script writes.
class FileSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps concurrent test runs from sharing a script or its
    // args file.
    dir_ = fs::temp_directory_path() / ("vimble-selector-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    frame_ = new CFrame(CRect(0, 0, 100, 100), nullptr);
    frame_->openOffscreen();
    // Captured messages let tests check that a cancel stays silent and that a missing program is
    // reported exactly once.
    frame_->setMessageHandler([this](const UTF8String& text) { messages_.push_back(text.getString()); });
  }
  void TearDown() override {
    // frame_ is null once a test has forgotten the frame itself.
    if (frame_) frame_->forget();
    // Restores the default program so a fake script path set by one test does not carry into the
    // next.
    CNewFileSelector::setDialogProgram("zenity");
    fs::remove_all(dir_);
  }
  // A stand-in for the dialog program: a shell script with this body.
  void fake_dialog(const std::string& body) {
    const fs::path script = dir_ / "dialog";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    // Without execute permission the script could not be started as a program.
    chmod(script.c_str(), 0755);
    CNewFileSelector::setDialogProgram(script.string());
  }
  // Runs the frame's idle until the selector has called back (at most five seconds).
  bool idle_until(const bool& done) {
    // Returns done so callers can assert on it; the loop stops as soon as the callback sets it.
    for (int i = 0; i < 2500 && !done; ++i) {
      frame_->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done;
  }

  fs::path dir_;
  CFrame* frame_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(FileSelector, SaveDialogAnswersInIdleWithTheDefaultExtensionAdded) {
  // The script writes each argument it received on its own line into args beside itself, then
  // prints a path with a space and no extension.
  fake_dialog("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nprintf '/tmp/my patch\\n'");
  auto* selector = CNewFileSelector::create(frame_, CNewFileSelector::kSelectSaveFile);
  selector->setTitle("patch drop");
  selector->setDefaultExtension(CFileExtension("Vimble patch file", "json", "text/json"));
  bool done = false;
  std::vector<std::string> chosen;
  EXPECT_TRUE(selector->run([&](CNewFileSelector* s) {
    for (uint32_t i = 0; i < s->getNumSelectedFiles(); ++i) chosen.emplace_back(s->getSelectedFile(i));
    done = true;
  }));
  EXPECT_FALSE(done) << "the answer comes from idle, never from run";
  EXPECT_FALSE(selector->run([](CNewFileSelector*) {})) << "one dialog at a time";
  // The selector is forgotten before any idle, yet the callback still arrives below.
  selector->forget();
  ASSERT_TRUE(idle_until(done));
  // "/tmp/my patch" gains ".json" from the default extension, and the space stays inside one path.
  EXPECT_EQ(chosen, std::vector<std::string>{"/tmp/my patch.json"});
  EXPECT_TRUE(messages_.empty());

  std::ifstream args_file(dir_ / "args");
  std::vector<std::string> args;
  for (std::string line; std::getline(args_file, line);) args.push_back(line);
  for (const char* expected : {"--file-selection", "--save", "--title=patch drop",
                               "--file-filter=Vimble patch file | *.json"})
    EXPECT_NE(std::find(args.begin(), args.end(), expected), args.end()) << expected;
}

TEST_F(FileSelector, CancelGivesNoFileAndNoMessage) {
  // Exit status 1 with no output stands for the user cancelling.
  fake_dialog("exit 1");
  auto* selector = CNewFileSelector::create(frame_);
  bool done = false;
  // 99 is a sentinel, so a zero afterwards shows the callback wrote the count.
  uint32_t count = 99;
  selector->run([&](CNewFileSelector* s) {
    count = s->getNumSelectedFiles();
    done = true;
  });
  selector->forget();
  ASSERT_TRUE(idle_until(done));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FileSelector, AMissingDialogProgramIsReportedOnTheTextLine) {
  CNewFileSelector::setDialogProgram((dir_ / "no-such-dialog").string());
  auto* selector = CNewFileSelector::create(frame_);
  bool done = false;
  selector->run([&](CNewFileSelector* s) {
    EXPECT_EQ(s->getNumSelectedFiles(), 0u);
    done = true;
  });
  selector->forget();
  // No idle ran: the callback came from run itself because the program could not be started.
  EXPECT_TRUE(done);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("install zenity"), std::string::npos) << messages_[0];
}

TEST_F(FileSelector, ClosingTheFrameEndsARunningDialogWithoutCallingBack) {
  // exec makes sleep the dialog's own process, so the dialog is still running when the frame
  // closes.
  fake_dialog("exec sleep 30");
  auto* selector = CNewFileSelector::create(frame_);
  // An extra reference keeps the selector usable after the frame goes away; the last forget
  // balances it.
  selector->remember();
  bool called = false;
  selector->run([&](CNewFileSelector*) { called = true; });
  selector->forget();
  frame_->idle();
  EXPECT_TRUE(selector->isRunning());
  frame_->forget();
  frame_ = nullptr;
  EXPECT_FALSE(selector->isRunning());
  EXPECT_FALSE(called);
  selector->forget();
}

}  // namespace
}  // namespace ui

// Linked into every test program: the user's settings folder (XDG_CONFIG_HOME) is a scratch
// folder of this process, emptied before each test, so that no test reads or writes the real
// one (the default patch file, config.json) and no test sees what another left there. Programs
// the tests start inherit it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path scratch_folder() {
  std::error_code error;
  return fs::temp_directory_path(error) / ("vimble-test-config-" + std::to_string(::getpid()));
}

// Empties the folder before each test and points XDG_CONFIG_HOME at it again: a test that
// changed the variable without putting it back must not leak into the next one.
class EmptyBeforeEachTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    const fs::path folder = scratch_folder();
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
};

// Removes the folder when the program's tests are over.
class RemoveAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code error;
    fs::remove_all(scratch_folder(), error);
  }
};

// Before main runs, so that static objects and test discovery see the scratch folder too. gtest
// owns both objects.
[[maybe_unused]] const bool registered = [] {
  ::setenv("XDG_CONFIG_HOME", scratch_folder().c_str(), 1);
  ::testing::AddGlobalTestEnvironment(new RemoveAtTheEnd());
  ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyBeforeEachTest());
  return true;
}();

}  // namespace

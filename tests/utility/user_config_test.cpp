// The user's settings file: where it is found, members kept across writes, damage ignored.
#include "utility/user_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder named by the process id. XDG_CONFIG_HOME points inside that
// folder, and both variables are restored afterwards.
class UserConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vimble-config-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // An unset variable is saved as an empty string.
    saved_xdg_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  }
  void TearDown() override {
    restore("XDG_CONFIG_HOME", saved_xdg_);
    restore("HOME", saved_home_);
    fs::remove_all(root_);
  }
  // An empty saved value is restored as unset, so a variable that was set but empty comes back
  // unset.
  static void restore(const char* name, const std::string& value) {
    if (value.empty()) ::unsetenv(name); else ::setenv(name, value.c_str(), 1);
  }
  fs::path root_;
  std::string saved_xdg_, saved_home_;
};

TEST_F(UserConfig, FolderFollowsXdgThenHome) {
  // The folder is $XDG_CONFIG_HOME/vimble.
  EXPECT_EQ(user_config::folder(), root_ / "xdg" / "vimble");
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG rules say
  ::setenv("HOME", root_.c_str(), 1);
  // The relative XDG value is skipped, so the file falls back to $HOME/.config/vimble/config.json.
  EXPECT_EQ(user_config::file(), root_ / ".config" / "vimble" / "config.json");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no folder, and a write fails with a message.
  EXPECT_TRUE(user_config::folder().empty());
  std::string error;
  EXPECT_FALSE(user_config::write_member(L"ui-scale", JSON::Value(2), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(UserConfig, WritesKeepOtherMembersAndTextIsUtf8) {
  // A missing file reads as an empty object.
  EXPECT_EQ(user_config::read().kind(), JSON::Value::Object);
  ASSERT_TRUE(user_config::write_member(L"ui-scale", JSON::Value(1.5)));
  JSON::Deque folders;
  folders.push_back(JSON::Value(L"/m\u00fcsic/\u65e5\u672c"));
  ASSERT_TRUE(user_config::write_member(L"sound-path", JSON::Value(folders)));
  const JSON::Value config = user_config::read();
  EXPECT_EQ(config[L"ui-scale"].get_number(), 1.5);
  // An array member is read back by its index given as the string key "0".
  EXPECT_EQ(config[L"sound-path"][L"0"].get_string(), L"/m\u00fcsic/\u65e5\u672c");
  // No .tmp file is left beside the config after a write.
  EXPECT_FALSE(fs::exists(user_config::file().string() + ".tmp"));

  // A file written by hand in UTF-8 reads as the characters it shows.
  std::ofstream(user_config::file()) << "{\"sound-path\": [\"/m\xC3\xBCsic\"]}";
  EXPECT_EQ(user_config::read()[L"sound-path"][L"0"].get_string(), L"/m\u00fcsic");
}

TEST_F(UserConfig, DamagedFileReadsAsEmptyAndIsReplacedOnWrite) {
  fs::create_directories(user_config::folder());
  // The three cases are a top-level array, an object cut off midway, and text beginning with bytes
  // that are never valid in UTF-8.
  for (const char* text : {"[1, 2]", "{\"a\": [", "\xFF\xFE{"}) {
    std::ofstream(user_config::file(), std::ios::trunc) << text;
    EXPECT_EQ(user_config::read().length(), 0u) << text;
  }
  // After the damaged text, a write still succeeds and the new member reads back.
  ASSERT_TRUE(user_config::write_member(L"ui-scale", JSON::Value(2)));
  EXPECT_EQ(user_config::read()[L"ui-scale"].get_number(), 2.0);
}

}  // namespace

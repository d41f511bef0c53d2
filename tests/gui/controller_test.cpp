// The editor window off-screen: the view tree at the layout's rectangles, opening and closing
// with the working patch, the default patch file, and store changes reaching the views.
#include "gui/controller.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "gui/drop_button.h"
#include "gui/editor_background.h"
#include "gui/groupbox.h"
#include "gui/patch_manager.h"
#include "gui/soundfile_view.h"
#include "gui/text_display.h"
#include "support/environment_variable.h"
#include "synth/patches/text_file.h"
#include "ui/frame.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using E = gui::LayoutElement;

// Runs each test in a folder of its own, which also holds the user's settings folder: closing
// the editor writes the default patch file there.
class EditorWindow : public ::testing::Test {
 protected:
  // The folder name carries the process id, so parallel test processes get separate folders. The
  // working directory moves into it, so relative names such as "bank.json" land there, and
  // XDG_CONFIG_HOME sends the settings folder there too. default_file_ is where the close is
  // expected to write.
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_editor_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    config_.emplace("XDG_CONFIG_HOME", (dir_ / "config").string());
    default_file_ = (dir_ / "config" / "vimble" / "vimble.json").string();
  }
  // The old working directory is restored before the folder is removed, so no later test runs
  // inside a deleted directory.
  void TearDown() override {
    config_.reset();
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  fs::path old_dir_, dir_;
  // Set in SetUp and reset in TearDown, so the variable's lifetime matches the test's.
  std::optional<EnvironmentVariable> config_;
  std::string default_file_;  // where the default patch file goes
};

// The rectangle of a view in frame coordinates.
ui::CRect in_frame(ui::CView* view) {
  // Converted to frame coordinates so that views nested in boxes compare directly with the layout
  // rectangles plus their box offset.
  ui::CRect r = view->getViewSize();
  return view->localToFrame(r);
}

TEST_F(EditorWindow, TheViewTreeSitsAtTheLayoutsRectangles) {
  vimble::Synth synth;
  int opened = 0;
  // The callback records the state passed on open. It reads 1 after a successful open.
  Controller editor(nullptr, synth, [&](int state) { opened = state; });
  EditorRect* rect = nullptr;
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right - rect->left, 1040) << "known before the first open";
  EXPECT_EQ(rect->bottom - rect->top, 573);

  ASSERT_TRUE(editor.open(nullptr));
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right, 1040);
  EXPECT_EQ(rect->bottom, 573);
  const gui::EditorLayout& layout = editor.layout();
  // Under the five boxes, the background that takes the right clicks nothing else takes.
  ASSERT_EQ(editor.getFrame()->getNbViews(), 6u);
  auto* background = dynamic_cast<gui::CEditorBackground*>(editor.getFrame()->getView(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->getViewSize(), ui::CRect(0, 0, 1040, 573));
  for (int b = 0; b < gui::EditorLayout::NUM_BOXES; ++b)
    EXPECT_EQ(editor.getFrame()->getView(static_cast<uint32_t>(b + 1)), editor.viewOf(layout.box[b])) << "box " << b;
  int views = 0;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const E& e = layout.elements[i];
    ui::CView* view = editor.viewOf(static_cast<int>(i));
    // Value-text elements are not checked. Every other element must have a view.
    if (e.kind == E::VALUE_TEXT) continue;
    ASSERT_NE(view, nullptr) << "element " << i << " kind " << e.kind;
    ++views;
    ui::CRect expected = e.rect;
    // A boxed element's rectangle is relative to its box, so the expected frame rectangle is
    // shifted by the box's top-left corner.
    if (e.box >= 0) expected.offset(layout.elements[static_cast<size_t>(e.box)].rect.getTopLeft());
    EXPECT_EQ(in_frame(view), expected) << "element " << i << " kind " << e.kind << " id " << e.id;
    if (e.box >= 0) {
      EXPECT_EQ(view->getParentView(), editor.viewOf(e.box)) << "element " << i;
    }
  }
  EXPECT_GT(views, 60);
  EXPECT_EQ(editor.controlMidiBox, editor.viewOf(layout.box[gui::EditorLayout::CONTROL_MIDI]));
  EXPECT_EQ(editor.soundfileView, editor.viewOf(layout.find(E::SOUNDFILE_VIEW, 0)));
  EXPECT_NE(editor.getPatchManager(), nullptr);
  auto* patches = static_cast<gui::CGroupbox*>(editor.viewOf(layout.box[gui::EditorLayout::PATCHES]));
  auto* line = dynamic_cast<gui::CTextDisplay*>(patches->info);
  ASSERT_NE(line, nullptr);
  // While the editor is open, parameter texts go to the patches box's info line. Closing clears
  // the receiver (see below).
  EXPECT_EQ(synth.params.text_receiver, patches->info);
  editor.idle();
  EXPECT_TRUE(editor.writeSnapshot((dir_ / "editor.png").string().c_str(), 1));
  editor.close();
  EXPECT_EQ(synth.params.text_receiver, nullptr);
  EXPECT_FALSE(editor.isOpen());
}

// The knob of parameter id in the open editor.
ui::CControl* knob(const Controller& editor, int id) {
  return dynamic_cast<ui::CControl*>(editor.viewOf(editor.layout().find(E::KNOB, id)));
}

gui::CTextDisplay* patches_line(const Controller& editor) {
  auto* box = static_cast<gui::CGroupbox*>(editor.viewOf(editor.layout().box[gui::EditorLayout::PATCHES]));
  return dynamic_cast<gui::CTextDisplay*>(box->info);
}

TEST_F(EditorWindow, ClosingAndReopeningKeepsEverySetting) {
  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  Controller editor(nullptr, synth);
  editor.open(nullptr);
  // Setting the knob's normalized value and calling valueChanged imitates a drag to 300. The float
  // cast is why the later check allows 1e-3.
  const double rate_normal = params.scaled_to_normal(4, 300);
  knob(editor, 4)->setValueNormalized(static_cast<float>(rate_normal));  // as a drag leaves it
  knob(editor, 4)->valueChanged();
  params.changeValue(13, 12.5, 0);
  params.set_option(59, 1);
  editor.close();
  // The close keeps the working patch in slot 1 and writes exactly params.dumps() to the default
  // file.
  EXPECT_TRUE(params.isValidPatch(1));
  ASSERT_TRUE(fs::exists(default_file_)) << "the settings folder is made for it";
  EXPECT_EQ(vimble::read_text_file(default_file_), params.dumps());
  EXPECT_FALSE(fs::exists("vimble.json")) << "nothing is left in the working directory";

  // Whatever happens meanwhile, the working patch comes back at the next open.
  params.setDefaultPatch(0, vimble::ParamInfo::PG_All);
  EXPECT_NE(params.get(4).second, 300);
  editor.open(nullptr);
  EXPECT_NEAR(params.get(4).second, 300, 1e-3);  // through the knob's float value
  EXPECT_NEAR(params.get(13).second, 12.5, 1e-9);
  EXPECT_EQ(params.get(59).second, 1);
  EXPECT_NEAR(knob(editor, 4)->getValueNormalized(), rate_normal, 1e-6) << "the knob shows it too";
  EXPECT_EQ(patches_line(editor)->getTitle(), "Patches: Click to use, Shift-click to set, Ctrl-click for options");
  editor.close();

  // A patch file loaded by the user is not overwritten by the default file.
  params.save_patch_file("bank.json");
  params.load_patch_file((dir_ / "bank.json").string());
  ASSERT_FALSE(params.patch_file_is_default);
  fs::remove(default_file_);
  editor.open(nullptr);
  editor.close();
  EXPECT_FALSE(fs::exists(default_file_));
}

TEST_F(EditorWindow, ThePatchDropButtonLoadsAndSavesPatchFiles) {
  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  Controller editor(nullptr, synth);
  editor.open(nullptr);
  auto* button = dynamic_cast<gui::CDropButton*>(editor.viewOf(editor.layout().find(E::DROP_BUTTON, 174)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getTitle(), "patch drop");
  EXPECT_EQ(button->file_type.getExtension(), "json");

  params.changeValue(4, 250, 0);
  // The changed value is stored into slot 9. save_action gets a path without an extension, and
  // ".json" must be appended.
  params.storeCurrentPatch(9, vimble::PatchParam::Mode_Target, vimble::ParamInfo::PG_All);
  button->save_action((dir_ / "bank").string());
  ASSERT_TRUE(fs::exists(dir_ / "bank.json")) << "the extension is added";

  // Slot 9 is emptied so that the drop's load becomes visible. The copy gets a different name so
  // the "Loaded" line proves which file was read.
  params.patches.edit(9, [](vimble::Patch& p) { p.clear(); });
  fs::copy_file(dir_ / "bank.json", dir_ / "other.json");
  ui::DataPackage files;
  files.add(ui::IDataPackage::kFilePath, (dir_ / "other.json").string());
  EXPECT_TRUE(button->onDrop({&files, {}, 0}));
  EXPECT_FALSE(params.patches[9].empty());
  EXPECT_EQ(patches_line(editor)->getTitle(), "Loaded " + (dir_ / "other.json").string());
  editor.close();
  EXPECT_FALSE(fs::exists(default_file_)) << "another patch file was loaded";
}

TEST_F(EditorWindow, AFailedSaveKeepsTheOldFileAndTheTextLineSaysWhy) {
  fs::create_directories(fs::path(default_file_).parent_path());
  ASSERT_TRUE(vimble::write_text_file(default_file_, "{}\n"));
  vimble::Synth synth;
  Controller editor(nullptr, synth);
  editor.open(nullptr);
  // A full disk, for any user: no file may grow past 16 bytes.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  editor.close();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  // The failed close must leave the earlier file whole, not truncated.
  EXPECT_EQ(vimble::read_text_file(default_file_), "{}\n") << "the old file stays whole";
  EXPECT_EQ(editor.saveError(), "The settings could not be saved to " + default_file_ + ": File too large");
  // The next open shows the save error in the patches line in red. The following close succeeds,
  // clears saveError and writes the current dump.
  editor.open(nullptr);
  EXPECT_EQ(patches_line(editor)->getTitle(), editor.saveError());
  EXPECT_EQ(patches_line(editor)->getTextColor(), ui::CColor(255, 0, 0));
  editor.close();
  EXPECT_TRUE(editor.saveError().empty()) << "written this time";
  EXPECT_EQ(vimble::read_text_file(default_file_), synth.params.dumps());
}

// The settings folder cannot be made (a file stands where it goes): the close says why, as for
// a failed write; a picture of the editor never saves.
TEST_F(EditorWindow, TheDefaultPatchFileIsWrittenByAClosingEditorOnly) {
  vimble::Synth synth;
  Controller editor(nullptr, synth);
  // Writing a snapshot without opening must create no settings folder.
  ASSERT_TRUE(editor.writeSnapshot((dir_ / "editor.png").string().c_str(), 1));
  EXPECT_TRUE(fs::exists(dir_ / "editor.png"));
  EXPECT_FALSE(fs::exists(dir_ / "config")) << "a picture is no session of the musician's";

  // A plain file named "config" blocks creating the settings folder. Only the message prefix is
  // compared, via rfind(…, 0) == 0, because the reason text comes from the system.
  vimble::write_text_file((dir_ / "config").string(), "not a folder\n");
  editor.open(nullptr);
  editor.close();
  EXPECT_EQ(editor.saveError().rfind("The settings could not be saved to " + default_file_ + ": ", 0), 0u)
      << editor.saveError();
  // With the blocker gone, the error still shows at the next open, and that session's close writes
  // the file.
  fs::remove(dir_ / "config");
  editor.open(nullptr);
  EXPECT_EQ(patches_line(editor)->getTitle(), editor.saveError());
  editor.close();
  EXPECT_EQ(vimble::read_text_file(default_file_), synth.params.dumps());
}

TEST_F(EditorWindow, ChangesFromOtherThreadsReachTheViewsAtTheNextIdle) {
  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  Controller editor(nullptr, synth);
  editor.open(nullptr);
  // Patch 5 stores 300 and the live value is then set to 20, so applying patch 5 visibly moves
  // knob 4.
  params.changeValue(4, 300, 0);
  params.storeCurrentPatch(5, vimble::PatchParam::Mode_Target, vimble::ParamInfo::PG_All);
  params.changeValue(4, 20, 0);
  const float before = knob(editor, 4)->getValueNormalized();

  // Each thread is joined at once, so both changes are complete before the checks. The knobs must
  // still show the old values until idle runs on the editor's thread.
  std::thread audio([&] { params.applyPatch(5, 0, vimble::ParamInfo::PG_ApplyMask); });  // a program change
  audio.join();
  std::thread host([&] { params.setNormalValue(5, 0.25); });  // automation of "grain.length"
  host.join();
  EXPECT_EQ(knob(editor, 4)->getValueNormalized(), before) << "no view is touched off the editor's thread";
  // A single idle brings both the applied patch and the automation into the knobs.
  editor.idle();
  EXPECT_NEAR(knob(editor, 4)->getValueNormalized(), params.scaled_to_normal(4, 300), 1e-6);
  EXPECT_NEAR(knob(editor, 5)->getValueNormalized(), 0.25, 1e-6);
  editor.close();
}

}  // namespace
}  // namespace korvel

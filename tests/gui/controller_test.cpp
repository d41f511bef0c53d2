// The editor window off-screen: the view tree at the layout's rectangles, opening and closing
// with the working patch, the default patch file, and store changes reaching the views.
#include "gui/controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gui/groupbox.h"
#include "gui/patch_manager.h"
#include "gui/soundfile_view.h"
#include "gui/text_display.h"
#include "synth/text_file.h"
#include "ui/frame.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using E = gui::LayoutElement;

// Runs each test in a folder of its own: closing the editor writes "./vimble.json".
class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_editor_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  fs::path old_dir_, dir_;
};

// The rectangle of a view in frame coordinates.
ui::CRect in_frame(ui::CView* view) {
  ui::CRect r = view->getViewSize();
  return view->localToFrame(r);
}

TEST_F(EditorWindow, TheViewTreeSitsAtTheLayoutsRectangles) {
  vimble::Synth synth;
  int opened = 0;
  Controller editor(nullptr, synth, [&](int state) { opened = state; });
  vst2::ERect* rect = nullptr;
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right - rect->left, 1040) << "known before the first open";
  EXPECT_EQ(rect->bottom - rect->top, 573);

  ASSERT_TRUE(editor.open(nullptr));
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(editor.getRect(&rect));
  EXPECT_EQ(rect->right, 1040);
  EXPECT_EQ(rect->bottom, 573);
  const gui::EditorLayout& layout = editor.layout();
  ASSERT_EQ(editor.getFrame()->getNbViews(), 5u);
  for (int b = 0; b < gui::EditorLayout::NUM_BOXES; ++b)
    EXPECT_EQ(editor.getFrame()->getView(static_cast<uint32_t>(b)), editor.viewOf(layout.box[b])) << "box " << b;
  int views = 0;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const E& e = layout.elements[i];
    ui::CView* view = editor.viewOf(static_cast<int>(i));
    if (e.kind == E::VALUE_TEXT) continue;
    ASSERT_NE(view, nullptr) << "element " << i << " kind " << e.kind;
    ++views;
    ui::CRect expected = e.rect;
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
  EXPECT_EQ(synth.params.text_receiver, patches->info);
  editor.idle();
  EXPECT_TRUE(editor.writeSnapshot((dir_ / "editor.png").string().c_str()));
  editor.close();
  EXPECT_EQ(synth.params.text_receiver, nullptr);
  EXPECT_FALSE(editor.isOpen());
}

}  // namespace
}  // namespace korvel

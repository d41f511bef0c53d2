// Shared by the editor view tests: an off-screen frame, a text line that keeps what it is sent,
// and pictures of the views for a person to look at.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/interfaces.h"
#include "synth/engine/synth.h"
#include "ui/frame.h"

namespace korvel::gui::testing {

// Keeps every text it is sent.
struct TextLine : ITextReceiver {
  void setText(const UTF8String& text, CColor) override { texts.push_back(text.getString()); }
  std::string last() const { return texts.empty() ? std::string() : texts.back(); }
  std::vector<std::string> texts;
};

// Records the host's edit gestures.
struct Host : ui::IEditorInterface {
  void beginEdit(int32_t tag) override { log.push_back("begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { log.push_back("end " + std::to_string(tag)); }
  std::vector<std::string> log;
};

// An engine's store and an off-screen frame to put views into.
struct ViewFixture {
  explicit ViewFixture(ui::CRect size = ui::CRect(0, 0, 200, 150)) : frame(new ui::CFrame(size, &host)) {
    frame->setBackgroundColor(ui::CColor(0x32, 0x36, 0x39));
    frame->openOffscreen();
  }
  ~ViewFixture() { frame->forget(); }
  ViewFixture(const ViewFixture&) = delete;
  ViewFixture& operator=(const ViewFixture&) = delete;

  // With VIMBLE_VIEW_PICTURES set to a directory, writes the frame there as name.png.
  void picture(const std::string& name) {
    frame->idle();
    if (const char* dir = std::getenv("VIMBLE_VIEW_PICTURES"))
      frame->render().writePNG((std::filesystem::path(dir) / (name + ".png")).string());
  }

  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  Host host;
  ui::CFrame* frame;
};

}  // namespace korvel::gui::testing

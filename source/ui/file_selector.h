// File selectors: the desktop's file dialog (zenity) run as a child process, so that the host's
// window keeps running while the user chooses. The frame's idle collects the answer and calls
// back on the editor's thread.
//   auto* selector = CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile);
//   selector->setTitle("Open a soundfile");
//   selector->run([](CNewFileSelector* s) { if (s->getNumSelectedFiles()) load(s->getSelectedFile(0)); });
//   selector->forget();   // it keeps itself alive until the dialog ends
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/reference_counted.h"
#include "ui/utf8_string.h"

namespace ui {

class CFrame;

struct CFileExtension {
  UTF8String description;
  UTF8String extension;  // without the dot
  UTF8String mime_type;
  CFileExtension() = default;
  CFileExtension(const UTF8String& d, const UTF8String& e, const UTF8String& m = "")
      : description(d), extension(e), mime_type(m) {}
  const UTF8String& getDescription() const { return description; }
  const UTF8String& getExtension() const { return extension; }
  const UTF8String& getMimeType() const { return mime_type; }
};

class CNewFileSelector : public ReferenceCounted {
 public:
  enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory };
  using Callback = std::function<void(CNewFileSelector*)>;

  static CNewFileSelector* create(CFrame* frame, Style style = kSelectFile) {
    return new CNewFileSelector(frame, style);
  }
  CNewFileSelector(CFrame* frame, Style style);
  ~CNewFileSelector() override;

  void setTitle(const UTF8String& title) { title_ = title; }
  void setInitialDirectory(const UTF8String& path) { initial_directory_ = path; }
  void setDefaultSaveName(const UTF8String& name) { default_save_name_ = name; }
  // Save dialogs add the default extension to a chosen name that has none.
  void setDefaultExtension(const CFileExtension& extension);
  void addFileExtension(const CFileExtension& extension) { extensions_.push_back(extension); }
  void setAllowMultiFileSelection(bool state) { multiple_ = state; }

  // Starts the dialog; callback runs from the frame's idle when it ends (with no files when the
  // user cancelled or no dialog could run). False when a dialog of this selector is already up.
  bool run(Callback callback);
  // Ends a running dialog without calling back.
  void cancel();
  bool isRunning() const { return pid_ > 0; }

  uint32_t getNumSelectedFiles() const { return static_cast<uint32_t>(result_.size()); }
  UTF8StringPtr getSelectedFile(uint32_t index) const {
    return index < result_.size() ? result_[index].c_str() : nullptr;
  }
  // Why the last run gave nothing when it was not the user's cancel; empty otherwise.
  const std::string& getError() const { return error_; }

  // The command line of the dialog (for tests).
  std::vector<std::string> commandLine() const;
  // Called by the frame's idle: collects output and the end of the dialog.
  void poll();

  // The dialog program; "zenity" unless changed (tests point it elsewhere).
  static void setDialogProgram(const std::string& program);

 private:
  void finish(int status);

  CFrame* frame_;
  Style style_;
  UTF8String title_, initial_directory_, default_save_name_;
  CFileExtension default_extension_;
  std::vector<CFileExtension> extensions_;
  bool multiple_ = false;
  Callback callback_;
  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::vector<std::string> result_;
  std::string error_;
};

}  // namespace ui

// A button that loads a dropped file and, when clicked, saves through a save dialog.
//
//   auto* b = new CDropButton(r, 174);
//   b->setTitle("patch drop");
//   b->load_action = [&params](const std::string& path) { params.load_patch_file(path); };
//   b->save_action = [&params](const std::string& path) { params.save_patch_file(path); };
//   b->file_type = ui::CFileExtension("Vimble patch file", "json", "text/json");
#pragma once

#include <functional>
#include <string>

#include "ui/drag.h"
#include "ui/file_selector.h"
#include "ui/text_button.h"

namespace korvel::gui {

class CDropButton : public ui::CTextButton, public ui::IDropTarget {
 public:
  using Action = std::function<void(const std::string&)>;

  CDropButton(const ui::CRect& size, int32_t tag);
  ~CDropButton() override;

  // A click opens the save dialog when there is a save action; the button never kicks.
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::IDropTarget* getDropTarget() override { return this; }

  ui::DragOperation onDragEnter(ui::DragEventData data) override;
  ui::DragOperation onDragMove(ui::DragEventData data) override;
  void onDragLeave(ui::DragEventData data) override;
  // Loads the first item when it is a file path; refuses anything else.
  bool onDrop(ui::DragEventData data) override;

  // Called with the dropped file's path.
  Action load_action;
  // Called with the path chosen in the save dialog.
  Action save_action;
  // The save dialog's default file type.
  ui::CFileExtension file_type;

 private:
  ui::CNewFileSelector* selector_ = nullptr;  // the save dialog on show
};

}  // namespace korvel::gui

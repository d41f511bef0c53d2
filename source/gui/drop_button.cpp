// A button that loads a dropped file and saves through a save dialog.
#include "gui/drop_button.h"

#include "ui/frame.h"

namespace korvel::gui {

CDropButton::CDropButton(const ui::CRect& size, int32_t tag)
    : CTextButton(size, nullptr, tag, nullptr, kKickStyle) {}

// A dialog still on show is cancelled first, since its callback holds this button.
CDropButton::~CDropButton() {
  if (selector_) {
    selector_->cancel();
    selector_->forget();
  }
}

ui::CMouseEventResult CDropButton::onMouseDown(ui::CPoint&, const ui::CButtonState&) {
  // Without a save action, or while a dialog runs, the click does nothing but still counts as
  // handled.
  if (!save_action || (selector_ && selector_->isRunning())) return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // An earlier, finished dialog is released before a new one replaces it.
  if (selector_) selector_->forget();
  selector_ = ui::CNewFileSelector::create(getFrame(), ui::CNewFileSelector::kSelectSaveFile);
  if (!getTitle().empty()) selector_->setTitle(getTitle());
  if (!file_type.getExtension().empty()) selector_->setDefaultExtension(file_type);
  // The dialog runs beside the host's window; the answer comes back at a later idle.
  selector_->run([this](ui::CNewFileSelector* s) {
    // save_action is checked again when the answer arrives.
    if (s->getNumSelectedFiles() > 0 && save_action) save_action(s->getSelectedFile(0));
  });
  return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

ui::DragOperation CDropButton::onDragEnter(ui::DragEventData) {
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorCopy);
  // Every drag is accepted here; only onDrop looks at what it carries.
  return ui::DragOperation::Copy;
}

ui::DragOperation CDropButton::onDragMove(ui::DragEventData) { return ui::DragOperation::Copy; }

void CDropButton::onDragLeave(ui::DragEventData) {
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorDefault);
}

bool CDropButton::onDrop(ui::DragEventData data) {
  // The cursor is reset before any check, so a refused drop restores it too; only the first item
  // is read, and a file path counts as taken even without a load action.
  if (ui::CFrame* frame = getFrame()) frame->setCursor(ui::kCursorDefault);
  if (!data.drag || data.drag->getCount() == 0) return false;
  const void* bytes = nullptr;
  ui::IDataPackage::Type type;
  data.drag->getData(0, bytes, type);
  if (type != ui::IDataPackage::kFilePath || !bytes) return false;
  if (load_action) load_action(static_cast<const char*>(bytes));
  return true;
}

}  // namespace korvel::gui

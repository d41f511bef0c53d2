// The frame: the root container of an editor's views, with the window it draws into.
//
// Views mark what needs drawing (invalid); the frame collects those rectangles and redraws them
// in idle(), through its window: an X11 child window of the host's window (open), or an image
// in memory (openOffscreen), which needs no display. The frame also keeps focus, cursor,
// tooltips, the modal view of pop-ups and the edit gestures it forwards to its editor.
// Everything here runs on the editor's thread.
//   auto* frame = new CFrame(CRect(0, 0, 400, 300), editor);
//   frame->openOffscreen();
//   frame->addView(new MyKnob(...));
//   frame->idle();                      // draws what is dirty
//   frame->forget();                    // closes and deletes the tree
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/image.h"
#include "ui/view_container.h"

namespace ui {

class CFrame;
class CNewFileSelector;

// The editor side of a frame: edit gestures go to the host through it.
class IEditorInterface {
 public:
  virtual ~IEditorInterface() = default;
  virtual void beginEdit(int32_t tag) = 0;
  virtual void endEdit(int32_t tag) = 0;
  virtual int32_t getKnobMode() const { return 0; }
};

// The window a frame draws into. The frame owns it.
class IPlatformWindow {
 public:
  virtual ~IPlatformWindow() = default;
  // Handles pending window system events (mouse, keys, exposure, drops).
  virtual void pumpEvents() = 0;
  // Draws the frame's dirty rectangles (CFrame::drawDirtyRects) and shows them.
  virtual void redraw() = 0;
  // The frame's scale changed: the window and its back buffer take the new pixel size.
  virtual void resize() = 0;
  virtual void setCursor(CCursorType cursor) = 0;
  // The picture of the window's back buffer.
  virtual const CImage* backBuffer() const = 0;
  // The native window id (0 off-screen).
  virtual unsigned long nativeWindow() const { return 0; }
};

class CFrame : public CViewContainer {
 public:
  CFrame(const CRect& size, IEditorInterface* editor);
  ~CFrame() override;

  // Opens the frame as an X11 child window of parent (an X Window id) on its own connection to
  // the display named by $DISPLAY; false when the display cannot be reached. A null parent
  // opens it off-screen.
  bool open(void* parent);
  // Opens the frame on an image in memory.
  bool openOffscreen();
  // Closes the window (the views stay).
  void close();
  bool isOpen() const { return window_ != nullptr; }
  IPlatformWindow* getPlatformWindow() const { return window_.get(); }

  // The window draws at scale (1 is 100 %, UI_SCALE_STEPS in ui_scale.h): its pixels are the
  // frame's size times scale, the views keep their coordinates, and mouse positions come back
  // divided by it. Resizes an open window and redraws it whole.
  void setScale(double scale);
  double getScale() const { return scale_; }
  // The window's size in pixels at the scale.
  int getPixelWidth() const;
  int getPixelHeight() const;

  // Pumps the window's events, runs timers and child processes, shows a due tooltip and redraws
  // what is dirty. The host's idle calls it.
  void idle();
  // Milliseconds of a monotonic clock.
  uint32_t getTicks() const;

  IEditorInterface* getEditor() const { return editor_; }
  void beginEdit(int32_t tag);
  void endEdit(int32_t tag);

  // Dirty region, in frame coordinates.
  void invalidRect(const CRect& rect) override;
  const std::vector<CRect>& getDirtyRects() const { return dirty_; }
  // Draws the dirty rectangles into context (made at the frame's scale) and clears them;
  // returns the rectangles drawn, in the window's pixels (each dirty one widened to whole
  // pixels).
  std::vector<CRect> drawDirtyRects(CDrawContext* context);
  // Rectangles drawn since the frame was made (what idle has drawn).
  uint64_t getDrawCount() const { return draw_count_; }
  void drawRect(CDrawContext* context, const CRect& update) override;
  // The frame's current picture, drawn into a new image of its size at scale (the frame's own
  // when 0).
  CImage render(double scale = 0);

  // Focus.
  bool setFocusView(CView* view);
  CView* getFocusView() const { return focus_view_; }
  bool advanceNextFocusView(CView* from, bool reverse = false);
  void setFocusDrawingEnabled(bool state) { focus_drawing_ = state; }
  bool focusDrawingEnabled() const { return focus_drawing_; }
  void setFocusColor(const CColor& color) { focus_color_ = color; }
  const CColor& getFocusColor() const { return focus_color_; }
  void setFocusWidth(CCoord width) { focus_width_ = width; }
  CCoord getFocusWidth() const { return focus_width_; }

  // Tooltips: a view's tooltip text shows after the pointer rests on it for delay_ms.
  void enableTooltips(bool state, uint32_t delay_ms = 1000);
  bool tooltipsEnabled() const { return tooltips_enabled_; }
  // The tooltip on show, empty when none.
  const UTF8String& getShownTooltip() const { return tooltip_text_; }

  void setCursor(CCursorType cursor);
  CCursorType getCursor() const { return cursor_; }

  // A modal view (a pop-up menu) gets every mouse and key event until it is cleared, and is
  // drawn above everything else, the focus ring included; it must be a child of the frame. Null
  // clears.
  bool setModalView(CView* view);
  CView* getModalView() const { return modal_view_; }

  // Messages for the user from the toolkit (a missing file dialog program); the editor shows
  // them on its text line.
  void setMessageHandler(std::function<void(const UTF8String&)> handler) {
    message_handler_ = std::move(handler);
  }
  void showMessage(const UTF8String& text);

  // File selectors waiting for their dialogs; idle collects them (CNewFileSelector calls these).
  void addFileSelector(CNewFileSelector* selector);
  void removeFileSelector(CNewFileSelector* selector);

  // Events from the window, in frame coordinates.
  CMouseEventResult platformMouseDown(CPoint where, CButtonState buttons);
  CMouseEventResult platformMouseMoved(CPoint where, CButtonState buttons);
  CMouseEventResult platformMouseUp(CPoint where, CButtonState buttons);
  void platformMouseExited();
  bool platformWheel(CPoint where, CMouseWheelAxis axis, float distance, CButtonState buttons);
  // -1 when no view took the key.
  int32_t platformKeyDown(VstKeyCode key);
  int32_t platformKeyUp(VstKeyCode key);
  DragOperation platformDragEnter(DragEventData data);
  DragOperation platformDragMove(DragEventData data);
  void platformDragLeave(DragEventData data);
  bool platformDrop(DragEventData data);

  // A view leaving the tree must not stay focused, hovered or modal.
  void onViewRemoved(CView* view);

 private:
  void update_hover(const CPoint& where, CButtonState buttons);
  void update_tooltip();
  void hide_tooltip();
  CRect tooltip_rect() const;
  void draw_tooltip(CDrawContext* context);
  void draw_focus(CDrawContext* context);
  void draw_modal(CDrawContext* context, CView* modal, const CRect& update);
  CView* drop_target_at(const CPoint& where, CPoint& local) const;

  IEditorInterface* editor_;
  std::unique_ptr<IPlatformWindow> window_;
  double scale_ = 1;
  std::vector<CRect> dirty_;
  uint64_t draw_count_ = 0;

  CView* focus_view_ = nullptr;
  bool focus_drawing_ = false;
  CColor focus_color_{100, 100, 255, 200};
  CCoord focus_width_ = 2;

  CView* modal_view_ = nullptr;
  CView* hover_view_ = nullptr;
  CPoint last_mouse_;
  uint64_t last_move_ms_ = 0;
  bool tooltips_enabled_ = false;
  uint32_t tooltip_delay_ms_ = 1000;
  UTF8String tooltip_text_;
  CPoint tooltip_anchor_;
  CView* tooltip_view_ = nullptr;

  CView* drag_target_ = nullptr;
  CCursorType cursor_ = kCursorDefault;
  std::function<void(const UTF8String&)> message_handler_;
  std::vector<CNewFileSelector*> selectors_;
};

}  // namespace ui

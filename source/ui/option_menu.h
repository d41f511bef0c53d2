// A pop-up menu: entries with check marks, disabled entries, separators and submenus, drawn by
// the toolkit as an overlay on the frame. As a control it shows its current entry and pops up
// when clicked; code can pop it up anywhere.
//
//   auto* menu = new COptionMenu(CRect(10, 10, 100, 100), listener, 10);
//   menu->addEntry("None");
//   menu->addEntry("Random");
//   menu->addSeparator();
//   menu->addEntry(submenu, "More");        // the menu keeps a reference to submenu
//   menu->checkEntryAlone(1);
//   menu->popup(frame, CPoint(40, 40));     // frame coordinates; returns at once
//   ...
//   void valueChanged(CControl* c) { int chosen = menu->getLastResult(); }
//
// The choice arrives later, through the listener (in a begin and end edit), from the frame's
// mouse or key events: a click on an enabled entry chooses it; a click outside the menu or
// Escape closes it without a choice. Arrow keys move the highlight, Return chooses, Right and
// Left open and close submenus. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/control.h"

namespace ui {

class COptionMenu;

class CMenuItem : public ReferenceCounted {
 public:
  enum Flags : int32_t { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

  explicit CMenuItem(const UTF8String& title, int32_t tag = -1, int32_t flags = kNoFlags);
  CMenuItem(const UTF8String& title, COptionMenu* submenu, int32_t tag = -1);
  ~CMenuItem() override;

  const UTF8String& getTitle() const { return title_; }
  void setTitle(const UTF8String& title) { title_ = title; }
  int32_t getTag() const { return tag_; }
  void setTag(int32_t tag) { tag_ = tag; }
  bool isEnabled() const { return !(flags_ & kDisabled); }
  void setEnabled(bool state) { flags_ = state ? flags_ & ~kDisabled : flags_ | kDisabled; }
  bool isChecked() const { return flags_ & kChecked; }
  void setChecked(bool state) { flags_ = state ? flags_ | kChecked : flags_ & ~kChecked; }
  bool isTitle() const { return flags_ & kTitle; }
  bool isSeparator() const { return flags_ & kSeparator; }
  // Items a user can choose: enabled, not a title or a separator, without a submenu.
  bool isChoosable() const { return isEnabled() && !isTitle() && !isSeparator() && !submenu_; }
  COptionMenu* getSubmenu() const { return submenu_; }
  // Keeps a reference to submenu (null removes it).
  void setSubmenu(COptionMenu* submenu);

 private:
  UTF8String title_;
  int32_t tag_;
  int32_t flags_;
  COptionMenu* submenu_ = nullptr;
};

class COptionMenu : public CControl {
 public:
  // Entries show the check marks set on them; without it, the current entry is checked.
  static constexpr int32_t kMultipleCheckStyle = 512;
  using Callback = std::function<void(COptionMenu* menu, int32_t index)>;

  explicit COptionMenu(const CRect& size = CRect(0, 0, 0, 0), IControlListener* listener = nullptr,
                       int32_t tag = -1, int32_t style = 0);
  ~COptionMenu() override;

  // Takes over the caller's reference to item; index -1 appends. Returns the item.
  CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
  CMenuItem* addEntry(const UTF8String& title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags);
  // A "-" title makes a separator.
  CMenuItem* addEntry(COptionMenu* submenu, const UTF8String& title);
  CMenuItem* addSeparator(int32_t index = -1);
  bool removeEntry(int32_t index);
  bool removeAllEntry();
  int32_t getNbEntries() const { return static_cast<int32_t>(items_.size()); }
  CMenuItem* getEntry(int32_t index) const;
  const std::vector<CMenuItem*>& getItems() const { return items_; }
  // Checks or unchecks one entry; checkEntryAlone checks index and unchecks the others.
  bool checkEntry(int32_t index, bool state);
  bool checkEntryAlone(int32_t index);
  bool isCheckEntry(int32_t index) const;
  int32_t getStyle() const { return style_; }
  void setStyle(int32_t style) { style_ = style; }

  // The index of the current entry (the value).
  int32_t getCurrentIndex() const { return static_cast<int32_t>(getValue()); }
  CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }

  // Shows the menu with its top-left corner at where (frame coordinates), kept inside the frame.
  // Returns at once; false when the frame has another pop-up on show or the menu is empty.
  // callback, when given, is called with the menu the entry was chosen in and its index (or
  // with null and -1 when the menu closed without a choice), after the listener.
  bool popup(CFrame* frame, const CPoint& where, Callback callback = nullptr);
  // Closes a menu on show without a choice.
  void closePopup();
  bool isPopupOpen() const { return overlay_ != nullptr; }
  // The entry chosen last and the menu (this or a submenu) it was in; -1 and null when the
  // last pop-up closed without a choice.
  int32_t getLastResult() const { return last_result_; }
  COptionMenu* getLastItemMenu() const { return last_menu_; }

  // Colours of the control and of the pop-up.
  void setBackColor(const CColor& color) { back_color_ = color; }
  const CColor& getBackColor() const { return back_color_; }
  void setFontColor(const CColor& color) { font_color_ = color; }
  const CColor& getFontColor() const { return font_color_; }
  void setHighlightColor(const CColor& color) { highlight_color_ = color; }
  const CColor& getHighlightColor() const { return highlight_color_; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

 private:
  friend class MenuOverlay;
  void update_range();
  // Called by the overlay: the choice (menu null: none).
  void finish(COptionMenu* menu, int32_t index);

  std::vector<CMenuItem*> items_;
  int32_t style_;
  int32_t last_result_ = -1;
  COptionMenu* last_menu_ = nullptr;
  Callback callback_;
  CView* overlay_ = nullptr;  // the overlay on show, owned by the frame
  CColor back_color_{48, 50, 53};
  CColor font_color_{230, 230, 230};
  CColor highlight_color_{0x45, 0x8f, 0xee};
};

}  // namespace ui

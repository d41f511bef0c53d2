// A pop-up menu drawn as an overlay on the frame.
#include "ui/option_menu.h"

#include <algorithm>
#include <cmath>

#include "ui/frame.h"

namespace ui {

// ---- items ----

CMenuItem::CMenuItem(const UTF8String& title, int32_t tag, int32_t flags)
    : title_(title), tag_(tag), flags_(flags) {
  // A title of "-" makes the item a separator whatever flags are passed.
  if (title_ == "-") flags_ |= kSeparator;
}

CMenuItem::CMenuItem(const UTF8String& title, COptionMenu* submenu, int32_t tag)
    : CMenuItem(title, tag) {
  // The submenu is taken through setSubmenu, so the item keeps a reference to it.
  setSubmenu(submenu);
}

// The submenu reference is dropped through setSubmenu, so a menu that nothing else holds goes away
// with its item.
CMenuItem::~CMenuItem() { setSubmenu(nullptr); }

void CMenuItem::setSubmenu(COptionMenu* submenu) {
  // The new menu is remembered before the old one is forgotten, so setting the same submenu again
  // never drops its last reference in between.
  if (submenu) submenu->remember();
  if (submenu_) submenu_->forget();
  submenu_ = submenu;
}

// ---- the overlay ----

namespace {

// Layout units shared by drawing and hit testing; entry_rect adds these heights up, so changing
// them moves the drawn entries and their hit areas together.
constexpr CCoord ENTRY_HEIGHT = 20;
constexpr CCoord SEPARATOR_HEIGHT = 7;
constexpr CCoord BORDER = 2;
constexpr CCoord CHECK_WIDTH = 20;  // room for the check mark left of the titles
constexpr CCoord ARROW_WIDTH = 18;  // room for the submenu arrow right of the titles
constexpr CCoord MIN_WIDTH = 80;

CCoord entry_height(const CMenuItem* item) { return item->isSeparator() ? SEPARATOR_HEIGHT : ENTRY_HEIGHT; }

CColor blend(const CColor& a, const CColor& b) {
  // Channels are averaged with integer division and made opaque: black with white gives (127, 127,
  // 127), used for borders, separators and greyed text.
  return CColor((a.red + b.red) / 2, (a.green + b.green) / 2, (a.blue + b.blue) / 2, 255);
}

}  // namespace

// Covers the whole frame while a menu is on show: it draws the open panels (the menu and the
// submenus opened from it) and takes every mouse and key event as the frame's modal view.
class MenuOverlay : public CView {
 public:
  // root_ is the menu that popped up; the overlay spans frame_size so that clicks anywhere in the
  // frame reach it.
  MenuOverlay(const CRect& frame_size, COptionMenu* root) : CView(frame_size), root_(root) {}

  void open_panel(COptionMenu* menu, CPoint at) {
    // A new panel starts with no highlighted entry (-1).
    Panel panel{menu, {}, -1};
    // Height is both borders plus every entry: two entries and a separator give 4 + 20 + 20 + 7 =
    // 51.
    CCoord width = MIN_WIDTH, height = 2 * BORDER;
    for (const CMenuItem* item : menu->getItems()) {
      width = std::max(width, kNormalFont->getStringWidth(item->getTitle()) + CHECK_WIDTH + ARROW_WIDTH + 2 * BORDER + 6);
      height += entry_height(item);
    }
    // Kept inside the frame: moved left and up when it would leave it.
    const CRect bounds = getViewSize();
    // The minimum is taken before the maximum, so a panel wider than the frame keeps its left edge
    // on the frame's left: in a frame 300 wide, a panel 100 wide asked for at x = 250 moves to x =
    // 200.
    at.x = std::max(bounds.left, std::min(at.x, bounds.right - width));
    at.y = std::max(bounds.top, std::min(at.y, bounds.bottom - height));
    panel.rect = CRect(at.x, at.y, at.x + width, at.y + height);
    // The panel's area is invalidated so that the new panel gets drawn.
    invalidRect(panel.rect);
    panels_.push_back(panel);
  }

  void draw(CDrawContext* context) override {
    // Panels are drawn in opening order, so each submenu lies over its parent, matching hit(),
    // which searches from the last panel.
    for (const Panel& panel : panels_) draw_panel(context, panel);
    setDirty(false);
  }

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    int panel, entry;
    hit(where, panel, entry);
    // A press outside every panel closes the whole menu, and the root hears no choice.
    if (panel < 0) {
      close(nullptr, -1);  // a click outside: no choice
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A press in a panel's border has entry -1, which activate ignores; other buttons are taken
    // without effect.
    if (buttons.isLeftButton() || buttons.isRightButton()) activate(panel, entry);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }

  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
    int panel, entry;
    hit(where, panel, entry);
    if (panel < 0) return kMouseEventHandled;
    set_hover(panel, entry);
    const CMenuItem* item = entry >= 0 ? panels_[panel].menu->getEntry(entry) : nullptr;
    // Hovering an enabled entry with a submenu opens the submenu at once, with no click needed.
    if (item && item->getSubmenu() && item->isEnabled()) open_submenu(panel, entry);
    return kMouseEventHandled;
  }

  int32_t onKeyDown(VstKeyCode& key) override {
    // Keys act on the deepest open panel; the overlay only exists while at least the root panel is
    // open.
    Panel& panel = panels_.back();
    const int last = static_cast<int>(panels_.size()) - 1;
    switch (key.virt) {
      case VKEY_ESCAPE:
        close(nullptr, -1);
        return 1;
      case VKEY_UP:
      case VKEY_DOWN:
        set_hover(last, next_entry(panel, key.virt == VKEY_DOWN ? 1 : -1));
        return 1;
      case VKEY_RIGHT:
        if (panel.hover >= 0) {
          const CMenuItem* item = panel.menu->getEntry(panel.hover);
          if (item->getSubmenu() && item->isEnabled()) {
            open_submenu(last, panel.hover);
            set_hover(last + 1, next_entry(panels_.back(), 1));
          }
        }
        return 1;
      case VKEY_LEFT:
        // Left closes the deepest submenu but never the root panel.
        if (panels_.size() > 1) close_panels_after(last - 1);
        return 1;
      case VKEY_RETURN:
      case VKEY_ENTER:
        if (panel.hover >= 0) activate(last, panel.hover);
        return 1;
      default:
        // Every key is reported as handled, so no view below the menu gets key presses while it is
        // shown.
        return 1;  // a menu on show takes every key
    }
  }

  // Ends the pop-up: the overlay leaves the frame, then the root hears the choice.
  void close(COptionMenu* menu, int32_t index) {
    // root_ is cleared first, so a second close, for example from closePopup inside the callback,
    // returns at once.
    COptionMenu* root = root_;
    root_ = nullptr;
    if (!root) return;
    // The frame may release the overlay in removeView, and this reference keeps it alive until the
    // end of this method.
    remember();  // alive until this handler returns, though the frame lets go of it
    CFrame* frame = getFrame();
    if (frame) {
      frame->setModalView(nullptr);
      frame->removeView(this);
    }
    // The overlay has already left the frame and the modal view is cleared, so the callback that
    // finish calls can pop up another menu.
    root->finish(menu, index);
    forget();
  }

  // The root menu is going away: leave without a word.
  void detach() {
    // Unlike close, finish is not called, so the callback never runs.
    root_ = nullptr;
    if (CFrame* frame = getFrame()) {
      frame->setModalView(nullptr);
      frame->removeView(this);
    }
  }

 private:
  struct Panel {
    // hover is the index of the highlighted entry, or -1 for none.
    COptionMenu* menu;
    CRect rect;
    int hover;
  };

  CRect entry_rect(const Panel& panel, int index) const {
    // An entry's top is the panel's top plus the border plus the heights of all entries before it;
    // index must be a valid entry.
    CCoord y = panel.rect.top + BORDER;
    const auto& items = panel.menu->getItems();
    for (int i = 0; i < index; ++i) y += entry_height(items[i]);
    return CRect(panel.rect.left + BORDER, y, panel.rect.right - BORDER, y + entry_height(items[index]));
  }

  // The topmost panel under where and its entry there (-1 in the border).
  void hit(const CPoint& where, int& panel, int& entry) const {
    // The search runs from the last panel so that where panels overlap the most recently opened
    // one wins; when no panel contains the point, the loop leaves panel at -1.
    for (panel = static_cast<int>(panels_.size()) - 1; panel >= 0; --panel) {
      const Panel& p = panels_[panel];
      if (!p.rect.pointInside(where)) continue;
      for (entry = 0; entry < p.menu->getNbEntries(); ++entry)
        if (entry_rect(p, entry).pointInside(where)) return;
      // The point is in the panel's border.
      entry = -1;
      return;
    }
    entry = -1;
  }

  static bool can_hover(const CMenuItem* item) { return !item->isSeparator() && !item->isTitle(); }

  // The next entry up or down from the highlight that can be highlighted; the highlight itself
  // when there is none.
  static int next_entry(const Panel& panel, int step) {
    const int n = panel.menu->getNbEntries();
    int i = panel.hover;
    for (int k = 0; k < n; ++k) {
      // Stepping wraps around: with 4 entries, down from 3 goes to 0, and up with no highlight
      // starts at 3.
      i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
      if (can_hover(panel.menu->getEntry(i))) return i;
    }
    // After n tries a menu of only separators and titles keeps its highlight.
    return panel.hover;
  }

  void set_hover(int panel, int entry) {
    Panel& p = panels_[panel];
    // Separators and title entries cannot be highlighted, so pointing at them clears the
    // highlight.
    if (entry >= 0 && !can_hover(p.menu->getEntry(entry))) entry = -1;
    // The panel is repainted only when the highlight actually moves, which spares a redraw on
    // every mouse move within an entry.
    if (p.hover == entry) return;
    p.hover = entry;
    invalidRect(p.rect);
  }

  void close_panels_after(int panel) {
    // Panels 0 .. panel stay open; deeper ones are popped and their areas repainted.
    while (static_cast<int>(panels_.size()) > panel + 1) {
      invalidRect(panels_.back().rect);
      panels_.pop_back();
    }
  }

  void open_submenu(int panel, int entry) {
    COptionMenu* submenu = panels_[panel].menu->getEntry(entry)->getSubmenu();
    // When this submenu is already the next panel, nothing changes, so moving the mouse within its
    // entry does not reopen it and lose its highlight.
    if (static_cast<int>(panels_.size()) > panel + 1 && panels_[panel + 1].menu == submenu) return;
    close_panels_after(panel);
    // An empty submenu closes any deeper panels but opens none.
    if (submenu->getNbEntries() == 0) return;
    const CRect r = entry_rect(panels_[panel], entry);
    // The submenu overlaps the parent's right border, and its top is moved up by one border so
    // that its first entry lines up with the parent's entry.
    open_panel(submenu, CPoint(panels_[panel].rect.right - BORDER, r.top - BORDER));
  }

  void activate(int panel, int entry) {
    if (entry < 0) return;
    const CMenuItem* item = panels_[panel].menu->getEntry(entry);
    // A disabled entry with a submenu does not open it; it is chosen only if isChoosable allows.
    if (item->getSubmenu() && item->isEnabled()) {
      open_submenu(panel, entry);
      return;
    }
    if (item->isChoosable()) close(panels_[panel].menu, entry);
  }

  void draw_panel(CDrawContext* context, const Panel& panel) const {
    const COptionMenu* menu = panel.menu;
    const COptionMenu* root = root_;
    // Submenus take the root's colours so the whole cascade matches; after a close, when root_ is
    // null, each panel uses its own menu's colours.
    const CColor back = root ? root->getBackColor() : menu->getBackColor();
    const CColor text = root ? root->getFontColor() : menu->getFontColor();
    const CColor highlight = root ? root->getHighlightColor() : menu->getHighlightColor();
    context->saveGlobalState();
    context->setDrawMode(kAliasing);
    context->setFillColor(back);
    context->drawRect(panel.rect, kDrawFilled);
    context->setFrameColor(blend(back, text));
    context->setLineWidth(1);
    context->drawRect(panel.rect, kDrawStroked);
    context->setFont(kNormalFont);
    const bool multiple = menu->getStyle() & COptionMenu::kMultipleCheckStyle;
    for (int i = 0; i < menu->getNbEntries(); ++i) {
      const CMenuItem* item = menu->getEntry(i);
      const CRect r = entry_rect(panel, i);
      if (item->isSeparator()) {
        context->setDrawMode(kAliasing);
        context->setFrameColor(blend(back, text));
        // Flooring the middle keeps the one-unit aliased separator line on a whole coordinate.
        const CCoord y = std::floor(r.top + r.getHeight() / 2);
        context->drawLine(CPoint(r.left + 4, y), CPoint(r.right - 4, y));
        continue;
      }
      // A disabled entry shows no highlight even when it is the hover index.
      const bool hovered = i == panel.hover && item->isEnabled();
      if (hovered) {
        context->setDrawMode(kAliasing);
        context->setFillColor(highlight);
        context->drawRect(r, kDrawFilled);
      }
      // Disabled and title entries are written in the blended colour.
      const CColor color = item->isEnabled() && !item->isTitle() ? text : blend(back, text);
      // In multiple-check style only the items' own check flags count; otherwise the current entry
      // is also shown checked.
      const bool checked = multiple ? item->isChecked() : item->isChecked() || i == menu->getCurrentIndex();
      context->setDrawMode(kAntiAliasing | kNonIntegralMode);
      if (checked) {
        const CCoord cy = r.top + r.getHeight() / 2;
        context->setFrameColor(color);
        context->setLineWidth(2);
        context->drawPolygon({CPoint(r.left + 5, cy), CPoint(r.left + 8.5, cy + 4), CPoint(r.left + 15, cy - 5)});
      }
      if (item->getSubmenu()) {
        const CCoord cy = r.top + r.getHeight() / 2;
        context->setFillColor(color);
        context->drawPolygon({CPoint(r.right - 12, cy - 4), CPoint(r.right - 6, cy), CPoint(r.right - 12, cy + 4)},
                             kDrawFilled);
      }
      context->setFontColor(color);
      CRect title = r;
      title.left += CHECK_WIDTH;
      title.right -= ARROW_WIDTH;
      // The title lies between the check mark column and the submenu arrow column.
      context->drawString(item->getTitle(), title, kLeftText, true);
    }
    context->restoreGlobalState();
  }

  // Null once the overlay has been closed or detached.
  COptionMenu* root_;
  std::vector<Panel> panels_;
};

// ---- the menu ----

COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, int32_t style)
    : CControl(size, listener, tag), style_(style) {
  // The value range is 0 .. 0 until entries are added; update_range then widens it.
  setMin(0);
  setMax(0);
}

COptionMenu::~COptionMenu() {
  // Detaching the overlay first keeps it from calling finish on this menu while it is destroyed.
  if (overlay_) static_cast<MenuOverlay*>(overlay_)->detach();
  overlay_ = nullptr;
  removeAllEntry();
}

void COptionMenu::update_range() {
  // The maximum value is the last entry's index (5 entries give 4), and 0 for an empty menu.
  setMax(static_cast<float>(std::max<int32_t>(getNbEntries() - 1, 0)));
  bounceValue();
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
  // An index of -1 or past the end appends; the menu takes over the item and forgets it on
  // removal.
  if (index < 0 || index >= getNbEntries())
    items_.push_back(item);
  else
    items_.insert(items_.begin() + index, item);
  update_range();
  return item;
}

CMenuItem* COptionMenu::addEntry(const UTF8String& title, int32_t index, int32_t flags) {
  // Entries added by title get tag -1.
  return addEntry(new CMenuItem(title, -1, flags), index);
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const UTF8String& title) {
  return addEntry(new CMenuItem(title, submenu));
}

CMenuItem* COptionMenu::addSeparator(int32_t index) {
  return addEntry(new CMenuItem("", -1, CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= getNbEntries()) return false;
  // The menu's reference to the item is released before it leaves the list.
  items_[index]->forget();
  items_.erase(items_.begin() + index);
  update_range();
  return true;
}

bool COptionMenu::removeAllEntry() {
  for (CMenuItem* item : items_) item->forget();
  items_.clear();
  update_range();
  return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
  return index >= 0 && index < getNbEntries() ? items_[index] : nullptr;
}

bool COptionMenu::checkEntry(int32_t index, bool state) {
  CMenuItem* item = getEntry(index);
  // Separators cannot be checked.
  if (!item || item->isSeparator()) return false;
  item->setChecked(state);
  return true;
}

bool COptionMenu::checkEntryAlone(int32_t index) {
  if (!getEntry(index)) return false;
  // Every other entry is unchecked, separators included.
  for (int32_t i = 0; i < getNbEntries(); ++i) items_[i]->setChecked(i == index);
  return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
  const CMenuItem* item = getEntry(index);
  return item && item->isChecked();
}

bool COptionMenu::popup(CFrame* frame, const CPoint& where, Callback callback) {
  // Popping up is refused without a frame, while this menu is already open, with no entries, or
  // while the frame has another modal view.
  if (!frame || overlay_ || items_.empty() || frame->getModalView()) return false;
  const CRect bounds(0, 0, frame->getWidth(), frame->getHeight());
  auto* overlay = new MenuOverlay(bounds, this);
  overlay->open_panel(this, where);
  frame->addView(overlay);
  // When the frame refuses the overlay as its modal view, detach takes it out of the frame again
  // and no state of this menu has changed.
  if (!frame->setModalView(overlay)) {
    overlay->detach();
    return false;
  }
  overlay_ = overlay;
  callback_ = std::move(callback);
  // The previous result is reset, so it reads as no choice until finish runs.
  last_result_ = -1;
  last_menu_ = nullptr;
  return true;
}

void COptionMenu::closePopup() {
  // Ends the popup with no choice; the callback still runs with (nullptr, -1).
  if (overlay_) static_cast<MenuOverlay*>(overlay_)->close(nullptr, -1);
}

void COptionMenu::finish(COptionMenu* menu, int32_t index) {
  overlay_ = nullptr;
  last_result_ = index;
  last_menu_ = menu;
  // The callback is moved out and cleared before it runs, so it may start another popup with a new
  // callback without that one being overwritten.
  Callback callback = std::move(callback_);
  callback_ = nullptr;
  if (menu) {
    // Only a choice from this menu itself becomes its value; a choice from a submenu leaves the
    // value alone but still notifies the listener.
    if (menu == this) setValue(static_cast<float>(index));
    beginEdit();
    valueChanged();
    endEdit();
    invalid();
  }
  if (callback) callback(menu, index);
}

void COptionMenu::draw(CDrawContext* context) {
  context->saveGlobalState();
  const CRect r = getViewSize();
  context->setDrawMode(kAliasing);
  context->setFillColor(back_color_);
  context->drawRect(r, kDrawFilled);
  // With no current entry only the background and the arrow are drawn.
  if (const CMenuItem* item = getCurrent()) {
    CRect title = r;
    title.left += 4;
    title.right -= ARROW_WIDTH;
    context->setFont(kNormalFont);
    context->setFontColor(font_color_);
    context->drawString(item->getTitle(), title, kLeftText, true);
  }
  const CCoord cy = r.top + r.getHeight() / 2;
  context->setDrawMode(kAntiAliasing | kNonIntegralMode);
  context->setFillColor(font_color_);
  context->drawPolygon({CPoint(r.right - 14, cy - 3), CPoint(r.right - 6, cy - 3), CPoint(r.right - 10, cy + 2)},
                       kDrawFilled);
  context->restoreGlobalState();
  setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  // The menu opens just below the control, at its bottom-left corner, converted to the frame
  // coordinates that the overlay uses.
  CPoint at = getViewSize().getBottomLeft();
  localToFrame(at);
  popup(getFrame(), at);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace ui

// The patch grid's meaning: each cell of an 18 x 7 grid is a patch slot of the store. A click
// applies the slot's patch with a glide, Shift-click stores the current settings into it, cell 0
// resets to the defaults, and a right click opens the menu Copy / Move / Paste / Clear.
//
//   auto* grid = new gui::CGrid(rect, nullptr, 18, 7);
//   PatchManager manager(grid, &params, patchcolors);
//   grid->setListener(&manager);
//   grid->setCellDrawFunc([&](auto* g, auto* c, const auto& cell, int col, int row) {
//     manager.cellDrawFunction(g, c, cell, col, row);
//   });
//   manager.setPopup([&](const auto& entries, ui::CPoint where) { ... show a menu ... });
//
// Editor thread only (store notifications reach it through the editor's relay).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/interfaces.h"
#include "gui/grid.h"
#include "synth/params/synth_params.h"
#include "synth/params/text_receiver.h"
#include "ui/control.h"

namespace korvel::vimble {

class PatchManager : public gui::IComplexControlListener,
                     public ISynthParamListener,
                     public ui::IControlListener {
 public:
  // The menu's commands, by their position in the menu.
  enum Command { COPY = 0, MOVE = 1, PASTE = 2, CLEAR = 3, SPLIT = 4 };
  static constexpr int NUM_COLORS = 7;
  // The listener id of the patch grid in the store.
  static constexpr int LISTENER_ID = 360;

  struct MenuEntry {
    std::string title;
    bool enabled = true;
    bool operator==(const MenuEntry&) const = default;
  };
  // Shows the menu entries at a point in frame coordinates; the chosen entry comes back through
  // handleCommand (or valueChanged of a menu control whose value is the entry's index).
  using Popup = std::function<void(const std::vector<MenuEntry>&, ui::CPoint)>;

  // colors: seven colours (0 empty slot, 2 slot with a patch, 3 the patch just applied, 4 a
  // patch just stored over another, 6 the default cell). Sizes the store's slots to the grid.
  PatchManager(gui::CGrid* grid, SynthParams* params, const ui::CColor* colors);

  void resize(int columns, int rows);
  void storePatch(size_t column, size_t row, PatchParam::Mode mode);
  void applyPatch(size_t column, size_t row, double t);
  void clearPatch(size_t slot);
  void handleCommand(int command);
  void cellDrawFunction(gui::CGrid* grid, ui::CDrawContext* context, const gui::CGrid::Cell& cell,
                        int column, int row);

  // A click on a cell of the grid (the grid's button flags tell which).
  void valueChanged(ui::CView* view, int cell) override;
  // The menu control: its value is the chosen entry.
  void valueChanged(ui::CControl* control) override;
  int param_id() const override { return LISTENER_ID; }
  // Recolours the cells from the slots.
  void synthParamsUpdated(int code) override;

  void setPopup(Popup popup) { popup_ = std::move(popup); }
  void setMenuControl(ui::CControl* menu) { menu_control_ = menu; }
  const std::vector<MenuEntry>& menuEntries() const { return menu_; }
  int pending() const { return pending_; }
  int current() const { return current_; }

  ITextReceiver* receiver = nullptr;  // the patches box's info line; not owned

  // The colour of a slot number on a cell of colour cell: light on dark or empty cells,
  // lighter on middle ones, dark on bright ones. Chosen for each cell anew.
  static ui::CColor textColor(const ui::CColor& cell);

 private:
  void send(const std::string& text);
  bool holds_patch(size_t slot) const;
  size_t slots() const { return params_->patches.size(); }
  int cell_of(int column, int row) const;
  void reset_pending();
  void mark_cell(size_t slot);

  gui::CGrid* grid_;
  SynthParams* params_;
  std::vector<MenuEntry> menu_;
  Popup popup_;
  ui::CControl* menu_control_ = nullptr;
  int source_column_ = -1, source_row_ = -1;
  int target_column_ = -1, target_row_ = -1;
  int pending_ = -1;
  int current_ = -1;
  ui::CColor colors_[NUM_COLORS];
};

}  // namespace korvel::vimble

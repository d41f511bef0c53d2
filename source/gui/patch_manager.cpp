// The patch grid's meaning: apply, store, reset, and the copy / move / paste / clear menu.
#include "gui/patch_manager.h"

#include <cstdio>

namespace korvel::vimble {

namespace {

using PI = ParamInfo;

// Glide of a double click, in seconds.
constexpr double DOUBLE_CLICK_GLIDE = 0.2;
// What a click on the default cell resets without Shift: sound, play and grain, effects,
// controllers.
constexpr int DEFAULT_CELL_GROUPS = PI::PG_Sound | PI::PG_Synth | PI::PG_Effects | PI::PG_Controls;
// Cell marks (the cells' values).
constexpr double MARK_STORED = 3;
// MARK_APPLIED marks the cell applied last; MARK_LEFT marks the filled cell that was applied
// before it.
constexpr double MARK_APPLIED = 4;
constexpr double MARK_LEFT = -5;

// Colours of the slot numbers.
constexpr ui::CColor LIGHT{255, 255, 255, 60};
// LIGHTER is used on mid-bright cells and DARK on bright ones; see textColor.
constexpr ui::CColor LIGHTER{255, 255, 255, 160};
constexpr ui::CColor DARK{0, 0, 0, 60};

// snprintf cuts off any output past 127 characters.
std::string format(const char* f, auto... args) {
  char text[128];
  std::snprintf(text, sizeof text, f, args...);
  return text;
}

}  // namespace

// colors must hold NUM_COLORS entries. Without a grid, the store's slot count is left alone.
PatchManager::PatchManager(gui::CGrid* grid, SynthParams* params, const ui::CColor* colors)
    : grid_(grid), params_(params) {
  listen_groups = PI::PG_Patches;
  menu_ = {{"Copy"}, {"Move"}, {"Paste"}, {"Clear"}};
  for (int i = 0; i < NUM_COLORS; ++i) colors_[i] = colors[i];
  if (grid_) resize(grid_->getColumns(), grid_->getRows());
}

// The store keeps four slots past the grid's cells, so an 8 by 4 grid needs 36.
void PatchManager::resize(int columns, int rows) {
  const size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows) + 4;
  // Resizing swaps the slot array under any reader; the store already has its slots normally.
  if (params_->patches.size() != n) params_->resize_patches(n);
}

void PatchManager::send(const std::string& text) { send_text(receiver, text, DEFAULT_TEXT_COLOR); }

// An out-of-range slot counts as empty.
bool PatchManager::holds_patch(size_t slot) const {
  return slot < slots() && !params_->patches[slot].empty();
}

// Cells are numbered row by row: column 3, row 2 of an 8-column grid is cell 19. Returns -1 while
// the position is unset.
int PatchManager::cell_of(int column, int row) const {
  if (column < 0 || row < 0 || !grid_) return -1;
  return column + row * grid_->getColumns();
}

void PatchManager::reset_pending() {
  pending_ = -1;
  source_column_ = source_row_ = -1;
  target_column_ = target_row_ = -1;
}

// Without a grid the column count is 0, so the slot is the column alone. The message reads
// row:column.
void PatchManager::storePatch(size_t column, size_t row, PatchParam::Mode mode) {
  const size_t columns = grid_ ? static_cast<size_t>(grid_->getColumns()) : 0;
  params_->storeCurrentPatch(column + row * columns, mode, PI::PG_All);
  send(format("store patch %zu:%zu", row, column));
}

void PatchManager::applyPatch(size_t column, size_t row, double t) {
  if (t < 0) t = params_->changerate();
  const size_t columns = grid_ ? static_cast<size_t>(grid_->getColumns()) : 0;
  if (column == 0 && row == 0) {
    params_->setDefaultPatch(t, PI::PG_ApplyMask);
  } else {
    params_->applyPatch(column + row * columns, t, PI::PG_ApplyMask);
  }
  if (t > 1.5) {
    send(format("patch %zu:%zu in %.1f sec", row, column, t));
  } else {
    send(format(t < 0.7 ? "patch %zu:%zu now" : "patch %zu:%zu", row, column));
  }
}

void PatchManager::clearPatch(size_t slot) {
  // Slot 0, the default cell, is never cleared.
  if (slot == 0 || slot >= slots()) return;
  params_->patches.edit(slot, [](Patch& p) { p.clear(); });
  if (grid_ && slot < static_cast<size_t>(grid_->cellCount())) {
    gui::CGrid::Cell& cell = grid_->cell(static_cast<int>(slot));
    cell.color = ui::kTransparentCColor;
    grid_->invalidRect(cell.rect);
  }
}

void PatchManager::mark_cell(size_t slot) {
  if (!grid_ || slot >= static_cast<size_t>(grid_->cellCount())) return;
  gui::CGrid::Cell& cell = grid_->cell(static_cast<int>(slot));
  cell.value = MARK_STORED;
  cell.color = holds_patch(slot) ? colors_[2] : colors_[0];
  grid_->invalidRect(cell.rect);
}

// Every command needs a source set by a right click. Copy and move only record the pending
// command; the move itself happens at paste.
void PatchManager::handleCommand(int command) {
  const int source = cell_of(source_column_, source_row_);
  if (source < 0) return;
  switch (command) {
    case COPY:
    case MOVE:
      pending_ = command;
      break;
    case PASTE: {
      if (pending_ != COPY && pending_ != MOVE) return;
      const int target = cell_of(target_column_, target_row_);
      const auto s = static_cast<size_t>(source);
      // Nothing is pasted onto or from cell 0, from or to a slot out of range, or from an empty
      // source.
      if (target <= 0 || source == 0 || s >= slots() || static_cast<size_t>(target) >= slots() ||
          !holds_patch(s))
        return;
      const auto d = static_cast<size_t>(target);
      params_->patches.replace(d, params_->patches[s]);
      mark_cell(d);
      // A copy stays pending: every further click pastes the same source again.
      if (pending_ == MOVE) {
        clearPatch(s);
        reset_pending();
      }
      break;
    }
    case CLEAR:
      // Clears the right-clicked cell (clearPatch refuses slot 0) and cancels any pending copy or
      // move.
      clearPatch(static_cast<size_t>(source));
      reset_pending();
      break;
    default:
      break;  // the split entry does nothing
  }
}

void PatchManager::valueChanged(ui::CView* view, int index) {
  if (!grid_ || view != grid_ || index < 0 || index >= grid_->cellCount()) return;
  const int columns = grid_->getColumns();
  const int column = index % columns;
  const int row = index / columns;
  const int flags = grid_->getButtonFlags();
  const int buttons = flags & (ui::kLButton | ui::kMButton | ui::kRButton | ui::kButton4 | ui::kButton5);
  const bool shift = flags & ui::kShift;
  const bool control = flags & ui::kControl;
  const auto slot = static_cast<size_t>(index);

  // A right click alone on any cell but 0 opens the menu. It picks the source while nothing is
  // pending and the paste target otherwise.
  if (buttons == ui::kRButton && index != 0) {
    if (pending_ < 0) {
      source_column_ = column;
      source_row_ = row;
    } else {
      target_column_ = column;
      target_row_ = row;
    }
    // The split entry is removed and added again on each click, only for cells from column 2 and
    // row 1 on.
    if (menu_.size() > SPLIT) menu_.resize(SPLIT);
    if (column >= 2 && row >= 1)
      menu_.push_back({format("Split soundfile into %i patches here (copy empty patches from left or current)", column)});
    const bool filled = holds_patch(slot);
    menu_[COPY].enabled = menu_[MOVE].enabled = menu_[CLEAR].enabled = filled;
    menu_[PASTE].enabled = pending_ == COPY || pending_ == MOVE;
    if (popup_) {
      ui::CPoint where = grid_->cell(index).rect.getCenter();
      grid_->localToFrame(where);
      popup_(menu_, where);
    }
    return;
  }
  // While a copy or move is pending, any other click pastes into the clicked cell.
  if (pending_ == COPY || pending_ == MOVE) {
    target_column_ = column;
    target_row_ = row;
    handleCommand(PASTE);
    return;
  }

  reset_pending();
  // current_ is cleared here and set again only when a patch is applied, so the applied mark moves
  // only then.
  const int previous = current_;
  current_ = -1;
  // A double click glides in 0.2 s. Otherwise -1 stands for the store's change rate in applyPatch;
  // cell 0 passes it to setDefaultPatch unchanged.
  const double t = (flags & ui::kDoubleClick) ? DOUBLE_CLICK_GLIDE : -1;
  gui::CGrid::Cell& cell = grid_->cell(index);
  if (index == 0) {
    // Shift widens the default reset to every group.
    params_->setDefaultPatch(t, shift ? PI::PG_All : DEFAULT_CELL_GROUPS);
  } else if (shift) {
    // A stored cell gets colours_[4] when it overwrote a patch and colours_[2] when the slot was
    // empty.
    const bool had_patch = holds_patch(slot);
    storePatch(static_cast<size_t>(column), static_cast<size_t>(row),
               control ? PatchParam::Mode_Target : PatchParam::Mode_Current);
    cell.value = MARK_STORED;
    cell.color = had_patch ? colors_[4] : colors_[2];
  } else if (holds_patch(slot)) {
    applyPatch(static_cast<size_t>(column), static_cast<size_t>(row), t);
    cell.value = MARK_APPLIED;
    cell.color = colors_[3];
    current_ = index;
  } else {
    send("Empty patch slot. Shift-click to store, click/double-click to use, right-click for options");
  }
  // The previously applied cell is demoted: MARK_LEFT if it still holds a patch, otherwise
  // unmarked.
  if (previous > 0 && previous != index && previous < grid_->cellCount()) {
    gui::CGrid::Cell& left = grid_->cell(previous);
    const bool filled = holds_patch(static_cast<size_t>(previous));
    left.value = filled ? MARK_LEFT : 0;
    left.color = filled ? colors_[2] : colors_[0];
    grid_->invalidRect(left.rect);
  }
}

void PatchManager::valueChanged(ui::CControl* control) {
  // The menu's value is the command index.
  if (control && control == menu_control_) handleCommand(static_cast<int>(control->getValue()));
}

void PatchManager::synthParamsUpdated(int) {
  if (!grid_) return;
  // Only colours are refreshed, for cells 1 onwards that have slots; marks stay as they are, and
  // cell 0 always gets colours_[6].
  const size_t n = std::min(static_cast<size_t>(grid_->cellCount()), slots());
  for (size_t i = 1; i < n; ++i)
    grid_->cell(static_cast<int>(i)).color = holds_patch(i) ? colors_[2] : colors_[0];
  if (grid_->cellCount() > 0) grid_->cell(0).color = colors_[6];
  grid_->setDirty();
}

ui::CColor PatchManager::textColor(const ui::CColor& cell) {
  if (cell.alpha == 0) return LIGHT;
  // Weighted brightness: (200, 200, 200) gives 200, so LIGHTER. Values from 131 to 200 give
  // LIGHTER and 201 up give DARK; 130 and below, or a transparent cell, give LIGHT.
  const int brightness = static_cast<int>(0.3 * cell.red + 0.59 * cell.green + 0.11 * cell.blue);
  if (brightness <= 130) return LIGHT;
  return brightness >= 201 ? DARK : LIGHTER;
}

void PatchManager::cellDrawFunction(gui::CGrid* grid, ui::CDrawContext* context,
                                    const gui::CGrid::Cell& cell, int column, int row) {
  // Draws the usual cell first, then its slot number centred; setting the baseline 0.4 of the font
  // size below the centre makes the text look vertically centred.
  grid->drawCell(grid, context, cell, column, row);
  const std::string number = format("%i", column + row * grid->getColumns());
  const ui::CPoint centre = cell.rect.getCenter();
  context->setFontColor(textColor(cell.color));
  const double width = context->getStringWidth(number);
  context->drawString(number, ui::CPoint(centre.x - width / 2, centre.y + 0.4 * context->getFont().getSize()), true);
}

}  // namespace korvel::vimble

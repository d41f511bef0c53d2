// The grid view: cell layout, hit test, mouse and drawing.
#include "gui/grid.h"

#include <cmath>

namespace korvel::gui {

namespace {
// Only an exact match with the toolkit's transparent colour counts as transparent.
bool is_transparent(const ui::CColor& c) { return c == ui::kTransparentCColor; }
}  // namespace

CGrid::CGrid(const ui::CRect& size, IComplexControlListener* listener, int columns, int rows)
    : ui::CView(size), columns_(columns), rows_(rows), listener_(listener) {
  // Installs the default function so that cell_draw_ is never empty.
  setCellDrawFunc(nullptr);
}

CGrid::CGrid(const CGrid& other)
    : ui::CView(other.getViewSize()),
      columns_(other.columns_),
      rows_(other.rows_),
      selection_(other.selection_),
      listener_(other.listener_),
      cell_draw_(other.cell_draw_),
      cell_area_(other.cell_area_),
      margins_(other.margins_),
      frame_width_(other.frame_width_),
      cell_frame_width_(other.cell_frame_width_),
      background_(other.background_),
      frame_(other.frame_),
      cell_back_(other.cell_back_),
      cell_frame_(other.cell_frame_),
      selected_cell_(other.selected_cell_) {
  // Cells are copied one by one, so the copy owns its own Cell objects. button_flags_ starts at 0.
  for (const auto& c : other.cells_) cells_.push_back(std::make_unique<Cell>(*c));
}

CGrid::~CGrid() = default;

void CGrid::setMargins(ui::CPoint margins) {
  if (margins == margins_) return;
  margins_ = margins;
  setDirty();
}

void CGrid::setFrameWidth(double width) {
  if (width == frame_width_) return;
  frame_width_ = width;
  setDirty();
}

void CGrid::setCellFrameWidth(double width) { cell_frame_width_ = width; }

#define KORVEL_GRID_COLOR_SETTER(name, member) \
  void CGrid::name(ui::CColor color) {         \
    if (color == member) return;               \
    member = color;                            \
    setDirty();                                \
  }
// Each setter skips the redraw when the colour is unchanged.
KORVEL_GRID_COLOR_SETTER(setBackgroundColor, background_)
KORVEL_GRID_COLOR_SETTER(setFrameColor, frame_)
KORVEL_GRID_COLOR_SETTER(setCellBackColor, cell_back_)
KORVEL_GRID_COLOR_SETTER(setCellFrameColor, cell_frame_)
KORVEL_GRID_COLOR_SETTER(setSelectedCellColor, selected_cell_)
#undef KORVEL_GRID_COLOR_SETTER

void CGrid::setCellDrawFunc(CellDrawFunc func) {
  if (func) {
    cell_draw_ = std::move(func);
  } else {
    cell_draw_ = [](CGrid* grid, ui::CDrawContext* context, const Cell& cell, int column, int row) {
      // Calls through the grid pointer, so a subclass's drawCell override applies.
      grid->drawCell(grid, context, cell, column, row);
    };
  }
}

void CGrid::recalculateLayout() {
  // A zero or negative size removes all cells and empties the cell area, which findCell treats as
  // no hit.
  if (columns_ <= 0 || rows_ <= 0) {
    cells_.clear();
    cell_area_ = ui::CRect();
    return;
  }
  const size_t count = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  // Resizing keeps the existing Cell objects with their colours and values; only new slots get
  // fresh cells.
  cells_.resize(count);
  for (auto& c : cells_)
    if (!c) c = std::make_unique<Cell>();
  const ui::CRect& r = getViewSize();
  const double f = frame_width_;
  // For a 432 x 168 view with 18 x 7 cells, margins 4 and frame 1: w = trunc(433 / 18 - 4) = 20
  // and h = trunc(169 / 7 - 4) = 20, so cells start 24 apart.
  const double w = std::trunc((r.getWidth() - 2 * f - 1 + margins_.x) / columns_ - margins_.x);
  const double h = std::trunc((r.getHeight() - 2 * f - 1 + margins_.y) / rows_ - margins_.y);
  for (int i = 0; i < rows_; ++i) {
    for (int j = 0; j < columns_; ++j) {
      const double left = r.left + f + j * (w + margins_.x);
      const double top = r.top + f + i * (h + margins_.y);
      // Cells are stored row by row: index = column + row * columns.
      cells_[static_cast<size_t>(j + i * columns_)]->rect = ui::CRect(left, top, left + w, top + h);
    }
  }
  // The cell area runs from the first cell's top-left corner to the last cell's bottom-right
  // corner.
  cell_area_ = ui::CRect(cells_.front()->rect.getTopLeft(), ui::CPoint());
  cell_area_.setBottomRight(cells_.back()->rect.getBottomRight());
}

int CGrid::findCell(const ui::CPoint& p) const {
  if (cells_.empty() || cell_area_.isEmpty()) return -1;
  const double column_width = cell_area_.getWidth() / columns_;
  const double row_height = cell_area_.getHeight() / rows_;
  // Truncation toward zero puts points just left of or above the area into column or row 0, and
  // the index can land on another row's cell. The pointInside test below rejects these points and
  // points in the margins.
  const double column = std::trunc((p.x - cell_area_.left) / column_width);
  const double row = std::trunc((p.y - cell_area_.top) / row_height);
  const double index = column + columns_ * row;
  if (index < 0 || index >= static_cast<double>(cells_.size())) return -1;
  const int i = static_cast<int>(index);
  return cells_[static_cast<size_t>(i)]->rect.pointInside(p) ? i : -1;
}

ui::CMouseEventResult CGrid::onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) {
  const int index = findCell(where);
  if (index < 0) return ui::kMouseEventNotHandled;
  // A press replaces the selection with this one cell.
  selection_ = {index};
  if (listener_) {
    // The flags hold only during valueChanged, which is when getButtonFlags can read them.
    button_flags_ = buttons;
    listener_->valueChanged(this, index);
    button_flags_ = 0;
    // The listener may have laid the grid out anew; the cell is looked up again.
    if (index < cellCount()) invalidRect(cell(index).rect);
  }
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CGrid::onMouseUp(ui::CPoint&, const ui::CButtonState&) {
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CGrid::onMouseMoved(ui::CPoint&, const ui::CButtonState&) {
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CGrid::onMouseCancel() {
  // A cancel drops the selection and redraws the whole grid.
  selection_.clear();
  invalid();
  return ui::kMouseEventHandled;
}

void CGrid::drawBackground(ui::CDrawContext* context, const ui::CRect& rect) {
  context->setFillColor(background_);
  context->drawRect(rect, ui::kDrawFilled);
  // The frame is drawn only when the whole view is redrawn, so a single-cell redraw leaves it
  // untouched.
  if (frame_width_ != 0 && !is_transparent(frame_) && rect == getViewSize()) {
    context->setFrameColor(frame_);
    context->setLineWidth(frame_width_);
    context->drawRect(rect, ui::kDrawStroked);
  }
}

void CGrid::drawCell(CGrid*, ui::CDrawContext* context, const Cell& cell, int, int) {
  // A cell without its own colour shows the grid's cell back. If that is transparent too, nothing
  // is filled.
  const ui::CColor fill = is_transparent(cell.color) ? cell_back_ : cell.color;
  if (!is_transparent(fill)) {
    context->setFillColor(fill);
    context->drawRect(cell.rect, ui::kDrawFilled);
  }
  if (!is_transparent(cell_frame_)) {
    context->setFrameColor(cell_frame_);
    context->setLineWidth(frame_width_);
    context->drawRect(cell.rect, ui::kDrawStroked);
  }
}

void CGrid::draw_one(ui::CDrawContext* context, int index) {
  // Column and row come from the row-major index: index 20 with 18 columns is column 2, row 1.
  cell_draw_(this, context, cell(index), index % columns_, index / columns_);
}

void CGrid::draw(ui::CDrawContext* context) {
  ui::CRect clip;
  context->getClipRect(clip);
  const ui::CRect& r = getViewSize();
  // A redraw of the clicked cell alone.
  if (clip.left > r.left || clip.right < r.right) {
    for (int index : selection_) {
      if (index < cellCount() && cell(index).rect == clip) {
        drawBackground(context, clip);
        draw_one(context, index);
        setDirty(false);
        return;
      }
    }
  }
  drawBackground(context, r);
  for (int index = 0; index < cellCount(); ++index) {
    const ui::CRect& rect = cell(index).rect;
    // Cells come row by row with growing tops, so once one starts below the clip, no later cell
    // can be in it.
    if (rect.top >= clip.bottom) break;
    if (rect.right <= clip.left || rect.left >= clip.right || rect.bottom <= clip.top) continue;
    // Each cell draws clipped to its own rect, then the caller's clip is restored.
    context->setClipRect(rect);
    draw_one(context, index);
    context->setClipRect(clip);
  }
  setDirty(false);
}

}  // namespace korvel::gui

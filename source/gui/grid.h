// A grid of coloured cells in a view: rows of equal cells that report clicks to a listener and
// draw through a replaceable cell function (the patch grid draws its slot numbers this way).
//
//   auto* grid = new CGrid(CRect(0, 0, 432, 168), &listener, 18, 7);
//   grid->setMargins(CPoint(4, 4));
//   grid->recalculateLayout();
//   grid->setCellDrawFunc([](CGrid* g, ui::CDrawContext* c, const CGrid::Cell& cell, int column,
//                            int row) { g->drawCell(g, c, cell, column, row); });
//
// Editor thread only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "gui/interfaces.h"
#include "ui/view.h"

namespace korvel::gui {

class CGrid : public ui::CView {
 public:
  struct Cell {
    virtual ~Cell() = default;
    ui::CRect rect;
    // White with alpha 0: the cell has no colour of its own and shows the grid's cell back.
    ui::CColor color = ui::kTransparentCColor;
    double value = 0;  // a mark of the owner's; drawing does not use it
  };
  using CellDrawFunc = std::function<void(CGrid*, ui::CDrawContext*, const Cell&, int, int)>;

  CGrid(const ui::CRect& size, IComplexControlListener* listener, int columns, int rows);
  CGrid(const CGrid& other);
  ~CGrid() override;

  virtual void setMargins(ui::CPoint margins);
  virtual void setFrameWidth(double width);
  virtual void setBackgroundColor(ui::CColor color);
  virtual void setFrameColor(ui::CColor color);
  virtual void setCellBackColor(ui::CColor color);
  virtual void setCellFrameColor(ui::CColor color);
  virtual void setSelectedCellColor(ui::CColor color);
  virtual void drawBackground(ui::CDrawContext* context, const ui::CRect& rect);
  virtual void drawCell(CGrid* grid, ui::CDrawContext* context, const Cell& cell, int column, int row);
  void setCellFrameWidth(double width);

  // An empty function brings back drawCell.
  void setCellDrawFunc(CellDrawFunc func);
  // Sizes and places the cells in the view: columns x rows cells of equal size, margins apart,
  // inside the frame width.
  void recalculateLayout();
  // The index of the cell under p (view's parent coordinates), or -1.
  int findCell(const ui::CPoint& p) const;

  void setListener(IComplexControlListener* listener) { listener_ = listener; }
  IComplexControlListener* getListener() const { return listener_; }
  int getColumns() const { return columns_; }
  int getRows() const { return rows_; }
  int cellCount() const { return static_cast<int>(cells_.size()); }
  Cell& cell(int index) { return *cells_[static_cast<size_t>(index)]; }
  const Cell& cell(int index) const { return *cells_[static_cast<size_t>(index)]; }
  const std::set<int>& getSelection() const { return selection_; }
  const ui::CRect& getCellArea() const { return cell_area_; }
  // The button state of the press the listener is being told about; 0 otherwise.
  int getButtonFlags() const { return button_flags_; }
  const ui::CColor& getBackgroundColor() const { return background_; }
  const ui::CColor& getCellBackColor() const { return cell_back_; }

  void draw(ui::CDrawContext* context) override;
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseUp(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseMoved(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseCancel() override;
  ui::CView* newCopy() const override { return new CGrid(*this); }

 private:
  void draw_one(ui::CDrawContext* context, int index);

  int columns_;
  int rows_;
  std::vector<std::unique_ptr<Cell>> cells_;
  std::set<int> selection_;
  IComplexControlListener* listener_;
  int button_flags_ = 0;
  CellDrawFunc cell_draw_;
  ui::CRect cell_area_;
  ui::CPoint margins_;
  double frame_width_ = 1;
  double cell_frame_width_ = 1;
  ui::CColor background_ = ui::kWhiteCColor;
  ui::CColor frame_ = ui::kTransparentCColor;
  ui::CColor cell_back_ = ui::kWhiteCColor;
  ui::CColor cell_frame_ = ui::kTransparentCColor;
  ui::CColor selected_cell_ = ui::kTransparentCColor;
};

}  // namespace korvel::gui

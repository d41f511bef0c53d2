// The points of an envelope editor in normalised terms, and how a drag moves them.
//
//   BreakpointLine line(5, &listener);       // five points at (0, 0)
//   line.constraint = ADSR_Constraints;
//   if (line.grab({0.1, 0.9})) line.drag({0.2, 0.8});
//   line.release();
//
// x and y are in 0..1, y = 1 at the top. A drag moves one point; a point that runs into its
// neighbour pushes it by half the step and never past the point beyond. What the points mean is
// the listener's business (breakpoints_listener.h). Editor thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvel::gui {

class BreakpointLine;

struct NormalPoint {
  double x = 0;
  double y = 0;
};

// What a line's points stand for.
class CBreakpointsListener {
 public:
  virtual ~CBreakpointsListener() = default;
  // The view reports that its point moved (or was pushed, or coupled by a constraint).
  virtual void valueChanged(BreakpointLine& view, int point) = 0;
  virtual double getTimedelta(int point) const = 0;
  virtual double getValue(int point) const = 0;
  // The text shown while point is dragged.
  virtual std::string printParam(size_t point) const = 0;

  // Coupled points (moved by a constraint) are reported to valueChanged as well.
  bool couple = false;
};

class BreakpointLine {
 public:
  // (line, normalised position, index) -> false refuses the grab or ends the drag; may change
  // the position and other points.
  using Constraint = std::function<bool(BreakpointLine&, NormalPoint&, size_t)>;

  BreakpointLine(size_t count, CBreakpointsListener* listener);
  virtual ~BreakpointLine() = default;

  // Picks the point nearest to p and, unless the constraint refuses it, drags it to p at once.
  // Returns whether a drag runs.
  bool grab(NormalPoint p);
  // Moves the dragged point towards p with the neighbour rules; false (no drag, or refused by the
  // constraint, which ends the drag) leaves the points as they were.
  bool drag(NormalPoint p);
  // Ends a drag (mouse up, cancel).
  void release();
  // Forgets a drag without ending the edit (a store notification rebuilds the points).
  void clear_drag();

  int selected() const { return selected_; }
  bool dragging() const { return selected_ >= 0; }

  // Hooks for the view: redraw, a text for its text line, the host's edit gesture.
  virtual void redraw() {}
  virtual void show_text(const std::string&) {}

  std::vector<NormalPoint> points;
  Constraint constraint;
  CBreakpointsListener* listener;

 protected:
  virtual void begin_edit() {}
  virtual void end_edit() {}

 private:
  // The neighbour rules of one move: adjusts x, may move a neighbour; returns its index or -1.
  int push_neighbour(double& x);

  NormalPoint origin_;    // the dragged point where the drag began
  NormalPoint previous_;  // the dragged point before the last move
  int selected_ = -1;
};

}  // namespace korvel::gui

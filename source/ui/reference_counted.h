// Shared ownership by hand, as views and fonts use it: a new object holds one reference,
// remember() adds one and forget() drops one, deleting the object at zero.
//   auto* view = new CView(r);   // one reference
//   container->addView(view);    // the container takes that reference over
#pragma once

namespace ui {

class ReferenceCounted {
 public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted&) : count_(1) {}
  ReferenceCounted& operator=(const ReferenceCounted&) { return *this; }
  virtual ~ReferenceCounted() = default;

  void remember() { ++count_; }
  void forget() {
    if (--count_ == 0) delete this;
  }
  int getNbReference() const { return count_; }

 private:
  int count_ = 1;
};

}  // namespace ui

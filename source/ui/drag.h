// Drag and drop: what a drop carries and the interface of a view that accepts drops.
#pragma once

#include <string>
#include <vector>

#include "ui/geometry.h"

namespace ui {

class IDataPackage {
 public:
  enum Type { kFilePath, kText, kBinary, kError };
  virtual ~IDataPackage() = default;
  virtual uint32_t getCount() const = 0;
  virtual uint32_t getDataSize(uint32_t index) const = 0;
  virtual Type getDataType(uint32_t index) const = 0;
  // Points buffer at item index's bytes (valid while the package lives); returns their count.
  virtual uint32_t getData(uint32_t index, const void*& buffer, Type& type) const = 0;
};

// A package of file paths or texts, each held as a zero-terminated string.
class DataPackage : public IDataPackage {
 public:
  void add(Type type, std::string data) { items_.push_back({type, std::move(data)}); }
  uint32_t getCount() const override { return static_cast<uint32_t>(items_.size()); }
  uint32_t getDataSize(uint32_t index) const override {
    return index < items_.size() ? static_cast<uint32_t>(items_[index].data.size()) : 0;
  }
  Type getDataType(uint32_t index) const override {
    return index < items_.size() ? items_[index].type : kError;
  }
  uint32_t getData(uint32_t index, const void*& buffer, Type& type) const override {
    if (index >= items_.size()) {
      buffer = nullptr;
      type = kError;
      return 0;
    }
    buffer = items_[index].data.c_str();
    type = items_[index].type;
    return static_cast<uint32_t>(items_[index].data.size());
  }

 private:
  struct Item {
    Type type;
    std::string data;
  };
  std::vector<Item> items_;
};

enum class DragOperation { Copy, Move, None };

struct DragEventData {
  IDataPackage* drag = nullptr;
  CPoint pos;  // in the target view's parent coordinates
  int32_t modifiers = 0;  // CButtonState modifier bits
};

class IDropTarget {
 public:
  virtual ~IDropTarget() = default;
  virtual DragOperation onDragEnter(DragEventData data) = 0;
  virtual DragOperation onDragMove(DragEventData data) = 0;
  virtual void onDragLeave(DragEventData data) = 0;
  virtual bool onDrop(DragEventData data) = 0;
};

}  // namespace ui

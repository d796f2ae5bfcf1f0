// GTreeViewer: a tree viewer that shows a whole tree as indented rows with expander boxes,
// connector lines, icons and titles, and keeps a current entry and a current (open) folder.
// Rows are 16 high; the row walk is not cached, only each entry's count of visible rows below.
#pragma once

#include <cstdint>

#include "framework/lists/TreeInformer.h"

class GTreeEntry;
class GTreeIterator;
class UColumnList;
class UDrawPort;

class GTreeViewer : public GTreeViewerBase {
  CM_CLASS(GTreeViewer, GTreeViewerBase)
 public:
  // Creation flags (copied into the options, 0x1 inverted).
  static constexpr int32_t kHideLeaves = 0x1;
  static constexpr int32_t kHideRoot = 0x2;
  static constexpr int32_t kColumnHeader = 0x4;
  static constexpr int32_t kAllExpanded = 0x8;  // nothing collapses, no expander boxes
  static constexpr int32_t kMultiSelect = 0x10;
  static constexpr int32_t kRubberSelect = 0x200;
  static constexpr int32_t kTransparent = 0x4000;
  // Options that differ from the creation flags.
  static constexpr int32_t kShowLeaves = 0x1;
  static constexpr int32_t kNoIcons = 0x20;
  static constexpr int32_t kColumnLines = 0x40;
  static constexpr int32_t kRowLines = 0x80;

  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kIndent = 25;
  static constexpr int32_t kIconWidth = 20;

  // A row: index -1 and entry null until resolved.
  struct Row {
    int32_t index = -1;
    int32_t depth = 0;
    GTreeEntry* entry = nullptr;
  };

  GTreeViewer() : GTreeViewer(URect(), nullptr, 0) {}
  GTreeViewer(const URect& frame, GTreeInformer* informer, int32_t creationFlags);
  GTreeViewer(const GTreeViewer&) = delete;
  GTreeViewer& operator=(const GTreeViewer&) = delete;
  ~GTreeViewer() override;

  int32_t getOptions() const { return options_; }
  GTree* getTree() const;
  GTreeEntry* getCurrent() const { return current_; }
  GTreeEntry* getCurrentFolder() const { return currentFolder_; }
  UColumnList* getColumnList() const { return columns_; }
  // Takes its own reference; false when the list is already set.
  bool setColumnList(UColumnList* columns);
  void setMargins(int32_t left, int32_t top) {
    leftMargin_ = left;
    topMargin_ = top;
  }
  int32_t getLeftMargin() const { return leftMargin_; }
  int32_t getTopMargin() const { return topMargin_; }

  // Row layout.
  int32_t countRows();
  int32_t rowTop(int32_t index) const { return index * kRowHeight + topMargin_; }
  int32_t rowAt(int32_t y) const { return (y - topMargin_) / kRowHeight; }
  int32_t depthX(int32_t depth) const { return depth * kIndent + leftMargin_; }
  // Fills index (or entry) and depth from the other; false when the row does not exist.
  bool resolveRow(Row& row);
  int32_t rowIndexOf(GTreeEntry* entry);
  bool getRowRect(Row& row, URect& out);
  bool rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index);
  // The expander box of a row whose cell starts at x, y.
  static URect expanderRect(int32_t x, int32_t y);
  bool pressExpanderAt(const UPoint& point);
  int32_t iconWidth(GTreeEntry* entry);
  int32_t titleWidth(GTreeEntry* entry);
  void getNaturalSize(URect& out);
  void fitSize(bool natural, bool withHeight);
  // Cached in the entry.
  int32_t countVisibleBelow(GTreeEntry* entry, bool top);
  // The row iterator (owned by the caller), past a hidden root.
  GTreeIterator* newRowIterator();

  // The current entry: expands its ancestors, makes it the selection and sets the folder.
  virtual void selectEntry(GTreeEntry* entry, bool collapseOld, bool reveal);
  bool setRowSelected(int32_t index, bool on);
  void toggleCurrent();

  bool draw(const URect& updateRect) override;
  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  bool attachedToWindow(UView* parent) override;

 private:
  void drawRows(UDrawPort& port, const URect& updateRect, int32_t column, int32_t xShift);
  int32_t drawLabel(UDrawPort& port, const URect& cell, GTreeEntry* entry);
  void drawFolderGlyph(UDrawPort& port, const UPoint& at, bool open);
  uint32_t iteratorFlags() const { return (options_ & kShowLeaves) ? 57u : 58u; }
  int32_t nameColumnShift() const;
  void redrawAll();

  int32_t options_ = 0;
  UColumnList* columns_ = nullptr;  // one reference; the viewer is its dependant
  GTreeEntry* current_ = nullptr;
  GTreeEntry* currentFolder_ = nullptr;
  int32_t leftMargin_ = 6;
  int32_t topMargin_ = 6;
};

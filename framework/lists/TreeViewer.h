// GTreeViewer: a tree viewer that shows a whole tree as indented rows with expander boxes,
// connector lines, icons and titles, and keeps a current entry and a current (open) folder.
// Rows are 16 high; the row walk is not cached, only each entry's count of visible rows below.
#pragma once

#include <cstdint>

#include "framework/base/Ref.h"
#include "framework/lists/TreeInformer.h"

class GActionProcessorBase;
class GTreeEntry;
class GTreeIterator;
class GTreeMacroCommand;
class UColumnList;
class UDragPack;
class UDrawPort;
class UKeySelector;
class UTextDisplay;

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
  // Options of the interaction.
  static constexpr int32_t kNoLastColumn = 0x100;    // a press beside the columns takes column 0
  static constexpr int32_t kDialogDefault = 0x400;   // Return and double clicks press the default
  static constexpr int32_t kTypeAhead = 0x800;
  static constexpr int32_t kNoTracking = 0x1000;     // a press does not follow the pointer
  static constexpr int32_t kDragAnywhere = 0x2000;   // a drag may start anywhere in the row
  static constexpr int32_t kNoUpwardDrop = 0x10000;  // a drop takes only the row under the pointer
  static constexpr int32_t kNoEditReset = 0x40000;   // the edit control's end posts nothing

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
  // Sets or clears option bits; kTypeAhead makes or drops the finder.
  void changeOptions(int32_t bits, bool on);
  bool isMultiSelect() const { return (options_ & kMultiSelect) != 0; }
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
  bool entryLabelRect(GTreeEntry* entry, URect& out) override;
  int32_t renameRight(int32_t titleEnd) override;
  void refit() override { fitSize(true, true); }
  bool rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index);
  // The expander box of a row whose cell starts at x, y.
  static URect expanderRect(int32_t x, int32_t y);
  bool pressExpanderAt(const UPoint& point);
  int32_t iconWidth(GTreeEntry* entry) override;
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

  // Selection by rows. Mode bit 0: exclusive (the selection is emptied first).
  int32_t selectionMode() const { return ((options_ >> 12) << 8) | (isMultiSelect() ? 0 : 1); }
  bool addRowToSelection(int32_t index, int32_t mode);
  bool removeRowFromSelection(int32_t index);
  // The row becomes the only selected row and current; false when there is no such row.
  bool selectRow(int32_t index, bool scroll, bool announce);
  void selectAll(bool on);
  bool selectParent();
  // Expands the entry's ancestors and scrolls its row into view.
  bool revealEntry(GTreeEntry* entry);
  void scrollRowIntoView(int32_t index);
  bool expandOrMove(bool left);
  bool activateCurrent();
  // Sends "Entry Selected" to the window; nothing for null or without a window.
  void announceSelection(GTreeEntry* entry);
  // The press on the expander box of the row under the point; true when it was one.
  bool hitExpander(const UPoint& point);
  // Shift, Ctrl and tracked presses; true when the pointer ended on another row.
  bool handleSelectClick(const UPoint& point) override;

  // Renaming and cell editing.
  bool isRenameEnabled() const;
  bool isDragEnabled() const;
  // Clear the informer's no-rename, respectively no-moves, option for true and set it for false.
  void setRenameEnabled(bool on);
  void setDragEnabled(bool on);
  bool renameEntry(GTreeEntry* entry) { return beginRename(entry); }

  // Tree commands, one undo step each, in the edit controller's processor, else the default one.
  GActionProcessorBase* commandProcessor() const;
  int deleteSelection(bool testOnly);
  bool createFolder(GTreeEntry* parent);
  // Inserts the objects under the parent; true when anything went in.
  bool insertObjects(CmContainer& objects, GTreeEntry* parent);

  // Drag and drop.
  // The entry that takes the package at the point (the root below the rows), or null.
  GTreeEntry* findDropTarget(const UPoint& point, UDragPack* pack, bool& isRoot);
  void clearDropTarget(UDragPack* pack);
  // Redraws one row at once (invalidates while painting is suspended or when transparent).
  void redrawRow(int32_t index);

  // The type-ahead walks the rows.
  const char* firstTypeAheadText(int32_t& position, void*& context) override;
  const char* nextTypeAheadText(int32_t& position, void* context) override;
  void selectTypeAheadRow(int32_t position, void* context) override;

  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  void showFocus(bool hasFocus) override;
  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragOver(const UPoint& point, CmObject* package) override;
  bool dragLeave(const UPoint& point, CmObject* package) override;
  int drop(const UPoint& point, CmObject* package) override;
  bool detachedFromWindow(UView* parent) override;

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
  // The column under x (the name column without a list); -1 outside every column.
  int32_t columnAt(int32_t x) const;
  bool cellRect(int32_t index, int32_t column, URect& out);
  bool moveBy(int32_t rows);
  bool extendRange(bool down);
  bool acceptsDropOn(GTreeEntry* target, CmContainer& objects);
  void setDropHighlight(GTreeEntry* entry, UDragPack* pack);
  // Runs the macro under the name in the command processor.
  bool runMacro(CmRef<GTreeMacroCommand> macro, int count, const char* name);
  bool runCommandKey(const char* name, bool execute, int& answer);

  int32_t options_ = 0;
  UColumnList* columns_ = nullptr;  // one reference; the viewer is its dependant
  GTreeEntry* current_ = nullptr;
  GTreeEntry* currentFolder_ = nullptr;
  int32_t leftMargin_ = 6;
  int32_t topMargin_ = 6;
  UKeySelector* typeAhead_ = nullptr;  // owned
  GTreeEntry* hovered_ = nullptr;
  bool settingEdit_ = false;
};

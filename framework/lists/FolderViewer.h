// GFolderViewer: the children of a tree viewer's current folder as a flat list of 16-pixel rows,
// optionally in columns, following the tree viewer as its current folder changes; cells are
// edited through the informer and the edit walks from cell to cell with Tab and the arrows.
// GFolderTitleView: one line above it, "Viewing: " and the shown folder's path. GFolderView:
// the scroll view around a folder viewer.
#pragma once

#include <cstdint>

#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeView.h"

class GTreeEntry;
class GTreeViewer;
class UColumnList;
class UDragPack;
class UDrawPort;

class GFolderViewer : public GTreeViewerBase {
  CM_CLASS(GFolderViewer, GTreeViewerBase)
 public:
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kMultiSelect = 0x10;
  static constexpr int32_t kMoving = 0x40000;  // set while the edit moves between cells
  // Directions of editNextCell.
  enum Direction : int { kPreviousCell = 0, kNextCell = 1, kRowUp = 2, kRowDown = 3, kPageUp = 4, kPageDown = 5 };

  GFolderViewer() : GFolderViewer(URect(), nullptr) {}
  // Takes a reference to the tree viewer and follows it; its informer is the viewer's.
  GFolderViewer(const URect& frame, GTreeViewer* treeViewer);
  // Follows the same tree viewer.
  GFolderViewer(const GFolderViewer& other);
  GFolderViewer& operator=(const GFolderViewer&) = delete;
  ~GFolderViewer() override;
  CmObject* clone() const override { return new GFolderViewer(*this); }

  GTreeViewer* getTreeViewer() const { return treeViewer_; }
  GTreeEntry* getShownFolder() const { return shownFolder_; }
  // The tree viewer's current folder.
  GTreeEntry* getFolder() const;
  GTreeEntry* getCurrent() const { return current_; }
  UColumnList* getColumnList() const { return columns_; }
  int32_t getOptions() const { return options_; }
  // Sets or clears option bits (GTreeViewer's).
  void changeOptions(int32_t bits, bool on) { options_ = on ? (options_ | bits) : (options_ & ~bits); }
  // An informer's cell edit is open (renaming is getEditControl's).
  bool isEditing() const { return editOpen_; }
  int32_t getTopMargin() const { return topMargin_; }
  int32_t getLeftMargin() const { return leftMargin_; }

  // Rows: the visible children of the shown folder.
  int32_t countRows();
  GTreeEntry* entryAtRow(int32_t index);
  int32_t rowIndexOf(GTreeEntry* entry);
  int32_t rowTop(int32_t index) const { return index * kRowHeight; }
  int32_t rowAt(int32_t y) const { return y / kRowHeight; }
  bool getRowRect(int32_t index, URect& out);
  bool entryLabelRect(GTreeEntry* entry, URect& out) override;
  int32_t iconWidth(GTreeEntry* entry) override;
  int32_t renameRight(int32_t titleEnd) override;
  void refit() override { fitSize(); }
  bool rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index);
  void getNaturalSize(URect& out);
  // Raises the size to the parent's and places the viewer.
  void fitSize();
  // The entry a drop at the point goes into: the accepting row under it, else the shown folder.
  GTreeEntry* getDropTarget(const UPoint& point, UDragPack* pack);

  // Selection.
  bool selectRow(int32_t index, bool scroll);
  bool setRowSelected(int32_t index, bool on);
  void addRowToSelection(int32_t index, bool exclusive);
  void removeRowFromSelection(int32_t index);
  // Ctrl or Shift toggles the row (multi-selection), a plain press selects it alone; true with
  // the modifiers.
  bool handleSelectClick(const UPoint& point) override;
  // Every row; answers 1.
  int selectAll();
  void selectParent();
  void redrawRow(int32_t index);

  // Makes the entry the tree viewer's current folder; the folder viewer follows.
  void openFolder(GTreeEntry* entry);
  // Moves the cell edit; true when editing started at another cell.
  bool editNextCell(int direction);
  void moveEditColumn(bool left);
  // Return: edits the current cell, opens a folder.
  void activateCurrent();
  // The informer's edit of the cell; true when it took it.
  bool beginCellEdit(GTreeEntry* entry, int32_t column, int mode);
  // Ends the informer's cell edit and the rename.
  void endCellEdit();

  bool draw(const URect& updateRect) override;
  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onMouseDown(const UPoint& point) override;
  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragOver(const UPoint& point, CmObject* package) override;
  bool dragLeave(const UPoint& point, CmObject* package) override;
  int drop(const UPoint& point, CmObject* package) override;
  bool attachedToWindow(UView* parent) override;

 private:
  void follow();
  void beginReload(GTreeEntry* folder);
  void endReload(int32_t hint);
  void applySortKey(bool resort);
  void drawRow(UDrawPort& port, GTreeEntry* entry, int32_t top, int32_t right, bool plain);
  int32_t drawLabel(UDrawPort& port, int32_t x, int32_t top, GTreeEntry* entry, bool fill);
  int32_t titleWidth(GTreeEntry* entry);
  int32_t nameColumn() const;
  // The cell of a column in a row; the name cell starts after the icon.
  bool cellRect(int32_t index, int32_t column, URect& out);
  // Column numbers in display order; one column -1 without a list.
  int32_t columnCount() const;
  int32_t columnAt(int32_t position) const;
  // The column number under x; the name column outside every column or without columns.
  int32_t columnUnder(int32_t x) const;
  // The informer's edit of the cell, else the rename on the name column; true when one started.
  bool editOrRename(GTreeEntry* entry, int32_t column, int mode);
  void redrawAll();
  void clearDropTarget();
  CmIterator* newDraggedIterator() override;
  bool accepts(GTreeEntry* target, CmContainer& objects);

  GTreeViewer* treeViewer_ = nullptr;  // one reference; the folder viewer is its dependant
  GTreeEntry* shownFolder_ = nullptr;
  UColumnList* columns_ = nullptr;  // one reference, or null without columns
  GTreeEntry* current_ = nullptr;
  bool editOpen_ = false;
  int32_t options_ = kMultiSelect;
  int32_t leftMargin_ = 6;
  int32_t topMargin_ = 6;
};

class GFolderTitleView : public UView {
  CM_CLASS(GFolderTitleView, UView)
 public:
  GFolderTitleView() : GFolderTitleView(URect(), nullptr) {}
  // References and observes the viewer.
  GFolderTitleView(const URect& frame, GFolderViewer* viewer);
  GFolderTitleView(const GFolderTitleView& other) : GFolderTitleView(other.getFrameRect(), other.viewer_) {}
  GFolderTitleView& operator=(const GFolderTitleView&) = delete;
  ~GFolderTitleView() override;
  CmObject* clone() const override { return new GFolderTitleView(*this); }

  GFolderViewer* getViewer() const { return viewer_; }
  // The shown folder's path (backslashes) becomes the name.
  void refresh();
  // "Viewing: " (translated) and the name.
  void getTitle(CmTextBase& out) const;

  bool draw(const URect& updateRect) override;
  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  void resetBounds() override;

 private:
  GFolderViewer* viewer_ = nullptr;  // one reference
};

class GFolderView : public GTreeViewBase {
  CM_CLASS(GFolderView, GTreeViewBase)
 public:
  GFolderView() : GFolderView(URect(), nullptr, 0) {}
  // A folder viewer over the tree viewer as content; scroll flag 0x8 shows a column header.
  GFolderView(const URect& frame, GTreeViewer* treeViewer, uint32_t scrollFlags);
  GFolderView(const GFolderView& other);
  CmObject* clone() const override { return new GFolderView(*this); }

  GFolderViewer* getFolderViewer() const;
  void resizeSubViews(const URect& oldBounds) override;

 private:
  uint32_t scrollFlags_ = 0;
};

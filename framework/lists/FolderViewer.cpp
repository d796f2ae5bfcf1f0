/*
 * Shows the children of the tree viewer's current folder as a list of rows, with a title strip and
 * a scrolling view to go with it. Rows are not stored: row numbers and entries are worked out from
 * the shown folder's visible children each time. Changes arrive through update(), where a notice
 * from the tree viewer leads to follow(), which switches folder and resets selection and editing.
 * Opening a folder goes the other way, by selecting it in the tree viewer. beginReload() and
 * endReload() work as a pair around an exchange of entries and share one record.
 */
#include "framework/lists/FolderViewer.h"

#include <algorithm>
#include <memory>

#include "framework/app/Action.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextMeasure.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Selection.h"
#include "framework/io/Message.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeCommands.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(GFolderViewer, GTreeViewerBase, 0);
CM_REGISTER_CLASS(GFolderTitleView, UView, 0);
CM_REGISTER_CLASS(GFolderView, GTreeViewBase, 0);

namespace {

constexpr uint8_t kTabKey = 2, kReturnKey = 4, kLeftKey = 11, kUpKey = 12, kRightKey = 13, kDownKey = 14,
                  kPageUpKey = 15, kPageDownKey = 16;

// The folder of a reload in progress, one per process: what the folder viewer showed in it.
struct PendingReload {
  GTreeEntry* folder = nullptr;
  // Zero when the informer gives no key for the current entry; index is then used to find its row
  // again.
  int key = 0;
  int32_t index = -1;
  CmLinkedList selection;  // the informer's saved selection; elements held

  PendingReload() { selection.setOwnership(CmContainer::kShared); }
};
// Created at the first call. A folder that is not null marks a reload as under way, and update()
// then sends the next entry notice to endReload().
PendingReload& pendingReload() {
  static PendingReload pending;
  return pending;
}

}  // namespace

// ---------------------------------------------------------------- GFolderViewer

GFolderViewer::GFolderViewer(const URect& frame, GTreeViewer* treeViewer)
    : GTreeViewerBase(frame, treeViewer ? treeViewer->getInformer() : nullptr), treeViewer_(treeViewer) {
  setFocusable(true);
  editColumn_ = -1;
  setViewerFlags(getViewerFlags() | kFillSelectedRows);
  if (treeViewer_) {
    treeViewer_->addRef();
    treeViewer_->addDependent(this);
  }
  // The tree is watched as well as its viewer, because update() has to drop entries that leave the
  // tree.
  if (GTree* tree = treeViewer_ ? treeViewer_->getTree() : nullptr) tree->addDependent(this);
  if (GTreeInformer* informer = getInformer()) {
    auto* columns = new UColumnList(3);
    // An informer that declines leaves columns_ null, and the viewer then works as a single column
    // of labels.
    if (informer->setupColumns(nullptr, columns, true)) {
      columns_ = columns;
      columns_->addDependent(this);
    } else {
      columns->release();
    }
  }
  follow();
}

GFolderViewer::GFolderViewer(const GFolderViewer& other) : GFolderViewer(other.getFrameRect(), other.treeViewer_) {}

GFolderViewer::~GFolderViewer() {
  // If the viewer goes while its folder is being reloaded, the shared record is emptied; otherwise
  // another viewer's next entry notice would run endReload() for it.
  if (pendingReload().folder && shownFolder_ == pendingReload().folder) {
    pendingReload().folder = nullptr;
    pendingReload().selection.removeAll();
  }
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
  }
  if (treeViewer_) {
    if (GTree* tree = treeViewer_->getTree()) tree->removeDependent(this);
    treeViewer_->removeDependent(this);
    treeViewer_->release();
  }
}

GTreeEntry* GFolderViewer::getFolder() const { return treeViewer_ ? treeViewer_->getCurrentFolder() : nullptr; }

// ---- rows

int32_t GFolderViewer::countRows() {
  int32_t count = 0;
  if (!shownFolder_) return 0;
  GTreeInformer* informer = getInformer();
  // Hidden children are skipped. entryAtRow() and rowIndexOf() must use this same test, or row
  // numbers would differ between drawing, clicks and selection.
  for (GTreeEntry* child = shownFolder_->firstChild(); child; child = child->nextSibling())
    if (!informer || informer->isEntryVisible(child)) ++count;
  return count;
}

GTreeEntry* GFolderViewer::entryAtRow(int32_t index) {
  if (!shownFolder_ || index < 0) return nullptr;
  GTreeInformer* informer = getInformer();
  // index counts down over the visible children. For index 2 with children A, B (hidden), C and D,
  // A lowers it to 1, C to 0, and D is returned.
  for (GTreeEntry* child = shownFolder_->firstChild(); child; child = child->nextSibling())
    if (!informer || informer->isEntryVisible(child))
      if (index-- == 0) return child;
  return nullptr;
}

// Gives -1 for null, a hidden child or an entry of another folder. redrawRow() and entryAtRow()
// accept that, so callers may pass the result on unchecked.
int32_t GFolderViewer::rowIndexOf(GTreeEntry* entry) {
  if (!shownFolder_ || !entry) return -1;
  GTreeInformer* informer = getInformer();
  int32_t index = 0;
  for (GTreeEntry* child = shownFolder_->firstChild(); child; child = child->nextSibling()) {
    if (informer && !informer->isEntryVisible(child)) continue;
    if (child == entry) return index;
    ++index;
  }
  return -1;
}

// The informer is asked about the object first: 1 means an icon, 0 leaves the question open, and
// other answers mean none. An open question goes on to the entry's own icon, and a folder gets the
// width even without one.
int32_t GFolderViewer::iconWidth(GTreeEntry* entry) {
  if (!entry) return 0;
  GTreeInformer* informer = getInformer();
  int32_t icon = 0;
  if (entry->getData() && informer) {
    const int answer = informer->getObjectIcon(entry->getData(), false, icon);
    if (answer == 1) return GTreeViewer::kIconWidth;
    if (answer != 0) return 0;
  }
  if (informer && informer->getEntryIcon(entry, false, icon)) return GTreeViewer::kIconWidth;
  return entry->isFolder() ? GTreeViewer::kIconWidth : 0;
}

int32_t GFolderViewer::titleWidth(GTreeEntry* entry) {
  GTree* tree = treeViewer_ ? treeViewer_->getTree() : nullptr;
  const char* title = tree && entry ? tree->getEntryName(entry) : nullptr;
  // -1 tells a missing text from an empty one; callers then leave out the space added after a
  // title.
  if (!title || !getInformer()) return -1;
  return measureTextWidth(getInformer()->getFont(), title);
}

int32_t GFolderViewer::nameColumn() const { return getInformer() ? getInformer()->getNameColumn() : 0; }

int32_t GFolderViewer::columnCount() const {
  // Without visible columns a row counts as one cell, and columnAt() answers -1 for it, which
  // cellRect() and editOrRename() take as the name column.
  return columns_ && columns_->getVisibleColumnCount() > 0 ? columns_->getVisibleColumnCount() : 1;
}

int32_t GFolderViewer::columnAt(int32_t position) const {
  return columns_ && columns_->getVisibleColumnCount() > 0 ? columns_->getVisibleColumnNumber(position) : -1;
}

bool GFolderViewer::getRowRect(int32_t index, URect& out) {
  GTreeEntry* entry = entryAtRow(index);
  if (!entry) return false;
  const int32_t top = rowTop(index);
  int32_t left = 0, right = 0;
  // With several columns the label is the name column's range; otherwise it ends with the title,
  // so an icon of 20 and a title of 60 give a label 84 wide.
  if (columns_ && columns_->getVisibleColumnCount() > 1 && columns_->getColumnRangeByNumber(nameColumn(), left, right)) {
    out.set(leftMargin_ + left, top, right, top + kRowHeight);
    return true;
  }
  const int32_t title = titleWidth(entry);
  out.set(leftMargin_, top, leftMargin_ + iconWidth(entry) + (title < 0 ? 0 : title + 4), top + kRowHeight);
  return true;
}

bool GFolderViewer::entryLabelRect(GTreeEntry* entry, URect& out) { return getRowRect(rowIndexOf(entry), out); }

int32_t GFolderViewer::renameRight(int32_t titleEnd) {
  int32_t left = 0, right = 0;
  if (columns_ && columns_->getVisibleColumnCount() > 1 && columns_->getColumnRangeByNumber(nameColumn(), left, right))
    return right;
  return titleEnd;
}

int32_t GFolderViewer::columnUnder(int32_t x) const {
  if (!columns_ || columns_->getVisibleColumnCount() == 0) return nameColumn();
  for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
    int32_t left = 0, right = 0;
    const int32_t number = columns_->getVisibleColumnNumber(i);
    if (columns_->getColumnRangeByNumber(number, left, right) && x >= left && x < right) return number;
  }
  return nameColumn();
}

bool GFolderViewer::rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index) {
  // x is not tested, so a point to the right of the label still finds the row. On false the
  // caller's entry and index stay untouched.
  if (point.y < 0) return false;
  GTreeEntry* found = entryAtRow(rowAt(point.y));
  if (!found) return false;
  entry = found;
  index = rowAt(point.y);
  return true;
}

void GFolderViewer::getNaturalSize(URect& out) {
  const int32_t rows = countRows();
  int32_t width = 0;
  if (columns_ && columns_->getVisibleColumnCount() > 1) {
    width = columns_->getTotalVisibleWidth();
  } else {
    for (int32_t i = 0; i < rows; ++i) {
      GTreeEntry* entry = entryAtRow(i);
      const int32_t title = titleWidth(entry);
      width = std::max(width, leftMargin_ + iconWidth(entry) + (title < 0 ? 0 : title + 4));
    }
  }
  out.set(0, 0, width, rows * kRowHeight + 2 * topMargin_);
}

void GFolderViewer::fitSize() {
  URect size;
  getNaturalSize(size);
  UView* parent = getParent();
  if (!parent) return;
  // At least as large as the parent, so empty space below the last row still belongs to this view
  // for clicks and drops. In a parent 300 high, rows needing 120 give 300 and rows needing 500
  // give 500.
  const int32_t width = std::max(size.getWidth(), parent->getWidth());
  const int32_t height = std::max(size.getHeight(), parent->getHeight());
  const URect& frame = getFrameRect();
  parent->setSubViewFrame(this, URect(frame.left, frame.top, frame.left + width, frame.top + height), false);
}

void GFolderViewer::redrawAll() {
  if (isInShownWindow()) updateVisible();
}

void GFolderViewer::redrawRow(int32_t index) {
  if (index < 0 || !isInShownWindow()) return;
  invalidateRect(URect(0, rowTop(index), getWidth(), rowTop(index) + kRowHeight));
}

// ---- selection

void GFolderViewer::addRowToSelection(int32_t index, bool exclusive) {
  GTreeEntry* entry = entryAtRow(index);
  if (!entry) return;
  GTreeSelection* selection = getSelection();
  if (exclusive) {
    // A current entry that is not selected may still show a focus frame. Its row is repainted here
    // because the early return below repaints just the new row.
    if (current_ && !selection->contains(current_)) {
      redrawRow(rowIndexOf(current_));
      current_ = nullptr;
    }
    // When the row is already the sole selection, the selection is left alone and sends no notice.
    if (selection->getCount() == 1 && selection->contains(entry)) {
      current_ = entry;
      redrawRow(index);
      return;
    }
    selection->removeAll();
    current_ = entry;
    redrawAll();
  }
  if (selection->add(entry)) redrawRow(index);
}

void GFolderViewer::removeRowFromSelection(int32_t index) {
  GTreeEntry* entry = entryAtRow(index);
  if (!entry) return;
  getSelection()->remove(entry);
  redrawRow(index);
}

bool GFolderViewer::selectRow(int32_t index, bool scroll) {
  if (!entryAtRow(index)) return false;
  // Asks for a strip one unit wide at the left edge, so the width of the row plays no part in the
  // scrolling.
  if (scroll && isInShownWindow()) scrollRectVisible(URect(0, rowTop(index), 1, rowTop(index) + kRowHeight));
  addRowToSelection(index, true);
  if (getViewerFlags() & kEntrySelectedNotice) {
    FMessage message("Entry Selected");
    message.setObject("Entry", current_, false);
    if (UView* parent = getParent()) parent->notify(message);
  }
  return true;
}

bool GFolderViewer::setRowSelected(int32_t index, bool on) {
  if (!entryAtRow(index)) return false;
  if (on)
    addRowToSelection(index, true);
  else
    removeRowFromSelection(index);
  return true;
}

int GFolderViewer::selectAll() {
  GTreeSelection* selection = getSelection();
  const bool notifying = selection->isNotifying();
  // Quiet while rows are added, so dependants are not told once per row. The earlier setting is
  // put back afterwards, so a caller that had turned notices off keeps them off.
  selection->setNotifying(false);
  for (int32_t i = 0, rows = countRows(); i < rows; ++i) selection->add(entryAtRow(i));
  selection->setNotifying(notifying);
  if (!current_) current_ = entryAtRow(0);
  redrawAll();
  return 1;
}

void GFolderViewer::selectParent() {
  if (!treeViewer_ || !shownFolder_) return;
  GTreeEntry* parent = shownFolder_->getParentEntry();
  if (!parent) return;
  // A parent without a row in the tree viewer is not selected. Otherwise the choice comes back
  // through follow(), which then shows the parent's children.
  const int32_t row = treeViewer_->rowIndexOf(parent);
  if (row >= 0) treeViewer_->selectEntry(parent, false, true);
}

// ---- following the tree viewer

void GFolderViewer::applySortKey(bool resort) {
  if (!columns_ || !shownFolder_ || !columns_->hasFlag(UColumnList::kSortable)) return;
  const int32_t key = columns_->getSortingColumn() + 1;
  const int16_t sortKey = int16_t(columns_->hasFlag(UColumnList::kSortDirection) ? ~key : key);
  // A folder that already carries the key is not sorted again unless resort asks for it. With
  // kSortDirection off the key is the sorting column plus one, so column 2 gives 3.
  if (shownFolder_->getSortKey() == sortKey && !resort) return;
  shownFolder_->setSortKey(sortKey);
  shownFolder_->setSorted(true);
  GTree* tree = treeViewer_->getTree();
  if (!tree) return;
  UController* controller = UController::get();
  // The wait cursor is turned on and off here only if it was not on before, so one set by a caller
  // stays.
  const bool waiting = controller && controller->isWaitCursor();
  if (controller && !waiting) controller->setWaitCursor(true);
  shownFolder_->sortChildren(tree);
  if (controller && !waiting) controller->setWaitCursor(false);
}

void GFolderViewer::follow() {
  GTreeEntry* folder = getFolder();
  if (folder == shownFolder_) return;
  // The edit ends while shownFolder_ is still the old folder, because endCellEdit() looks up the
  // edited row in it.
  endCellEdit();
  GTreeSelection* selection = getSelection();
  const bool notifying = selection->isNotifying();
  // Emptied without a notice; dependants hear of the whole change through changed() at the end.
  selection->setNotifying(false);
  selection->removeAll();
  selection->setNotifying(notifying);
  current_ = nullptr;
  editColumn_ = 0;
  pendingEditRow_ = -1;
  shownFolder_ = folder;
  current_ = entryAtRow(0);
  if (columns_ && shownFolder_ && getInformer()) {
    // The columns may depend on the folder, so the informer gets the folder's data object, or the
    // entry itself when it has none. If it declines, the sort key is not applied.
    CmObject* object = shownFolder_->getData() ? shownFolder_->getData() : shownFolder_;
    if (getInformer()->setupColumns(object, columns_, true)) applySortKey(false);
  }
  if (isInShownWindow()) {
    fitSize();
    redrawAll();
  }
  changed(0);
}

void GFolderViewer::beginReload(GTreeEntry* folder) {
  // Runs while the old entries still exist and turns them into things that outlast the reload: the
  // informer's saved selection, and a key for the current entry or, when the key is 0, its row
  // number.
  PendingReload& pending = pendingReload();
  GTreeSelection* selection = getSelection();
  pending.selection.removeAll();
  if (!selection->isEmpty() && getInformer()) getInformer()->saveSelection(selection, pending.selection);
  selection->removeAll();
  endCellEdit();
  pending.folder = folder;
  pending.key = current_ && getInformer() ? getInformer()->getEntryKey(current_) : 0;
  pending.index = pending.key == 0 ? rowIndexOf(current_) : -1;
  // The reload may replace the entries inside the folder, so current_ is forgotten once its key or
  // row has been taken.
  if (current_ && folder->isOrContains(current_) && current_ != folder) current_ = nullptr;
}

void GFolderViewer::endReload(int32_t hint) {
  PendingReload& pending = pendingReload();
  // The record is for a folder this viewer does not show, so there is nothing to restore; the tree
  // viewer's dependants are told and the record is closed.
  if (pending.folder != shownFolder_) {
    if (treeViewer_) treeViewer_->changed(0);
    pending.folder = nullptr;
    pending.selection.removeAll();
    return;
  }
  GTreeSelection* selection = getSelection();
  selection->removeAll();
  if (isInShownWindow()) fitSize();
  GTreeInformer* informer = getInformer();
  current_ = nullptr;
  // The key decides when there is one, and the row number is not tried if the key is no longer
  // found. Without a key the same row is taken, which may now hold another entry.
  if (pending.key != 0 && informer) current_ = informer->findEntryByKey(shownFolder_, pending.key);
  if (!current_ && pending.key == 0) current_ = entryAtRow(pending.index);
  if (!pending.selection.isEmpty() && informer) informer->restoreSelection(selection, shownFolder_, pending.selection);
  if (current_ && selection->isEmpty()) selection->add(current_);
  const int32_t row = rowIndexOf(current_);
  if (row >= 0 && isInShownWindow()) scrollRectVisible(URect(0, rowTop(row), 1, rowTop(row) + kRowHeight));
  if (hint & GTreeInformer::kRedrawHint) redrawAll();
  pending.folder = nullptr;
  pending.selection.removeAll();
}

void GFolderViewer::update(CmObject* sender, int32_t hint) {
  if (!sender) return;
  if (editControlChanged(sender, hint, (options_ & kMoving) != 0)) return;
  if (sender == treeViewer_) {
    follow();
    return;
  }
  if (sender == getSelection()) {
    if (getInformer()) getInformer()->selectionChanged(this);
    changed(0);
    return;
  }
  if (sender == columns_) {
    // Sorting reorders the folder's own children, which the tree viewer may show too, hence its
    // repaint below. Other column changes can affect widths, so the size is fitted again.
    if (columns_->hasFlag(UColumnList::kSortChanging) && shownFolder_) {
      if (columns_->hasFlag(UColumnList::kSortToggled)) {
        shownFolder_->setSortKey(int16_t(-shownFolder_->getSortKey()));
        shownFolder_->reverseOrder();
      } else {
        applySortKey(true);
      }
      if (treeViewer_) treeViewer_->updateVisible();
    } else if (isInShownWindow()) {
      fitSize();
    }
    redrawAll();
    return;
  }
  GTree* tree = treeViewer_ ? treeViewer_->getTree() : nullptr;
  if (tree && sender == tree) {
    // The tree has changed, so the kept pointers are checked: the shown folder must still be under
    // the root, and the current entry, edited entry and selected entries must be its children.
    // What fails is dropped before follow() looks for a new folder.
    GTreeEntry* root = tree->getRoot();
    if (shownFolder_ && (!root || !root->isOrContains(shownFolder_))) {
      shownFolder_ = nullptr;
      current_ = nullptr;
      getSelection()->removeAll();
    }
    if (current_ && (!shownFolder_ || current_->getParentEntry() != shownFolder_)) current_ = nullptr;
    if (editEntry_ && (!shownFolder_ || editEntry_->getParentEntry() != shownFolder_)) endCellEdit();
    std::unique_ptr<CmIterator> it(getSelection()->newEntryIterator());
    bool missing = false;
    while (it && !it->isDone() && !missing)
      missing = static_cast<GTreeEntry*>(it->next())->getParentEntry() != shownFolder_;
    if (missing) getSelection()->removeAll();
    follow();
    if (isInShownWindow()) {
      fitSize();
      redrawAll();
    }
    return;
  }
  auto* entry = dynamic_cast<GTreeEntry*>(sender);
  if (!entry) {
    CmObject::update(sender, hint);
    return;
  }
  // A notice with kReloading comes before the entries are exchanged, so it starts the record if
  // the shown folder is this entry or lies under it.
  if (entry->hasFlag(GTreeEntry::kReloading)) {
    if (shownFolder_ && entry->isOrContains(shownFolder_)) beginReload(shownFolder_);
    return;
  }
  // Tested before the entry is compared with the shown folder, since the next notice without
  // kReloading closes an open reload, whichever entry sent it.
  if (pendingReload().folder) {
    endReload(hint);
    return;
  }
  if (entry == shownFolder_) {
    if (hint & GTreeInformer::kReloadHint) {
      getSelection()->removeAll();
      current_ = nullptr;
    }
    if (isInShownWindow()) fitSize();
    if (hint & GTreeInformer::kRedrawHint) redrawAll();
    return;
  }
  const int32_t row = rowIndexOf(entry);
  if (row < 0) return;
  if (entry->isLoaded() && (hint & GTreeInformer::kReloadHint) && isInShownWindow()) fitSize();
  if (!(hint & GTreeInformer::kRedrawHint)) return;
  // A moved or reloaded entry can affect other rows too; a plain change needs its own row alone.
  if (entry->hasFlag(GTreeEntry::kMoved) || (entry->isLoaded() && (hint & GTreeInformer::kReloadHint)))
    redrawAll();
  else
    redrawRow(row);
}

// ---- editing

bool GFolderViewer::cellRect(int32_t index, int32_t column, URect& out) {
  GTreeEntry* entry = entryAtRow(index);
  if (!entry) return false;
  const int32_t top = rowTop(index);
  // These values stay when there are no columns, so the cell spans the row. A column that is not
  // visible has no cell.
  int32_t left = 0, right = getWidth();
  if (columns_ && columns_->getVisibleColumnCount() > 0 && !columns_->getColumnRangeByNumber(column, left, right))
    return false;
  if (column == nameColumn() || column < 0) left += leftMargin_ + iconWidth(entry) + 3;
  out.set(left, top, right, top + kRowHeight);
  return true;
}

bool GFolderViewer::beginCellEdit(GTreeEntry* entry, int32_t column, int mode) {
  GTreeInformer* informer = getInformer();
  const int32_t row = rowIndexOf(entry);
  URect cell;
  if (!informer || row < 0 || !cellRect(row, column, cell)) return false;
  // Noted before the informer can refuse, so this column stays the one that the arrow keys and
  // Return go on from.
  editEntry_ = entry;
  editColumn_ = column;
  if (informer->getOptions() & GTreeInformer::kNoOpen) return false;
  // mode is 0 for a click or Return, 1 for a double click and 2 when moving on from another cell;
  // the informer decides whether an edit opens.
  editOpen_ = informer->beginEdit(entry, cell, column, this, mode);
  if (editOpen_) redrawRow(row);
  return editOpen_;
}

void GFolderViewer::endCellEdit() {
  if (editControl_) setEditControl(nullptr);
  if (!editOpen_) return;
  // Cleared before the informer is called, so a call to this method from there returns early.
  editOpen_ = false;
  if (getInformer() && editEntry_) getInformer()->endEdit(editEntry_, editColumn_, nullptr, nullptr);
  redrawRow(rowIndexOf(editEntry_));
}

bool GFolderViewer::editOrRename(GTreeEntry* entry, int32_t column, int mode) {
  GTreeInformer* informer = getInformer();
  if (!informer || (informer->getOptions() & GTreeInformer::kNoOpen)) return false;
  if (beginCellEdit(entry, column, mode)) return true;
  // Renaming is the fallback for the name cell when no cell edit opens; a negative column counts
  // as the name cell.
  const bool nameCell = column == nameColumn() || column < 0;
  return nameCell && !(informer->getOptions() & GTreeInformer::kNoRename) && beginRename(entry);
}

bool GFolderViewer::editNextCell(int direction) {
  if (!current_) return false;
  const int32_t rows = countRows(), columns = columnCount();
  const int32_t startRow = rowIndexOf(current_);
  if (rows <= 0 || startRow < 0) return false;
  int32_t startColumn = 0;
  // A position is the place among the visible columns, while editColumn_ is a column number. If
  // that column is not visible, the walk starts at position 0.
  for (int32_t i = 0; i < columns; ++i)
    if (columnAt(i) == editColumn_) startColumn = i;
  if (direction == kPageUp || direction == kPageDown) return false;
  int32_t row = startRow, column = startColumn;
  // Moves from cell to cell until one opens, wrapping at the ends. With 3 rows and 2 columns, the
  // next cell after row 2, position 1 is row 0, position 0. Coming back to the starting cell ends
  // the walk when nothing can be edited.
  for (int32_t steps = 0; steps < rows * columns; ++steps) {
    switch (direction) {
      case kPreviousCell:
        if (--column < 0) {
          column = columns - 1;
          row = row == 0 ? rows - 1 : row - 1;
        }
        break;
      case kNextCell:
        if (++column >= columns) {
          column = 0;
          row = row + 1 >= rows ? 0 : row + 1;
        }
        break;
      case kRowUp:
        row = row == 0 ? rows - 1 : row - 1;
        break;
      default:
        row = row + 1 >= rows ? 0 : row + 1;
        break;
    }
    if (row == startRow && column == startColumn) return false;
    selectRow(row, true);
    int32_t left = 0, right = 0;
    if (columns_ && columns_->getColumnRange(column, left, right) && isInShownWindow() &&
        !scrollRectVisible(URect(left, rowTop(row), right, rowTop(row) + kRowHeight))) {
      // Already visible, or no scroll view: the walk goes on.
    }
    if (editOrRename(current_, columnAt(column), 2)) return true;
  }
  return false;
}

void GFolderViewer::moveEditColumn(bool left) {
  // Moves the edit column without opening a cell. With 3 columns, going left from position 0 ends
  // at position 2 of the row above, or of the same row if it is the first.
  if (editOpen_ || !columns_ || !current_) return;
  const int32_t columns = columnCount();
  int32_t position = 0;
  for (int32_t i = 0; i < columns; ++i)
    if (columnAt(i) == editColumn_) position = i;
  const int32_t row = rowIndexOf(current_);
  if (left && --position < 0) {
    position = columns - 1;
    if (row > 0) selectRow(row - 1, true);
  } else if (!left && ++position >= columns) {
    position = 0;
    if (row + 1 < countRows()) selectRow(row + 1, true);
  }
  editColumn_ = columnAt(position);
  redrawRow(rowIndexOf(current_));
}

void GFolderViewer::activateCurrent() {
  if (!current_) return;
  if (!editOpen_ && !editControl_) editOrRename(current_, editColumn_ < 0 && columns_ ? columnAt(0) : editColumn_, 0);
  // Runs whether or not an edit has opened. current_ is tested again because starting an edit
  // calls out to the informer.
  if (current_ && current_->hasFlag(GTreeEntry::kFolder)) openFolder(current_);
}

void GFolderViewer::openFolder(GTreeEntry* entry) {
  if (!treeViewer_ || !entry) return;
  // Selecting it in the tree viewer expands its ancestors and makes it the current folder.
  treeViewer_->selectEntry(entry, false, true);
}

// ---- input

bool GFolderViewer::onKeyDown(const UKeyCode& key) {
  const bool shift = (key.modifiers & UKeyCode::kShift) != 0;
  // While an edit is open, these keys carry it to another cell; a key without a direction goes on
  // to the normal handling below.
  if (editOpen_) {
    int direction = -1;
    switch (key.keyCode) {
      case kTabKey:
        direction = shift ? kPreviousCell : kNextCell;
        break;
      case kUpKey:
        direction = kRowUp;
        break;
      case kDownKey:
        direction = kRowDown;
        break;
      case kPageUpKey:
        direction = kPageUp;
        break;
      case kPageDownKey:
        direction = kPageDown;
        break;
      default:
        break;
    }
    if (direction >= 0) {
      // Stays set while the old edit closes and the next one opens, as update() passes it on to
      // editControlChanged().
      options_ |= kMoving;
      endCellEdit();
      editNextCell(direction);
      options_ &= ~kMoving;
      return true;
    }
  }
  // With no current entry row is -1, so Down selects the first row and Up does nothing.
  const int32_t row = rowIndexOf(current_);
  switch (key.keyCode) {
    case kTabKey:
      return false;
    case kReturnKey:
      activateCurrent();
      return true;
    case kLeftKey:
    case kRightKey:
      moveEditColumn(key.keyCode == kLeftKey);
      return true;
    case kUpKey:
      if (row > 0) selectRow(row - 1, true);
      return true;
    case kDownKey:
      if (row + 1 < countRows()) selectRow(row + 1, true);
      return true;
    default:
      return GTreeViewerBase::onKeyDown(key);
  }
}

bool GFolderViewer::handleSelectClick(const UPoint& point) {
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  // True means the press is finished; false means a plain selection was made and onMouseDown() may
  // go on to edit, rename or open.
  if (!rowAtPoint(point, entry, index)) return true;
  UController* controller = UController::get();
  const int modifiers = controller ? controller->getModifiers() : 0;
  // Shift acts like Ctrl and switches the one row; no range is selected. Without kMultiSelect both
  // give a plain selection.
  if ((modifiers & (UKeyCode::kShift | UKeyCode::kCtrl)) && (options_ & kMultiSelect)) {
    if (getSelection()->contains(entry))
      removeRowFromSelection(index);
    else
      addRowToSelection(index, false);
    current_ = entry;
    return true;
  }
  selectRow(index, false);
  return false;
}

bool GFolderViewer::onMouseDown(const UPoint& point) {
  // A press inside the edit control must not end the edit.
  if (editControl_ && editControl_->getFrameRect().containsPoint(point)) return true;
  endCellEdit();
  UController* controller = UController::get();
  const int modifiers = controller ? controller->getModifiers() : 0;
  if (modifiers & (UKeyCode::kShift | UKeyCode::kCtrl)) {
    handleSelectClick(point);
    return true;
  }
  // A press after a cell edit on another row only ends that edit.
  if (getSelection()->getCount() == 1 && pendingEditRow_ != -1) {
    std::unique_ptr<CmIterator> it(getSelection()->newEntryIterator());
    const int32_t selectedRow = it && !it->isDone() ? rowIndexOf(static_cast<GTreeEntry*>(it->next())) : -1;
    const bool elsewhere = selectedRow != pendingEditRow_;
    pendingEditRow_ = -1;
    if (elsewhere) return true;
  }
  GTreeInformer* informer = getInformer();
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  URect label;
  if (!informer || !rowAtPoint(point, entry, index) || !getRowRect(index, label)) return true;
  const int32_t informerOptions = informer->getOptions();
  const bool clickRename = !(informerOptions & GTreeInformer::kNoRename);
  const bool anywhere = (options_ & GTreeViewer::kDragAnywhere) != 0;
  // The part that starts a drag: the whole label, or just the icon when a press on the title can
  // rename. With a label from 4 to 88 and an icon of 20 it runs from 4 to 24.
  URect handle(label);
  if (clickRename) handle.right = handle.left + iconWidth(entry);
  const bool inHandle = handle.containsPoint(point) || anywhere;
  const bool wasSelected = getSelection()->contains(entry);
  if (entry->hasFlag(GTreeEntry::kMovable) && !(informerOptions & GTreeInformer::kNoMoves) && inHandle) {
    // The drag carries the selection, so an unselected row is selected first, while a selected one
    // keeps the others with it. If no drag follows, the press goes on as a click.
    if (!wasSelected) addRowToSelection(index, true);
    if (controller && controller->waitForDrag()) {
      startDrag();
      return true;
    }
  }
  if (handleSelectClick(point)) return true;
  if ((options_ & GTreeViewer::kDialogDefault) && controller && controller->isDoubleClick()) {
    pressWindowDefault(1);
    return true;
  }
  // If a drag may start anywhere, the first press on a row just selects it; editing or renaming
  // takes a press on a row already selected or, for a cell, a double click.
  const bool mayEdit = !anywhere || wasSelected;
  if (!(informerOptions & GTreeInformer::kNoOpen)) {
    const int32_t column = columnUnder(point.x);
    const bool twice =
        ((column == nameColumn() && inHandle) || anywhere) && controller && controller->isDoubleClick();
    GTreeEntry* parent = entry->getParentEntry();
    if (parent && parent->isLoaded()) {
      // Selecting has sent notices that may have changed the children, so the entry is fetched
      // again from its row.
      entry = entryAtRow(index);
      if (!entry) return true;
    }
    if (entry->getData() && (mayEdit || twice) && beginCellEdit(entry, column, twice ? 1 : 0)) {
      pendingEditRow_ = index;
      return true;
    }
  }
  if (clickRename && !inHandle && mayEdit && label.containsPoint(point) && beginRename(entry)) return true;
  if (entry->hasFlag(GTreeEntry::kFolder) && controller && controller->isDoubleClick()) openFolder(entry);
  return true;
}

int GFolderViewer::notify(FMessage& message) {
  if (message.isName("Interpret")) {
    CmObject* object = message.getObject("Action");
    auto* action = object && object->isKindOf("GAction") ? static_cast<GAction*>(object) : nullptr;
    if (action && cmNameEquals(action->getCategory().text(), "Edit") &&
        cmNameEquals(action->getName().text(), "Select All"))
      return selectAll();
  }
  return GTreeViewerBase::notify(message);
}

// ---- drag and drop

CmIterator* GFolderViewer::newDraggedIterator() { return getSelection()->newEntryIterator(); }

bool GFolderViewer::accepts(GTreeEntry* target, CmContainer& objects) {
  GTreeInformer* informer = getInformer();
  if (!target || !informer) return false;
  if (!target->isFolder() && !target->getData()) return false;
  CmObject* targetObject = target->getData() ? target->getData() : target;
  // Without an object, canDrop() is asked about the target alone. After that one acceptable object
  // is enough, and an empty package is refused.
  if (!informer->canDrop(nullptr, targetObject)) return false;
  std::unique_ptr<CmIterator> it(objects.newIterator());
  while (it && !it->isDone())
    if (informer->canDrop(it->next(), targetObject)) return true;
  return false;
}

GTreeEntry* GFolderViewer::getDropTarget(const UPoint& point, UDragPack* pack) {
  GTreeInformer* informer = getInformer();
  GTree* tree = treeViewer_ ? treeViewer_->getTree() : nullptr;
  if (!informer || !tree || !pack) return nullptr;
  CmLinkedList objects;
  collectDragged(pack, objects);
  GTreeEntry* target = nullptr;
  int32_t index = -1;
  GTreeEntry* entry = nullptr;
  if (rowAtPoint(point, entry, index) && entry->isFolder() && accepts(entry, objects)) target = entry;
  // A row that is no folder or refuses the objects gives way to the folder shown, so a drop on
  // empty space goes into that folder.
  if (!target || target == tree->getRoot()) target = getFolder();
  if (target && !accepts(target, objects)) target = nullptr;
  return target;
}

void GFolderViewer::clearDropTarget() {
  GTreeInformer* informer = getInformer();
  if (!informer || !informer->getDropTarget()) return;
  // The row is looked up while the informer still names the target. The tree viewer shares this
  // informer, so the target may have no row here, and then nothing is repainted.
  redrawRow(rowIndexOf(informer->getDropTarget()));
  informer->setDropTarget(nullptr);
}

bool GFolderViewer::acceptDrag(const UPoint& point, CmObject* package) { return dragOver(point, package); }

bool GFolderViewer::dragOver(const UPoint& point, CmObject* package) {
  auto* pack = dynamic_cast<UDragPack*>(package);
  GTreeInformer* informer = getInformer();
  if (!pack || !informer) return false;
  GTreeEntry* target = getDropTarget(point, pack);
  if (target != informer->getDropTarget()) {
    clearDropTarget();
    informer->setDropTarget(target);
    redrawRow(rowIndexOf(target));
  }
  return target != nullptr;
}

bool GFolderViewer::dragLeave(const UPoint& point, CmObject* package) {
  GTreeViewerBase::dragLeave(point, package);
  clearDropTarget();
  return true;
}

int GFolderViewer::drop(const UPoint& point, CmObject* package) {
  auto* pack = dynamic_cast<UDragPack*>(package);
  GTreeInformer* informer = getInformer();
  GTree* tree = treeViewer_ ? treeViewer_->getTree() : nullptr;
  if (!pack || !informer || !tree) return UDragPack::kNotDropped;
  GTreeEntry* target = getDropTarget(point, pack);
  clearDropTarget();
  if (!target) return UDragPack::kNotDropped;
  CmLinkedList objects;
  collectDragged(pack, objects);
  if (!pack->isSourceView(this)) {
    // Entries and selections stay where they are: only the objects come in.
    CmLinkedList outside;
    std::unique_ptr<CmIterator> it(objects.newIterator());
    while (it && !it->isDone()) {
      CmObject* object = it->next();
      if (!dynamic_cast<GTreeEntry*>(object) && !dynamic_cast<GSelection*>(object)) outside.add(object);
    }
    return treeViewer_->insertObjects(outside, target) ? UDragPack::kCopied : UDragPack::kNotDropped;
  }
  CmLinkedList entries;
  std::unique_ptr<CmIterator> it(objects.newIterator());
  while (it && !it->isDone()) {
    auto* entry = static_cast<GTreeEntry*>(it->next());
    // An entry without a parent, or one the tree refuses to move, is left out, and the rest still
    // move.
    if (entry->getParentEntry() && tree->canMoveEntry(entry, target)) entries.add(entry);
  }
  if (entries.isEmpty()) return UDragPack::kNotDropped;
  // An informer may carry out the drop itself; the commands below are then not made.
  if (informer->acceptDrop(entries, target)) return UDragPack::kMoved;
  // One macro holds the moves, so the command processor gets them as a single step.
  auto* macro = new GTreeMacroCommand(tree);
  std::unique_ptr<CmIterator> moves(entries.newIterator());
  while (moves && !moves->isDone())
    macro->add(CmRef<GTreeCommand>::adopt(
        new GTreeMoveCommand(tree, static_cast<GTreeEntry*>(moves->next()), target)));
  const bool done = macro->perform(translateText("Move"), treeViewer_->commandProcessor());
  macro->release();
  return done ? UDragPack::kMoved : UDragPack::kNotDropped;
}

bool GFolderViewer::attachedToWindow(UView* parent) {
  const bool result = GTreeViewerBase::attachedToWindow(parent);
  fitSize();
  return result;
}

// ---- drawing

int32_t GFolderViewer::drawLabel(UDrawPort& port, int32_t x, int32_t top, GTreeEntry* entry, bool fill) {
  // Returns icon plus title width without the added space; drawRow() places the focus frame and
  // the space for the informer from it.
  GTreeInformer* informer = getInformer();
  GTreeLook& look = informer->getLook();
  const int32_t icon = iconWidth(entry);
  const int32_t title = std::max(titleWidth(entry), 0);
  const bool selected = getSelection()->contains(entry);
  const bool target = informer->getDropTarget() == entry;
  if (selected || target) {
    GTreeInformer::setHighlightedDrawing(true);
    // fill is off when drawRow() has already painted the row; a drop target is painted in either
    // case, on top of that.
    if (fill || target) {
      port.setBrush(UBrush(target ? look.dropTargetColor : look.selectionColor));
      port.fillRect(URect(x + icon, top, x + icon + title + 5, top + kRowHeight));
    }
  }
  if (icon > 0) {
    const UColor frame = look.lineColor;
    port.setBrush(UBrush(look.folderFillColor));
    port.fillRect(URect(x + 3, top + 3, x + 17, top + 14));
    port.setPen(UPen(frame));
    port.frameRect(URect(x + 3, top + 3, x + 17, top + 14));
  }
  if (const char* text = treeViewer_->getTree()->getEntryName(entry)) {
    port.setFont(informer->getFont());
    port.drawStringInRect(text, URect(x + icon + 2, top, x + icon + title + 4, top + kRowHeight), 1, 0);
  }
  // The switch is static, so left on it would affect drawing outside this label.
  GTreeInformer::setHighlightedDrawing(false);
  return icon + title;
}

void GFolderViewer::drawRow(UDrawPort& port, GTreeEntry* entry, int32_t top, int32_t right, bool plain) {
  GTreeInformer* informer = getInformer();
  GTreeLook& look = informer->getLook();
  port.setClipRect(URect(0, top, right, top + kRowHeight));
  const int32_t index = rowAt(top);
  const bool wholeRow = !plain && (getViewerFlags() & kFillSelectedRows) && getSelection()->contains(entry);
  if (wholeRow) {
    port.setBrush(UBrush(look.selectionColor));
    port.fillRect(URect(0, top, getWidth(), top + kRowHeight));
    GTreeInformer::setHighlightedDrawing(true);
  }
  if (columns_ && columns_->getVisibleColumnCount() > 1) {
    for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
      int32_t left = 0, cellRight = 0;
      if (!columns_->getColumnRange(i, left, cellRight)) continue;
      const int32_t number = columns_->getVisibleColumnNumber(i);
      // One unit short of the column's end, so neighbouring cells stay apart: a column from 50 to
      // 120 gives a cell from 50 to 119.
      const URect cell(left, top, cellRight - 1, top + kRowHeight);
      port.setClipRect(URect(cell.left, cell.top, std::min(cell.right, right), cell.bottom));
      if (number == nameColumn()) {
        const URect offered(cell.left + leftMargin_ + iconWidth(entry) + 3, top, cell.right, cell.bottom);
        // The informer may draw the name cell itself if the entry has data; otherwise the usual
        // label appears.
        if (!(entry->getData() && informer->drawCell(entry, port, offered, number, index)))
          drawLabel(port, cell.left + leftMargin_, top, entry, !wholeRow);
      } else {
        informer->drawCell(entry, port, cell, number, index);
      }
      if (entry == current_ && number == editColumn_ && hasFocus()) {
        port.setPen(UPen(look.focusColor));
        port.frameRect(cell);
      }
      if (cellRight >= right) break;
    }
  } else {
    const int32_t width = drawLabel(port, leftMargin_, top, entry, !wholeRow);
    if (entry == current_ && hasFocus()) {
      port.setPen(UPen(look.focusColor));
      port.frameRect(URect(leftMargin_, top, leftMargin_ + width + 4, top + kRowHeight));
    }
    // Without several columns the informer may use the space behind the label; column -1 tells it
    // that this is no numbered column.
    informer->drawCell(entry, port, URect(leftMargin_ + width + 11, top, right, top + kRowHeight), -1, index);
  }
  GTreeInformer::setHighlightedDrawing(false);
}

bool GFolderViewer::draw(const URect& updateRect) {
  GTreeInformer* informer = getInformer();
  // drawRow() and drawLabel() use the informer, tree viewer and tree without testing them, so this
  // test has to stay ahead of them.
  if (!informer || !treeViewer_ || !treeViewer_->getTree()) return true;
  UDrawPort port(this);
  port.setBrush(informer->getBackgroundBrush());
  port.fillRect(updateRect);
  const int32_t right = std::min(updateRect.right, getWidth());
  int32_t top = 0;
  for (int32_t i = 0, rows = countRows(); i < rows; ++i, top += kRowHeight) {
    // Rows come in order, so the first one below the part to repaint ends the loop. With rows 16
    // high, say, and a part from 20 to 40, rows 1 and 2 are drawn.
    if (top >= updateRect.bottom) break;
    if (top + kRowHeight <= updateRect.top) continue;
    drawRow(port, entryAtRow(i), top, right, false);
  }
  return true;
}

// ---------------------------------------------------------------- GFolderTitleView

GFolderTitleView::GFolderTitleView(const URect& frame, GFolderViewer* viewer) : UView(frame, nullptr), viewer_(viewer) {
  if (viewer_) {
    viewer_->addRef();
    viewer_->addDependent(this);
  }
  // Reads the path at once, since the viewer sends its next notice when something changes.
  refresh();
}

GFolderTitleView::~GFolderTitleView() {
  if (viewer_) {
    viewer_->removeDependent(this);
    viewer_->release();
  }
}

void GFolderTitleView::refresh() {
  GTreeViewer* treeViewer = viewer_ ? viewer_->getTreeViewer() : nullptr;
  GTreeEntry* folder = treeViewer ? treeViewer->getCurrentFolder() : nullptr;
  GTree* tree = treeViewer ? treeViewer->getTree() : nullptr;
  if (!folder || !tree) return;
  CmText path;
  tree->getEntryPath(folder, path, '\\');
  // The view's name holds the bare path; getTitle() puts the translated prefix before it.
  setName(path.text());
  if (isInShownWindow()) invalidateRect(URect(0, 0, getWidth() + 50, getHeight()));
}

void GFolderTitleView::getTitle(CmTextBase& out) const {
  out.assign(translateText("Viewing: "));
  out.append(getName().text());
}

void GFolderTitleView::update(CmObject* sender, int32_t hint) {
  if (sender && sender == viewer_) {
    refresh();
    return;
  }
  CmObject::update(sender, hint);
}

void GFolderTitleView::resetBounds() {
  UView::resetBounds();
  const URect& frame = getFrameRect();
  setBounds(URect(2, 2, frame.getWidth() - 1, frame.getHeight() - 2));
}

bool GFolderTitleView::draw(const URect& /*updateRect*/) {
  UScheme* scheme = getScheme();
  if (!scheme) return true;
  UDrawPort port(this);
  const URect& bounds = getBounds();
  // One unit further in than the bounds, and the fill below one more, so the edge of the drawn
  // element stays visible: bounds from 2 to 199 give 3 to 198 and then 4 to 197.
  const URect inset(bounds.left + 1, bounds.top + 1, bounds.right - 1, bounds.bottom - 1);
  scheme->drawStandardElement(port, inset, 3, nullptr);
  port.setBrush(scheme->getBrush(0));
  port.fillRect(URect(inset.left + 1, inset.top + 1, inset.right - 1, inset.bottom - 1));
  CmText title;
  getTitle(title);
  // A copy, so the black colour does not reach the scheme's own font.
  UFont font(scheme->getFont(1));
  font.setColor(UColor(0, 0, 0));
  port.setFont(font);
  port.drawStringInRect(title.text(), inset, 1, scheme->getMetric(0));
  return true;
}

// ---------------------------------------------------------------- GFolderView

GFolderView::GFolderView(const URect& frame, GTreeViewer* treeViewer, uint32_t scrollFlags)
    : GTreeViewBase(frame, scrollFlags), scrollFlags_(scrollFlags) {
  auto* viewer = new GFolderViewer(URect(0, 0, frame.getWidth(), frame.getHeight()), treeViewer);
  // The reference from new goes to the content view, which keeps viewer alive for the lines below.
  setContentView(CmRef<UView>::adopt(viewer));
  if ((scrollFlags & kHasHeader) && viewer->getColumnList()) {
    showBars(kHeaderScrolls, 0);
    // The header works on the viewer's own column list, so changes made there reach
    // GFolderViewer::update(). Without a column list there is no header.
    setHeaderView(CmRef<UView>::adopt(
        new UColumnView(URect(0, 0, getWidth(), getHeaderHeight()), viewer->getColumnList(), viewer)));
  }
}

GFolderView::GFolderView(const GFolderView& other)
    : GFolderView(other.getFrameRect(), other.getFolderViewer() ? other.getFolderViewer()->getTreeViewer() : nullptr,
                  other.scrollFlags_) {}

GFolderViewer* GFolderView::getFolderViewer() const { return dynamic_cast<GFolderViewer*>(getContentView()); }

void GFolderView::resizeSubViews(const URect& oldBounds) {
  UScrollView::resizeSubViews(oldBounds);
  GFolderViewer* viewer = getFolderViewer();
  // Comes after the scroll view has laid out its parts, since fitSize() fills the size the parent
  // has by then.
  if (viewer && isInShownWindow()) viewer->fitSize();
}

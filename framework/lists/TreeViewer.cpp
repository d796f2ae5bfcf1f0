#include "framework/lists/TreeViewer.h"

#include <algorithm>
#include <memory>

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeIterator.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(GTreeViewer, GTreeViewerBase, 0);

namespace {

constexpr uint32_t kChildRowFlags = 33;  // children filtered by the informer
constexpr uint32_t kChildFolderFlags = 35;

// Rounds down to an even y.
int32_t evenRowY(int32_t y) { return y & ~1; }

// Both end points are drawn.
void drawTreeLine(UDrawPort& port, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  port.moveTo(UPoint(x0, y0));
  port.lineTo(UPoint(x1, y1));
}

}  // namespace

GTreeViewer::GTreeViewer(const URect& frame, GTreeInformer* informer, int32_t creationFlags)
    : GTreeViewerBase(frame, informer), options_(creationFlags ^ kShowLeaves) {
  setFocusable(true);
  if ((options_ & kColumnLines) && (options_ & kRowLines)) setMargins(0, 0);
  if (GTree* tree = getTree()) {
    tree->addDependent(this);
    if (options_ & kAllExpanded)
      tree->expandAll(true);
    else
      tree->setExpanded(tree->getRoot(), true);
  }
}

GTreeViewer::~GTreeViewer() {
  if (GTree* tree = getTree()) tree->removeDependent(this);
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
  }
}

GTree* GTreeViewer::getTree() const { return getInformer() ? getInformer()->getTree() : nullptr; }

bool GTreeViewer::setColumnList(UColumnList* columns) {
  if (columns == columns_) return false;
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
  }
  columns_ = columns;
  if (columns_) {
    columns_->addRef();
    columns_->addDependent(this);
    if (columns_->getColumnCount() > 0) {
      UColumn* first = columns_->getColumn(0);
      first->setFlags(first->getFlags() & ~uint32_t(1));
    }
  }
  if (isInShownWindow()) {
    fitSize(true, false);
    redrawAll();
  }
  return true;
}

GTreeIterator* GTreeViewer::newRowIterator() {
  GTree* tree = getTree();
  if (!tree) return nullptr;
  auto* it = new GTreeIterator(tree, iteratorFlags());
  if ((options_ & kHideRoot) && !it->done() && it->current() == tree->getRoot()) it->next();
  return it;
}

int32_t GTreeViewer::countRows() {
  std::unique_ptr<GTreeIterator> it(newRowIterator());
  int32_t count = 0;
  for (; it && !it->done(); it->next()) ++count;
  return count;
}

bool GTreeViewer::resolveRow(Row& row) {
  if (!row.entry && row.index < 0) return false;
  std::unique_ptr<GTreeIterator> it(newRowIterator());
  for (int32_t i = 0; it && !it->done(); it->next(), ++i) {
    if (row.entry ? it->current() == row.entry : i == row.index) {
      row.index = i;
      row.entry = it->current();
      row.depth = it->depth();
      return true;
    }
  }
  return false;
}

int32_t GTreeViewer::rowIndexOf(GTreeEntry* entry) {
  Row row;
  row.entry = entry;
  return entry && resolveRow(row) ? row.index : -1;
}

int32_t GTreeViewer::nameColumnShift() const {
  if (!columns_ || columns_->getVisibleColumnCount() < 2 || !getInformer()) return 0;
  const int32_t name = getInformer()->getNameColumn();
  int32_t shift = 0;
  for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
    const UColumn* column = columns_->getVisibleColumn(i);
    if (column->getNumber() == name) break;
    shift += column->getWidth();
  }
  return shift;
}

int32_t GTreeViewer::iconWidth(GTreeEntry* entry) {
  if (!entry || (options_ & kNoIcons)) return 0;
  int32_t icon = 0;
  if (entry->getData() && getInformer()) {
    const int answer = getInformer()->getObjectIcon(entry->getData(), false, icon);
    if (answer == 1) return kIconWidth;
    if (answer != 0) return 0;
  }
  if (getInformer() && getInformer()->getEntryIcon(entry, false, icon)) return kIconWidth;
  return entry->hasChildren() || entry->hasFlag(GTreeEntry::kFolder) ? kIconWidth : 0;
}

int32_t GTreeViewer::titleWidth(GTreeEntry* entry) {
  GTree* tree = getTree();
  const char* title = tree && entry ? tree->getEntryName(entry) : nullptr;
  if (!title || !getInformer()) return -1;
  return measureTextWidth(getInformer()->getFont(), title);
}

bool GTreeViewer::getRowRect(Row& row, URect& out) {
  if (!resolveRow(row)) return false;
  const int32_t title = titleWidth(row.entry);
  if (title < 0) return false;
  out.left = depthX(row.depth) + nameColumnShift();
  out.top = rowTop(row.index);
  out.right = out.left + iconWidth(row.entry) + title + 4;
  out.bottom = out.top + kRowHeight;
  return true;
}

bool GTreeViewer::rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index) {
  Row row;
  row.index = rowAt(point.y);
  if (point.y < 0 || !resolveRow(row)) return false;
  entry = row.entry;
  index = row.index;
  return true;
}

URect GTreeViewer::expanderRect(int32_t x, int32_t y) {
  // A 9 x 9 square centred in the 20 x 16 cell at (x, y), moved 24 to the left.
  const int32_t left = x + (kIconWidth - 9) / 2 - 24, top = y + (kRowHeight - 9) / 2;
  return URect(left, top, left + 9, top + 9);
}

bool GTreeViewer::pressExpanderAt(const UPoint& point) {
  if (options_ & kAllExpanded) return false;
  Row row;
  row.index = rowAt(point.y);
  if (point.y < 0 || !resolveRow(row) || row.depth == 0) return false;
  const URect box = expanderRect(depthX(row.depth) + nameColumnShift(), rowTop(row.index));
  if (!box.containsPoint(point) || !row.entry->hasChildren()) return false;
  if (getInformer() && getInformer()->expanderClicked(row.entry)) return true;
  getTree()->setExpanded(row.entry, !row.entry->isExpanded());
  fitSize(true, true);
  redrawAll();
  return true;
}

void GTreeViewer::getNaturalSize(URect& out) {
  int32_t width = 0, rows = 0;
  std::unique_ptr<GTreeIterator> it(newRowIterator());
  for (; it && !it->done(); it->next(), ++rows) {
    GTreeEntry* entry = it->current();
    const int32_t title = titleWidth(entry);
    const int32_t text = title < 0 ? 0 : title + 4;
    width = std::max(width, depthX(it->depth()) + iconWidth(entry) + text);
  }
  // The row count includes a hidden root.
  if (options_ & kHideRoot) ++rows;
  int32_t height = 2 * topMargin_ + rows * kRowHeight;
  if (options_ & kHideRoot) height -= kRowHeight;
  if (columns_ && columns_->getColumnCount() > 1 && getInformer()) {
    if (UColumn* name = columns_->findColumn(getInformer()->getNameColumn()))
      columns_->setWidth(name->getNumber(), width + leftMargin_);
    width = columns_->getTotalVisibleWidth();
  }
  out.set(0, 0, width, height);
}

void GTreeViewer::fitSize(bool natural, bool withHeight) {
  URect size;
  if (!columns_ || natural) {
    getNaturalSize(size);
  } else {
    getSizeRect(size);
    size.right = size.left + columns_->getTotalVisibleWidth();
    if (withHeight) size.bottom = size.top + countRows() * kRowHeight + 2 * topMargin_;
  }
  int32_t width = size.getWidth(), height = size.getHeight();
  UView* parent = getParent();
  if (!parent) return;
  width = std::max(width, parent->getWidth());
  height = std::max(height, parent->getHeight());
  const URect& frame = getFrameRect();
  parent->setSubViewFrame(this, URect(frame.left, frame.top, frame.left + width, frame.top + height),
                          false);
}

int32_t GTreeViewer::countVisibleBelow(GTreeEntry* entry, bool top) {
  if (!entry || !entry->isExpanded()) return 0;
  const bool foldersOnly = !(options_ & kShowLeaves);
  int32_t count = 0;
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
    if (foldersOnly && !child->hasFlag(GTreeEntry::kFolder)) continue;
    if (getInformer() && !getInformer()->isEntryVisible(child)) continue;
    ++count;
    if (child->hasChildren() && (!top || !foldersOnly || child->hasFlag(GTreeEntry::kFolder)))
      count += countVisibleBelow(child, false);
  }
  entry->setCachedCount(int16_t(std::min(count, 0x7FFF)));
  return count;
}

void GTreeViewer::drawFolderGlyph(UDrawPort& port, const UPoint& at, bool open) {
  const int32_t x = at.x, y = at.y;
  const GTreeLook& look = getInformer()->getLook();
  auto shape = [&](std::initializer_list<UPoint> points) {
    UPolygon polygon;
    for (const UPoint& p : points) polygon.addPoint(p);
    port.setBrush(UBrush(look.folderFillColor));
    port.fillPolygon(polygon);
    port.setPenColor(10);
    port.framePolygon(polygon);
  };
  shape({UPoint(x + 3, y + 14), UPoint(x + 17, y + 14), UPoint(x + 17, y + 5), UPoint(x + 8, y + 5),
         UPoint(x + 8, y + 2), UPoint(x + 3, y + 2)});
  if (open) {
    shape({UPoint(x + 3, y + 14), UPoint(x, y + 8), UPoint(x + 14, y + 8), UPoint(x + 17, y + 14)});
    return;
  }
  port.setPen(UPen(UColor(0xFFFF, 0xFFFF, 0xFFFF)));
  port.moveTo(UPoint(x + 17, y + 6));
  port.lineTo(UPoint(x + 4, y + 6));
  port.lineTo(UPoint(x + 4, y + 12));
  port.setPen(UPen(UColor(0, 0, 0)));
  port.moveTo(UPoint(x + 3, y + 13));
  port.lineTo(UPoint(x + 16, y + 13));
  port.lineTo(UPoint(x + 16, y + 6));
}

int32_t GTreeViewer::drawLabel(UDrawPort& port, const URect& cell, GTreeEntry* entry) {
  GTreeInformer* informer = getInformer();
  GTreeLook& look = informer->getLook();
  const int32_t icon = iconWidth(entry);
  const int32_t title = std::max(titleWidth(entry), 0);
  const bool selected = getSelection()->contains(entry);
  const bool target = informer->getDropTarget() == entry;
  int32_t x = cell.left;
  if (selected || target) {
    GTreeInformer::setHighlightedDrawing(true);
    port.setBrush(UBrush(target ? look.dropTargetColor : look.selectionColor));
    port.fillRect(URect(x + icon, cell.top, x + icon + title + 5, cell.top + kRowHeight));
  }
  if (icon > 0) {
    const bool open = entry->hasFlag(GTreeEntry::kViewRoot) && !(options_ & kAllExpanded);
    drawFolderGlyph(port, UPoint(x, cell.top), open);
    x += icon;
  }
  if (const char* text = getTree()->getEntryName(entry)) {
    port.setFont(informer->getFont());
    port.drawStringInRect(text, URect(x + 2, cell.top, x + 2 + title + 2, cell.top + kRowHeight), 1, 0);
  }
  if (entry == current_ && hasFocus()) {
    port.setPen(UPen(look.focusColor));
    port.frameRect(URect(x, cell.top, x + title + 1, cell.top + kRowHeight));
  }
  GTreeInformer::setHighlightedDrawing(false);
  return icon + title;
}

void GTreeViewer::drawRows(UDrawPort& port, const URect& updateRect, int32_t column, int32_t xShift) {
  GTree* tree = getTree();
  GTreeInformer* informer = getInformer();
  const GTreeLook& look = informer->getLook();
  const bool nameColumn = column < 0 || column == informer->getNameColumn();
  const bool foldersOnly = !(options_ & kShowLeaves);
  int32_t y = topMargin_ - ((options_ & kHideRoot) ? kRowHeight : 0);
  GTreeIterator it(tree, iteratorFlags());
  for (int32_t index = (options_ & kHideRoot) ? -1 : 0; !it.done(); it.next(), ++index, y += kRowHeight) {
    if (y >= updateRect.bottom) break;
    GTreeEntry* entry = it.current();
    const int32_t depth = it.depth();
    const bool hiddenRoot = index < 0;
    const int32_t x = depthX(depth) + xShift;
    if (nameColumn) {
      port.setPen(UPen(look.lineColor));
      const int32_t middle = y + kRowHeight / 2;
      if (depth > 0 && !hiddenRoot) drawTreeLine(port, x - ((middle & 1) ? 14 : 15), middle, x - 1, middle);
      if (tree->hasChildren(entry, foldersOnly)) {
        int32_t below = entry->getCachedCount();
        if (below < 0) below = countVisibleBelow(entry, true);
        if (below > 0) {
          const int32_t start = std::max(hiddenRoot ? y : y + kRowHeight, updateRect.top);
          const int32_t end = y + below * kRowHeight + kRowHeight / 2;
          drawTreeLine(port, x + 10, evenRowY(start), x + 10, evenRowY(end));
        }
      }
      if (hiddenRoot) continue;
      if (depth > 0 && !(options_ & kAllExpanded) && entry->hasChildren() && y + kRowHeight > updateRect.top) {
        const URect box = expanderRect(x, y);
        port.setBrush(UBrush(look.expanderFillColor));
        port.fillRect(box);
        port.setPen(UPen(look.lineColor));
        port.frameRect(box);
        drawTreeLine(port, box.left + 2, box.top + 4, box.right - 3, box.top + 4);
        if (!entry->isExpanded()) drawTreeLine(port, box.left + 4, box.top + 2, box.left + 4, box.bottom - 3);
      }
    }
    if (hiddenRoot || y + kRowHeight <= updateRect.top) continue;
    const URect cell(x, y, getWidth(), y + kRowHeight);
    if (nameColumn)
      drawLabel(port, cell, entry);
    else
      informer->drawCell(entry, port, cell, column, index);
  }
}

bool GTreeViewer::draw(const URect& updateRect) {
  GTreeInformer* informer = getInformer();
  if (!informer || !getTree()) return true;
  UDrawPort port(this);
  if (!(options_ & kTransparent)) {
    port.setBrush(informer->getBackgroundBrush());
    port.fillRect(updateRect);
  }
  const GTreeLook& look = informer->getLook();
  if (options_ & kRowLines) {
    port.setPen(UPen(look.gridColor));
    for (int32_t y = rowTop(1); y < updateRect.bottom; y += kRowHeight)
      if (y >= updateRect.top) drawTreeLine(port, updateRect.left, y, updateRect.right, y);
  }
  if (!columns_ || columns_->getVisibleColumnCount() < 2) {
    drawRows(port, updateRect, -1, nameColumnShift());
    return true;
  }
  int32_t left = 0;
  for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
    const UColumn* column = columns_->getVisibleColumn(i);
    const int32_t right = left + column->getWidth();
    if (options_ & kColumnLines) {
      port.setPen(UPen(look.gridColor));
      drawTreeLine(port, right - 1, updateRect.top, right - 1, updateRect.bottom);
    }
    const int32_t clipRight = (options_ & kColumnLines) ? right - 1 : right;
    port.setClipRect(URect(left, updateRect.top, clipRight, updateRect.bottom));
    const bool name = column->getNumber() == informer->getNameColumn();
    drawRows(port, updateRect, column->getNumber(), name ? left : left - leftMargin_);
    left = right;
  }
  return true;
}

void GTreeViewer::redrawAll() {
  if (isInShownWindow()) updateVisible();
}

void GTreeViewer::selectEntry(GTreeEntry* entry, bool collapseOld, bool reveal) {
  GTree* tree = getTree();
  if (!tree || entry == current_) return;
  if (!entry) {
    if (currentFolder_ == current_) currentFolder_ = nullptr;
    current_ = nullptr;
    return;
  }
  if (currentFolder_) currentFolder_->setFlag(GTreeEntry::kViewRoot, false);
  if (collapseOld && !(options_ & kAllExpanded) && current_)
    for (GTreeEntry* up = current_->getParentEntry(); up && up != tree->getRoot(); up = up->getParentEntry())
      tree->setExpanded(up, false);
  current_ = entry;
  GTreeEntry* folder = entry;
  while (folder && !folder->hasFlag(GTreeEntry::kFolder)) folder = folder->getParentEntry();
  currentFolder_ = folder;
  if (folder) tree->setViewRoot(folder, true);
  for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry()) tree->setExpanded(up, true);
  GTreeSelection* selection = getSelection();
  const bool notifying = selection->isNotifying();
  selection->setNotifying(false);
  selection->removeAll();
  selection->add(entry);
  changed(0);
  selection->setNotifying(notifying);
  if (reveal && isInShownWindow()) {
    fitSize(true, true);
    redrawAll();
  }
}

bool GTreeViewer::setRowSelected(int32_t index, bool on) {
  Row row;
  row.index = index;
  if (!resolveRow(row)) return false;
  GTreeSelection* selection = getSelection();
  if (on) {
    selection->removeAll();
    current_ = row.entry;
    return selection->add(row.entry);
  }
  return selection->remove(row.entry);
}

void GTreeViewer::toggleCurrent() {
  GTree* tree = getTree();
  if ((options_ & kAllExpanded) || !current_ || !tree || current_ == tree->getRoot()) return;
  const bool was = current_->isExpanded();
  tree->setExpanded(current_, !was);
  if (current_->isExpanded() != was) {
    fitSize(true, true);
    redrawAll();
  }
}

void GTreeViewer::update(CmObject* sender, int32_t hint) {
  GTree* tree = getTree();
  if (sender && sender == columns_) {
    const uint16_t flags = columns_->getFlags();
    if ((flags & UColumnList::kSortChanging) && tree && tree->getRoot()) {
      const int32_t key = columns_->getSortingColumn() + 1;
      tree->getRoot()->setSortKey(int16_t((flags & UColumnList::kSortDirection) ? ~key : key));
      tree->sortAll();
    } else {
      fitSize(false, false);
    }
    redrawAll();
    return;
  }
  if (sender && sender == tree) {
    if (currentFolder_ && (!tree->getRoot() || !tree->getRoot()->isOrContains(currentFolder_)))
      currentFolder_ = nullptr;
    GTreeSelection* selection = getSelection();
    bool missing = false;
    std::unique_ptr<CmIterator> it(selection->newEntryIterator());
    while (it && !it->isDone() && !missing) {
      auto* entry = static_cast<GTreeEntry*>(it->next());
      missing = !tree->getRoot() || !tree->getRoot()->isOrContains(entry);
    }
    if (missing) selection->removeAll();
    if (current_ && (!tree->getRoot() || !tree->getRoot()->isOrContains(current_))) current_ = nullptr;
    fitSize(true, true);
    redrawAll();
    return;
  }
  CmObject::update(sender, hint);
}

bool GTreeViewer::attachedToWindow(UView* parent) {
  const bool result = GTreeViewerBase::attachedToWindow(parent);
  fitSize(true, true);
  return result;
}

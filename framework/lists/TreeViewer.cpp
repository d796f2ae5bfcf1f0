/*
 * Shows a tree as rows of fixed height, optionally split into columns, and turns keys, mouse
 * presses, drags and edit commands into changes of the selection or the tree. No row table is
 * kept: resolveRow walks a new iterator, so a row index holds only until the tree or its expansion
 * changes. The selection, current_ and currentFolder_ are shared by nearly all methods, and
 * update() prunes them when the tree reports a change. Structural edits go to the informer first,
 * then either straight to the tree or through commands. Edit controls open and close through
 * setEditControl.
 */
#include "framework/lists/TreeViewer.h"

#include <algorithm>
#include <memory>

#include <cstring>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/KeyCode.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/ValueProxy.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/EditController.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/RubberBand.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeCommands.h"
#include "framework/lists/TreeIterator.h"
#include "framework/views/Controller.h"
#include "framework/views/values/ValueKinds.h"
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

// The kShowLeaves bit is inverted on the way in: creationFlags 0 shows leaves and passing the bit
// hides them. The other bits are taken as given. changeOptions does not invert, so there the bit
// means what its name says.
GTreeViewer::GTreeViewer(const URect& frame, GTreeInformer* informer, int32_t creationFlags)
    : GTreeViewerBase(frame, informer), options_(creationFlags ^ kShowLeaves) {
  setFocusable(true);
  if (options_ & kTypeAhead) typeAhead_ = new UKeySelector(this);
  if ((options_ & kColumnLines) && (options_ & kRowLines)) setMargins(0, 0);
  if (GTree* tree = getTree()) {
    // From here on tree changes arrive in update(), which refits the frame and drops entries that
    // are gone.
    tree->addDependent(this);
    if (options_ & kAllExpanded)
      tree->expandAll(true);
    else
      tree->setExpanded(tree->getRoot(), true);
  }
}

// The tree and the column list can live on after the viewer, so it must leave their dependents
// first or they would notify a destroyed object.
GTreeViewer::~GTreeViewer() {
  if (typeAhead_) typeAhead_->release();
  if (GTree* tree = getTree()) tree->removeDependent(this);
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
  }
}

// Null without an informer as well as without a tree, so one test of the result covers both cases
// in the callers.
GTree* GTreeViewer::getTree() const { return getInformer() ? getInformer()->getTree() : nullptr; }

// Shares ownership: the new list is retained, the old one released, and null removes the columns.
// Returns false when the list is already the one in use, which also keeps it from being released
// before it is retained again.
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
      // Clears bit 0 of the flags and keeps the others, so 5 becomes 4. The column is picked by
      // its place in the list, not by its place among the visible ones.
      first->setFlags(first->getFlags() & ~uint32_t(1));
    }
  }
  if (isInShownWindow()) {
    // The natural size is needed here because measuring it also sets the width of the name column
    // in the new list.
    fitSize(true, false);
    redrawAll();
  }
  return true;
}

// The caller owns the iterator, which is null without a tree. With kHideRoot the root is stepped
// over, so index 0 is the first row really shown. Row indexes elsewhere count from this start, and
// a different walk would shift them.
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

// Completes a row from its entry or, if that is null, from its index, and fills in the depth. The
// entry wins when both are set. The walk is linear, and a failure leaves the row as it was, for
// instance for an entry the iterator does not visit or an index past the end.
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

// Gives -1 for null and for an entry that has no row at present, so callers can pass current_
// without testing it.
int32_t GTreeViewer::rowIndexOf(GTreeEntry* entry) {
  Row row;
  row.entry = entry;
  return entry && resolveRow(row) ? row.index : -1;
}

// Sums the visible columns to the left of the name column. With widths 50, 80 and 200 and the name
// in the third, labels move 130 to the right. With fewer than two visible columns there is no
// shift.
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

// The informer is asked about the entry's object first: 1 means an icon, 0 leaves the question
// open, and other answers mean no icon. An open question goes to the entry's own icon and then to
// whether it is a folder or has children. Only the width matters here, so the icon number is
// dropped.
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

// Returns -1 when there is no title to measure, which differs from an empty title of width 0.
// getRowRect fails on -1, while the size and drawing code count it as 0.
int32_t GTreeViewer::titleWidth(GTreeEntry* entry) {
  GTree* tree = getTree();
  const char* title = tree && entry ? tree->getEntryName(entry) : nullptr;
  if (!title || !getInformer()) return -1;
  return measureTextWidth(getInformer()->getFont(), title);
}

// Covers icon and title plus 4, but not the expander, which lies further left. With a left edge of
// 40, an icon of 20 and a title of 50 the right edge is 114. The row is completed on the way, as
// in resolveRow.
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

// Only y is looked at, so a point far right of the title still hits the row. On a miss entry and
// index are not written.
bool GTreeViewer::rowAtPoint(const UPoint& point, GTreeEntry*& entry, int32_t& index) {
  Row row;
  row.index = rowAt(point.y);
  if (point.y < 0 || !resolveRow(row)) return false;
  entry = row.entry;
  index = row.index;
  return true;
}

// For a cell at (40, 32) the left edge is 40 + 5 - 24 = 21 and the top is 32 + 3 = 35, so the box
// spans 21 to 30 and 35 to 44. Drawing and hit testing both use it and must pass the same cell
// origin.
URect GTreeViewer::expanderRect(int32_t x, int32_t y) {
  // A 9 x 9 square centred in the 20 x 16 cell at (x, y), moved 24 to the left.
  const int32_t left = x + (kIconWidth - 9) / 2 - 24, top = y + (kRowHeight - 9) / 2;
  return URect(left, top, left + 9, top + 9);
}

// Measures the title of each shown row, so it costs a full walk. It is not a pure query: with more
// than one column it also sets the name column's width to fit the longest label.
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
  // Takes the hidden root's row off again: 5 shown rows count as 6 above and end as 5 * 16 = 80
  // plus both margins.
  if (options_ & kHideRoot) height -= kRowHeight;
  if (columns_ && columns_->getColumnCount() > 1 && getInformer()) {
    if (UColumn* name = columns_->findColumn(getInformer()->getNameColumn()))
      columns_->setWidth(name->getNumber(), width + leftMargin_);
    // Read after the name column got its new width, otherwise the total would still contain the
    // old one.
    width = columns_->getTotalVisibleWidth();
  }
  out.set(0, 0, width, height);
}

// With natural set, or without columns, the titles are measured again and withHeight has no
// effect. Otherwise the present size is kept, the width follows the columns, and the height is
// recounted only on request, which leaves column widths alone.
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
  // The viewer is at least as large as its parent, so the space below the last row still belongs
  // to it and gets its background, its presses and its drops.
  width = std::max(width, parent->getWidth());
  height = std::max(height, parent->getHeight());
  const URect& frame = getFrameRect();
  parent->setSubViewFrame(this, URect(frame.left, frame.top, frame.left + width, frame.top + height),
                          false);
}

// Counts the shown descendants of an expanded entry and stores the number in the entry and in
// expanded entries below it, so drawRows need not count on each paint. Leaves are skipped in
// folders-only mode, and entries the informer hides are skipped with all below them. A collapsed
// entry yields 0 and its stored count stays as it was.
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
  // Clamped because the store is 16 bits wide: 40000 would wrap to -25536, and drawRows takes a
  // negative count as not counted yet. The returned value is not clamped.
  entry->setCachedCount(int16_t(std::min(count, 0x7FFF)));
  return count;
}

// Draws inside the 20 x 16 cell whose top left corner is given. The body is common to both states;
// open adds a slanted front, closed adds a white inner edge and a black lower right edge. It needs
// an informer for the fill colour.
void GTreeViewer::drawFolderGlyph(UDrawPort& port, const UPoint& at, bool open) {
  const int32_t x = at.x, y = at.y;
  const GTreeLook& look = getInformer()->getLook();
  // Filled first and framed second, so the outline is not painted over by the fill.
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

// Needs an informer and a tree, which draw() has checked. Paints background, icon, title and focus
// frame in this order so that later parts stay on top, and returns the width of icon and title.
int32_t GTreeViewer::drawLabel(UDrawPort& port, const URect& cell, GTreeEntry* entry) {
  GTreeInformer* informer = getInformer();
  GTreeLook& look = informer->getLook();
  const int32_t icon = iconWidth(entry);
  const int32_t title = std::max(titleWidth(entry), 0);
  const bool selected = getSelection()->contains(entry);
  const bool target = informer->getDropTarget() == entry;
  int32_t x = cell.left;
  if (selected || target) {
    // This switch is static, shared by all informers, so it must be turned off again before
    // returning or later cells would be drawn as highlighted.
    GTreeInformer::setHighlightedDrawing(true);
    // An entry that is both selected and the drop target gets the target colour.
    port.setBrush(UBrush(target ? look.dropTargetColor : look.selectionColor));
    port.fillRect(URect(x + icon, cell.top, x + icon + title + 5, cell.top + kRowHeight));
  }
  if (icon > 0) {
    // The open folder marks the tree's view root, not an expanded entry, and it is not used when
    // the whole tree is kept expanded.
    const bool open = entry->hasFlag(GTreeEntry::kViewRoot) && !(options_ & kAllExpanded);
    drawFolderGlyph(port, UPoint(x, cell.top), open);
    x += icon;
  }
  if (const char* text = getTree()->getEntryName(entry)) {
    port.setFont(informer->getFont());
    port.drawStringInRect(text, URect(x + 2, cell.top, x + 2 + title + 2, cell.top + kRowHeight), 1, 0);
  }
  // The frame depends on the focus, which is why showFocus repaints the current row.
  if (entry == current_ && hasFocus()) {
    port.setPen(UPen(look.focusColor));
    port.frameRect(URect(x, cell.top, x + title + 1, cell.top + kRowHeight));
  }
  GTreeInformer::setHighlightedDrawing(false);
  return icon + title;
}

// Paints one column for all rows that meet the update rectangle. A negative column means the plain
// layout without columns and counts as the name column. The walk starts at the root each time, as
// rows above the rectangle may own vertical lines that run into it.
void GTreeViewer::drawRows(UDrawPort& port, const URect& updateRect, int32_t column, int32_t xShift) {
  GTree* tree = getTree();
  GTreeInformer* informer = getInformer();
  const GTreeLook& look = informer->getLook();
  const bool nameColumn = column < 0 || column == informer->getNameColumn();
  const bool foldersOnly = !(options_ & kShowLeaves);
  // A hidden root is still walked, as index -1 one row above the first. With a top margin of 0 it
  // sits at y = -16 and its first child at 0. Its own row is not painted but its vertical line is.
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
      // The connector starts at x - 15, the middle column of the expander box (x + 5 - 24 + 4), or
      // one to the right when the middle y is odd, and ends just before the icon.
      if (depth > 0 && !hiddenRoot) drawTreeLine(port, x - ((middle & 1) ? 14 : 15), middle, x - 1, middle);
      if (tree->hasChildren(entry, foldersOnly)) {
        int32_t below = entry->getCachedCount();
        // The count is made only when the entry has none yet; countVisibleBelow stores it for the
        // next paint.
        if (below < 0) below = countVisibleBelow(entry, true);
        if (below > 0) {
          // The line starts below the row itself, or at the row's own top for the hidden root, and
          // is cut at the upper edge of the update rectangle.
          const int32_t start = std::max(hiddenRoot ? y : y + kRowHeight, updateRect.top);
          // Ends in the middle of the last row counted: with y = 32 and 3 rows below, 32 + 48 + 8
          // = 88, the centre of the row from 80 to 96.
          const int32_t end = y + below * kRowHeight + kRowHeight / 2;
          drawTreeLine(port, x + 10, evenRowY(start), x + 10, evenRowY(end));
        }
      }
      if (hiddenRoot) continue;
      // Entries at depth 0 get no box, and hitExpander applies the same rule. The box comes after
      // the lines so that its fill covers the stretch where they pass behind it.
      if (depth > 0 && !(options_ & kAllExpanded) && entry->hasChildren() && y + kRowHeight > updateRect.top) {
        const URect box = expanderRect(x, y);
        port.setBrush(UBrush(look.expanderFillColor));
        port.fillRect(box);
        port.setPen(UPen(look.lineColor));
        port.frameRect(box);
        // For the box 21 to 30 by 35 to 44 the dash runs from 23 to 27 at y = 39. A collapsed
        // entry adds the stroke from 37 to 41 at x = 25, which makes a plus.
        drawTreeLine(port, box.left + 2, box.top + 4, box.right - 3, box.top + 4);
        if (!entry->isExpanded()) drawTreeLine(port, box.left + 4, box.top + 2, box.left + 4, box.bottom - 3);
      }
    }
    // Rows above the rectangle are dropped only here, after their lines were drawn, since those
    // can reach down into the visible part.
    if (hiddenRoot || y + kRowHeight <= updateRect.top) continue;
    // The cell runs to the right edge of the viewer; with several columns the clip set in draw()
    // keeps the text inside its column.
    const URect cell(x, y, getWidth(), y + kRowHeight);
    if (nameColumn)
      drawLabel(port, cell, entry);
    else
      informer->drawCell(entry, port, cell, column, index);
  }
}

// Paints back to front: background, grid lines, then the rows once per visible column. Without an
// informer or tree nothing is painted and the call still answers true.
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
    // Starts at the top of the second row, so no line is drawn above the first, and goes on below
    // the last row to the end of the update rectangle.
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
    // With column lines the last pixel of the column stays outside the clip, so a long text cannot
    // overwrite the line.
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

// Makes an entry current from program code and opens its ancestors. Nothing happens if it is
// current already. Null only clears the current pointers and leaves the selection untouched.
void GTreeViewer::selectEntry(GTreeEntry* entry, bool collapseOld, bool reveal) {
  GTree* tree = getTree();
  if (!tree || entry == current_) return;
  if (!entry) {
    if (currentFolder_ == current_) currentFolder_ = nullptr;
    current_ = nullptr;
    return;
  }
  if (currentFolder_) currentFolder_->setFlag(GTreeEntry::kViewRoot, false);
  // Must come before the new ancestors are opened. Going from A/B/old to A/C/new closes B and A,
  // and the later loop opens C and A again; the other way round the shared A would end up closed.
  if (collapseOld && !(options_ & kAllExpanded) && current_)
    for (GTreeEntry* up = current_->getParentEntry(); up && up != tree->getRoot(); up = up->getParentEntry())
      tree->setExpanded(up, false);
  current_ = entry;
  // The nearest folder may be the entry itself; if no folder is found up to the top,
  // currentFolder_ becomes null.
  GTreeEntry* folder = entry;
  while (folder && !folder->hasFlag(GTreeEntry::kFolder)) folder = folder->getParentEntry();
  currentFolder_ = folder;
  if (folder) tree->setViewRoot(folder, true);
  for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry()) tree->setExpanded(up, true);
  GTreeSelection* selection = getSelection();
  // Notices are held back while the selection is emptied and refilled, so that no dependent sees
  // it empty. The earlier setting is restored, since a caller may have turned notices off itself.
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

// Sets the selection without repainting or announcing anything. Selecting replaces the whole
// selection and moves current_; deselecting leaves current_ where it is.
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

// The root is left alone, and so is a tree that is kept fully expanded. The state is compared
// afterwards because setExpanded may decline, and then no new layout is needed.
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

// Senders are told apart in a fixed order: the edit control and its value, the column list, the
// tree, then the base class. The overload that takes a rectangle, used in redrawRow, repaints
// instead.
void GTreeViewer::update(CmObject* sender, int32_t hint) {
  GTree* tree = getTree();
  if (editControlChanged(sender, hint, (options_ & kNoEditReset) != 0)) return;
  if (sender && sender == columns_) {
    const uint16_t flags = columns_->getFlags();
    if ((flags & UColumnList::kSortChanging) && tree && tree->getRoot()) {
      // The sign carries the direction: sorting column 2 gives key 3, or ~3 = -4 with
      // kSortDirection set.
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
    // Entries that no longer hang below the root are dropped before anything is measured or drawn
    // from them. One missing entry is enough to empty the whole selection.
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

// Fitted after the base call, because fitSize takes its minimum size from the parent.
bool GTreeViewer::attachedToWindow(UView* parent) {
  const bool result = GTreeViewerBase::attachedToWindow(parent);
  fitSize(true, true);
  return result;
}

// ---------------------------------------------------------------- interaction

namespace {

// Framework key codes.
constexpr uint8_t kKeyReturn = 4, kKeyEscape = 6, kKeyEnd = 9, kKeyHome = 10, kKeyLeft = 11, kKeyUp = 12,
                  kKeyRight = 13, kKeyDown = 14, kKeyPageUp = 15, kKeyPageDown = 16;
constexpr uint8_t kKeyPad0 = 24, kKeyPad9 = 33;

// Keypad keys without Num Lock (no digit typed) stand for the navigation keys printed on them.
uint8_t navigationCode(const UKeyCode& key) {
  static constexpr uint8_t kPadKeys[10] = {0, kKeyEnd, kKeyDown, kKeyPageDown, kKeyLeft, 0, kKeyRight, kKeyHome,
                                           kKeyUp, kKeyPageUp};
  const bool digit = key.character >= '0' && key.character <= '9';
  // A typed digit means the key is used for numbers, so its code stays as it is.
  if (key.keyCode < kKeyPad0 || key.keyCode > kKeyPad9 || digit) return key.keyCode;
  // Key code 31 without a digit is index 31 - 24 = 7 and becomes Home. The keys 0 and 5 have no
  // entry here and keep their own code.
  const uint8_t code = kPadKeys[key.keyCode - kKeyPad0];
  return code ? code : key.keyCode;
}

// Shared by all viewers, so successive controls get -1000, -1001 and so on. A ResetEditControl
// message carries the tag, which keeps a late one from closing a newer control.
int32_t gEditTag = -1000;        // the next edit control's tag; counts down
// Also shared by all viewers: while one of them changes its control, a call on another returns
// without doing anything.
bool gSettingEditControl = false;  // setEditControl re-entered

int32_t modifierState() {
  UController* controller = UController::get();
  return controller ? controller->getModifiers() : 0;
}

// Holds a reference on an object for a scope.
struct Hold {
  explicit Hold(CmObject* o) : object(o) { object->addRef(); }
  ~Hold() { object->release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  CmObject* object;
};

// True only for an action of the category Edit. On false the action may be null or may be one of
// another category, so callers must test the result before using it.
bool isAction(FMessage& message, GAction*& action) {
  action = dynamic_cast<GAction*>(message.getObject("Action"));
  return action && cmNameEquals(action->getCategory().text(), "Edit");
}

}  // namespace

// Keeps the type-ahead helper in step with its option bit. Neither the frame nor the picture is
// brought up to date, which is left to the caller.
void GTreeViewer::changeOptions(int32_t bits, bool on) {
  options_ = on ? (options_ | bits) : (options_ & ~bits);
  if ((options_ & kTypeAhead) && !typeAhead_) typeAhead_ = new UKeySelector(this);
  if (!(options_ & kTypeAhead) && typeAhead_) {
    typeAhead_->release();
    typeAhead_ = nullptr;
  }
}

void GTreeViewer::redrawRow(int32_t index) {
  if (index < 0 || !isInShownWindow()) return;
  const URect band(0, rowTop(index), getWidth(), rowTop(index) + kRowHeight);
  // A transparent viewer does not paint its own background, so its row is invalidated instead of
  // being drawn at once. The same is done while painting is suspended.
  if (isPaintSuspended() || (options_ & kTransparent))
    invalidateRect(band);
  else
    update(band);
}

// Returns the column's number, not its position. With widths 100 and 60 an x of 120 falls in the
// second column and 160 gives -1. With fewer than two visible columns any x belongs to the name
// column.
int32_t GTreeViewer::columnAt(int32_t x) const {
  if (!columns_ || columns_->getVisibleColumnCount() < 2)
    return getInformer() ? getInformer()->getNameColumn() : 0;
  int32_t left = 0;
  for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
    const UColumn* column = columns_->getVisibleColumn(i);
    if (x >= left && x < left + column->getWidth()) return column->getNumber();
    left += column->getWidth();
  }
  return -1;
}

// The rectangle starts as the full row and is narrowed if the column is visible. On false it still
// holds the full row, which callers that ignore the result rely on. The index is not checked.
bool GTreeViewer::cellRect(int32_t index, int32_t column, URect& out) {
  out.set(0, rowTop(index), getWidth(), rowTop(index) + kRowHeight);
  if (!columns_ || columns_->getVisibleColumnCount() < 2) return true;
  int32_t left = 0;
  for (int32_t i = 0; i < columns_->getVisibleColumnCount(); ++i) {
    const UColumn* c = columns_->getVisibleColumn(i);
    if (c->getNumber() == column) {
      out.left = left;
      out.right = left + c->getWidth();
      return true;
    }
    left += c->getWidth();
  }
  return false;
}

// A low byte of 0 in mode asks to add the row, other values to replace the selection. The
// replacing path holds back selection notices, so callers report the change with announceSelection
// where it is wanted.
bool GTreeViewer::addRowToSelection(int32_t index, int32_t mode) {
  Row row;
  row.index = index;
  if (!resolveRow(row)) return false;
  GTreeSelection* selection = getSelection();
  GTreeInformer* informer = getInformer();
  const bool mixed = informer && (informer->getOptions() & GTreeInformer::kMixedParents);
  // Adding needs a current entry with the same parent, unless the informer allows mixed parents.
  // If that fails the call goes on and replaces the selection. current_ does not move when a row
  // is added.
  if ((mode & 0xFF) == 0 && current_ &&
      (mixed || row.entry->getParent() == current_->getParent())) {
    selection->add(row.entry);
    redrawRow(row.index);
    return true;
  }
  // Choosing the current entry again only trims a larger selection down to it; the view root is
  // not set anew.
  if (row.entry == current_ && selection->contains(row.entry)) {
    if (selection->getCount() == 1) return true;
    selection->setNotifying(false);
    selection->removeAll();
    selection->add(row.entry);
    selection->setNotifying(true);
    redrawAll();
    return true;
  }
  UWindow* window = getWindow();
  const bool wasSuspended = window && window->isPaintSuspended();
  // Painting waits until selection, view root and current_ agree again. If the window was
  // suspended before, it stays so and the repaint is left to whoever suspended it.
  if (window) window->setPaintSuspended(true);
  const bool notifying = selection->isNotifying();
  selection->setNotifying(false);
  selection->removeAll();
  current_ = nullptr;
  // A folder also becomes the tree's view root. Choosing a leaf leaves currentFolder_ and its flag
  // as they are.
  if (row.entry->hasFlag(GTreeEntry::kFolder)) {
    if (currentFolder_ && currentFolder_ != row.entry) currentFolder_->setFlag(GTreeEntry::kViewRoot, false);
    UController* controller = UController::get();
    if (controller) controller->setWaitCursor(true);
    if (GTree* tree = getTree()) tree->setViewRoot(row.entry, true);
    if (controller) controller->setWaitCursor(false);
    currentFolder_ = row.entry;
  }
  current_ = row.entry;
  selection->add(row.entry);
  selection->setNotifying(notifying);
  if (window) window->setPaintSuspended(wasSuspended);
  if (!wasSuspended) redrawAll();
  return true;
}

// Leaves current_ alone, so the current entry can be one that is not selected.
bool GTreeViewer::removeRowFromSelection(int32_t index) {
  Row row;
  row.index = index;
  if (!resolveRow(row) || !getSelection()->contains(row.entry)) return false;
  getSelection()->remove(row.entry);
  redrawRow(row.index);
  return true;
}

bool GTreeViewer::selectRow(int32_t index, bool scroll, bool announce) {
  if (!addRowToSelection(index, 1)) return false;
  if (scroll) scrollRowIntoView(index);
  // Replacing the selection has just set current_ to this row, so the right entry is announced.
  if (announce) announceSelection(current_);
  return true;
}

// Selects the shown rows only; entries under collapsed parents are left out. current_ is not
// changed, and notices are on afterwards whatever they were before.
void GTreeViewer::selectAll(bool on) {
  GTreeSelection* selection = getSelection();
  selection->setNotifying(false);
  selection->removeAll();
  if (on) {
    std::unique_ptr<GTreeIterator> it(newRowIterator());
    for (; it && !it->done(); it->next()) selection->add(it->current());
  }
  selection->setNotifying(true);
  redrawAll();
}

bool GTreeViewer::selectParent() {
  GTree* tree = getTree();
  GTreeEntry* parent = current_ ? current_->getParentEntry() : nullptr;
  // A hidden root has no row that could be selected.
  if (!tree || !parent || ((options_ & kHideRoot) && parent == tree->getRoot())) return false;
  const int32_t index = rowIndexOf(parent);
  return index >= 0 && selectRow(index, true, true);
}

// Opens the ancestors and scrolls to the entry without selecting it. False for an entry outside
// this tree, and also when it has no row even after its ancestors were opened.
bool GTreeViewer::revealEntry(GTreeEntry* entry) {
  GTree* tree = getTree();
  if (!tree || !entry || !tree->getRoot() || !tree->getRoot()->isOrContains(entry)) return false;
  bool opened = false;
  for (GTreeEntry* up = entry->getParentEntry(); up; up = up->getParentEntry())
    if (!up->isExpanded()) opened = tree->setExpanded(up, true) || opened;
  if (opened) {
    // The frame has to grow before the scrolling, or a row that just appeared could lie below its
    // lower edge.
    fitSize(true, true);
    redrawAll();
  }
  const int32_t index = rowIndexOf(entry);
  if (index < 0) return false;
  scrollRowIntoView(index);
  return true;
}

void GTreeViewer::scrollRowIntoView(int32_t index) {
  if (index < 0 || !isInShownWindow()) return;
  URect visible;
  if (getVisibleRect(visible) && rowTop(index) >= visible.top && rowTop(index) + kRowHeight <= visible.bottom)
    return;
  // Only one pixel wide and placed at the present left edge, so the view scrolls up or down but
  // not sideways.
  scrollRectVisible(URect(visible.left, rowTop(index), visible.left + 1, rowTop(index) + kRowHeight));
}

// Tells the window which entry was chosen. Selection notices are often held back here, so this
// message is how the window learns of a choice by the user. Nothing is sent for null or outside a
// window.
void GTreeViewer::announceSelection(GTreeEntry* entry) {
  UWindow* window = getWindow();
  if (!entry || !window) return;
  FMessage message("Entry Selected");
  message.setObject("Viewer", this, false);
  message.setObject("Entry", entry, false);
  static_cast<CmObject*>(window)->notify(message);
}

// Hands the window a changed value with the given tag, as a control inside it would, which lets
// Return or a double click stand in for the control with that tag. The value lives only for this
// call.
void GTreeViewerBase::pressWindowDefault(int32_t tag) {
  UWindow* window = getWindow();
  if (!window) return;
  auto* value = new UIntValue(0, 1);
  value->setTag(tag);
  value->setValue(1);
  static_cast<CmObject*>(window)->update(value, UValue::kHintChanged);
  value->release();
}

// True means the press is used up, either by the informer or by opening or closing the entry. The
// conditions and the cell origin match those in drawRows, so only boxes that are drawn can be hit.
bool GTreeViewer::hitExpander(const UPoint& point) {
  GTree* tree = getTree();
  if ((options_ & kAllExpanded) || !tree) return false;
  Row row;
  row.index = rowAt(point.y);
  if (point.y < 0 || !resolveRow(row) || row.depth < 1 || !row.entry->hasChildren()) return false;
  URect box = expanderRect(depthX(row.depth) + nameColumnShift(), rowTop(row.index));
  // Two pixels of tolerance on each side turn the 9 x 9 box into a 13 x 13 target.
  box.set(box.left - 2, box.top - 2, box.right + 2, box.bottom + 2);
  if (!box.containsPoint(point)) return false;
  GTreeEntry* entry = row.entry;
  if (getInformer() && getInformer()->expanderClicked(entry)) return true;
  // Closing an entry above the current one would leave the selection on a row that vanishes, so
  // the closing entry takes over as current entry and folder. Notices are held back, then sent as
  // one change.
  if (entry->isExpanded() && current_ && current_ != entry && entry->isOrContains(current_)) {
    GTreeSelection* selection = getSelection();
    selection->setNotifying(false);
    selection->removeAll();
    if (currentFolder_) currentFolder_->setFlag(GTreeEntry::kViewRoot, false);
    current_ = entry;
    currentFolder_ = entry;
    entry->setFlag(GTreeEntry::kViewRoot, true);
    selection->add(entry);
    selection->setNotifying(true);
    selection->changed(1);
  }
  UController* controller = UController::get();
  const bool wait = !entry->isExpanded() && !entry->hasChildren();
  if (wait && controller) controller->setWaitCursor(true);
  tree->setExpanded(entry, !entry->isExpanded());
  if (wait && controller) controller->setWaitCursor(false);
  fitSize(true, true);
  redrawAll();
  return true;
}

bool GTreeViewer::pressExpanderAt(const UPoint& point) { return hitExpander(point); }

// Selects by mouse and, if tracking is allowed, follows the mouse until the button is released.
// True tells onMouseDown that the press is finished; false lets it go on to double clicks,
// renaming and editing.
bool GTreeViewer::handleSelectClick(const UPoint& point) {
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  const bool onRow = rowAtPoint(point, entry, index);
  // With the rubber band a press on empty space selects the rows the band crosses.
  const bool band = (options_ & kRubberSelect) != 0;
  if (!onRow && !band) return true;
  if (columns_) editColumn_ = columnAt(point.x);
  const int32_t modifiers = modifierState();
  GTreeSelection* selection = getSelection();
  GTreeInformer* informer = getInformer();
  const bool anyDepth = informer && (informer->getOptions() & GTreeInformer::kMixedParents);
  if (onRow && isMultiSelect() && (modifiers & (UKeyCode::kCtrl | UKeyCode::kMeta))) {
    if (selection->contains(entry)) {
      removeRowFromSelection(index);
    } else {
      // Clearing bit 0 asks addRowToSelection to add instead of replace, provided no other bit of
      // the low byte is set.
      addRowToSelection(index, selectionMode() & ~1);
      if (viewerFlags_ & kEntrySelectedNotice) announceSelection(entry);
    }
    return true;
  }
  Row anchor;
  anchor.index = index;
  if (onRow) resolveRow(anchor);
  // Selects the rows of [from, to] at the anchor's depth (any depth when allowed) and drops the
  // others except those selected before the press.
  std::vector<GTreeEntry*> before;
  // A copy is needed because the selection itself is rewritten on each step of the drag, while
  // rows the mouse leaves must return to their state at the press.
  for (int32_t i = 0; i < selection->getCount(); ++i) before.push_back(static_cast<GTreeEntry*>(selection->at(i)));
  // Works in either direction, as the ends are swapped when needed. A from of -1 puts no row in
  // range, so with keepBefore the call just restores the earlier selection.
  auto selectRange = [&](int32_t from, int32_t to, bool keepBefore) {
    if (from > to) std::swap(from, to);
    selection->setNotifying(false);
    std::unique_ptr<GTreeIterator> it(newRowIterator());
    for (int32_t i = 0; it && !it->done(); it->next(), ++i) {
      GTreeEntry* e = it->current();
      const bool inRange = from >= 0 && i >= from && i <= to && (anyDepth || it->depth() == anchor.depth);
      const bool wasBefore = keepBefore && std::find(before.begin(), before.end(), e) != before.end();
      if (inRange || wasBefore) {
        if (!selection->contains(e)) selection->add(e);  // with notices off add takes duplicates
      } else
        selection->remove(e);
    }
    selection->setNotifying(true);
    redrawAll();
  };
  int32_t last = index;
  if (onRow && isMultiSelect() && (modifiers & UKeyCode::kShift) && selection->getCount() > 0) {
    // The range starts at the entry selected first: with row 3 selected and a press on row 7, rows
    // 3 to 7 at the depth of row 7 remain. If that first entry has no row, only the pressed one is
    // taken.
    const int32_t first = rowIndexOf(static_cast<GTreeEntry*>(selection->at(0)));
    selectRange(first < 0 ? index : first, index, false);
    return false;
  }
  if (onRow) {
    addRowToSelection(index, 1);
    announceSelection(entry);
    // The press replaced the old selection, so during the drag only the pressed entry counts as
    // selected before.
    before.assign(1, entry);
  }
  UController* controller = UController::get();
  if ((options_ & kNoTracking) || !controller) return false;
  std::unique_ptr<URubberBand> rubber;
  if (band) {
    rubber.reset(new URubberBand(this, URect(point.x, point.y, point.x, point.y), point,
                                 URubberBand::kRightEdge | URubberBand::kBottomEdge | URubberBand::kFlip));
  }
  int32_t bandFirst = -1, bandLast = -1;  // the rows the band crosses, from the press's side
  while (controller->getMouseButtons() != 0 && controller->trackMouseStep()) {
    UPoint at;
    getMousePosition(at);
    // Taken off the screen before rows repaint or scroll beneath it; track() at the end of the
    // step follows the new position.
    if (rubber) rubber->hide();
    int32_t underIndex = -1;
    if (onRow) {
      GTreeEntry* under = nullptr;
      if (rowAtPoint(at, under, underIndex) && underIndex != last) {
        last = underIndex;
        if (isMultiSelect())
          selectRange(index, underIndex, true);
        else
          addRowToSelection(underIndex, 1);
        scrollRowIntoView(underIndex);
      }
    } else {
      // Rows whose band of y the rubber band's span overlaps, clamped to the rows there are.
      const int32_t rows = countRows();
      // With 5 rows from y = 0, a press at 200 and the mouse at 50, the span is 50 to 79. That
      // gives first = 4, the row nearest the press, and second = 3. With the mouse at 150 the span
      // is empty and both stay -1.
      const int32_t top = std::max(std::min(point.y, at.y), rowTop(0));
      const int32_t bottom = std::min(std::max(point.y, at.y), rowTop(rows) - 1);
      int32_t first = -1, second = -1;
      if (rows > 0 && top <= bottom) {
        first = rowAt(at.y >= point.y ? top : bottom);
        second = rowAt(at.y >= point.y ? bottom : top);
      }
      if (first != bandFirst || second != bandLast) {
        bandFirst = first;
        bandLast = second;
        if (first < 0) {
          if (isMultiSelect()) selectRange(-1, -1, true);
        } else if (isMultiSelect()) {
          // The row nearest the press sets the depth for the range, since the press itself hit no
          // row.
          anchor = Row();
          anchor.index = first;
          resolveRow(anchor);
          selectRange(first, second, true);
        } else {
          addRowToSelection(second, 1);
        }
        if (second >= 0) scrollRowIntoView(second);
      }
    }
    if (rubber) rubber->track(at);
  }
  if (rubber) rubber->hide();
  // True if the drag reached another row or the band ended on rows, so the press is not also taken
  // as a click.
  return onRow ? last != index : bandLast >= 0;
}

bool GTreeViewer::isRenameEnabled() const {
  return getInformer() && !(getInformer()->getOptions() & GTreeInformer::kNoRename);
}

bool GTreeViewer::isDragEnabled() const {
  return getInformer() && !(getInformer()->getOptions() & GTreeInformer::kNoMoves);
}

// The informer stores the opposite flag, hence the negation. As an informer can serve several
// viewers, the setting applies to them all.
void GTreeViewer::setRenameEnabled(bool on) {
  if (GTreeInformer* informer = getInformer()) informer->setOption(GTreeInformer::kNoRename, !on);
}

void GTreeViewer::setDragEnabled(bool on) {
  if (GTreeInformer* informer = getInformer()) informer->setOption(GTreeInformer::kNoMoves, !on);
}

// Names the cell about to be edited. setEditControl passes entry and column to the informer when
// the control closes, and the state stays kNotEditing until beginEditWith sets it.
void GTreeViewerBase::setEditTarget(GTreeEntry* entry, int32_t column) {
  editEntry_ = entry;
  editColumn_ = column;
  editState_ = kNotEditing;
}

bool GTreeViewer::entryLabelRect(GTreeEntry* entry, URect& out) {
  Row row;
  row.entry = entry;
  return getRowRect(row, out);
}

// How far right the rename field may reach: the width of the first visible column, the visible
// edge with a single column, or just the end of the title without a column list.
int32_t GTreeViewer::renameRight(int32_t titleEnd) {
  if (columns_ && columns_->getVisibleColumnCount() >= 2) return columns_->getVisibleColumn(0)->getWidth();
  URect visible;
  if (columns_ && getVisibleRect(visible)) return visible.right;
  return titleEnd;
}

// ---- GTreeViewerBase: renaming in place and dragging, over the viewers' row geometry

bool GTreeViewerBase::beginRename(GTreeEntry* entry) {
  GTreeInformer* informer = getInformer();
  GTree* tree = informer ? informer->getTree() : nullptr;
  // The kMovable flag is required for renaming as well as for dragging.
  if (!tree || !entry || !entry->hasFlag(GTreeEntry::kMovable)) return false;
  if (entry->getData() && !informer->canRename(entry->getData())) return false;
  const char* title = tree->getEntryName(entry);
  if (!title) return false;
  URect rect;
  if (!entryLabelRect(entry, rect)) return false;
  setEditTarget(entry, informer->getNameColumn());
  const int32_t titleEnd = rect.right + 5;
  rect.left += iconWidth(entry) - 2;
  // With a label from 40 to 114 and an icon of 20, the field starts at 58 and titleEnd is 119. A
  // first column of 100 then gives max(100, 119, 118) = 119, so the field covers the title and is
  // at least 60 wide.
  rect.right = std::max({renameRight(titleEnd), titleEnd, rect.left + 60});
  rect.top -= 2;
  rect.bottom += 2;
  auto* edit = new UTextEdit(rect, UTextDisplay::kBorder | UTextDisplay::kNoTitle, title, nullptr, 0);
  edit->setTextAlignment(1);
  beginEditWith(edit, rect, kRenaming);
  // setEditControl has taken its own reference, so the one from new can go.
  edit->release();
  return true;
}

bool GTreeViewerBase::beginEditWith(UTextDisplay* control, const URect& rect, int32_t state) {
  // The old control must be closed first: closing hands the old editRect_ to the informer and
  // resets editState_, which would wipe out a state set earlier.
  setEditControl(nullptr);
  editRect_ = rect;
  editState_ = state;
  setEditControl(control);
  return true;
}

// Closes the present control, committing its text unless it was cancelled, and then installs the
// new one; null only closes.
void GTreeViewerBase::setEditControl(UTextDisplay* control) {
  // Closing sends messages and moves the focus, both of which can lead back here; the inner call
  // must not close the control a second time.
  if (gSettingEditControl) return;
  gSettingEditControl = true;
  // Keeps the viewer alive while outside code runs during the close.
  Hold self(this);
  UController* controller = UController::get();
  if (UTextDisplay* old = editControl_) {
    UValue* value = old->getValue();
    // A disabled value marks a cancelled edit, so its text is neither fetched nor reported.
    if (value && value->isEnabled()) {
      FMessage sync("SyncValue");
      // editControl_ and editState_ have to be still set here, because a change of the value comes
      // back through update() to renameFromValue, which tests both.
      old->notify(sync);
      if (getInformer()) getInformer()->endEdit(editEntry_, editColumn_, value, &editRect_);
    }
    if (value && value->getTargetObject() == this) value->setTarget(nullptr, 0, false);
    editControl_ = nullptr;
    URect frame = old->getFrameRect();
    // Widened to the left edge so that the icon and lines beside the field are repainted too.
    frame.left = 0;
    old->removeDependent(this);
    removeSubView(old);  // releases the sub-view list's reference
    invalidateRect(frame);
    // Done before the last reference goes, so that no queued notification is left for a control
    // that may be destroyed.
    FDependencies::instance()->cancelDeferred(old);
    old->release();  // the viewer's own
    editState_ = kNotEditing;
    if (controller && isInShownWindow()) controller->setFocusView(this);
  }
  if (control) {
    // The viewer's own reference; the sub-view list gets a second one below. The closing branch
    // gives both back.
    control->addRef();
    editControl_ = control;
    if (UValue* value = control->getValue()) value->setTarget(this, gEditTag--, false);
    control->addDependent(this);
    if (getInformer()) {
      control->setBackBrush(getInformer()->getBackgroundBrush());
      control->setTextFont(getInformer()->getFont());
    }
    addSubView(CmRef<UView>::retain(control));
    if (controller && isInShownWindow()) controller->setFocusView(control);
  }
  gSettingEditControl = false;
}

// Applies the edited text as the entry's new title. False means nothing was renamed: no rename is
// running, the text is empty or unchanged, or the informer refused the new name for the object.
bool GTreeViewerBase::renameFromValue(UValue* value) {
  GTreeInformer* informer = getInformer();
  GTree* tree = informer ? informer->getTree() : nullptr;
  GTreeEntry* entry = editEntry_;
  if (!tree || !informer || !entry || editState_ != kRenaming || editColumn_ != informer->getNameColumn())
    return false;
  CmText text;
  value->getText(text);
  const char* title = tree->getEntryName(entry);
  if (text.isEmpty() || (title && std::strcmp(title, text.text()) == 0)) return false;
  if (entry->getData() && !informer->renameObject(entry, text.text())) return false;
  entry->setName(text.text());
  bool resorted = false;
  if (tree->hasOption(GTree::kSortNewEntries) && entry->getParentEntry())
    resorted = entry->getParentEntry()->resortChild(tree, entry);
  refit();
  // A loaded or moved entry can change more than its own row, so this viewer repaints in full.
  // Otherwise only the band of the edit field is invalidated, while the informer's other viewers
  // repaint in full either way.
  const bool whole = entry->isLoaded() || resorted;
  if (!whole) invalidateRect(URect(0, editRect_.top, getWidth(), editRect_.bottom));
  for (int i = 0; i < informer->countViewers(); ++i) {
    GTreeViewerBase* other = informer->getViewer(i);
    if (other != this || whole) other->updateVisible();
  }
  return true;
}

// Prefers the processor of the edit controller this viewer belongs to; if any link of that chain
// is missing, the shared default is used.
GActionProcessorBase* GTreeViewer::commandProcessor() const {
  if (controller_)
    if (GEditController* edit = controller_->getEditController())
      if (GActionProcessorBase* processor = edit->getActionProcessor()) return processor;
  return GUndoSettings::get().defaultActionProcessor;
}

// Takes over the macro's reference, so an empty macro is simply dropped and reported as false. The
// name is translated here, so callers pass the untranslated text.
bool GTreeViewer::runMacro(CmRef<GTreeMacroCommand> macro, int count, const char* name) {
  return count > 0 && macro->perform(translateText(name), commandProcessor());
}

// Returns 0 when there is nothing to delete and 1 otherwise, even if the informer or the tree then
// declines. testOnly stops before anything is changed.
int GTreeViewer::deleteSelection(bool testOnly) {
  GTree* tree = getTree();
  GTreeInformer* informer = getInformer();
  GTreeSelection* selection = getSelection();
  if (!tree || !informer || selection->isEmpty()) return 0;
  if (testOnly) return 1;
  // Remembers the topmost selected row, since its place receives the selection after the removal.
  int32_t firstIndex = -1;
  {
    std::unique_ptr<GTreeIterator> it(newRowIterator());
    for (int32_t i = 0; it && !it->done() && firstIndex < 0; it->next(), ++i)
      if (selection->contains(it->current())) firstIndex = i;
  }
  CmLinkedList entries;
  GTreeEntry* firstParent = nullptr;
  for (int32_t i = 0; i < selection->getCount(); ++i) {
    auto* entry = static_cast<GTreeEntry*>(selection->at(i));
    if (entry == tree->getRoot()) continue;
    GTreeEntry* parent = entry->getParentEntry();
    if (entries.isEmpty()) {
      firstParent = parent;
    } else if (parent != firstParent && ((parent && parent->isLoaded()) || (firstParent && firstParent->isLoaded()))) {
      // firstParent alone decides below between direct removal and commands, so the batch ends at
      // the first entry with another parent if either parent is loaded. The rest of the selection
      // is not removed.
      break;
    }
    entries.add(entry);
  }
  const int answer = informer->removeEntries(entries);
  // An answer of 0 leaves the removal to the viewer and 1 means the informer has done it; in both
  // cases the selection is set anew below. Other answers end the call with the selection kept.
  if (answer != 0 && answer != 1) return 1;
  if (answer == 0) {
    // Runs backwards because removeAt moves the later entries down.
    for (int32_t i = entries.getCount() - 1; i >= 0; --i)
      if (!tree->canRemoveEntry(static_cast<GTreeEntry*>(entries.at(i)), 0)) entries.removeAt(i);
    if (entries.isEmpty()) return 1;
    // Below a loaded parent the tree is changed directly, bypassing the command processor, and
    // must be told to notify.
    if (firstParent && firstParent->isLoaded()) {
      if (!tree->removeEntries(entries)) return 1;
      tree->changed(0);
    } else {
      // One macro holds all the removals, so the processor receives them as a single step.
      auto* macro = new GTreeMacroCommand(tree);
      for (int32_t i = 0; i < entries.getCount(); ++i)
        macro->add(CmRef<GTreeCommand>::adopt(
            new GTreeRemoveCommand(tree, static_cast<GTreeEntry*>(entries.at(i)))));
      runMacro(CmRef<GTreeMacroCommand>::adopt(macro), entries.getCount(), "Remove");
    }
  }
  // Delivers the tree's pending notices now, so that update() has dealt with the removal before
  // rows are counted.
  FDependencies::instance()->flushDeferred(tree);
  selection->setNotifying(false);
  selection->removeAll();
  current_ = nullptr;
  // After deleting the last of 5 rows, min(4, 3) selects row 3. In an empty tree the result is 0
  // and selectRow just fails.
  firstIndex = std::max(0, std::min(firstIndex, countRows() - 1));
  selectRow(firstIndex, true, false);
  selection->setNotifying(true);
  return 1;
}

// Adds outside objects below an entry, from a paste or a drop. Objects the tree refuses are left
// out without failing the call, which is false only if nothing was inserted.
bool GTreeViewer::insertObjects(CmContainer& objects, GTreeEntry* parent) {
  GTree* tree = getTree();
  GTreeInformer* informer = getInformer();
  if (!tree || !informer || !parent) return false;
  CmLinkedList accepted, converted;
  // Runs backwards and so reverses the order. For plain items of a drag pack, which collectDragged
  // already reversed, this restores it: a, b, c arrives as c, b, a and is accepted as a, b, c.
  for (int32_t i = objects.getCount() - 1; i >= 0; --i)
    // Entries and selections are not inserted: an entry would be taken out of its own tree, a
    // selection would become a data object that dies with its viewer.
    if (!dynamic_cast<GTreeEntry*>(objects.at(i)) && !dynamic_cast<GSelection*>(objects.at(i)) &&
        tree->canDropObject(parent, objects.at(i)))
      accepted.add(objects.at(i));
  if (accepted.isEmpty()) return false;
  // The informer may replace the objects by others. If it answers false they are used as they are;
  // if it answers true with an empty list, nothing is inserted.
  if (!informer->convertDropped(accepted, converted)) converted.copyFrom(accepted);
  if (converted.isEmpty()) return false;
  if (parent->isLoaded()) {
    if (!tree->addObjects(parent, converted)) return false;
    tree->changed(0);
    return true;
  }
  auto* macro = new GTreeMacroCommand(tree);
  for (int32_t i = 0; i < converted.getCount(); ++i)
    macro->add(CmRef<GTreeCommand>::adopt(new GTreeInsertCommand(tree, parent, converted.at(i), nullptr)));
  return runMacro(CmRef<GTreeMacroCommand>::adopt(macro), converted.getCount(), "Insert");
}

// Inserts a folder, shows and selects it, and starts renaming it. False can also mean that the
// folder exists but could not be shown or renamed.
bool GTreeViewer::createFolder(GTreeEntry* parent) {
  GTree* tree = getTree();
  if (!tree || !parent) return false;
  auto* command = new GTreeInsertCommand(tree, parent, nullptr, translateText("New Folder"));
  // Held beyond perform because the inserted entry is asked for afterwards. The two releases match
  // this reference and the one from new.
  command->addRef();
  const bool done = command->perform(translateText("Create Folder"), commandProcessor());
  GTreeEntry* made = done ? command->getInsertedEntry() : nullptr;
  command->release();
  command->release();
  if (!made) return false;
  made->setFlag(GTreeEntry::kFolder, true);
  // The pending notices must reach update() first, or revealEntry and rowIndexOf would work with a
  // frame that does not yet fit the new row.
  FDependencies::instance()->flushDeferred(tree);
  if (!revealEntry(made)) return false;
  selectRow(rowIndexOf(made), true, true);
  return beginRename(made);
}

// Stops at the ends instead of wrapping: in 10 rows, row 8 plus 5 gives 9. Without a current row
// the first one is chosen. The answer is true even if nothing moved, so the key counts as used.
bool GTreeViewer::moveBy(int32_t rows) {
  const int32_t count = countRows();
  if (count <= 0) return true;
  const int32_t at = rowIndexOf(current_);
  if (at < 0) return selectRow(0, true, true);
  const int32_t target = std::max(0, std::min(count - 1, at + rows));
  if (target != at) selectRow(target, true, true);
  return true;
}

// The first selected entry is the fixed end and the last one the moving end, so the order inside
// the selection matters. With 3, 4, 5 selected, down adds 6 and up removes 5; with only 3
// selected, up adds 2.
bool GTreeViewer::extendRange(bool down) {
  GTreeSelection* selection = getSelection();
  if (selection->isEmpty()) return moveBy(down ? 1 : -1);
  const int32_t anchor = rowIndexOf(static_cast<GTreeEntry*>(selection->at(0)));
  const int32_t moving = rowIndexOf(static_cast<GTreeEntry*>(selection->at(selection->getCount() - 1)));
  const int32_t next = moving + (down ? 1 : -1);
  if (anchor < 0 || moving < 0 || next < 0 || next >= countRows()) return true;
  const bool away = down ? moving >= anchor : moving <= anchor;
  if (away) {
    Row row;
    row.index = next;
    if (resolveRow(row)) {
      if (selection->contains(row.entry)) selection->remove(row.entry);  // keeps the end last
      selection->add(row.entry);
      redrawRow(next);
    }
  } else {
    removeRowFromSelection(moving);
  }
  scrollRowIntoView(next);
  return true;
}

// Left closes an open entry or else goes to the parent; right opens a closed one or else goes to
// the next row. An entry that cannot be opened therefore does not block the key.
bool GTreeViewer::expandOrMove(bool left) {
  setEditControl(nullptr);
  if (!current_) return true;
  const int32_t index = rowIndexOf(current_);
  if (left) {
    if (current_->isExpanded() && current_->hasChildren() && !(options_ & kAllExpanded))
      toggleCurrent();
    else
      selectParent();
    return true;
  }
  if (!current_->isExpanded() && getTree() && getTree()->hasChildren(current_, !(options_ & kShowLeaves))) {
    toggleCurrent();
    return true;
  }
  (void)index;
  return moveBy(1);
}

// Tries the informer's own editor for column 0 first, then renaming, and last toggles the entry.
// With kNoOpen only the toggle is left.
bool GTreeViewer::activateCurrent() {
  GTreeInformer* informer = getInformer();
  if (!current_ || !informer) return false;
  const bool noOpen = (informer->getOptions() & GTreeInformer::kNoOpen) != 0;
  if (!noOpen) {
    setEditTarget(current_, 0);
    URect cell;
    cellRect(rowIndexOf(current_), 0, cell);
    if (informer->beginEdit(current_, cell, 0, this, 0)) return true;
    if (isRenameEnabled() && beginRename(current_)) return true;
  }
  toggleCurrent();
  return true;
}

bool GTreeViewer::onKeyDown(const UKeyCode& key) {
  // Type-ahead sees the key first and may use it up, so the cases below get only what it declines.
  if (typeAhead_ && typeAhead_->onKeyDown(key.character, key.modifiers)) return true;
  const uint8_t code = navigationCode(key);
  const bool plain = key.modifiers == 0;
  const bool shiftRange = isMultiSelect() && key.modifiers == UKeyCode::kShift;
  if ((code == kKeyLeft || code == kKeyRight) && plain) {
    if (current_) return expandOrMove(code == kKeyLeft);
    // Answers true even when there is no row to select, so the key is not passed on.
    return selectRow(0, true, true) || true;
  }
  if ((code == kKeyHome || code == kKeyEnd) && plain) {
    setEditControl(nullptr);
    const int32_t index = code == kKeyHome ? 0 : countRows() - 1;
    // End in an empty tree gives -1, which must not be selected.
    if (index >= 0 && rowIndexOf(current_) != index) selectRow(index, true, true);
    return true;
  }
  if (code == kKeyReturn) {
    // In a dialog Return belongs to the window's control with tag 1, even when an entry is
    // current.
    if (options_ & kDialogDefault) {
      pressWindowDefault(1);
      return true;
    }
    return current_ ? activateCurrent() : false;
  }
  if (code == kKeyEscape) {
    UWindow* window = getWindow();
    // Escape closes the window only if it is a popup; otherwise false leaves the key to others.
    if (window && window->isKindOf("UPopupWindow")) {
      window->close();
      return true;
    }
    return false;
  }
  if ((code == kKeyUp || code == kKeyDown || code == kKeyPageUp || code == kKeyPageDown) && (plain || shiftRange)) {
    setEditControl(nullptr);
    if (!current_) return selectRow(0, true, true) || true;
    // Only the arrow keys extend the range; Page Up and Page Down with Shift just move the current
    // row.
    if (shiftRange && (code == kKeyUp || code == kKeyDown)) return extendRange(code == kKeyDown);
    URect visible;
    // A page is the number of whole rows in view, 6 for a height of 100, and at least 1 so that
    // the key still moves in a very low view.
    const int32_t page = getVisibleRect(visible) ? std::max(1, visible.getHeight() / kRowHeight) : 1;
    const int32_t step = code == kKeyUp ? -1 : code == kKeyDown ? 1 : code == kKeyPageUp ? -page : page;
    return moveBy(step);
  }
  return GTreeViewerBase::onKeyDown(key);
}

// The order of the tests decides what a press means: edit field, selection with modifiers, empty
// space, expander, drag, selection, rename, and last opening the cell for editing.
bool GTreeViewer::onMouseDown(const UPoint& point) {
  // The handlers below call out to the informer and the window, which might let go of the viewer
  // before this method is finished.
  Hold self(this);
  if (editControl_ && editControl_->getFrameRect().containsPoint(point)) return true;
  setEditControl(nullptr);
  GTreeInformer* informer = getInformer();
  GTree* tree = getTree();
  if (!informer || !tree) return true;
  UController* controller = UController::get();
  const int32_t modifiers = modifierState();
  if (isMultiSelect() && (modifiers & (UKeyCode::kShift | UKeyCode::kCtrl))) {
    handleSelectClick(point);
    return true;
  }
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  // A press on empty space clears the selection first, so the rubber band starts from nothing.
  if (!rowAtPoint(point, entry, index)) {
    current_ = nullptr;
    selectAll(false);
    if (options_ & kRubberSelect) handleSelectClick(point);
    return true;
  }
  // Tested before any selecting, so that opening a branch does not select its row.
  if (hitExpander(point)) return true;
  int32_t column = columnAt(point.x);
  // To the right of the last column the press counts for that column, or for column 0 with
  // kNoLastColumn.
  if (column < 0) {
    column = 0;
    if (columns_ && !(options_ & kNoLastColumn) && columns_->getVisibleColumnCount() > 0)
      column = columns_->getVisibleColumn(columns_->getVisibleColumnCount() - 1)->getNumber();
  }
  Row row;
  row.index = index;
  URect label;
  getRowRect(row, label);
  URect title(label);
  title.left += iconWidth(entry);
  const bool columnOk = informer->isColumnSelectable(column);
  const int32_t nameColumn = informer->getNameColumn();
  auto doubleClick = [&] { return controller && controller->isDoubleClick(); };
  if (columnOk) {
    // Taken before the press changes the selection: renaming starts only on a title that was
    // already selected, not on the click that selects it.
    const bool wasSelected = getSelection()->contains(entry);
    const bool onLabel = label.containsPoint(point) || (options_ & kDragAnywhere);
    if (entry->hasFlag(GTreeEntry::kMovable) && isDragEnabled() && onLabel) {
      // The entry must be selected before the drag starts, because startDrag packs the selection
      // and not the pressed entry.
      if (!wasSelected) addRowToSelection(index, 1);
      if (controller && controller->waitForDrag()) {
        startDrag();
        return true;
      }
    }
    if (!wasSelected && handleSelectClick(point)) return true;
    if ((options_ & kDialogDefault) && doubleClick()) {
      pressWindowDefault(1);
      return true;
    }
    GTreeEntry* parent = entry->getParentEntry();
    // Below a loaded parent the entry is looked up again from the point, so the pointer taken
    // before the selecting is not relied on.
    if (parent && parent->isLoaded()) {
      GTreeEntry* again = nullptr;
      if (!rowAtPoint(point, again, index)) return true;
      entry = again;
    }
    if (wasSelected && isRenameEnabled() && title.containsPoint(point)) {
      beginRename(entry);
      return true;
    }
  }
  if (informer->getOptions() & GTreeInformer::kNoOpen) {
    if (column == nameColumn && entry == current_ && doubleClick())
      toggleCurrent();
    else if (isMultiSelect() && columnOk)
      addRowToSelection(index, 1);
    return true;
  }
  const bool twice = doubleClick();
  // A single click on the name only selects; the editor there is reached by a double click.
  if (column == nameColumn && !twice) {
    if (isMultiSelect() && columnOk) addRowToSelection(index, 1);
    return true;
  }
  setEditTarget(entry, column);
  URect cell;
  cellRect(index, column, cell);
  // If the informer declines to edit, a double click on the current entry's name opens or closes
  // it instead.
  if (!informer->beginEdit(entry, cell, column, this, twice ? 1 : 0) && twice && entry == current_ &&
      column == nameColumn)
    toggleCurrent();
  return true;
}

bool GTreeViewer::onMouseMove(const UPoint& point) {
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  if (!rowAtPoint(point, entry, index)) entry = nullptr;
  // The informer hears of the mouse only when it enters another entry or leaves the rows, in which
  // case it gets null, -1 and -1. Moving between columns of one row is not reported.
  if (entry != hovered_ && getInformer()) {
    hovered_ = entry;
    getInformer()->hover(entry, entry ? index : -1, entry ? columnAt(point.x) : -1);
  }
  return GTreeViewerBase::onMouseMove(point);
}

void GTreeViewer::showFocus(bool hasFocus) {
  GTreeViewerBase::showFocus(hasFocus);
  redrawRow(rowIndexOf(current_));
}

// The result tells whether the command is known here; its outcome is in answer. With execute false
// nothing is changed and answer says whether the command could run.
bool GTreeViewer::runCommandKey(const char* name, bool execute, int& answer) {
  GTreeSelection* selection = getSelection();
  GTreeInformer* informer = getInformer();
  const int32_t informerOptions = informer ? informer->getOptions() : 0;
  if (cmNameEquals(name, "Delete")) {
    answer = deleteSelection(!execute);
  } else if (cmNameEquals(name, "Select All")) {
    if (!execute) {
      answer = isMultiSelect() ? 1 : 0;
    } else if (isMultiSelect()) {
      selectAll(true);
      answer = 2;
    } else {
      answer = 0;
    }
  } else if (cmNameEquals(name, "Select None")) {
    answer = selection->isEmpty() ? 0 : 1;
    if (execute && answer) selectAll(false);
  } else if (cmNameEquals(name, "Copy")) {
    if (selection->isEmpty() || !(informerOptions & GTreeInformer::kCopyPaste)) {
      answer = -1;
      return true;
    }
    std::unique_ptr<CmIterator> it(selection->newIterator());
    // The objects are gathered before the clipboard is emptied, and copying stops at the first one
    // it does not take.
    std::vector<CmObject*> items;
    while (it && !it->isDone())
      if (CmObject* item = it->next()) items.push_back(item);
    answer = items.empty() ? 0 : 1;
    if (execute) {
      UClipboard::instance().removeAll();
      bool copied = true;
      for (size_t i = 0; copied && i < items.size(); ++i)
        copied = UClipboard::instance().add(items[i]);
      if (!copied) UClipboard::reportNotCopied();
      answer = copied ? 1 : 0;
    }
  } else if (cmNameEquals(name, "Paste")) {
    if (selection->isEmpty() || !(informerOptions & GTreeInformer::kCopyPaste) || !current_) {
      answer = -1;
      return true;
    }
    UClipboard& clipboard = UClipboard::instance();
    CmLinkedList objects;
    for (int32_t i = 0; i < clipboard.getCount(); ++i)
      if (CmObject* item = clipboard.getItem(i)) objects.add(item);
    if (!execute) {
      answer = 0;
      // One object that can be dropped is enough to enable the command, as insertObjects leaves
      // out the others when it runs.
      for (int32_t i = 0; i < objects.getCount() && !answer; ++i)
        if (getTree()->canDropObject(current_, objects.at(i))) answer = 1;
    } else {
      answer = insertObjects(objects, current_) ? 1 : 0;
    }
  } else if (cmNameEquals(name, "Open")) {
    answer = current_ && !(informerOptions & GTreeInformer::kNoOpen) ? 1 : 0;
    if (execute && answer) {
      const int32_t nameColumn = informer->getNameColumn();
      setEditTarget(current_, nameColumn);
      URect cell;
      cellRect(rowIndexOf(current_), nameColumn, cell);
      informer->beginEdit(current_, cell, nameColumn, this, 4);
    }
  } else {
    return false;
  }
  return true;
}

int GTreeViewerBase::notify(FMessage& message) {
  if (message.isName("ResetEditControl")) {
    // The message was posted, so its control may be closed already and another one open; only a
    // matching tag closes the present control.
    if (editControl_ && editControl_->getValue() && message.getInt64("Tag") == editControl_->getValue()->getTag()) {
      // Disabling the value is how a cancelled edit tells setEditControl to discard the text.
      if (message.getInt64("Canceled") > 0) editControl_->getValue()->setEnabled(false);
      setEditControl(nullptr);
      UController* controller = UController::get();
      if (!controller || controller->getMouseButtons() == 0) pendingEditRow_ = -1;
    }
    return 1;
  }
  return GViewer::notify(message);
}

// True means the sender was the edit control or its value, so update() has nothing more to do.
// noReset only suppresses the closing; the change still counts as handled.
bool GTreeViewerBase::editControlChanged(CmObject* sender, int32_t hint, bool noReset) {
  if (!sender || !editControl_) return false;
  if (sender == editControl_) {
    if (!noReset && hint != UView::kHintSubViewsResized && hint != UValue::kHintDestroyed) {
      // The control is closed by a posted message, not here, because it is still in the middle of
      // its own notification and closing may destroy it.
      auto* message = new FMessage("ResetEditControl");
      UValue* value = editControl_->getValue();
      message->setInt64("Tag", value ? value->getTag() : 0);
      if (value && !value->isEnabled()) message->setInt64("Canceled", 1);
      if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, CmRef<FMessage>::adopt(message), true);
      else
        message->release();
    }
    return true;
  }
  if (sender == editControl_->getValue()) {
    // A changed value renames the entry while the control stays open; a value being destroyed is
    // not read.
    if (hint != UValue::kHintDestroyed) renameFromValue(static_cast<UValue*>(sender));
    return true;
  }
  return false;
}

// Interpret runs an Edit command and CanInterpret only tests it, both through runCommandKey.
// Actions it does not know go to the base class.
int GTreeViewer::notify(FMessage& message) {
  const bool interpret = message.isName("Interpret");
  if (interpret || message.isName("CanInterpret")) {
    GAction* action = nullptr;
    int answer = 0;
    if (isAction(message, action) && runCommandKey(action->getName().text(), interpret, answer)) return answer;
    return GTreeViewerBase::notify(message);
  }
  if (message.isName("ContextMenu")) {
    auto* where = dynamic_cast<UPoint*>(message.getObject("Where"));
    UController* controller = UController::get();
    if (where && controller && controller->getEventMouseButtons() == 4) {
      controller->setFocusView(this);
      GTreeEntry* entry = nullptr;
      int32_t index = -1;
      // An unselected row is selected first so that the menu applies to it; a row already in the
      // selection leaves the whole selection intact.
      if (rowAtPoint(*where, entry, index) && !getSelection()->contains(entry)) handleSelectClick(*where);
      return 0;
    }
  }
  return GTreeViewerBase::notify(message);
}

// ---- type-ahead ----

const char* GTreeViewer::firstTypeAheadText(int32_t& position, void*& /*context*/) {
  // The search begins at the current row, or at the top if there is none. Null is returned when
  // the tree has no rows.
  const int32_t at = rowIndexOf(current_);
  position = at < 0 ? 0 : at;
  Row row;
  row.index = position;
  return resolveRow(row) ? getTree()->getEntryName(row.entry) : nullptr;
}

const char* GTreeViewer::nextTypeAheadText(int32_t& position, void* /*context*/) {
  const int32_t count = countRows();
  if (count <= 0) return nullptr;
  // Wraps around: with 5 rows, position 4 is followed by 0. As long as there are rows the end is
  // not signalled, so the caller has to notice when it is back at its start.
  position = position + 1 >= count ? 0 : position + 1;
  Row row;
  row.index = position;
  return resolveRow(row) ? getTree()->getEntryName(row.entry) : nullptr;
}

void GTreeViewer::selectTypeAheadRow(int32_t position, void* /*context*/) {
  if (position >= 0 && position != rowIndexOf(current_)) selectRow(position, true, true);
}

// ---- drag and drop ----

bool GTreeViewerBase::startDrag() {
  GTreeSelection* selection = getSelection();
  if (selection->isEmpty() || !getInformer()) return false;
  auto* pack = new UDragPack(nullptr, this, 0);
  // The selection travels as one item; collectDragged unpacks it on the receiving side.
  pack->add(selection);
  URect bounds;
  bool any = false;
  for (int32_t i = 0; i < selection->getCount(); ++i) {
    URect rect;
    if (!entryLabelRect(static_cast<GTreeEntry*>(selection->at(i)), rect)) continue;
    UPoint topLeft(rect.left, rect.top), bottomRight(rect.right, rect.bottom);
    localToWindow(topLeft);
    localToWindow(bottomRight);
    rect.set(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    // The first rectangle is copied rather than united, so the empty starting bounds do not take
    // part. Entries without a row or title were skipped above.
    if (any)
      bounds.unite(rect);
    else
      bounds = rect;
    any = true;
  }
  pack->setDragRect(bounds);
  pack->doDragDrop();
  pack->release();
  // Clears a target that the drag may have left in the informer.
  getInformer()->setDropTarget(nullptr);
  return true;
}

CmIterator* GTreeViewerBase::newDraggedIterator() { return getSelection()->newIterator(); }

void GTreeViewerBase::collectDragged(UDragPack* pack, CmContainer& out) {
  // Sources are tried in order: this viewer's own selection if the drag began here, the first
  // selection found in the pack, then the single items of the pack.
  std::unique_ptr<CmIterator> it;
  if (pack->isSourceView(this)) it.reset(newDraggedIterator());
  for (int32_t i = 0; !it && i < pack->getCount(); ++i)
    if (auto* selection = dynamic_cast<GSelection*>(pack->getItem(i, "GSelection"))) it.reset(selection->newIterator());
  if (it) {
    while (!it->isDone())
      if (CmObject* item = it->next()) out.add(item);
    return;
  }
  for (int32_t i = pack->getCount() - 1; i >= 0; --i)
    if (CmObject* item = pack->getItem(i)) out.add(item);
}

// Leaves without an object cannot be targets unless they are folders. The informer is asked about
// the target in general with null first, then about each object; one accepted object is enough.
bool GTreeViewer::acceptsDropOn(GTreeEntry* target, CmContainer& objects) {
  GTreeInformer* informer = getInformer();
  GTree* tree = getTree();
  if (!target || !informer || !tree) return false;
  CmObject* data = target->getData();
  if (!tree->hasChildren(target, false) && !target->hasFlag(GTreeEntry::kFolder) && !data) return false;
  CmObject* asked = data ? data : static_cast<CmObject*>(target);
  if (!informer->canDrop(nullptr, asked)) return false;
  for (int32_t i = 0; i < objects.getCount(); ++i)
    if (informer->canDrop(objects.at(i), asked)) return true;
  return false;
}

// A point outside the rows stands for the root and sets isRoot. On a row the search climbs to the
// nearest ancestor that accepts, unless kNoUpwardDrop limits it to the row itself. isRoot stays
// false even if that climb ends at the root.
GTreeEntry* GTreeViewer::findDropTarget(const UPoint& point, UDragPack* pack, bool& isRoot) {
  isRoot = false;
  GTree* tree = getTree();
  if (!tree || !tree->getRoot()) return nullptr;
  CmLinkedList objects;
  collectDragged(pack, objects);
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  if (point.y < topMargin_ || !rowAtPoint(point, entry, index)) {
    isRoot = true;
    return acceptsDropOn(tree->getRoot(), objects) ? tree->getRoot() : nullptr;
  }
  for (GTreeEntry* candidate = entry; candidate; candidate = candidate->getParentEntry()) {
    if (acceptsDropOn(candidate, objects)) return candidate;
    if (options_ & kNoUpwardDrop) break;
  }
  return nullptr;
}

void GTreeViewer::setDropHighlight(GTreeEntry* entry, UDragPack* pack) {
  GTreeInformer* informer = getInformer();
  if (!informer || informer->getDropTarget() == entry) return;
  const bool hideImage = pack && (pack->getFlags() & UDragPack::kFeedbackShown) && pack->getFeedback();
  // The drag image is hidden while the rows repaint beneath it and shown again afterwards.
  if (hideImage) pack->getFeedback()->hide(pack, this);
  GTreeEntry* old = informer->getDropTarget();
  // Set before the rows are redrawn, because drawLabel asks the informer for the target; the old
  // row would otherwise be painted as highlighted again.
  informer->setDropTarget(entry);
  if (old) redrawRow(rowIndexOf(old));
  if (entry) redrawRow(rowIndexOf(entry));
  if (hideImage) pack->getFeedback()->show(pack, this);
}

void GTreeViewer::clearDropTarget(UDragPack* pack) { setDropHighlight(nullptr, pack); }

bool GTreeViewer::acceptDrag(const UPoint& point, CmObject* package) { return dragOver(point, package); }

bool GTreeViewer::dragOver(const UPoint& point, CmObject* package) {
  auto* pack = dynamic_cast<UDragPack*>(package);
  if (!pack) return false;
  bool isRoot = false;
  GTreeEntry* target = findDropTarget(point, pack, isRoot);
  setDropHighlight(target, pack);
  return target && !isRoot;
}

bool GTreeViewer::dragLeave(const UPoint& point, CmObject* package) {
  GTreeViewerBase::dragLeave(point, package);
  clearDropTarget(dynamic_cast<UDragPack*>(package));
  return true;
}

// Returns 0 when nothing was dropped, 1 for entries moved within this viewer and 2 for objects
// inserted from elsewhere.
int GTreeViewer::drop(const UPoint& point, CmObject* package) {
  auto* pack = dynamic_cast<UDragPack*>(package);
  GTree* tree = getTree();
  GTreeInformer* informer = getInformer();
  if (!pack || !tree || !informer) return 0;
  // The target highlighted by the last dragOver is used, so the drop lands where the user saw it;
  // it is searched for only if none is set.
  GTreeEntry* target = informer->getDropTarget();
  if (!target) {
    bool isRoot = false;
    target = findDropTarget(point, pack, isRoot);
  }
  clearDropTarget(pack);
  if (!target) return 0;
  if (!pack->isSourceView(this)) {
    CmLinkedList objects;
    collectDragged(pack, objects);
    return insertObjects(objects, target) ? 2 : 0;
  }
  CmLinkedList entries;
  GTreeSelection* selection = getSelection();
  GTreeEntry* firstParent = nullptr;
  for (int32_t i = 0; i < selection->getCount(); ++i) {
    auto* entry = static_cast<GTreeEntry*>(selection->at(i));
    GTreeEntry* parent = entry->getParentEntry();
    if (!parent) break;
    if (i == 0)
      firstParent = parent;
    else if (parent != firstParent && (parent->isLoaded() || firstParent->isLoaded()))
      break;
    if (tree->canMoveEntry(entry, target)) entries.add(entry);
  }
  if (entries.isEmpty()) return 0;
  // The informer may carry out the move itself; then neither the tree nor the command processor is
  // asked.
  if (informer->acceptDrop(entries, target)) return 1;
  if (firstParent && firstParent->isLoaded()) {
    if (!tree->moveEntries(entries, target)) return 0;
    tree->changed(0);
    return 1;
  }
  auto* macro = new GTreeMacroCommand(tree);
  for (int32_t i = 0; i < entries.getCount(); ++i)
    macro->add(CmRef<GTreeCommand>::adopt(
        new GTreeMoveCommand(tree, static_cast<GTreeEntry*>(entries.at(i)), target)));
  return runMacro(CmRef<GTreeMacroCommand>::adopt(macro), entries.getCount(), "Move") ? 1 : 0;
}

bool GTreeViewer::detachedFromWindow(UView* parent) {
  // Closed before the base class detaches the view, so that a pending text is still committed and
  // the control is removed while the window is there.
  setEditControl(nullptr);
  return GTreeViewerBase::detachedFromWindow(parent);
}

/*
 * Draws a grid's header row and turns mouse input into changes to a shared column list. Mouse
 * moves choose at most one candidate, a column to resize or a column to press; a button press
 * refreshes that choice and then sorts, or runs a loop that resizes or moves the column. Changes
 * go back to the list, whose notification reaches update and repaints the header. Two static
 * functions save order, widths and visibility in the defaults pool and rebuild them by column
 * number.
 */
#include "framework/lists/ColumnView.h"

#include <cstdio>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Sprite.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UColumnView, UView, 0);

namespace {
constexpr int32_t kEdgeSlack = 3;  // pixels each side of a right edge that grab it
constexpr int32_t kHintSizeChanged = 11;

// Keeps the object alive through a reference and, as its dependent, has update called on its
// changes.
void retain(CmObject* object, CmObject* dependent) {
  if (!object) return;
  object->addRef();
  object->addDependent(dependent);
}

// Undoes retain. The dependent goes first, because the release may drop the last reference and end
// the object.
void forget(CmObject* object, CmObject* dependent) {
  if (!object) return;
  object->removeDependent(dependent);
  object->release();
}

// The header's scheme, else the application's; null draws no elements.
UScheme* headerScheme(const UView& view) {
  UScheme* scheme = view.getScheme();
  return scheme ? scheme : UScheme::getApplicationScheme();
}
}  // namespace

UColumnView::UColumnView(const URect& frame, UColumnList* columns, UView* content)
    : UView(frame, nullptr), content_(content), columns_(columns) {
  if (UScheme* scheme = headerScheme(*this)) font_ = scheme->getFont(11);
  retain(columns_, this);
  retain(content_, this);
}

UColumnView::~UColumnView() {
  // The layout has to be stored while the reference is still held, since storeLayout walks the
  // list.
  if (columns_ && !setupName_.isEmpty()) storeLayout(*columns_, setupName_.text());
  forget(columns_, this);
  forget(content_, this);
  columns_ = nullptr;
  content_ = nullptr;
}

void UColumnView::setColumnList(UColumnList* list) {
  // Setting the same list again must stop here: forget could drop its last reference before retain
  // takes a new one.
  if (list == columns_) return;
  forget(columns_, this);
  columns_ = list;
  retain(columns_, this);
  // Both pointers are lent by the old list and could dangle once it is released.
  resizeColumn_ = pressColumn_ = nullptr;
  if (isInShownWindow()) redraw();
}

void UColumnView::setSetupName(const char* name) {
  setupName_.assign(name);
  if (columns_ && !setupName_.isEmpty()) restoreLayout(*columns_, setupName_.text());
}

void UColumnView::redraw() {
  invalidate();
  if (isPaintSuspended() || !isVisible()) return;
  if (UWindow* window = getWindow()) window->paint(true);
}

// ---------------------------------------------------------------- stored layout

bool UColumnView::storeLayout(const UColumnList& list, const char* name) {
  if (!name || !*name) return false;
  auto* layout = new FAttributes;
  // Entries are appended in display order, so their sequence is itself the stored order. The cast
  // is there because getColumns is not const; nothing is changed.
  for (auto* node = const_cast<UColumnList&>(list).getColumns().getHead(); node; node = node->next) {
    auto* column = static_cast<UColumn*>(node->element);
    auto* entry = new FAttributes;
    entry->setInt("width", column->getWidth());
    entry->setInt("number", column->getNumber());
    entry->setInt("visible", column->isVisible() ? 1 : 0);
    layout->appendAttributes("columns", entry);
  }
  return FDefaultPool::global().setObject(name, kSetupKey, CmRef<CmObject>::adopt(layout));
}

// Walks the stored entries and moves each matching column from a side list back into the list. An
// entry whose number no longer exists is ignored. With columns 0, 1, 2, 3 and stored entries 2, 0,
// the result is 2, 0, 1, 3.
bool UColumnView::restoreLayout(UColumnList& list, const char* name) {
  if (!name || !*name) return false;
  // Lent by the pool.
  CmObject* stored = FDefaultPool::global().getObject(name, kSetupKey, "FAttributes");
  if (!stored) return false;
  auto* layout = static_cast<FAttributes*>(stored);
  CmLinkedList& columns = list.getColumns();
  // The columns are taken aside without being released, then put back in the stored order.
  CmLinkedList aside;
  aside.setOwnership(CmContainer::kOwning);
  const int16_t mode = columns.getOwnership();
  // Ownership is off while the list is emptied, so that removeAll does not release the columns.
  columns.setOwnership(CmContainer::kNone);
  aside.appendAll(columns);
  columns.removeAll();
  columns.setOwnership(mode);
  layout->resetList("columns");
  while (FAttributes* entry = layout->nextAttributes("columns")) {
    int32_t number = 0;
    UColumn* column = nullptr;
    if (entry->getInt32("number", number)) {
      for (auto* node = aside.getHead(); node && !column; node = node->next)
        if (static_cast<UColumn*>(node->element)->getNumber() == number)
          column = static_cast<UColumn*>(node->element);
    }
    if (column) {
      int32_t width = 0;
      if (entry->getInt32("width", width))
        column->setWidth(width < column->getMinWidth() ? column->getMinWidth() : width);
      int32_t visible = 0;
      // A stored 0 hides only a column that has kHideable; a column without it is shown whatever
      // was stored.
      if (entry->getInt32("visible", visible))
        column->setFlag(UColumn::kVisible, visible != 0 || !column->hasFlag(UColumn::kHideable));
      aside.setOwnership(CmContainer::kNone);
      aside.remove(column);
      aside.setOwnership(CmContainer::kOwning);
      columns.append(column);
    }
    entry->release();
  }
  // What is left had no stored entry, for instance a column added since the layout was saved. It
  // goes to the end in its former order, with ownership off so that clearing the side list leaves
  // it alive.
  aside.setOwnership(CmContainer::kNone);
  columns.appendAll(aside);
  aside.removeAll();
  return true;
}

// ---------------------------------------------------------------- notification and drawing

void UColumnView::update(CmObject* sender, int32_t hint) {
  if (sender && sender == columns_) {
    redraw();
    return;
  }
  if (sender && sender == content_ && hint == kHintSizeChanged) {
    int32_t width = content_->getFrameRect().getWidth();
    // With fewer than two visible columns the header is made 30 wider than the content: content
    // 200 gives 230.
    if (!columns_ || columns_->getVisibleColumnCount() < 2) width += 30;
    URect frame(getFrameRect());
    frame.right = frame.left + width;
    setFrameRect(frame, true);
  }
}

// The moving column's image; its face is drawn by the header.
class UColumnView::MoveSprite : public USprite {
 public:
  MoveSprite(UColumnView* header, const UColumn* column, const URect& cell, const UPoint& grab)
      : USprite(header, cell, kIncremental, &face, grab, 0), header_(header), column_(column) {}

 private:
  // The sprite draws through a plain function, so the header and the column are recovered from the
  // sprite itself.
  static void face(UDrawPort* port, USprite* sprite) {
    auto* self = static_cast<MoveSprite*>(sprite);
    self->header_->drawMovingCell(*port, *sprite->getRect(), self->column_);
  }
  UColumnView* header_;
  const UColumn* column_;
};

void UColumnView::drawCell(UDrawPort& port, const URect& cell, const UColumn* column) {
  UScheme* scheme = headerScheme(*this);
  if (!scheme) return;
  scheme->drawRaisedPanel(port, cell);
  if (!column) return;
  int32_t left = cell.left;
  if (columns_->hasFlag(UColumnList::kSortable) && column->getNumber() == columns_->getSortingColumn() &&
      columns_->getVisibleColumnCount() > 1) {
    // The arrow sits in a square as wide as the cell is high, and the title starts after it:
    // height 20 gives an inset of 5, a 10 by 10 arrow and a title 20 pixels in.
    const int32_t side = cell.getHeight(), inset = side / 4;
    const URect arrow(cell.left + inset, cell.top + inset, cell.left + side - inset,
                      cell.bottom - inset);
    scheme->drawSortArrow(port, arrow, columns_->hasFlag(UColumnList::kSortDirection));
    left = cell.left + side;
  }
  drawTitle(port, cell, left, column);
}

void UColumnView::drawTitle(UDrawPort& port, const URect& cell, int32_t left,
                            const UColumn* column) {
  UScheme* scheme = headerScheme(*this);
  if (!scheme) return;
  URect text(cell);
  text.left = left;
  text.right -= 5;
  URect clip;
  port.getClipRect(clip);
  URect inside(text);
  if (!inside.intersect(clip)) return;
  port.setClipRect(inside);
  scheme->drawColumnTitle(port, text, column->getDisplayTitle().text());
  port.setClipRect(clip);
}

void UColumnView::drawMovingCell(UDrawPort& port, const URect& cell, const UColumn* column) {
  UScheme* scheme = headerScheme(*this);
  if (!scheme) return;
  scheme->drawRaisedPanel(port, cell);
  UPen* current = port.getPen();
  // The pen is copied by value because the port's own is about to be replaced; the copy is what
  // gets restored.
  const UPen old(current ? *current : UPen());
  UPen frame(old);
  frame.width = 2;
  port.setPen(frame);
  port.frameRect(cell);
  port.setPen(old);
  drawTitle(port, cell, cell.left, column);
}

bool UColumnView::draw(const URect& updateRect) {
  if (!columns_) return true;
  UDrawPort port(this);
  // A grid that asks for no erase (its flag 0x800) paints the cells over everything.
  UView* grid = findAncestorOfClass("UMatrixView");
  if (!grid || !(static_cast<UMatrixView*>(grid)->getMatrixFlags() & UMatrixView::kHeaderNoErase)) {
    port.setBrush(getBackgroundBrush());
    port.fillRect(updateRect);
  }
  port.setFont(font_);
  URect all;
  getSizeRect(all);
  const int32_t visible = columns_->getVisibleColumnCount();
  // A single visible column fills the whole header, whatever its width.
  if (visible < 2) {
    drawCell(port, all, visible == 1 ? columns_->getVisibleColumn(0) : nullptr);
    return true;
  }
  // Cells are laid out from x 0 up to the header's right edge, and the remainder becomes one empty
  // cell. Widths 80 and 60 in a header of 200 give 0 to 80, 80 to 140 and an empty 140 to 200.
  int32_t x = 0;
  for (int32_t i = 0; i < visible && x < all.right; ++i) {
    const UColumn* column = columns_->getVisibleColumn(i);
    const URect cell(x, 0, x + column->getWidth(), all.bottom);
    port.setClipRect(cell);
    drawCell(port, cell, column);
    x = cell.right;
  }
  if (x < all.right) {
    const URect rest(x, 0, all.right, all.bottom);
    port.setClipRect(rest);
    drawCell(port, rest, nullptr);
  }
  return true;
}

// ---------------------------------------------------------------- mouse

bool UColumnView::onMouseMove(const UPoint& point) {
  // While a press is tracked, the chosen column must not change under the loop.
  if (busy_ & kPressing) return true;
  if (!columns_ || !columns_->hasFlag(UColumnList::kMouse) || columns_->getColumnCount() < 2)
    return true;
  resizeColumn_ = pressColumn_ = nullptr;
  UColumn* tipColumn = nullptr;
  int32_t left = 0;
  for (int32_t i = 0; UColumn* column = columns_->getVisibleColumn(i); ++i) {
    const int32_t right = left + column->getWidth();
    if (left <= point.x && point.x <= right) tipColumn = column;
    // Tested before the press area, so the edge wins inside the cell too: with a right edge at
    // 100, x from 97 to 103 resizes.
    if (right - kEdgeSlack <= point.x && point.x <= right + kEdgeSlack &&
        !column->hasFlag(UColumn::kFixedWidth)) {
      resizeColumn_ = column;
      break;
    }
    if (left < point.x && point.x < right &&
        ((columns_->hasFlag(UColumnList::kMovable) && column->hasFlag(UColumn::kMovable)) ||
         (columns_->hasFlag(UColumnList::kSortable) && column->hasFlag(UColumn::kSortable)))) {
      pressColumn_ = column;
      break;
    }
    // The slack just right of an edge belongs to that edge even if it cannot be dragged: beside a
    // fixed-width column ending at 100, x 102 picks nothing, not the next column.
    if (point.x < right + kEdgeSlack) break;
    left = right;
  }
  // A column that can be sorted but not moved keeps the default cursor.
  int32_t wanted = 0;
  if (resizeColumn_) wanted = kResizeCursor;
  else if (pressColumn_ && pressColumn_->hasFlag(UColumn::kMovable)) wanted = kMoveCursor;
  if (wanted != cursorShown_) {
    setCursorShape(wanted ? getResourceCursor(wanted) : nullptr);
    cursorShown_ = wanted;
  }
  if (tipColumn) {
    CmText tip(tipColumn->getDisplayTitle());
    if (!tipColumn->getTip().isEmpty()) {
      char buffer[CmTextBase::kFormatBuffer];
      std::snprintf(buffer, sizeof(buffer), "%s (%s)", tipColumn->getDisplayTitle().text(),
                    translateText(tipColumn->getTip().text()));
      tip.assign(buffer);
    }
    setTooltip(tip.text());
  } else {
    setTooltip(nullptr);
  }
  return true;
}

bool UColumnView::onMouseEnter(const UPoint& point) {
  onMouseMove(point);
  return true;
}

bool UColumnView::onMouseLeave(const UPoint&) {
  if (busy_ & kPressing) return true;
  resizeColumn_ = pressColumn_ = nullptr;
  if (cursorShown_) setCursorShape(nullptr);
  cursorShown_ = 0;
  return true;
}

// Tells the list's dependents of a width set through the raw column setter. Painting is held while
// they react, so a drag step ends in one paint; if the window was already suspended, it stays so
// and no paint is made here.
void UColumnView::publishChange() {
  UWindow* window = getWindow();
  const bool wasSuspended = window && window->isPaintSuspended();
  if (window) window->setPaintSuspended(true);
  columns_->changed(UColumnList::kHintChanged);
  FDependencies::instance()->flushDeferred(nullptr);
  if (window) {
    window->setPaintSuspended(wasSuspended);
    if (!wasSuspended) window->paint(true);
  }
}

void UColumnView::trackResize(const UPoint& press) {
  UColumn* column = resizeColumn_;
  const int32_t start = column->getWidth();
  while (keepMouseTracking(*this)) {
    UPoint mouse;
    getMousePosition(mouse);
    // The width is worked out from the start of the drag, not from the last step, so stops at the
    // minimum add up no error. From width 80 pressed at 78, the pointer at 108 gives 110; at 20 it
    // gives 22, which a minimum of 40 raises to 40.
    int32_t width = start + mouse.x - press.x;
    if (width < column->getMinWidth()) width = column->getMinWidth();
    if (width != column->getWidth()) {
      column->setWidth(width);
      scrollPointVisible(mouse);
      publishChange();
    }
  }
}

void UColumnView::trackMove(const UPoint& press) {
  UColumn* column = pressColumn_;
  const int32_t from = columns_->getPosition(column);
  int32_t oldLeft = 0, oldRight = 0;
  if (from < 0 || !columns_->getColumnRange(from, oldLeft, oldRight)) return;
  URect all;
  getSizeRect(all);
  // The image follows the pointer horizontally; the header scrolls under it with it hidden.
  const URect cell(oldLeft, all.top, oldRight, all.bottom);
  auto* sprite = new MoveSprite(this, column, cell, press);
  auto* port = new UDrawPort(this);
  moveSprite_ = sprite;
  sprite->setPosition(press);
  sprite->show(port, cell);
  UPoint mouse(press);
  while (keepMouseTracking(*this)) {
    getMousePosition(mouse);
    const UPoint at(mouse.x, press.y);
    URect visible;
    if (getVisibleRect(visible) && visible.containsPoint(at)) {
      sprite->moveTo(port, at);
      continue;
    }
    sprite->hide(port);
    if (scrollPointVisible(at)) {
      port->release();
      port = new UDrawPort(this);
    }
    sprite->setPosition(at);
    sprite->show(port, *sprite->getRect());
  }
  // Hiding still needs the port, so the port is released after it; moveSprite_ is cleared before
  // the sprite's release so that getMoveSprite does not lend a dead image.
  sprite->hide(port);
  port->release();
  moveSprite_ = nullptr;
  sprite->release();
  const int32_t dx = mouse.x - press.x;
  if (dx == 0) return;
  const int32_t newLeft = oldLeft + dx;
  // Counts the columns whose left edge is at or before the image's new left edge. A hidden column
  // takes a position but no width.
  int32_t count = 0, left = 0;
  for (auto* node = columns_->getColumns().getHead(); node; node = node->next) {
    auto* c = static_cast<UColumn*>(node->element);
    if (left > newLeft) break;
    ++count;
    if (c->isVisible()) left += c->getWidth();
  }
  // If the moved column is among those counted, its own place is taken off. With four columns of
  // 50, moving the first by 60 counts 2 and gives position 1; moving the last by -90 also counts 2
  // and gives position 2. A left edge below 0 counts none and gives 0.
  const int32_t target = from < count ? count - 1 : count;
  columns_->moveColumn(from, target);
}

bool UColumnView::onMouseDown(const UPoint& point) {
  if (!columns_) return true;
  // The choice is refreshed for the exact press point, and before kPressing is set, since
  // onMouseMove returns at once while it is set.
  onMouseMove(point);
  busy_ |= kPressing;
  UController* controller = UController::get();
  if (resizeColumn_) {
    // Without an auto-width source a double click has nothing to ask: the drag starts at once.
    UColumnAutoWidth* provider = columns_->getAutoWidthProvider();
    if (provider && controller && controller->isDoubleClick()) {
      int32_t width = provider->getAutoWidth(resizeColumn_->getNumber());
      if (width < resizeColumn_->getMinWidth()) width = resizeColumn_->getMinWidth();
      if (width != resizeColumn_->getWidth()) {
        resizeColumn_->setWidth(width);
        publishChange();
      }
    } else {
      trackResize(point);
    }
  } else if (pressColumn_ && (columns_->hasFlag(UColumnList::kMovable) ||
                              columns_->hasFlag(UColumnList::kSortable))) {
    const bool sorts = columns_->hasFlag(UColumnList::kSortable) &&
                       pressColumn_->hasFlag(UColumn::kSortable);
    // waitForDrag tells a click from a drag: without a drag the press sorts, with one it moves the
    // column if it is movable. A movable column that does not sort goes straight to the move loop.
    if (sorts && !(controller && controller->waitForDrag()))
      columns_->clickSortColumn(pressColumn_->getNumber());
    else if (pressColumn_->hasFlag(UColumn::kMovable))
      trackMove(point);
  }
  busy_ &= ~uint32_t(kPressing);
  return true;
}

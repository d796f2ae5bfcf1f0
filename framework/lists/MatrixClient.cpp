/*
 * Draws and operates the cell area of a table whose rows, columns, selection and option flags
 * belong to an owning matrix view. Row positions come from the owner's row scale, column positions
 * from its column list through Walk, and cell contents and click decisions from the matrix
 * definition. Mouse and key handlers turn a point or key into a cell, tell the definition, change
 * the owner's selection or the current cell kept here, and repaint the rows concerned. One edit
 * control may sit over the cells as a sub-view; most actions that leave its cell first remove it
 * through setEditControl. Column numbers identify a column and positions count the visible ones
 * from the left, so the two must not be mixed.
 */
#include "framework/lists/MatrixClient.h"

#include <algorithm>

#include "framework/base/BitSet.h"
#include "framework/controls/Scale.h"
#include "framework/controls/TextDisplay.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UMatrixClient, UView, 0);

namespace {
// Key codes.
constexpr uint8_t kTab = 2, kReturn = 4, kEscape = 6, kEnd = 9, kHome = 10, kLeft = 11, kUp = 12,
                  kRight = 13, kDown = 14, kPageUp = 15, kPageDown = 16, kEnter = 19;
constexpr int kPredefinedRed = 12, kPredefinedGreen = 15;
// Shortest time between two scroll steps while a selection is dragged; without it a drag would run
// through the rows as fast as the loop turns.
constexpr uint32_t kScrollPaceMs = 100;
// Posted to this view when the edit control reports a change, so that the control is removed by
// notify and not in the middle of its own notification.
const char* const kResetEditControl = "ResetEditControl";

// The initial palette: scheme brush colours.
constexpr int kSchemeColors[UMatrixClient::kColorCount] = {28, 29, 30, 31, 29, 8, 7, 24, 8};

// Return, Enter and Escape are left out because onKeyDown deals with them before it asks here.
bool isNavigationKey(uint8_t code) {
  switch (code) {
    case kTab: case kUp: case kDown: case kPageUp: case kPageDown: case kHome: case kEnd:
    case kLeft: case kRight:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The visible columns left to right, with the filling rule of the owner.
struct UMatrixClient::Walk {
  // The list, count and area width are read once, so a Walk must not be kept across a change of
  // columns. Without an owner or list the count is 0, and loops bounded by it never touch the null
  // list.
  Walk(const UMatrixClient& area)
      : list(area.owner_ ? area.owner_->getColumnList() : nullptr),
        count(list ? list->getVisibleColumnCount() : 0),
        areaWidth(area.getWidth()),
        fills(area.owner_ && area.owner_->isLastColumnFilling()) {}
  // Just the last visible column can fill; it then reaches to the right edge of the area whatever
  // its own width.
  bool isFilling(int position) const { return fills && position == count - 1; }
  int width(int position) const {
    UColumn* column = list->getVisibleColumn(position);
    return column ? column->getWidth() : 0;
  }
  // Translates a position into the column's number, which is what the definition and
  // currentColumn_ use; -1 when the list has no column there.
  int number(int position) const {
    UColumn* column = list->getVisibleColumn(position);
    return column ? column->getNumber() : -1;
  }
  // Right edge of the column starting at x.
  int right(int position, int x) const { return isFilling(position) ? areaWidth : x + width(position); }

  UColumnList* list;
  int count;
  int areaWidth;
  bool fills;
};

UMatrixClient::UMatrixClient() = default;

// Colours come from the owner's scheme, or from the current scheme without an owner. With no
// scheme at all colors_ keeps its initial values.
UMatrixClient::UMatrixClient(const URect& frame, UMatrixView* owner, bool withTypeAhead)
    : UView(frame, nullptr), owner_(owner) {
  UScheme* scheme = owner ? owner->getScheme() : UScheme::getCurrent();
  for (int i = 0; i < kColorCount; ++i) {
    if (scheme) colors_[i] = scheme->getBrushColor(kSchemeColors[i]);
  }
  setFocusable(true);
  // The selector's one-second reset runs on the controller's clock (scripted in tests).
  if (withTypeAhead) {
    typeAhead_ = new UKeySelector(this, []() -> uint32_t {
      UController* controller = UController::get();
      return controller ? controller->getTickCount() : UControllerSystem().getTickCount();
    });
  }
}

void UMatrixClient::setTypeAhead(bool on) {
  // The pointer itself is the on/off state, so asking for the state already in force neither
  // creates a second selector nor releases one twice.
  if (on == (typeAhead_ != nullptr)) return;
  if (on) {
    typeAhead_ = new UKeySelector(this);
    return;
  }
  typeAhead_->release();
  typeAhead_ = nullptr;
}

UMatrixClient::~UMatrixClient() {
  if (editControl_) {
    // The dependency is cut before the control leaves the sub-view list, so that its removal
    // cannot notify a view that is being destroyed.
    editControl_->removeDependent(this);
    removeSubView(editControl_);
    editControl_ = nullptr;
  }
  if (typeAhead_) typeAhead_->release();
  typeAhead_ = nullptr;
  // Drops messages still waiting for this view, such as a posted edit control reset, which would
  // otherwise reach a destroyed object.
  if (FMessenger* messenger = FMessenger::instance())
    messenger->removeMessages(this, static_cast<FMessage*>(nullptr));
}

// Null without an owner, and possibly null with one, so callers test the result before use.
UMatrixDef* UMatrixClient::definition() const {
  return owner_ ? owner_->getMatrixDef() : nullptr;
}

int UMatrixClient::rowCount() const { return owner_ ? owner_->getRowCount() : 0; }

// The bottom of a row is taken as rowTop(row + 1), which makes rowTop(rowCount()) the end of the
// last row. Without a scale the offset stays 0.
int UMatrixClient::rowTop(int row) const {
  int top = 0;
  if (owner_ && owner_->getRowScale()) owner_->getRowScale()->getOffset(row, &top);
  return top;
}

// Gives -1 above the first row or without a scale. The answer is not checked against the row
// count; cellAtPoint does that.
int UMatrixClient::rowAt(int y) const {
  if (y < 0 || !owner_ || !owner_->getRowScale()) return -1;
  int row = -1;
  owner_->getRowScale()->getIndexAt(y, &row);
  return row;
}

// ---- geometry ----

bool UMatrixClient::cellAtPoint(const UPoint& point, int* column, int* row, URect* cellRect) {
  // Finds the row through the scale and the column by walking the visible widths. A miss above or
  // below the rows leaves the outputs untouched, while a miss beside the columns sets them to 0,
  // which is also a valid cell. Callers must therefore go by the return value; cellUnder turns
  // both kinds of miss into -1.
  const int rows = rowCount();
  if (rows <= 0) return false;
  const int hitRow = rowAt(point.y);
  if (hitRow < 0 || hitRow >= rows) return false;
  const Walk walk(*this);
  int x = 0;
  for (int position = 0; position < walk.count && x <= walk.areaWidth; ++position) {
    const int right = walk.right(position, x);
    // The left edge belongs to the cell and the right edge to the next one: with widths 100 and
    // 80, x = 99 hits the first column and x = 100 the second. A column of zero width cannot be
    // hit.
    if (point.x < right && point.x >= x) {
      if (column) *column = walk.number(position);
      if (row) *row = hitRow;
      if (cellRect) {
        // Subtracting the frame's left edge converts the owner's visible width to local
        // coordinates. A visible width of 300 and a frame left of -50 cut the cell at x = 350.
        const int visibleRight = owner_->getVisibleWidth() - getFrameRect().left;
        cellRect->set(x, rowTop(hitRow), std::min(right, visibleRight), rowTop(hitRow + 1));
      }
      return true;
    }
    x = right;
  }
  if (column) *column = 0;
  if (row) *row = 0;
  if (cellRect) cellRect->set(0, 0, 0, 0);
  return false;
}

// Takes a column position, not a number, and does not check the row. The right edge is cut where
// the owner's visible width ends.
bool UMatrixClient::getCellRect(int columnPosition, int row, URect& rect) {
  const Walk walk(*this);
  if (columnPosition < 0 || columnPosition >= walk.count || !owner_) return false;
  int x = 0;
  for (int position = 0; position < columnPosition; ++position) x = walk.right(position, x);
  const int right = std::min(walk.right(columnPosition, x),
                             owner_->getVisibleWidth() - getFrameRect().left);
  rect.set(x, rowTop(row), right, rowTop(row + 1));
  // False means that the cell starts beyond the visible edge: a column starting at 400 and cut at
  // 350 gives a right edge left of its start. The rectangle has been filled in all the same.
  return right >= x;
}

bool UMatrixClient::makeCellVisible(int columnPosition, int row) {
  if (!owner_) return false;
  // The rectangle stays zero wide at x = 0 when the column list gives no range for the position.
  URect cell(0, rowTop(row), 0, rowTop(row + 1));
  int left = 0, right = 0;
  if (owner_->getColumnList() && owner_->getColumnList()->getColumnRange(columnPosition, left, right)) {
    cell.left = left;
    cell.right = right;
  }
  URect visible;
  if (getVisibleRect(visible) && cell.bottom > visible.bottom) {
    // Scrolling down brings the row's top to the top of the visible area.
    const int shift = visible.getHeight() - cell.getHeight();
    // With 100 to 300 visible and a row from 300 to 320, the rectangle grows to 300 to 500,
    // exactly one view high, so showing all of it puts the row at the top. A row as tall as the
    // view or taller is left as it is.
    if (shift > 0) cell.bottom = cell.top + visible.getHeight();
  }
  return scrollRectVisible(cell);
}

// Callers that need a usable position raise the -1 of a missing list to 0 themselves.
int UMatrixClient::visiblePositionOf(int column) const {
  UColumnList* list = owner_ ? owner_->getColumnList() : nullptr;
  return list ? list->getVisiblePosition(column) : -1;
}

void UMatrixClient::cellUnder(const UPoint& point, int& column, int& row) {
  column = -1;
  row = -1;
  // The reset is needed after a miss as well, because cellAtPoint may have written zeros.
  if (!cellAtPoint(point, &column, &row, nullptr)) {
    column = -1;
    row = -1;
  }
}

// ---- painting ----

bool UMatrixClient::isFocusCell(int row, int column) const {
  // No cell is marked while an edit control is open. Otherwise the current cell is marked when the
  // view has the focus, or regardless of focus if the owner asks for it.
  if (editControl_ || !owner_ || !owner_->hasFlag(UMatrixView::kCurrentCell)) return false;
  if (row != currentRow_ || column != currentColumn_) return false;
  return hasFocus() || owner_->hasFlag(UMatrixView::kFocusFrameAlways);
}

// Paints from back to front: background, grid lines, alternate colour, selection, then the cells.
// With single set the row is repainted alone, so it erases its background and draws its own pieces
// of the vertical grid. A full draw passes false and leaves the vertical lines to drawVerticalGrid
// after the last row.
void UMatrixClient::paintRow(UDrawPort& port, int row, const URect& update, bool single) {
  UMatrixDef* def = definition();
  const int top = rowTop(row);
  const int bottom = rowTop(row + 1);
  const uint32_t style2 = owner_->getStyle2();
  const bool hGrid = owner_->hasFlag(UMatrixView::kHorizontalGrid);
  const bool grid3D = owner_->hasFlag(UMatrixView::kGrid3D);
  URect rowRect(0, top, getWidth(), bottom);
  if (single) {
    port.setBrush(getBackgroundBrush());
    port.fillRect(rowRect);
  }
  if (hGrid) {
    port.setPen(UPen(colors_[kGridColor]));
    if (grid3D) {
      port.moveTo(UPoint(0, top));
      port.lineTo(UPoint(getWidth(), top));
      port.setPen(UPen(colors_[kGridShadeColor]));
    }
    port.moveTo(UPoint(0, bottom - 1));
    port.lineTo(UPoint(getWidth(), bottom - 1));
    // The fills below stop short of the grid line: a row from 40 to 60 has its line at y = 59 and
    // is filled up to 59.
    rowRect.bottom = bottom - 1;
  }
  if ((style2 & UMatrixView::kAlternateRows) && (row & 1)) {
    port.setBrush(UBrush(colors_[kAlternateRowColor]));
    port.fillRect(rowRect);
  }
  const bool selected = owner_->isRowSelected(row);
  // The definition is asked just for selected rows. If it answers true it has painted the
  // background itself, and the plain selection colour is skipped.
  if (selected && !(def && def->drawRowBackground(port, rowRect, row))) {
    port.setBrush(UBrush(colors_[kSelectionColor]));
    port.fillRect(rowRect);
  }
  UScheme* scheme = getScheme();
  UFont font;
  if (scheme) font = scheme->getFont(9);
  const int baseStyle = font.getStyle();
  UColumnList* list = owner_->getColumnList();
  // -1 means that nothing is dimmed, which is why a negative sorting column is raised to 0 below.
  int sorting = -1;
  if ((style2 & UMatrixView::kDimUnsorted) && list && (list->getFlags() & 0x8))
    sorting = std::max(0, int(list->getSortingColumn()));
  URect saved;
  port.getClipRect(saved);
  const Walk walk(*this);
  int x = 0;
  for (int position = 0; position < walk.count; ++position) {
    const bool filling = walk.isFilling(position);
    int right = walk.right(position, x);
    if (hGrid && !filling) right -= 1;
    const URect cell(x, rowRect.top, right, rowRect.bottom);
    const int number = walk.number(position);
    if (cell.right > update.left && cell.left < update.right) {
      port.setClipRect(cell);
      font.setStyle(((style2 & UMatrixView::kBoldFirstColumn) && number == 0)
                        ? (baseStyle | UFont::kBold)
                        : baseStyle);
      // Selection takes precedence over dimming, so a selected row has one text colour across all
      // its columns.
      if (selected) font.setColor(colors_[kSelectedTextColor]);
      else if (sorting >= 0 && number != sorting) font.setColor(colors_[kDimTextColor]);
      else font.setColor(colors_[kTextColor]);
      port.setFont(font);
      if (isFocusCell(row, number)) {
        URect focus(cell);
        if (!filling) focus.right += 1;
        // Green is what remains when the mark is shown without the focus, which isFocusCell allows
        // through kFocusFrameAlways.
        UColor color = UColor::UColorPredefined(kPredefinedGreen);
        if (hasFocus()) {
          color = colors_[kFocusColor].equals(colors_[kSelectionColor])
                      ? UColor::UColorPredefined(kPredefinedRed)
                      : colors_[kFocusColor];
        }
        // A filled mark has to go under the cell's contents, a frame over them. The frame also
        // needs the saved clip, because the cell's clip could cut off its right edge, which may
        // lie one pixel outside the cell.
        if (style2 & UMatrixView::kFillCurrentCell) {
          port.setBrush(UBrush(color));
          port.fillRect(focus);
          if (def) def->drawCell(port, cell, number, row);
        } else {
          if (def) def->drawCell(port, cell, number, row);
          port.setClipRect(saved);
          port.setPen(UPen(color));
          port.frameRect(focus);
        }
      } else if (def) {
        def->drawCell(port, cell, number, row);
      }
      if (single && owner_->hasFlag(UMatrixView::kVerticalGrid) && !filling) {
        port.setClipRect(saved);
        const int lineX = walk.right(position, x) - 1;
        port.setPen(UPen(colors_[kGridColor]));
        port.moveTo(UPoint(lineX, top));
        port.lineTo(UPoint(lineX, bottom));
      }
    }
    // Taken from the walk again, not from right, which may have been shortened by a pixel; reusing
    // it would shift each following column further left.
    x = walk.right(position, x);
    if (x > update.right) break;
  }
  // The cells changed the clip, and the port goes on to paint the next row.
  port.setClipRect(saved);
}

// Draws the column separators in one go over the updated height. Columns of 100 and 80 get lines
// at x = 99 and x = 179; in 3D a shade line follows at 100 and 180, with one more at x = 0. The
// loop ends at a filling column, which has no separator on its right.
void UMatrixClient::drawVerticalGrid(UDrawPort& port, const URect& update, int bottom) {
  bottom = std::min(bottom, update.bottom);
  if (update.top > bottom) return;
  const bool grid3D = owner_->hasFlag(UMatrixView::kGrid3D);
  if (grid3D && update.left < 1) {
    port.setPen(UPen(colors_[kGridShadeColor]));
    port.moveTo(UPoint(0, update.top));
    port.lineTo(UPoint(0, bottom));
  }
  const Walk walk(*this);
  int x = 0;
  for (int position = 0; position < walk.count && !walk.isFilling(position); ++position) {
    x += walk.width(position);
    if (x >= update.left) {
      port.setPen(UPen(colors_[kGridColor]));
      port.moveTo(UPoint(x - 1, update.top));
      port.lineTo(UPoint(x - 1, bottom));
      if (grid3D) {
        port.setPen(UPen(colors_[kGridShadeColor]));
        port.moveTo(UPoint(x, update.top));
        port.lineTo(UPoint(x, bottom));
      }
    }
    if (x > update.right) break;
  }
}

bool UMatrixClient::draw(const URect& updateRect) {
  if (!owner_) return UView::draw(updateRect);
  UMatrixDef* def = definition();
  const int rows = rowCount();
  // Rows may have gone since the last paint. With no rows left the current row becomes -1, which
  // the other methods read as none.
  if (currentRow_ >= rows) currentRow_ = rows - 1;
  {
    // The block ends the port's life before the base class draws.
    UDrawPort port(this);
    if (def) def->beginDraw();
    for (int row = 0; row < rows; ++row) {
      const int top = rowTop(row);
      const int bottom = rowTop(row + 1);
      if (bottom < updateRect.top) {
        // Rows above the update area are reported too, so the definition gets one endRow for each
        // row passed, counted from row 0, and can keep step with the row being drawn.
        if (def) def->endRow();
        continue;
      }
      if (top > updateRect.bottom) break;
      paintRow(port, row, updateRect, false);
      if (def) def->endRow();
    }
    if (def) def->endDraw();
    if (owner_->hasFlag(UMatrixView::kVerticalGrid)) {
      // The lines end at the last row unless the owner wants them down to the bottom of the view.
      const int end = owner_->hasFlag(UMatrixView::kGridToBottom) ? getHeight() : rowTop(rows);
      drawVerticalGrid(port, updateRect, end);
    }
  }
  return UView::draw(updateRect);
}

// Repaints one row by one of three routes: it marks the row invalid while painting is suspended or
// the row is being edited, invalidates and has the window paint at once if the owner prefers that,
// or paints directly with its own port.
void UMatrixClient::drawRow(int row) {
  if (!owner_ || !isVisible()) return;
  const int rows = rowCount();
  if (currentRow_ >= rows) currentRow_ = rows - 1;
  const URect rowRect(0, rowTop(row), getWidth(), rowTop(row + 1));
  if (isPaintSuspended() || (editControl_ && row == currentRow_)) {
    // Rows out of sight need no invalidation (bulk selections touch many).
    URect visible;
    if (getVisibleRect(visible) && visible.intersect(rowRect)) invalidateRect(rowRect);
    return;
  }
  if (owner_->hasFlag(UMatrixView::kRedrawByInvalidate)) {
    invalidateRect(rowRect);
    if (UWindow* window = getWindow()) window->paint(true);
    return;
  }
  if (!isInShownWindow()) return;
  UDrawPort port(this);
  paintRow(port, row, rowRect, true);
}

bool UMatrixClient::update(const URect& rect) {
  if (!isVisible()) return true;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  // Without scroll bars the area is first filled with the client's background, since draw calls
  // paintRow in the mode that does not erase.
  if (owner_ && !owner_->getHorizontalBar() && !owner_->getVerticalBar()) {
    UDrawPort port(this);
    if (UScrollClient* client = owner_->getClient()) port.setBrush(client->getBackgroundBrush());
    port.fillRect(rect);
  }
  return draw(rect);
}

void UMatrixClient::redrawCurrentRows(int oldRow, int newRow) {
  // When both rows are the same it is painted once, and a negative row stands for none.
  if (oldRow >= 0 && oldRow != newRow) drawRow(oldRow);
  if (newRow >= 0) drawRow(newRow);
}

// ---- dependents and messages ----

void UMatrixClient::update(CmObject* sender, int32_t hint) {
  if (sender && sender == editControl_) {
    // Any change in the edit control except a resize of its sub-views ends the editing.
    if (hint != UView::kHintSubViewsResized) {
      if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, CmRef<FMessage>::adopt(new FMessage(kResetEditControl)), true);
    }
    return;
  }
  if (owner_ && sender == owner_->getColumnList()) {
    // New column widths or a new order would leave the edit control over the wrong place, so it is
    // removed before the repaint. The change of the row scale handled further down repaints but
    // keeps the control.
    if (isInShownWindow()) {
      setEditControl(nullptr, false, true);
      URect visible;
      if (getVisibleRect(visible)) update(visible);
    }
    return;
  }
  if (owner_ && sender == owner_->getRowScale()) {
    URect visible;
    if (isInShownWindow() && getVisibleRect(visible)) update(visible);
  }
}

int UMatrixClient::notify(FMessage& message) {
  // The answer is 1 for messages handled here, 0 for those ignored, and otherwise whatever the
  // definition returns.
  if (message.isName(kResetEditControl)) {
    setEditControl(nullptr, false, true);
    return 1;
  }
  if (message.isName("RequestFocus")) {
    if (UController* controller = UController::get()) controller->setFocusView(this);
    return 1;
  }
  UMatrixDef* def = definition();
  if (message.isName("ContextMenu")) {
    auto* where = dynamic_cast<UPoint*>(message.getObject("Where"));
    if (!where || !def) return 0;
    int column = 0, row = 0;
    URect cell;
    // The menu request is enriched with its cell before the definition sees it. CellPoint is
    // relative to the cell: a click at (130, 45) in a cell starting at (100, 40) is passed on as
    // (30, 5).
    if (!cellAtPoint(*where, &column, &row, &cell)) return 0;
    message.setInt64("Column", column);
    message.setInt64("Row", row);
    // The message takes over both references.
    message.setObject("CellPoint", new UPoint(where->x - cell.left, where->y - cell.top), true);
    message.setObject("CellRect", new URect(cell), true);
    return def->notify(message);
  }
  if (message.isName("MenuSelect")) return def ? def->notify(message) : 0;
  return 0;
}

// ---- edit control ----

void UMatrixClient::setEditControl(UTextDisplay* control, bool giveFocus, bool resetTracking) {
  // The reference is taken before the old control goes, so that passing the control already in use
  // does not destroy it. A null control just ends the editing.
  if (control) control->addRef();
  if (editControl_) {
    UTextDisplay* old = editControl_;
    // Cleared before the control is taken out, so that anything called back during the removal
    // already finds no edit control and does not try to remove it again.
    editControl_ = nullptr;
    editing_ = 0;
    old->removeDependent(this);
    removeSubView(old);
    if (resetTracking) {
      if (UController* controller = UController::get()) controller->trackMouseStep();
    }
  }
  if (!control) return;
  editing_ = 1;
  editControl_ = control;
  control->addDependent(this);
  // Hands over the reference taken at the top. From here on editControl_ is a plain pointer
  // without a reference of its own.
  addSubView(CmRef<UView>::adopt(control));
  // The sub-view list holds its own reference.
  if (giveFocus) {
    if (UController* controller = UController::get()) controller->setFocusView(control);
  }
}

// ---- mouse ----

bool UMatrixClient::confirmWindow(int tag) {
  // Tag 1 confirms and -1 cancels. A popup window is closed on confirmation, and other windows
  // must be modal dialogs to be confirmed, while -1 is passed to whatever window there is. False
  // means that nothing was done.
  UWindow* window = getWindow();
  if (!window) return false;
  if (tag == 1 && window->isKindOf("UPopupWindow")) {
    window->close();
    return true;
  }
  if (tag == 1 && !window->isKindOf("UModalDialog")) return false;
  auto* value = new UIntValue(0, 1);
  value->setTag(tag);
  value->setValue(1);
  // The window is told as if a value with this tag had changed. The cast picks the update that
  // takes a sender and a hint, not the one that repaints a rectangle.
  static_cast<CmObject*>(window)->update(value, UValue::kHintChanged);
  value->release();
  return true;
}

// Selects the pressed row and then follows the mouse until the button is released; each pass of
// the loop applies the step from prev to cur. The result is true if the drag ended on another row
// or a modifier was held, and onMouseDown then stops there. A plain click gives false and goes on
// to the cell's own handling.
bool UMatrixClient::trackSelection(int row, bool keep, int modifiers) {
  UController* controller = UController::get();
  const bool single = owner_->hasFlag(UMatrixView::kSingleSelection);
  CmBitSet before;
  owner_->setTracking(true);
  int prev = -1;
  int cur = row;
  uint32_t scrolledAt = 0;
  bool scrolledOnce = false;
  bool first = true;
  for (;;) {
    // The changes of one step are made with painting suspended and shown together when it is
    // restored.
    const bool wasSuspended = owner_->suspendPainting();
    bool scrolled = false;
    if (cur != prev && prev != -1) {
      URect cell;
      int column = 0;
      const int position = std::max(0, visiblePositionOf(currentColumn_));
      getCellRect(position, cur, cell);
      (void)column;
      // Going down aims two pixels below the row so that the next one begins to show and can be
      // reached; going up aims at the row's top.
      const UPoint target = cur > prev ? UPoint(cell.right, cell.bottom + 2) : UPoint(cell.left, cell.top);
      if (scrollPointVisible(target)) {
        scrolled = true;
        scrolledOnce = true;
        scrolledAt = controller ? controller->getTickCount() : 0;
      }
    }
    const int anchor = anchorRow_;
    if (single) {
      if (!owner_->isRowSelected(cur)) {
        if (first) owner_->deselectAll();
        else owner_->deselectRow(prev);
        owner_->selectRow(cur);
      }
    } else if (first && (modifiers & UKeyCode::kShift) && anchor >= 0) {
      // Remembers the rows of the range that were selected before the drag, so that they stay
      // selected when the range shrinks again.
      before.resize(rowCount());
      const int low = std::min(anchor, cur), high = std::max(anchor, cur);
      for (int i = 0; i < rowCount(); ++i) {
        const bool inside = i >= low && i <= high;
        if (inside) {
          if (owner_->isRowSelected(i)) before.set(i);
          else owner_->selectRow(i);
        } else if (owner_->isRowSelected(i)) {
          owner_->deselectRow(i);
        }
      }
      // The anchor is put back in case the owner's selection calls moved it; the rest of the drag
      // is measured from it.
      anchorRow_ = anchor;
    } else if (first) {
      if (!keep) {
        owner_->deselectAll();
        owner_->selectRow(cur);
      }
    } else if (cur != prev && anchor >= 0) {
      const int a = anchor;
      const int low = std::min(prev, cur), high = std::max(prev, cur);
      for (int i = low; i <= high; ++i) {
        // Rows between the old and new position leave the range when the mouse moves towards the
        // anchor and enter it when it moves away. With anchor 2, going from 5 to 3 drops rows 4
        // and 5. Going from 4 to 1 crosses the anchor: rows 3 and 4 leave, row 1 enters and row 2
        // stays.
        const bool leave = (i < a && cur > prev && i < cur) || (i > a && cur <= prev && i > cur);
        const bool enter = (i < a && cur <= prev && i < prev) || (i > a && cur > prev && i > prev);
        if (leave && !before.isSet(i)) owner_->deselectRow(i);
        else if (enter || (i == cur && !owner_->isRowSelected(i))) owner_->selectRow(i);
      }
    }
    owner_->restorePainting(wasSuspended);
    (void)scrolled;
    first = false;
    if (!controller) break;
    if (scrolledOnce) {
      // After a scroll the mouse is still followed, but the next step waits until the pace time is
      // over or the button is up.
      while (controller->getTickCount() - scrolledAt < kScrollPaceMs &&
             controller->getMouseButtons() != 0 && controller->trackMouseStep()) {
      }
      scrolledOnce = false;
    }
    prev = cur;
    if (controller->getMouseButtons() == 0 || !controller->trackMouseStep()) break;
    UPoint mouse;
    controller->getCursorPos(mouse);
    screenToLocal(mouse);
    int column = -1, under = -1;
    cellUnder(mouse, column, under);
    // Outside the cells the last row stays in force.
    if (under >= 0) cur = under;
  }
  owner_->setTracking(false);
  return cur != row || modifiers != 0;
}

bool UMatrixClient::onMouseDown(const UPoint& point) {
  if (UView::onMouseDown(point)) return true;
  if (!owner_) return false;
  // A disabled matrix swallows the click, so nothing else gets to act on it.
  if (!owner_->isEnabled()) return true;
  UMatrixDef* def = definition();
  UController* controller = UController::get();
  int column = -1, row = -1;
  URect cell;
  if (!cellAtPoint(point, &column, &row, &cell)) {
    setEditControl(nullptr, false, true);
    if (def) def->currentCellChanged(-1, -1, false);
    const bool answer = def && def->cellClicked(URect(), column, -1, 0);
    if (answer) return true;
    if (owner_->hasFlag(UMatrixView::kClickKeepsSelection) &&
        !owner_->hasFlag(UMatrixView::kKeepSelection))
      owner_->deselectAll();
    return false;
  }
  // The definition hears of the new cell while the previous edit control is still in place.
  if (def) def->currentCellChanged(row, column, true);
  setEditControl(nullptr, false, true);
  bool reselect = false;
  const int selectionColumn = owner_->getSelectionColumn();
  // A negative selection column lets a click in any column select the row; otherwise the other
  // columns go on to the current-cell handling.
  if (owner_->hasFlag(UMatrixView::kRowSelection) &&
      (selectionColumn < 0 || selectionColumn == column)) {
    const int m = controller ? (controller->getModifiers() & (UKeyCode::kShift | UKeyCode::kCtrl)) : 0;
    const bool rightOnly = controller && controller->getEventMouseButtons() == 4;
    const bool keep = owner_->isRowSelected(row) &&
                      (owner_->hasFlag(UMatrixView::kClickKeepsSelection) || rightOnly);
    if (owner_->hasFlag(UMatrixView::kReplaceOnClick) && m == 0) {
      if (!keep) {
        owner_->deselectAll();
        owner_->selectRow(row);
      } else if (owner_->getSelectedCount() > 1) {
        // The click hit one row of a larger selection. Reducing it to this row waits until
        // cellClicked has declined the click, so the definition can still act on the whole group.
        reselect = true;
      }
    } else if (m & UKeyCode::kCtrl) {
      if (owner_->isRowSelected(row)) {
        owner_->deselectRow(row);
      } else {
        if (owner_->hasFlag(UMatrixView::kSingleSelection)) owner_->deselectAll();
        owner_->selectRow(row);
      }
      // A Ctrl click toggles the row and ends here, without moving the current cell or reaching
      // cellClicked.
      return true;
    } else if (trackSelection(row, keep, m)) {
      return true;
    }
  } else if (owner_->hasFlag(UMatrixView::kCurrentCell)) {
    if (column != currentColumn_ || row != currentRow_) {
      // A refused cell takes the click but leaves the current cell where it was.
      if (def && !def->canActivateCell(column, row)) return true;
      const int oldRow = currentRow_;
      currentColumn_ = column;
      currentRow_ = row;
      redrawCurrentRows(oldRow, row);
    }
  }
  if (owner_->hasFlag(UMatrixView::kDialogKeys) && getWindow() && controller &&
      controller->isDoubleClick()) {
    if (confirmWindow(1)) return true;
  }
  // The current-cell branch has already stored the column and redrawn the row, so this finds a
  // change just on the other paths.
  const bool columnChanged = column != currentColumn_;
  currentColumn_ = column;
  currentRow_ = row;
  if (columnChanged) drawRow(row);
  // The last argument tells the definition where the request came from: 0 for the mouse, 1 for the
  // keyboard.
  if (def && def->cellClicked(cell, column, row, 0)) {
    // Offered to the base class a second time, because cellClicked may have opened an edit control
    // that was not there on the first call.
    UView::onMouseDown(point);
    return true;
  }
  if (reselect) {
    owner_->deselectAll();
    owner_->selectRow(row);
  }
  return false;
}

bool UMatrixClient::onMouseMove(const UPoint& point) {
  if (UView::onMouseMove(point)) return true;
  if (!owner_ || !owner_->isEnabled()) return true;
  int column = -1, row = -1;
  if (!cellAtPoint(point, &column, &row, nullptr)) return false;
  UMatrixDef* def = definition();
  return def && def->mouseOverCell(column, row);
}

// ---- keys ----

int UMatrixClient::pageTarget(int row, bool down) {
  // Counts from the top visible row, not from the given one. With 200 pixels visible, rows of 20
  // and row 30 on top, a page is 10 rows: down leads to row 40, up to row 21. At the last or first
  // row the given row comes back, which callers read as no move.
  const int rows = rowCount();
  URect visible;
  getVisibleRect(visible);
  // At least 1, because the height is a divisor.
  const int height = std::max(1, owner_->getRowHeight());
  const int page = visible.getHeight() / height;
  const int top = std::max(0, rowAt(visible.top));
  if (down) {
    if (row >= rows - 1) return row;
    return std::min(rows - 1, top + page);
  }
  if (row <= 0) return row;
  return std::max(0, top - page + 1);
}

bool UMatrixClient::walkEdit(const UKeyCode& key) {
  // Leaves the edited cell and steps on until the definition accepts a cell through cellClicked.
  // The focus returns to this view first, since the control that held it is gone.
  setEditControl(nullptr, false, true);
  if (UController* controller = UController::get()) controller->setFocusView(this);
  UMatrixDef* def = definition();
  const Walk walk(*this);
  const int rows = rowCount();
  if (walk.count == 0) return true;
  const int startRow = currentRow_, startColumn = currentColumn_;
  int position = std::max(0, visiblePositionOf(currentColumn_));
  int row = std::max(0, currentRow_);
  const bool back = (key.modifiers & UKeyCode::kShift) != 0;
  for (;;) {
    int nextRow = row, nextPosition = position;
    switch (key.keyCode) {
      case kUp: nextRow = std::max(0, row - 1); break;
      case kDown: nextRow = std::min(rows - 1, row + 1); break;
      case kPageUp: nextRow = pageTarget(row, false); break;
      case kPageDown: nextRow = pageTarget(row, true); break;
      default:  // Tab, Home, End
        // Goes on in reading order, or backwards with Shift. With three columns, the step from
        // position 2 in row 4 leads to position 0 in row 5.
        if (!back) {
          if (position + 1 < walk.count) ++nextPosition;
          else if (row + 1 < rows) {
            nextPosition = 0;
            ++nextRow;
          }
        } else {
          if (position > 0) --nextPosition;
          else if (row > 0) {
            nextPosition = walk.count - 1;
            --nextRow;
          }
        }
        break;
    }
    if (nextRow == row && nextPosition == position) {
      // The edge of the grid: the walk started here stays where it began.
      currentRow_ = startRow;
      currentColumn_ = startColumn;
      return true;
    }
    currentColumn_ = walk.number(nextPosition);
    if (nextRow != row) {
      if (owner_->hasFlag(UMatrixView::kRowSelection)) {
        owner_->deselectRow(row);
        owner_->selectRow(nextRow);
      } else {
        redrawCurrentRows(row, nextRow);
      }
    }
    currentRow_ = nextRow;
    row = nextRow;
    position = nextPosition;
    // Scrolling comes before getCellRect, which cuts the cell by the frame's position and would
    // otherwise return the rectangle from before the scroll.
    makeCellVisible(position, row);
    URect cell;
    getCellRect(position, row, cell);
    if (def && def->cellClicked(cell, currentColumn_, currentRow_, 1)) return true;
    // Without a definition nobody can accept a cell, so one step is enough.
    if (!def) return true;
  }
}

bool UMatrixClient::selectionKey(const UKeyCode& key) {
  // Works out a target row t from the key, then selects it alone or, with Shift, extends the range
  // from the anchor. onKeyDown makes sure that there is at least one row.
  const int rows = rowCount();
  const bool shift = (key.modifiers & UKeyCode::kShift) != 0;
  const int s = owner_->getFirstSelectedRow();
  const int l = owner_->getLastSelectedRow();
  int t = -1;
  switch (key.keyCode) {
    case kEnd:
      t = rows - 1;
      if (owner_->isRowSelected(t)) return true;
      break;
    case kHome:
      t = 0;
      if (owner_->isRowSelected(t)) return true;
      break;
    case kUp:
      if (s < 0) t = 0;
      else if (anchorRow_ == s) {
        if (l <= 0) return true;
        t = l - 1;
      } else {
        if (s <= 0) return true;
        t = s - 1;
      }
      break;
    case kDown:
      if (s < 0) t = 0;
      else if (anchorRow_ == s) {
        if (l >= rows - 1) return true;
        t = l + 1;
      } else {
        if (s >= rows - 1) return true;
        t = s + 1;
      }
      break;
    case kPageUp: t = pageTarget(std::max(0, currentRow_), false); break;
    case kPageDown: t = pageTarget(std::max(0, currentRow_), true); break;
    case kLeft:
    case kRight: {
      const Walk walk(*this);
      if (walk.count > 0) {
        int position = visiblePositionOf(currentColumn_);
        if (position < 0) position = 0;
        else position = (position + (key.keyCode == kRight ? 1 : walk.count - 1)) % walk.count;
        currentColumn_ = walk.number(position);
        if (UMatrixDef* def = definition()) def->canActivateCell(currentColumn_, currentRow_);
        if (currentRow_ >= 0) drawRow(currentRow_);
      }
      return true;
    }
    default:
      return UView::onKeyDown(key);
  }
  UMatrixDef* def = definition();
  const int oldCurrent = currentRow_;
  currentRow_ = t;
  // The definition is told about the move and the coming selection before the owner changes
  // anything. Column -1 says that the whole row is meant.
  if (t != oldCurrent && def) def->currentCellChanged(t, -1, false);
  if (!owner_->isRowSelected(t) && def) def->rowWillBeSelected(t);
  const bool wasSuspended = owner_->suspendPainting();
  if (owner_->hasFlag(UMatrixView::kSingleSelection) || !shift) {
    const int anchor = anchorRow_;
    owner_->deselectAll();
    if (shift) anchorRow_ = anchor;
  }
  makeCellVisible(-1, t);
  if (!shift || anchorRow_ < 0) {
    owner_->selectRow(t);
    anchorRow_ = t;
  } else {
    // Makes the selection exactly the range from anchor to target and touches just the rows whose
    // state differs. With 3 to 6 selected, anchor 3 and target 5, only row 6 changes.
    const int low = std::min(anchorRow_, t), high = std::max(anchorRow_, t);
    for (int i = 0; i < rows; ++i) {
      const bool inside = i >= low && i <= high;
      if (inside && !owner_->isRowSelected(i)) owner_->selectRow(i);
      else if (!inside && owner_->isRowSelected(i)) owner_->deselectRow(i);
    }
  }
  // Set again so that the target holds even if the owner's calls moved the current row.
  currentRow_ = t;
  owner_->restorePainting(wasSuspended);
  return true;
}

// Looks for the next cell in the key's direction that the definition lets become current. Nothing
// is stored until a cell is accepted, so a search that runs into the edge leaves the start cell
// unchanged.
bool UMatrixClient::currentCellKey(const UKeyCode& key) {
  UMatrixDef* def = definition();
  const Walk walk(*this);
  const int rows = rowCount();
  if (walk.count == 0) return false;
  const int startRow = currentRow_;
  int row = std::max(0, currentRow_);
  int position = std::max(0, visiblePositionOf(currentColumn_));
  for (;;) {
    int r = row, p = position;
    switch (key.keyCode) {
      case kEnd: r = rows - 1; break;
      case kHome: r = 0; break;
      case kLeft:
        if (p > 0) --p;
        else if (r > 0) {
          p = walk.count - 1;
          --r;
        }
        break;
      case kRight:
        if (p + 1 < walk.count) ++p;
        else if (r + 1 < rows) {
          p = 0;
          ++r;
        }
        break;
      case kUp: r = std::max(0, r - 1); break;
      case kDown: r = std::min(rows - 1, r + 1); break;
      case kPageUp: r = pageTarget(r, false); break;
      case kPageDown: r = pageTarget(r, true); break;
      default: return false;
    }
    // No move (the edge of the grid, or a refused cell at the edge): the start cell stays.
    if (r == row && p == position) return true;
    const int number = walk.number(p);
    // A refused cell becomes the new starting point and the same key is applied again, which skips
    // it. If it lies at the edge, the next pass does not move and ends the loop.
    if (def && !def->canActivateCell(number, r)) {
      row = r;
      position = p;
      continue;
    }
    currentColumn_ = number;
    currentRow_ = r;
    makeCellVisible(p, r);
    redrawCurrentRows(startRow, r);
    return true;
  }
}

// Keys are offered in a fixed order: the definition, the type-ahead selector, the confirm and
// cancel keys, then navigation. Text that the selector takes therefore never reaches the
// navigation.
bool UMatrixClient::onKeyDown(const UKeyCode& key) {
  if (!owner_) return false;
  UMatrixDef* def = definition();
  if (def && def->keyDown(key)) return true;
  if (typeAhead_ && typeAhead_->onKeyDown(key.character, key.modifiers)) return true;
  const int rows = rowCount();
  if (key.keyCode == kReturn || key.keyCode == kEnter) {
    if (owner_->hasFlag(UMatrixView::kDialogKeys)) {
      confirmWindow(1);
      return true;
    }
    if (owner_->hasFlag(UMatrixView::kCurrentCell) && currentRow_ >= 0 && currentRow_ < rows &&
        currentColumn_ >= 0) {
      URect cell;
      getCellRect(std::max(0, visiblePositionOf(currentColumn_)), currentRow_, cell);
      return def && def->cellClicked(cell, currentColumn_, currentRow_, 1);
    }
    return false;
  }
  if (key.keyCode == kEscape && owner_->hasFlag(UMatrixView::kDialogKeys)) {
    confirmWindow(-1);
    return true;
  }
  const bool plain = key.modifiers == 0 || key.modifiers == UKeyCode::kShift;
  // While editing, Left and Right are not used for moving between cells.
  const bool arrowsAllowed = !editControl_ || (key.keyCode != kLeft && key.keyCode != kRight);
  if (!plain || !isNavigationKey(key.keyCode) || !arrowsAllowed) return UView::onKeyDown(key);
  // The navigation methods compute with rows - 1, so an empty matrix ends here and swallows the
  // key.
  if (rows <= 0) return true;
  if (editControl_) return walkEdit(key);
  // Row selection wins when the owner has both this and the current-cell flag set.
  if (owner_->hasFlag(UMatrixView::kRowSelection)) return selectionKey(key);
  if (owner_->hasFlag(UMatrixView::kCurrentCell)) return currentCellKey(key);
  return false;
}

bool UMatrixClient::onKeyUp(const UKeyCode& key) { return owner_ && owner_->onKeyUp(key); }

// When the focus comes back to the matrix itself, the editing is over.
void UMatrixClient::focusGained() { setEditControl(nullptr, false, true); }

void UMatrixClient::showFocus(bool hasFocus) {
  UView::showFocus(hasFocus);
  if (owner_ && owner_->hasFlag(UMatrixView::kCurrentCell) && currentRow_ >= 0 && !editControl_)
    drawRow(currentRow_);
  else if (owner_ && owner_->hasFlag(UMatrixView::kCurrentCell) && currentRow_ >= 0)
    invalidateRect(URect(0, rowTop(currentRow_), getWidth(), rowTop(currentRow_ + 1)));
}

// ---- drops ----

bool UMatrixClient::acceptDrag(const UPoint& point, CmObject* package) {
  if (!owner_ || !owner_->hasFlag(UMatrixView::kAcceptDrops)) return false;
  int column = -1, row = -1;
  cellUnder(point, column, row);
  UMatrixDef* def = definition();
  // The answer is kept for dragOver and dragLeave, which do not ask the definition again. Outside
  // the cells it is asked with column and row -1.
  dropAccepted_ = def && def->dragOverCell(package, column, row) ? 1 : 0;
  return dropAccepted_ != 0;
}

bool UMatrixClient::dragLeave(const UPoint& /*point*/, CmObject* /*package*/) {
  return owner_ && owner_->hasFlag(UMatrixView::kAcceptDrops) && dropAccepted_;
}

bool UMatrixClient::dragOver(const UPoint& /*point*/, CmObject* /*package*/) {
  return owner_ && owner_->hasFlag(UMatrixView::kAcceptDrops) && dropAccepted_;
}

int UMatrixClient::drop(const UPoint& point, CmObject* package) {
  if (!owner_ || !owner_->hasFlag(UMatrixView::kAcceptDrops)) return 0;
  int column = -1, row = -1;
  // The cell is looked up again, since the pointer may have moved on after acceptDrag.
  cellUnder(point, column, row);
  if (UMatrixDef* def = definition()) def->dropOnCell(package, column, row);
  return 2;
}

// ---- window ----

bool UMatrixClient::moved() {
  if (editControl_ && !(owner_ && owner_->hasFlag(UMatrixView::kKeepEditOnMove)))
    setEditControl(nullptr, false, true);
  return UView::moved();
}

bool UMatrixClient::attachedToWindow(UView* /*parent*/) {
  if (UMatrixDef* def = definition()) {
    // The rows are refreshed before the definition hears of the attachment, so viewAttached can
    // already work with them.
    def->refreshRows();
    def->viewAttached();
  }
  if (owner_) owner_->setClientBrush(UBrush(colors_[kBackgroundColor]));
  if (UWindow* window = getWindow()) {
    // Takes the focus only if no other view in the window has it.
    if (!window->getFocusView()) window->setFocusView(this);
  }
  return true;
}

// ---- type-ahead ----

const char* UMatrixClient::firstTypeAheadText(int32_t& position, void*& /*context*/) {
  const int rows = rowCount();
  if (rows <= 0) return nullptr;
  // The search begins at the first selected row, or at row 0 without a selection. The owner needs
  // no check here, because rowCount gives 0 without one.
  const int first = owner_->getFirstSelectedRow();
  position = first >= 0 ? first : 0;
  UMatrixDef* def = definition();
  return def ? def->getRowText(position) : nullptr;
}

const char* UMatrixClient::nextTypeAheadText(int32_t& position, void* /*context*/) {
  const int rows = rowCount();
  if (rows <= 0) return nullptr;
  // Wraps from the last row to the first, so with five rows 4 is followed by 0. The sequence has
  // no end of its own; the caller has to notice when it is back at the start.
  position = position + 1 >= rows ? 0 : position + 1;
  UMatrixDef* def = definition();
  return def ? def->getRowText(position) : nullptr;
}

void UMatrixClient::selectTypeAheadRow(int32_t position, void* /*context*/) {
  // The position is checked again because the number of rows may have changed since the selector
  // was given it.
  if (!owner_ || position < 0 || position >= rowCount()) return;
  owner_->deselectAll();
  makeCellVisible(0, position);
  owner_->selectRow(position);
}

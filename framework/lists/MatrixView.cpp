/*
 * Keeps the parts of a matrix view in step: a column list, a row scale, the row selection, a
 * definition that supplies the data, and a cell-area sub-view that paints and takes input. Changes
 * to the columns or the row scale arrive as dependent updates, which refit the cell area and its
 * scroll ranges and then repaint. Selection lives in a local bit set or, under kDefinitionSelects,
 * in the definition, so the selection calls branch on that flag. Bulk changes run with window
 * painting suspended. A small second view adds select-all and select-none commands to a context
 * menu.
 */
#include "framework/lists/MatrixView.h"

#include <algorithm>

#include "framework/app/ContextMenu.h"
#include "framework/base/MetaClass.h"
#include "framework/app/Translation.h"
#include "framework/views/KeyCode.h"
#include "framework/controls/Scale.h"
#include "framework/controls/TextEdit.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/Tree.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UMatrixView, UScrollView, 0);
CM_REGISTER_CLASS(USelectAllNoneView, UView, 0);

namespace {
constexpr uint32_t kScrollViewBits = UScrollView::kHorizontalBar | UScrollView::kVerticalBar |
                                     UScrollView::kSunkenFrame | UScrollView::kPlainFrame |
                                     UScrollView::kKeepEditOnScroll |
                                     UScrollView::kAutoHorizontalBar |
                                     UScrollView::kAutoVerticalBar;
// Bounds the height of the drag bitmap however many rows are selected.
constexpr int kMaxDragRows = 20;

int schemeMetric(const UView& view, int index, int fallback) {
  UScheme* scheme = view.getScheme();
  return scheme ? scheme->getMetric(index) : fallback;
}

// The bar and frame flags share their bit values with the scroll view's styles, so masking is
// enough to carry them over. The header flag is translated separately, into two scroll styles.
uint32_t scrollStyle(uint32_t flags) {
  uint32_t style = flags & kScrollViewBits;
  if (flags & UMatrixView::kHeader) style |= UScrollView::kHasHeader | UScrollView::kHeaderScrolls;
  return style;
}
}  // namespace

UMatrixView::UMatrixView() = default;

UMatrixView::UMatrixView(const URect& frame, uint32_t flagsLow, uint32_t flagsHigh,
                         UMatrixDef* definition, UColumnList* columns, int barSize, int style2)
    : UScrollView(frame, scrollStyle(flagsLow), 0, nullptr, barSize),
      columns_(columns),
      style2_(style2),
      flags_(flagsLow),
      flagsHigh_(flagsHigh) {
  // Either branch leaves the view with exactly one reference: a caller's list is counted here, a
  // list made here arrives with its own. The destructor can therefore release without knowing
  // which it was.
  if (columns_) {
    columns_->addRef();
  } else {
    columns_ = new UColumnList(3);
    columns_->addColumn(100, nullptr, -1, 0, nullptr);
  }
  columns_->addDependent(this);
  resetBounds();
  rowScale_ = new UScale(1.0, 0.0, 1.0);
  // The unit is kept at 1 or more, as in setRowHeight, so a scheme metric of 0 cannot give rows
  // without height.
  rowScale_->setUnitSize(std::max(1, schemeMetric(*this, 7, 16)));
  rowScale_->addDependent(this);
  // The height of 100 is provisional; applyContentFrame below sets the real one. The reference is
  // adopted by the content view, so cells_ is a plain pointer that the destructor does not
  // release.
  cells_ = new UMatrixClient(
      URect(0, 0, std::max(columns_->getTotalVisibleWidth(), getVisibleWidth()), 100), this,
      (flags_ & kTypeAhead) != 0);
  setContentView(CmRef<UView>::adopt(cells_));
  if (flags_ & kGridToBottom) flags_ |= kVerticalGrid;
  if (!(flags_ & (kCurrentCell | kRowSelection))) cells_->setFocusable(false);
  // This runs before setMatrixDef below, so canActivateCell is asked before this view has
  // introduced itself through setView.
  if (flags_ & kCurrentCell) {
    // Without a definition the question has the default answer (yes).
    const bool allowed = !definition || definition->canActivateCell(0, 0);
    cells_->setCurrentColumn(allowed ? 0 : -1);
    cells_->setCurrentRow(allowed ? 0 : -1);
  }
  if (flags_ & kHeader) {
    auto* header = new UColumnView(URect(0, 0, getWidth(), getHeaderHeight()), columns_, cells_);
    setHeaderView(CmRef<UView>::adopt(header));
  }
  applyContentFrame(true);
  setMatrixDef(definition);
}

// Applies only the difference between the old and new flags, so bars and header that stay are not
// rebuilt.
void UMatrixView::setMatrixFlags(uint32_t flagsLow) {
  // The implied flag is added before the comparison. Otherwise passing the same kGridToBottom
  // value again would look like a change, since flags_ already holds the extra bit.
  if (flagsLow & kGridToBottom) flagsLow |= kVerticalGrid;
  if (flagsLow == flags_ || !cells_) return;
  const uint32_t was = flags_;
  flags_ = flagsLow;
  const uint32_t style = scrollStyle(flagsLow), oldStyle = scrollStyle(was);
  // The header goes while the style still has room for it, and comes once it has.
  if (!(flagsLow & kHeader) && getHeaderView()) setHeaderView(nullptr);
  if (const uint32_t gone = oldStyle & ~style) hideBars(gone, 0);
  if (const uint32_t added = style & ~oldStyle) showBars(added, 0);
  if ((flagsLow & kHeader) && !getHeaderView())
    setHeaderView(
        CmRef<UView>::adopt(new UColumnView(URect(0, 0, getWidth(), getHeaderHeight()), columns_, cells_)));
  // The client loses or gains the header's strip.
  setHeaderHeight(getHeaderHeight());
  cells_->setTypeAhead((flags_ & kTypeAhead) != 0);
  cells_->setFocusable((flags_ & (kCurrentCell | kRowSelection)) != 0);
  // Cell (0, 0) becomes current only when the feature has just been switched on and no row is
  // current; an existing position is kept.
  if ((flags_ & kCurrentCell) && !(was & kCurrentCell) && cells_->getCurrentRow() < 0) {
    const bool allowed = !definition_ || definition_->canActivateCell(0, 0);
    cells_->setCurrentColumn(allowed ? 0 : -1);
    cells_->setCurrentRow(allowed ? 0 : -1);
  }
  applyContentFrame(true);
  invalidate();
}

// The definition, columns and row scale may be held by others and outlive the view, so each is
// told to forget it before its reference is dropped. Messages still queued for the view are
// removed for the same reason.
UMatrixView::~UMatrixView() {
  if (definition_) {
    definition_->setView(nullptr);
    definition_->release();
    definition_ = nullptr;
  }
  if (rowScale_) {
    rowScale_->removeDependent(this);
    rowScale_->release();
  }
  rowScale_ = nullptr;
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
    columns_ = nullptr;
  }
  if (FMessenger* messenger = FMessenger::instance())
    messenger->removeMessages(this, static_cast<FMessage*>(nullptr));
  // A selection change may still wait to be told.
  forgetDeferredChanges(this);
}

int UMatrixView::getColumnCount() const { return columns_ ? columns_->getColumnCount() : 0; }

// The replacement selection is chosen while the old selection is still intact, but applied only
// after rowCount_ has changed, because selectRow checks the row against the new count. With
// kKeepSelection, going from 10 rows to 5 with row 7 as the first selected one gives row 4; with
// row 2 first, nothing is reselected.
void UMatrixView::setRowCount(int count) {
  if (count < 0 || count == rowCount_) return;
  const int oldCount = rowCount_;
  int newSelection = -1;
  if (count > 0 && cells_) {
    if (flags_ & kDefinitionSelects) {
      bool found = false;
      // Here the definition already knows its selection, so the view only looks for the first
      // selected row to make current, and stops at the first hit.
      if (cells_->getCurrentRow() < 0 && definition_) {
        for (int row = 0; row < count && !found; ++row) {
          if (definition_->isRowSelected(row)) {
            cells_->setCurrentRow(row);
            found = true;
          }
        }
      }
      if (!found && (flags_ & kKeepSelection) && oldCount == 0) newSelection = 0;
    } else if (flags_ & kKeepSelection) {
      if (oldCount == 0) {
        newSelection = 0;
      } else if (count < oldCount) {
        const int first = getFirstSelectedRow();
        if (first >= count) newSelection = count - 1;
      }
    }
  }
  rowCount_ = count;
  selection_.resize(count);
  if (newSelection >= 0) {
    // When the view keeps the selection, selectRow adopts the new row as current only if there is
    // none, so the old one is cleared first. cells_ cannot be null here, since newSelection is set
    // only when it exists.
    cells_->setCurrentRow(-1);
    selectRow(newSelection);
  }
  applyContentFrame(true);
  if (UScrollClient* client = getClient()) client->invalidate();
  deferChanged(1);
}

void UMatrixView::setRowHeight(int height) {
  if (!rowScale_) return;
  rowScale_->setUnitSize(std::max(1, height));
  applyContentFrame(true);
  if (cells_) cells_->invalidate();
}

int UMatrixView::getRowHeight() const { return rowScale_ ? rowScale_->getUnitSize() : 1; }

// In definition mode a view without a definition reports every row as unselected; the local bits
// are not consulted.
bool UMatrixView::isRowSelected(int row) const {
  if (row < 0) return false;
  if (flags_ & kDefinitionSelects) return definition_ && definition_->isRowSelected(row);
  return selection_.isSet(row);
}

void UMatrixView::selectRow(int row) {
  if (row < 0 || row >= rowCount_) return;
  // Done before the mode test so that single selection also holds when the definition keeps the
  // selection. deselectAll clears the current row too, which lets the row selected below become
  // current.
  if (flags_ & kSingleSelection) deselectAll();
  if (flags_ & kDefinitionSelects) {
    if (definition_) definition_->rowSelected(row);
    return;
  }
  // The first row of a fresh selection becomes the anchor. The test has to come before the bit is
  // set, or the set would never look empty.
  if (cells_ && selection_.findFirstSet() < 0) cells_->setAnchorRow(row);
  selection_.set(row);
  if (definition_) definition_->rowSelected(row);
  if (cells_) {
    if (cells_->getCurrentRow() < 0) cells_->setCurrentRow(row);
    cells_->drawRow(row);
  }
  deferChanged(1);
}

void UMatrixView::deselectRow(int row) {
  if (row < 0) return;
  // In this mode the definition is only told; the view itself neither redraws the row nor
  // announces a change.
  if (flags_ & kDefinitionSelects) {
    if (definition_) definition_->rowDeselected(row);
    return;
  }
  selection_.clear(row);
  // A deselected row does not stay current, so a later selectRow can make its own row current.
  if (cells_ && cells_->getCurrentRow() == row) cells_->setCurrentRow(-1);
  if (definition_) definition_->rowDeselected(row);
  if (cells_) cells_->drawRow(row);
  deferChanged(1);
}

// Returns the earlier state, to be handed to restorePainting, which lets pairs nest. When
// selectAll calls selectRow and that calls deselectAll, the inner pair gets true back and leaves
// painting off. Without a window both calls do nothing.
bool UMatrixView::suspendPainting() {
  UWindow* window = getWindow();
  if (!window) return false;
  const bool was = window->isPaintSuspended();
  window->setPaintSuspended(true);
  return was;
}

void UMatrixView::restorePainting(bool wasSuspended) {
  UWindow* window = getWindow();
  if (!window) return;
  window->setPaintSuspended(wasSuspended);
  // Only the outermost restore, the one that switches painting back on, repaints, so a bulk change
  // is shown in one go.
  if (!wasSuspended && window->isInShownWindow()) window->paint(true);
}

void UMatrixView::selectAll() {
  const bool was = suspendPainting();
  for (int row = 0; row < rowCount_; ++row) {
    // Rows already selected are skipped, so the definition gets no repeated rowSelected call for
    // them.
    if (!isRowSelected(row)) selectRow(row);
  }
  restorePainting(was);
}

void UMatrixView::deselectAll() {
  const bool was = suspendPainting();
  if (flags_ & kDefinitionSelects) {
    for (int row = 0; row < rowCount_; ++row) {
      if (isRowSelected(row)) deselectRow(row);
    }
  } else {
    // Set bits only: the walk costs the selection, not the row count.
    for (int row = selection_.findFirstSet(); row >= 0 && row < rowCount_;) {
      deselectRow(row);
      int next = -1;
      for (int i = row + 1; i < rowCount_; ++i) {
        if (selection_.isSet(i)) {
          next = i;
          break;
        }
      }
      row = next;
    }
  }
  if (cells_) {
    // A current row that was not selected is untouched by the loops above. It is cleared here,
    // before the redraw, so that the row is painted as no longer current.
    const int current = cells_->getCurrentRow();
    cells_->setCurrentRow(-1);
    if (current >= 0) cells_->drawRow(current);
  }
  restorePainting(was);
}

bool UMatrixView::makeCellVisible(int columnPosition, int row) {
  return cells_ && cells_->makeCellVisible(columnPosition, row);
}

void UMatrixView::redrawRow(int row) {
  if (!cells_) return;
  // Row -1 stands for the whole visible part of the cell area; other rows outside the count are
  // ignored.
  if (row == -1) {
    URect visible;
    if (cells_->getVisibleRect(visible)) cells_->update(visible);
    return;
  }
  if (row >= 0 && row < rowCount_) cells_->drawRow(row);
}

// Draws column 0 of the selected rows, packed without gaps, into a new bitmap. With a row height
// of 16, rows 2, 5 and 9 land at 0, 16 and 32 in a bitmap 48 high; 50 selected rows give 20
// strips, 320 high. The result is null when nothing is selected or the bitmap cannot be made.
UBitmap* UMatrixView::createDragImage() {
  const int first = selection_.findFirstSet();
  if (first < 0 || first >= rowCount_) return nullptr;
  const int selected = std::min(selection_.count(), kMaxDragRows);
  const int rowHeight = getRowHeight();
  UBitmap* bitmap = UBitmap::createDibSection(std::max(1, getWidth()), rowHeight * selected);
  if (!bitmap) return nullptr;
  auto* offscreen = new UOffscreen(bitmap);
  {
    // A stand-in view carries the offscreen so that a port draws on it.
    UView canvas(URect(0, 0, bitmap->getWidth(), bitmap->getHeight()), nullptr);
    canvas.setDrawDevice(offscreen);
    {
      // The inner scope ends the port's life before the offscreen is detached from the canvas it
      // draws on.
      UDrawPort port(&canvas);
      port.eraseRect(URect(0, 0, bitmap->getWidth(), bitmap->getHeight()));
      URect rowRect(0, 0, bitmap->getWidth(), rowHeight);
      int drawn = 0;
      for (int row = first; row < rowCount_ && drawn < selected; ++row) {
        if (!selection_.isSet(row)) continue;
        if (definition_) definition_->drawCell(port, rowRect, 0, row);
        rowRect.offset(0, rowHeight);
        ++drawn;
      }
    }
    // Detached before the canvas goes out of scope and before the offscreen's reference is
    // released below.
    canvas.setDrawDevice(nullptr);
  }
  offscreen->release();
  return bitmap;
}

void UMatrixView::setRowScale(UScale* scale) {
  if (!scale || scale == rowScale_) return;
  // The new scale is counted before the old one is released, and the view moves its dependency
  // along with it, so that update hears from the scale in use.
  scale->addRef();
  if (rowScale_) {
    rowScale_->removeDependent(this);
    rowScale_->release();
  }
  rowScale_ = scale;
  rowScale_->addDependent(this);
}

// Takes over the caller's reference: nothing is counted here, yet the view releases the definition
// on replacement and on destruction. A null is ignored, so a definition can be replaced but not
// removed.
void UMatrixView::setMatrixDef(UMatrixDef* definition) {
  if (!definition || definition == definition_) return;
  if (definition_) {
    // Others may still hold the old one: release, never delete.
    definition_->setView(nullptr);
    definition_->release();
  }
  definition_ = definition;
  definition_->setView(this);
}

// Keeps the cell area's left and top and works out only its right and bottom. It is at least as
// wide as the visible width and at least as high as the space left for it. With a view 300 high,
// rows of 16, a horizontal bar of 16 and a header of 20, the minimum is 248: rows ending at 160
// still give 248, rows ending at 900 give 900.
void UMatrixView::computeContentFrame(URect& frame) {
  const int width = std::max(columns_ ? columns_->getTotalVisibleWidth() : 0, getVisibleWidth());
  frame = cells_ ? cells_->getFrameRect() : URect();
  frame.right = frame.left + width;
  int height = 0;
  if (rowScale_) rowScale_->getOffset(rowCount_, &height);
  int minimum = getHeight() - getRowHeight();
  if (UView* bar = getHorizontalBar()) minimum -= bar->getHeight();
  if (getHeaderView()) minimum -= getHeaderHeight();
  frame.bottom = frame.top + std::max(height, minimum);
}

void UMatrixView::applyContentFrame(bool redraw) {
  if (!cells_) return;
  URect frame;
  computeContentFrame(frame);
  if (frame.differs(cells_->getFrameRect())) {
    // Goes through the scroll client when there is one; the frame is set directly only without it.
    if (UScrollClient* client = getClient()) client->setSubViewFrame(cells_, frame, redraw);
    else cells_->setFrameRect(frame, redraw);
  }
  // Run even when the frame is unchanged, because the view around it may have been resized.
  updateScrollRanges();
}

void UMatrixView::update(CmObject* sender, int32_t hint) {
  // The column list and row scale are recognised by pointer, so columns_ and rowScale_ must
  // already hold the new object when it sends its first update.
  const bool fromGeometry = sender && (sender == columns_ || sender == rowScale_);
  if (!fromGeometry) {
    UScrollView::update(sender, hint);
    if (definition_ && sender) definition_->update(sender, hint);
    return;
  }
  if (!cells_) return;
  // Column changes reach the definition only when bit 0x40 is set in the list's flags, and they do
  // so before the new layout is worked out.
  if (sender == columns_ && (columns_->getFlags() & 0x40) && definition_)
    definition_->update(sender, hint);
  const bool shown = isVisible() && isInShownWindow();
  // Painting is held back while the frame and cells change, so a shown window repaints once, in
  // restorePainting.
  const bool was = shown ? suspendPainting() : false;
  URect frame;
  computeContentFrame(frame);
  if (frame.differs(cells_->getFrameRect())) applyContentFrame(false);
  if (flags_ & kRedrawByInvalidate) {
    invalidate();
  } else {
    cells_->update(sender, hint);
  }
  if (shown) restorePainting(was);
}

void UMatrixView::setName(const char* text) {
  UScrollView::setName(text);
  // With a single column the view's name doubles as that column's title, so both are changed
  // together; with more columns the titles are left alone.
  if (getHeaderView() && columns_ && columns_->getColumnCount() == 1) {
    if (UColumn* column = columns_->getColumn(0)) {
      // The column's stored form carries its title: rewrite that one attribute.
      FAttributes attributes;
      column->storeState(attributes);
      attributes.setStringRef("Name", text ? text : "");
      column->restoreState(attributes);
    }
    getHeaderView()->invalidate();
  }
}

void UMatrixView::resizeSubViews(const URect& oldBounds) {
  UScrollView::resizeSubViews(oldBounds);
  if (!cells_) return;
  URect frame;
  computeContentFrame(frame);
  // If the new size leaves the cell area's frame as it was, no further work is done on the cells.
  if (frame.equals(cells_->getFrameRect())) return;
  applyContentFrame(false);
  // The frame was applied without drawing. The visible cells are repainted only if the frame was
  // really taken and the window is shown.
  if (frame.differs(cells_->getFrameRect()) || !isInShownWindow()) return;
  redrawRow(-1);
}

void UMatrixView::setColumnList(UColumnList* list) {
  if (!list) return;
  // Counted before the old list is released, so passing the list already in use cannot drop its
  // last reference.
  list->addRef();
  if (columns_) {
    columns_->removeDependent(this);
    columns_->release();
  }
  columns_ = list;
  columns_->addDependent(this);
  // Called as if the new list had sent a change, which refits the cell area. It must follow the
  // assignment to columns_, or update would not treat the sender as geometry.
  update(columns_, 1);
  if (UView* header = getHeaderView()) {
    // The header was built with its own column list argument, so it has to be switched as well or
    // it would go on showing the old columns.
    if (header->isKindOf("UColumnView")) static_cast<UColumnView*>(header)->setColumnList(list);
  }
}

int UMatrixView::getFirstSelectedRow() const {
  if (flags_ & kDefinitionSelects) {
    // Asks the definition row by row, so with nothing selected this costs one call for each row;
    // the bit set below needs no such calls.
    for (int row = 0; row < rowCount_; ++row) {
      if (definition_ && definition_->isRowSelected(row)) return row;
    }
    return -1;
  }
  const int first = selection_.findFirstSet();
  return first >= 0 ? first : -1;
}

int UMatrixView::getLastSelectedRow() const {
  if (flags_ & kDefinitionSelects) {
    // The test comes before the decrement: with 5 rows the body sees 4 down to 0, and with 0 rows
    // it does not run.
    for (int row = rowCount_; row-- > 0;) {
      if (definition_ && definition_->isRowSelected(row)) return row;
    }
    return -1;
  }
  const int last = selection_.findLastSet();
  return last >= 0 ? last : -1;
}

int UMatrixView::getSelectedCount() const {
  if (!(flags_ & kDefinitionSelects)) return selection_.count();
  int count = 0;
  for (int row = 0; row < rowCount_; ++row) count += isRowSelected(row) ? 1 : 0;
  return count;
}

int UMatrixView::getCurrentRow() const { return cells_ ? cells_->getCurrentRow() : -1; }
int UMatrixView::getCurrentColumn() const { return cells_ ? cells_->getCurrentColumn() : -1; }

// The anchor moves along, so a later range selection starts from this row. Nothing is redrawn
// here; redrawRow shows the change.
void UMatrixView::setCurrentRow(int row) {
  if (!cells_) return;
  cells_->setCurrentRow(row);
  cells_->setAnchorRow(row);
}

void UMatrixView::setCurrentColumn(int column) {
  if (cells_) cells_->setCurrentColumn(column);
}

int UMatrixView::getVisibleWidth() const {
  int width = getWidth();
  // Goes by the style flag, not by whether the bar is present. A 200 wide view without a scheme
  // yields 184.
  if (flags_ & kVerticalBar) width -= schemeMetric(*this, 6, 16);
  return width;
}

bool UMatrixView::isLastColumnFilling() const {
  // A lone column counts as filling even when the flag is not set.
  return (flagsHigh_ & kLastColumnFills) || (columns_ && columns_->getColumnCount() == 1);
}

UTextDisplay* UMatrixView::getEditControl() const {
  return cells_ ? cells_->getEditControl() : nullptr;
}

void UMatrixView::setEditControl(UTextDisplay* control, bool giveFocus) {
  if (cells_) cells_->setEditControl(control, giveFocus, true);
}

void UMatrixView::editCell(const URect& cellRect, const char* text, CmObject* target, int tag,
                           int alignment) {
  if (!cells_) return;
  auto* edit = new UTextEdit(cellRect, 1, text, nullptr, 0);
  if (UScheme* scheme = getScheme()) edit->setTextFont(scheme->getFont(9));
  edit->setBackBrush(UBrush(cells_->getColor(UMatrixClient::kBackgroundColor)));
  edit->setTextAlignment(alignment);
  edit->setTarget(target, tag);
  // The cell area takes its own reference, so the release below drops only the one from new and
  // leaves the cell area to keep the control alive.
  cells_->setEditControl(edit, true, true);
  edit->release();
}

bool UMatrixView::cellAtPoint(const UPoint& point, int* column, int* row) {
  if (!cells_) return false;
  // The point goes through window coordinates because the cell area is offset from the view by the
  // header and by scrolling. Outside the cell area's bounds the result is false and the outputs
  // are not written.
  UPoint p(point);
  localToWindow(p);
  cells_->windowToLocal(p);
  if (!cells_->getBounds().containsPoint(p)) return false;
  return cells_->cellAtPoint(p, column, row, nullptr);
}

bool UMatrixView::getCellRect(int columnPosition, int row, URect& rect) {
  return cells_ && cells_->getCellRect(columnPosition, row, rect);
}

void UMatrixView::relayout() {
  applyContentFrame(true);
  invalidate();
}

// ---- USelectAllNoneView ----

USelectAllNoneView::USelectAllNoneView(UMatrixView* target, CmBitSet* externalSelection)
    : UView(URect(0, 0, target ? target->getWidth() : 0, target ? target->getHeight() : 0),
            nullptr),
      target_(target),
      externalSelection_(externalSelection) {
  setAttachment(kAttachMask);
}

// Serves two messages: one to fill a context menu, one for the item picked from it. It returns 2
// after adding the items, 1 after a pick, -1 when the menu or its position is missing, and 0 for
// any other message.
int USelectAllNoneView::notify(FMessage& message) {
  if (message.isName("ContextMenu")) {
    auto* menu = dynamic_cast<UContextMenu*>(message.getObject("ContextMenu"));
    if (!menu || !message.getObject("Where")) return -1;
    // An external bit set takes precedence over the target's own selection, both for counting here
    // and for the command below.
    const CmBitSet* counted = externalSelection_;
    if (!counted && target_) counted = &target_->getSelection();
    const int selectedCount = counted ? counted->count() : 0;
    const int size = counted ? counted->getSize() : 0;
    // This entry is added only when the menu already has items, so it never comes first.
    if (menu->getItemCount() > 0) menu->addItem("~-~", 0, nullptr, 0);
    static TranslatableText selectAll{"Select All"};
    static TranslatableText selectNone{"Select None"};
    // The tags 0 and 1 come back in the MenuSelect message. With 10 of 10 rows selected only
    // Select None is enabled, with none selected only Select All, and with a size of 0 neither.
    if (UMenuItem* item = menu->addItem(translate(selectAll), 0, this, UKeyCode(), 0))
      item->setEnabled(selectedCount != size);
    if (UMenuItem* item = menu->addItem(translate(selectNone), 1, this, UKeyCode(), 0))
      item->setEnabled(selectedCount != 0);
    return 2;
  }
  if (message.isName("MenuSelect")) {
    const int64_t tag = message.getInt64("Tag");
    if (tag == 0 || tag == 1) {
      // The external set is changed directly, without telling the target's definition; the
      // target's own calls do inform it.
      if (externalSelection_) {
        // Bit by bit: setAll would leave ones past the size that a later growth shows.
        externalSelection_->clearAll();
        if (tag == 0) {
          for (int32_t n = 0; n < externalSelection_->getSize(); ++n) externalSelection_->set(n);
        }
      } else if (target_) {
        if (tag == 0) target_->selectAll();
        else target_->deselectAll();
      }
    }
    // Repainted in both cases, since changing the external bits draws nothing by itself.
    if (target_) target_->invalidate();
    return 1;
  }
  return 0;
}

/*
 * Shows redo and undo actions as one matrix list and lets the user travel through them by moving a
 * dividing line. Keys and drags in the stack view end in the definition's setPosition, which steps
 * the processor and reads the line's place back from the redo list. The line's row is thus the
 * redo count minus one whenever no step is under way. Changes made elsewhere arrive through
 * update, which recomputes the line and refreshes the view.
 */
#include "framework/lists/HistoryDialog.h"

#include <algorithm>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Window.h"

namespace history_dialog {

constexpr uint8_t kEnd = 9, kHome = 10, kUp = 12, kDown = 14, kPageUp = 15, kPageDown = 16;
constexpr int kDoneColor = 4;     // rows below the line
constexpr int kUndoneColor = 7;   // rows above it
constexpr int kLineColor = 18;
constexpr int32_t kLineWidth = 2;
constexpr int32_t kMinColumnWidth = 10;

}  // namespace history_dialog

// ---- GActionStackDef

GActionStackDef::GActionStackDef(GActionProcessor& processor, CmStack& undoList,
                                 CmStack& redoList)
    : position_(redoList.getCount() - 1), processor_(&processor), undoList_(&undoList),
      redoList_(&redoList) {
  hold();
}

GActionStackDef::GActionStackDef(const GActionStackDef& other)
    : UMatrixDef(other), position_(other.position_), processor_(other.processor_),
      undoList_(other.undoList_), redoList_(other.redoList_) {
  hold();
}

// Both constructors call this, because copying the raw pointers takes no references and does not
// register the copy as a dependant.
void GActionStackDef::hold() {
  processor_->addRef();
  undoList_->addRef();
  redoList_->addRef();
  processor_->addDependent(this);
}

GActionStackDef::~GActionStackDef() {
  // Unregistering comes first, while the reference held here still keeps the processor alive.
  processor_->removeDependent(this);
  redoList_->release();
  undoList_->release();
  processor_->release();
}

void GActionStackDef::update(CmObject* sender, int32_t hint) {
  // Steps made by setPosition also notify; they are skipped here because setPosition tracks the
  // line and redraws the affected rows itself.
  if (sender != processor_ || stepping_) return;
  switch (hint) {
    case GActionProcessorBase::kRemoved:
    case GActionProcessorBase::kAdded:
    case GActionProcessorBase::kUndone:
    case GActionProcessorBase::kRedone:
    case GActionProcessorBase::kCleared:
      break;
    default:
      return;
  }
  position_ = redoList_->getCount() - 1;
  if (UMatrixView* view = getView()) {
    view->setRowCount(getRowCount());
    view->redrawRow(-1);
  }
}

int GActionStackDef::getRowCount() const {
  return undoList_->getCount() + redoList_->getCount();
}

// Index 0 of either stack is the entry next to the line. With 2 redo and 3 undo entries, row 0 is
// redo entry 1, row 1 redo entry 0, row 2 undo entry 0 and row 4 undo entry 2; row 5 gives null.
GAction* GActionStackDef::actionAt(int row) const {
  const int redo = redoList_->getCount();
  if (row < 0) return nullptr;
  if (row < redo) return static_cast<GAction*>(redoList_->at(redo - 1 - row));
  if (row - redo < undoList_->getCount()) return static_cast<GAction*>(undoList_->at(row - redo));
  return nullptr;
}

bool GActionStackDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  using namespace history_dialog;
  if (column != 0 && column != 1) return true;
  CmString text;
  if (!getCellText(column, row, text)) return true;
  port.setBrushColor(row > position_ ? kDoneColor : kUndoneColor);
  port.fillRect(cellRect);
  port.drawStringInRect(text.text(), cellRect, 1, 2);
  // The line is drawn in two halves, 2 pixels at the bottom of the row above it and 2 at the top
  // of the row below. At position -1 only row 0 draws its half, at the last row only that row
  // does.
  if (row == position_ || row == position_ + 1) {
    port.setBrushColor(kLineColor);
    if (row == position_)
      port.fillRect(URect(cellRect.left, cellRect.bottom - kLineWidth, cellRect.right,
                          cellRect.bottom));
    else
      port.fillRect(URect(cellRect.left, cellRect.top, cellRect.right, cellRect.top + kLineWidth));
  }
  return true;
}

bool GActionStackDef::getCellText(int column, int row, CmString& text) const {
  GAction* action = actionAt(row);
  if (!action) return false;
  if (column == 0)
    text.getText().assign(action->getName().text());
  else
    action->describe(text);
  return true;
}

bool GActionStackDef::keyDown(const UKeyCode& key) {
  UMatrixView* view = getView();
  return view && view->isKindOf("UStackView") && static_cast<UStackView*>(view)->onKeyDown(key);
}

// With 2 redo and 3 undo entries the line is at 1. Asking for 3 undoes twice, the redo list grows
// to 4 and the line reads 3. Asking for 9 is clamped to 4, and an empty list allows only -1.
void GActionStackDef::setPosition(int position) {
  const int target = std::max(-1, std::min(position, getRowCount() - 1));
  const int old = position_;
  if (target == old) return;
  // The lists tell where the line stands: an action that does not move stops the walk.
  stepping_ = true;
  while (position_ != target) {
    const int before = position_;
    if (position_ < target)
      processor_->undo();
    else
      processor_->redo();
    position_ = redoList_->getCount() - 1;
    if (position_ == before) break;
  }
  stepping_ = false;
  UMatrixView* view = getView();
  if (!view) return;
  const int first = std::max(0, std::min(old, position_));
  // One row further than the line moved, since the row below it carries the lower half. Going from
  // 1 to 3 redraws rows 1 to 4.
  const int last = std::min(getRowCount() - 1, std::max(old, position_) + 1);
  for (int row = first; row <= last; ++row) view->redrawRow(row);
}

// ---- UStackView

UStackView::UStackView(const URect& frame, GActionStackDef* definition, UColumnList* columns)
    : UMatrixView(frame, kStyle, 0, definition, columns) {
  setFocusable(true);
  if (definition) setRowCount(definition->getRowCount());
}

GActionStackDef* UStackView::getStackDef() const {
  return static_cast<GActionStackDef*>(getMatrixDef());
}

// Targets may lie outside the list, as setPosition clamps them: Page Up from 3 asks for -7 and
// ends at -1, redoing four actions. A recognised key answers true even if the line could not move.
bool UStackView::onKeyDown(const UKeyCode& key) {
  using namespace history_dialog;
  GActionStackDef* def = getStackDef();
  if (!def || !isInShownWindow()) return false;
  const int position = def->getPosition();
  int next;
  switch (key.keyCode) {
    case kEnd: next = def->getRowCount() - 1; break;
    case kHome: next = -1; break;
    case kUp: next = position - 1; break;
    case kDown: next = position + 1; break;
    case kPageUp: next = position - 10; break;
    case kPageDown: next = position + 10; break;
    default: return false;
  }
  def->setPosition(next);
  const int shown = def->getPosition();
  if (shown >= 0) makeCellVisible(0, shown);
  return true;
}

bool UStackView::onMouseDown(const UPoint& point) {
  UMatrixClient* cells = getCellArea();
  GActionStackDef* def = getStackDef();
  if (!cells || !def || !cells->getFrameRect().containsPoint(point))
    return UMatrixView::onMouseDown(point);
  const int rows = def->getRowCount();
  if (rows <= 0) return true;
  UController* controller = UController::get();
  // The body runs before the button is tested, so a plain click moves the line too. Actions are
  // undone or redone during the drag, not on release.
  for (;;) {
    UPoint mouse;
    cells->getMousePosition(mouse);
    URect first, cell;
    int row = -1;
    // Fetched anew on each pass, because makeCellVisible may have scrolled the cells since the
    // last one.
    if (cells->getCellRect(0, 0, first)) {
      const int32_t height = std::max<int32_t>(1, getRowHeight());
      row = std::max(0, std::min(rows - 1, int((mouse.y - first.top) / height)));
      const int32_t top = first.top + row * height;
      const int32_t nextTop = top + height;
      // The nearer edge of the row wins. With 16-pixel rows starting at 0, y = 37 lies in row 2, 5
      // pixels from its top and 11 from its bottom, so the line goes above it (position 1); y = 45
      // puts it below (position 2).
      def->setPosition(mouse.y - top < nextTop - mouse.y ? row - 1 : row);
      makeCellVisible(0, row);
    }
    if (!isMouseButtonDown() || !controller || !controller->trackMouseStep()) break;
  }
  return UMatrixView::onMouseDown(point);
}

// ---- GActionStackView

GActionStackView::GActionStackView(GActionProcessor& processor, CmStack& undoList,
                                   CmStack& redoList)
    : UView(URect(0, 0, kWidth, kHeight), nullptr) {
  using namespace history_dialog;
  auto* columns = new UColumnList(UColumnList::kMouse);
  // Integer division gives widths of 116 and 233, one pixel less than the view's 350.
  columns->addColumn(kWidth / 3, "Action", kMinColumnWidth);
  columns->addColumn(2 * kWidth / 3, "", kMinColumnWidth);
  stack_ = new UStackView(URect(0, 0, kWidth, kHeight),
                          new GActionStackDef(processor, undoList, redoList), columns);
  // The view keeps its own hold on the columns, so the creation reference is dropped here.
  columns->release();
  stack_->setAttachment(kAttachMask);
  addSubView(stack_);
}

// ---- GActionStackDialog

GActionStackDialog::GActionStackDialog(GActionProcessor& processor, CmStack& undoList,
                                       CmStack& redoList)
    : UStandardDialog(new GActionStackView(processor, undoList, redoList), 0, false,
                      "Edit History", "edit/history", nullptr),
      content_(static_cast<GActionStackView*>(
          findSubViewIf([](UView* view, void*) { return view->isKindOf("GActionStackView"); },
                        nullptr))),
      exceptionBefore_(UWindow::setModalExceptionFlag(true)) {}

// The constructor's last initializer switched the flag on and kept the earlier setting. Restoring
// that, rather than clearing the flag, leaves an exception set by someone else in force.
GActionStackDialog::~GActionStackDialog() { UWindow::setModalExceptionFlag(exceptionBefore_); }

int GActionStackDialog::notify(FMessage& message) {
  if (message.isName("Interpret")) {
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    // The kind test must precede the name tests, since the cast above is unchecked and the message
    // may carry no action.
    if (action && action->isKindOf("GAction") && cmNameEquals(action->getCategory().text(), "Edit") &&
        cmNameEquals(action->getName().text(), "History")) {
      close();
      return 1;
    }
  }
  return UStandardDialog::notify(message);
}

void runEditHistoryDialog(GActionProcessor& processor, CmStack& undoList, CmStack& redoList) {
  auto* dialog = new GActionStackDialog(processor, undoList, redoList);
  FModalSeam::instance().runModal(dialog);
  // The creation reference keeps the dialog alive throughout the modal run and is given up only
  // afterwards.
  dialog->release();
}

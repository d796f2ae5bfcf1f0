/*
 * Presents a value's choices as rows of an inner matrix view and keeps value and selection in
 * step. The view asks a private definition for texts and reports selections to it; the definition
 * forwards both to the control. A chosen row sets the value, whose change notification returns
 * through update, which refreshes the list and reports the change onwards. Row numbers start at 0
 * and are offset by the value's minimum.
 */
#include "framework/lists/ListBox.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/StringList.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/StringListValue.h"

CM_REGISTER_CLASS(UListBox, UControl, 0);

namespace {
// The list box's definition: cell texts from the value, a selection sets the value.
class UListBoxDef : public UMatrixDef {
  CM_CLASS_NAME(UListBoxDef, UMatrixDef)
 public:
  explicit UListBoxDef(UListBox* owner) : owner_(owner) {}
  CmObject* clone() const override { return nullptr; }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override {
    if (column != 0 || !owner_) return true;
    owner_->getRowText(row, text_);
    URect r(cellRect);
    r.left += UStringList::kTextInset;
    port.drawStringInRect(text_.text(), r, 1, 0);
    return true;
  }
  bool rowSelected(int row) override {
    if (owner_) owner_->rowChosen(row);
    return true;
  }
  // The returned pointer refers to text_, which the next getRowText or drawCell overwrites, so
  // callers must use it before then.
  const char* getRowText(int row) override {
    if (!owner_) return nullptr;
    owner_->getRowText(row, text_);
    return text_.text();
  }
  void forget() { owner_ = nullptr; }

 private:
  UListBox* owner_;
  CmText text_;
};
}  // namespace

UListBox::UListBox() : UListBox(URect(0, 0, 100, 100), 0, nullptr, nullptr) {}

UListBox::UListBox(const URect& rect, int32_t flags, const char* title, UValue* value)
    : UControl(rect, title, value) {
  UColumnList* columns = nullptr;
  if (title) {
    columns = new UColumnList(3);
    columns->addColumn(kTitleWidth, title);
  }
  const uint32_t viewFlags = uint32_t(flags) | UMatrixView::kTypeAhead |
                             (title ? uint32_t(UMatrixView::kHeader) : 0u);
  URect inner;
  getSizeRect(inner);
  list_ = new UMatrixView(inner, viewFlags, flags < 0 ? 0xFFFFFFFFu : 0u, new UListBoxDef(this),
                          columns, UStringList::kBorder);
  if (columns) columns->release();  // the view holds its own
  list_->setAttachment(kAttachMask);
  const int32_t rowHeight = listRowHeight();
  list_->setRowHeight(rowHeight);
  list_->setScrollSteps(list_->getStep(false), rowHeight);
  addSubView(list_);  // the sub-view list takes the creation reference
  refresh();
}

UListBox::~UListBox() {
  // The sub-view list releases the view; its definition may outlive this control.
  if (list_) {
    // The cast relies on the list still having the definition given to it in the constructor. Once
    // forgotten, the owner is no longer reached by the definition's methods.
    if (UMatrixDef* def = list_->getMatrixDef()) static_cast<UListBoxDef*>(def)->forget();
  }
  list_ = nullptr;
}

int32_t UListBox::getRowCount() const {
  UValue* value = getValue();
  if (!value) return 0;
  if (value->isKindOf("UStringListValue")) return static_cast<UStringListValue*>(value)->getCount();
  // Computed in 64 bits because the range can exceed int32_t. Minimum -2 and maximum 5 give 8
  // rows, a maximum below the minimum gives 0, and the full integer range is capped at INT32_MAX.
  const int64_t count = int64_t(value->getMax()) - value->getMin() + 1;
  return count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : int32_t(count);
}

void UListBox::getRowText(int32_t row, CmTextBase& text) const {
  text.assign("");
  UValue* value = getValue();
  if (!value || row < 0 || row >= getRowCount()) return;
  if (value->isKindOf("UStringListValue")) {
    const char* entry = static_cast<UStringListValue*>(value)->getStringAt(row);
    text.assign(entry ? entry : "");
    return;
  }
  value->getTextForValue(int32_t(int64_t(value->getMin()) + row), text);
}

void UListBox::rowChosen(int32_t row) {
  UValue* value = getValue();
  if (!value || row < 0) return;
  const int32_t wanted = int32_t(int64_t(value->getMin()) + row);
  // Returning before the flag is set also ends the round trip when refresh selects the row the
  // value already has.
  if (value->getValue() == wanted) return;
  // Must be set before the value changes, because update reads it to tell a choice made in the
  // list from an outside change.
  changing_ = 1;
  value->setValueUpdating(wanted, true);
}

void UListBox::refresh() {
  UValue* value = getValue();
  if (!list_ || !value) return;
  const int32_t count = getRowCount();
  list_->setRowCount(count);
  const int32_t row = int32_t(int64_t(value->getValue()) - value->getMin());
  // After a click the row is already selected and stays untouched. A value outside the rows leaves
  // the selection as it is.
  if (row >= 0 && row < count && list_->getFirstSelectedRow() != row) {
    list_->deselectAll();
    list_->selectRow(row);
  }
  UColumnList* columns = list_->getColumnList();
  UColumn* column = columns ? columns->findColumn(0) : nullptr;
  // Columns exist only when the control was given a title; without them there is no width to
  // adjust.
  if (!column) return;
  UScheme* scheme = listScheme();
  const UFont font = scheme ? scheme->getFont(9) : UFont();
  int32_t widest = 0;
  CmText text;
  for (int32_t i = 0; i < count; ++i) {
    getRowText(i, text);
    const int32_t width = measureTextWidth(font, text.text()) + UStringList::kWidthMargin;
    if (width > widest) widest = width;
  }
  // The column only grows: at 100 wide, a widest row of 80 leaves it alone and one of 130 sets it
  // to 130.
  if (widest > column->getWidth()) columns->setWidth(0, widest);
}

void UListBox::update(CmObject* sender, int32_t hint) {
  if (sender && sender == getValue() && hint == 1) {
    refresh();
    if (!changing_) {
      URect all;
      getSizeRect(all);
      UView::update(all);
    }
    // Cleared before changed is called, so a value set in response to that report counts as an
    // outside change and is redrawn.
    changing_ = 0;
    changed(1);
    return;
  }
  UControl::update(sender, hint);
}

/*
 * Backs a table control whose cells are supplied from outside. A value owns a definition holding
 * named columns, and the definition asks a data source for each cell by row and column name when
 * the view draws. Clicks and finished text edits travel back the same way, and a row is redrawn
 * once the source accepts the change. Value and view each hold a reference on the definition, so
 * either may go first. Components reach the value through a small embedded interface object, while
 * the skin builder creates the view and fills the columns from the description.
 */
#include "framework/shell/MatrixValue.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"

const FUID UMatrixValue::kClassId(0x41D044E8u, 0x3C8641EDu, 0x8C35949Eu, 0xA64E65FFu);
const FUID IPlugMatrix::kIid(0x27394E7Fu, 0x5D124630u, 0x9A0A04BBu, 0xC58F9AAFu);

CM_REGISTER_CLASS(UPlugColDef, CmObject, 0);
CM_REGISTER_CLASS(UPlugMatrixDef, UMatrixDef, 0);
CM_REGISTER_CLASS(UMatrixValue, UValue, 0);

namespace matrix_value {

constexpr int kColumnGrowth = 10;
constexpr int32_t kHeaderHeight = 16;

// The edit control's alignment (0 centre, 1 left, 2 right) of a skin justification.
int editAlignment(int32_t justification) {
  // Bit 1 is tested first, so it wins when both bits are set: 3 gives 1, 2 gives 2, and 0 or 4
  // gives 0.
  if (justification & 0x1) return 1;
  if (justification & 0x2) return 2;
  return 0;
}

FUnknown* createMatrixValue() { return new UMatrixValue; }

}  // namespace matrix_value

// ---------------------------------------------------------------- UPlugColDef

UPlugColDef::UPlugColDef(const char* name, uint32_t style, int32_t justification, UBitmap* bitmap)
    : style_(style), justification_(justification), bitmap_(bitmap) {
  name_.assign(name ? name : "");
  // The column keeps its own reference on the bitmap until its destructor, independent of the
  // caller's.
  if (bitmap_) bitmap_->addRef();
}

// The copy needs its own bitmap reference because each destructor releases one.
UPlugColDef::UPlugColDef(const UPlugColDef& other)
    : CmObject(other),
      style_(other.style_),
      justification_(other.justification_),
      bitmap_(other.bitmap_) {
  name_.assign(other.getName());
  if (bitmap_) bitmap_->addRef();
}

UPlugColDef::~UPlugColDef() {
  if (bitmap_) bitmap_->release();
  bitmap_ = nullptr;
}

// ---------------------------------------------------------------- UPlugMatrixDef

UPlugMatrixDef::UPlugMatrixDef(UMatrixValue* owner)
    : owner_(owner), columns_(0, matrix_value::kColumnGrowth) {
  // addColumn hands over freshly created columns and keeps no other pointer to them, so the
  // container must own them.
  columns_.setOwnership(CmContainer::kOwning);
}

UPlugMatrixDef::UPlugMatrixDef(const UPlugMatrixDef& other)
    : UMatrixDef(other),
      source_(other.source_),
      owner_(other.owner_),
      columns_(other.columns_),
      rowCount_(other.rowCount_) {
  // The copied pointer is counted again, as both definitions release the source when they go.
  if (source_) source_->addRefThunk();
}

UPlugMatrixDef::~UPlugMatrixDef() {
  if (source_) source_->releaseThunk();
  source_ = nullptr;
}

// The new source is counted before the old one is released, so setting the same source again
// cannot drop its last reference. Null detaches the source; cells then draw nothing and edits are
// refused.
void UPlugMatrixDef::setDataSource(IPlugMatrixSource* source) {
  if (source) source->addRefThunk();
  if (source_) source_->releaseThunk();
  source_ = source;
}

void UPlugMatrixDef::addColumn(const char* name, uint32_t style, int32_t justification,
                               UBitmap* bitmap) {
  columns_.add(new UPlugColDef(name, style, justification, bitmap));
}

// Compares names exactly, including case, and returns the first match when names repeat. A null or
// unknown name gives -1.
int UPlugMatrixDef::findColumn(const char* name) const {
  if (!name) return -1;
  for (int index = 0; index < columns_.getCount(); ++index) {
    if (std::strcmp(getColumn(index)->getName(), name) == 0) return index;
  }
  return -1;
}

// Out-of-range numbers give null, which update() relies on when it uses a value's tag as a column
// number.
UPlugColDef* UPlugMatrixDef::getColumn(int index) const {
  if (index < 0 || index >= columns_.getCount()) return nullptr;
  return static_cast<UPlugColDef*>(columns_.at(index));
}

void UPlugMatrixDef::setView(UMatrixView* view) {
  UMatrixDef::setView(view);
  // A row count set before the view existed was only stored; it reaches the view here.
  if (view) view->setRowCount(rowCount_);
}

// Returns true on each path, even when the source is missing or fails; the cell then simply gets
// no content.
bool UPlugMatrixDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  UPlugColDef* col = getColumn(column);
  if (!source_ || !col) return true;
  const char* name = col->getName();
  URect inset(cellRect);
  inset.left += kTextInset;
  inset.right -= kTextInset;
  switch (col->getKind()) {
    case UPlugColDef::kText: {
      const char* text = nullptr;
      // The source reports success with 0. A failure or a null text leaves the cell empty.
      if (source_->getText(row, name, &text) != 0 || !text) return true;
      port.drawStringInRect(text, inset, col->getJustification(), 0);
      return true;
    }
    case UPlugColDef::kCounter: {
      char number[16];
      // Counters start at one, so row 0 shows "1". The text comes from the row number alone, and
      // the longest 32-bit number, 11 characters, fits the buffer with its terminator.
      std::snprintf(number, sizeof number, "%d", row + 1);
      port.drawStringInRect(number, inset, col->getJustification(), 0);
      return true;
    }
    case UPlugColDef::kCheckBox:
    case UPlugColDef::kCheckMark:
    case UPlugColDef::kBitmap:
      // These three kinds differ only in how they show one flag, so they share the query below.
      break;
    default:
      return true;
  }
  uint8_t flag = 0;
  if (source_->getFlag(row, name, &flag) != 0) return true;
  UMatrixView* view = getView();
  UScheme* scheme = view ? view->getScheme() : UScheme::getCurrent();
  const UColor& colour = getCellColor(UMatrixClient::kTextColor);
  if (col->getKind() == UPlugColDef::kCheckBox) {
    // A check box is drawn in both states, whereas a check mark or bitmap appears only when the
    // flag is set.
    if (scheme) scheme->drawCheckBox(port, cellRect, flag != 0, colour, kCheckBoxSize);
  } else if (!flag) {
    return true;
  } else if (col->getKind() == UPlugColDef::kCheckMark) {
    if (scheme) scheme->drawTick(port, cellRect, colour);
  } else if (UBitmap* bitmap = col->getBitmap()) {
    const int32_t width = bitmap->getWidth(), height = bitmap->getHeight();
    // Centres the bitmap at its own size: in a cell from 10 with width 50, a bitmap 16 wide starts
    // at 10 + 17 = 27.
    const int32_t x = cellRect.left + (cellRect.getWidth() - width) / 2;
    const int32_t y = cellRect.top + (cellRect.getHeight() - height) / 2;
    port.drawBitmap(bitmap, URect(0, 0, width, height), URect(x, y, x + width, y + height), 0);
  }
  return true;
}

bool UPlugMatrixDef::cellClicked(const URect& cellRect, int column, int row, int byKeyboard) {
  // Negative rows stop here because beginEdit passes the row on to the source unchecked.
  if (row < 0) return false;
  return beginEdit(cellRect, column, row, byKeyboard);
}

// For text this only opens the edit control, and the new text arrives later through update().
// Flags are switched at once. False means that nothing was started.
bool UPlugMatrixDef::beginEdit(const URect& cellRect, int column, int row, int byKeyboard) {
  UPlugColDef* col = getColumn(column);
  if (!source_ || !col || !col->hasFlag(UPlugColDef::kEdit)) return false;
  // Asked only where it matters: the question waits out the double-click time.
  const bool needsDouble = col->hasFlag(UPlugColDef::kDoubleClick);
  // A keyboard click never counts as a double click, so columns with kDoubleClick are edited by
  // mouse only.
  auto doubleClick = [byKeyboard] {
    UController* controller = UController::get();
    return !byKeyboard && controller && controller->isDoubleClick();
  };
  const char* name = col->getName();
  UMatrixView* view = getView();
  switch (col->getKind()) {
    case UPlugColDef::kText: {
      const char* text = nullptr;
      // The source is asked before the double-click test, so a failing cell does not cost the
      // wait.
      if (source_->getText(row, name, &text) != 0) return false;
      if (needsDouble && !doubleClick()) return false;
      if (!view) return false;
      view->editCell(cellRect, text ? text : "", this, column,
                     matrix_value::editAlignment(col->getJustification()));
      return true;
    }
    case UPlugColDef::kCheckBox:
    case UPlugColDef::kCheckMark:
    case UPlugColDef::kBitmap: {
      uint8_t flag = 0;
      if (source_->getFlag(row, name, &flag) != 0) return false;
      if (needsDouble && !doubleClick()) return false;
      // Any non-zero flag becomes 0, and 0 becomes 1. The row is redrawn only if the source
      // accepts; the click counts as handled either way.
      if (source_->setFlag(row, name, flag ? 0 : 1) == 0 && view) view->redrawRow(row);
      return true;
    }
    default:
      return false;  // counters are never edited
  }
}

// Receives the text from the edit control opened by beginEdit. The value's tag gives the column,
// but the row is the view's current one at this moment.
void UPlugMatrixDef::update(CmObject* changed, int32_t hint) {
  if (!changed || hint != 1 || !changed->isKindOf("UStringValue") || !source_) return;
  UMatrixView* view = getView();
  if (!view) return;
  auto* value = static_cast<UValue*>(changed);
  UPlugColDef* col = getColumn(value->getTag());
  if (!col || col->getKind() != UPlugColDef::kText) return;
  const int row = view->getCurrentRow();
  if (row < 0) return;
  CmText text;
  value->getText(text);
  // The display changes only when the source accepts the text, because drawing reads it back from
  // there.
  if (source_->setText(row, col->getName(), text.text() ? text.text() : "") == 0) view->redrawRow(row);
}

bool UPlugMatrixDef::rowSelected(int /*row*/) {
  // The owner is null once the value has gone while a view still uses the definition.
  if (owner_) owner_->notifyTarget();
  return true;
}

// ---------------------------------------------------------------- UMatrixValue

UMatrixValue::UMatrixValue() : matrix_(this) { definition_ = new UPlugMatrixDef(this); }

// The copy shares the definition, and with it the view, source and columns. The definition's owner
// stays unchanged, so row selections still notify the earlier value. The interface object is bound
// to the copy itself.
UMatrixValue::UMatrixValue(const UMatrixValue& other)
    : UValue(other), definition_(other.definition_), matrix_(this) {
  if (definition_) definition_->addRef();
}

// Since copies share a definition, the owner test keeps a departing copy from cutting the link to
// the value that created it.
UMatrixValue::~UMatrixValue() {
  // A view may keep the definition past this value: it must not tell a value that is gone.
  if (definition_ && definition_->getOwner() == this) definition_->forgetOwner();
  if (definition_) definition_->release();
  definition_ = nullptr;
}

void UMatrixValue::registerHostClass() {
  registerClass(kClassId, &matrix_value::createMatrixValue);
}

FResult UMatrixValue::queryValueInterface(const FUID& id, void** object) {
  if (object && id == IPlugMatrix::kIid) {
    // The interface object is a member without a count of its own, so the reference handed to the
    // caller is taken on the value.
    addRef();
    *object = static_cast<IPlugMatrix*>(&matrix_);
    return kResultOk;
  }
  return UValue::queryValueInterface(id, object);
}

UMatrixView* UMatrixValue::getView() const { return definition_ ? definition_->getView() : nullptr; }

// The view's count takes precedence; the stored one answers only while there is no view.
int32_t UMatrixValue::getRowCount() const {
  if (UMatrixView* view = getView()) return view->getRowCount();
  return definition_ ? definition_->getStoredRowCount() : 0;
}

void UMatrixValue::setRowCount(int32_t count) {
  UMatrixView* view = getView();
  // An unchanged count still causes a redraw, so new contents with the same number of rows become
  // visible.
  if (count == getRowCount()) {
    if (view) view->redrawRow(-1);
    return;
  }
  if (count < 0) return;
  if (view) view->setRowCount(count);
  // Stored even when a view exists, so a view attached later starts with the same count.
  if (definition_) definition_->setStoredRowCount(count);
}

// Row -1 stands for all rows. Without a view the request is dropped, not remembered.
void UMatrixValue::selectRow(int32_t row) {
  UMatrixView* view = getView();
  if (!view) return;
  if (row == -1) view->selectAll();
  else view->selectRow(row);
}

void UMatrixValue::deselectRow(int32_t row) {
  UMatrixView* view = getView();
  if (!view) return;
  if (row == -1) view->deselectAll();
  else view->deselectRow(row);
}

void UMatrixValue::setValue(int32_t row) {
  if (getView()) selectRow(row);
}

// As a plain value the table stands for its first selected row. Without a view this gives 0, while
// the matrix interface reports -1.
int32_t UMatrixValue::getValue() const {
  UMatrixView* view = getView();
  return view ? view->getFirstSelectedRow() : 0;
}

// The maximum is the last row number: 5 rows give 4, an empty table gives -1.
int32_t UMatrixValue::getMax() const { return getRowCount() - 1; }

void UMatrixValue::setMax(int32_t maximum) {
  // Reverses getMax, so -1 is allowed and empties the table. Unlike setRowCount, it does nothing
  // without a view.
  if (getView() && maximum >= -1) setRowCount(maximum + 1);
}

// ---------------------------------------------------------------- the matrix interface

FResult FW_COMCALL UMatrixValue::Access::queryInterface(const FUID& id, void** object) {
  // Queries and counting go to the value, so holding the interface keeps the whole value alive.
  return owner_->queryInterface(id, object);
}
uint32_t FW_COMCALL UMatrixValue::Access::addRefThunk() { return uint32_t(owner_->addRef()); }
uint32_t FW_COMCALL UMatrixValue::Access::releaseThunk() { return uint32_t(owner_->release()); }

// Nothing is redrawn here; the component has to follow with setRowCount or redrawRow to show the
// new source's contents.
FResult FW_COMCALL UMatrixValue::Access::setDataSource(IPlugMatrixSource* source) {
  if (owner_->definition_) owner_->definition_->setDataSource(source);
  return kResultOk;
}

FResult FW_COMCALL UMatrixValue::Access::setRowCount(int32_t count) {
  owner_->setRowCount(count);
  return kResultOk;
}

FResult FW_COMCALL UMatrixValue::Access::redrawRow(int32_t row) {
  if (UMatrixView* view = owner_->getView()) view->redrawRow(row);
  return kResultOk;
}

FResult FW_COMCALL UMatrixValue::Access::selectRow(int32_t row) {
  owner_->selectRow(row);
  return kResultOk;
}

FResult FW_COMCALL UMatrixValue::Access::deselectRow(int32_t row) {
  owner_->deselectRow(row);
  return kResultOk;
}

int32_t FW_COMCALL UMatrixValue::Access::getRowCount() { return owner_->getRowCount(); }

int32_t FW_COMCALL UMatrixValue::Access::isRowSelected(int32_t row) {
  UMatrixView* view = owner_->getView();
  return view && view->isRowSelected(row) ? 1 : 0;
}

int32_t FW_COMCALL UMatrixValue::Access::getFirstSelectedRow() {
  UMatrixView* view = owner_->getView();
  return view ? view->getFirstSelectedRow() : -1;
}

// Translates a column name into the definition's number, then into its place on screen, since the
// two can differ. An unknown name or a negative position falls back to 0.
FResult FW_COMCALL UMatrixValue::Access::scrollToColumn(const char* column, int32_t row) {
  UMatrixView* view = owner_->getView();
  if (!view || !owner_->definition_) return kResultOk;
  int number = owner_->definition_->findColumn(column);
  if (number < 0) number = 0;
  int position = number;
  if (UColumnList* list = view->getColumnList()) position = list->getVisiblePosition(number);
  view->makeCellVisible(position < 0 ? 0 : position, row);
  return kResultOk;
}

// ---------------------------------------------------------------- skin building

UView* makePlugMatrixView(const UIViewMaking& making) {
  if (!making.value || !making.value->isKindOf("UMatrixValue")) return nullptr;
  UPlugMatrixDef* definition = static_cast<UMatrixValue*>(making.value)->getDefinition();
  if (!definition) return nullptr;
  UColumnList* list = nullptr;
  UIDescriptionElement* columns =
      making.element ? making.element->findChild("", UIColumnsElement::kType, false) : nullptr;
  if (columns) {
    // The list and the definition are filled in step, because a column number must mean the same
    // column in both.
    list = new UColumnList(static_cast<UIColumnsElement*>(columns)->style);
    for (int index = 0; index < columns->countChildren(); ++index) {
      UIDescriptionElement* child = columns->childAt(index);
      if (!child || !child->isType(UIColumnElement::kType)) continue;
      auto* e = static_cast<UIColumnElement*>(child);
      // A column the list refuses (no width) joins neither, so the numbers stay paired.
      if (!list->addColumn(e->width, e->title.text(), e->minWidth > 0 ? e->minWidth : -1,
                           e->disable, e->tip.isEmpty() ? nullptr : e->tip.text()))
        continue;
      UBitmap* bitmap = nullptr;
      if ((e->style & UPlugColDef::kBitmap) && making.description && !e->getData().isEmpty())
        bitmap = making.description->getBitmap(e->getData().text(), true);
      // The element's name becomes the key under which the source is asked for this column's
      // cells.
      definition->addColumn(e->getName().text(), uint32_t(e->style), e->justification, bitmap);
    }
  }
  // The view takes over a reference of its own to the shared definition.
  definition->addRef();
  auto* view = new UMatrixView(making.rect, uint32_t(making.style), 0, definition, list);
  // Drops the reference from creation, which is possible only after the view has received the
  // list; later code gets it from the view.
  if (list) list->release();
  if (view->getHeaderView()) view->setHeaderHeight(making.number > 0 ? making.number : matrix_value::kHeaderHeight);
  // The header restores the stored layout now and stores it when it goes.
  const CmText* autosave = columns ? &static_cast<UIColumnsElement*>(columns)->autosave : nullptr;
  UView* header = view->getHeaderView();
  if (autosave && !autosave->isEmpty() && header && header->isKindOf("UColumnView")) {
    static_cast<UColumnView*>(header)->setSetupName(autosave->text());
    // The setup name must be set before this report, so that listeners see the restored layout.
    if (UColumnList* restored = view->getColumnList()) restored->changed(UColumnList::kHintChanged);
  }
  return view;
}

// The static local makes the deferred registration happen once, however often this function is
// called.
void registerMatrixValueClasses() {
  CmClassRegistry::registerClasses({
      &UPlugColDef::kMetaClass,
      &UPlugMatrixDef::kMetaClass,
      &UMatrixValue::kMetaClass,
  });
  registerViewCreator("UMatrixView", &makePlugMatrixView);
  // Components create the value by class id once the application starts.
  static const bool hostClass = (addDeferredRegistration(&UMatrixValue::registerHostClass), true);
  (void)hostClass;
}

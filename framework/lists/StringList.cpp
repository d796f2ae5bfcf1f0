/*
 * Shows an array of strings as a one-column matrix view and mirrors the selected row in a
 * UIntValue that a target can listen to. The list lends its definition pointers to strings_ and
 * font_; the definition draws the cells, opens the in-place edit and writes the edited text back
 * through setString. Single insertions pass through insertOwned, which changes the array first,
 * then the row count and the value's maximum, then the title column's width. While selecting_ is
 * set, a deselection is an inner step and is not reported as -1. The translating list links rows
 * to keys by id, not by row number.
 */
#include "framework/lists/StringList.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/lists/ColumnList.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(CmStringWithId, CmString, 0);
CM_REGISTER_CLASS(UStringListDef, UMatrixDef, 0);
CM_REGISTER_CLASS(UStringList, UMatrixView, 0);
CM_REGISTER_CLASS(UStringListWithTranslation, UStringList, 0);

namespace {
constexpr uint32_t kDroppedViewFlags = UMatrixView::kDefinitionSelects | UMatrixView::kAcceptDrops;
constexpr int32_t kTitleWidth = 100;
constexpr int32_t kEditBackground = 28;
constexpr int kGrowth = 256;

// A one-column list carrying the title, or null (the view makes its own untitled one).
UColumnList* titleColumns(const char* title) {
  if (!title) return nullptr;
  auto* columns = new UColumnList(3);
  columns->addColumn(kTitleWidth, title);
  return columns;
}

// The mask is applied last, so the dropped flags are gone even when the caller passes them; a
// title adds the header flag.
uint32_t listViewFlags(uint32_t viewFlags, bool titled) {
  return (viewFlags | (titled ? uint32_t(UMatrixView::kHeader) : 0u)) & ~kDroppedViewFlags;
}

const char* sharedEmpty() { return ""; }
}  // namespace

UScheme* listScheme() {
  UScheme* scheme = UScheme::getCurrent();
  return scheme ? scheme : UScheme::getApplicationScheme();
}

int32_t listRowHeight() {
  UScheme* scheme = listScheme();
  // A metric of zero or less also gives 16, which keeps the modulo in fitWholeRows from dividing
  // by zero.
  return scheme && scheme->getMetric(7) > 0 ? scheme->getMetric(7) : 16;
}

// ---------------------------------------------------------------- UStringListDef

UStringList* UStringListDef::list() const {
  UMatrixView* view = getView();
  return view && view->isKindOf("UStringList") ? static_cast<UStringList*>(view) : nullptr;
}

// The range check for drawing and for getRowText sits here: both take null to mean that there is
// no such row.
const char* UStringListDef::getCellText(int row) const {
  if (!strings_ || row < 0 || row >= strings_->getCount()) return nullptr;
  return static_cast<CmString*>(strings_->at(row))->text();
}

const char* UStringListDef::getRowText(int row) {
  const char* text = getCellText(row);
  return text && translate_ ? translateText(text) : text;
}

// Only hint 1 from a UStringValue counts. The text goes to the row that is selected when the
// notice arrives, and is dropped when none is.
void UStringListDef::update(CmObject* sender, int32_t hint) {
  UStringList* owner = list();
  if (!owner || !sender || hint != 1 || !sender->isKindOf("UStringValue")) return;
  const int32_t row = owner->getSelectedRow();
  if (row < 0) return;
  CmText text;
  static_cast<UValue*>(sender)->getText(text);
  owner->setString(row, text.text());
  // Selects the row again in the matrix view. The value already holds this number, so the
  // selection target hears nothing.
  owner->setSelectedRow(row);
}

bool UStringListDef::drawCell(UDrawPort& port, const URect& cellRect, int /*column*/, int row) {
  const char* text = getCellText(row);
  if (!text) return true;
  // Compared before any translation, so the stored text decides. A cell from 20 to 36 gets its
  // line at 28.
  if (std::strcmp(text, UStringList::kSeparator) == 0) {
    const int32_t middle = (cellRect.top + cellRect.bottom) / 2;
    port.moveTo(UPoint(cellRect.left, middle));
    port.lineTo(UPoint(cellRect.right, middle));
    return true;
  }
  // Works on a copy, so that the port's colour and the bold style of the highlighted row don't
  // stick to the list's font.
  UFont font(font_ ? *font_ : UFont());
  if (UFont* current = port.getFont()) font.setColor(current->getColor());
  UStringList* owner = list();
  if (owner && owner->getHighlightedRow() == row) font.addStyle(UFont::kBold);
  port.setFont(font);
  if (translate_) text = translateText(text);
  URect textRect(cellRect);
  textRect.left += UStringList::kTextInset;
  port.drawStringInRect(text, textRect, 1, 0);
  return true;
}

// Returns true only when an edit was opened. kEditOnQuery is tested first, so a list with both
// options still needs a double click; with kEditable alone a keyboard choice opens the edit too.
bool UStringListDef::cellClicked(const URect& cellRect, int /*column*/, int row, int byKeyboard) {
  UStringList* owner = list();
  if (!owner || row < 0 || row >= owner->getCount()) return false;
  const uint32_t options = owner->getOptions();
  bool allowed = false;
  if (options & UStringList::kEditOnQuery) {
    // The controller's question: a double click asks for the edit.
    UController* controller = UController::get();
    allowed = !byKeyboard && controller && controller->isDoubleClick();
  } else if (options & UStringList::kEditable) {
    allowed = true;
  }
  if (!allowed) return false;
  // The edit starts with the stored text, not its translation, because update stores what comes
  // back as the row's new text.
  auto* edit = new UTextEdit(cellRect, 1, owner->getString(row), nullptr, 0);
  edit->setTextFont(owner->getListFont());
  if (UScheme* scheme = owner->getScheme()) edit->setBackBrush(UBrush(scheme->getBrushColor(kEditBackground)));
  edit->setTarget(this, 0);
  owner->setEditControl(edit, true);
  edit->release();
  return true;
}

// ---------------------------------------------------------------- UStringList

UStringList::UStringList()
    : UStringList(URect(0, 0, 100, 100), UFormLayouter::kStringListStyle, 0, 0, nullptr) {}

// The base class is built before strings_ and font_, so the definition may do no more than store
// their addresses at this point.
UStringList::UStringList(const URect& rect, uint32_t viewFlags, uint32_t viewStyle,
                         uint32_t options, const char* title)
    : UMatrixView(rect, listViewFlags(viewFlags, title != nullptr), viewStyle,
                  new UStringListDef(&strings_, &font_, (options & kTranslate) != 0),
                  titleColumns(title), kBorder),
      strings_(0, kGrowth),
      options_(options),
      titled_(title != nullptr) {
  // The view took its own reference to the title columns: the one made here goes.
  if (titled_) getColumnList()->release();
  strings_.setOwnership(CmContainer::kOwning);
  selected_ = new UIntValue(-1, -1);
  // -1 stands for no selected row.
  selected_->setValue(-1);
  if (UScheme* scheme = listScheme()) font_ = scheme->getFont(9);
  setRowHeight(listRowHeight());
  fitWholeRows();
}

void UStringList::fitWholeRows() {
  const int32_t rowHeight = listRowHeight();
  // Whole rows only: the cell area loses what is left below the last one.
  const int32_t cells = getClientHeight();
  // With a client height of 100 and rows of 16, 100 % 16 = 4, so the bottom moves up by 4 and six
  // whole rows remain. A client area no taller than one row is left alone.
  if (cells > rowHeight && cells % rowHeight) {
    URect frame(getFrameRect());
    frame.bottom -= cells % rowHeight;
    setFrameRect(frame, false);
  }
  setScrollSteps(getStep(false), rowHeight);
}

void UStringList::setStringListStyle(uint32_t style) {
  style_ = style;
  setMatrixFlags(listViewFlags(style, titled_));
  fitWholeRows();
}

// The target is taken off before the release, so a value that someone else still holds no longer
// reports to it.
UStringList::~UStringList() {
  if (selected_) {
    selected_->setTarget(nullptr, 0, false);
    selected_->release();
  }
  selected_ = nullptr;
}

const char* UStringList::shownText(const CmString& string) const {
  return (options_ & kTranslate) ? translateText(string.text()) : string.text();
}

// Works only while the rows are already in order of their shown texts; addString, insertString and
// setString don't keep that order. For "b" among "a", "b", "b", "c" the middle is 2, which moves
// low to 3, then 3, which moves high to 3: the result is 3, behind the equal rows.
int32_t UStringList::sortedPosition(const char* shown) const {
  // Binary search: after every row that sorts at or before the text.
  int32_t low = 0, high = strings_.getCount();
  const CmText key(shown);
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const auto* row = static_cast<const CmString*>(strings_.at(middle));
    if (CmText(shownText(*row)).compare(key) <= 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The column only grows. With a width of 100, a text of 120 plus the margin of 6 sets 126, while a
// text of 90 gives 96 and changes nothing.
void UStringList::widenFor(const char* text) {
  if (!titled_) return;
  UColumnList* columns = getColumnList();
  UColumn* column = columns ? columns->findColumn(0) : nullptr;
  if (!column) return;
  const int32_t width = measureTextWidth(font_, text) + kWidthMargin;
  if (width > column->getWidth()) columns->setWidth(0, width);
}

void UStringList::rowsChanged() {
  // The maximum is the last valid row, which is -1 for an empty list.
  selected_->setMax(getCount() - 1);
  setRowCount(getCount());
}

// The array takes over the caller's reference. The row must lie between 0 and getCount();
// insertString checks this, the other callers compute a row in range.
void UStringList::insertOwned(int32_t row, CmString* string) {
  strings_.insertAt(row, string);
  rowsChanged();
  widenFor(shownText(*string));
}

void UStringList::addString(const char* text) { insertOwned(getCount(), new CmString(text)); }

bool UStringList::insertString(int32_t row, const char* text) {
  if (row < 0 || row > getCount()) return false;
  insertOwned(row, new CmString(text));
  return true;
}

void UStringList::addStringSorted(const char* text) {
  auto* string = new CmString(text);
  insertOwned(sortedPosition(shownText(*string)), string);
}

// Changes the string in place and leaves the row where it is, even if the list was sorted before.
bool UStringList::setString(int32_t row, const char* text) {
  if (row < 0 || row >= getCount()) return false;
  static_cast<CmString*>(strings_.at(row))->getText().assign(text);
  redrawRow(row);
  widenFor(shownText(*static_cast<CmString*>(strings_.at(row))));
  return true;
}

// The array is emptied first, so the container must not be this list's own getStrings(). Elements
// that are not strings are skipped.
void UStringList::setStrings(const CmContainer& container) {
  strings_.removeAll();
  int32_t widest = 0;
  container.forEach([&](CmObject* element) {
    if (!element || !element->isKindOf("CmString")) return true;
    auto* string = static_cast<CmString*>(element);
    if (titled_) {
      strings_.add(new CmString(*string));
      const int32_t width = measureTextWidth(font_, shownText(*string)) + kWidthMargin;
      if (width > widest) widest = width;
    } else {
      // The extra reference balances the release by the owning array. The element is shared, so a
      // later setString also changes it for the container's other users.
      element->addRef();
      strings_.add(element);
    }
    return true;
  });
  // The widest text is gathered in the loop, so the column is resized once at most.
  if (titled_) {
    UColumnList* columns = getColumnList();
    UColumn* column = columns ? columns->findColumn(0) : nullptr;
    if (column && widest > column->getWidth()) columns->setWidth(0, widest);
  }
  rowsChanged();
}

const char* UStringList::getString(int32_t row) const {
  if (row < 0 || row >= getCount()) return sharedEmpty();
  return static_cast<CmString*>(strings_.at(row))->text();
}

bool UStringList::removeString(int32_t row) {
  if (row < 0 || row >= getCount()) return false;
  // Asked before the removal, while the number still means the row that is about to go.
  const bool wasSelected = getSelectedRow() == row;
  strings_.removeAt(row);
  rowsChanged();
  if (wasSelected) deselectAll();
  return true;
}

void UStringList::removeAll() {
  // The selection goes first, so that the target hears -1 while the rows still exist.
  if (getSelectedRow() >= 0 || getFirstSelectedRow() >= 0) deselectAll();
  strings_.removeAll();
  selected_->setMax(-1);
  setRowCount(0);
}

int32_t UStringList::getSelectedRow() const { return selected_->getValue(); }

// Moving from row 2 to row 5 clears the matrix view's selection under selecting_, then selectRow
// sets the value from 2 to 5 in one update; the target hears no -1 in between. A row out of range
// deselects.
void UStringList::setSelectedRow(int32_t row) {
  if (row < 0 || row >= getCount()) {
    deselectAll();
    return;
  }
  selecting_ = true;
  UMatrixView::deselectAll();
  selecting_ = false;
  selectRow(row);
}

void UStringList::setSelectionTarget(CmObject* target, int32_t tag) {
  selected_->setTarget(target, tag, false);
}

void UStringList::setHighlightedRow(int32_t row) {
  if (row == highlighted_) return;
  const int32_t old = highlighted_;
  // Set before the redraws, because drawCell compares against it to choose bold: the old row loses
  // the style and the new one gains it.
  highlighted_ = row;
  redrawRow(old);
  redrawRow(row);
}

// Restores the earlier flag instead of clearing it, so a nested call doesn't end the outer one's
// protection. The value is updated only if the row exists and differs.
void UStringList::selectRow(int row) {
  const bool was = selecting_;
  selecting_ = true;
  UMatrixView::selectRow(row);
  selecting_ = was;
  if (row >= 0 && row < getRowCount() && selected_->getValue() != row)
    selected_->setValueUpdating(row, true);
}

void UStringList::deselectAll() {
  // Read before the base call; -1 is reported only if a row was selected and no other selection
  // change is under way.
  const bool hadRow = selected_ && selected_->getValue() >= 0;
  UMatrixView::deselectAll();
  if (!selecting_ && hadRow) selected_->setValueUpdating(-1, true);
}

// ---------------------------------------------------------------- UStringListWithTranslation

UStringListWithTranslation::UStringListWithTranslation(const URect& rect, uint32_t viewFlags,
                                                       const char* title)
    : UStringList(rect, viewFlags, 0, 0, title) {
  keys_.setOwnership(CmContainer::kOwning);
}

UStringListWithTranslation::UStringListWithTranslation() { keys_.setOwnership(CmContainer::kOwning); }

// With translate set the key argument is ignored. If "Open" is added and then "Close", "Close"
// gets id 1 but sorts into row 0, and getText(0, false) follows the id to the second key.
void UStringListWithTranslation::addString(const char* text, bool translate, const char* key) {
  const char* shown = translate ? translateText(text ? text : "") : text;
  // The id is the key's index, whatever place the row takes.
  auto* row = new CmStringWithId(shown, keys_.getCount());
  keys_.add(new CmString(translate ? text : key));
  insertOwned(sortedPosition(row->text()), row);
}

const char* UStringListWithTranslation::getText(int32_t row, bool shown) const {
  if (row < 0 || row >= getCount()) return nullptr;
  CmObject* element = strings_.at(row);
  if (shown) return static_cast<CmString*>(element)->text();
  // Rows added through the inherited methods are plain strings without an id, so they have no key
  // to return.
  if (!element->isKindOf("CmStringWithId")) return nullptr;
  const int32_t id = static_cast<CmStringWithId*>(element)->getId();
  if (id < 0 || id >= keys_.getCount()) return nullptr;
  return static_cast<CmString*>(keys_.at(id))->text();
}

void UStringListWithTranslation::removeAll() {
  // All keys go together with all rows. Removing a single row leaves its key in place, since
  // taking it out would shift the indexes that the other rows hold as ids.
  keys_.removeAll();
  UStringList::removeAll();
}

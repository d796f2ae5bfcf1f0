/*
 * Keeps the ordered columns of a table with their widths, titles, visibility and sorting state,
 * and stores and loads them. A column is addressed in three ways: by position in the list, by
 * position among the visible columns, and by a number that stays with it when it is moved. The
 * lookups turn one form into another by walking the linked list. Changes of order, visibility and
 * sorting are announced through changed(), the last two with flags raised just for that call.
 * Adding, inserting, removing and copyFrom() announce nothing, which leaves that to the caller.
 */
#include "framework/lists/ColumnList.h"

#include "framework/base/BitSet.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/Scheme.h"

// Version 1 stores the flags whole; version 0 kept only the movable bit.
CM_REGISTER_CLASS(UColumn, CmObject, 1);
CM_REGISTER_CLASS(UColumnList, CmObject, 0);

namespace {
// Unchecked cast: it relies on the list holding UColumn objects only, which is why readBinary()
// filters what it takes in.
UColumn* asColumn(CmObject* element) { return static_cast<UColumn*>(element); }

// The lower bound is tested first and wins, so low must not exceed kMaxWidth. normalize() sees to
// that by clamping the minimum before using it as low.
int32_t clampWidth(int32_t width, int32_t low) {
  if (width < low) return low;
  return width > UColumn::kMaxWidth ? UColumn::kMaxWidth : width;
}
}  // namespace

// ---------------------------------------------------------------- UColumn

UColumn::UColumn(int32_t width, const char* title, int32_t minWidth, bool translate,
                 const char* tip)
    : width_(width),
      minWidth_(minWidth == -1 ? width : minWidth),
      title_(title),
      tip_(tip),
      flags_(translate ? (kMovable | kVisible) : (kMovable | kVisible | kUntranslated)) {
  // Needs title_ and flags_ in place, as it reads both. A minWidth of -1 has taken the initial
  // width by now, so UColumnList::setWidth() will refuse to make the column narrower than it
  // started.
  updateDisplayTitle();
}

UColumn::UColumn(const UColumn& other)
    : CmObject(),
      width_(other.width_),
      minWidth_(other.minWidth_),
      title_(other.title_),
      displayTitle_(other.displayTitle_),
      tip_(other.tip_),
      number_(other.number_),
      flags_(other.flags_) {}

// Has to run again whenever the title or the untranslated flag changes, since the display title is
// derived from both and is not stored.
void UColumn::updateDisplayTitle() {
  if (!hasFlag(kUntranslated) && !title_.isEmpty())
    displayTitle_.assign(translateText(title_.text()));
  else
    displayTitle_.assign(title_);
}

// Brings loaded values into range. The minimum comes first because the width is clamped against
// it: a minimum of 0 and a width of -5 both become 1. A column that cannot be hidden is made
// visible, since otherwise the user could not get it back.
void UColumn::normalize() {
  minWidth_ = clampWidth(minWidth_, 1);
  width_ = clampWidth(width_, minWidth_);
  if (!hasFlag(kHideable)) flags_ |= kVisible;
  updateDisplayTitle();
}

bool UColumn::storeState(FAttributeStore& attributes) {
  attributes.setInt("Width", width_);
  attributes.setInt("MinWidth", minWidth_);
  attributes.setInt("Number", number_);
  attributes.setInt("Flags", flags_);
  attributes.setStringRef("Name", title_.text());
  attributes.setStringRef("Tip", tip_.text());
  return true;
}

bool UColumn::restoreState(FAttributeStore& attributes) {
  // These defaults stand in for missing widths, while a missing number or missing flags leave the
  // present value.
  width_ = 100;
  minWidth_ = 50;
  attributes.getInt32("Width", width_);
  attributes.getInt32("MinWidth", minWidth_);
  attributes.getInt32("Number", number_);
  // Read as 64 bits because the flags are an unsigned 32-bit word, whose upper half does not fit a
  // signed 32-bit integer.
  int64_t flags = flags_;
  if (attributes.getInt64("Flags", flags)) flags_ = uint32_t(flags);
  title_.assign(nullptr);
  attributes.getString("Name", title_);
  tip_.assign(nullptr);
  attributes.getString("Tip", tip_);
  normalize();
  return true;
}

// readBinary() depends on this field order: width, minimum, title, number, flags. The tip is not
// part of this form.
bool UColumn::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeInt32(width_) && stream->writeInt32(minWidth_) &&
         title_.writeBinary(archive) && stream->writeInt32(number_) &&
         stream->writeUInt32(flags_);
}

bool UColumn::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  bool ok = stream->readInt32(width_) && stream->readInt32(minWidth_) &&
            title_.readBinary(archive) && stream->readInt32(number_);
  if (ok) {
    // Version 0 has a single bool where later data has the flag word, so just the movable bit is
    // set from it and the other flags keep their present values.
    if (archive.getClassVersion("UColumn") == 0) {
      bool movable = false;
      ok = stream->readBool(movable);
      setFlag(kMovable, movable);
    } else {
      ok = stream->readUInt32(flags_);
    }
  }
  // Runs after a failed read too, so that a partly read column still has widths in range.
  normalize();
  return ok;
}

// ---------------------------------------------------------------- UColumnList

UColumnList::UColumnList(int32_t flags) : flags_(uint16_t(flags)) {
  columns_.setOwnership(CmContainer::kOwning);
}

UColumnList::UColumnList(const UColumnList& other) : CmObject(), flags_(other.flags_) {
  columns_.setOwnership(CmContainer::kOwning);
  sortingColumn_ = other.sortingColumn_;
  columns_.addAll(other.columns_);
}

void UColumnList::copyFrom(const UColumnList& other) {
  // Without this test, copying a list onto itself would empty it in the next step.
  if (&other == this) return;
  columns_.removeAll();
  columns_.addAll(other.columns_);
  flags_ = other.flags_;
  sortingColumn_ = other.sortingColumn_;
  autoWidth_ = other.autoWidth_;
}

// A column gets a capability only when the list has it and the add flags do not deny it: in a
// sortable list, kAddNotSortable still gives a column that cannot be sorted. Likewise the title is
// translated only if both sides allow it. The number is left for the caller to set.
UColumn* UColumnList::makeColumn(int32_t width, const char* title, int32_t minWidth,
                                 int32_t flags, const char* tip) const {
  const bool translate = !(flags & kAddUntranslated) && hasFlag(kTranslate);
  auto* column = new UColumn(width, title, minWidth, translate, tip);
  column->setFlag(UColumn::kMovable, hasFlag(kMovable) && !(flags & kAddNotMovable));
  column->setFlag(UColumn::kSortable, hasFlag(kSortable) && !(flags & kAddNotSortable));
  column->setFlag(UColumn::kHideable, hasFlag(kHideable) && !(flags & kAddNotHideable));
  return column;
}

UColumn* UColumnList::addColumn(int32_t width, const char* title, int32_t minWidth,
                                int32_t flags, const char* tip) {
  // A negative width asks for one measured from the title: a title 60 wide gives 71. Zero, or a
  // negative width without a title, ends in null below.
  if (width < 0 && title) {
    UScheme* scheme = UScheme::getApplicationScheme();
    width = measureTextWidth(scheme ? scheme->getFont(11) : UFont(), title) + 11;
  }
  if (width <= 0) return nullptr;
  UColumn* column = makeColumn(width, title, minWidth, flags, tip);
  // The count before the append is the number: the first column gets 0, the fourth gets 3.
  column->setNumber(columns_.getCount());
  if (flags & kAddFixedWidth) column->setFlag(UColumn::kFixedWidth, true);
  columns_.append(column);
  return column;
}

UColumn* UColumnList::insertColumnFirst(int32_t width, const char* title, int32_t minWidth,
                                        int32_t flags, const char* tip) {
  return insertColumnAt(0, width, title, minWidth, flags, tip);
}

// Unlike addColumn(), this does not measure the title, so the width must be positive. With numbers
// 0, 1 and 2, inserting at 1 turns 1 and 2 into 2 and 3, and the new column takes 1. A position
// equal to the count appends.
UColumn* UColumnList::insertColumnAt(int32_t position, int32_t width, const char* title,
                                     int32_t minWidth, int32_t flags, const char* tip) {
  if (width <= 0 || position < 0 || position > columns_.getCount()) return nullptr;
  // Numbers stay unique: every number from `position` up moves up by one.
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    if (c->getNumber() >= position) c->setNumber(c->getNumber() + 1);
  }
  UColumn* column = makeColumn(width, title, minWidth, flags, tip);
  column->setNumber(position);
  columns_.insertAt(position, column);
  return column;
}

// The remaining columns keep their numbers, unlike in removeVisibleColumn().
bool UColumnList::removeColumn(UColumn* column) { return column && columns_.remove(column); }

bool UColumnList::removeVisibleColumn(int32_t position) {
  UColumn* column = getVisibleColumn(position);
  if (!column) return false;
  // Taken before the removal, because the owning list releases the column and it may be gone
  // afterwards. Removing number 1 from 0, 1, 2, 3 then leaves 0, 1, 2.
  const int32_t number = column->getNumber();
  columns_.remove(column);
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    if (c->getNumber() > number) c->setNumber(c->getNumber() - 1);
  }
  return true;
}

void UColumnList::removeAllColumns() { columns_.removeAll(); }

int32_t UColumnList::getVisibleColumnCount() const {
  int32_t count = 0;
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (asColumn(node->element)->isVisible()) ++count;
  return count;
}

int32_t UColumnList::getTotalVisibleWidth() const {
  int32_t width = 0;
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (asColumn(node->element)->isVisible()) width += asColumn(node->element)->getWidth();
  return width;
}

UColumn* UColumnList::getColumn(int32_t position) const {
  if (position < 0) return nullptr;
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (position-- == 0) return asColumn(node->element);
  return nullptr;
}

UColumn* UColumnList::findColumn(int32_t number) const {
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (asColumn(node->element)->getNumber() == number) return asColumn(node->element);
  return nullptr;
}

// Compares the title as given, not the translated one shown to the user. A null title is looked up
// as an empty one.
UColumn* UColumnList::findColumnByTitle(const char* title) const {
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (asColumn(node->element)->getTitle().compare(title ? title : "") == 0)
      return asColumn(node->element);
  return nullptr;
}

// Hidden columns do not use up the count, as the decrement runs only for visible ones: with A,
// hidden B and C, position 1 is C.
UColumn* UColumnList::getVisibleColumn(int32_t position) const {
  if (position < 0) return nullptr;
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (asColumn(node->element)->isVisible() && position-- == 0) return asColumn(node->element);
  return nullptr;
}

// Answers -1 for a hidden column as well as for an unknown number.
int32_t UColumnList::getVisiblePosition(int32_t number) const {
  int32_t position = 0;
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    if (!c->isVisible()) continue;
    if (c->getNumber() == number) return position;
    ++position;
  }
  return -1;
}

int32_t UColumnList::getVisibleColumnNumber(int32_t position) const {
  UColumn* column = getVisibleColumn(position);
  return column ? column->getNumber() : -1;
}

int32_t UColumnList::getPosition(const UColumn* column) const {
  int32_t position = 0;
  for (auto* node = columns_.getHead(); node; node = node->next, ++position)
    if (node->element == column) return position;
  return -1;
}

// The position counts hidden columns, but only visible ones move x along. With widths 40, 60
// (hidden) and 30, position 2 gives 40 to 70, and the hidden position 1 gives 40 to 100, the place
// it would take if shown. On false, left and right are untouched.
bool UColumnList::getColumnRange(int32_t position, int32_t& left, int32_t& right) const {
  if (position < 0) return false;
  int32_t x = 0;
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    if (position-- == 0) {
      left = x;
      right = x + c->getWidth();
      return true;
    }
    if (c->isVisible()) x += c->getWidth();
  }
  return false;
}

bool UColumnList::getColumnRangeByNumber(int32_t number, int32_t& left, int32_t& right) const {
  UColumn* column = findColumn(number);
  return column && getColumnRange(getPosition(column), left, right);
}

// The right edge belongs to the next column: with visible widths 40 and 30, x = 39 gives 0, x = 40
// gives 1 and x = 70 gives -1.
int32_t UColumnList::getVisiblePositionAt(int32_t x) const {
  if (x < 0) return -1;
  int32_t left = 0, position = 0;
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    if (!c->isVisible()) continue;
    if (x < left + c->getWidth()) return position;
    left += c->getWidth();
    ++position;
  }
  return -1;
}

int32_t UColumnList::getColumnNumberAt(int32_t x) const {
  // A miss passes through as -1, since getVisibleColumn() finds nothing for a negative position.
  return getVisibleColumnNumber(getVisiblePositionAt(x));
}

bool UColumnList::setWidth(int32_t number, int32_t width) {
  UColumn* column = findColumn(number);
  // Too small a width is refused rather than raised to the minimum, so the caller can tell that
  // nothing changed.
  if (!column || width < column->getMinWidth()) return false;
  column->setWidth(width);
  changed(kHintChanged);
  return true;
}

bool UColumnList::setMinWidth(int32_t number, int32_t minWidth) {
  UColumn* column = findColumn(number);
  if (!column) return false;
  column->setMinWidth(minWidth);
  // The width is pulled up to keep it at or above the minimum: a width of 40 with a new minimum of
  // 60 becomes 60. Dependents are told only in that case.
  if (column->getWidth() < minWidth) {
    column->setWidth(minWidth);
    changed(kHintChanged);
  }
  return true;
}

// Changes the flag without a notice, so that setVisibleColumns() can treat many columns and
// announce them once. Hiding the sorting column puts sorting back to number 0 and raises
// kSortChanging, which the caller's notifyWith() then carries along. The result tells whether
// anything changed.
bool UColumnList::applyVisible(UColumn& column, bool visible) {
  if (column.isVisible() == visible) return false;
  column.setFlag(UColumn::kVisible, visible);
  if (!visible && column.getNumber() == sortingColumn_) {
    setFlag(kSortChanging, true);
    sortingColumn_ = 0;
  }
  return true;
}

// The transient flags are up only while changed() runs, so a dependent has to read them inside its
// update(). The sort flags are cleared as well, because applyVisible() may have raised one.
void UColumnList::notifyWith(uint16_t transient) {
  setFlag(transient, true);
  changed(kHintChanged);
  setFlag(uint16_t(transient | kSortChanging | kSortToggled), false);
}

bool UColumnList::setColumnVisible(int32_t number, bool visible) {
  UColumn* column = findColumn(number);
  if (!column) return false;
  // A request to hide such a column turns into one to show it, so for a visible column the answer
  // is false and no notice goes out.
  if (!column->hasFlag(UColumn::kHideable)) visible = true;
  if (!applyVisible(*column, visible)) return false;
  notifyWith(kVisibilityChanging);
  return true;
}

// A hideable column whose number is not in the set gets hidden; the others are shown whatever the
// set says. The answer is true even if nothing changed.
bool UColumnList::setVisibleColumns(const CmBitSet& numbers) {
  bool any = false;
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    const bool wanted = c->hasFlag(UColumn::kHideable) ? numbers.isSet(c->getNumber()) : true;
    if (applyVisible(*c, wanted)) any = true;
  }
  if (any) notifyWith(kVisibilityChanging);
  setFlag(kSortChanging, false);
  return true;
}

bool UColumnList::getVisibleColumns(CmBitSet& numbers) const {
  // An empty list leaves the caller's set as it was.
  if (columns_.getCount() == 0) return false;
  numbers.resize(columns_.getCount());
  numbers.clearAll();
  for (auto* node = columns_.getHead(); node; node = node->next) {
    UColumn* c = asColumn(node->element);
    // Numbers from outside data may be anything: the set grows only to a sane size.
    if (c->isVisible() && c->getNumber() < kMaxNumber) numbers.set(c->getNumber());
  }
  return true;
}

// The target is the position after the move: with A B C D, moving 0 to 2 gives B C A D. Numbers do
// not change, so the sorting column stays the same one.
bool UColumnList::moveColumn(int32_t from, int32_t to) {
  const int32_t count = columns_.getCount();
  if (from == to || count < 2 || to < 0 || to >= count) return false;
  UColumn* column = getColumn(from);
  if (!column || !column->hasFlag(UColumn::kMovable)) return false;
  const int32_t low = from < to ? from : to, high = from < to ? to : from;
  // The columns in between shift by one place, so each of them must be movable too; a column that
  // is not blocks any move across it.
  for (int32_t i = low; i <= high; ++i)
    if (!getColumn(i)->hasFlag(UColumn::kMovable)) return false;
  const int16_t mode = columns_.getOwnership();
  columns_.setOwnership(CmContainer::kNone);  // taken out without being released
  columns_.remove(column);
  columns_.insertAt(to, column);
  columns_.setOwnership(mode);
  changed(kHintChanged);
  return true;
}

// A click on the present sorting column flips the direction; another column starts with the
// direction bit clear.
void UColumnList::clickSortColumn(int32_t number) {
  uint16_t transient = kSortChanging;
  if (number == sortingColumn_) {
    flags_ ^= kSortDirection;
    transient |= kSortToggled;
  } else {
    sortingColumn_ = int16_t(number);
    setFlag(kSortDirection, false);
  }
  notifyWith(transient);
}

bool UColumnList::storeState(FAttributeStore& attributes) {
  for (auto* node = columns_.getHead(); node; node = node->next)
    if (!attributes.appendObject("Columns", node->element, false)) return false;
  attributes.setInt("Flags", flags_);
  attributes.setInt("SortingCol", sortingColumn_);
  return true;
}

bool UColumnList::restoreState(FAttributeStore& attributes) {
  // The list order is the column order, so the old columns must go before the stored ones are
  // appended in turn.
  columns_.removeAll();
  while (CmObject* object = attributes.nextObject("Columns", "UColumn")) columns_.append(object);
  int32_t flags = flags_;
  if (attributes.getInt32("Flags", flags)) flags_ = uint16_t(flags);
  int32_t sorting = sortingColumn_;
  if (attributes.getInt32("SortingCol", sorting)) sortingColumn_ = int16_t(sorting);
  return true;
}

bool UColumnList::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && columns_.writeBinary(archive) && stream->writeUInt16(flags_) &&
         stream->writeInt16(sortingColumn_);
}

bool UColumnList::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  columns_.removeAll();
  // Read into a list of its own: the stream names the mode, the list always owns its columns.
  CmLinkedList read;
  bool ok = read.readBinary(archive);
  for (auto* node = read.getHead(); node; node = node->next) {
    if (!node->element || !node->element->isKindOf("UColumn")) continue;
    // The temporary list may release its elements when it goes out of scope, so each column kept
    // here needs a reference of its own.
    node->element->addRef();
    columns_.append(node->element);
  }
  // The archives here answer the two-field form's query with false: one int32 whose low half
  // holds the flags, the sorting column unread.
  int32_t word = 0;
  if (ok) ok = stream->readInt32(word);
  // writeBinary() puts out two 16-bit fields, the same four bytes as this one int32, so the stream
  // still ends up just past the list.
  if (ok) flags_ = uint16_t(word & 0xFFFF);
  // Set after the flags are taken over, so it holds whatever the stream said and also after a
  // failed read.
  setFlag(kTranslate, true);
  return ok;
}

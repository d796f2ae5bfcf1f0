/*
 * Keeps a list of texts whose selected index is an integer value, so the value's range has to
 * follow the number of entries. Editing methods change entries_ first, then the range, then tell
 * the dependants. Components reach the same list through listAccess_, which forwards each call to
 * its owner. Text goes in and out by comparing or reading entries, while the archive and attribute
 * methods save the texts themselves. The recent list reuses this storage but puts each added text
 * first and drops the oldest beyond its limit.
 */
#include "framework/views/values/StringListValue.h"

#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"

CM_REGISTER_CLASS(UStringListValue, UIntDefValue, 0);
CM_REGISTER_CLASS(URecentStringListValue, UStringListValue, 0);

const FUID IStringListValue::kIid(0xDF8E5839, 0x0F8549C9, 0x90CF0650, 0x359F5176);

// ---- UStringListAccess

void FW_COMCALL UStringListAccess::addString(const char* text) { owner_->addString(text); }
void FW_COMCALL UStringListAccess::addStrings(const char* const* texts) { owner_->addStrings(texts); }
// The owner's bool reaches components as 1 or 0.
int32_t FW_COMCALL UStringListAccess::setStringAt(int32_t index, const char* text) {
  return owner_->setStringAt(index, text);
}
const char* FW_COMCALL UStringListAccess::getStringAt(int32_t index) {
  return owner_->getStringAt(index);
}
void FW_COMCALL UStringListAccess::removeAll() { owner_->removeAll(); }
int32_t FW_COMCALL UStringListAccess::removeAt(int32_t index) { return owner_->removeAt(index); }
int32_t FW_COMCALL UStringListAccess::getCount() { return owner_->getCount(); }
int32_t FW_COMCALL UStringListAccess::contains(const char* text) { return owner_->contains(text); }

// ---- UStringListValue

UStringListValue::UStringListValue(const char* const* texts)
    : UIntDefValue(-1, -1, 0), listAccess_(this) {
  // During construction the virtual addString is this class's own, whatever class is being built.
  addStrings(texts);
  setStyle(kChoice);
}

// listAccess_ points at its owner, so the copy builds a new one for itself rather than taking the
// other's.
UStringListValue::UStringListValue(const UStringListValue& other)
    : UIntDefValue(other), listAccess_(this), entries_(other.entries_) {}

void UStringListValue::updateRange() {
  if (entries_.empty()) {
    setMin(-1);
    setMax(-1);
  } else {
    setMin(0);
    setMax(getCount() - 1);
  }
}

void UStringListValue::addString(const char* text) {
  entries_.emplace_back(text);
  updateRange();
  changed(kHintChanged);
}

// Goes through the virtual addString, so each text notifies on its own, and a recent list ends up
// with the last text first.
void UStringListValue::addStrings(const char* const* texts) {
  if (!texts) return;
  for (; *texts; ++texts) addString(*texts);
}

void UStringListValue::addSorted(const char* text) {
  // Expects entries already in order. Equal texts are passed over, so a new "b" in a, b, c lands
  // after the old one; null compares as an empty text.
  auto at = entries_.begin();
  while (at != entries_.end() && at->compare(text ? text : "") <= 0) ++at;
  entries_.emplace(at, text);
  updateRange();
  changed(kHintChanged);
}

void UStringListValue::prependString(const char* text) {
  entries_.emplace(entries_.begin(), text);
  updateRange();
  // Moves the selection along with its entry: with three entries and value 2, the range grows to
  // 0..3 and the value becomes 3. The range must grow first, so that the new index lies inside it.
  setValue(value_ + 1);
  changed(kHintChanged);
}

bool UStringListValue::insertString(int32_t index, const char* text) {
  // An index equal to the count is valid and appends.
  if (index < 0 || index > getCount()) return false;
  entries_.emplace(entries_.begin() + index, text);
  updateRange();
  changed(kHintChanged);
  return true;
}

void UStringListValue::removeAll() {
  entries_.clear();
  updateRange();
  changed(kHintChanged);
}

bool UStringListValue::removeAt(int32_t index) {
  if (index < 0 || index >= getCount()) return false;
  entries_.erase(entries_.begin() + index);
  setMax(getCount() - 1);
  return true;
}

bool UStringListValue::setStringAt(int32_t index, const char* text) {
  if (index < 0 || index >= getCount()) return false;
  CmText& entry = entries_[size_t(index)];
  // An equal text leaves the entry alone and tells nobody, but a valid index still answers true.
  if (entry.compare(text ? text : "") != 0) {
    entry.assign(text);
    changed(kHintChanged);
  }
  return true;
}

const char* UStringListValue::getStringAt(int32_t index) const {
  if (index < 0 || index >= getCount()) return nullptr;
  return entries_[size_t(index)].text();
}

int32_t UStringListValue::indexOf(const char* text) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].compare(text ? text : "") == 0) return int32_t(i);
  return -1;
}

int32_t UStringListValue::selectText(const char* text) {
  if (entries_.empty()) return -1;
  int32_t index = indexOf(text);
  // An entry that is already selected is not written again, yet its index is returned. An unknown
  // text returns -1 and leaves the value as it was.
  if (index >= 0 && index != value_) writeValue(index);
  return index;
}

void UStringListValue::copyEntriesTo(CmContainer& container) const {
  CmLinkedList copies;
  // The temporary list owns the new strings while they are handed over together.
  copies.setOwnership(CmContainer::kOwning);
  for (const CmText& entry : entries_) copies.add(new CmString(entry));
  container.addAll(copies);
}

void UStringListValue::getText(CmTextBase& text) {
  // The entry is counted from the minimum. For an empty list at -1 with minimum -1 the index is 0,
  // which is not below the count of 0, so the text is empty.
  int32_t index = value_ - min_;
  if (value_ >= min_ && index < getCount())
    text.assign(entries_[size_t(index)]);
  else
    text.assign("");
}

void UStringListValue::setText(const char* text) {
  if (entries_.empty()) return;
  // The search stays within both the value's range and the list. A text that is not found leaves
  // the value unchanged.
  for (int32_t i = min_ < 0 ? 0 : min_; i <= max_ && i < getCount(); ++i) {
    if (entries_[size_t(i)].compare(text ? text : "") == 0) {
      writeValue(i);
      return;
    }
  }
}

FResult UStringListValue::queryValueInterface(const FUID& id, void** object) {
  // The list interface comes from the embedded facet; other ids go up to the base value.
  if (id == IStringListValue::kIid) return listAccess_.handOut(object);
  return UIntDefValue::queryValueInterface(id, object);
}

bool UStringListValue::readBinary(FObjectArchive& archive) {
  int32_t count = 0;
  if (!archive.getStream()->readInt32(count) || count < 0) return false;
  // The count is only an upper bound: reading stops at the first entry that fails.
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    CmText entry;
    if (!entry.readBinary(archive)) {
      complete = false;
      break;
    }
    entries_.push_back(static_cast<CmText&&>(entry));
  }
  // Runs after a failed entry as well: the entries read so far are kept, and the range and the
  // dependants follow them before false is returned.
  updateRange();
  updateTarget();
  changed(kHintChanged);
  return complete;
}

bool UStringListValue::writeBinary(FObjectArchive& archive) {
  if (!archive.getStream()->writeInt32(getCount())) return false;
  for (const CmText& entry : entries_)
    if (!entry.writeBinary(archive)) return false;
  // The entries may all report success, so the archive's own status has the last word.
  return archive.getStatus() == 0;
}

bool UStringListValue::storeState(FAttributeStore& attributes) {
  UValue::storeState(attributes);
  auto* list = new CmLinkedList;
  list->setOwnership(CmContainer::kOwning);
  // Each text is stored as a new CmString, so later edits of entries_ do not touch the stored
  // list.
  for (const CmText& entry : entries_) list->add(new CmString(entry));
  return attributes.setObject("Strings", list, true);
}

bool UStringListValue::restoreState(FAttributeStore& attributes) {
  UValue::restoreState(attributes);
  // Asking for a CmContainer is what makes the cast below valid.
  CmObject* object = attributes.getObject("Strings", "CmContainer");
  // State without "Strings" keeps the current entries and still counts as restored.
  if (!object) return true;
  entries_.clear();
  static_cast<CmContainer*>(object)->forEach([this](CmObject* element) {
    // Elements of another kind are skipped, since only a CmString can be cast and read.
    if (element && element->isKindOf("CmString"))
      entries_.emplace_back(static_cast<CmString*>(element)->getText());
    return true;
  });
  // Drops the reference held on the container, now that its texts are copied.
  object->release();
  return true;
}

// ---- URecentStringListValue

void URecentStringListValue::addString(const char* text) {
  int32_t existing = indexOf(text);
  // The old copy goes before the trimming, so a repeated text pushes nothing else out. With a
  // limit of 3, adding a to c, b, a gives a, c, b, while adding d gives d, c, b.
  if (existing >= 0) entries_.erase(entries_.begin() + existing);
  while (!entries_.empty() && getCount() >= maxRecent_) entries_.pop_back();
  // insertString also updates the range and notifies, which covers the removals above.
  insertString(0, text);
}

void URecentStringListValue::setMaxRecent(int32_t n) {
  while (!entries_.empty() && getCount() > n) entries_.pop_back();
  maxRecent_ = n;
}

bool URecentStringListValue::storeState(FAttributeStore& attributes) {
  UStringListValue::storeState(attributes);
  return attributes.setInt("Max Recent", maxRecent_);
}

bool URecentStringListValue::restoreState(FAttributeStore& attributes) {
  // The texts come back in stored order, so the most recent stays first.
  UStringListValue::restoreState(attributes);
  attributes.getInt32("Max Recent", maxRecent_);
  return true;
}

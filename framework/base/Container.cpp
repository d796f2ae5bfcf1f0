/*
 * Supplies the shared half of the object containers: searching, bulk adding and removing,
 * filtering, and the binary and attribute forms, built on the subclass's newIterator, add and
 * remove. The ownership mode steers it: the three element helpers turn it into addRef and release
 * calls, and bulk copies clone when it is kOwning. Each walk uses a fresh iterator held by a
 * unique_ptr, and a null iterator counts as an empty walk. Both readers set the mode to kNone
 * while they add, so that a reference handed over by the archive is not counted twice, and set the
 * final mode afterwards.
 */
#include "framework/base/Container.h"

#include <memory>

#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_ABSTRACT(CmContainer, CmObject, 0);

namespace {
using IteratorPtr = std::unique_ptr<CmIterator>;

// Adds every element of `from` to `into`, clones when owning (a clone refused is released).
void addEach(CmContainer& into, const CmContainer& from, bool owning) {
  IteratorPtr it(from.newIterator());
  while (it && !it->isDone()) {
    CmObject* element = it->next();
    if (owning) {
      // An owning container needs objects of its own, otherwise two owners would release the same
      // element. A null clone is skipped.
      CmObject* copy = element->clone();
      if (copy && !into.add(copy)) copy->release();
    } else {
      into.add(element);
    }
  }
}
}  // namespace

// kOwning adds nothing here because it takes over the caller's reference as it is; kNone holds no
// reference at all.
void CmContainer::retainElement(CmObject* element) const {
  if (element && ownership_ == kShared) element->addRef();
}

// Undoes one insertion: kOwning gives up the reference it took over, kShared the one retainElement
// added. The current mode decides, so changing it while elements are inside changes what their
// removal releases.
void CmContainer::releaseElement(CmObject* element) const {
  if (element && (ownership_ == kOwning || ownership_ == kShared)) element->release();
}

void CmContainer::exchangeElement(CmObject* old, CmObject* element) const {
  if (old == element) return;
  // Retain comes before release: if the old element held the last reference to the new one, the
  // reverse order would destroy an object the slot already points to.
  retainElement(element);
  releaseElement(old);
}

// Steps an iterator index + 1 times, so the cost grows with the index: for index 2 next runs three
// times and the third result is returned.
CmObject* CmContainer::at(int index) const {
  if (index < 0 || index >= getCount()) return nullptr;
  IteratorPtr it(newIterator());
  if (!it) return nullptr;
  CmObject* element = nullptr;
  for (int i = 0; i <= index && !it->isDone(); ++i) element = it->next();
  return element;
}

CmObject* CmContainer::findEqual(const CmObject* object) const {
  if (!object) return nullptr;
  IteratorPtr it(newIterator());
  while (it && !it->isDone()) {
    CmObject* element = it->next();
    if (object->isEqual(element)) return element;
  }
  return nullptr;
}

bool CmContainer::containsEqual(const CmObject* object) const {
  // Goes through the virtual findEqual, so a subclass that overrides the search changes this
  // answer too.
  return findEqual(object) != nullptr;
}

// Compares pointers and never calls isEqual, so an equal but distinct object does not count.
bool CmContainer::contains(const CmObject* element) const {
  if (!element) return false;
  IteratorPtr it(newIterator());
  while (it && !it->isDone())
    if (it->next() == element) return true;
  return false;
}

int CmContainer::countEqual(const CmObject* object) const {
  if (!object) return 0;
  int n = 0;
  IteratorPtr it(newIterator());
  while (it && !it->isDone())
    if (object->isEqual(it->next())) ++n;
  return n;
}

// The index is the position in iteration order, the same order in which the base at counts.
int CmContainer::indexOfEqual(const CmObject* object) const {
  if (!object) return -1;
  IteratorPtr it(newIterator());
  for (int i = 0; it && !it->isDone(); ++i)
    if (object->isEqual(it->next())) return i;
  return -1;
}

bool CmContainer::copyFrom(const CmContainer& other) {
  if (&other == this) return true;
  // The mode is set before the first add, because add and the cloning choice both depend on it.
  ownership_ = other.ownership_;
  addEach(*this, other, ownership_ == kOwning);
  return true;
}

bool CmContainer::addAll(const CmContainer& other) {
  // Adding a container to itself would grow it under its own iterator, so this is refused.
  if (&other == this) return false;
  addEach(*this, other, ownership_ == kOwning);
  return true;
}

bool CmContainer::removeAllOf(const CmContainer& other) {
  // Removing elements while walking the same container would disturb the iterator, so this case
  // empties it in one call.
  if (&other == this) {
    removeAll();
    return true;
  }
  IteratorPtr it(other.newIterator());
  while (it && !it->isDone()) remove(it->next());
  return true;
}

CmLinkedList* CmContainer::selectEqual(const CmObject* object) const {
  // Here each element is asked about the object, the reverse of findEqual, and a null object is
  // passed on to the elements' isEqual.
  return select([object](CmObject* e) { return e->isEqual(object); });
}

CmLinkedList* CmContainer::select(Predicate predicate, void* userData) const {
  return select([predicate, userData](CmObject* e) { return predicate(e, userData); });
}

CmLinkedList* CmContainer::select(const Visitor& predicate) const {
  auto* list = new (std::nothrow) CmLinkedList;
  if (!list) return nullptr;
  IteratorPtr it(newIterator());
  while (it && !it->isDone()) {
    CmObject* element = it->next();
    // The list keeps bare pointers, so its entries are usable only while something else keeps the
    // elements alive.
    if (predicate(element)) list->add(element);
  }
  return list;
}

void CmContainer::forEach(Predicate function, void* userData) const {
  forEach([function, userData](CmObject* e) { return function(e, userData); });
}

void CmContainer::forEach(const Visitor& function) const {
  IteratorPtr it(newIterator());
  while (it && !it->isDone())
    if (!function(it->next())) return;
}

CmObject* CmContainer::findFirst(Predicate predicate, void* userData) const {
  return findFirst([predicate, userData](CmObject* e) { return predicate(e, userData); });
}

// True stops this search, whereas in forEach true means carry on.
CmObject* CmContainer::findFirst(const Visitor& predicate) const {
  IteratorPtr it(newIterator());
  while (it && !it->isDone()) {
    CmObject* element = it->next();
    if (predicate(element)) return element;
  }
  return nullptr;
}

CmObject* CmContainer::findLast(Predicate predicate, void* userData) const {
  return findLast([predicate, userData](CmObject* e) { return predicate(e, userData); });
}

CmObject* CmContainer::findLast(const Visitor& predicate) const {
  IteratorPtr it(newIterator());
  if (!it) return nullptr;
  // From the last element previous returns it and steps back, so the first match met is the last
  // one in order.
  it->last();
  while (!it->isDone()) {
    CmObject* element = it->previous();
    if (predicate(element)) return element;
  }
  return nullptr;
}

bool CmContainer::writeOwnership(FBinaryIO& stream) const { return stream.writeInt16(ownership_); }

bool CmContainer::readOwnership(FBinaryIO& stream) {
  int16_t mode = 0;
  if (stream.readInt16(mode)) ownership_ = mode;
  return true;
}

bool CmContainer::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The count goes ahead of the records and the reader expects exactly that many, so the iterator
  // has to deliver getCount elements.
  if (!stream->writeInt16(ownership_) || !stream->writeInt32(getCount())) return false;
  IteratorPtr it(newIterator());
  while (it && !it->isDone())
    if (!archive.writeObject(it->next(), true)) return false;
  return true;
}

bool CmContainer::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int16_t mode = 0;
  int32_t count = 0;
  // Each record takes at least its head: a count the stream cannot hold is refused unread.
  if (!stream->readInt16(mode) || !stream->readInt32(count) || count < 0 ||
      count > stream->bytesAvailable() / FObjectArchive::kMinRecordBytes)
    return false;
  // The mode is checked before any member changes, so a refused head leaves the container as it
  // was.
  if (mode != kNone && mode != kOwning && mode != kShared) return false;
  ownership_ = kNone;  // add takes over the reader's reference
  bool ok = true;
  for (int32_t i = 0; ok && i < count; ++i) {
    CmObject* element = archive.readObject("CmObject", true);
    if (!element) {
      ok = false;
    } else if (!add(element)) {
      // A refused element is still held only by the reference read here, so it is released before
      // the loop ends. Elements added earlier stay inside.
      element->release();
      ok = false;
    }
  }
  // What was stored without ownership pointed at objects of the writer's; here nothing else
  // keeps them, so the container holds the references it read, as a shared one does.
  ownership_ = mode == kNone ? int16_t(kShared) : mode;
  return ok;
}

bool CmContainer::storeState(FAttributeStore& attributes) {
  if (ownership_ != kNone) attributes.setInt("ownership", ownership_);
  IteratorPtr it(newIterator());
  while (it && !it->isDone())
    if (!attributes.appendObject("obj", it->next(), false)) return false;
  return true;
}

bool CmContainer::restoreState(FAttributeStore& attributes) {
  ownership_ = kNone;
  int16_t mode = kNone;
  attributes.getInt16("ownership", mode);
  // No count is stored in this form: the loop ends at the first null object.
  while (CmObject* element = attributes.nextObject("obj", nullptr))
    if (!add(element)) element->release();
  // Each element came with a reference for the container: held as shared, as the binary reader
  // holds a form stored without ownership (and any mode unknown here).
  ownership_ = mode == kOwning ? mode : int16_t(kShared);
  return true;
}

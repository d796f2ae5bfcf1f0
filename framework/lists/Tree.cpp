/*
 * Keeps a tree of reference-counted entries, each holding a data object or a plain name. The tree
 * holds a reference to the root, each entry's owning list holds one to each child, and the links
 * upward are not counted, so they are cleared before an entry is let go. An optional informer
 * supplies titles, order and permissions and delivers children on demand through loadChildren().
 * Structural changes pass through the entry's link methods, which reset the cached counts up to
 * the root. Reading from storage builds and checks entries first and lets a tree adopt a root only
 * when it passes.
 */
#include "framework/lists/Tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/lists/Selection.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeIterator.h"

CM_REGISTER_CLASS(GModel, CmObject, 0);
CM_REGISTER_CLASS(GTreeEntry, CmIDLink, 3);
CM_REGISTER_CLASS(GTree, CmObject, 2);
CM_REGISTER_CLASS(GContainerTree, GTree, 2);

namespace {

// Stored trees with more levels are refused: a walk or a release must never run out of stack.
constexpr int kMaxStoredDepth = 256;
// Up to this many children are sorted by inserting them one by one, which keeps equal entries in
// their order; longer lists go to std::sort, which does not promise that.
constexpr int kInsertionSortLimit = 40;

// The entries being read, outermost first: a record must not become its own descendant.
std::vector<GTreeEntry*>& entriesBeingRead() {
  static std::vector<GTreeEntry*> stack;
  return stack;
}

// Pairs the push with a pop on every way out of readBinary(), including its early returns. The
// stack's size also serves as the nesting depth.
struct ReadScope {
  explicit ReadScope(GTreeEntry* entry) { entriesBeingRead().push_back(entry); }
  ~ReadScope() { entriesBeingRead().pop_back(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
};

// The entries of a container: a selection hands out its entries, other containers their
// GTreeEntry elements.
std::vector<GTreeEntry*> entriesOf(CmContainer& container) {
  // The pointers are borrowed. A caller that changes the tree while using them has to take
  // references first, as removeEntries() does.
  std::vector<GTreeEntry*> entries;
  std::unique_ptr<CmIterator> it(newEntryIteratorOf(container));
  while (it && !it->isDone())
    if (auto* entry = dynamic_cast<GTreeEntry*>(it->next())) entries.push_back(entry);
  return entries;
}

// The depth of the deepest entry, stopping once it passes the limit.
bool withinDepth(GTreeEntry* root, int limit) {
  // Uses its own stack instead of recursion, so checking a very deep tree does not itself use up
  // the call stack. The root has depth 0, so a limit of 255 admits 256 levels.
  std::vector<std::pair<GTreeEntry*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [entry, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return false;
    for (GTreeEntry* c = entry->firstChild(); c; c = c->nextSibling()) pending.push_back({c, depth + 1});
  }
  return true;
}

}  // namespace

// Cancels only when the registry in use is the FDependencies one, since that is the one asked to
// drop the object's deferred changes. The tree's destructor calls this first, so no later
// notification refers to a destroyed tree.
void forgetDeferredChanges(CmObject* object) {
  CmDependencyRegistry* registry = CmDependencyRegistry::instance();
  if (registry && registry == FDependencies::instance()) FDependencies::instance()->cancelDeferred(object);
}

// ---------------------------------------------------------------- GModel

bool GModel::readBinary(FObjectArchive& archive) {
  return archive.getStream() && archive.getStream()->readString(name_);
}

bool GModel::writeBinary(FObjectArchive& archive) {
  return archive.getStream() && archive.getStream()->writeString(name_.text());
}

bool GModel::storeState(FAttributeStore& attributes) {
  return attributes.setStringRef("Name", name_.text());
}

// A missing name is no failure: name_ is handed over as it is and the result is true either way.
bool GModel::restoreState(FAttributeStore& attributes) {
  attributes.getString("Name", name_);
  return true;
}

// ---------------------------------------------------------------- GTreeEntry

GTreeEntry::GTreeEntry(GTree* tree, const char* name, CmObject* parent, CmObject* data)
    : data_(data), name_(name) {
  // The parent may be an entry or the tree itself. The second argument records which, and
  // getTree() relies on it to choose the right cast while climbing.
  if (parent)
    setParent(parent, parent != tree);
  else
    setParent(tree, false);
  // Without a tree all options count as off, so the entry neither watches nor owns its data.
  uint32_t options = tree ? tree->getOptions() : 0;
  if (options & GTree::kSortNewEntries) flags_ |= kSorted;
  if (options & GTree::kWatchData) flags_ |= kWatching;
  if (options & GTree::kStoreLoaded)
    flags_ |= kKeepLoaded;
  else
    flags_ &= uint16_t(~kKeepLoaded);
  // Three ways to hold the data: add a reference, take over the caller's, or borrow it with no
  // reference at all. kOwnsData records the first two, and it alone decides whether the destructor
  // releases the data. Adding wins if both options are set.
  if (data_) {
    if (options & GTree::kAddDataReference) {
      data_->addRef();
      flags_ |= kOwnsData;
    } else if (options & GTree::kTakeDataReference) {
      flags_ |= kOwnsData;
    }
    // Has to follow the flag setup above, because watchData() does nothing without kWatching.
    watchData(true);
  }
}

// Shares the child list by reference instead of copying it, so the children still point up to the
// entry they were added to. copyTree() is the way to get separate child entries. The data gets
// another reference only if the source owned one.
GTreeEntry::GTreeEntry(const GTreeEntry& other)
    : CmIDLink(),
      data_(other.data_),
      children_(other.children_),
      parent_(other.parent_),
      name_(other.name_),
      flags_(other.flags_),
      parentIsEntry_(other.parentIsEntry_) {
  if (data_ && hasFlag(kOwnsData)) data_->addRef();
  if (children_) children_->addRef();
  watchData(true);
}

GTreeEntry::~GTreeEntry() {
  // Leaves the data object's dependents while the object is still held; the release below may be
  // the last one.
  watchData(false);
  releaseChildList();
  if (data_ && hasFlag(kOwnsData)) data_->release();
}

// Both directions depend on kWatching and on the current data_. Code that clears the flag or
// replaces the data must therefore call this with false beforehand, or the old object keeps a
// dependent it should have lost.
void GTreeEntry::watchData(bool on) {
  if (!data_ || !hasFlag(kWatching)) return;
  if (on)
    data_->addDependent(this);
  else
    data_->removeDependent(this);
}

void GTreeEntry::releaseChildList() {
  if (!children_) return;
  // The last holder detaches the children, so none that outlives the list points back here.
  if (children_->getRefCount() == 1)
    for (GTreeEntry* c = firstChild(); c; c = c->nextSibling()) c->setParent(nullptr, false);
  // The member is cleared before the release, so code that runs while the children go finds no
  // half-destroyed list here.
  CmIDLinkedList* list = children_;
  children_ = nullptr;
  list->release();
}

// Creates the list on first use. Callers that then fail to insert drop the list again if it is
// empty.
bool GTreeEntry::ensureChildList() {
  if (children_) return true;
  children_ = new (std::nothrow) CmIDLinkedList;
  if (!children_) return false;
  children_->setOwnership(CmContainer::kOwning);
  return true;
}

// Two entries are equal when their data objects are; an entry without data equals only itself. If
// this entry has children, the counts must match as well, but the children themselves are not
// compared. An object that is no entry is compared with the data directly.
bool GTreeEntry::isEqual(const CmObject* other) const {
  if (other == this) return true;
  if (!other) return false;
  if (auto* entry = dynamic_cast<const GTreeEntry*>(other)) {
    if (!data_ || !entry->data_) return false;
    if (hasChildren() && childCount() != entry->childCount()) return false;
    return data_->isEqual(entry->data_);
  }
  return data_ && data_->isEqual(other);
}

void GTreeEntry::update(CmObject* sender, int32_t hint) {
  if (!sender || sender != data_) return;
  GTree* tree = getTree();
  GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
  if (!informer || !tree->hasOption(GTree::kWatchData)) return;
  // Hint 2 takes the entry out of the tree; any other hint is passed on as a change of the data
  // object.
  if (hint == 2) {
    GTreeEntry* parent = getParentEntry();
    if (!parent) return;
    // This order matters: watchData(false) needs the flag that the next line clears. With both
    // done, the destructor has nothing left to undo if removeChild() ends this entry.
    watchData(false);
    setFlag(kWatching, false);
    parent->removeChild(this);  // may release this entry
    // Uses nothing but locals, because this entry may be gone by now.
    informer->entryChanged(parent, true, true);
    return;
  }
  informer->entryChanged(data_, true, true);
}

// Climbs until a parent is not an entry. That is the tree, or null for an entry whose topmost
// ancestor is detached.
GTree* GTreeEntry::getTree() const {
  const GTreeEntry* e = this;
  while (e->parentIsEntry_) e = static_cast<GTreeEntry*>(e->parent_);
  return static_cast<GTree*>(e->parent_);
}

// The topmost entry has depth 0, its children 1.
int GTreeEntry::getDepth() const {
  int depth = 0;
  for (GTreeEntry* e = getParentEntry(); e; e = e->getParentEntry()) ++depth;
  return depth;
}

bool GTreeEntry::setName(const char* text) {
  // An entry with data takes its title from the informer, so a name of its own would not be shown
  // by getEntryName().
  if (data_) return false;
  name_.assign(text);
  return true;
}

GTreeEntry* GTreeEntry::childAt(int index) const {
  return children_ ? static_cast<GTreeEntry*>(children_->at(index)) : nullptr;
}

// Counts the children present now; folders whose children have not been loaded contribute just
// themselves.
int GTreeEntry::countChildren(bool recursive) const {
  int n = childCount();
  if (recursive)
    for (GTreeEntry* c = firstChild(); c; c = c->nextSibling()) n += c->countChildren(true);
  return n;
}

int GTreeEntry::countObjects(bool recursive) const {
  int n = 0;
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
    n += (c->data_ ? 1 : 0) + (recursive ? c->countObjects(true) : 0);
  return n;
}

int GTreeEntry::countFolders(bool recursive) const {
  int n = 0;
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
    n += (c->hasFlag(kFolder) ? 1 : 0) + (recursive ? c->countFolders(true) : 0);
  return n;
}

// Compares by isEqual(), so a different object of equal content counts as a hit. findChild()
// compares pointers instead.
bool GTreeEntry::containsObject(const CmObject* object, bool recursive) const {
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
    if ((c->data_ && c->data_->isEqual(object)) || (recursive && c->containsObject(object, true)))
      return true;
  return false;
}

bool GTreeEntry::containsEntry(const GTreeEntry* entry, bool recursive) const {
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
    if (c == entry || (recursive && c->containsEntry(entry, true))) return true;
  return false;
}

// Looks at direct children only. A null object finds the first child without data.
GTreeEntry* GTreeEntry::findChild(const CmObject* object) const {
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
    if (c->data_ == object) return c;
  return nullptr;
}

// Climbs from the given entry instead of searching the subtree, so the cost is its depth. An entry
// contains itself here, which is what the move checks need to rule out cycles.
bool GTreeEntry::isOrContains(const GTreeEntry* entry) const {
  for (const GTreeEntry* e = entry; e; e = e->getParentEntry())
    if (e == this) return true;
  return false;
}

// An ancestor's cached count can depend on this entry, so the whole chain up to the root is reset
// to -1.
void GTreeEntry::invalidate() {
  for (GTreeEntry* e = this; e; e = e->getParentEntry()) e->cachedCount_ = -1;
}

// An index of 0 or more places the child there even in a sorted entry; a negative one sorts it in
// or appends it. The list takes over the reference the new entry was created with. The result is
// borrowed, and null means nothing was added.
GTreeEntry* GTreeEntry::addChild(GTree* tree, const char* name, CmObject* object, int index) {
  if (!tree || !ensureChildList()) return nullptr;
  auto* entry = new (std::nothrow) GTreeEntry(tree, name, this, object);
  if (!entry) return nullptr;
  entry->id_ = tree->nextId();
  if (object && tree->getInformer() && !tree->isFolderObject(object, this))
    entry->setFlag(kFolder, false);
  bool ok;
  if (index >= 0) {
    ok = children_->insertAt(index, entry);
  } else if (isSorted()) {
    // Passes sorting down, so the new entry's own children are kept in order too, whatever the
    // tree's options say.
    entry->setFlag(kSorted, true);
    ok = insertSorted(tree, entry);
  } else {
    ok = children_->append(entry);
  }
  if (!ok) {
    // The list did not take the entry, so this drops its only reference. A list created just for
    // this child goes as well.
    entry->release();
    if (children_->isEmpty()) releaseChildList();
    return nullptr;
  }
  tree->setModified(true);
  invalidate();
  return entry;
}

// On success the list takes over the caller's reference; on failure the caller still holds it and
// has to place or release the entry.
bool GTreeEntry::insertChild(GTree* tree, GTreeEntry* entry, int index) {
  if (!entry || entry == this || !ensureChildList()) return false;
  bool ok;
  if (index >= 0)
    ok = children_->insertAt(index, entry);
  else if (isSorted())
    ok = insertSorted(tree, entry);
  else
    ok = children_->append(entry);
  if (!ok) {
    if (children_->isEmpty()) releaseChildList();
    return false;
  }
  // Set after the insertion has succeeded, so a refused entry keeps the parent it had.
  entry->setParent(this, true);
  invalidate();
  return true;
}

// Takes the entry out without releasing it: ownership is switched off around the removal, and the
// list's reference passes to the caller. Ownership is restored before the result is checked, so a
// failure does not leave the list non-owning.
bool GTreeEntry::unlinkChild(GTreeEntry* entry) {
  if (!children_ || !entry || entry->parent_ != this) return false;
  children_->setOwnership(CmContainer::kNone);
  bool ok = children_->removeLink(entry);
  children_->setOwnership(CmContainer::kOwning);
  if (!ok) return false;
  entry->setParent(nullptr, false);
  if (children_->isEmpty()) releaseChildList();
  invalidate();
  return true;
}

bool GTreeEntry::removeChild(GTreeEntry* entry) {
  if (!children_ || !entry || entry->parent_ != this) return false;
  GTree* tree = getTree();
  // In a watching tree the parent link alone is not trusted as proof of membership; the entry must
  // also be found in the list.
  if (tree && tree->hasOption(GTree::kWatchData)) {
    GTreeEntry* c = firstChild();
    while (c && c != entry) c = c->nextSibling();
    if (!c) return false;
  }
  // Keeps the entry alive through the unlinking. With no other holders the count goes from 1 to 2
  // here and back to 0 through the two releases at the end.
  entry->addRef();
  if (!unlinkChild(entry)) {
    entry->release();
    return false;
  }
  entry->release();  // the list's reference
  entry->release();
  return true;
}

void GTreeEntry::dropChildren() {
  // Without this flag loadChildren() asks the informer again instead of taking the empty entry for
  // a loaded one.
  setFlag(kLoaded, false);
  invalidate();
  releaseChildList();
}

// Keeps equal entries in arrival order: with a, c, c present, another c passes the first test and
// is appended, while b fails it, is not below a, and is placed after a by the search from the
// back. Input that is already in order costs one comparison per entry.
bool GTreeEntry::insertSorted(GTree* tree, GTreeEntry* entry) {
  if (!entry || !ensureChildList()) return false;
  // Data objects cannot be compared without an informer, so such an entry goes to the end.
  if (!tree || (!tree->getInformer() && entry->data_)) return children_->append(entry);
  GTreeEntry* last = lastChild();
  if (!last || tree->compareEntries(last, entry) < 1) return children_->append(entry);
  GTreeEntry* first = firstChild();
  // Strictly before the first: an equal entry goes after it, keeping arrival order.
  if (tree->compareEntries(entry, first) < 0) return children_->prepend(entry);
  for (GTreeEntry* c = last; c; c = c->previousSibling())
    if (tree->compareEntries(c, entry) < 1) return children_->insertAfterLink(c, entry);
  return children_->prepend(entry);
}

bool GTreeEntry::resortChild(GTree* tree, GTreeEntry* child) {
  if (!isSorted() || !child || child->parent_ != this || !children_) return false;
  // With ownership off, the child's reference survives the removal and passes to its new link.
  children_->setOwnership(CmContainer::kNone);
  bool ok = children_->removeLink(child);
  // Keeps the child in the list even if no sorted place could be made for it.
  if (ok && !insertSorted(tree, child)) children_->append(child);
  children_->setOwnership(CmContainer::kOwning);
  invalidate();
  return ok;
}

void GTreeEntry::sortChildren(GTree* tree) {
  if (!tree || !children_ || !isSorted()) return;
  const int n = children_->getCount();
  if (n > 1) {
    std::vector<GTreeEntry*> items;
    items.reserve(size_t(n));
    for (GTreeEntry* c = firstChild(); c; c = c->nextSibling()) items.push_back(c);
    // With ownership off, emptying the list releases nothing: the references stay valid for the
    // pointers in items and return with the re-insertion. The children keep their parent links,
    // through which compareEntries() finds the sort direction.
    children_->setOwnership(CmContainer::kNone);
    children_->removeAll();
    if (n <= kInsertionSortLimit) {
      for (GTreeEntry* c : items) insertSorted(tree, c);
    } else {
      // The comparison has to be a strict order for std::sort, so an informer must answer
      // consistently in both directions and 0 for equal entries.
      std::sort(items.begin(), items.end(), [tree](const GTreeEntry* a, const GTreeEntry* b) {
        return tree->compareEntries(a, b) < 0;
      });
      for (GTreeEntry* c : items) children_->append(c);
    }
    children_->setOwnership(CmContainer::kOwning);
  }
  invalidate();
}

// Turns the list around without comparing. The negated key records the new direction for later
// insertions: a key of 1 becomes -1, which compareEntries() reads as descending.
void GTreeEntry::reverseOrder() {
  if (!isSorted() || !hasChildren()) return;
  sortKey_ = int16_t(-sortKey_);
  std::vector<GTreeEntry*> items;
  for (GTreeEntry* c = firstChild(); c; c = c->nextSibling()) items.push_back(c);
  children_->setOwnership(CmContainer::kNone);
  children_->removeAll();
  // Putting each entry in front reverses them: a, b, c becomes c, b, a.
  for (GTreeEntry* c : items) children_->prepend(c);
  children_->setOwnership(CmContainer::kOwning);
  invalidate();
}

// A child read from storage joins only when it is free and not one of this entry's
// ancestors, so a stored form can neither share an entry nor make a cycle.
static bool canAdoptStoredChild(GTreeEntry* parent, GTreeEntry* child) {
  if (!child || child->getParent()) return false;
  for (GTreeEntry* e = parent; e; e = e->getParentEntry())
    if (e == child) return false;
  // An entry still being read has no parent link yet, so the climb above cannot see it; this stack
  // can.
  for (GTreeEntry* e : entriesBeingRead())
    if (e == child) return false;
  return true;
}

bool GTreeEntry::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The order of the fields is the format: data, flags, child count, children, name, id.
  // readBinary() takes them back in the same order.
  archive.writeObject(data_);
  stream->writeUInt16(flags_);
  if (keepsChildren() && children_) {
    stream->writeInt32(children_->getCount());
    for (GTreeEntry* c = firstChild(); c; c = c->nextSibling()) archive.writeObject(c);
  } else {
    // An explicit 0 keeps the following fields in place when the children are left out.
    stream->writeInt32(0);
  }
  stream->writeString(name_.text());
  stream->writeInt32(id_);
  return archive.getStatus() == 0;
}

bool GTreeEntry::readBinary(FObjectArchive& archive) {
  const int16_t version = archive.getVersion();
  FBinaryIO* stream = archive.getStream();
  if (version == 0 || !stream) return false;
  // Each nested child is read by a further call of this method, so the limit has to apply during
  // reading, before the recursion gets too deep.
  if (int(entriesBeingRead().size()) >= kMaxStoredDepth) return false;
  ReadScope scope(this);
  // The old data has to be unwatched, and released if owned, under the old flags before either is
  // replaced.
  watchData(false);
  releaseChildList();
  if (data_ && hasFlag(kOwnsData)) data_->release();
  data_ = archive.readObject("CmObject");
  if (archive.getStatus() != 0) return false;
  uint16_t flags = 0;
  if (!stream->readUInt16(flags)) return false;
  // A read entry holds the reference its data object came with.
  flags_ = uint16_t(data_ ? (flags | kOwnsData) : (flags & ~kOwnsData));
  watchData(true);
  // Children are collected first and adopted afterwards. Each one in here carries a reference that
  // ends up in the child list or is released, even once an error has been found.
  std::vector<GTreeEntry*> read;
  bool ok = true;
  // Version 1 stored the children as one list object; later versions store a count followed by the
  // entries.
  if (version == 1) {
    CmObject* list = archive.readObject("CmIDLinkedList");
    if (list) {
      auto* links = static_cast<CmIDLinkedList*>(list);
      // With ownership off, removeFirst() hands over each element together with its reference.
      links->setOwnership(CmContainer::kNone);
      while (CmIDLink* link = links->removeFirst()) {
        auto* child = dynamic_cast<GTreeEntry*>(link);
        if (child) read.push_back(child);  // the list's elements were its own references
        else link->release();
      }
      list->release();
    } else if (archive.getStatus() != 0) {
      ok = false;
    }
  } else {
    int32_t count = 0;
    if (!stream->readInt32(count)) ok = false;
    // A negative count reads no children. A null object is skipped unless the archive reports an
    // error.
    for (int32_t i = 0; ok && i < count; ++i) {
      CmObject* object = archive.readObject("GTreeEntry");
      if (!object) {
        if (archive.getStatus() != 0) ok = false;
        continue;
      }
      read.push_back(static_cast<GTreeEntry*>(object));
    }
  }
  for (GTreeEntry* child : read) {
    if (ok && keepsChildren() && canAdoptStoredChild(this, child) && ensureChildList() &&
        children_->append(child)) {
      child->setParent(this, true);
      continue;
    }
    // One refused child fails the whole read, and the loop goes on just to release the rest.
    if (ok && keepsChildren()) ok = false;
    child->release();
  }
  if (!ok) return false;
  if (!stream->readString(name_)) return false;
  // Unless loaded children are to be kept, a formerly loaded entry comes back unloaded and
  // collapsed, so that the informer is asked afresh.
  if (!hasFlag(kKeepLoaded) && hasFlag(kLoaded)) setFlag(kExpanded | kLoaded, false);
  setFlag(kViewRoot, false);
  // The id was added with version 3; an older record leaves id_ as it is.
  if (version > 2 && !stream->readInt32(id_)) return false;
  return archive.getStatus() == 0;
}

bool GTreeEntry::storeState(FAttributeStore& attributes) {
  if (data_) attributes.setObject("DataObject", data_, false);
  attributes.setInt("Flags", flags_);
  if (!name_.isEmpty()) attributes.setStringRef("Name", name_.text());
  if (keepsChildren())
    for (GTreeEntry* c = firstChild(); c; c = c->nextSibling())
      attributes.appendObject("SubEntries", c, false);
  attributes.setInt("ID", id_);
  return true;
}

bool GTreeEntry::restoreState(FAttributeStore& attributes) {
  watchData(false);
  releaseChildList();
  if (data_ && hasFlag(kOwnsData)) data_->release();
  data_ = attributes.getObject("DataObject", nullptr);
  // Starts from the present flags, which stay in force if none were stored.
  int64_t flags = flags_;
  attributes.getInt64("Flags", flags);
  flags_ = uint16_t(data_ ? (uint16_t(flags) | kOwnsData) : (uint16_t(flags) & ~kOwnsData));
  // storeState() leaves out an empty name, so a missing one must clear the old name.
  name_.assign(nullptr);
  attributes.getString("Name", name_);
  watchData(true);
  bool ok = true;
  // Runs to the end even after a refusal, because each object handed out has to be released.
  // Children adopted before that stay, though the result is false.
  while (CmObject* object = attributes.nextObject("SubEntries", "GTreeEntry")) {
    auto* child = static_cast<GTreeEntry*>(object);
    if (ok && canAdoptStoredChild(this, child) && ensureChildList() && children_->append(child)) {
      child->setParent(this, true);
      continue;
    }
    ok = false;
    child->release();
  }
  setFlag(kViewRoot, false);
  int32_t id = 0;
  if (attributes.getInt32("ID", id)) id_ = id;
  return ok;
}

// ---------------------------------------------------------------- GTree

GTree::GTree(const char* rootName, CmObject* rootData, uint32_t options) : options_(options) {
  // The entry's constructor reads the tree's options, so options_ has to be set before this, as
  // the initializer does.
  root_ = new GTreeEntry(this, rootName, nullptr, rootData);
}

// Copies the entries below as well but shares their data objects. The copy holds its own reference
// to each, even where the source merely borrowed it, so it does not depend on the source's
// lifetime. The topmost copy has no parent until the caller sets one.
GTreeEntry* GTreeEntry::copyTree(const GTreeEntry& source) {
  auto* copy = new GTreeEntry;
  copy->id_ = source.id_;
  copy->data_ = source.data_;
  copy->flags_ = source.flags_;
  if (copy->data_) {
    copy->data_->addRef();
    copy->flags_ |= kOwnsData;
  }
  copy->name_ = source.name_;
  copy->sortKey_ = source.sortKey_;
  copy->watchData(true);
  for (GTreeEntry* c = source.firstChild(); c; c = c->nextSibling()) {
    GTreeEntry* child = copyTree(*c);
    if (copy->ensureChildList() && copy->children_->append(child))
      child->setParent(copy, true);
    else
      child->release();
  }
  return copy;
}

// The ids are copied with the entries, so lastId_ comes along to let numbering go on from there.
// The informer is not among the members copied here.
GTree::GTree(const GTree& other) : CmObject(), options_(other.options_), lastId_(other.lastId_) {
  root_ = other.root_ ? GTreeEntry::copyTree(*other.root_) : new GTreeEntry(this, nullptr, nullptr, nullptr);
  root_->setParent(this, false);
}

GTree::~GTree() {
  forgetDeferredChanges(this);
  if (root_) {
    // Someone else may still hold the root, so its link to the dying tree is cut first.
    root_->setParent(nullptr, false);
    root_->release();
  }
}

// Takes over the caller's reference and drops the old root's. The new root must therefore not be
// the present one, which would be released before it is stored.
void GTree::adoptRoot(GTreeEntry* root) {
  if (root_) {
    root_->setParent(nullptr, false);
    root_->release();
  }
  root_ = root;
  if (root_) root_->setParent(this, false);
}

GTreeEntry* GTree::setRootObject(CmObject* object) {
  adoptRoot(new GTreeEntry(this, nullptr, nullptr, object));
  lastId_ = 0;
  setModified(true);
  return root_;
}

// Moves the other tree's root here without copying. The other is left without a root, so the root
// has a single owner throughout; ids and options move along, while this tree's informer stays. The
// change is announced later through deferChanged().
bool GTree::takeOver(GTree& other) {
  if (&other == this || !other.root_) return false;
  GTreeEntry* root = other.root_;
  other.root_ = nullptr;
  adoptRoot(root);
  lastId_ = other.lastId_;
  options_ = other.options_;
  setExpanded(root_, true);
  deferChanged(1);
  return true;
}

// Null means there is no name to give: no entry, or a data object without an informer to title it.
// Callers have to allow for that.
const char* GTree::getEntryName(const GTreeEntry* entry) const {
  if (!entry) return nullptr;
  if (entry->getData()) return informer_ ? informer_->getTitle(entry->getData()) : nullptr;
  return entry->name_.text();
}

// Without an informer any object may become a folder.
bool GTree::isFolderObject(CmObject* object, GTreeEntry* parent) const {
  return !informer_ || informer_->canHaveChildren(object, parent);
}

// The direction comes from the parent of a, so both entries should belong under the same parent.
// Between two data objects the informer decides. Otherwise folders come after other entries,
// movable ones after fixed ones, and then the names decide. A descending key turns the informer's
// and the names' answer alone: "a" against "b" gives -1, or 1 when descending.
int GTree::compareEntries(const GTreeEntry* a, const GTreeEntry* b) const {
  GTreeEntry* parent = a->getParentEntry();
  const bool descending = parent && parent->getSortKey() < 0;
  if (a->data_ && b->data_ && informer_) {
    int r = informer_->compareEntries(const_cast<GTreeEntry*>(a), const_cast<GTreeEntry*>(b));
    return descending ? -r : r;
  }
  const bool folderA = a->isFolder(), folderB = b->isFolder();
  if (folderA != folderB) return folderA ? 1 : -1;
  const bool movableA = a->hasFlag(GTreeEntry::kMovable), movableB = b->hasFlag(GTreeEntry::kMovable);
  if (movableA != movableB) return movableA ? 1 : -1;
  int r = a->name_.compare(b->name_);
  return descending ? -r : r;
}

GTreeEntry* GTree::addEntry(GTreeEntry* parent, CmObject* object, const char* name, int index) {
  return parent ? parent->addChild(this, name, object, index) : nullptr;
}

// On false the caller keeps its reference, as with insertChild().
bool GTree::insertEntry(GTreeEntry* parent, GTreeEntry* entry, int index) {
  if (!parent || !entry) return false;
  if (entry->getData() && informer_ && !informer_->canHaveChildren(entry->getData(), parent))
    entry->setFlag(GTreeEntry::kFolder, false);
  return parent->insertChild(this, entry, index);
}

bool GTree::addObjects(GTreeEntry* parent, CmContainer& objects) {
  // Works for a parent with data alone, since the informer has to approve the whole set before any
  // of it is added.
  if (!informer_ || !parent || !parent->getData() || objects.isEmpty() ||
      !informer_->canAddObjects(&objects, parent))
    return false;
  std::unique_ptr<CmIterator> it(objects.newIterator());
  while (it && !it->isDone())
    if (CmObject* object = it->next()) parent->addChild(this, nullptr, object, -1);
  return true;
}

bool GTree::removeEntry(GTreeEntry* entry) {
  if (!entry || entry == root_) return false;
  GTreeEntry* parent = entry->getParentEntry();
  if (!parent) return false;
  // The informer's removal can notify a watching entry, which then leaves the tree on its own;
  // this reference keeps the pointer usable until the end.
  entry->addRef();
  bool ok = true;
  // When both entries have data, the objects are removed through the informer first, and a refusal
  // leaves the entry where it is.
  if (informer_ && entry->getData() && parent->getData()) {
    CmLinkedList objects;
    objects.append(entry->getData());
    ok = informer_->removeObjects(&objects, parent->getData());
  } else {
    setModified(true);
  }
  // A watching entry may have left already, following its data object.
  if (ok) ok = entry->getParent() != parent || parent->removeChild(entry);
  entry->release();
  return ok;
}

bool GTree::removeEntries(CmContainer& container) {
  std::vector<GTreeEntry*> entries = entriesOf(container);
  if (entries.empty()) return false;
  GTreeEntry* parent = entries.front()->getParentEntry();
  if (!parent) return false;
  // All entries must share one parent, and this is checked before anything changes, so a mixed set
  // is refused as a whole.
  for (GTreeEntry* e : entries)
    if (e == root_ || e->getParentEntry() != parent) return false;
  for (GTreeEntry* e : entries) e->addRef();
  bool ok = true;
  if (informer_ && parent->getData()) {
    CmLinkedList objects;
    for (GTreeEntry* e : entries)
      if (e->getData()) objects.append(e->getData());
    ok = informer_->removeObjects(&objects, parent->getData());
  } else {
    setModified(true);
  }
  for (GTreeEntry* e : entries) {
    // An entry that already left by following its data has another parent or none, and is skipped.
    // The reference is released in any case.
    if (ok && e->getParent() == parent) parent->removeChild(e);
    e->release();
  }
  return ok;
}

// Matches by isEqual(), unlike removeObjectPointer(), which wants the very same object.
bool GTree::removeObject(const CmObject* object) { return removeEntry(findEntry(object)); }

bool GTree::removeObjectPointer(const CmObject* object) {
  return removeEntry(findEntryByPointer(object));
}

void GTree::removeAll() {
  // The root itself stays. Its loaded mark is cleared, so an informer may fill it again.
  if (root_) root_->dropChildren();
  setModified(true);
}

bool GTree::canMoveEntry(GTreeEntry* entry, GTreeEntry* newParent) const {
  if (!entry || !newParent) return false;
  GTreeEntry* oldParent = entry->getParentEntry();
  if (!oldParent || newParent == oldParent || newParent == entry) return false;
  if (!entry->hasFlag(GTreeEntry::kMovable) || !newParent->hasFlag(GTreeEntry::kDropTarget)) return false;
  if (informer_) {
    if (informer_->getOptions() & GTreeInformer::kNoMoves) return false;
    // An entry without data is offered to the informer itself, so canDrop() has to cope with both
    // kinds.
    CmObject* what = entry->getData() ? entry->getData() : entry;
    CmObject* where = newParent->getData() ? newParent->getData() : newParent;
    if (!informer_->canDrop(what, where)) return false;
  }
  // Comes last and refuses a target inside the moved subtree.
  return !entry->isOrContains(newParent);
}

bool GTree::canDropObject(GTreeEntry* target, CmObject* object) const {
  if (!target || !target->hasFlag(GTreeEntry::kDropTarget)) return false;
  return !informer_ || informer_->canDrop(object, target->getData() ? target->getData() : target);
}

// With an informer the whole present subtree has to agree, so one fixed or protected descendant
// blocks the removal. Descendants are asked with flag 1 instead of the caller's. Without an
// informer the entry's own flag settles it.
bool GTree::canRemoveEntry(GTreeEntry* entry, intptr_t flag) const {
  if (!entry || entry == root_ || !entry->hasFlag(GTreeEntry::kMovable)) return false;
  if (!informer_) return true;
  if (entry->getData() && !informer_->canRemoveObject(entry->getData(), flag)) return false;
  for (GTreeEntry* c = entry->firstChild(); c; c = c->nextSibling())
    if (!canRemoveEntry(c, 1)) return false;
  return true;
}

namespace {
bool needsLoading(const GTreeEntry* folder) {
  return folder->hasFlag(GTreeEntry::kFolder) && !folder->isLoaded() && !folder->hasChildren();
}
}  // namespace

bool GTree::moveEntry(GTreeEntry* entry, GTreeEntry* newParent) {
  if (!entry || !newParent) return false;
  GTreeEntry* oldParent = entry->getParentEntry();
  // Into itself or below itself would make a cycle.
  if (!oldParent || entry->isOrContains(newParent)) return false;
  if (informer_ && entry->getData() && oldParent->getData() && newParent->getData()) {
    // Has to happen before the move: once the moved entry is in place, loadChildren() refuses
    // because there are children, and the folder's other content would not appear.
    if (needsLoading(newParent)) loadChildren(newParent);
    CmLinkedList objects;
    objects.append(entry->getData());
    if (!informer_->moveObjects(&objects, oldParent->getData(), newParent->getData())) return false;
    if (entry->getParent() != oldParent) return true;  // followed its data object
  }
  // From here the entry's reference is held by this method until a list takes it.
  if (!oldParent->unlinkChild(entry)) return false;
  if (newParent->insertChild(this, entry, -1)) {
    setModified(true);
    return true;
  }
  // Puts the entry back under its old parent, at the sorted place or the end. If that fails too,
  // the reference is released.
  if (!oldParent->insertChild(this, entry, -1)) entry->release();
  return false;
}

bool GTree::moveEntries(CmContainer& container, GTreeEntry* newParent) {
  std::vector<GTreeEntry*> entries = entriesOf(container);
  if (entries.empty() || !newParent) return false;
  GTreeEntry* oldParent = entries.front()->getParentEntry();
  if (!oldParent) return false;
  // Checked for the whole set before the first change: one common parent, and no entry that
  // contains the target.
  for (GTreeEntry* e : entries)
    if (e->getParentEntry() != oldParent || e->isOrContains(newParent)) return false;
  if (informer_ && oldParent->getData() && newParent->getData()) {
    if (needsLoading(newParent)) loadChildren(newParent);
    CmLinkedList objects;
    for (GTreeEntry* e : entries)
      if (e->getData()) objects.append(e->getData());
    if (!informer_->moveObjects(&objects, oldParent->getData(), newParent->getData())) return false;
    // In a watching tree the entries follow their data objects, so nothing is relinked here.
    if (hasOption(kWatchData)) {
      setModified(true);
      return true;
    }
    // Leaves the refresh to the informer. If one parent lies inside the other, just the outer one
    // is announced, since it covers the inner.
    if (oldParent->isLoaded() && newParent->isLoaded()) {
      if (!oldParent->isOrContains(newParent)) informer_->entryChanged(newParent, false, true);
      if (!newParent->isOrContains(oldParent)) informer_->entryChanged(oldParent, false, true);
      return true;
    }
  }
  for (GTreeEntry* e : entries) {
    if (!oldParent->unlinkChild(e)) continue;
    if (!newParent->insertChild(this, e, -1) && !oldParent->insertChild(this, e, -1)) e->release();
  }
  setModified(true);
  return true;
}

// True means the entry was loaded now or earlier, even if it turned out empty. An entry that
// already has children gives false and is left alone, so children are not added twice.
bool GTree::loadChildren(GTreeEntry* entry) {
  if (!informer_ || !entry || !entry->hasFlag(GTreeEntry::kFolder) || !entry->getData()) return false;
  if (entry->hasChildren()) return false;
  if (entry->isLoaded()) return true;
  CmLinkedList objects;
  int flags = 0;
  if (!informer_->getEntryChildren(entry, objects, flags)) {
    // A refused first query may have left objects or flags behind; both are reset before the data
    // object is asked instead.
    objects.removeAll();
    flags = 0;
    if (!informer_->getObjectChildren(entry->getData(), objects, flags)) return false;
  }
  entry->setFlag(GTreeEntry::kLoaded, true);
  bool sorted = hasOption(kSortNewEntries);
  // Bit 0x1 inverts the tree's sorting for this entry. Bit 0x2 keeps the informer's order: with
  // 0x2 in a sorting tree the children are appended as delivered, and the entry is marked sorted
  // afterwards, so that later additions are sorted in.
  if (flags & 0x1) sorted = !sorted;
  // Remembered because addChild() marks the tree as modified for each child.
  const bool modified = isModified();
  const bool keepOrder = (flags & 0x2) != 0;
  entry->setSorted(keepOrder ? false : sorted);
  for (CmLinkedListNode* n = objects.getHead(); n; n = n->next)
    if (n->element) entry->addChild(this, nullptr, n->element, -1);
  entry->setSorted(sorted);
  // Loading is the informer's doing, not a change of the tree.
  setModified(modified);
  return true;
}

bool GTree::reloadEntry(GTreeEntry* entry) {
  if (!entry) return false;
  if (!entry->isFolder()) return true;
  // Both the mark and the children have to go, since loadChildren() does nothing while either
  // remains.
  entry->setFlag(GTreeEntry::kLoaded, false);
  entry->invalidate();
  entry->releaseChildList();
  if (!entry->isExpanded()) {
    loadChildren(entry);
    return true;
  }
  // Expansion is taken back first and restored only if children came, so an entry that is now
  // empty does not stay expanded.
  entry->setFlag(GTreeEntry::kExpanded, false);
  loadChildren(entry);
  if (entry->hasChildren()) {
    entry->setFlag(GTreeEntry::kExpanded, true);
    if (entry->isSorted()) entry->sortChildren(this);
  }
  return true;
}

void GTree::reloadAll() {
  for (GTreeIterator it(this, 9); !it.done(); it.next()) reloadEntry(it.current());
}

void GTree::unloadAll() {
  for (GTreeIterator it(this, 9); !it.done(); it.next()) {
    GTreeEntry* e = it.current();
    e->setCachedCount(-1);
    // Entries not marked as loaded keep their children, since the informer might not be able to
    // deliver those again.
    if (e->isLoaded()) {
      e->setFlag(GTreeEntry::kLoaded | GTreeEntry::kExpanded, false);
      e->releaseChildList();
      e->invalidate();
    }
  }
}

bool GTree::hasChildren(GTreeEntry* entry, bool foldersOnly) {
  if (!entry) return false;
  if (!entry->hasChildren()) {
    if (informer_ && entry->getData()) {
      // A count of 0 or more answers the question without loading anything; a negative one means
      // the informer cannot tell, and the children are loaded to find out.
      int n = informer_->countChildren(entry->getData(), foldersOnly);
      if (n >= 0) return n != 0;
    }
    if (!loadChildren(entry)) return false;
  }
  if (!foldersOnly) return entry->hasChildren();
  for (GTreeEntry* c = entry->firstChild(); c; c = c->nextSibling())
    if (c->hasFlag(GTreeEntry::kFolder)) return true;
  return false;
}

// Expanding loads the children if needed and fails when there are none. Cached counts are reset
// only on a real change of state.
bool GTree::setExpanded(GTreeEntry* entry, bool expand) {
  if (!entry) return false;
  if (expand && !entry->hasChildren()) {
    loadChildren(entry);
    if (!entry->hasChildren()) return false;
  }
  if (entry->isExpanded() != expand) {
    entry->invalidate();
    entry->setFlag(GTreeEntry::kExpanded, expand);
  }
  return true;
}

void GTree::expandAll(bool expand) {
  // Collapsing spares the root, so its children stay in view.
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (expand || it.current() != root_) setExpanded(it.current(), expand);
}

bool GTree::setViewRoot(GTreeEntry* entry, bool on) {
  if (!entry) return false;
  if (on) loadChildren(entry);
  entry->setFlag(GTreeEntry::kViewRoot, on);
  return true;
}

void GTree::sortAll() {
  if (!root_) return;
  const int16_t key = root_->getSortKey();
  for (GTreeIterator it(this, 9); !it.done(); it.next()) {
    // The key has to be set before sorting, because compareEntries() reads the direction from the
    // parent. Entries not marked sorted get the key but keep their order.
    it.current()->setSortKey(key);
    it.current()->sortChildren(this);
  }
}

void GTree::invalidateAll() {
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (it.current()->getData()) it.current()->invalidate();
}

// Joins the names from below top down to the entry. With A, B and C nested and "/" as separator, C
// gives "A/B/C", or "B/C" when top is A. If a name is missing the result is false and path is left
// untouched.
bool GTree::getEntryPath(const GTreeEntry* entry, CmTextBase& path, char separator,
                         const GTreeEntry* top) const {
  if (!entry) return false;
  std::vector<const char*> names;
  for (const GTreeEntry* e = entry; e && e != top; e = e->getParentEntry()) {
    if (e->getData() && !informer_) return false;
    const char* name = getEntryName(e);
    if (!name) return false;
    names.push_back(name);
  }
  std::string text;
  for (auto n = names.rbegin(); n != names.rend(); ++n) {
    // The second test keeps the separator after an empty first name: "" and "B" give "/B".
    if (!text.empty() || n != names.rbegin()) text += separator;
    text += *n;
  }
  path.assign(text.c_str());
  return true;
}

// Takes one component per round. Without a start the first has to name the root; after that each
// is sought below the entry found before. "A/B" first matches root A, then looks for B there.
// Unless noLoad is set, folders are loaded on the way, so a search can change the tree. The first
// of several equal names wins.
GTreeEntry* GTree::findEntryByPath(const char* path, char separator, GTreeEntry* start, bool noLoad) {
  while (path && *path) {
    const char* end = strchr(path, separator);
    CmText component(path, end ? int(end - path) : -1);
    const char* rest = end ? end + 1 : nullptr;
    GTreeEntry* found = nullptr;
    if (!start) {
      if (root_ && component.compare(getEntryName(root_)) == 0) found = root_;
    } else {
      if (!noLoad) loadChildren(start);
      for (GTreeIterator it(this, start, 1); !it.done(); it.next())
        if (component.compare(getEntryName(it.current())) == 0) {
          found = it.current();
          break;
        }
    }
    if (!found || !rest) return found;
    start = found;
    path = rest;
  }
  return nullptr;
}

GTreeEntry* GTree::findEntry(const CmObject* object) const {
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (it.current()->getData() && it.current()->getData()->isEqual(object)) return it.current();
  return nullptr;
}

GTreeEntry* GTree::findEntryByPointer(const CmObject* object) const {
  // Without this a null would match the first entry that has no data.
  if (!object) return nullptr;
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (it.current()->getData() == object) return it.current();
  return nullptr;
}

GTreeEntry* GTree::findEntryById(int32_t id) const {
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (it.current()->getId() == id) return it.current();
  return nullptr;
}

GTreeEntry* GTree::findParentEntry(const CmObject* object) const {
  GTreeEntry* entry = findEntry(object);
  return entry ? entry->getParentEntry() : nullptr;
}

bool GTree::collectEntries(GTreeEntryFilter& filter, CmContainer& entries) const {
  // True as soon as one entry passed the filter and was accepted by the container.
  bool any = false;
  for (GTreeIterator it(this, 9); !it.done(); it.next())
    if (filter.test(it.current()) && entries.add(it.current())) any = true;
  return any;
}

bool GTree::containsObject(const CmObject* object) const {
  // The data is used without a null check, so this walk has to yield entries with data only.
  for (GTreeIterator it(this, 12); !it.done(); it.next())
    if (it.current()->getData()->isEqual(object)) return true;
  return false;
}

int GTree::countEntries(uint32_t options) const {
  int n = 0;
  for (GTreeIterator it(this, options); !it.done(); it.next()) ++n;
  return n;
}

// The index counts along the walk that the options select, starting at 0. It matches
// indexOfEntry() only for the same options and an unchanged tree, and each call walks from the
// beginning.
GTreeEntry* GTree::entryAt(int index, uint32_t options) const {
  if (index < 0) return nullptr;
  for (GTreeIterator it(this, options); !it.done(); it.next())
    if (index-- == 0) return it.current();
  return nullptr;
}

CmObject* GTree::objectAt(int index, uint32_t options) const {
  GTreeEntry* entry = entryAt(index, options);
  return entry ? entry->getData() : nullptr;
}

int GTree::indexOfEntry(const GTreeEntry* entry, uint32_t options) const {
  int i = 0;
  for (GTreeIterator it(this, options); !it.done(); it.next(), ++i)
    if (it.current() == entry) return i;
  return -1;
}

int GTree::indexOfObject(const CmObject* object, uint32_t options) const {
  int i = 0;
  for (GTreeIterator it(this, options); !it.done(); it.next(), ++i)
    if (it.current()->getData() == object) return i;
  return -1;
}

bool GTree::selectEntries(CmContainer& entries) {
  return informer_ && informer_->selectEntries(entries);
}

// Used after reading to set lastId_, so that numbering goes on above the stored ids. An empty walk
// gives 0.
int32_t GTree::highestId() const {
  int32_t highest = 0;
  for (GTreeIterator it(this, 9); !it.done(); it.next()) highest = std::max(highest, it.current()->getId());
  return highest;
}

// ---- persistence

bool GTree::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // A root whose children came from the informer is stored as null unless loaded content is to be
  // kept; readBinary() then leaves the present root in place.
  const bool storeRoot = root_ && (!root_->isLoaded() || hasOption(kStoreLoaded));
  archive.writeObject(storeRoot ? root_ : nullptr);
  // The modified mark is one of the option bits, so it is cleared before they are written.
  setModified(false);
  stream->writeInt32(int32_t(options_));
  return archive.getStatus() == 0;
}

bool GTree::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  const int16_t version = archive.getVersion();
  CmObject* object = archive.readObject("GTreeEntry");
  auto* root = static_cast<GTreeEntry*>(object);
  // A root that already has a parent belongs elsewhere and is refused. Depth counts from 0, so the
  // limit of 255 allows 256 levels.
  bool ok = archive.getStatus() == 0 && (!root || (!root->getParent() && withinDepth(root, kMaxStoredDepth - 1)));
  int32_t options = int32_t(options_);
  // Version 0 has no stored options; the present ones then stay.
  if (ok && version > 0) ok = stream->readInt32(options);
  if (!ok) {
    // The old root stays: a tree always keeps one.
    if (root) root->release();
    return false;
  }
  // A loaded root was stored as a null object: the present root stays.
  if (root) adoptRoot(root);
  options_ = uint32_t(options) & ~uint32_t(kModified);
  lastId_ = highestId();
  return true;
}

bool GTree::storeState(FAttributeStore& attributes) {
  if (root_ && (!root_->isLoaded() || hasOption(kStoreLoaded))) attributes.setObject("Root", root_, false);
  // Cleared before the flags are stored, for the same reason as in writeBinary().
  setModified(false);
  attributes.setInt("Flags", int64_t(options_));
  return true;
}

bool GTree::restoreState(FAttributeStore& attributes) {
  CmObject* object = attributes.getObject("Root", "GTreeEntry");
  // Here a missing root is a failure, unlike in readBinary(), and the tree keeps its root, options
  // and ids.
  if (!object) return false;
  auto* root = static_cast<GTreeEntry*>(object);
  if (root->getParent() || !withinDepth(root, kMaxStoredDepth - 1)) {
    root->release();
    return false;
  }
  adoptRoot(root);
  int64_t flags = options_;
  attributes.getInt64("Flags", flags);
  options_ = uint32_t(flags) & ~uint32_t(kModified);
  lastId_ = highestId();
  return true;
}

// The generic tree of named entries: GTree owns a root GTreeEntry; each entry keeps an ordered,
// owning list of child entries, an optional data object and, without one, a name of its own.
// GTreeInformer (TreeInformer.h) is the tree's optional delegate. GModel: a named data object.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmContainer;
class GTree;
class GTreeInformer;

// Drops the object's queued changes when a registry is installed (for destructors).
void forgetDeferredChanges(CmObject* object);

class GModel : public CmObject {
  CM_CLASS(GModel, CmObject)
 public:
  GModel() = default;
  explicit GModel(const char* name) : name_(name) {}
  GModel(const GModel& other) : CmObject(), name_(other.name_) {}
  CmObject* clone() const override { return new GModel(*this); }

  virtual const CmText& setName(const char* text) {
    name_.assign(text);
    return name_;
  }
  virtual const CmText& getName() const { return name_; }
  // 0: no icon of its own.
  virtual int32_t getIcon() const { return 0; }

  // The name as a length-prefixed text, or as the string attribute "Name".
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  CmText name_;
};

class GTreeEntry : public CmIDLink {
  CM_CLASS(GTreeEntry, CmIDLink)
 public:
  enum Flags : uint16_t {
    kOwnsData = 0x0001,
    kSorted = 0x0002,
    kViewRoot = 0x0008,
    kExpanded = 0x0010,
    kMovable = 0x0020,
    kDropTarget = 0x0040,
    kLoaded = 0x0100,
    kFolder = 0x0200,
    kWatching = 0x0400,
    kKeepLoaded = 0x0800,
    kMoved = 0x1000,
    kReloading = 0x2000,
  };
  static constexpr uint16_t kInitialFlags = 0x0260;

  GTreeEntry() = default;
  // Flags from the tree's options; parent null means the tree itself.
  GTreeEntry(GTree* tree, const char* name, CmObject* parent, CmObject* data);
  // Same data object, shared child list, parent, name and flags; ID 0, no sort key.
  GTreeEntry(const GTreeEntry& other);
  GTreeEntry& operator=(const GTreeEntry&) = delete;
  ~GTreeEntry() override;
  CmObject* clone() const override { return new GTreeEntry(*this); }

  bool isEqual(const CmObject* other) const override;
  // Notices of its own data object in a watching tree with an informer.
  void update(CmObject* sender, int32_t hint) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  int32_t getId() const { return id_; }
  void setId(int32_t id) { id_ = id; }
  CmObject* getData() const { return data_; }
  CmObject* getParent() const { return parent_; }
  GTreeEntry* getParentEntry() const { return parentIsEntry_ ? static_cast<GTreeEntry*>(parent_) : nullptr; }
  GTree* getTree() const;
  int getDepth() const;
  const char* getOwnName() const { return data_ ? nullptr : name_.text(); }
  bool setName(const char* text);
  uint16_t getFlags() const { return flags_; }
  bool hasFlag(uint16_t flag) const { return (flags_ & flag) != 0; }
  void setFlag(uint16_t flag, bool on) { flags_ = on ? uint16_t(flags_ | flag) : uint16_t(flags_ & ~flag); }
  int16_t getCachedCount() const { return cachedCount_; }
  void setCachedCount(int16_t count) { cachedCount_ = count; }
  int16_t getSortKey() const { return sortKey_; }
  void setSortKey(int16_t key) { sortKey_ = key; }
  int getSortColumn() const { return (sortKey_ < 0 ? -sortKey_ : sortKey_) - 1; }
  void setSorted(bool on) { setFlag(kSorted, on); }
  bool isSorted() const { return hasFlag(kSorted); }
  bool isExpanded() const { return hasFlag(kExpanded); }
  bool isLoaded() const { return hasFlag(kLoaded); }

  GTreeEntry* nextSibling() const { return static_cast<GTreeEntry*>(getNext()); }
  GTreeEntry* previousSibling() const { return static_cast<GTreeEntry*>(getPrevious()); }
  bool isLastChild() const { return getNext() == nullptr; }
  bool hasChildren() const { return children_ && children_->getCount() > 0; }
  bool isFolder() const { return hasChildren() || hasFlag(kFolder); }
  int childCount() const { return children_ ? children_->getCount() : 0; }
  GTreeEntry* firstChild() const { return children_ ? static_cast<GTreeEntry*>(children_->getHead()) : nullptr; }
  GTreeEntry* lastChild() const { return children_ ? static_cast<GTreeEntry*>(children_->getTail()) : nullptr; }
  GTreeEntry* childAt(int index) const;
  CmIDLinkedList* getChildList() const { return children_; }
  int countChildren(bool recursive) const;
  int countObjects(bool recursive) const;
  int countFolders(bool recursive) const;
  bool containsObject(const CmObject* object, bool recursive) const;
  bool containsEntry(const GTreeEntry* entry, bool recursive) const;
  GTreeEntry* findChild(const CmObject* object) const;
  // True when entry is this one or lies below it.
  bool isOrContains(const GTreeEntry* entry) const;

  // A new child (the tree's next ID); index -1 appends or sorts. Null on failure.
  GTreeEntry* addChild(GTree* tree, const char* name, CmObject* object, int index);
  // An existing entry, which keeps its ID; the list takes over the caller's reference on
  // success.
  bool insertChild(GTree* tree, GTreeEntry* entry, int index);
  // Releases the entry; the emptied list goes too.
  bool removeChild(GTreeEntry* entry);
  void dropChildren();
  bool insertSorted(GTree* tree, GTreeEntry* entry);
  bool resortChild(GTree* tree, GTreeEntry* child);
  void sortChildren(GTree* tree);
  void reverseOrder();
  // The cached count back to unknown here and on every ancestor entry.
  void invalidate();
  // A deep copy (IDs, names, flags, sort keys); copies hold their own data references.
  static GTreeEntry* copyTree(const GTreeEntry& source);

 private:
  friend class GTree;
  bool ensureChildList();
  // Takes a child out without releasing it (the caller's reference now).
  bool unlinkChild(GTreeEntry* entry);
  void setParent(CmObject* parent, bool isEntry) {
    parent_ = parent;
    parentIsEntry_ = isEntry;
  }
  bool keepsChildren() const { return hasFlag(kKeepLoaded) || !hasFlag(kLoaded); }
  void watchData(bool on);
  void releaseChildList();

  int32_t id_ = 0;
  CmObject* data_ = nullptr;
  CmIDLinkedList* children_ = nullptr;  // one reference; shared by clones
  CmObject* parent_ = nullptr;          // a GTreeEntry, or the GTree for the root
  CmText name_;
  int16_t cachedCount_ = -1;
  uint16_t flags_ = kInitialFlags;
  int16_t sortKey_ = 0;
  bool parentIsEntry_ = false;
};

// A filter for GTree::collectEntries.
class GTreeEntryFilter {
 public:
  virtual ~GTreeEntryFilter() = default;
  virtual bool test(GTreeEntry* entry) = 0;
};

class GTree : public CmObject {
  CM_CLASS(GTree, CmObject)
 public:
  enum Options : uint32_t {
    kTakeDataReference = 0x0001,
    kAddDataReference = 0x0002,
    kSortNewEntries = 0x0004,
    kWatchData = 0x0008,
    kStoreLoaded = 0x0010,
    kModified = 0x0100,
  };

  GTree() : GTree(nullptr, nullptr, 0) {}
  GTree(const char* rootName, CmObject* rootData, uint32_t options);
  // A copy of the options and last ID with a deep copy of the entries (new IDs kept).
  GTree(const GTree& other);
  GTree& operator=(const GTree&) = delete;
  ~GTree() override;
  CmObject* clone() const override { return new GTree(*this); }

  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // Whether the entry has (folder) children, asking the informer or loading them.
  virtual bool hasChildren(GTreeEntry* entry, bool foldersOnly);

  GTreeEntry* getRoot() const { return root_; }
  GTreeEntry* setRootObject(CmObject* object);
  // Takes the other tree's root, last ID and options; the other is left without a root.
  bool takeOver(GTree& other);
  GTreeInformer* getInformer() const { return informer_; }
  void setInformer(GTreeInformer* informer) { informer_ = informer; }
  uint32_t getOptions() const { return options_; }
  void setOptions(uint32_t options) { options_ = options; }
  bool hasOption(uint32_t option) const { return (options_ & option) != 0; }
  bool isModified() const { return hasOption(kModified); }
  void setModified(bool on) { options_ = on ? (options_ | kModified) : (options_ & ~uint32_t(kModified)); }
  int32_t getLastId() const { return lastId_; }
  int32_t nextId() { return ++lastId_; }

  // The informer's title of the data object, or the entry's own name.
  const char* getEntryName(const GTreeEntry* entry) const;
  // Negative, 0 or positive in the tree's built-in order (or the informer's).
  int compareEntries(const GTreeEntry* a, const GTreeEntry* b) const;
  bool isFolderObject(CmObject* object, GTreeEntry* parent) const;

  GTreeEntry* addEntry(GTreeEntry* parent, CmObject* object, const char* name, int index);
  GTreeEntry* addNamedEntry(GTreeEntry* parent, const char* name, int index) {
    return addEntry(parent, nullptr, name, index);
  }
  bool insertEntry(GTreeEntry* parent, GTreeEntry* entry, int index);
  bool addObjects(GTreeEntry* parent, CmContainer& objects);
  bool removeEntry(GTreeEntry* entry);
  bool removeEntries(CmContainer& entries);
  bool removeObject(const CmObject* object);
  bool removeObjectPointer(const CmObject* object);
  void removeAll();
  bool canMoveEntry(GTreeEntry* entry, GTreeEntry* newParent) const;
  bool canDropObject(GTreeEntry* target, CmObject* object) const;
  bool canRemoveEntry(GTreeEntry* entry, intptr_t flag) const;
  bool moveEntry(GTreeEntry* entry, GTreeEntry* newParent);
  bool moveEntries(CmContainer& entries, GTreeEntry* newParent);

  bool loadChildren(GTreeEntry* entry);
  bool reloadEntry(GTreeEntry* entry);
  void reloadAll();
  void unloadAll();
  bool setExpanded(GTreeEntry* entry, bool expand);
  void expandAll(bool expand);
  bool setViewRoot(GTreeEntry* entry, bool on);
  void sortAll();
  void invalidateAll();

  // Names from the top down joined by the separator; without top, from the root.
  bool getEntryPath(const GTreeEntry* entry, CmTextBase& path, char separator,
                    const GTreeEntry* top = nullptr) const;
  GTreeEntry* findEntryByPath(const char* path, char separator, GTreeEntry* start = nullptr,
                              bool noLoad = false);

  GTreeEntry* findEntry(const CmObject* object) const;
  GTreeEntry* findEntryByPointer(const CmObject* object) const;
  GTreeEntry* findEntryById(int32_t id) const;
  GTreeEntry* findParentEntry(const CmObject* object) const;
  bool collectEntries(GTreeEntryFilter& filter, CmContainer& entries) const;
  bool containsObject(const CmObject* object) const;
  int countEntries(uint32_t options) const;
  GTreeEntry* entryAt(int index, uint32_t options) const;
  CmObject* objectAt(int index, uint32_t options) const;
  int indexOfEntry(const GTreeEntry* entry, uint32_t options) const;
  int indexOfObject(const CmObject* object, uint32_t options) const;
  // Hands the entries to the informer's selection; false without an informer.
  bool selectEntries(CmContainer& entries);

  // The highest ID of the entries (a full walk).
  int32_t highestId() const;

 private:
  // The new root (one reference taken over) after a successful read.
  void adoptRoot(GTreeEntry* root);

  uint32_t options_ = 0;
  int32_t lastId_ = 0;
  GTreeEntry* root_ = nullptr;
  GTreeInformer* informer_ = nullptr;  // not owned
};

class GContainerTree : public GTree {
  CM_CLASS(GContainerTree, GTree)
 public:
  GContainerTree() : GTree(nullptr, nullptr, 0) {}
  GContainerTree(const GContainerTree& other) : GTree(other) {}
  CmObject* clone() const override { return new GContainerTree(*this); }
};

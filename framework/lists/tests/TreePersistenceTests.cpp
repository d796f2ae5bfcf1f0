// GTree and GTreeEntry in binary archives and attribute documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/lists/tests/TreeFixtures.h"

namespace tree_persistence_tests {

using namespace tree_fixtures;

class TreePersistence : public TreeTest {};

using Bytes = std::vector<uint8_t>;

// A tree's body as a containing record holds it: the root record, then the options.
Bytes treeBody(CmObject* root) {
  // Unlike writeBinary, this puts no tree record around the body, so the bytes suit a direct call
  // of GTree::readBinary on an existing tree but not readTree.
  FMemoryStream stream;
  {
    FBinaryArchive out(&stream, true);
    EXPECT_TRUE(out.writeObject(root));
    stream.writeInt32(0);
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

Bytes writeBinary(CmObject* object) {
  FMemoryStream stream;
  {
    FBinaryArchive out(&stream, true);
    EXPECT_TRUE(out.writeObject(object));
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The tree an archive reads back from the bytes (one reference), or null.
GTree* readTree(const Bytes& bytes) {
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end, so the stream goes back to the start before the
  // archive reads.
  stream.rewind();
  FBinaryArchive in(&stream, false);
  return static_cast<GTree*>(in.readObject("GTree"));
}

std::string writeDocument(GTree& tree) {
  FAttributes set;
  // "Tree" and "Trees" have to match the names in readDocument, or the text is not found again.
  EXPECT_TRUE(set.storeObject("Tree", &tree));
  FMemoryStream xml;
  EXPECT_TRUE(FAttributeArchive(&xml, true).writeDocument("Trees", set));
  return std::string(reinterpret_cast<char*>(xml.getBuffer()), size_t(xml.getSize()));
}

// Fills the tree it is given instead of creating one, and returns false if either the document or
// the tree in it cannot be read.
bool readDocument(GTree& tree, const std::string& text) {
  FMemoryStream xml;
  xml.write(text.data(), int64_t(text.size()));
  xml.rewind();
  FAttributes set;
  if (!FAttributeArchive(&xml, false).readRoot("Trees", set)) return false;
  return set.restoreObject("Tree", &tree);
}

// Name, ID and the stored flags of every entry in walk order.
std::vector<std::string> describe(const GTree& tree) {
  std::vector<std::string> lines;
  for (GTreeIterator it(&tree, 9); !it.done(); it.next()) {
    GTreeEntry* e = it.current();
    // Without an informer a data entry has no name of its own, so the model's name is used. The
    // prefix keeps it apart from a named entry with the same text.
    std::string name = e->getData() ? "model:" + std::string(static_cast<GModel*>(e->getData())->getName().text())
                                    : tree.getEntryName(e);
    // The two flags masked out may differ after reading without failing the comparison; the
    // viewer-root bit is checked on its own in the round trip test.
    lines.push_back(std::to_string(it.depth()) + " " + name + " #" + std::to_string(e->getId()) + " " +
                    std::to_string(e->getFlags() & ~(GTreeEntry::kOwnsData | GTreeEntry::kViewRoot)));
  }
  return lines;
}

// Seven entries with the IDs 0 to 6; sorting puts a ahead of b. Between them they carry a data
// object, an expanded entry, a sort key of -2 and a viewer-root bit, so each kind of state passes
// through storage. The caller releases the tree.
GTree* sampleTree(Models& models) {
  auto* tree = new GTree("Root", nullptr, GTree::kSortNewEntries);
  grow(*tree, tree->getRoot(), "b(x y) a(z)");
  GTreeEntry* a = tree->getRoot()->firstChild();
  tree->addEntry(a, models("data"), nullptr, -1);
  tree->setExpanded(a, true);
  a->setSortKey(-2);
  tree->getRoot()->firstChild()->nextSibling()->setFlag(GTreeEntry::kViewRoot, true);
  return tree;
}

TEST_F(TreePersistence, BinaryAndAttributeFormsRoundTripWithIds) {
  GTree* tree = sampleTree(models);
  const std::vector<std::string> original = describe(*tree);
  ASSERT_EQ(original.size(), 7u);
  ASSERT_TRUE(tree->isModified());

  GTree* fromBinary = readTree(writeBinary(tree));
  ASSERT_NE(fromBinary, nullptr);
  EXPECT_FALSE(tree->isModified());  // storing clears it
  EXPECT_EQ(describe(*fromBinary), original);
  EXPECT_EQ(fromBinary->getLastId(), 6);
  EXPECT_EQ(fromBinary->getOptions(), uint32_t(GTree::kSortNewEntries));
  fromBinary->release();

  // Storing in binary form has cleared the mark; it is set again so that the attribute form can be
  // seen to clear it too.
  tree->setModified(true);
  GTree fromAttributes;
  ASSERT_TRUE(readDocument(fromAttributes, writeDocument(*tree)));
  EXPECT_FALSE(tree->isModified());
  EXPECT_EQ(describe(fromAttributes), original);
  EXPECT_EQ(fromAttributes.getLastId(), 6);
  EXPECT_FALSE(fromAttributes.isModified());
  // The viewer-root bit never comes back.
  for (GTreeIterator it(&fromAttributes, 9); !it.done(); it.next())
    EXPECT_FALSE(it.current()->hasFlag(GTreeEntry::kViewRoot));
  // New entries continue after the highest ID read.
  EXPECT_EQ(fromAttributes.addNamedEntry(fromAttributes.getRoot(), "new", -1)->getId(), 7);
  tree->release();
}

TEST_F(TreePersistence, ALoadedFolderComesBackUnloadedFromBinaryAndLoadedEmptyFromAttributes) {
  for (uint32_t options : {0u, uint32_t(GTree::kStoreLoaded)}) {
    SCOPED_TRACE(options);
    GTree tree("Root", nullptr, options);
    GModel* folderModel = models("folder");
    GTreeEntry* folder;
    {
      // The informer ends before anything is stored. The two children it supplied stay in the
      // tree, so what comes back depends on the options alone.
      FakeInformer informer(&tree);
      informer.folders.insert(folderModel);
      informer.children[folderModel] = {models("one"), models("two")};
      folder = tree.addEntry(tree.getRoot(), folderModel, nullptr, -1);
      ASSERT_TRUE(tree.setExpanded(folder, true));
      ASSERT_EQ(folder->childCount(), 2);
    }
    // Without kStoreLoaded the binary form drops the children together with the loaded and
    // expanded states. The attribute form drops only the children and still reports the entry as
    // loaded.
    const bool keeps = options != 0;
    GTree* fromBinary = readTree(writeBinary(&tree));
    ASSERT_NE(fromBinary, nullptr);
    GTreeEntry* back = fromBinary->getRoot()->firstChild();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isLoaded(), keeps);
    EXPECT_EQ(back->isExpanded(), keeps);
    EXPECT_EQ(back->childCount(), keeps ? 2 : 0);
    fromBinary->release();

    GTree fromAttributes;
    ASSERT_TRUE(readDocument(fromAttributes, writeDocument(tree)));
    back = fromAttributes.getRoot()->firstChild();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isLoaded());
    EXPECT_EQ(back->childCount(), keeps ? 2 : 0);
  }
}

// A stand-in that writes the entry's older stored forms: version 1 kept the children in one
// list object and had no ID; version 0 is refused.
CmMetaClass kEntryV1("GTreeEntry", &CmIDLink::kMetaClass, nullptr, 0, 1);
// Carries the same class name as kEntryV1, so a reader takes the record for a GTreeEntry; only the
// version in the last argument differs.
CmMetaClass kEntryV0("GTreeEntry", &CmIDLink::kMetaClass, nullptr, 0, 0);

// The meta class is chosen per object, so one class can write a record of either version. Children
// are owned through the list, which means that releasing the root frees the whole branch with its
// data.
class OldEntry : public CmIDLink {
 public:
  OldEntry(const CmMetaClass* meta, const char* name) : meta_(meta), name_(name) {
    children_.setOwnership(CmContainer::kOwning);
  }
  ~OldEntry() override {
    if (data) data->release();
  }
  const CmMetaClass* getMetaClass() const override { return meta_; }
  // The order is the stored format: data object, 16 bits of flags, the child list as one object,
  // then the name. Changing it would make the records unreadable as version 1.
  bool writeBinary(FObjectArchive& archive) override {
    archive.writeObject(data);
    archive.getStream()->writeUInt16(0x0270);
    archive.writeObject(&children_);
    archive.getStream()->writeString(name_.c_str());
    return true;
  }
  CmIDLinkedList children_;
  CmObject* data = nullptr;  // released with the entry

 private:
  const CmMetaClass* meta_;
  std::string name_;
};

// A tree record around an old root, in the tree's current form.
class TreeWithOldRoot : public CmObject {
 public:
  // The root is borrowed, not owned: the test that made it also releases it.
  explicit TreeWithOldRoot(CmObject* root) : root_(root) {}
  const CmMetaClass* getMetaClass() const override { return &GTree::kMetaClass; }
  bool writeBinary(FObjectArchive& archive) override {
    archive.writeObject(root_);
    return archive.getStream()->writeInt32(0);
  }

 private:
  CmObject* root_;
};

TEST_F(TreePersistence, VersionOneReadsVersionZeroFailsAndAFailedReadKeepsTheRoot) {
  auto* root = new OldEntry(&kEntryV1, "Old");
  auto* child = new OldEntry(&kEntryV1, "child");
  child->children_.append(new OldEntry(&kEntryV1, "grandchild"));
  root->children_.append(child);
  TreeWithOldRoot v1(root);
  GTree* tree = readTree(writeBinary(&v1));
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->getEntryName(tree->getRoot()), "Old");
  EXPECT_EQ(outline(*tree, tree->getRoot()), "child(grandchild)");
  EXPECT_EQ(tree->getRoot()->firstChild()->getParentEntry(), tree->getRoot());
  EXPECT_EQ(tree->getRoot()->getId(), 0);
  tree->release();
  root->release();

  // Version 0, and a truncated record: the tree keeps the root it had.
  GTree kept("Kept", nullptr, 0);
  grow(kept, kept.getRoot(), "a b");
  GTreeEntry* keptRoot = kept.getRoot();
  auto* v0Root = new OldEntry(&kEntryV0, "Zero");
  GTree* sample = sampleTree(models);
  Bytes truncated = treeBody(sample->getRoot());
  sample->release();
  // The last four bytes are the options, so cutting nine also removes five from the end of the
  // root record and the read fails inside it.
  truncated.resize(truncated.size() - 9);
  for (const Bytes& bytes : {treeBody(v0Root), truncated}) {
    FMemoryStream stream;
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.rewind();
    FBinaryArchive in(&stream, false);
    // Reading has to finish with the new root before the old one is given up; the same pointer and
    // the same children show that a failure changed nothing.
    EXPECT_FALSE(kept.readBinary(in));
    EXPECT_EQ(kept.getRoot(), keptRoot);
    EXPECT_EQ(outline(kept, kept.getRoot()), "a b");
  }
  v0Root->release();
}

// Entry data that counts its live instances.
class CountedData : public CmObject {
  CM_CLASS(CountedData, CmObject)
 public:
  static int live;
  CountedData() { ++live; }
  ~CountedData() override { --live; }
  // Goes through the default constructor, so a clone is counted like any other instance.
  CmObject* clone() const override { return new CountedData; }
  bool writeBinary(FObjectArchive&) override { return true; }
  bool readBinary(FObjectArchive&) override { return true; }
};
int CountedData::live = 0;
CM_REGISTER_CLASS(CountedData, CmObject, 0);

TEST_F(TreePersistence, VersionOneChildrenOutliveTheArchiveInEveryModeTheirListWasStoredIn) {
  // The archive creates objects by class name, so the class has to be registered before the first
  // read. The static keeps a repeated run from registering it twice.
  static const bool registered = CmClassRegistry::registerClasses({&CountedData::kMetaClass});
  (void)registered;
  for (int16_t mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared}) {
    SCOPED_TRACE(mode);
    auto* root = new OldEntry(&kEntryV1, "Old");
    for (const char* name : {"a", "b"}) {
      auto* child = new OldEntry(&kEntryV1, name);
      child->data = new CountedData;
      root->children_.append(child);
    }
    root->children_.setOwnership(mode);  // the mode written; the list still owns its children
    TreeWithOldRoot v1(root);
    const Bytes bytes = writeBinary(&v1);
    // Back to owning before the release, or the list might not free its children in every mode.
    // The count of 0 below proves that the instances counted later come from the read alone.
    root->children_.setOwnership(CmContainer::kOwning);
    root->release();
    ASSERT_EQ(CountedData::live, 0);

    GTree* tree = readTree(bytes);  // the archive has ended
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getRoot()->childCount(), 2);
    // One data object each for a and b. They live only as long as their entries do, so 2 shows
    // that the children survived the end of the archive, and 0 after the release shows that
    // nothing is left over.
    EXPECT_EQ(CountedData::live, 2) << "the children went with the archive";
    tree->release();
    EXPECT_EQ(CountedData::live, 0);
  }
}

TEST_F(TreePersistence, StoredFormsThatShareOrLoopEntriesAreRefused) {
  // Pairs an entry with a stored state that names a given child, so that a test can offer an entry
  // any child, including one that no tree would have written.
  struct Stored {
    GTreeEntry* entry = new GTreeEntry;
    FAttributes* state = new FAttributes;
    ~Stored() {
      state->release();
      entry->release();
    }
    bool restoreWith(GTreeEntry* child) {
      state->appendObject("SubEntries", child, false);
      return entry->restoreState(*state);
    }
  };
  Stored loop;
  EXPECT_FALSE(loop.restoreWith(loop.entry));  // its own child
  EXPECT_FALSE(loop.entry->hasChildren());

  Stored first, second, upper;
  auto* shared = new GTreeEntry;
  EXPECT_TRUE(first.restoreWith(shared));
  EXPECT_FALSE(second.restoreWith(shared));  // a second parent
  EXPECT_EQ(shared->getParentEntry(), first.entry);
  EXPECT_TRUE(upper.restoreWith(first.entry));
  auto* top = new FAttributes;
  top->appendObject("SubEntries", upper.entry, false);
  // upper already holds first.entry, which holds shared. Accepting upper below shared would close
  // the ring, so the check has to look at all ancestors and not just at the direct parent.
  EXPECT_FALSE(shared->restoreState(*top));  // its own ancestor as a child
  top->release();
  EXPECT_FALSE(shared->hasChildren());
  shared->release();
}

}  // namespace tree_persistence_tests

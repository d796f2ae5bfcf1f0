// Presets and preset lists: the stored forms (attribute sets through an XML document, binary
// archives), list operations and the pointer registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"

namespace presets_tests {

// A file path: an object with both stored forms that compares by value.
FNPath* pathObject(const char* name) {
  // The caller owns the new object's one reference and passes it on, here mostly by way of
  // CmRef::adopt.
  return new FNPath((std::string("C:\\kits\\") + name).c_str(), FPath::kFile);
}

// The set written as an XML document and read back into a new set (the caller releases it).
FAttributes* throughDocument(FAttributes& set) {
  // Both archives use this one stream: the writer is destroyed at the end of its block, then the
  // stream is rewound for the reader. The checks are EXPECT because ASSERT needs a function that
  // returns nothing, so after a failed read the caller still gets a set, perhaps an incomplete
  // one.
  FMemoryStream stream;
  {
    FAttributeArchive writer(&stream, true);
    EXPECT_TRUE(writer.writeDocument("Root", set));
  }
  stream.seek(0, FBinaryIO::seekFromStart);
  auto* back = new FAttributes;
  FAttributeArchive reader(&stream, false);
  EXPECT_TRUE(reader.readRoot("Root", *back));
  return back;
}

class PresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test of the fixture, so these calls may be repeated within one
    // process and have to tolerate it.
    registerFrameworkShell();
    FDependencies::instance();
  }
};

// The stored keys are the flags turned round: a key is written for a flag that is missing. A
// preset with both flags therefore stores neither key, and one with flags 0 stores both.
TEST_F(PresetsTest, PresetFlagsMapToNoModifyAndUnrenamed) {
  struct Row {
    uint32_t flags;
    bool noModify, unrenamed;
  };
  const Row rows[] = {
      {FPreset::kModifiable | FPreset::kRenamed, false, false},
      {FPreset::kModifiable, false, true},
      {FPreset::kRenamed, true, false},
      {0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    FPreset preset(CmRef<CmObject>::adopt(pathObject("a.xml")), "Kick");
    preset.setFlags(row.flags);
    auto* set = new FAttributes;
    ASSERT_TRUE(preset.storeState(*set));
    FAttributes* back = throughDocument(*set);
    EXPECT_EQ(back->contains("No Modify"), row.noModify);
    EXPECT_EQ(back->contains("Unrenamed"), row.unrenamed);
    FPreset read;
    ASSERT_TRUE(read.restoreState(*back));
    EXPECT_STREQ(read.getName().text(), "Kick");
    EXPECT_EQ(read.getFlags(), row.flags);
    ASSERT_NE(read.getObject(), nullptr);
    // Compared by value, since reading creates a new path object rather than finding the old one.
    EXPECT_TRUE(read.getObject()->isEqual(preset.getObject()));
    set->release();
    back->release();
  }
  // Neither key: modifiable and renamed.
  auto* bare = new FAttributes;
  // Only a name is set, so reading must supply both flags itself and accept that there is no
  // object.
  bare->setString("Name", "Bare");
  FPreset read;
  ASSERT_TRUE(read.restoreState(*bare));
  EXPECT_TRUE(read.isModifiable());
  EXPECT_TRUE(read.isRenamed());
  EXPECT_EQ(read.getObject(), nullptr);
  bare->release();
}

TEST_F(PresetsTest, ListStoresModifiablePresetsWithObjectsAndSubLists) {
  FPresetList list("Drums");
  list.addPreset(pathObject("1.xml"), "One", true, -1);
  list.addPreset(pathObject("2.xml"), "Two", false, -1);  // read-only: not stored
  list.addPreset(nullptr, "Empty", true, -1);             // no object: not stored
  list.addPreset(pathObject("3.xml"), "Three", true, -1);
  // addSubList() returns the new sub-list, which stays the parent's: it is filled here and not
  // released.
  list.addSubList("Sub")->addPreset(pathObject("4.xml"), "Four", true, -1);
  auto* set = new FAttributes;
  ASSERT_TRUE(list.storeState(*set));
  FAttributes* back = throughDocument(*set);
  FPresetList read;
  ASSERT_TRUE(read.restoreState(*back));
  EXPECT_STREQ(read.getName().text(), "Drums");
  // Of the four presets only "One" and "Three" qualify, and the gaps close: "Three" goes from
  // index 3 to index 1.
  ASSERT_EQ(read.getCount(), 2);
  EXPECT_STREQ(read.getPresetName(0), "One");
  EXPECT_STREQ(read.getPresetName(1), "Three");
  ASSERT_EQ(read.getSubListCount(), 1);
  EXPECT_STREQ(read.getSubList(0)->getName().text(), "Sub");
  EXPECT_EQ(read.getSubList(0)->getCount(), 1);
  set->release();
  back->release();
}

TEST_F(PresetsTest, OnlyReadOnlyPresetsStoreTheIdAloneAndAnswerFalse) {
  FPresetList list("Factory");
  list.addPreset(pathObject("1.xml"), "One", false, -1);
  list.addPreset(pathObject("2.xml"), "Two", false, -1);
  auto* set = new FAttributes;
  // False means that nothing worth keeping was stored, not that the set is untouched: the "ID" is
  // still written.
  EXPECT_FALSE(list.storeState(*set));
  EXPECT_EQ(set->getCount(), 1);
  EXPECT_TRUE(set->contains("ID"));
  set->release();
  // Without "ID" a list does not read, and what was there is gone.
  auto* empty = new FAttributes;
  EXPECT_FALSE(list.restoreState(*empty));
  // The two presets went although the read failed, so a caller cannot count on a failed
  // restoreState() to leave the list as it was.
  EXPECT_EQ(list.getCount(), 0);
  empty->release();
}

TEST_F(PresetsTest, ReadOnlyPresetsResistRenameAndRemoveAndGoTogether) {
  // Three read-only presets stand side by side between two modifiable ones, which matters for the
  // removal in one go below.
  FPresetList list("L");
  list.addPreset(nullptr, "a", true, -1);
  list.addPreset(nullptr, "b", false, -1);
  list.addPreset(nullptr, "c", false, -1);
  list.addPreset(nullptr, "d", false, -1);
  list.addPreset(nullptr, "e", true, -1);
  EXPECT_FALSE(list.renamePreset(1, "x"));
  EXPECT_FALSE(list.removePreset(2));
  // Index 7 is past the five entries: renaming answers false and the name is null, with no change
  // to the list.
  EXPECT_FALSE(list.renamePreset(7, "x"));
  EXPECT_EQ(list.getPresetName(7), nullptr);
  EXPECT_TRUE(list.renamePreset(0, "A"));
  EXPECT_TRUE(list.isPresetRenamed(0));
  // takeRenamed() hands out the preset and clears its renamed flag in the same call, so the flag
  // can be taken once per rename.
  EXPECT_EQ(list.takeRenamed(0), list.getPreset(0));
  EXPECT_FALSE(list.isPresetRenamed(0));
  // A position of 0 or more inserts there and -1 appends; the answer is the index the preset got.
  // "b" moves to 2 until the next line removes "ins".
  EXPECT_EQ(list.addPreset(nullptr, "ins", true, 1), 1);
  EXPECT_TRUE(list.removePreset(1));
  // Takes out b, c and d together. A loop that stepped forward after each removal would skip c,
  // which slides into the place of b.
  EXPECT_TRUE(list.removeReadOnlyPresets());
  ASSERT_EQ(list.getCount(), 2);
  EXPECT_STREQ(list.getPresetName(0), "A");
  EXPECT_STREQ(list.getPresetName(1), "e");
  // With no read-only preset left, the answer is false.
  EXPECT_FALSE(list.removeReadOnlyPresets());
}

TEST_F(PresetsTest, ClonesHaveTheirOwnPresetsSharingTheObjects) {
  FPresetList list("L");
  list.addPreset(pathObject("a.xml"), "a", false, -1);
  list.addSubList("S")->addPreset(pathObject("s.xml"), "s", true, -1);
  auto* copy = static_cast<FPresetList*>(list.clone());
  ASSERT_EQ(copy->getCount(), 1);
  // The copy has presets and sub-lists of its own, so renaming or removing in one list leaves the
  // other alone, but both point to the same objects.
  EXPECT_NE(copy->getPreset(0), list.getPreset(0));
  EXPECT_EQ(copy->getPresetObject(0), list.getPresetObject(0));
  EXPECT_FALSE(copy->isPresetModifiable(0));
  ASSERT_EQ(copy->getSubListCount(), 1);
  EXPECT_NE(copy->getSubList(0), list.getSubList(0));
  EXPECT_EQ(copy->getSubList(0)->getPresetObject(0), list.getSubList(0)->getPresetObject(0));
  FPresetList assigned("other");
  assigned.addPreset(nullptr, "gone", true, -1);
  // Assigning replaces everything: the name "other" and the preset "gone" must both disappear.
  assigned.assign(*copy);
  EXPECT_STREQ(assigned.getName().text(), "L");
  EXPECT_EQ(assigned.getCount(), 1);
  EXPECT_STREQ(assigned.getPresetName(0), "a");
  copy->release();
  // With null as the second argument, the name comes from the last part of the folder path and the
  // file prefix from that name, with an underscore for the space.
  auto* folderList =
      new FFilePresetList(CmRef<FNPath>::adopt(new FNPath("C:\\kits\\My Kits", FPath::kFolder)), nullptr);
  EXPECT_STREQ(folderList->getName().text(), "My Kits");
  EXPECT_STREQ(folderList->getFilePrefix().text(), "My_Kits");
  auto* folderCopy = static_cast<FFilePresetList*>(folderList->clone());
  EXPECT_EQ(folderCopy->getFolder(), folderList->getFolder());
  // One reference for each of the two lists: adopt() took over the one from new, and the clone
  // shares the folder object instead of copying it.
  EXPECT_EQ(folderList->getFolder()->getRefCount(), 2);
  EXPECT_STREQ(folderCopy->getFilePrefix().text(), "My_Kits");
  folderCopy->release();
  folderList->release();
}

TEST_F(PresetsTest, MergeMovesPresetsAndJoinsSubListsOfTheSameName) {
  FPresetList mine("L");
  mine.addPreset(nullptr, "a", true, -1);
  mine.addSubList("S")->addPreset(nullptr, "s1", true, -1);
  auto* other = new FPresetList("L");
  other->addPreset(nullptr, "b", true, -1);
  other->addSubList("S")->addPreset(nullptr, "s2", true, -1);
  other->addSubList("T");
  // Merging empties its source. "b" joins "a", the two lists called "S" become one with s1 and s2,
  // and "T" moves over because there is no list of that name yet.
  mine.merge(*other);
  EXPECT_EQ(other->getCount(), 0);
  EXPECT_EQ(other->getSubListCount(), 0);
  // The source goes before the result is checked, so what was moved must not depend on it any
  // more.
  other->release();
  ASSERT_EQ(mine.getCount(), 2);
  ASSERT_EQ(mine.getSubListCount(), 2);
  EXPECT_EQ(mine.findSubList("S")->getCount(), 2);
  EXPECT_NE(mine.findSubList("T"), nullptr);
}

TEST_F(PresetsTest, BinaryFormsRoundTrip) {
  FMemoryStream stream;
  {
    FBinaryArchive writer(&stream, true);
    FPreset preset(CmRef<CmObject>::adopt(pathObject("p.xml")), "Snare");
    // Renamed but not modifiable: written by itself a read-only preset is stored, while the list
    // below leaves its read-only one out.
    preset.setFlags(FPreset::kRenamed);
    EXPECT_TRUE(writer.writeObject(&preset));
    FPresetList list("Bin");
    list.addPreset(pathObject("1.xml"), "One", true, -1);
    list.addPreset(pathObject("2.xml"), "Two", false, -1);
    // The binary form of a list has no sub-lists, unlike its attribute form, so this one must not
    // come back.
    list.addSubList("Never");
    EXPECT_TRUE(writer.writeObject(&list));
    FMultiPreset multi;
    multi.addPreset(CmRef<CmObject>::adopt(pathObject("m1.xml")));
    multi.addPreset(CmRef<CmObject>::adopt(pathObject("m2.xml")));
    EXPECT_TRUE(writer.writeObject(&multi));
  }
  stream.seek(0, FBinaryIO::seekFromStart);
  FBinaryArchive reader(&stream, false);
  // Objects have to be read in the order they were written, each under its class name. The caller
  // owns the object returned and releases it.
  CmObject* object = reader.readObject("FPreset");
  ASSERT_NE(object, nullptr);
  auto* preset = static_cast<FPreset*>(object);
  EXPECT_STREQ(preset->getName().text(), "Snare");
  EXPECT_EQ(preset->getFlags(), uint32_t(FPreset::kRenamed));
  ASSERT_NE(preset->getObject(), nullptr);
  FNPath expected("C:\\kits\\p.xml", FPath::kFile);
  EXPECT_TRUE(preset->getObject()->isEqual(&expected));
  object->release();
  object = reader.readObject("FPresetList");
  ASSERT_NE(object, nullptr);
  auto* list = static_cast<FPresetList*>(object);
  EXPECT_STREQ(list->getName().text(), "Bin");
  ASSERT_EQ(list->getCount(), 1);
  EXPECT_STREQ(list->getPresetName(0), "One");
  EXPECT_EQ(list->getSubListCount(), 0);
  object->release();
  object = reader.readObject("FMultiPreset");
  ASSERT_NE(object, nullptr);
  auto* multi = static_cast<FMultiPreset*>(object);
  // An object read from an archive is an original; only a clone counts as a copy, and copies
  // refuse to assign.
  EXPECT_FALSE(multi->isCopy());
  ASSERT_EQ(multi->getCount(), 2);
  ASSERT_NE(multi->getPresetAt(1), nullptr);
  object->release();
}

// An owner that records what it is told.
class Owner : public CmObject {
 public:
  // Notes sender and hint in order of arrival. The pointer is kept without a reference, so it is
  // good for comparing only while its object lives.
  void update(CmObject* changed, int32_t hint) override { told.push_back({changed, hint}); }
  std::vector<std::pair<CmObject*, int32_t>> told;
};

// A target that counts its dependants through the registry's calls.
class Target : public CmObject {
 public:
  // Counts, then passes the call on to the base class, so that changes still reach the dependants.
  bool addDependent(CmObject* dependent) override {
    ++dependants;
    return CmObject::addDependent(dependent);
  }
  bool removeDependent(CmObject* dependent) override {
    --dependants;
    return CmObject::removeDependent(dependent);
  }
  int dependants = 0;
};

TEST_F(PresetsTest, TwoPointersOnOneTargetMakeOneDependency) {
  auto* target = new Target;
  FPresetPointerList& registry = FPresetPointerList::instance();
  {
    Owner a, b;
    auto* first = new FPresetPointer(target, &a);
    auto* second = new FPresetPointer(target, &b);
    EXPECT_EQ(target->dependants, 1);
    EXPECT_EQ(registry.countPointersTo(target), 2);
    // One reference is the test's own and one belongs to each pointer; the registry holds none.
    EXPECT_EQ(target->getRefCount(), 3);
    // A change of the target reaches both owners through the registry.
    target->changed(5);
    ASSERT_EQ(a.told.size(), 1u);
    EXPECT_EQ(a.told[0].first, target);
    EXPECT_EQ(a.told[0].second, 5);
    EXPECT_EQ(b.told.size(), 1u);
    first->setTarget(nullptr);
    // The second pointer still needs the target, so the dependency stays until that one goes too.
    EXPECT_EQ(target->dependants, 1);
    second->release();
    EXPECT_EQ(target->dependants, 0);
    EXPECT_FALSE(registry.isDependingOn(target));
    // Both pointers are released inside the block, while the owners they refer to still exist.
    first->release();
  }
  // release() returns the count that remains, so 0 shows that neither pointer left a reference
  // behind.
  EXPECT_EQ(target->release(), 0);
}

TEST_F(PresetsTest, AssignRetargetsEveryPointerAndTellsEveryOwnerButTheSender) {
  auto* old = new Target;
  auto* other = new Target;
  auto* fresh = new Target;
  Owner a, b, c;
  auto* pa = new FPresetPointer(old, &a);
  auto* pb = new FPresetPointer(old, &b);
  auto* pc = new FPresetPointer(other, &c);
  // Assigning through one pointer moves each pointer that shares its old target: pa and pb go to
  // fresh, while pc, on another target, stays. The second argument is the sender, which is not
  // told.
  pa->assign(fresh, &a);
  EXPECT_EQ(pa->getTarget(), fresh);
  EXPECT_EQ(pb->getTarget(), fresh);
  EXPECT_EQ(pc->getTarget(), other);
  EXPECT_TRUE(a.told.empty());
  ASSERT_EQ(b.told.size(), 1u);
  EXPECT_EQ(b.told[0].first, fresh);
  EXPECT_EQ(b.told[0].second, 1);
  EXPECT_TRUE(c.told.empty());
  EXPECT_EQ(old->dependants, 0);
  EXPECT_EQ(fresh->dependants, 1);
  // Only the test's own reference to the old target is left; fresh has that one and two from the
  // pointers, which makes 3.
  EXPECT_EQ(old->getRefCount(), 1);
  EXPECT_EQ(fresh->getRefCount(), 3);
  pa->release();
  pb->release();
  pc->release();
  EXPECT_EQ(fresh->dependants, 0);
  EXPECT_EQ(old->release(), 0);
  EXPECT_EQ(other->release(), 0);
  EXPECT_EQ(fresh->release(), 0);
}

TEST_F(PresetsTest, MultiPresetAssignsElementwiseAndCopiesClone) {
  auto* multi = new FMultiPreset;
  multi->addPreset(CmRef<CmObject>::adopt(pathObject("a.xml")));
  multi->addPreset(CmRef<CmObject>::adopt(pathObject("b.xml")));
  Owner user, sender;
  auto* userPointer = new FPresetPointer(multi, &user);
  auto* senderPointer = new FPresetPointer(multi, &sender);
  auto* source = new FMultiPreset;
  source->addPreset(CmRef<CmObject>::adopt(pathObject("c.xml")));
  source->addPreset(CmRef<CmObject>::adopt(pathObject("d.xml")));
  // When the target is a multi-preset the pointer is not moved: the elements take over the
  // source's values one by one, so the other pointers see the change as well.
  senderPointer->assign(source, &sender);
  EXPECT_EQ(senderPointer->getTarget(), multi);  // the multi-preset took the values over
  EXPECT_TRUE(multi->getPresetAt(0)->isEqual(source->getPresetAt(0)));
  EXPECT_TRUE(multi->isEqual(source));
  ASSERT_EQ(user.told.size(), 1u);
  // The owner is told about the multi-preset it already points to, not about the source.
  EXPECT_EQ(user.told[0].first, multi);
  EXPECT_TRUE(sender.told.empty());
  // A different count changes nothing.
  auto* shorter = new FMultiPreset;
  shorter->addPreset(CmRef<CmObject>::adopt(pathObject("e.xml")));
  // One element against two: the call returns without taking over even the first value.
  multi->assignFrom(shorter, nullptr);
  EXPECT_TRUE(multi->isEqual(source));
  auto* copy = static_cast<FMultiPreset*>(multi->clone());
  EXPECT_TRUE(copy->isCopy());
  EXPECT_TRUE(copy->isEqual(multi));
  // Cloning a multi-preset copies its elements too, whereas a cloned preset list shares its
  // objects.
  EXPECT_NE(copy->getPresetAt(0), multi->getPresetAt(0));
  copy->assignFrom(shorter, nullptr);  // a copy never assigns
  EXPECT_TRUE(copy->isEqual(multi));
  copy->release();
  shorter->release();
  userPointer->release();
  senderPointer->release();
  source->release();
  EXPECT_EQ(multi->release(), 0);
}

}  // namespace presets_tests

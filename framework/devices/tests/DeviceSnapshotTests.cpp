/*
 * Checks the three ways a device node is persisted: the compact binary record, the snapshot of
 * parameter values and the attribute set. The byte helpers assemble records by hand, which are
 * compared with what a node writes or fed to its reader through an archive over memory. Snapshots
 * are built as two parallel lists of tags and normalised values, and the tests then look at the
 * parameters. Tests that give a node a preset bank also take its preset choice away before they
 * finish. The fixture calls prepare before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PersistRecords.h"
#include "framework/base/Uid.h"
#include "framework/devices/DeviceSnapshot.h"
#include "framework/devices/HostPresets.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"

namespace device_snapshot_test {

using persist_records::ParamNode;
using persist_records::TestPresetLink;
using Bytes = std::vector<uint8_t>;

// Lowest byte first: 7 becomes 07 00 00 00. The shifts work on the unsigned form, which keeps them
// well defined for negative values.
Bytes int32Bytes(int32_t v) {
  const auto u = uint32_t(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// The length includes the terminating zero, so "Keys" becomes 05 00 00 00, four letters and a
// zero, nine bytes in all.
Bytes stringBytes(const char* text) {
  const auto length = int32_t(std::strlen(text) + 1);
  Bytes out = int32Bytes(length);
  out.insert(out.end(), text, text + length);
  return out;
}

// A braced part such as {2, 0} becomes two bytes with those values, not a count and a fill value.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes written(PDeviceNode& node) {
  FMemoryStream stream;
  {
    // The inner block ends the archive before the stream's buffer is copied.
    FBinaryArchive archive(&stream, true);
    EXPECT_TRUE(node.writeBinary(archive));
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { persist_records::prepare(); }
};

TEST_F(SnapshotTest, BinaryRecordIsWrittenByteForByte) {
  // The record is the name, a version byte of 2, a byte telling whether an index follows, and then
  // the index as four bytes.
  TestPresetLink link;
  PHostPresets bank;
  ParamNode node("Keys", 0);
  EXPECT_EQ(written(node), cat({stringBytes("Keys"), {2, 0}}));
  // The bank has to be set first: without one there is no preset choice, and the next line uses it
  // unchecked.
  node.bank = &bank;
  node.getPresetChoice()->setValue(7);
  EXPECT_EQ(written(node), cat({stringBytes("Keys"), {2, 1}, int32Bytes(7)}));
  node.setPresetChoice(nullptr);
}

// Builds a version 1 record, where an embedded object follows the version byte. Name and version
// go straight to the stream and the object through the archive, so both advance the same position.
Bytes oldFormWithObject() {
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    stream.writeString("Old");
    stream.writeInt8(1);
    auto* embedded = new CmUID(1, 2, 3, 4);
    archive.writeObject(embedded, false);
    // Gives up the reference held since creation; the record needs just the written bytes.
    embedded->release();
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// One record with what the node should look like after reading it. The name is expected even from
// refused records, since it comes first and is applied before the rest is judged.
struct ReadCase {
  const char* what;
  Bytes bytes;
  bool withBank;
  bool accepted;
  // With a bank the choice starts at 9, so an expected 9 means the read left it alone.
  int32_t choice;  // -2: no preset choice afterwards
  const char* name;
};

TEST_F(SnapshotTest, BinaryRecordFormsAreReadOrRefused) {
  // After a version byte of 0 the next byte is taken as the index flag: 1 reads an index, 0 drops
  // the choice and 7 is refused. The row that is cut short has one of the index's four bytes, and
  // it leaves the old choice in place.
  const std::vector<ReadCase> cases = {
      {"v2 with index", cat({stringBytes("A"), {2, 1}, int32Bytes(4)}), true, true, 4, "A"},
      {"v2 without index", cat({stringBytes("B"), {2, 0}}), true, true, -2, "B"},
      {"v3 read as v2", cat({stringBytes("C"), {3, 1}, int32Bytes(5)}), true, true, 5, "C"},
      {"v1 drops its object", oldFormWithObject(), true, true, 9, "Old"},
      {"v0 then 1 as v2", cat({stringBytes("D"), {0, 1}, int32Bytes(6)}), true, true, 6, "D"},
      {"v0 then 0", cat({stringBytes("E"), {0, 0}}), true, true, -2, "E"},
      {"v0 then 7 refused", cat({stringBytes("F"), {0, 7}}), true, false, 9, "F"},
      {"0x80 ends after the name", cat({stringBytes("G"), {0x80, 1}}), true, true, 9, "G"},
      {"index without bank refused", cat({stringBytes("H"), {2, 1}, int32Bytes(1)}), false, false,
       -2, "H"},
      {"index cut short", cat({stringBytes("I"), {2, 1, 3}}), true, false, 9, "I"},
      {"no version byte", stringBytes("J"), true, false, 9, "J"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestPresetLink link;
    PHostPresets bank;
    ParamNode node("Before", 0);
    if (c.withBank) {
      node.bank = &bank;
      node.getPresetChoice()->setValue(9);
    }
    // The stream takes a writable pointer and the table is const, so the read works on a copy.
    Bytes data(c.bytes);
    FMemoryStream stream(data.data(), int32_t(data.size()));
    FBinaryArchive archive(&stream, false);
    EXPECT_EQ(node.readBinary(archive), c.accepted);
    EXPECT_STREQ(node.getDisplayName()->getString().text(), c.name);
    // Peeked rather than fetched: with a bank present getPresetChoice supplies a choice, which
    // could hide that the read dropped it.
    UValue* choice = node.peekPresetChoice();
    if (c.choice == -2) {
      EXPECT_EQ(choice, nullptr);
    } else {
      ASSERT_NE(choice, nullptr);
      EXPECT_EQ(choice->getValue(), c.choice);
    }
    node.setPresetChoice(nullptr);
  }
}

TEST_F(SnapshotTest, VersionByte0x80LeavesTheRestUnread) {
  Bytes data = cat({stringBytes("G"), {0x80, 1, 2}});
  FMemoryStream stream(data.data(), int32_t(data.size()));
  FBinaryArchive archive(&stream, false);
  ParamNode node("Before", 0);
  EXPECT_TRUE(node.readBinary(archive));
  // The name takes six bytes and the version one, so reading stops at 7 of 9 and the trailing 1
  // and 2 stay unread.
  EXPECT_EQ(stream.tell(), int64_t(stringBytes("G").size() + 1));
}

// ---- snapshots

FAttributes* snapshotOf(const std::vector<int64_t>& tags, const std::vector<double>& values) {
  // Tags and values are separate lists paired by position, and they may differ in length. The
  // caller releases the set.
  auto* set = new FAttributes;
  for (int64_t tag : tags) set->appendInt(PDeviceNodePersistence::kParameterTags, tag);
  for (double value : values) set->appendFloat(PDeviceNodePersistence::kParameterValues, value);
  return set;
}

struct RestoreCase {
  const char* what;
  std::vector<int64_t> tags;
  std::vector<double> values;
  bool restored;
  std::vector<int32_t> after;  // the three parameters afterwards (all start at 1)
};

// Tags 10, 11 and 12 are the three parameters. Pairs are applied in turn without rolling back:
// with 0.5, 1.5, 0.25 the first becomes 50 and the others stay at 1. A value of 0.259 gives 25, so
// the fraction is cut, not rounded. Lists of unequal length are no error; the shorter one ends the
// work.
TEST_F(SnapshotTest, RestoreStopsAtTheFirstBadPairAndKeepsTheEarlierOnes) {
  const std::vector<RestoreCase> cases = {
      {"all good", {10, 11, 12}, {0.5, 0.259, 1.0}, true, {50, 25, 100}},
      {"1.5 stops", {10, 11, 12}, {0.5, 1.5, 0.25}, false, {50, 1, 1}},
      {"negative value", {10, 11}, {0.3, -0.1}, false, {30, 1, 1}},
      {"negative tag", {10, -1, 12}, {0.2, 0.2, 0.2}, false, {20, 1, 1}},
      {"unknown tag", {12, 99, 10}, {0.0, 0.5, 0.5}, false, {1, 1, 0}},
      {"shorter list ends", {10, 11, 12}, {0.7}, true, {70, 1, 1}},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    ParamNode node("N", 3);
    // Starting at 1 tells an untouched parameter from one restored to 0, as in the row with the
    // unknown tag.
    for (int i = 0; i < 3; ++i) node.value(i).setValue(1);
    FAttributes* set = snapshotOf(c.tags, c.values);
    EXPECT_EQ(node.restoreSnapshot(*set), c.restored);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(node.value(i).getValue(), c.after[size_t(i)]) << i;
    set->release();
  }
}

TEST_F(SnapshotTest, SnapshotOfATreeRestoresIntoAFreshTree) {
  ParamNode* source = persist_records::makeTree();
  auto* set = new FAttributes;
  ASSERT_TRUE(source->saveSnapshot(*set, nullptr));
  EXPECT_EQ(set->getListCount(PDeviceNodePersistence::kParameterTags), 3);
  EXPECT_EQ(set->getListCount(PDeviceNodePersistence::kSubSnapshots), 2);

  ParamNode* target = persist_records::makeTree();
  // Moves values away from what makeTree gives both trees, so the numbers expected below have to
  // come from the snapshot.
  for (ParamNode* node : {target, static_cast<ParamNode*>(target->childAt(0))})
    for (int i = 0; i < 2; ++i) node->value(i).setValue(3);
  // This node sits two levels below the root, so reaching it takes a restore that descends through
  // a child.
  auto* c = static_cast<ParamNode*>(target->childAt(1)->childAt(0));
  c->value(0).setValue(3);
  EXPECT_TRUE(target->restoreSnapshot(*set));
  EXPECT_EQ(target->value(0).getValue(), 25);
  EXPECT_EQ(target->value(2).getValue(), 100);
  EXPECT_EQ(static_cast<ParamNode*>(target->childAt(0))->value(1).getValue(), 50);
  EXPECT_EQ(c->value(0).getValue(), 10);
  set->release();
  source->release();
  target->release();
}

// A node with neither parameters nor children answers false and leaves the set empty. A parent
// answers true even when its child had nothing to save and the list of sub-snapshots stays empty.
TEST_F(SnapshotTest, WhatASaveAnswers) {
  auto* set = new FAttributes;
  ParamNode empty("Empty", 0);
  EXPECT_FALSE(empty.saveSnapshot(*set, nullptr));
  EXPECT_EQ(set->getCount(), 0);

  auto* parent = new ParamNode("Parent", 0);
  parent->addChild(new ParamNode("Child", 0));
  EXPECT_TRUE(parent->saveSnapshot(*set, nullptr));
  EXPECT_EQ(set->getListCount(PDeviceNodePersistence::kSubSnapshots), 0);
  parent->release();

  ParamNode broken("Broken", 3);
  // Three parameters with brokenFrom at 1 make the whole save answer false.
  broken.brokenFrom = 1;
  auto* other = new FAttributes;
  EXPECT_FALSE(broken.saveSnapshot(*other, nullptr));
  other->release();
  set->release();
}

// A filter that names its own tags. It is passed to the save as a plain CmObject, so the second
// base has to be found from the object.
class TagFilter : public CmObject, public PSnapshotFilter {
 public:
  bool wantsParameters(PDeviceNode&) override { return wanted; }
  int32_t countTagStates(PDeviceNode&) override { return 2; }
  void collectTagStates(PDeviceNode&, CmContainer& entries) override {
    // The flag decides where the value comes from: true takes the stored 0.75, false ignores the
    // stored 0 and takes the parameter's current value.
    entries.add(new ParameterTagState(12, 0.75f, true));
    entries.add(new ParameterTagState(10, 0.0f, false));
    entries.add(new CmUID);  // not an entry: skipped
  }
  bool wanted = true;
};

TEST_F(SnapshotTest, FilterEntriesChooseTagsAndStoredValues) {
  ParamNode node("N", 3);
  // A value of 40 in the range 0 to 100 is the 0.4 expected for tag 10.
  node.value(0).setValue(40);
  TagFilter filter;
  auto* set = new FAttributes;
  ASSERT_TRUE(node.saveSnapshot(*set, &filter));
  int64_t tag = 0;
  double value = 0.0;
  // Successive calls walk the list. The entries come in the filter's order, 12 before 10, not in
  // that of the parameters, and tag 11 is left out.
  ASSERT_TRUE(set->nextInt64(PDeviceNodePersistence::kParameterTags, tag));
  ASSERT_TRUE(set->nextFloat(PDeviceNodePersistence::kParameterValues, value));
  EXPECT_EQ(tag, 12);
  EXPECT_FLOAT_EQ(float(value), 0.75f);
  ASSERT_TRUE(set->nextInt64(PDeviceNodePersistence::kParameterTags, tag));
  ASSERT_TRUE(set->nextFloat(PDeviceNodePersistence::kParameterValues, value));
  EXPECT_EQ(tag, 10);
  EXPECT_FLOAT_EQ(float(value), 0.4f);
  // Walking the list does not use it up; both entries are still counted.
  EXPECT_EQ(set->getListCount(PDeviceNodePersistence::kParameterTags), 2);
  set->release();

  filter.wanted = false;
  auto* none = new FAttributes;
  EXPECT_FALSE(node.saveSnapshot(*none, &filter));
  EXPECT_EQ(none->getListCount(PDeviceNodePersistence::kParameterTags), 0);
  none->release();
}

// How a sub-snapshot describes its node, and which child should receive it.
struct MatchCase {
  const char* name;  // null: key left out
  int32_t index;
  const char* className;
  int restoredChild;  // -1: none
  bool answer;
};

TEST_F(SnapshotTest, SubSnapshotsFindTheirChild) {
  const MatchCase cases[] = {
      {"A", 0, "A", 0, true},    // index and name agree
      {"A", 1, "A", 0, true},    // index points at B: the named child of that class
      {"Z", 1, "B", 1, true},    // no such name: the indexed child of that class
      {"Z", 0, "B", -1, false},  // indexed child of another class, no named child
      {"A", 7, "A", 0, true},    // no such index: the named child
      {"A", 0, "Q", -1, false},  // no child of that class
      {nullptr, 0, "A", 0, false},  // restored, but the set lacks a key
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name ? c.name : "-") << " " << c.index << " "
                                    << c.className);
    auto* root = new ParamNode("Root", 0);
    auto* a = new ParamNode("A", 1);
    auto* b = new ParamNode("B", 1);
    root->addChild(a);
    root->addChild(b);
    auto* set = new FAttributes;
    // Restoring this sets the parameter to 50, while a child that was not chosen keeps its initial
    // 0.
    auto* sub = snapshotOf({10}, {0.5});
    if (c.name) sub->setString(PDeviceNodePersistence::kSubNodeName, c.name);
    sub->setInt(PDeviceNodePersistence::kSubNodeIndex, c.index);
    sub->setString(PDeviceNodePersistence::kSubNodeClass, c.className);
    set->appendAttributes(PDeviceNodePersistence::kSubSnapshots, sub);
    EXPECT_EQ(root->restoreSnapshot(*set), c.answer);
    EXPECT_EQ(a->value(0).getValue(), c.restoredChild == 0 ? 50 : 0);
    EXPECT_EQ(b->value(0).getValue(), c.restoredChild == 1 ? 50 : 0);
    set->release();
    root->release();
  }
}

// ---- attribute sets

TEST_F(SnapshotTest, AttributesRoundTrip) {
  TestPresetLink link;
  PHostPresets bank;
  ParamNode source("Keys", 0);
  source.setNodeFlags(0x108);
  source.bank = &bank;
  source.getPresetChoice()->setValue(3);
  auto* set = new FAttributes;
  ASSERT_TRUE(source.storeState(*set));
  EXPECT_EQ(set->getInt64("NumberClassIDs"), 2);

  ParamNode target("Other", 0);
  target.bank = &bank;
  // Removes the identifiers the node started with, so those found after the load came from the
  // set.
  target.clearClassIDs();
  ASSERT_TRUE(target.restoreState(*set));
  EXPECT_STREQ(target.getDisplayName()->getString().text(), "Keys");
  EXPECT_EQ(target.getNodeFlags(), 0x108u);
  ASSERT_EQ(target.countClassIDs(), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(target.getClassID(i)->id(), source.getClassID(i)->id());
  ASSERT_NE(target.peekPresetChoice(), nullptr);
  EXPECT_EQ(target.peekPresetChoice()->getValue(), 3);
  source.setPresetChoice(nullptr);
  target.setPresetChoice(nullptr);
  set->release();
}

// A failing load is not undone: class name, flags and identifiers are taken although the answer is
// false.
TEST_F(SnapshotTest, LoadWithoutANameFailsButAppliesTheRest) {
  auto* set = new FAttributes;
  set->setString("ClassName", "Renamed");
  set->setInt("NodeFlags", 0x80);
  set->setInt("NumberClassIDs", 1);
  set->appendString("ClassIDs", "000102030405060708090A0B0C0D0E0F");
  ParamNode node("Keys", 0);
  EXPECT_FALSE(node.restoreState(*set));
  EXPECT_STREQ(node.getNodeClassName().text(), "Renamed");
  EXPECT_EQ(node.getNodeFlags(), 0x80u);
  ASSERT_EQ(node.countClassIDs(), 1);
  char digits[FUID::kStringSize];
  node.getClassID(0)->id().toString(digits);
  EXPECT_STREQ(digits, "000102030405060708090A0B0C0D0E0F");

  // The older key serves as the name; a list shorter than its count fails.
  set->setString("Name", "Legacy");
  set->setInt("NumberClassIDs", 2);
  // The count says two and the list holds one, so the load fails, yet the name has been applied.
  EXPECT_FALSE(node.restoreState(*set));
  EXPECT_STREQ(node.getDisplayName()->getString().text(), "Legacy");
  set->setInt("NumberClassIDs", 1);
  // The same set loads again once the count fits, which needs the identifier list to be read from
  // its start each time.
  EXPECT_TRUE(node.restoreState(*set));
  set->release();
}

}  // namespace device_snapshot_test

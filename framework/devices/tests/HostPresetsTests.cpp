/*
 * Checks preset banks laid over a tree of preset lists: flat numbering across sub-banks, lookup by
 * data, storing and selecting for a parameter node, saving and loading, and change notices. The
 * fixture builds a fresh tree of nine presets for each test, and a bank made on it mirrors the
 * sub-lists as sub-banks. Bank and list share content, so tests change one and look at the other.
 * Saving goes through a binary archive or an attribute set, and the reading bank is then compared
 * with the source.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PersistRecords.h"
#include "framework/base/Arrays.h"
#include "framework/base/Dependencies.h"
#include "framework/base/Uid.h"
#include "framework/devices/HostPresets.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/shell/Presets.h"

namespace host_presets_test {

using persist_records::ParamNode;
using persist_records::TestPresetLink;
using Bytes = std::vector<uint8_t>;

// The new set carries one reference. Tests that use it just as a search key release it themselves.
FAttributes* dataWith(int64_t x) {
  auto* set = new FAttributes;
  set->setInt("x", x);
  return set;
}

// Preset i stores x = i, so presets at the same position in different lists have equal data under
// different names. Index -1 appends.
void addPresets(FPresetList& list, const char* prefix, int count) {
  for (int i = 0; i < count; ++i) {
    CmText name;
    name.format("%s%d", prefix, i);
    list.addPreset(dataWith(i), name.text(), true, -1);
  }
}

// "Top" with 3 presets, sub-lists "First" with 2 and "Second" with 4.
FPresetList* makeLists() {
  auto* top = new FPresetList("Top");
  addPresets(*top, "t", 3);
  addPresets(*top->addSubList("First"), "f", 2);
  addPresets(*top->addSubList("Second"), "s", 4);
  return top;
}

// The lists member is built with the fixture, before SetUp runs, so makeLists cannot rely on
// prepare having been called. TearDown drops the fixture's reference after the test body, when
// banks on the body's stack are already gone.
class BankTest : public ::testing::Test {
 protected:
  void SetUp() override { persist_records::prepare(); }
  void TearDown() override { lists->release(); }
  FPresetList* lists = makeLists();
};

TEST_F(BankTest, FlatIndexesNumberSubBanksAfterTheOwnPresets) {
  auto* bank = new PHostPresets(lists, nullptr);
  ASSERT_EQ(bank->countSubBanks(), 2);
  PPresetBank* first = bank->getSubBank(0);
  PPresetBank* second = bank->getSubBank(1);
  EXPECT_STREQ(second->getBankName(), "Second");
  // Own presets 3, plus 2 in First and 4 in Second.
  EXPECT_EQ(bank->getTotalCount(), 9);
  EXPECT_EQ(bank->getOffset(), 0);
  EXPECT_EQ(first->getOffset(), 3);
  // Second starts behind the 3 own presets and the 2 of First.
  EXPECT_EQ(second->getOffset(), 5);
  EXPECT_EQ(second->getFlatIndex(1), 6);
  // Second has local indexes 0 to 3, so 4 has no flat index, although adding the offset would give
  // 9.
  EXPECT_EQ(second->getFlatIndex(4), -1);

  struct Case {
    int32_t flat;
    PPresetBank* bank;
    int32_t local;
  };
  // Flat 6 traced: less the 3 own presets is 3, less the 2 of First is 1, so it is Second's local
  // 1. The total, 9, and -1 lie just outside and find no bank.
  const Case cases[] = {{0, bank, 0}, {2, bank, 2}, {3, first, 0}, {4, first, 1},
                        {5, second, 0}, {6, second, 1}, {8, second, 3}, {9, nullptr, 0},
                        {-1, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flat);
    PPresetBank* found = nullptr;
    int32_t local = -1;
    EXPECT_EQ(bank->resolveFlatIndex(c.flat, found, local), c.bank != nullptr);
    if (!c.bank) continue;
    EXPECT_EQ(found, c.bank);
    EXPECT_EQ(local, c.local);
    // The way back must give the same number, so both directions agree on the offsets.
    EXPECT_EQ(found->getFlatIndex(local), c.flat);
  }
  bank->release();
}

TEST_F(BankTest, IdenticalPresetsAnswerTheFirst) {
  lists->addPreset(dataWith(1), "again", true, -1);  // index 3, same data as index 1
  lists->addPreset(new CmUID, "other", true, -1);    // not an attribute set
  PHostPresets bank(lists, nullptr);
  // A separate object with equal content, so the search has to compare data rather than addresses.
  FAttributes* wanted = dataWith(1);
  EXPECT_EQ(bank.findPresetIndex(wanted), 1);
  EXPECT_STREQ(bank.findPresetName(wanted), "t1");
  wanted->release();
  FAttributes* missing = dataWith(7);
  EXPECT_EQ(bank.findPresetIndex(missing), -1);
  EXPECT_EQ(bank.findPresetName(missing), nullptr);
  missing->release();
  // Index 4 exists but holds no attribute set, while 5 is past the end; both answer null.
  EXPECT_EQ(bank.getPresetData(4), nullptr);
  EXPECT_EQ(bank.getPresetData(5), nullptr);
  EXPECT_EQ(bank.getPresetName(-1), nullptr);
}

TEST_F(BankTest, RemovePresetsTakesThoseWithEqualData) {
  PHostPresets bank(lists, nullptr);
  CmArray none;
  EXPECT_FALSE(bank.removePresets(none));
  CmArray some;
  // The array takes charge of the two objects added below, which the test does not release.
  some.setOwnership(CmContainer::kOwning);
  some.add(dataWith(2));
  some.add(new CmUID);  // skipped
  EXPECT_TRUE(bank.removePresets(some));
  // Only t2 has x = 2, so t0 and t1 remain in their places.
  EXPECT_EQ(bank.countPresets(), 2);
  EXPECT_STREQ(bank.getPresetName(1), "t1");
}

// The inner scope ends the archive before the buffer is read. The bytes are copied out because the
// stream goes away on return.
Bytes writtenBank(PHostPresets& bank) {
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    EXPECT_TRUE(bank.writeBinary(archive));
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// Taking the data by value gives the stream a private, writable buffer that outlives it, so
// callers can pass temporaries.
bool readBank(PHostPresets& bank, Bytes data) {
  FMemoryStream stream(data.data(), int32_t(data.size()));
  FBinaryArchive archive(&stream, false);
  return bank.readBinary(archive);
}

// A bank ID that cannot be a folder name finds no list (and leaves the file system alone).
constexpr const char* kNoListID = "No:List";

TEST_F(BankTest, BinaryRecordVersionsAndFields) {
  PHostPresets source;
  source.setBankName("Kits");
  source.setStorageType(5);
  source.setBankID(kNoListID);
  const Bytes bytes = writtenBank(source);
  // Version 4, name 9, storage type 4, bank ID 12. A text takes its length plus 5 bytes: "Kits" 4
  // + 5, "No:List" 7 + 5.
  ASSERT_EQ(bytes.size(), 4u + 9u + 4u + 12u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({0, 0, 0, 0}));

  PHostPresets copy;
  ASSERT_TRUE(readBank(copy, bytes));
  EXPECT_STREQ(copy.getBankName(), "Kits");
  EXPECT_EQ(copy.getStorageType(), 5);
  EXPECT_STREQ(copy.getBankID(), kNoListID);
  // Presets are not part of the record; they come from the list the bank ID names, and this ID
  // finds none.
  EXPECT_EQ(copy.countPresets(), 0);

  struct Case {
    uint8_t version;
    bool accepted;
  };
  for (const Case& c : {Case{0xFF, false}, Case{101, false}, Case{100, true}, Case{1, true}}) {
    SCOPED_TRACE(int(c.version));
    Bytes changed(bytes);
    // 0xFF fills all four version bytes, which reads as -1 in a signed 32-bit number. The other
    // versions set just the low byte, which comes first, and leave the rest zero.
    for (int i = 0; i < 4; ++i) changed[size_t(i)] = i == 0 || c.version == 0xFF ? c.version : 0;
    PHostPresets bank;
    EXPECT_EQ(readBank(bank, changed), c.accepted);
  }
  // A record that ends before the storage type leaves -1.
  PHostPresets shortBank;
  // 13 bytes cover the version (4) and the name (9). Reading still succeeds, and the name is kept.
  ASSERT_TRUE(readBank(shortBank, Bytes(bytes.begin(), bytes.begin() + 13)));
  EXPECT_EQ(shortBank.getStorageType(), -1);
  EXPECT_STREQ(shortBank.getBankName(), "Kits");
}

TEST_F(BankTest, AttributesKeepNameTypeAndID) {
  PHostPresets source;
  source.setBankName("Kits");
  source.setStorageType(4);
  source.setBankID(kNoListID);
  auto* set = new FAttributes;
  ASSERT_TRUE(source.storeState(*set));
  PHostPresets copy;
  // A different value beforehand shows that restoring really overwrites it.
  copy.setStorageType(9);
  ASSERT_TRUE(copy.restoreState(*set));
  EXPECT_STREQ(copy.getBankName(), "Kits");
  EXPECT_EQ(copy.getStorageType(), 4);
  EXPECT_STREQ(copy.getBankID(), kNoListID);
  // The two missing entries behave differently: without a storage type the bank keeps its present
  // 4, but without a name its name becomes empty.
  set->remove("Storage Type");
  set->remove("Bank Name");
  ASSERT_TRUE(copy.restoreState(*set));
  EXPECT_EQ(copy.getStorageType(), 4);
  EXPECT_STREQ(copy.getBankName(), "");
  set->release();
}

TEST_F(BankTest, ReloadingKeepsOneSubBankPerSubList) {
  PHostPresets bank(lists, nullptr);
  auto* set = new FAttributes;
  ASSERT_TRUE(bank.storeState(*set));
  // Restoring into a bank that already has its sub-banks must not add them again. A second set
  // would give 4 sub-banks and a total of 3 + 2 * 6 = 15.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(bank.restoreState(*set));
    EXPECT_EQ(bank.countSubBanks(), 2);
    EXPECT_EQ(bank.getTotalCount(), 9);
  }
  set->release();
}

TEST_F(BankTest, StoredNodeSnapshotsSelectBackIntoTheNode) {
  TestPresetLink link;
  auto* bank = new PHostPresets(lists, nullptr);
  PPresetBank* second = bank->getSubBank(1);
  ParamNode node("Kit", 2);
  // The node needs its bank to get a preset choice; the next test leaves it out.
  node.bank = bank;
  node.value(0).setValue(40);
  node.value(1).setValue(90);
  // Storing takes a snapshot of the node's values and appends it, here at local index 4 behind
  // Second's four presets.
  ASSERT_TRUE(second->storePreset(&node, "Mine"));
  ASSERT_EQ(second->countPresets(), 5);
  EXPECT_STREQ(second->getPresetName(4), "Mine");
  // A second preset of that name is refused without asking; replacing works.
  EXPECT_FALSE(second->storePreset(&node, "Mine"));
  // Replacing takes a new snapshot into the same slot, so the count stays 5 and the second value
  // becomes 80.
  node.value(1).setValue(80);
  ASSERT_TRUE(second->replacePreset(4, &node, "Mine"));
  EXPECT_EQ(second->countPresets(), 5);
  // Neither a node nor an attribute set: nothing to store.
  CmUID other;
  EXPECT_FALSE(second->storePreset(&other, "Other"));

  // Overwrites both values so that the 40 and 80 found after selecting can only come from the
  // preset.
  node.value(0).setValue(1);
  node.value(1).setValue(1);
  ASSERT_TRUE(second->selectPreset(4, &node));
  EXPECT_EQ(node.value(0).getValue(), 40);
  EXPECT_EQ(node.value(1).getValue(), 80);
  ASSERT_NE(node.peekPresetChoice(), nullptr);
  // The choice holds the flat index: Second's offset 5 plus local index 4.
  EXPECT_EQ(node.peekPresetChoice()->getValue(), 5 + 4);
  // A preset whose data does not fit the node fails and leaves the choice.
  auto* unfit = new FAttribPreset;
  unfit->appendInt("Parameter Tags", 99);
  unfit->appendFloat("Parameter Values", 0.5);
  // Added straight to the list behind Second, yet the bank reaches it as index 5 without a reload.
  lists->getSubList(1)->addPreset(unfit, "Unfit", true, -1);
  EXPECT_FALSE(second->selectPreset(5, &node));
  EXPECT_EQ(node.peekPresetChoice()->getValue(), 9);
  EXPECT_FALSE(bank->selectPreset(42, &node));
  // The node lives on until the end of the test, so its choice is dropped before the bank is
  // released.
  node.setPresetChoice(nullptr);
  bank->release();
}

TEST_F(BankTest, SelectingForANodeWithoutChoiceOnlyApplies) {
  PHostPresets bank(lists, nullptr);
  auto* data = new FAttribPreset;
  data->appendInt("Parameter Tags", ParamNode::kFirstTag);
  data->appendFloat("Parameter Values", 0.5);
  // Goes behind the three own presets, hence index 3 below.
  lists->addPreset(data, "half", true, -1);
  ParamNode node("Kit", 1);  // no bank: no preset choice
  EXPECT_TRUE(bank.selectPreset(3, &node));
  // Preset values are stored on another scale than the parameter shows: 0.5 becomes 50.
  EXPECT_EQ(node.value(0).getValue(), 50);
  EXPECT_EQ(node.peekPresetChoice(), nullptr);
  CmUID notAttributes;
  // An object that is no attribute set is refused, and the value applied before stays.
  EXPECT_FALSE(bank.applyPresetData(&notAttributes, &node));
  EXPECT_EQ(node.value(0).getValue(), 50);
}

TEST_F(BankTest, ACopySharesTheListAndItsSubBanks) {
  PHostPresets bank(lists, nullptr);
  auto* copy = static_cast<PHostPresets*>(bank.clone());
  // The clone points to the same list object instead of duplicating the presets.
  EXPECT_EQ(copy->getPresetList(), lists);
  EXPECT_EQ(copy->getTotalCount(), 9);
  copy->release();
  PPresetBank* added = bank.addSubBank("Third");
  ASSERT_NE(added, nullptr);
  // Asking again for an existing name answers the bank already there, so the list gains one
  // sub-list, not two.
  EXPECT_EQ(bank.addSubBank("Third"), added);
  EXPECT_EQ(lists->getSubListCount(), 3);
  // The new bank is empty and comes last, behind 3 + 2 + 4 presets.
  EXPECT_EQ(added->getOffset(), 9);
}

// Records senders and hints in order of arrival. Senders are kept as plain pointers without a
// reference, so after an object has gone they may be compared but not used.
class Listener : public CmObject {
 public:
  void update(CmObject* changed, int32_t hint) override {
    senders.push_back(changed);
    hints.push_back(hint);
  }
  std::vector<CmObject*> senders;
  std::vector<int32_t> hints;
};

TEST_F(BankTest, DependentsHearOfContentChangesAndOfTheEnd) {
  FDependencies::instance();
  Listener listener;
  auto* bank = new PHostPresets(lists, nullptr);
  auto* preset = new FAttribPreset;
  bank->addDependent(&listener);
  preset->addDependent(&listener);
  // The start and the negative count are kept as given, for dependents to ask from the bank.
  bank->reportContentChange(2, -3);
  EXPECT_EQ(bank->getChangeStart(), 2);
  EXPECT_EQ(bank->getChangeCount(), -3);
  // Both addresses are saved before the releases, in the pointer type the listener records, and
  // serve afterwards just for comparing and as registry keys.
  CmObject* const bankObject = bank;
  CmObject* const presetObject = preset;
  bank->release();
  preset->release();
  EXPECT_EQ(listener.senders, (std::vector<CmObject*>{bankObject, bankObject, presetObject}));
  // Hint 1 is the bank's content change; hint 2 arrives as the bank and then the preset end.
  EXPECT_EQ(listener.hints, (std::vector<int32_t>{1, 2, 2}));
  // The registry keys by address: drop the pairs of the objects gone.
  FDependencies::instance()->removeDependent(bankObject, &listener);
  FDependencies::instance()->removeDependent(presetObject, &listener);
}

}  // namespace host_presets_test

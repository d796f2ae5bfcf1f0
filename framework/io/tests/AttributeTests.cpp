/*
 * Checks the conversion, ownership and sharing rules of attribute sets, their value cells, and the
 * tables keyed by name or by id. Most tests fill a set, read it back through a getter of another
 * type or through a clone, and compare both the answer and the out value, which is preset so that
 * an untouched one shows. Object lifetimes are followed through reference counts and through the
 * static instance counter of Counted, which a test must reset before relying on it. Ownership
 * flags decide who releases an object: one handed over as owned is not released again by the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Attributes.h"

namespace attribute_test {

// Counts live instances; stores its value under "v".
class Counted : public CmObject {
  CM_CLASS(Counted, CmObject)
 public:
  static int live;
  explicit Counted(int v = 0) : value(v) { ++live; }
  // The base is default-constructed on purpose: a copy must start with its own reference count,
  // not take over that of the source.
  Counted(const Counted& other) : CmObject(), value(other.value) { ++live; }
  ~Counted() override { --live; }
  CmObject* clone() const override { return new Counted(*this); }
  bool storeState(FAttributeStore& a) override { return a.setInt("v", value); }
  bool restoreState(FAttributeStore& a) override { return a.getInt32("v", value); }
  int value;
};
int Counted::live = 0;

CM_REGISTER_CLASS(Counted, CmObject, 0);
// Runs while this file's statics are initialised, so before the first test. Statics of one file
// are initialised from top to bottom, which is why this stands below the macro line.
static const bool gCountedRegistered = CmClassRegistry::registerClasses({&Counted::kMetaClass});

TEST(AttributeSet, RegisteredUnderItsNameAndTheArchiveAlias) {
  // Both names create the same class, and the object reports FAttributes whichever was asked for;
  // Attributes is the name used in archives.
  for (const char* name : {"FAttributes", "Attributes"}) {
    CmObject* object = CmClassRegistry::createObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_STREQ(object->getClassName(), "FAttributes");
    object->release();
  }
  EXPECT_STREQ(FAttributes::kMetaClass.getStoredName(), "Attributes");
  FAttributeStore* store = FAttributeStore::create();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->isKindOf("FAttributes"));
  store->release();
}

TEST(AttributeSet, IntegerConversions) {
  FAttributes a;
  a.setFloat("up", 2.9);
  a.setFloat("down", -2.9);
  a.setString("text", "  17abc");
  a.setString("letters", "abc");
  a.setInt("big", 0x1234567890LL);
  a.setInt("minus", -1);
  a.setInt("three", 3);
  a.setInt("zero", 0);
  a.setFloat("nan", std::nan(""));
  Counted* object = new Counted;
  // The true hands the reference from new over to the set, so there is no release here.
  a.setObject("object", object, true);
  struct Case {
    const char* name;
    bool ok;
    int64_t value;
  };
  // Floats are cut toward zero (2.9 gives 2, -2.9 gives -2). Text is read after leading blanks up
  // to the first non-digit, so "  17abc" gives 17 and "abc" succeeds with 0. NaN also succeeds
  // with 0. An object or a missing entry fails and leaves the preset 99 alone.
  const Case cases[] = {{"up", true, 2},         {"down", true, -2},     {"text", true, 17},
                        {"letters", true, 0},    {"big", true, 0x1234567890LL},
                        {"nan", true, 0},        {"object", false, 99},  {"missing", false, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t v = 99;
    EXPECT_EQ(a.getInt64(c.name, v), c.ok);
    EXPECT_EQ(v, c.value);
  }
  int32_t narrow = 0;
  EXPECT_TRUE(a.get("big", narrow));
  EXPECT_EQ(narrow, 0x34567890);  // low bits
  // Narrowing keeps the low byte of -1, so no range error is reported.
  uint8_t byte = 0;
  EXPECT_TRUE(a.get("minus", byte));
  EXPECT_EQ(byte, 0xFF);
  struct BoolCase {
    const char* name;
    bool value;
  };
  // Positive numbers count as true, not non-zero ones: -1 reads as false. Starting b at the
  // opposite value exposes a getter that answers true without writing.
  for (const BoolCase& c : {BoolCase{"minus", false}, BoolCase{"zero", false}, BoolCase{"three", true}}) {
    bool b = !c.value;
    EXPECT_TRUE(a.getBool(c.name, b)) << c.name;
    EXPECT_EQ(b, c.value) << c.name;
  }
  // The form without an out value can't tell a missing entry from a stored zero.
  EXPECT_EQ(a.getInt64("missing"), 0);
}

TEST(AttributeSet, DoubleConversions) {
  FAttributes a;
  a.setInt("int", 3);
  a.setString("digits", " 2.5e1x");
  a.setString("none", "abc");
  a.setFloat("float", 0.25);
  double d = -1;
  EXPECT_TRUE(a.getDouble("int", d));
  EXPECT_EQ(d, 3.0);
  // The number ends at the first character that can't belong to it: " 2.5e1x" is read as 2.5e1,
  // which is 25.
  EXPECT_TRUE(a.getDouble("digits", d));
  EXPECT_EQ(d, 25.0);
  // Text without a number fails here and leaves d alone, while the integer getter accepts the same
  // "abc" as 0.
  d = -1;
  EXPECT_FALSE(a.getDouble("none", d));
  EXPECT_EQ(d, -1);
  float f = 0;
  EXPECT_TRUE(a.getFloat("float", f));
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(a.getDouble("missing"), 0.0);

  // The value cell converts only from text; the set-level getters also convert numbers.
  FAttributeValue value;
  value.setDouble(2.9);
  EXPECT_EQ(value.getInt64(), 0);
  value.setInt64(4);
  EXPECT_EQ(value.getDouble(), 0.0);
  value.setString("12", false);
  EXPECT_EQ(value.getInt64(), 12);
  EXPECT_EQ(value.getDouble(), 12.0);
}

TEST(AttributeSet, SettingAnotherKindKeepsTheEntryInPlace) {
  FAttributes a;
  a.setInt("first", 1);
  a.setInt("x", 2);
  a.setInt("last", 3);
  // Changing the kind reuses the entry, so x stays at index 1 between first and last and the count
  // stays 3.
  a.setString("x", "now text");
  ASSERT_EQ(a.getCount(), 3);
  EXPECT_EQ(a.getTable().indexOf("x"), 1);
  EXPECT_TRUE(a.getTable().at(1)->isString());
  EXPECT_STREQ(a.getStringPointer("x"), "now text");
  // Names are exact.
  a.setInt("name", 5);
  EXPECT_FALSE(a.contains("Name"));
  EXPECT_TRUE(a.contains("name"));
  EXPECT_TRUE(a.remove("name"));
  EXPECT_FALSE(a.remove("name"));
}

TEST(AttributeSet, StringsCopiedOrBorrowed) {
  FAttributes a;
  char text[] = "borrowed";
  a.setString("b", text, false);
  a.setString("c", text, true);
  // Changing the caller's buffer after both calls tells the two apart: the borrowed entry follows
  // the change, the copied one keeps the old letter.
  text[0] = 'B';
  EXPECT_STREQ(a.getStringPointer("b"), "Borrowed");
  EXPECT_STREQ(a.getStringPointer("c"), "borrowed");
  // A null string is stored as an empty one; it doesn't remove the entry as a null object does.
  a.setString("null", static_cast<const char*>(nullptr));
  EXPECT_STREQ(a.getStringPointer("null"), "");
  CmText out("untouched");
  EXPECT_FALSE(a.getString("missing", out));
  EXPECT_STREQ(out.text(), "untouched");
  // A CmString object reads as text.
  a.setObject("object", new CmString("from object"), true);
  EXPECT_TRUE(a.getString("object", out));
  EXPECT_STREQ(out.text(), "from object");
  // For a string, kShared marks a borrowed pointer.
  EXPECT_EQ(a.getTable().find("b")->getFlags(), FAttributeValue::kString | FAttributeValue::kShared);
}

TEST(AttributeSet, ObjectsOwnedOrBare) {
  Counted::live = 0;
  {
    FAttributes a;
    Counted* owned = new Counted(1);
    // A stack object must not be released by the set, so it goes in bare and its count stays 1.
    Counted bare(2);
    a.setObject("owned", owned, true);
    a.setObject("bare", &bare, false);
    EXPECT_EQ(bare.getRefCount(), 1);
    CmObject* got = a.getObject("owned", "Counted");
    ASSERT_EQ(got, owned);
    EXPECT_EQ(owned->getRefCount(), 2);  // one for the caller
    got->release();
    // Asking for a class the object doesn't have gives null and takes no reference, so there is
    // nothing to release.
    EXPECT_EQ(a.getObject("owned", "CmString"), nullptr);
    // A null object counts as success here although no entry is made.
    EXPECT_TRUE(a.setObjectIfAny("none", nullptr, true));
    EXPECT_FALSE(a.contains("none"));
    a.setObject("bare", nullptr, false);  // a null object removes the entry
    EXPECT_FALSE(a.contains("bare"));
    // The two left are owned and bare; both end with the scope, which is why the zero check stands
    // after it.
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(AttributeSet, MembersStoreAndRestoreObjects) {
  FAttributes a;
  Counted source(41);
  // The state of the object goes into a nested set under the given name; restoring feeds that
  // nested set to the target's restoreState.
  ASSERT_TRUE(a.storeObject("member", &source));
  FAttributes* member = a.getMember("member");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->getInt64("v"), 41);
  Counted target;
  EXPECT_TRUE(a.restoreObject("member", &target));
  EXPECT_EQ(target.value, 41);
  EXPECT_FALSE(a.restoreObject("missing", &target));
  CmObject plain;
  // A plain CmObject can't be stored, and the failed attempt leaves no empty member behind.
  EXPECT_FALSE(a.storeObject("plain", &plain));
  EXPECT_FALSE(a.contains("plain"));
}

TEST(AttributeSet, BinaryValuesCopiedOrPointed) {
  FAttributes a;
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(a.setBinary("copy", bytes, 5, true));
  ASSERT_TRUE(a.setBinary("pointer", bytes, 5, false));
  EXPECT_NE(a.getBinaryData("copy"), bytes);
  EXPECT_EQ(a.getBinaryData("pointer"), bytes);
  EXPECT_EQ(a.getBinarySize("copy"), 5);
  uint8_t out[5] = {};
  EXPECT_TRUE(a.copyBinary("copy", out, 5));
  EXPECT_EQ(std::memcmp(out, bytes, 5), 0);
  // Asking for fewer bytes than the entry holds copies a prefix; asking for more is refused.
  EXPECT_TRUE(a.copyBinary("copy", out, 3));
  EXPECT_FALSE(a.copyBinary("copy", out, 6));  // more than the entry holds
  a.setInt("number", 3);
  // An entry of another kind reads as size 0 and a null pointer, just like no data.
  EXPECT_EQ(a.getBinarySize("number"), 0);
  EXPECT_EQ(a.getBinaryData("number"), nullptr);
  EXPECT_FALSE(a.copyBinary("missing", out, 1));
}

TEST(AttributeSet, StoreStateSharesTheEntries) {
  FAttributes a, b;
  b.setInt("old", 1);
  // After this both sets work on one array of entries, so a change through either shows in the
  // other.
  ASSERT_TRUE(a.storeState(b));
  EXPECT_FALSE(b.contains("old"));  // b gave up its own entries
  a.setInt("new", 7);
  EXPECT_EQ(b.getInt64("new"), 7);
  b.setString("back", "seen");
  EXPECT_STREQ(a.getStringPointer("back"), "seen");
  FAttributes c;
  c.setInt("own", 3);
  // Now a takes up the entries of c and lets go of the array it shared with b.
  ASSERT_TRUE(a.restoreState(c));
  EXPECT_EQ(a.getInt64("own"), 3);
  EXPECT_FALSE(a.contains("new"));
  EXPECT_TRUE(b.contains("new"));  // b keeps the array a gave up
}

TEST(AttributeSet, CloneLeavesOutNotCopiedEntriesAndClonesOwnedObjects) {
  Counted::live = 0;
  {
    FAttributes a;
    a.getTable().setInt("kept", 1);
    a.getTable().setInt("private", 2, 2);  // persistence bit 1: not copied
    Counted* owned = new Counted(5);
    Counted* shared = new Counted(6);
    a.setObject("owned", owned, true);
    a.getTable().setObject("shared", shared, kAttrShared);
    // The set took its own reference with kAttrShared, so the test gives up the one from new and
    // the set's is the last.
    shared->release();
    auto* copy = static_cast<FAttributes*>(a.clone());
    EXPECT_TRUE(copy->contains("kept"));
    EXPECT_FALSE(copy->contains("private"));
    CmObject* copiedOwned = copy->getObject("owned", nullptr);
    EXPECT_NE(copiedOwned, owned);
    EXPECT_EQ(static_cast<Counted*>(copiedOwned)->value, 5);
    copiedOwned->release();
    CmObject* copiedShared = copy->getObject("shared", nullptr);
    EXPECT_EQ(copiedShared, shared);
    copiedShared->release();
    // One reference belongs to the original set and one to the copy; the one from getObject was
    // just released.
    EXPECT_EQ(shared->getRefCount(), 2);
    // The three are owned, its clone, and shared, which was not cloned. Releasing the copy
    // destroys the clone and leaves two.
    EXPECT_EQ(Counted::live, 3);
    copy->release();
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(AttributeValue, FlagsKeepPersistenceBitsAcrossChanges) {
  // The 3 sets both persistence bits, bit 0 for not archived and bit 1 for not copied.
  FStringIDAttribute entry("x", 3);
  EXPECT_EQ(entry.getFlags(), FAttributeValue::kNotArchived | FAttributeValue::kNotCopied);
  entry.setInt64(1);
  EXPECT_EQ(entry.getKind(), FAttributeValue::kInt);
  entry.setString("t", false);
  EXPECT_EQ(entry.getFlags() & FAttributeValue::kKeptMask, FAttributeValue::kKeptMask);
  Counted* object = new Counted;
  entry.setObject(object, FAttributeValue::kShared);
  EXPECT_EQ(object->getRefCount(), 2);
  // Detaching empties the entry without lowering the count, which stays 2, but the entry keeps its
  // object kind. The release below brings it back to 1.
  EXPECT_EQ(entry.detachObject(), object);  // the reference stays with the caller
  EXPECT_EQ(entry.getObject(), nullptr);
  EXPECT_EQ(entry.getKind(), FAttributeValue::kObject);
  object->release();
  entry.setInterface(object, FAttributeValue::kShared);
  EXPECT_EQ(entry.getObject(), object);  // through its CmObject form
  EXPECT_TRUE(entry.getFlags() & FAttributeValue::kNotArchived);
  // Storing another kind drops the shared reference of setInterface, so the count goes from 2 to
  // 1.
  entry.setPointer(&entry);
  EXPECT_EQ(object->getRefCount(), 1);
  EXPECT_EQ(entry.getPointer(), &entry);
  object->release();
  // As a signed number 0xFFFFFFF0 would be -16 and sort before 5.
  FIntIDAttribute a(5), b(0xFFFFFFF0u);
  EXPECT_LT(a.compare(&b), 0);  // unsigned order
}

TEST(AttributeTable, IdTableKeepsIdsSorted) {
  FAttributeIDTable table;
  // Added out of order, with one id that would be negative if signed; the table order must be 10,
  // 20, 30, 0x80000000.
  const uint32_t ids[] = {30, 0x80000000u, 10, 20};
  for (uint32_t id : ids) table.setInt(id, int64_t(id));
  ASSERT_EQ(table.getCount(), 4);
  EXPECT_EQ(table.at(0)->getId(), 10u);
  EXPECT_EQ(table.at(3)->getId(), 0x80000000u);
  EXPECT_EQ(table.find(20)->getInt64(), 20);
  EXPECT_EQ(table.indexOf(99), -1);
  table.setString(20, "twenty", false);
  EXPECT_EQ(table.getCount(), 4);
  EXPECT_TRUE(table.remove(30));
  EXPECT_FALSE(table.contains(30));
}

TEST(AttributeSet, AdditionalAttributesRoundTrip) {
  FAttributeTable source;
  source.setInt("n", 4);
  source.setFloat("f", 1.5);
  source.setString("s", "text", false);
  source.setInt("hidden", 9, 1);  // not archived
  Counted object(3);
  source.setObject("o", &object, kAttrBare);
  FAttributes a;
  ASSERT_TRUE(a.storeAdditionalAttributes(source));
  FAttributes* member = a.getMember("Additional Attributes");
  ASSERT_NE(member, nullptr);
  // Five entries went in and hidden was left out. The nested set borrows its strings, so source
  // must live as long as they are read.
  EXPECT_EQ(member->getCount(), 4);
  EXPECT_FALSE(member->contains("hidden"));
  EXPECT_EQ(member->getStringPointer("s"), source.find("s")->getString());  // borrowed

  FAttributeTable target;
  target.setInt("n", 100);
  // A null name means the default one, "Additional Attributes". The true fills in missing entries
  // and keeps existing ones, so n stays 100.
  ASSERT_TRUE(a.restoreAdditionalAttributes(target, nullptr, true));
  EXPECT_EQ(target.find("n")->getInt64(), 100);  // only missing ones
  EXPECT_EQ(target.find("f")->getDouble(), 1.5);
  EXPECT_STREQ(target.find("s")->getString(), "text");
  EXPECT_NE(target.find("s")->getString(), source.find("s")->getString());  // copied
  EXPECT_EQ(target.getObject("o"), &object);
  EXPECT_EQ(object.getRefCount(), 2);  // the target holds a reference
  target.remove("o");
  EXPECT_FALSE(a.restoreAdditionalAttributes(target, "Nope"));
}

TEST(AttributeSet, AdditionalIdAttributesAreNamedByTheirBytes) {
  FAttributeIDTable source;
  // The bytes of the id, lowest first, are 0x61, 0x62, 0x63 and 0x64, which spell "abcd";
  // restoring turns the name back into the id.
  source.setInt(0x64636261u, 12);
  FAttributes a;
  ASSERT_TRUE(a.storeAdditionalIDAttributes(source, "ids"));
  FAttributes* member = a.getMember("ids");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->getInt64("abcd"), 12);
  FAttributeIDTable target;
  ASSERT_TRUE(a.restoreAdditionalIDAttributes(target, "ids"));
  ASSERT_NE(target.find(0x64636261u), nullptr);
  EXPECT_EQ(target.find(0x64636261u)->getInt64(), 12);
}

TEST(AttributeSet, PathSearchThroughMembersAndSubLists) {
  FAttributes root;
  auto* a = new FAttributes;
  auto* b = new FAttributes;
  b->setInt("depth", 2);
  a->setObject("B", b, true);
  root.setObject("A", a, true);
  EXPECT_EQ(root.findMemberByPath("A|B"), b);
  EXPECT_EQ(root.findMemberByPath("A"), a);
  EXPECT_EQ(root.findMemberByPath("B"), b);  // found by searching members too
  EXPECT_EQ(root.findMemberByPath("C"), nullptr);
  FVariantValue value;
  // The last part of the path names a value, the parts before it the nested sets that lead there.
  EXPECT_TRUE(root.getValueByPath("A|B|depth", value));
  EXPECT_EQ(value.getFlags(), FVariantValue::kInt);
  EXPECT_EQ(value.getInt(), 2);

  auto* listed = new FAttributes;
  listed->setString("label", "in list");
  root.appendAttributes("items", listed);
  FVariantValue text;
  // The label lies in a set inside the list "items", so a name with no path is also looked for in
  // listed sets.
  EXPECT_TRUE(root.getValueByPath("label", text));
  EXPECT_STREQ(text.getText(), "in list");
  FVariantValue none;
  EXPECT_FALSE(root.getValueByPath("absent", none));
}

}  // namespace attribute_test

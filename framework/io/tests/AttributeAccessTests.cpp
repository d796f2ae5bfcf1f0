/*
 * Checks two ways into named attributes: an accessor that moves values in and out of a set through
 * variants, and a table access object that holds a table or points at a given one. Much of the
 * checking is about who owns a reference, so tests compare counts around a call and follow the
 * kOwned flag of the variant. Foreign stands for an interface from outside the framework, which
 * gets wrapped before it is stored. List reads move a cursor that starts over after the end, and
 * some tests make two passes to show that the first left the stored items whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/DelegatingUnknown.h"
#include "framework/base/String.h"
#include "framework/io/AttributeTableAccess.h"
#include "framework/io/Attributes.h"

namespace attribute_access_test {

// A foreign interface: not a framework object.
class Foreign : public FUnknown {
 public:
  // Answering to kIUnknownId alone keeps it from passing as a framework object. A granted query
  // adds a reference, and a refused one clears the pointer.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == kIUnknownId) {
      addRefThunk();
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  // Counting never deletes, so the object can live on the stack; count starts at 1 for the test
  // itself.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++count); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--count); }
  int count = 1;
};

// The pointer returned carries the reference added by the query, and the caller has to release it.
// EXPECT is used because ASSERT needs a function returning void.
FAttributeInterface* accessorOf(FAttributes& set) {
  void* object = nullptr;
  EXPECT_EQ(set.queryInterface(FAttributeInterface::kInterfaceId, &object), kResultOk);
  return static_cast<FAttributeInterface*>(object);
}

TEST(AttributeAccessor, SetsAndGetsValuesByVariant) {
  auto* set = new FAttributes;
  FAttributeInterface* access = accessorOf(*set);
  EXPECT_EQ(set->getRefCount(), 2);
  FVariantValue v;
  v.setInt(-7);
  EXPECT_EQ(access->set("i", &v), kResultOk);
  v.setFloat(2.5);
  EXPECT_EQ(access->set("f", &v), kResultOk);
  v.setText("abc", true);
  EXPECT_EQ(access->set("t", &v), kResultOk);
  v.clear();
  EXPECT_EQ(access->set("none", &v), kResultFalse);
  v.setInterface(nullptr, false);
  EXPECT_EQ(access->set("none", &v), kResultFalse);

  FVariantValue out;
  ASSERT_EQ(access->get("i", &out), kResultOk);
  EXPECT_EQ(out.getFlags(), FVariantValue::kInt);
  EXPECT_EQ(out.getInt(), -7);
  ASSERT_EQ(access->get("f", &out), kResultOk);
  EXPECT_EQ(out.getFloat(), 2.5);
  ASSERT_EQ(access->get("t", &out), kResultOk);
  EXPECT_STREQ(out.getText(), "abc");
  EXPECT_EQ(out.getText(), set->getStringPointer("t")) << "points at the entry, not owned";
  EXPECT_EQ(access->get("missing", &out), kResultFalse);

  // Another id on the accessor reaches the set.
  void* object = nullptr;
  ASSERT_EQ(access->queryInterface(FUID(), &object), kResultOk);
  EXPECT_EQ(object, static_cast<CmObject*>(set));
  out.clear();
  access->releaseThunk();
  EXPECT_EQ(set->getRefCount(), 1);
  set->release();
}

TEST(AttributeAccessor, SetTakesOverAnOwnedObjectAndWrapsForeignInterfaces) {
  FAttributes set;
  FAttributeInterface* access = set.getAccessor();
  auto* text = new CmString("x");
  {
    FVariantValue v;
    v.setInterface(text, true);  // two references now
    ASSERT_EQ(access->set("o", &v), kResultOk);
    // set moved the variant's reference into the entry and cleared the flag. Left on, the variant
    // would release at the closing brace, the count would fall to 1, and the entry would hold a
    // pointer without a reference.
    EXPECT_FALSE(v.getFlags() & FVariantValue::kOwned);
    EXPECT_EQ(v.getInterface(), text);
  }
  EXPECT_EQ(text->getRefCount(), 2) << "the caller's and the set's";
  FVariantValue out;
  ASSERT_EQ(access->get("o", &out), kResultOk);
  EXPECT_EQ(out.getInterface(), text);
  EXPECT_FALSE(out.getFlags() & FVariantValue::kOwned);
  out.clear();

  Foreign foreign;
  FVariantValue v;
  v.setInterface(&foreign, false);
  ASSERT_EQ(access->set("foreign", &v), kResultOk);
  CmObject* wrapper = set.getTable().getObject("foreign", "CmDelegatingUnknown");
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(static_cast<CmDelegatingUnknown*>(wrapper)->getTarget(), &foreign);
  EXPECT_EQ(foreign.count, 2);
  EXPECT_EQ(access->queue("list", &v), kResultFalse) << "foreign interfaces are not queued";
  // Needed before the test ends: foreign is declared after the set and dies first, so a wrapper
  // left in the set would release a dead object.
  set.remove("foreign");
  EXPECT_EQ(foreign.count, 1);
  set.remove("o");
  text->release();
}

TEST(AttributeAccessor, QueuesAndUnqueuesEveryListKind) {
  FAttributes set;
  FAttributeInterface* access = set.getAccessor();
  FVariantValue v;
  for (int i = 1; i <= 3; ++i) {
    v.setInt(i * 10);
    ASSERT_EQ(access->queue("ints", &v), kResultOk);
  }
  EXPECT_EQ(access->getQueueItemCount("ints"), 3);
  EXPECT_EQ(access->getQueueItemCount("missing"), 0);
  std::vector<int64_t> seen;
  while (access->unqueue("ints", &v) == kResultOk) seen.push_back(v.getInt());
  EXPECT_EQ(seen, (std::vector<int64_t>{10, 20, 30}));
  ASSERT_EQ(access->unqueue("ints", &v), kResultOk) << "back at the start after the end";
  EXPECT_EQ(v.getInt(), 10);
  EXPECT_EQ(access->resetQueue("ints"), kResultOk);
  EXPECT_EQ(access->resetQueue("missing"), kResultFalse);
  EXPECT_EQ(access->unqueue("missing", &v), kResultFalse);

  v.setFloat(0.25);
  access->queue("floats", &v);
  ASSERT_EQ(access->unqueue("floats", &v), kResultOk);
  EXPECT_EQ(v.getFloat(), 0.25);
  v.setText("one", true);
  access->queue("texts", &v);
  ASSERT_EQ(access->unqueue("texts", &v), kResultOk);
  EXPECT_STREQ(v.getText(), "one");
  EXPECT_FALSE(v.getFlags() & FVariantValue::kOwned);

  // A sub-list hands out owned interfaces; releasing them leaves the list's set alive.
  auto* member = new FAttributes;
  member->setInt("n", 5);
  v.setInterface(member, true);
  // The references balance to one: new gives the first, the variant adds a second, and after the
  // clear and release below the list's is left.
  ASSERT_EQ(access->queue("subs", &v), kResultOk);
  v.clear();
  member->release();
  for (int round = 0; round < 2; ++round) {
    FVariantValue item;
    ASSERT_EQ(access->unqueue("subs", &item), kResultOk);
    EXPECT_TRUE(item.getFlags() & FVariantValue::kOwned);
    FVariantValue n;
    // A sub-set comes out as its accessor interface, which is what makes this cast valid.
    ASSERT_EQ(static_cast<FAttributeInterface*>(item.getInterface())->get("n", &n), kResultOk);
    EXPECT_EQ(n.getInt(), 5);
    item.clear();
    EXPECT_EQ(access->unqueue("subs", &item), kResultFalse);
  }
  EXPECT_EQ(member->getRefCount(), 1);

  // A string object in an object list comes out as a copy; the stored one stays intact.
  auto* text = new CmString("kept");
  set.appendObject("objects", text, true);
  auto* other = new FAttrBuffer;
  set.appendObject("objects", other, true);
  // The variant frees the text it owns. Were that the stored text, the second pass would read
  // freed memory, so a copy must come out.
  for (int round = 0; round < 2; ++round) {
    FVariantValue item;
    ASSERT_EQ(access->unqueue("objects", &item), kResultOk);
    EXPECT_TRUE(item.getFlags() & FVariantValue::kOwned);
    EXPECT_STREQ(item.getText(), "kept");
    EXPECT_NE(item.getText(), text->getText().text());
    ASSERT_EQ(access->unqueue("objects", &item), kResultOk);
    EXPECT_EQ(item.getInterface(), static_cast<CmObject*>(other));
    EXPECT_EQ(access->unqueue("objects", &item), kResultFalse);
  }
  EXPECT_STREQ(text->getText().text(), "kept");
  EXPECT_EQ(other->getRefCount(), 1);
}

TEST(AttributeAccessor, BinaryData) {
  FAttributes set;
  FAttributeInterface* access = set.getAccessor();
  const char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(access->setBinary("b", bytes, 4, true), kResultOk);
  EXPECT_EQ(access->getBinarySize("b"), 4);
  EXPECT_EQ(access->getBinarySize("missing"), 0);
  // One byte larger than the data, so that the request for 5 bytes stays inside the array whatever
  // the call does; it has to fail, not copy the 4 it has.
  char out[5] = {};
  EXPECT_EQ(access->getBinaryData("b", out, 4), kResultOk);
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
  EXPECT_EQ(access->getBinaryData("b", out, 5), kResultFalse);
}

// Lives on the stack, so its reference counts are fixed and nothing deletes it. The calls are
// joined into one string, which checks names, values and order together.
struct Visitor : FAttributeVisitorInterface {
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  void FW_COMCALL visitInt(const char* name, int64_t value) override {
    seen += std::string(name) + "=" + std::to_string(value) + ";";
  }
  void FW_COMCALL visitFloat(const char* name, double value) override {
    seen += std::string(name) + "=" + std::to_string(value) + ";";
  }
  void FW_COMCALL visitString(const char* name, const char* text) override {
    seen += std::string(name) + "=" + text + ";";
  }
  std::string seen;
};

TEST(AttributeTableAccess, TypedValuesBinaryObjectsAndEnumeration) {
  auto* access = new FAttributeTableAccess;
  EXPECT_TRUE(access->isEmpty());
  access->setString("digits", "42");
  access->setFloat("half", 0.5);
  access->setInt("n", 3);
  EXPECT_EQ(access->getIntValue("digits"), 42);
  EXPECT_EQ(access->getIntValue("half"), 0);
  EXPECT_EQ(access->getIntValue("missing"), 0);
  EXPECT_EQ(access->getFloatValue("half"), 0.5);
  int64_t n = 0;
  // getIntValue gives 0 for a missing name; the result of getInt is what tells that from a stored
  // 0.
  EXPECT_FALSE(access->getInt("missing", &n));
  EXPECT_TRUE(access->getInt("n", &n));
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(access->getString("digits"), "42");
  EXPECT_EQ(access->getString("missing"), nullptr);

  const uint8_t bytes[3] = {9, 8, 7};
  EXPECT_FALSE(access->setBinary("b", bytes, 0));
  EXPECT_FALSE(access->setBinary("b", nullptr, 3));
  ASSERT_TRUE(access->setBinary("b", bytes, 3));
  // The second argument is the size the caller needs: 3 of 3 bytes is granted, 4 is not.
  EXPECT_NE(access->getBinaryPointer("b", 3), nullptr);
  EXPECT_EQ(access->getBinaryPointer("b", 4), nullptr);
  const void* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(access->getBinary("b", &data, &size));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
  EXPECT_FALSE(access->getBinary("n", &data, &size));

  Foreign foreign;
  ASSERT_TRUE(access->setObject("foreign", &foreign));
  EXPECT_TRUE(access->getObject("foreign")->isKindOf("CmDelegatingUnknown"));
  CmString kept("k");
  // A framework object is stored without a wrapper or a reference, so it must outlive the entry;
  // kept does, as the access object is released before the test returns.
  ASSERT_TRUE(access->setObject("bare", &kept));
  EXPECT_EQ(access->getObject("bare"), &kept);
  EXPECT_EQ(kept.getRefCount(), 1) << "stored as a bare pointer";

  Visitor visitor;
  access->enumerate(&visitor);
  // b, foreign and bare are absent, since the visitor has no method for bytes or objects.
  EXPECT_EQ(visitor.seen, "digits=42;half=0.500000;n=3;");
  EXPECT_TRUE(access->remove("foreign"));
  EXPECT_EQ(foreign.count, 1);
  EXPECT_FALSE(access->contains("foreign"));

  void* object = nullptr;
  EXPECT_EQ(access->queryInterface(FAttributeTableInterface::kSecondClassId, &object), kResultOk);
  EXPECT_EQ(object, static_cast<FAttributeTableInterface*>(access));
  access->releaseThunk();
  EXPECT_NE(access->queryInterface(FUID(), &object), kResultOk) << "not a framework object";
  access->releaseThunk();
}

TEST(AttributeTableAccess, OverAnExistingTableOnlyPointsAtIt) {
  FAttributeTable table;
  table.setInt("x", 1);
  auto* access = new FAttributeTableAccess(&table);
  EXPECT_FALSE(access->isEmpty());
  access->setInt("y", 2);
  // Ends the access object but not the table, which belongs to this function; the count of 2 is x
  // plus the y written through it.
  access->releaseThunk();
  EXPECT_EQ(table.getCount(), 2);
}

}  // namespace attribute_access_test

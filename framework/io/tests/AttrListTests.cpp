/*
 * Exercises the lists kept in an attribute set and the step that turns live objects into stored
 * state and back. Node is the probe: its static counters tell how often state was written and how
 * many instances live, and its bare link lets two nodes form a circle. Items are appended under a
 * name and read through a cursor that moves as they are read, so the order of calls matters. The
 * archiving round trips call archiveObjects, drop the live objects and then read, which shows that
 * the set no longer depends on them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace attr_list_test {

// Counts how often it is stored and made; keeps a bare link to another node.
class Node : public CmObject {
  CM_CLASS(Node, CmObject)
 public:
  static int stored;
  static int live;
  Node() { ++live; }
  ~Node() override { --live; }
  CmObject* clone() const override { return new Node; }
  bool storeState(FAttributeStore& a) override {
    ++stored;
    a.setInt("value", value);
    if (link) a.setObject("link", link, false);
    return true;
  }
  bool restoreState(FAttributeStore& a) override {
    a.getInt32("value", value);
    // The reference gained here is given back at once, so that two nodes linked in a circle do not
    // keep each other alive.
    link = a.getObject("link", "Node");
    if (link) link->release();  // kept alive by the set's placeholder
    return true;
  }
  int32_t value = 0;
  CmObject* link = nullptr;
};
int Node::stored = 0;
int Node::live = 0;

CM_REGISTER_CLASS(Node, CmObject, 0);
// Runs while statics are set up, before a test starts. Archived state carries the class name, and
// the registry is what leads from "Node" back to a new instance.
static const bool gNodeRegistered = CmClassRegistry::registerClasses({&Node::kMetaClass});

TEST(AttrList, CursorWrapsAfterAFullPass) {
  FAttributes a;
  for (int64_t v : {10, 20, 30}) ASSERT_TRUE(a.appendInt("ints", v));
  EXPECT_EQ(a.getListCount("ints"), 3);
  int64_t v = 0;
  for (int64_t want : {10, 20, 30}) {
    ASSERT_TRUE(a.nextInt64("ints", v));
    EXPECT_EQ(v, want);
  }
  // It is this failed read that rewinds the cursor, so a loop that runs until false leaves the
  // list ready for another pass.
  EXPECT_FALSE(a.nextInt64("ints", v));
  ASSERT_TRUE(a.nextInt64("ints", v));  // starts again at the first
  EXPECT_EQ(v, 10);
  // The cursor stands at 20 by now; without the reset the narrow read below would give 20 instead
  // of 10.
  EXPECT_TRUE(a.resetList("ints"));
  int16_t narrow = 0;
  ASSERT_TRUE(a.nextInt16("ints", narrow));
  EXPECT_EQ(narrow, 10);
  EXPECT_FALSE(a.resetList("missing"));

  a.setInt("scalar", 1);
  EXPECT_FALSE(a.nextInt64("scalar", v));  // not a list of that kind
  double d = 0;
  EXPECT_FALSE(a.nextFloat("ints", d));
  ASSERT_TRUE(a.appendFloat("floats", 0.5));
  ASSERT_TRUE(a.nextFloat("floats", d));
  EXPECT_EQ(d, 0.5);
}

TEST(AttrList, StringListOwnershipIsFixedByTheFirstAppend) {
  FAttributes a;
  char text[] = "borrowed";
  ASSERT_TRUE(a.appendString("b", text, false));
  EXPECT_FALSE(a.appendString("b", "copy", true));  // the list was made borrowing
  EXPECT_EQ(a.getListCount("b"), 1);
  EXPECT_FALSE(a.appendString("b", nullptr, false));
  CmText out;
  ASSERT_TRUE(a.nextString("b", out));
  EXPECT_STREQ(out.text(), "borrowed");

  ASSERT_TRUE(a.appendString("owned", "one", true));
  ASSERT_TRUE(a.appendString("owned", "two", true));
  // The copy is released before the first list is read again; had they shared characters, that
  // read would touch freed memory.
  auto* copy = static_cast<FAttributes*>(a.clone());
  auto* original = static_cast<FStringList*>(a.getTable().getObject("owned"));
  auto* cloned = static_cast<FStringList*>(copy->getTable().getObject("owned"));
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, original);
  EXPECT_NE(cloned->at(0), original->at(0));  // independent copies
  EXPECT_STREQ(cloned->at(1), "two");
  copy->release();  // each list frees its own strings once
  EXPECT_STREQ(original->at(0), "one");
}

TEST(AttrList, ObjectListOwnershipMustMatch) {
  Node::live = 0;
  {
    // Locals die in reverse order, so bare is gone before the set; a borrowing list must not touch
    // its items when it is torn down.
    FAttributes a;
    Node bare;
    ASSERT_TRUE(a.appendObject("nodes", &bare, false));
    Node* owned = new Node;
    EXPECT_FALSE(a.appendObject("nodes", owned, true));
    owned->release();  // refused: the caller keeps its reference
    CmObject* got = a.nextObject("nodes", "Node");
    EXPECT_EQ(got, &bare);
    got->release();
    EXPECT_EQ(a.nextObject("nodes", nullptr), nullptr);  // end
    // The call above met the end and rewound, so this one does reach bare and fails on the class
    // name alone.
    EXPECT_EQ(a.nextObject("nodes", "CmString"), nullptr);  // wrong class
    EXPECT_EQ(bare.getRefCount(), 1);
  }
  EXPECT_EQ(Node::live, 0);
}

TEST(AttrList, StoredObjectsRoundTripThroughSubLists) {
  FAttributes a;
  Node first, second;
  first.value = 1;
  second.value = 2;
  ASSERT_TRUE(a.appendStoredObject("nodes", &first, false));
  ASSERT_TRUE(a.appendStoredObject("nodes", &second, true));
  EXPECT_EQ(a.getListCount("nodes"), 2);
  Node back;
  ASSERT_TRUE(a.restoreNextObject("nodes", &back));
  EXPECT_EQ(back.value, 1);
  ASSERT_TRUE(a.restoreNextObject("nodes", &back));
  EXPECT_EQ(back.value, 2);
  EXPECT_FALSE(a.restoreNextObject("nodes", &back));
  // Restoring and reading sub-lists share one cursor, and the failed third restore rewound it, so
  // this gives the first state again.
  FAttributes* sub = a.nextAttributes("nodes");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->getInt64("value"), 1);
  sub->release();
}

TEST(AttrList, ResetCursorsReachesNestedLists) {
  FAttributes a;
  a.appendInt("top", 1);
  a.appendInt("top", 2);
  auto* member = new FAttributes;
  member->appendInt("inner", 5);
  member->appendInt("inner", 6);
  a.setObject("member", member, true);
  auto* listed = new FAttributes;
  listed->appendFloat("deep", 1.0);
  listed->appendFloat("deep", 2.0);
  a.appendAttributes("subs", listed);
  int64_t v = 0;
  double d = 0;
  // Each list is moved off its first item. A missed reset would then show as 2, 6 and 2.0, or as
  // null for "subs", which has a single item.
  a.nextInt64("top", v);
  member->nextInt64("inner", v);
  listed->nextFloat("deep", d);
  FAttributes* sub = a.nextAttributes("subs");
  sub->release();
  a.resetCursors();
  ASSERT_TRUE(a.nextInt64("top", v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(member->nextInt64("inner", v));
  EXPECT_EQ(v, 5);
  ASSERT_TRUE(listed->nextFloat("deep", d));
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(a.nextAttributes("subs"), listed);
  listed->release();
}

TEST(XmlPlaceholder, UnknownClassGivesNullAndDropsTheState) {
  auto* state = new FAttributes;
  FXmlInstance instance(7, "NoSuchClass", CmRef<FAttributes>::adopt(state));
  EXPECT_EQ(instance.getStoredState(), state);
  EXPECT_EQ(instance.getObject(), nullptr);
  EXPECT_EQ(instance.getStoredState(), nullptr);
  EXPECT_EQ(instance.getObject(), nullptr);

  FXmlReference a(0x100000007LL), b(7);
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compare(&b), 0);  // ordering looks at the low word only
  // The hash uses the whole id: shifted right by four it is 268435456, and the remainder by 50 is
  // 6. The low word alone would give 0.
  EXPECT_EQ(a.hashCode(50), int((uint64_t(0x100000007LL) >> 4) % 50));
}

TEST(ArchiveObjects, SharedObjectIsArchivedOnceAndReadBackAsOne) {
  Node::stored = 0;
  Node::live = 0;
  Node* shared = new Node;
  shared->value = 77;
  FAttributes set;
  set.setObject("first", shared, false);
  set.setObject("second", shared, false);
  ASSERT_TRUE(set.archiveObjects());
  EXPECT_EQ(Node::stored, 1);  // its state is written once
  shared->release();           // the live object is not needed any more

  CmObject* first = set.getTable().getObject("first");
  CmObject* second = set.getTable().getObject("second");
  ASSERT_TRUE(first && first->isKindOf("FXmlInstance"));
  ASSERT_TRUE(second && second->isKindOf("FXmlReference"));
  auto* instance = static_cast<FXmlInstance*>(first);
  EXPECT_EQ(instance->getId(), static_cast<FXmlObject*>(second)->getId());
  EXPECT_STREQ(instance->getObjectClassName().text(), "Node");
  ASSERT_NE(set.getStoredState("first"), nullptr);
  EXPECT_EQ(set.getStoredState("first")->getInt64("value"), 77);

  CmObject* a = set.getObject("first", "Node");
  CmObject* b = set.getObject("second", "Node");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);  // one object
  EXPECT_EQ(static_cast<Node*>(a)->value, 77);
  // The first node died at the release above, so this one was rebuilt; a count of 2 would mean the
  // reference had made its own.
  EXPECT_EQ(Node::live, 1);
  a->release();
  b->release();
}

TEST(ArchiveObjects, ListsCyclesBuffersAndBorrowedStrings) {
  Node::live = 0;
  {
    Node* x = new Node;
    Node* y = new Node;
    x->value = 1;
    y->value = 2;
    x->link = y;
    y->link = x;  // a cycle ends in a reference, not in endless recursion
    FAttributes set;
    set.appendObject("nodes", x, false);
    set.appendObject("nodes", y, false);
    char text[] = "borrowed";
    set.setString("text", text, false);
    uint8_t bytes[3] = {9, 8, 7};
    set.setBinary("bytes", bytes, 3, false);
    ASSERT_TRUE(set.archiveObjects());
    x->release();
    y->release();
    EXPECT_EQ(Node::live, 0);
    // Spoiling the sources proves that archiving copied them; a set still pointing here would read
    // "Xorrowed" and 0.
    text[0] = 'X';
    bytes[0] = 0;
    EXPECT_STREQ(set.getStringPointer("text"), "borrowed");
    CmObject* stream = set.getTable().getObject("bytes");
    ASSERT_TRUE(stream && stream->isKindOf("FMemoryStream"));
    EXPECT_EQ(static_cast<const uint8_t*>(set.getBinaryData("bytes"))[0], 9);

    // Restoring x2 asks for its link, and that node asks for x2 in turn while x2 is unfinished, so
    // the reference must hand out the node in progress instead of making another.
    auto* x2 = static_cast<Node*>(set.nextObject("nodes", "Node"));
    auto* y2 = static_cast<Node*>(set.nextObject("nodes", "Node"));
    ASSERT_TRUE(x2 && y2);
    EXPECT_EQ(x2->value, 1);
    EXPECT_EQ(y2->value, 2);
    EXPECT_EQ(x2->link, y2);
    EXPECT_EQ(y2->link, x2);
    x2->release();
    y2->release();
  }
  // The set's placeholders held the nodes too, so they die with the set; the bare links add no
  // count that could keep the circle alive.
  EXPECT_EQ(Node::live, 0);
}

TEST(ArchiveObjects, ObjectThatRefusesFailsTheCall) {
  FAttributes set;
  CmObject plain;  // CmObject's storeState refuses
  set.setObject("plain", &plain, false);
  EXPECT_FALSE(set.archiveObjects());
}

}  // namespace attr_list_test

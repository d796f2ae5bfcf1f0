#include <gtest/gtest.h>

#include <string>

#include "framework/base/Text.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Geometry.h"
#include "framework/views/tests/StreamArchive.h"
#include "framework/views/tests/ValueFixtures.h"
#include "framework/views/values/CommandValue.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/values/ValueList.h"

namespace value_list_test {

using namespace value_fixtures;

// A controller's list: a switch, an int, a float, a text and a list of texts.
void fill(UValueList& list, CmObject* target) {
  // The order of these calls sets the index, which is one below the tag: "Channels" is at(1) with
  // tag 2. The tests rely on both, and on this order when a load stops half-way. The target may be
  // null.
  list.addValue(target, 1, "Loop");
  list.addIntValue(0, 16, target, 2, "Channels");
  list.addFloatValue(20, 300, target, 3, "Tempo");
  list.addStringValue(target, 4, "Name");
  UValue* choice = list.addStringListValue(target, 5, "Port");
  // The list hands back the base type and the new value has no entries yet, so the cast is needed
  // to add them.
  auto* ports = static_cast<UStringListValue*>(choice);
  ports->addString("In A");
  ports->addString("In B");
}

TEST(UValueList, RoundTripsThroughTheDefaultsStore) {
  TargetLog controller;
  UValueList list;
  fill(list, &controller);
  list.writeByName("Loop", 1);
  list.writeByName("Channels", 6);
  list.setFloatByName("Tempo", 133.5f);
  list.setStringByName("Name", "Groove");
  // Selects the second entry, which must come back as the text "In B".
  list.writeByName("Port", 1);

  auto* pool = new FDefaultPool;
  // A new pool has no groups, so the last argument has to let the group be created; after
  // reloading, false just finds it.
  FDefaults* group = pool->getGroup("Setup", 0, true);
  ASSERT_TRUE(list.saveAllToDefaults(*group));
  // The pool's file form, written and read back as the "Defaults" file is.
  FMemoryStream file;
  {
    FAttributes stored;
    ASSERT_TRUE(pool->storeState(stored));
    ASSERT_TRUE(FAttributeArchive(&file, true).writeDocument("Defaults", stored));
  }
  // A count of 0 shows that the first pool is gone, so what is read below comes from the file
  // form.
  EXPECT_EQ(pool->release(), 0);
  file.rewind();
  FAttributes stored;
  ASSERT_TRUE(FAttributeArchive(&file, false).readRoot("Defaults", stored));
  auto* reloaded = new FDefaultPool;
  ASSERT_TRUE(reloaded->restoreState(stored));
  FDefaults* back = reloaded->getGroup("Setup", 0, false);
  ASSERT_NE(back, nullptr);
  TargetLog other;
  UValueList fresh;
  // Loading fills values that already exist, so the new list first needs the same names and types.
  fill(fresh, &other);
  EXPECT_TRUE(fresh.loadAllFromDefaults(*back));
  EXPECT_EQ(fresh.getIntByName("Loop"), 1);
  EXPECT_EQ(fresh.getIntByName("Channels"), 6);
  EXPECT_EQ(fresh.getFloatByName("Tempo"), 133.5f);
  CmText text;
  fresh.getTextByName("Name", text);
  EXPECT_STREQ(text.text(), "Groove");
  fresh.getTextByTag(5, text);
  EXPECT_STREQ(text.text(), "In B");
  EXPECT_EQ(other.log.size(), 5u) << "each loaded value updated its target";

  // A missing key stops the load there.
  back->remove("Tempo");
  UValueList third;
  fill(third, nullptr);
  EXPECT_FALSE(third.loadAllFromDefaults(*back));
  EXPECT_EQ(third.getIntByName("Channels"), 6);
  third.getTextByName("Name", text);
  EXPECT_STREQ(text.text(), "") << "values after the missing key stay";
  // The groups belong to the pool, so it is released after the last use of back.
  EXPECT_EQ(reloaded->release(), 0);
  deliverDeferred();
}

TEST(UValueList, RoundTripsThroughAttributes) {
  UValueList list;
  fill(list, nullptr);
  list.writeByName("Channels", 9);
  // 99.25 has an exact binary form, so the comparison below needs no tolerance.
  list.setFloatByName("Tempo", 99.25f);
  list.setStringByName("Name", "Kit");
  FAttributes attributes;
  list.saveAllToAttributes(attributes);
  UValueList back;
  fill(back, nullptr);
  back.loadAllFromAttributes(attributes);
  EXPECT_EQ(back.getIntByName("Channels"), 9);
  EXPECT_EQ(back.getFloatByName("Tempo"), 99.25f);
  CmText text;
  back.getTextByName("Name", text);
  EXPECT_STREQ(text.text(), "Kit");
  deliverDeferred();
}

TEST(UValueList, LookupsAndTypedHelpers) {
  TargetLog controller;
  UValueList list;
  fill(list, &controller);
  // adopt takes over the reference from new. The value gets index 5 and an empty name, which the
  // lookups below must treat as no name at all.
  list.addNamed(CmRef<UValue>::adopt(new UIntValue(0, 9)), "");
  list.addIntValue(0, 9, nullptr, 8, "Channels");  // a second of the same name
  EXPECT_EQ(list.findValue(""), nullptr);
  EXPECT_EQ(list.findValue("channels"), nullptr) << "names are case-sensitive";
  // Two values are called "Channels" now, at index 1 and 6; a name leads to the earlier one.
  EXPECT_EQ(list.findValue("Channels"), list.at(1)) << "the first of a name";
  EXPECT_EQ(list.findValueByTag(3), list.at(2));
  EXPECT_EQ(list.getName(5), nullptr);
  EXPECT_STREQ(list.getNameOfTag(4), "Name");
  EXPECT_EQ(list.getNameOfTag(77), nullptr);
  EXPECT_EQ(list.at(1)->getTargetObject(), &controller);
  EXPECT_EQ(list.getFlagsAt(99), 0u);
  // The two helpers refuse an integer value with different results, -1 by tag and 0 by name, so a
  // caller cannot swap one for the other.
  EXPECT_EQ(list.getFloatByTag(2), -1.f) << "an integer value by tag";
  EXPECT_EQ(list.getFloatByName("Channels"), 0.f) << "and by name";
  list.setIntByName("Channels", 7);
  // A toggle goes to 0 from any value that is not 0, here 7, and from 0 to 1.
  list.toggleByName("Channels");
  EXPECT_EQ(list.getIntByName("Channels"), 0);
  list.toggleByName("Channels");
  EXPECT_EQ(list.getIntByName("Channels"), 1);
  EXPECT_EQ(list.getValueProxyByTag(2), nullptr);
  list.setAllEnabled(false);
  EXPECT_FALSE(list.at(3)->isEnabled());

  // The clones carry the state along: the copy's "Channels" reads the 1 that was set above.
  UValueList copy(list);
  EXPECT_EQ(copy.getCount(), list.getCount());
  EXPECT_NE(copy.at(0), list.at(0)) << "a copy clones its values";
  EXPECT_EQ(copy.getIntByName("Channels"), 1);
  deliverDeferred();
}

TEST(UValueList, CommandValuesAskTheCommandManager) {
  UValueList list;
  EXPECT_EQ(list.addCommandValue("File", "Open", "open")->getTargetObject(), nullptr)
      << "no command table yet";
  class Command : public CmObject {
   public:
    // Also answers to "GCommand", so that a check by kind takes this plain object for a command.
    bool isKindOf(const char* name) const override {
      return cmNameEquals(name, "GCommand") || CmObject::isKindOf(name);
    }
  } command;
  struct Manager : UCommandManager {
    CmObject* command;
    CmObject* findCommand(const char* category, const char* name) override {
      return std::string(category) == "File" && std::string(name) == "Open" ? command : nullptr;
    }
  } manager;
  // The member has no initial value, so it is set before the manager can be asked.
  manager.command = &command;
  UCommandManager::install(&manager);
  // The same category and command name as before; the target is found now that a manager is
  // installed.
  EXPECT_EQ(list.addCommandValue("File", "Open", "open2")->getTargetObject(), &command);
  GCommandValue value("File", "Open");
  EXPECT_EQ(value.getCommand(), &command);
  GCommandValue missing("File", "Close");
  EXPECT_EQ(missing.getCommand(), nullptr);
  // The manager is a local object, so the installed pointer has to be taken back before the test
  // returns.
  UCommandManager::install(nullptr);
}

TEST(UValueGroup, ReEnablesExactlyWhatItDisabled) {
  UValue a, b, c;
  // One value is off from the start, so restoring must tell it from those the group switched off.
  b.setEnabled(false);
  UValueGroup group;
  group.addValue(&a);
  group.addValue(&b);
  group.addValue(&c);
  group.setAllEnabledRemembering(false);
  EXPECT_FALSE(a.isEnabled());
  EXPECT_FALSE(c.isEnabled());
  group.restoreEnabled();
  EXPECT_TRUE(a.isEnabled());
  EXPECT_FALSE(b.isEnabled()) << "was disabled before";
  EXPECT_TRUE(c.isEnabled());
  deliverDeferred();
}

TEST(UValueLinker, KeepsLinkedValuesAtTheMastersPosition) {
  // Notices left from earlier tests would otherwise be delivered in the middle of this one.
  deliverDeferred();
  auto* master = new UIntValue(0, 10);
  UFloatValue linked(0, 2);
  TargetLog target;
  linked.setTarget(&target, 1, false);
  auto* linker = new UValueLinker;
  linker->setMaster(master);
  linker->addLinked(&linked);
  // The second add of the same value is ignored, as the count of 1 shows.
  linker->addLinked(&linked);
  EXPECT_EQ(linker->getLinkedCount(), 1);
  // Linking may already have updated the target; the checks below count from here.
  target.log.clear();

  // Linking goes by position and not by number: 5 of 0 to 10 is 0.5, which is 1 in the range 0 to
  // 2.
  master->setValue(5);
  EXPECT_EQ(linked.getFloatValue(), 0.f) << "nothing before the loop delivers";
  deliverDeferred();
  EXPECT_EQ(linked.getFloatValue(), 1.f);
  EXPECT_EQ(target.joined(), "update:1");

  // From here on no delivery is needed: 10 is position 1 and moves the linked value to 2 inside
  // setValue.
  master->setImmediate(true);
  master->setValue(10);
  EXPECT_EQ(linked.getFloatValue(), 2.f) << "an immediate master links at once";

  // This was the last reference: the linker does not keep its master alive but forgets it, and the
  // linked value stays where it was.
  master->release();
  EXPECT_EQ(linker->getMaster(), nullptr);
  EXPECT_EQ(linked.getFloatValue(), 2.f);
  linker->release();
  deliverDeferred();
}

// Handlers answering what a test gives them.
struct Answering : UHandlerBase {
  int message = 0;
  int asked = 0;
  CmObject* view = nullptr;
  UValue* value = nullptr;
  int retained = 0;
  void retainHandler() override { ++retained; }
  void releaseHandler() override { --retained; }
  int handleMessage(FMessage& m) override {
    ++asked;
    // Lets a test call back into the sender from inside the message; the inner answer is dropped.
    if (inner) inner->handleMessage(m);
    return message;
  }
  UValue* findValue(const char*) override { return value; }
  CmObject* viewCreated(CmObject* v, UIDescriptionElement*) override { return view ? view : v; }
  UHandlerBase* inner = nullptr;
};

// Overrides findValue alone, so all other answers in the test come from the base class.
struct OnlyFindsValues : UHandlerBase {
  UValue* findValue(const char*) override { return nullptr; }
};

TEST(Handlers, DefaultsAndForwarding) {
  OnlyFindsValues plain;
  CmObject view;
  EXPECT_EQ(plain.getSubController("x"), nullptr);
  EXPECT_FALSE(plain.testCondition("x"));
  EXPECT_EQ(plain.viewCreated(&view, nullptr), &view);
  // Without a target the forwarder answers like the base: 0 for a message, and the view unchanged.
  UForwardingHandler forward;
  FMessage message("M");
  EXPECT_EQ(forward.handleMessage(message), 0);
  EXPECT_EQ(forward.viewCreated(&view, nullptr), &view);
  Answering target;
  target.message = 4;
  forward.setForwardTarget(&target);
  EXPECT_EQ(forward.handleMessage(message), 4);
  // Retaining is passed on too, so the count appears at the target and not at the forwarder.
  forward.retainHandler();
  EXPECT_EQ(target.retained, 1);
}

TEST(Handlers, BroadcasterAsksInOrder) {
  Answering a, b;
  b.message = 5;
  CmObject view, other;
  auto* broadcaster = new UHandlerBroadcaster(&a, true);
  broadcaster->addHandler(&b);
  // A null handler is accepted and left out, hence the count of 2.
  broadcaster->addHandler(nullptr);
  EXPECT_EQ(broadcaster->getCount(), 2);
  EXPECT_EQ(a.retained, 1);
  FMessage message("M");
  // The first handler answers 0, so the second is asked and its 5 is the result.
  EXPECT_EQ(broadcaster->handleMessage(message), 5);
  // Any answer but 0 ends the round here: 3 is returned and the second handler is not asked.
  a.message = 3;
  b.asked = 0;
  EXPECT_EQ(broadcaster->handleMessage(message), 3);
  EXPECT_EQ(b.asked, 0);
  // The first handler returns the view it was given, and the second replaces it.
  b.view = &other;
  EXPECT_EQ(broadcaster->viewCreated(&view, nullptr), &other);
  // The broadcaster starts with one reference. This adds a second, so the first release below
  // leaves it alive.
  broadcaster->retainHandler();
  broadcaster->releaseHandler();
  broadcaster->releaseHandler();  // deletes it
  EXPECT_EQ(a.retained, 0);
  EXPECT_EQ(b.retained, 0);
}

TEST(Handlers, CollectionDispatchAndDottedPaths) {
  // Entries release their handlers: what an entry holds is declared before its holder.
  Answering first, second, leaf;
  UControllerCollection inner;
  UControllerCollection collection;
  collection.addController("first", &first);
  collection.addController("second", &second);
  EXPECT_EQ(first.retained, 1);
  first.message = 2;
  FMessage message("M");
  // An answer of 2 is kept but does not end the walk: the second handler is still asked, and its 0
  // does not replace the 2.
  EXPECT_EQ(collection.handleMessage(message), 2);
  EXPECT_EQ(second.asked, 1);
  first.message = 1;
  EXPECT_EQ(collection.handleMessage(message), 1);
  EXPECT_EQ(second.asked, 1) << "a full answer stops the walk";
  // The first handler now calls the collection again from inside its own message. Without a guard
  // against re-entry the two would call each other without end.
  first.inner = &collection;
  first.message = 0;
  EXPECT_EQ(collection.handleMessage(message), 0);
  EXPECT_EQ(first.asked, 3) << "the re-entering call was answered 0 without asking";

  inner.addController("leaf", &leaf);
  collection.addController("inner", &inner);
  // An entry whose own name has a dot. With dotted names off, the whole string is matched as one
  // name and finds it.
  collection.addController("inner.leaf", &second);
  EXPECT_EQ(collection.getSubController("inner.leaf"), &second) << "dotted names off";
  collection.setDottedNames(true);
  // Now the part before the dot selects the inner collection and the rest is looked up there, so
  // the same string leads to another controller.
  EXPECT_EQ(collection.getSubController("inner.leaf"), &leaf);
  EXPECT_EQ(collection.getSubController("inner.none"), nullptr);
  EXPECT_EQ(collection.getSubController(""), nullptr);
  collection.removeController(&first);
  EXPECT_EQ(first.retained, 0);
}

TEST(Handlers, ValueOwnerHandsOutInterfaces) {
  Answering handler;
  auto* value = new UIntValue(0, 3);
  handler.value = value;
  UValueOwnerAccess owner(&handler);
  IValue* found = owner.getValueByName("x");
  // The owner hands out the value's own interface and adds a reference, 1 to 2, which the caller
  // gives back with releaseThunk.
  ASSERT_EQ(found, value->getInterface());
  EXPECT_EQ(value->getRefCount(), 2);
  found->releaseThunk();
  handler.value = nullptr;
  EXPECT_EQ(owner.getValueByName("x"), nullptr);
  value->release();
}

TEST(UPoint, StoredForms) {
  UPoint point(3, -4);
  FMemoryStream stream;
  {
    StreamArchive out(stream, true);
    EXPECT_TRUE(point.writeBinary(out));
  }
  stream.rewind();
  UPoint back;
  {
    StreamArchive in(stream, false);
    EXPECT_TRUE(back.readBinary(in));
  }
  EXPECT_EQ(back.x, 3);
  EXPECT_EQ(back.y, -4);
  {
    StreamArchive in(stream, false);
    EXPECT_FALSE(back.readBinary(in)) << "nothing left";
  }
  // The failed read must not leave one coordinate changed and the other not.
  EXPECT_EQ(back.x, 3) << "a short read leaves the point";

  FAttributes attributes;
  UPoint(10, 20).storeState(attributes);
  EXPECT_EQ(attributes.getInt64("H"), 10);
  EXPECT_EQ(attributes.getInt64("V"), 20);
  // A missing key keeps the coordinate that the point had before, so x stays 1 while y becomes 7.
  FAttributes onlyV;
  onlyV.setInt("V", 7);
  UPoint partial(1, 2);
  partial.restoreState(onlyV);
  EXPECT_EQ(partial.x, 1);
  EXPECT_EQ(partial.y, 7);
  int32_t a[2] = {5, 9}, b[2] = {2, 10}, d[2];
  // First minus second, pair by pair: 5 - 2 = 3 and 9 - 10 = -1.
  differenceOfPairs(a, b, d);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], -1);
  UPoint fromPair = UPoint::UPointFromPair(a);
  EXPECT_EQ(fromPair.y, 9);
}

}  // namespace value_list_test

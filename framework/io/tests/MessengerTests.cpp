/*
 * Tests for the messenger's queue, channels, named targets, interface calls and host classes,
 * together with receiver ids and the binary form of messages. The tests share one pattern: post or
 * send to a recording receiver, call dispatch by hand, then compare the recorded strings with the
 * expected list. Posting only queues, so a test that leaves out the dispatch sees nothing
 * recorded, while the send calls reach the receiver before they return. The stream test instead
 * installs its own value form and compares raw bytes, then reads them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestArchive.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/String.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Messenger.h"

namespace messenger_tests {

// Records "name" or "name:value" for each message it is told.
class Target : public CmObject {
 public:
  // Records the entry before running the hook, so a hook that posts or removes messages finds the
  // current one already in got. A message without "n" leaves just its name, and one named "x" with
  // n = 1 gives "x:1".
  int notify(FMessage& message) override {
    std::string entry = message.getName();
    if (message.hasAttribute("n")) entry += ":" + std::to_string(message.getInt64("n"));
    got.push_back(entry);
    if (onNotify) onNotify(message);
    return 1;
  }
  std::vector<std::string> got;
  std::function<void(FMessage&)> onNotify;
};

// A negative n means no "n" attribute at all, which is why 0 still counts as a value. The caller
// receives the new message's own reference, and postMessage callers hand it on through adopt.
FMessage* named(const char* name, int64_t n = -1) {
  auto* message = new FMessage(name);
  if (n >= 0) message->setInt64("n", n);
  return message;
}

// Each message carries t * 2000 + i, so one number identifies both poster and position: 4001 is
// poster 2, its message 1. Order is checked per poster only, since the interleaving between
// threads is not fixed.
TEST(Messenger, PostsFromThreeThreadsArriveInEachPostersOrder) {
  FMessenger messenger;
  Target target;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        messenger.postMessage(&target, CmRef<FMessage>::adopt(named("p", t * kPerThread + i)));
    });
  // Dispatch on this thread while they post.
  size_t delivered = 0;
  // The round limit makes a lost message end in a failed count below instead of an endless loop.
  // The target's list needs no lock because dispatch, which fills it, runs only on this thread.
  for (int round = 0; round < 100000 && delivered < 3 * kPerThread; ++round) {
    messenger.dispatch();
    delivered = target.got.size();
    if (round % 64 == 0) std::this_thread::yield();
  }
  for (std::thread& poster : posters) poster.join();
  // Picks up whatever was posted after the loop gave up; with the posters joined, nothing more can
  // arrive.
  messenger.dispatch();
  ASSERT_EQ(target.got.size(), size_t(3 * kPerThread));
  // Starting at -1 lets poster 0's first number, 0, pass the strict comparison. Strictly rising
  // numbers also rule out duplicates, so together with the total of 6000 they show that each
  // message came exactly once.
  int last[3] = {-1, -1, -1};
  for (const std::string& entry : target.got) {
    // Skips the "p:" prefix.
    int n = std::stoi(entry.substr(2));
    int poster = n / kPerThread;
    EXPECT_GT(n, last[poster]);
    last[poster] = n;
  }
}

// One row of the table below: run plays the script on a fresh messenger with targets a and b, and
// the two lists are what those targets must have recorded by the end, in order.
struct EdgeCase {
  const char* what;
  std::function<void(FMessenger&, Target&, Target&)> run;
  std::vector<std::string> expectA;
  std::vector<std::string> expectB;
};

TEST(Messenger, EdgeCases) {
  const std::vector<EdgeCase> cases = {
      {"dropDuplicate keeps one queued message",
       [](FMessenger& m, Target& a, Target& b) {
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 1)), true);
         // Dropped, because "x" for a is already waiting: the queued message stays and the new one
         // goes, hence x:1 and not x:2. A duplicate means the same target and the same name; the
         // value of "n" plays no part.
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 2)), true);
         m.postMessage(&b, CmRef<FMessage>::adopt(named("x", 3)), true);  // another target
         m.postMessage(&a, CmRef<FMessage>::adopt(named("y", 4)), true);  // another name
         m.dispatch();
       },
       {"x:1", "y:4"},
       {"x:3"}},
      {"dropDuplicate after a dispatch queues again",
       [](FMessenger& m, Target& a, Target&) {
         // Posts a second "x" while the first is being delivered. That first one no longer counts
         // as queued, so the duplicate check lets the new one in. The test for 1 stops x:2 from
         // posting yet another.
         a.onNotify = [&](FMessage& message) {
           if (message.getInt64("n") == 1) m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 2)), true);
         };
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 1)), true);
         m.dispatch();
         m.dispatch();
       },
       {"x:1", "x:2"},
       {}},
      {"a receiver posting during delivery is served at the next dispatch",
       [](FMessenger& m, Target& a, Target& b) {
         a.onNotify = [&](FMessage&) { m.postMessage(&b, CmRef<FMessage>::adopt(named("later"))); };
         m.postMessage(&a, CmRef<FMessage>::adopt(named("first")));
         m.dispatch();
         // Delivery works on what was queued when dispatch began, so "later" has to wait for the
         // second call.
         EXPECT_TRUE(b.got.empty());
         m.dispatch();
       },
       {"first"},
       {"later"}},
      {"skip once, then everything",
       [](FMessenger& m, Target& a, Target&) {
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x")));
         m.skipNextDispatch();
         m.dispatch();
         EXPECT_TRUE(a.got.empty());
         m.dispatch();
       },
       {"x"},
       {}},
      {"suspended delivers nothing and keeps the skip",
       [](FMessenger& m, Target& a, Target&) {
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x")));
         m.skipNextDispatch();
         // setSuspended returns the previous state, hence false here and true when the suspension
         // is lifted.
         EXPECT_FALSE(m.setSuspended(true));
         m.dispatch();
         EXPECT_TRUE(m.setSuspended(false));
         m.dispatch();  // uses the skip
         EXPECT_TRUE(a.got.empty());
         m.dispatch();
       },
       {"x"},
       {}},
      {"removeMessages with a filter",
       [](FMessenger& m, Target& a, Target& b) {
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 1)));
         m.postMessage(&a, CmRef<FMessage>::adopt(named("y", 2)));
         m.postMessage(&b, CmRef<FMessage>::adopt(named("x", 3)));
         // The filter matches by name: it has no "n", yet it removes x:1. The "y" for a and the
         // "x" for b stay.
         FMessage filter("x");
         m.removeMessages(&a, &filter);
         EXPECT_TRUE(m.hasPendingMessages(&a));
         m.dispatch();
       },
       {"y:2"},
       {"x:3"}},
      {"removeMessages without a filter",
       [](FMessenger& m, Target& a, Target& b) {
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x", 1)));
         m.postMessage(&b, CmRef<FMessage>::adopt(named("x", 3)));
         m.postMessage(&a, CmRef<FMessage>::adopt(named("y", 2)));
         m.removeMessages(&a);
         EXPECT_FALSE(m.hasPendingMessages(&a));
         // A null target asks about messages for any target, so b's message still counts.
         EXPECT_TRUE(m.hasPendingMessages(nullptr));
         m.dispatch();
         EXPECT_FALSE(m.hasPendingMessages(nullptr));
       },
       {},
       {"x:3"}},
      {"a receiver removes the messages still waiting for delivery",
       [](FMessenger& m, Target& a, Target& b) {
         // Both messages belong to the same dispatch, and a is served first. Its removal must
         // therefore also reach messages already taken up for delivery, not just those still in
         // the queue.
         a.onNotify = [&](FMessage&) { m.removeMessages(&b); };
         m.postMessage(&a, CmRef<FMessage>::adopt(named("x")));
         m.postMessage(&b, CmRef<FMessage>::adopt(named("y")));
         m.dispatch();
       },
       {"x"},
       {}},
      {"deleting channel 1 of three renumbers the others",
       [](FMessenger& m, Target& a, Target& b) {
         EXPECT_EQ(m.newChannel(), 1);
         EXPECT_EQ(m.newChannel(), 2);
         EXPECT_EQ(m.newChannel(), 3);
         EXPECT_TRUE(m.addToChannel(2, &a));
         EXPECT_TRUE(m.addToChannel(3, &b));
         EXPECT_TRUE(m.addToChannel(3, &a));
         // The higher channels move down by one: old 2, holding a, becomes 1, and old 3, holding b
         // and a, becomes 2. Number 3 is then unknown, so the calls that use it return false.
         EXPECT_TRUE(m.deleteChannel(1));
         EXPECT_FALSE(m.addToChannel(3, &a));
         FMessage hello("hello");
         EXPECT_TRUE(m.broadcast(1, hello));
         EXPECT_TRUE(m.postToChannel(2, named("posted")));
         EXPECT_FALSE(m.postToChannel(3, named("lost")));
         // Leaving the channel does not take back what was already posted to it: a still receives
         // "posted" at the dispatch.
         EXPECT_TRUE(m.removeFromChannel(2, &a));
         EXPECT_FALSE(m.removeFromChannel(2, &a));
         m.dispatch();
       },
       {"hello", "posted"},
       {"posted"}},
      {"named targets",
       [](FMessenger& m, Target& a, Target&) {
         EXPECT_TRUE(m.registerTarget("A", &a));
         EXPECT_FALSE(m.registerTarget("A", &a));
         FMessage now("now");
         // The result is what the receiver's notify returned, 1 here; an unknown name gives 0.
         EXPECT_EQ(m.sendToTarget("A", now), 1);
         EXPECT_EQ(m.sendToTarget("B", now), 0);
         m.postToTarget("A", named("queued"));
         m.postToTarget("B", named("dropped"));
         m.postToTarget("A", named("removed"));
         EXPECT_TRUE(m.unregisterTarget("A"));  // takes its pending messages with it
         EXPECT_FALSE(m.unregisterTarget("A"));
         m.dispatch();
       },
       {"now"},
       {}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // New objects for each row, so a leftover skip, suspension or channel cannot affect the next
    // one.
    FMessenger messenger;
    Target a, b;
    c.run(messenger, a, b);
    EXPECT_EQ(a.got, c.expectA);
    EXPECT_EQ(b.got, c.expectB);
  }
}

// A component target that takes posted messages through its sink interface.
class Sink : public FMessageSinkInterface {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id != FMessageSinkInterface::kIid) return kNoInterface;
    *object = this;
    return kResultOk;
  }
  // The sink lives on the test's stack, so no count is kept and releasing it never deletes it.
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  int32_t FW_COMCALL receive(FMessageInterface* message) override {
    names.push_back(message->getName());
    return 0;
  }
  std::vector<std::string> names;
};

TEST(Messenger, InterfaceFormsPostOnlyMessagesAndReachSinks) {
  FMessenger messenger;
  FMessengerInterface& face = messenger;
  Sink sink;
  auto* message = new FMessage("viaInterface");
  EXPECT_EQ(face.post(&sink, message), kResultOk);
  EXPECT_TRUE(face.hasPendingMessages(&sink));
  messenger.dispatch();
  EXPECT_EQ(sink.names, (std::vector<std::string>{"viaInterface"}));
}

TEST(Messenger, HostClassesCreateMessagesAndAnswerTheMessenger) {
  FMessenger::registerHostClasses();
  FUnknown* made = createHostObject(FMessageInterface::kIid);
  ASSERT_NE(made, nullptr);
  auto* message = static_cast<FMessageInterface*>(made);
  EXPECT_EQ(message->setInt64("a", 5), kResultOk);
  int64_t value = 0;
  EXPECT_EQ(message->getInt64("a", value), kResultOk);
  EXPECT_EQ(value, 5);
  // A missing attribute gives kResultFalse and also overwrites the output with 0, so the earlier 5
  // does not survive.
  EXPECT_EQ(message->getInt64("b", value), kResultFalse);
  EXPECT_EQ(value, 0);
  message->releaseThunk();
  // Asking for the messenger class yields the shared instance, not a new object. The cast picks
  // the interface part of it, so that the same address is compared.
  EXPECT_EQ(createHostObject(FMessengerInterface::kIid),
            static_cast<FMessengerInterface*>(FMessenger::instance()));
}

TEST(Messenger, ReceiverIdsStartAt1000AndAreReused) {
  FReceiver* first = new FReceiver(7);
  FReceiver* second = new FReceiver;
  EXPECT_GE(first->getId(), FReceiver::kFirstId);
  EXPECT_EQ(second->getId(), first->getId() + 1);
  EXPECT_EQ(first->compare(second), -1);
  int32_t id = first->getId();
  // second stays alive here, so third has to fill the gap that first left, below an id still in
  // use.
  first->release();
  FReceiver* third = new FReceiver;
  EXPECT_EQ(third->getId(), id);
  second->release();
  third->release();
}

// Value records for the test: kind (uint16) then int64.
class TestValueForm : public FAttributeBinaryForm {
 public:
  bool writeValue(FObjectArchive& archive, FAttributeValue& value) override {
    return archive.getStream()->writeUInt16(value.getKind()) &&
           archive.getStream()->writeInt64(value.getInt64());
  }
  // Reads back the ten bytes of writeValue, two for the kind and eight for the number. A short
  // stream or a kind other than kInt returns false and leaves value untouched.
  bool readValue(FObjectArchive& archive, FAttributeValue& value) override {
    uint16_t kind = 0;
    int64_t number = 0;
    if (!archive.getStream()->readUInt16(kind) || !archive.getStream()->readInt64(number)) return false;
    if (kind != FAttributeValue::kInt) return false;  // a record the reader cannot take
    value.setInt64(number);
    archive.setStatus(0);
    return true;
  }
  bool writeSet(FObjectArchive&, FAttributes&) override { return false; }
  bool readSet(FObjectArchive&, FAttributes&) override { return false; }
};

TEST(Messenger, StreamFormIsByteExactAndLeavesOutUnarchivedAttributes) {
  TestValueForm form;
  FAttributeBinaryForm::install(&form);
  FMessage message("Ping");
  message.setInt64("n", 258);
  CmString text("filled in");
  message.setStringPointer("String", &text);                  // 0x200
  message.getAttributes()->setInt("hidden", 1, /*not archived*/ 1);  // 0x40
  FMemoryStream stream;
  TestArchive writer(stream, true);
  ASSERT_TRUE(message.writeBinary(writer));
  // Lengths include the closing zero, so "Ping" counts 5 and "n" counts 2. The value 258 is
  // 0x0102, stored low byte first as 2, 1. The count is 1 because "String" and "hidden" are left
  // out, which makes 29 bytes in all.
  const uint8_t expected[] = {5, 0, 0, 0, 'P', 'i', 'n', 'g', 0,  // name
                              1, 0, 0, 0,                         // one record
                              2, 0, 0, 0, 'n', 0,                 // its name
                              1, 0, 2, 1, 0, 0, 0, 0, 0, 0};      // kind, value
  ASSERT_EQ(stream.getSize(), int64_t(sizeof expected));
  EXPECT_EQ(std::memcmp(stream.getBuffer(), expected, sizeof expected), 0);

  // Writing left the position at the end, so reading has to start over from the front.
  stream.seek(0, FBinaryIO::seekFromStart);
  TestArchive reader(stream, false);
  FMessage copy;
  // Set beforehand to show that reading replaces the existing attributes instead of adding to
  // them.
  copy.setInt64("stale", 1);
  ASSERT_TRUE(copy.readBinary(reader));
  EXPECT_TRUE(copy.isName("Ping"));
  EXPECT_EQ(copy.getInt64("n"), 258);
  EXPECT_FALSE(copy.hasAttribute("stale"));
  EXPECT_FALSE(copy.hasAttribute("String"));

  // Only unarchived attributes: the name and a count of 0.
  FMessage bare("B");
  bare.setStringPointer("String", &text);
  FMemoryStream small;
  TestArchive smallWriter(small, true);
  ASSERT_TRUE(bare.writeBinary(smallWriter));
  const uint8_t bareForm[] = {2, 0, 0, 0, 'B', 0, 0, 0, 0, 0};
  ASSERT_EQ(small.getSize(), int64_t(sizeof bareForm));
  EXPECT_EQ(std::memcmp(small.getBuffer(), bareForm, sizeof bareForm), 0);
  // The installed form is a local object, so it is taken out before it goes out of scope.
  FAttributeBinaryForm::install(nullptr);
}

TEST(Messenger, ThreadMessagesReachTheClient) {
  FMessenger messenger;
  Target client;
  // sendNow delivers during the call, while post waits for dispatch, which is why only
  // "threadEntry" is there at first. The entries have no ":3" because the number is not stored
  // under "n".
  messenger.sendNow(&client, "threadEntry", 3);
  messenger.post(&client, "threadFinished", 3);
  EXPECT_EQ(client.got, (std::vector<std::string>{"threadEntry"}));
  messenger.dispatch();
  EXPECT_EQ(client.got.back(), "threadFinished");
}

}  // namespace messenger_tests

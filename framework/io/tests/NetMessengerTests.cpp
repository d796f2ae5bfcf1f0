#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HookLookup.h"
#include "LoopbackServer.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Path.h"
#include "framework/io/Registration.h"

namespace net_messenger_tests {

class Inbox : public CmObject {
 public:
  int notify(FMessage& message) override {
    got.push_back(message.getName());
    if (auto* address = message.getObject("kMsgRemoteIPAddr"))
      addresses.push_back(static_cast<CmString*>(address)->text());
    values.push_back(message.getInt64("n"));
    return 1;
  }
  std::vector<std::string> got;
  std::vector<std::string> addresses;
  std::vector<int64_t> values;
};

// Delivers posted messages until the inbox holds count messages or the time is up.
bool deliverUntil(Inbox& inbox, size_t count, int milliseconds = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (inbox.got.size() < count && std::chrono::steady_clock::now() < end) {
    FMessenger::instance()->dispatch();
    std::this_thread::yield();
  }
  return inbox.got.size() >= count;
}

FMessage* numbered(const char* name, int64_t n) {
  auto* message = new FMessage(name);
  message->setInt64("n", n);
  return message;
}

class NetMessenger : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerFrameworkIo(); }
  void SetUp() override {
    receiver = new NMessenger;
    receiver->setSenderName("ALPHA");
    receiver->setPorts(0, 0);
    ASSERT_TRUE(receiver->start());
    port = receiver->getTcpPort();
    FMessenger::instance()->registerTarget("Inbox", &inbox);
    FMessenger::instance()->registerTarget("Private", &privateInbox);
    receiver->allowNetworkReceiver("Inbox");
  }
  void TearDown() override {
    FMessenger::instance()->unregisterTarget("Inbox");
    FMessenger::instance()->unregisterTarget("Private");
    receiver->release();
  }
  // A raw frame to the receiver on a connection of its own.
  void sendRaw(const std::string& bytes) {
    NStream stream;
    ASSERT_TRUE(stream.connect("127.0.0.1", port, 6));
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.close();
  }
  static std::string frame(const char* receiver, FMessage* message, int32_t zero = 0) {
    FMemoryStream stream;
    stream.setByteSwap(1);
    writeStreamString(stream, receiver);
    stream.writeInt32(zero);
    FBinaryArchive archive(&stream, true);
    message->writeBinary(archive);
    return std::string(reinterpret_cast<const char*>(stream.getBuffer()), size_t(stream.getSize()));
  }

  NMessenger* receiver = nullptr;
  uint16_t port = 0;
  Inbox inbox;
  Inbox privateInbox;
};

TEST_F(NetMessenger, TwoInstancesExchangeAMessageOverLoopback) {
  EXPECT_TRUE(receiver->start()) << "a second start changes nothing";
  EXPECT_EQ(receiver->getTcpPort(), port);
  auto* sender = new NMessenger;
  FUrl peer("stmp", "127.0.0.1", port, "", "", "");
  FMessage* message = numbered("hello", 7);
  sender->sendTo(peer, "Inbox", message);
  message->release();
  sender->release();  // the send thread holds it until it is done
  ASSERT_TRUE(deliverUntil(inbox, 1));
  EXPECT_EQ(inbox.got[0], "hello");
  EXPECT_EQ(inbox.values[0], 7);
  EXPECT_EQ(inbox.addresses[0], "127.0.0.1");
}

TEST_F(NetMessenger, TheFrameIsReceiverNameZeroAndTheMessagesStreamForm) {
  loopback::Server peer(nullptr, true);
  auto* sender = new NMessenger;
  FMessage* message = numbered("hello", 7);
  sender->sendTo(FUrl("stmp", "127.0.0.1", peer.port(), "", "", ""), "Inbox", message);
  sender->release();
  ASSERT_TRUE(peer.waitForRequests(1));
  peer.stop();
  const std::string head("\0\0\0\6Inbox\0\0\0\0\0", 14);
  FMemoryStream body;
  body.setByteSwap(1);
  FBinaryArchive archive(&body, true);
  message->writeBinary(archive);
  message->release();
  EXPECT_EQ(peer.requests()[0],
            head + std::string(reinterpret_cast<const char*>(body.getBuffer()), size_t(body.getSize())));
}

TEST_F(NetMessenger, OnlyReceiversNamedForNetworkUseAndKnownClassesGetThrough) {
  FMessage* privateMessage = numbered("secret", 1);
  sendRaw(frame("Private", privateMessage));
  privateMessage->release();
  FMessage* bad = numbered("notZero", 2);
  sendRaw(frame("Inbox", bad, 1));
  bad->release();
  FMessage* withPath = numbered("path", 3);
  withPath->setObject("file", new FNPath("C:\\x.txt", FPath::kFile), true);
  sendRaw(frame("Inbox", withPath));
  withPath->release();
  sendRaw("\0\0\0\6Inb");  // cut short
  FMessage* good = numbered("good", 4);
  good->setObject("text", new CmString("fine"), true);
  sendRaw(frame("Inbox", good));
  good->release();
  // One connection at a time: when "good" is here, the others were read and dropped.
  ASSERT_TRUE(deliverUntil(inbox, 1));
  FMessenger::instance()->dispatch();
  EXPECT_EQ(inbox.got, std::vector<std::string>{"good"});
  EXPECT_TRUE(privateInbox.got.empty());
}

TEST_F(NetMessenger, APresenceDatagramOnLoopbackAddsThePeer) {
  // The presence port: one the system hands out, then given to a second started instance.
  NBroadcastStream probe(true);
  ASSERT_TRUE(probe.open(0));
  uint16_t udpPort = probe.getLocalPort();
  probe.getSocket()->close();
  auto* listener = new NMessenger;
  listener->setSenderName("GAMMA");
  listener->setPorts(0, udpPort);
  ASSERT_TRUE(listener->start());
  Inbox presence;
  listener->addListener(&presence);
  receiver->setPresenceDestination("127.0.0.1");
  receiver->setProgram("Sondrel Player", "3.0 beta");
  // Datagrams sent before the listener bound its port are lost: announce until one arrives.
  bool arrived = false;
  for (int round = 0; round < 100 && !arrived; ++round) {
    receiver->sendPresence(true, udpPort);
    arrived = deliverUntil(presence, 1, 100);
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(presence.got[0], "kNetAvailableMessage");
  EXPECT_GE(listener->getPeerCount(), 1);
  listener->removeListener(&presence);
  listener->stop();
  listener->release();
}

TEST(NMessage, TheAttachmentIsAHeldCloneLeftOutOfTheBinaryForm) {
  registerFrameworkIo();
  CmString original("attached");
  auto* message = new NMessage("note", &original);
  message->setInt64("n", 5);
  CmObject* attachment = message->getAttachment();
  ASSERT_NE(attachment, nullptr);
  EXPECT_NE(attachment, &original) << "a clone";
  EXPECT_STREQ(static_cast<CmString*>(attachment)->text(), "attached");
  auto* copy = static_cast<NMessage*>(message->clone());
  EXPECT_EQ(copy->getAttachment(), attachment) << "copies share the attachment";
  EXPECT_EQ(copy->getInt64("n"), 5);
  message->release();
  EXPECT_STREQ(static_cast<CmString*>(copy->getAttachment())->text(), "attached");

  FMemoryStream withAttachment, plain;
  FBinaryArchive a(&withAttachment, true), b(&plain, true);
  ASSERT_TRUE(copy->writeBinary(a));
  FMessage same("note");
  same.setInt64("n", 5);
  ASSERT_TRUE(same.writeBinary(b));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(withAttachment.getBuffer()),
                        size_t(withAttachment.getSize())),
            std::string(reinterpret_cast<const char*>(plain.getBuffer()), size_t(plain.getSize())));
  copy->release();
  EXPECT_EQ(NMessage().getAttachment(), nullptr);
}

TEST(NMessengerLife, MadeByNameUnstartedAndEndedByItsExitHook) {
  registerFrameworkIo();
  ASSERT_EQ(NMessenger::instance(), nullptr);
  CmObject* made = CmClassRegistry::createObject("NMessenger");
  ASSERT_NE(made, nullptr);
  auto* messenger = static_cast<NMessenger*>(made);
  EXPECT_EQ(NMessenger::instance(), messenger) << "the program's messenger";
  EXPECT_FALSE(messenger->isStarted()) << "nothing starts it but the program";
  messenger->setPorts(0, 0);
  messenger->setPresenceDestination("127.0.0.1");
  ASSERT_TRUE(messenger->start());

  FTerminator* hook = hook_lookup::findTerminator("NMessenger");
  ASSERT_NE(hook, nullptr);
  hook->callback();  // stops the receivers and lets the messenger go
  EXPECT_EQ(NMessenger::instance(), nullptr);
  EXPECT_TRUE(hook->callback()) << "nothing left to end";
}

TEST(Presence, ParseTable) {
  struct Row {
    std::string datagram;
    std::vector<std::string> kinds;
    std::vector<std::string> addresses;
    const char* program;
  };
  const std::string hi = "pock...pock...QUORVANIX ";
  const Row rows[] = {
      {hi + "Sondrel_Player 3.0_beta 6991 HOSTB 10.0.0.2 192.168.1.5",
       {"kNetAvailableMessage", "kNetAvailableMessage"}, {"10.0.0.2", "192.168.1.5"},
       "Sondrel Player"},
      {hi + "P 1 6991 HOSTB 10.0.0.2 10.0.0.2", {"kNetAvailableMessage"}, {"10.0.0.2"}, "P"},
      {hi + "P 1 6991 10.9.8.7", {"kNetAvailableMessage"}, {"10.9.8.7"}, "P"},
      {"bye byeP 1 6991 HOSTB 10.0.0.3", {"kNetByeByeMessage"}, {"10.0.0.3"}, "P"},
      // With a blank after the prefix the fields shift: the program is empty, the port "1".
      {"bye bye P 1 6991 HOSTB", {"kNetByeByeMessage"}, {"HOSTB"}, ""},
      {hi + "P 1 6991 alpha 10.0.0.4", {}, {}, nullptr},  // this instance, in another case
      {hi + "P 1 0 HOSTB 10.0.0.4", {}, {}, nullptr},
      {hi + "P 1 -5 HOSTB", {}, {}, nullptr},
      {hi + "P 1 6991", {}, {}, nullptr},
      {"hello P 1 6991 HOSTB", {}, {}, nullptr},
      {"", {}, {}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.datagram);
    std::string bytes = row.datagram + '\0';
    std::vector<FMessage*> messages =
        NPresence::parse(bytes.data(), int32_t(bytes.size()), "127.0.0.1", "ALPHA");
    ASSERT_EQ(messages.size(), row.kinds.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_STREQ(messages[i]->getName(), row.kinds[i].c_str());
      auto* address = static_cast<CmString*>(messages[i]->getObject("kMsgRemoteIPAddr"));
      ASSERT_NE(address, nullptr);
      EXPECT_TRUE(address->isKindOf("CmString"));
      EXPECT_STREQ(address->text(), row.addresses[i].c_str());
      if (i == 0) {
        auto* program = static_cast<CmString*>(messages[0]->getObject("kNetProgramName"));
        ASSERT_NE(program, nullptr);
        EXPECT_STREQ(program->text(), row.program);
      } else {
        EXPECT_STREQ(messages[i]->getText("kNetProgramName"), row.program);
      }
      messages[i]->release();
    }
  }
}

TEST(Presence, TheDatagramTextFollowsTheWireForm) {
  EXPECT_EQ(NPresence::build(true, "Sondrel Player", "3.0 b", 6991, "HOST", {"1.2.3.4", "5.6.7.8"}),
            "pock...pock...QUORVANIX Sondrel_Player 3.0_b 6991 HOST 1.2.3.4 5.6.7.8");
  EXPECT_EQ(NPresence::build(false, "P", "1", 65535, "", {"1.2.3.4"}), "bye byeP 1 65535 unknown");
}

}  // namespace net_messenger_tests

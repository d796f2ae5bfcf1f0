#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HookLookup.h"
#include "LoopbackServer.h"
#include "NetSeeds.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Attributes.h"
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
    receiver->setPresenceDestination("127.0.0.1");  // presence stays on this machine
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
    const net_seeds::Bytes bytes = net_seeds::frameOf(receiver, *message, zero);
    return std::string(bytes.begin(), bytes.end());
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
  // A second started instance on a presence port the system chose.
  auto* listener = new NMessenger;
  listener->setSenderName("GAMMA");
  listener->setPorts(0, 0);
  listener->setPresenceDestination("127.0.0.1");
  ASSERT_TRUE(listener->start());
  Inbox presence;
  listener->addListener(&presence);
  receiver->setProgram("Sondrel Player", "3.0 beta");
  // The presence port is bound once start returns: one announcement is enough.
  ASSERT_TRUE(listener->isHearingPresence());
  const uint16_t udpPort = listener->getPresencePort();
  ASSERT_NE(udpPort, 0);
  receiver->sendPresence(true, udpPort);
  ASSERT_TRUE(deliverUntil(presence, 1));
  EXPECT_EQ(presence.got[0], "kNetAvailableMessage");
  EXPECT_GE(listener->getPeerCount(), 1);
  listener->removeListener(&presence);
  listener->stop();
  listener->release();
}

// Frames that nest too deep or refer to themselves are refused over a connection, and the
// receiver goes on to the next one.
TEST_F(NetMessenger, DeepAndSelfReferringFramesAreRefusedAndLaterOnesArrive) {
  for (FMessage* hostile : {net_seeds::nestedMessage(2000), net_seeds::selfHoldingMessage()}) {
    sendRaw(frame("Inbox", hostile));
    hostile->release();
  }
  FMessage* good = numbered("good", 4);
  sendRaw(frame("Inbox", good));
  good->release();
  ASSERT_TRUE(deliverUntil(inbox, 1));
  FMessenger::instance()->dispatch();
  EXPECT_EQ(inbox.got, std::vector<std::string>{"good"});
}

// Frames whose objects never arrive (an object list read on past the frame's end, and the
// fuzzer's other finds) are refused, and the receiver goes on to other peers' messages.
TEST_F(NetMessenger, FramesThatPromiseMissingObjectsDoNotStopOtherPeers) {
  for (const net_seeds::Bytes& bytes : net_seeds::frameFindings())
    sendRaw(std::string(bytes.begin(), bytes.end()));
  FMessage* first = numbered("first", 1);
  sendRaw(frame("Inbox", first));
  first->release();
  ASSERT_TRUE(deliverUntil(inbox, 1));
  const net_seeds::Bytes promised = net_seeds::promisedObjectFrame();
  sendRaw(std::string(promised.begin(), promised.end()));
  auto* sender = new NMessenger;
  FMessage* second = numbered("second", 2);
  sender->sendTo(FUrl("stmp", "127.0.0.1", port, "", "", ""), "Inbox", second);
  second->release();
  sender->release();
  ASSERT_TRUE(deliverUntil(inbox, 2));
  FMessenger::instance()->dispatch();
  EXPECT_EQ(inbox.got, (std::vector<std::string>{"first", "second"}));
}

// A peer that sends three bytes and then nothing holds the receiver only until the frame
// deadline; the next peer's message arrives.
TEST_F(NetMessenger, ASilentPeerDoesNotStopOtherPeers) {
  receiver->stop();
  receiver->setTimeouts(300, 1000);
  ASSERT_TRUE(receiver->start());
  port = receiver->getTcpPort();
  NStream silent;
  ASSERT_TRUE(silent.connect("127.0.0.1", port, 6));
  silent.write("\0\0\0", 3);
  FMessage* good = numbered("good", 5);
  sendRaw(frame("Inbox", good));
  good->release();
  ASSERT_TRUE(deliverUntil(inbox, 1));
  EXPECT_EQ(inbox.got[0], "good");
  silent.close();
}

// The receivers hold a reference on their messenger while they run; stop closes the
// connection being read, and the references go.
TEST_F(NetMessenger, StopClosesTheConnectionBeingReadAndTheReceiversLetGo) {
  EXPECT_EQ(receiver->getRefCount(), 3) << "the program's and one each receiver's";
  NStream silent;
  ASSERT_TRUE(silent.connect("127.0.0.1", port, 6));
  silent.write("\0\0\0", 3);
  receiver->stop();
  EXPECT_FALSE(receiver->isStarted());
  EXPECT_EQ(receiver->getRefCount(), 1);
  // The peer sees its connection closed: a read ends without bytes.
  silent.setReadTimeout(5000);
  char byte = 0;
  EXPECT_EQ(silent.read(&byte, 1), 0);
  EXPECT_FALSE(silent.isTimedOut());
}

// A messenger whose port is taken starts nothing and says so.
TEST_F(NetMessenger, AStartThatCannotListenLeavesNothingRunning) {
  auto* second = new NMessenger;
  second->setPorts(port, 0);
  EXPECT_FALSE(second->start());
  EXPECT_FALSE(second->isStarted());
  EXPECT_EQ(second->getRefCount(), 1);
  second->release();
}

// Peers are kept up to the cap, with ports 1-65535 only.
TEST_F(NetMessenger, PeersAreCappedAndTheirPortsChecked) {
  for (int32_t port : {0, -1, 65536, 72527}) EXPECT_FALSE(receiver->addPeer("127.0.0.1", port));
  EXPECT_EQ(receiver->getPeerCount(), 0);
  for (int32_t i = 1; i <= NMessenger::kMaxPeers + 10; ++i)
    EXPECT_EQ(receiver->addPeer("127.0.0.1", i), i <= NMessenger::kMaxPeers);
  EXPECT_EQ(receiver->getPeerCount(), NMessenger::kMaxPeers);
  EXPECT_TRUE(receiver->addPeer("127.0.0.1", 1)) << "a known peer is still known";
  for (int32_t i = 1; i <= NMessenger::kMaxPeers; ++i) receiver->removePeer("127.0.0.1", i);
}

// A listener taken off hears no presence any more, not even what arrived before it left: it may
// be gone by the next dispatch.
TEST_F(NetMessenger, ARemovedListenerHearsNoPresenceThatArrivedBeforeItLeft) {
  loopback::Server greeted(nullptr, true);
  Inbox kept, removed;
  receiver->addListener(&kept);
  receiver->addListener(&removed);
  for (bool announce : {true, false}) {
    const std::string text =
        NPresence::build(announce, "Sondrel Player", "3.0", greeted.port(), "OMEGA", {});
    receiver->handlePresence(text.c_str(), int32_t(text.size()) + 1, "127.0.0.1");
  }
  receiver->removeListener(&removed);
  FMessenger::instance()->dispatch();
  EXPECT_EQ(kept.got, (std::vector<std::string>{"kNetAvailableMessage", "kNetByeByeMessage"}));
  EXPECT_TRUE(removed.got.empty());
  receiver->removeListener(&kept);
}

// A forged datagram naming sixty addresses adds one peer, at its source, and greets only it.
TEST_F(NetMessenger, AForgedPresenceAddsOnlyItsSourceAsAPeer) {
  loopback::Server greeted(nullptr, true);
  auto* listener = new NMessenger;
  listener->setSenderName("GAMMA");
  listener->setPorts(0, 0);
  listener->setPresenceDestination("127.0.0.1");
  ASSERT_TRUE(listener->start());
  ASSERT_TRUE(listener->isHearingPresence());
  const uint16_t udpPort = listener->getPresencePort();
  Inbox presence;
  listener->addListener(&presence);
  std::string forged = std::string(NPresence::kAnnounce) + "P 1 " +
                       std::to_string(greeted.port()) + " FORGER";
  for (int i = 0; i < 60; ++i) forged += " 10.9.0." + std::to_string(i);
  const std::string wrapped =
      std::string(NPresence::kAnnounce) + "P 1 " + std::to_string(greeted.port() + 65536) + " W";
  NBroadcastStream sender(false);
  sender.setDestination(inet_addr("127.0.0.1"));
  ASSERT_TRUE(sender.open(udpPort));
  sender.write(wrapped.c_str(), int64_t(wrapped.size()) + 1);
  sender.write(forged.c_str(), int64_t(forged.size()) + 1);
  ASSERT_TRUE(deliverUntil(presence, 1));
  FMessenger::instance()->dispatch();
  EXPECT_EQ(listener->getPeerCount(), 1);
  EXPECT_TRUE(listener->hasPeer("127.0.0.1", greeted.port()));
  EXPECT_FALSE(listener->hasPeer("10.9.0.0", greeted.port()));
  // The greeting goes to the source only.
  EXPECT_TRUE(greeted.waitForRequests(1));
  listener->removeListener(&presence);
  listener->stop();
  listener->release();
}

// Each messenger's presence reaches its own listeners, whichever messengers were made before it
// and are gone since (one may end late, on the send thread that held it).
TEST(NMessengerListeners, HearOnlyTheirMessengersPresenceWhenAnOlderMessengerIsGone) {
  registerFrameworkIo();
  const std::string departure =
      NPresence::build(false, "Sondrel Player", "3.0", 7000, "OMEGA", {});
  auto hears = [&](NMessenger* messenger) {
    messenger->handlePresence(departure.c_str(), int32_t(departure.size()) + 1, "127.0.0.1");
    FMessenger::instance()->dispatch();
  };
  auto* oldest = new NMessenger;
  auto* middle = new NMessenger;
  auto* youngest = new NMessenger;
  for (NMessenger* messenger : {oldest, middle, youngest}) messenger->setSenderName("SELF");
  Inbox middleInbox, youngestInbox;
  middle->addListener(&middleInbox);
  youngest->addListener(&youngestInbox);
  oldest->release();
  hears(middle);
  EXPECT_EQ(middleInbox.got, std::vector<std::string>{"kNetByeByeMessage"});
  EXPECT_TRUE(youngestInbox.got.empty()) << "the other messenger's presence";
  hears(youngest);
  EXPECT_EQ(youngestInbox.got, std::vector<std::string>{"kNetByeByeMessage"});
  EXPECT_EQ(middleInbox.got.size(), 1u);
  middle->removeListener(&middleInbox);
  middle->release();
  hears(youngest);
  EXPECT_EQ(youngestInbox.got.size(), 2u) << "the younger one's listeners stay when an older one goes";
  youngest->removeListener(&youngestInbox);
  youngest->release();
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

}  // namespace net_messenger_tests

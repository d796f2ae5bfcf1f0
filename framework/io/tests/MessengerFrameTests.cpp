// The messenger's frame reader and the presence datagram text, on memory streams (no sockets).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "NetSeeds.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Registration.h"

namespace messenger_frame_tests {

class MessengerFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerFrameworkIo(); }
  static std::string frame(const char* receiver, FMessage* message, int32_t zero = 0) {
    const net_seeds::Bytes bytes = net_seeds::frameOf(receiver, *message, zero);
    return std::string(bytes.begin(), bytes.end());
  }
  // Reads bytes as one frame; the message (null when refused) is released.
  static bool readsAsFrame(const std::string& bytes, std::string* receiverName = nullptr) {
    CmText receiver;
    FMessage* read = nullptr;
    const bool ok =
        net_seeds::readFrameOf(net_seeds::Bytes(bytes.begin(), bytes.end()), receiver, read);
    EXPECT_EQ(ok, read != nullptr);
    if (receiverName) *receiverName = receiver.text();
    if (read) read->release();
    return ok;
  }
};

TEST_F(MessengerFrame, AWellFormedFrameReadsWithItsReceiverAndAForeignClassIsRefused) {
  FMessage message("hello");
  message.setInt64("n", 7);
  message.setObject("s", new CmString("text"), true);
  std::string receiver;
  EXPECT_TRUE(readsAsFrame(frame("Inbox", &message), &receiver));
  EXPECT_EQ(receiver, "Inbox");
  EXPECT_FALSE(readsAsFrame(frame("Inbox", &message, 1))) << "the word after the name is 0";
  FMessage foreign("foreign");
  foreign.setObject("m", new FMemoryStream, true);
  const std::string bytes = frame("Inbox", &foreign);
  ASSERT_NE(bytes.find("FMemoryStream"), std::string::npos);
  EXPECT_FALSE(readsAsFrame(bytes)) << "a class peers may not build";
}

// A socket tells the bytes read, never those written: a frame written to one still reads back
// whole, with attributes of one class and an object held twice (references by offset).
class TellsNothingStream : public FMemoryStream {
 public:
  int64_t tell() override { return 0; }
};

TEST_F(MessengerFrame, AFrameWrittenWhereTheStreamTellsNothingReadsBackWhole) {
  FMessage message("shared");
  message.setObject("a", new CmString("first"), true);
  message.setObject("b", new CmString("second"), true);
  auto* held = new CmString("held twice");
  message.setObject("c", held, false);
  message.setObject("d", held, true);
  TellsNothingStream socketLike;
  socketLike.setByteSwap(1);
  ASSERT_TRUE(NMessenger::writeFrame(socketLike, "Inbox", &message));
  FMemoryStream stream;
  stream.setByteSwap(1);
  stream.write(socketLike.getBuffer(), socketLike.getSize());
  stream.rewind();
  CmText receiver;
  FMessage* read = nullptr;
  ASSERT_TRUE(NMessenger::readFrame(stream, receiver, read));
  EXPECT_STREQ(receiver.text(), "Inbox");
  for (const char* key : {"a", "b", "c", "d"}) {
    auto* text = static_cast<CmString*>(read->getObject(key));
    ASSERT_NE(text, nullptr) << key;
  }
  EXPECT_STREQ(static_cast<CmString*>(read->getObject("b"))->text(), "second");
  EXPECT_STREQ(static_cast<CmString*>(read->getObject("d"))->text(), "held twice");
  read->release();
}

// Reads bytes as one frame on a thread of its own. A reader that has not come back after
// kBound is taken to spin for ever: the program stops there, as nothing else could end it.
bool readsAsFrameInTime(const std::string& bytes) {
  constexpr auto kBound = std::chrono::seconds(60);
  std::promise<bool> answer;
  std::future<bool> answered = answer.get_future();
  std::thread reader([&] {
    CmText receiver;
    FMessage* read = nullptr;
    const bool ok =
        net_seeds::readFrameOf(net_seeds::Bytes(bytes.begin(), bytes.end()), receiver, read);
    if (read) read->release();
    answer.set_value(ok);
  });
  if (answered.wait_for(kBound) != std::future_status::ready) {
    std::fprintf(stderr, "the frame reader did not come back from a %zu-byte frame\n",
                 bytes.size());
    std::abort();
  }
  reader.join();
  return answered.get();
}

// Frames the fuzzer found faults with read to an end without a leak (the sanitizer's check).
TEST_F(MessengerFrame, FramesTheFuzzerFoundAreRefused) {
  for (const net_seeds::Bytes& bytes : net_seeds::frameFindings()) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(readsAsFrameInTime(std::string(bytes.begin(), bytes.end())));
  }
}

// The old form of an object list promising an object the frame does not bring: each read
// fails without taking a byte. The list ends there and the frame is refused.
TEST_F(MessengerFrame, AnObjectListWhoseObjectNeverArrivesIsRefused) {
  const net_seeds::Bytes promised = net_seeds::promisedObjectFrame();
  ASSERT_EQ(promised.size(), 122u);
  EXPECT_FALSE(readsAsFrameInTime(std::string(promised.begin(), promised.end())));
}

// A stream that cannot tell its length (as a socket), recording the largest read asked of it.
class UnknownLengthStream : public FMemoryStream {
 public:
  int64_t read(void* buffer, int64_t count) override {
    if (count > largest) largest = count;
    return FMemoryStream::read(buffer, count);
  }
  int64_t seek(int64_t offset, int32_t mode) override {
    return mode == seekFromEnd ? -1 : FMemoryStream::seek(offset, mode);
  }
  int64_t largest = 0;
};

// The length field just before the first occurrence of marker, set to 2^31-1, and the frame
// cut right after it.
std::string claimHugeLength(std::string bytes, const std::string& marker) {
  size_t at = bytes.find(marker);
  if (at == std::string::npos || at < 4) return std::string();
  bytes.replace(at - 4, 4, std::string("\x7F\xFF\xFF\xFF", 4));
  bytes.resize(at);
  return bytes;
}

// Byte blocks and string-list items whose length the peer gives are checked against the frame
// cap and read in chunks: nothing near the claimed size is asked for.
TEST_F(MessengerFrame, PeerGivenLengthsStayWithinTheFrameCap) {
  auto* set = new FAttributes;
  set->setBinary("bytes", "BLOCKBYTES", 10);
  auto* list = new FStringList(true);
  list->add("LISTITEM");
  set->setObject("list", list, true);
  FMessage message("sized");
  message.setObject("set", set, true);
  const std::string whole = frame("Inbox", &message);
  // Reads bytes through a stream that cannot tell its length; the largest read asked of it.
  auto readUnknownLength = [](const std::string& bytes, FMessage*& read) {
    UnknownLengthStream stream;
    stream.setByteSwap(1);
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.rewind();
    CmText receiver;
    const bool ok = NMessenger::readFrame(stream, receiver, read);
    EXPECT_EQ(ok, read != nullptr);
    return stream.largest;
  };
  for (const char* marker : {"BLOCKBYTES", "LISTITEM"}) {
    SCOPED_TRACE(marker);
    const std::string bytes = claimHugeLength(whole, marker);
    ASSERT_FALSE(bytes.empty());
    FMessage* read = nullptr;
    EXPECT_LE(readUnknownLength(bytes, read), int64_t(64 << 10));
    EXPECT_EQ(read, nullptr);
  }
  // The whole frame still reads, with its attributes.
  FMessage* read = nullptr;
  readUnknownLength(whole, read);
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read->getObject("set"), nullptr);
  read->release();
}

// A frame cut inside an attribute is refused, not delivered without that attribute.
TEST_F(MessengerFrame, AFrameCutShortIsRefused) {
  FMessage message("cut");
  message.setInt64("n", 1);
  message.setObject("s", new CmString("a string attribute"), true);
  const std::string whole = frame("Inbox", &message);
  for (size_t cut : {size_t(3), size_t(10), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    FMemoryStream stream;
    stream.setByteSwap(1);
    stream.write(whole.data(), int64_t(cut));
    stream.rewind();
    CmText receiver;
    FMessage* read = nullptr;
    EXPECT_FALSE(NMessenger::readFrame(stream, receiver, read));
    EXPECT_EQ(read, nullptr);
  }
}

TEST(Presence, ParseTable) {
  struct Row {
    std::string datagram;
    const char* kind;  // null: no message
    const char* program;
    int64_t port;
  };
  const std::string hi = "pock...pock...QUORVANIX ";
  std::string manyAddresses = hi + "P 1 6991 HOSTB";
  for (int i = 0; i < 60; ++i) manyAddresses += " 10.0.0." + std::to_string(i);
  const Row rows[] = {
      // The addresses a datagram names are never used: the peer is the datagram's source.
      {hi + "Sondrel_Player 3.0_beta 6991 HOSTB 10.0.0.2 192.168.1.5", "kNetAvailableMessage",
       "Sondrel Player", 6991},
      {manyAddresses, "kNetAvailableMessage", "P", 6991},
      {hi + "P 1 6991 10.9.8.7", "kNetAvailableMessage", "P", 6991},
      {"bye byeP 1 6991 HOSTB 10.0.0.3", "kNetByeByeMessage", "P", 6991},
      // With a blank after the prefix the fields shift: the program is empty, the port "1".
      {"bye bye P 1 6991 HOSTB", "kNetByeByeMessage", "", 1},
      {hi + "P 1 65535 HOSTB", "kNetAvailableMessage", "P", 65535},
      {hi + "P 1 6991 alpha 10.0.0.4", nullptr, nullptr, 0},  // this instance, in another case
      {hi + "P 1 0 HOSTB 10.0.0.4", nullptr, nullptr, 0},
      {hi + "P 1 -5 HOSTB", nullptr, nullptr, 0},
      {hi + "P 1 65536 HOSTB", nullptr, nullptr, 0},
      {hi + "P 1 72527 HOSTB", nullptr, nullptr, 0},  // 6991 + 65536 wrapped before
      {hi + "P 1 4294967297 HOSTB", nullptr, nullptr, 0},
      {hi + "P 1 69x1 HOSTB", nullptr, nullptr, 0},
      {hi + "P 1 6991", nullptr, nullptr, 0},
      {"hello P 1 6991 HOSTB", nullptr, nullptr, 0},
      {"", nullptr, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.datagram.substr(0, 80));
    std::string bytes = row.datagram + '\0';
    std::vector<FMessage*> messages =
        NPresence::parse(bytes.data(), int32_t(bytes.size()), "127.0.0.1", "ALPHA");
    ASSERT_EQ(messages.size(), row.kind ? 1u : 0u);
    if (messages.empty()) continue;
    FMessage* message = messages[0];
    EXPECT_STREQ(message->getName(), row.kind);
    auto* address = static_cast<CmString*>(message->getObject("kMsgRemoteIPAddr"));
    ASSERT_NE(address, nullptr);
    EXPECT_STREQ(address->text(), "127.0.0.1");
    auto* program = static_cast<CmString*>(message->getObject("kNetProgramName"));
    ASSERT_NE(program, nullptr);
    EXPECT_STREQ(program->text(), row.program);
    EXPECT_EQ(message->getInt64("kMsgRemotePort"), row.port);
    message->release();
  }
  std::string bytes = hi + "P 1 6991 HOSTB";
  EXPECT_TRUE(NPresence::parse(bytes.data(), int32_t(bytes.size()), "", "ALPHA").empty())
      << "no source, no peer";
}

TEST(Presence, TheDatagramTextFollowsTheWireForm) {
  EXPECT_EQ(NPresence::build(true, "Sondrel Player", "3.0 b", 6991, "HOST", {"1.2.3.4", "5.6.7.8"}),
            "pock...pock...QUORVANIX Sondrel_Player 3.0_b 6991 HOST 1.2.3.4 5.6.7.8");
  EXPECT_EQ(NPresence::build(false, "P", "1", 65535, "", {"1.2.3.4"}), "bye byeP 1 65535 unknown");
}

}  // namespace messenger_frame_tests

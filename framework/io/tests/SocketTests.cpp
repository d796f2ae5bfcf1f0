#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HookLookup.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Socket.h"

namespace socket_tests {

// A listening server on 127.0.0.1 at a port the system chose.
struct Loopback {
  // Port 0 asks for a free port and 6 is TCP's protocol number. The real port exists only once
  // listen has bound the socket, so it is read afterwards. The outcome is kept in a field because
  // a gtest ASSERT cannot be used in a constructor.
  Loopback() : server(0, 6) {
    listening = server.listen(5);
    port = server.getLocalPort();
  }
  NServer server;
  bool listening = false;
  uint16_t port = 0;
};

TEST(NStream, TypedValuesTravelBigEndianOverLoopback) {
  Loopback loop;
  ASSERT_TRUE(loop.listening);
  ASSERT_NE(loop.port, 0);
  NStream* accepted = nullptr;
  // accept blocks, so it needs its own thread. It writes accepted through the reference, and only
  // the join makes that pointer ready to read here.
  std::thread acceptor([&] { accepted = loop.server.accept(); });
  auto* client = new NStream;
  ASSERT_TRUE(client->connect("127.0.0.1", loop.port, 6));
  acceptor.join();
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(client->isConnected());
  EXPECT_STREQ(client->getRemoteAddress(), "127.0.0.1");
  EXPECT_EQ(client->getRemotePort(), loop.port);
  EXPECT_STREQ(accepted->getRemoteAddress(), "127.0.0.1");
  // The server side sees the client's own system-chosen port as its remote port, not the listening
  // port.
  EXPECT_EQ(accepted->getRemotePort(), client->getLocalPort());

  // The three writes make 14 bytes: 4 for the int, 2 for -2 (FF FE), then a 4-byte length and the
  // text. The length is 4 because it counts the terminating zero of "net". The first read takes 10
  // bytes, up to the end of the length, and the second takes the text with its zero.
  ASSERT_TRUE(client->writeInt32(0x01020304));
  ASSERT_TRUE(client->writeInt16(-2));
  ASSERT_TRUE(client->writeString("net"));
  uint8_t raw[10] = {};
  ASSERT_EQ(accepted->read(raw, 10), 10);
  const uint8_t expected[10] = {1, 2, 3, 4, 0xFF, 0xFE, 0, 0, 0, 4};
  EXPECT_EQ(0, std::memcmp(raw, expected, 10)) << "most significant byte first";
  EXPECT_EQ(accepted->tell(), 10);
  uint8_t rest[4];
  ASSERT_EQ(accepted->read(rest, 4), 4);
  EXPECT_EQ(0, std::memcmp(rest, "net", 4));

  // And back, through a copy stream that sees every byte.
  auto* copy = new FMemoryStream;
  accepted->setCopyStream(copy);
  ASSERT_TRUE(accepted->writeInt64(-5));
  int64_t value = 0;
  ASSERT_TRUE(client->readInt64(value));
  EXPECT_EQ(value, -5);
  EXPECT_EQ(copy->tell(), 8);
  accepted->detachCopyStream();
  copy->release();
  // A socket cannot replay bytes, so what is checked after rewind is the position count going back
  // to 0.
  accepted->rewind();
  EXPECT_EQ(accepted->tell(), 0);
  accepted->release();
  client->release();
}

TEST(NStream, ReadLineTable) {
  // bytes is a std::string so that a row can hold a zero byte. closeAfter ends the connection
  // after the bytes, for rows that have no newline to end the line.
  struct Row {
    std::string bytes;
    bool closeAfter;
    int32_t result;
    const char* text;
  };
  // A result of 0 is an empty line, while -1 means the connection ended before any byte came. A CR
  // is dropped only right before the newline: "abc\r\n" gives 3, but "x\ry\n" keeps its CR and
  // also gives 3. The row with a zero byte passes its length, 6, because a plain literal would
  // stop at the zero; the whole line is consumed as text "ab" with result 2.
  const Row rows[] = {
      {"abc\r\n", false, 3, "abc"},
      {"\n", false, 0, ""},
      {"abc", true, 3, "abc"},
      {"", true, -1, ""},
      {std::string("ab\0cd\n", 6), false, 2, "ab"},
      {"x\ry\n", false, 3, "x\ry"},
  };
  Loopback loop;
  ASSERT_TRUE(loop.listening);
  // One server serves the whole table, with a fresh connection per row so that no leftover bytes
  // or closed state carry over.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    NStream* accepted = nullptr;
    std::thread acceptor([&] { accepted = loop.server.accept(); });
    NStream client;
    ASSERT_TRUE(client.connect("127.0.0.1", loop.port, 6));
    acceptor.join();
    ASSERT_NE(accepted, nullptr);
    if (!row.bytes.empty()) accepted->write(row.bytes.data(), int64_t(row.bytes.size()));
    if (row.closeAfter) accepted->close();
    // Starting from "old" shows that readLine replaces the text even when it returns 0 or -1.
    CmText line("old");
    EXPECT_EQ(client.readLine(line), row.result);
    EXPECT_STREQ(line.text(), row.text);
    accepted->release();
  }
}

TEST(NStream, AbortFromAnotherThreadEndsABlockedRead) {
  Loopback loop;
  NStream* accepted = nullptr;
  std::thread acceptor([&] { accepted = loop.server.accept(); });
  NStream client;
  ASSERT_TRUE(client.connect("127.0.0.1", loop.port, 6));
  acceptor.join();
  // Starts at 0, which would mean an empty line, so the -1 checked below must come from the
  // aborted read. It is read only after the join.
  int32_t result = 0;
  CmText line;
  std::thread reader([&] { result = client.readLine(line); });
  // Blocked in a read (nothing was sent) or about to be: either way abort ends it.
  client.abort();
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(client.isAborted());
  accepted->release();
}

// The deadline limits how long the peer is waited for: bytes that came before it passed are
// read after it, however late the reader is; then the read ends without waiting.
TEST(NStream, BytesThatArrivedBeforeThePassedDeadlineAreStillRead) {
  Loopback loop;
  NStream* accepted = nullptr;
  std::thread acceptor([&] { accepted = loop.server.accept(); });
  NStream client;
  ASSERT_TRUE(client.connect("127.0.0.1", loop.port, 6));
  acceptor.join();
  ASSERT_NE(accepted, nullptr);
  ASSERT_EQ(client.write("frame", 5), 5);
  accepted->setDeadline(1);
  // Waits until the bytes are really there. Without this the sleep could end before they arrive,
  // and the first read would be testing a different case.
  ASSERT_TRUE(accepted->getSocket()->wait(NSocket::kReadable, 5000));
  Sleep(20);  // the reader comes late: the deadline has passed
  char bytes[8] = {};
  EXPECT_EQ(accepted->read(bytes, 5), 5);
  EXPECT_EQ(std::string(bytes, 5), "frame");
  // Only a read that finds nothing after the deadline sets the timed-out state; the late but
  // successful read leaves it clear.
  EXPECT_FALSE(accepted->isTimedOut());
  EXPECT_EQ(accepted->read(bytes, 1), 0) << "nothing more: no wait";
  EXPECT_TRUE(accepted->isTimedOut());
  accepted->release();
}

TEST(NServer, ABusyPortFailsAndAClosedServerAcceptsNothing) {
  Loopback first;
  ASSERT_TRUE(first.listening);
  NServer second(first.port, 6);
  EXPECT_FALSE(second.listen(5));
  EXPECT_EQ(second.getState(), NServer::kBinding);

  // A non-null marker that is never dereferenced: it lets the null check below prove that accept
  // returned null, not that the thread left the variable alone.
  NStream* got = reinterpret_cast<NStream*>(1);
  std::thread acceptor([&] { got = first.server.accept(); });
  // accept blocks until the socket is closed from here.
  first.server.close();
  acceptor.join();
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(first.server.getState(), NServer::kClosed);
}

TEST(NSocket, WaitAndAddressQueries) {
  NSocket socket;
  EXPECT_FALSE(socket.isValid());
  EXPECT_EQ(socket.setNonBlocking(true), 0) << "recorded for open";
  // The arguments are the Winsock values for AF_INET, SOCK_STREAM and TCP.
  ASSERT_EQ(socket.open(2, 1, 6), 0);
  uint32_t address = 0;
  // Starts at 7 so that the 0 below shows the failed query clearing its output. It fails because
  // the socket has no peer.
  uint16_t port = 7;
  EXPECT_EQ(socket.getRemoteAddress(address, port), kSocketAddressFailed);
  EXPECT_EQ(port, 0);
  EXPECT_FALSE(socket.wait(NSocket::kReadable, -1)) << "no wait at all, nothing to read";
  EXPECT_EQ(socket.accept(nullptr, nullptr, false), nullptr);
  socket.close();
  EXPECT_TRUE(socket.isClosed());
}

TEST(NBroadcastStream, AReceiverGetsADatagramSentToLoopback) {
  NBroadcastStream receiver(true);
  ASSERT_TRUE(receiver.open(0));
  uint32_t address = 0;
  uint16_t port = 0;
  // The receiver was opened on port 0, so the port the sender must aim at has to be asked from the
  // bound socket.
  ASSERT_EQ(receiver.getSocket()->getLocalAddress(address, port), 0);
  NBroadcastStream sender(false);
  ASSERT_TRUE(sender.open(port));
  uint32_t loopback = 0;
  ASSERT_TRUE(resolveHost("127.0.0.1", loopback));
  sender.setDestination(loopback);
  // Five bytes include the terminating zero, which is why the buffer can be compared as a C string
  // later. The read asks for 16 and returns the 5 of this one datagram.
  EXPECT_EQ(sender.write("ping", 5), 5);
  EXPECT_EQ(receiver.write("x", 1), 0) << "a receiver does not send";
  char buffer[16] = {};
  EXPECT_EQ(receiver.read(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "ping");
  EXPECT_STREQ(receiver.getRemoteAddress(), "127.0.0.1");
  uint16_t senderPort = 0;
  ASSERT_EQ(sender.getSocket()->getLocalAddress(address, senderPort), 0);
  EXPECT_EQ(receiver.getRemotePort(), senderPort);
  EXPECT_TRUE(receiver.close());
  CmText line;
  // A closed datagram stream gives 0 here, whereas a TCP stream without a connection gives -1.
  EXPECT_EQ(receiver.readLine(line), 0);
}

TEST(NUDPStream, AConnectedDatagramStreamSendsBigEndianValuesBothWays) {
  // Winsock calls fail until the library has been started in the process, so the network is
  // checked before the raw socket call.
  ASSERT_TRUE(NNetwork::isAvailable());
  // The peer: a plain datagram socket on 127.0.0.1 at a port the system chose.
  SOCKET peer = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(peer, INVALID_SOCKET);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  int size = sizeof at;
  // After binding to port 0, getsockname replaces the zero with the port the system picked, in
  // network order.
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&at), &size), 0);
  uint16_t port = ntohs(at.sin_port);

  NUDPStream client;
  ASSERT_TRUE(client.connect("127.0.0.1", port, 17));
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(client.getRemotePort(), port);
  EXPECT_STREQ(client.getRemoteAddress(), "127.0.0.1");
  ASSERT_TRUE(client.writeInt32(0x0A0B0C0D));
  uint8_t raw[8] = {};
  sockaddr_in from{};
  // recvfrom takes the size of the address buffer in and gives the used size back, so it is set
  // again here; sendto then reuses the returned value.
  size = sizeof from;
  ASSERT_EQ(recvfrom(peer, reinterpret_cast<char*>(raw), sizeof raw, 0,
                     reinterpret_cast<sockaddr*>(&from), &size),
            4)
      << "one datagram of four bytes";
  const uint8_t expected[4] = {0x0A, 0x0B, 0x0C, 0x0D};
  EXPECT_EQ(0, std::memcmp(raw, expected, 4));
  EXPECT_EQ(ntohs(from.sin_port), client.getLocalPort());

  // FF FD read most significant byte first is 0xFFFD, which is -3 as a signed 16-bit value.
  const char answer[2] = {char(0xFF), char(0xFD)};
  ASSERT_EQ(sendto(peer, answer, 2, 0, reinterpret_cast<sockaddr*>(&from), size), 2);
  int16_t value = 0;
  ASSERT_TRUE(client.readInt16(value));
  EXPECT_EQ(value, -3);
  EXPECT_TRUE(client.close());
  EXPECT_FALSE(client.isConnected());
  closesocket(peer);
}

TEST(NBroadcastStream, ClosingTheSocketEndsABlockedRead) {
  NBroadcastStream receiver(true);
  ASSERT_TRUE(receiver.open(0));
  // Starts at -1 so that the final 0 must come from the read. The abort may land before or during
  // the read, and both orders have to give 0.
  int64_t got = -1;
  std::thread reader([&] {
    char buffer[8];
    got = receiver.read(buffer, sizeof buffer);
  });
  receiver.abort();
  reader.join();
  EXPECT_EQ(got, 0);
}

TEST(Network, AddressesShowEveryByteFrom0To255) {
  CmText text;
  // Bytes above 127, such as 128 and 255, would print as negative numbers if they were handled as
  // signed chars.
  formatAddress(0xFF80017Fu, text);  // network order: 127, 1, 128, 255
  EXPECT_STREQ(text.text(), "127.1.128.255");
  uint32_t address = 0;
  EXPECT_TRUE(resolveHost("10.0.200.1", address));
  formatAddress(address, text);
  EXPECT_STREQ(text.text(), "10.0.200.1");
  EXPECT_FALSE(resolveHost("", address));
  // 300 characters exceed the 255 that a DNS name may have.
  EXPECT_FALSE(resolveHost(std::string(300, 'a').c_str(), address));
}

TEST(Network, WithoutTheNetworkNothingIsTouched) {
  NNetwork::setAvailable(false);
  NStream stream;
  EXPECT_FALSE(stream.connect("127.0.0.1", 1, 6));
  EXPECT_EQ(stream.getSocket(), nullptr) << "no socket was made";
  char byte;
  EXPECT_EQ(stream.read(&byte, 1), 0);
  CmText line;
  // With no socket, read reports 0 but readLine reports -1, so callers cannot treat the two
  // results alike.
  EXPECT_EQ(stream.readLine(line), -1);
  EXPECT_FALSE(stream.close());
  // The switch is static, so leaving it off would make later network tests fail.
  NNetwork::setAvailable(true);
  EXPECT_TRUE(NNetwork::isAvailable());
}

TEST(Network, LocalHostInformationAndTheDialUpPathAnswer) {
  registerNetworkHostClasses();
  CmLinkedList addresses;
  addresses.setOwnership(CmContainer::kOwning);
  CmText host;
  // Whether the machine can name its own addresses depends on its setup. Both answers are
  // accepted, and the service below must agree with the one given here.
  bool known = getLocalHostAddresses(addresses, host);
  if (known) {
    EXPECT_FALSE(host.isEmpty());
    for (int i = 0; i < addresses.getCount(); ++i) {
      uint32_t address;
      EXPECT_TRUE(resolveHost(static_cast<CmString*>(addresses.at(i))->text(), address));
    }
  }
  // The service: the same addresses through its interface, each a text it keeps.
  FUnknown* made = createHostObject(NLocalHostInterface::kIid);
  ASSERT_NE(made, nullptr) << "registered with the network host classes";
  void* object = nullptr;
  ASSERT_EQ(made->queryInterface(NLocalHostInterface::kIid, &object), kResultOk);
  // queryInterface handed out a reference of its own, so the first one can go; the object lives
  // until service is released.
  made->releaseThunk();
  auto* service = static_cast<NLocalHostInterface*>(object);
  // Two slots more than the addresses leave room for the closing null. The "x" filling makes the
  // null checked below one that the call must have written.
  std::vector<const char*> list(size_t(addresses.getCount()) + 2, "x");
  const char* name = "x";
  // Without a place for the name the call returns 1, the same result as when the addresses are not
  // known.
  EXPECT_EQ(service->getLocalAddresses(list.data(), nullptr), 1);
  ASSERT_EQ(service->getLocalAddresses(list.data(), &name), known ? 0 : 1);
  if (known) {
    EXPECT_STREQ(name, host.text());
    for (int i = 0; i < addresses.getCount(); ++i)
      EXPECT_STREQ(list[size_t(i)], static_cast<CmString*>(addresses.at(i))->text());
    EXPECT_EQ(list[size_t(addresses.getCount())], nullptr) << "the list ends with a null";
  } else {
    EXPECT_EQ(name, nullptr);
  }
  service->releaseThunk();

  // WININET's dial-up is a stub under Wine: only that the calls come back is shown.
  NDialUpConnection::dialUp();
  NDialUpConnection::hangUp();
  // Its exit hook frees the library: without the entries there is nothing to dial.
  FTerminator* hook = hook_lookup::findTerminator("NDialUpConnection");
  ASSERT_NE(hook, nullptr);
  hook->callback();
  // True here means that there was nothing to do, not that a connection was made.
  EXPECT_TRUE(NDialUpConnection::dialUp());
  EXPECT_TRUE(NDialUpConnection::hangUp());
}

}  // namespace socket_tests

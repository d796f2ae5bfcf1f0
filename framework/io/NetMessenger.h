// NMessenger: finds program instances on the local network (presence datagrams) and delivers
// messages to named receivers in each other's process (one TCP connection per message).
// NUrlMsgHandler: the "stmp" handler that opens that connection. NPresence: the datagram text.
// NMessage: a message with an attached object that stays in the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/Message.h"
#include "framework/io/Url.h"

class CmLinkedList;
class FStream;
class FWorkerThread;
class NStream;
class NTcpReceiver;
class NUdpReceiver;

namespace NPresence {
constexpr const char* kAnnounce = "pock...pock...QUORVANIX ";  // 24 characters
constexpr const char* kDeparture = "bye bye";
// The datagram text (its NUL not included): prefix, program, version (blanks as '_'), port,
// host name ("unknown" without addresses when the host cannot be told), addresses.
std::string build(bool announce, const char* program, const char* version, uint16_t tcpPort,
                  const char* hostName, const std::vector<std::string>& addresses);
// The messages a datagram gives (the caller releases them); none for a datagram that is not a
// presence, too short, with no positive port, or from ownName (any case). Without an address
// field the sender name is resolved (resolve: NMessenger::resolveName unless given).
using Resolver = bool (*)(const char* host, CmTextBase& out);
std::vector<FMessage*> parse(const char* bytes, int32_t size, const char* sourceAddress,
                             const char* ownName, Resolver resolve = nullptr);
}  // namespace NPresence

// The attachment is a clone of the object given, held while the message lives; its binary form
// is the message's (the attachment is not archived).
class NMessage : public FMessage {
  CM_CLASS(NMessage, FMessage)
 public:
  NMessage() = default;
  NMessage(const char* name, const CmObject* attachment);
  NMessage(const NMessage& other);
  ~NMessage() override;
  CmObject* clone() const override { return new NMessage(*this); }
  CmObject* getAttachment() const { return attachment_; }

 private:
  CmObject* attachment_ = nullptr;
};

// Made by name ("NMessenger"); nothing starts it but the program. The exit hook "NMessenger"
// stops the program's messenger and lets it go.
class NMessenger : public CmObject {
  CM_CLASS(NMessenger, CmObject)
 public:
  static constexpr uint16_t kPresencePort = 6990;
  static constexpr uint16_t kMessagePort = 6991;
  static constexpr const char* kName = "kNetMessengerName";

  // The first one made is the program's; it registers as "kNetMessengerName".
  NMessenger();
  ~NMessenger() override;
  NMessenger(const NMessenger&) = delete;
  NMessenger& operator=(const NMessenger&) = delete;
  // A copy would share threads and locks.
  CmObject* clone() const override { return nullptr; }
  static NMessenger* instance();  // the program's, or null

  // Ports for the receivers; tcp 0 lets the system choose (tests). Before start.
  void setPorts(uint16_t tcpPort, uint16_t udpPort);
  // Where presence datagrams go: 255.255.255.255 unless set (tests use 127.0.0.1).
  void setPresenceDestination(const char* address);
  bool start();
  void stop();
  bool isStarted() const { return tcpReceiver_ != nullptr; }

  // Only receivers named here get messages from peers ("kNetMessengerName" always does).
  void allowNetworkReceiver(const char* name);
  void disallowNetworkReceiver(const char* name);
  bool isNetworkReceiver(const char* name);

  void sendToAllPeers(const char* receiver, FMessage* message);
  void sendTo(const FUrl& peer, const char* receiver, FMessage* message);
  void addPeer(const char* host, int32_t port);
  void removePeer(const char* host, int32_t port);
  int32_t getPeerCount();
  bool hasPeer(const char* host, int32_t port);
  void addListener(CmObject* listener);
  void removeListener(CmObject* listener);

  const char* getSenderName();
  void setSenderName(const char* name) { senderName_.assign(name); }
  uint16_t getTcpPort();
  void setProgram(const char* name, const char* version);
  static bool resolveName(const char* host, CmTextBase& out);
  static bool reverseLookup(const char* address, CmTextBase& out);
  bool lookupName(const char* address, CmObject* target);
  void setTimeSource(CmObject* source);

  int notify(FMessage& message) override;

  // One message frame: receiver name, int32 0, the message. Reading builds only message,
  // attribute and string classes; false (message null) for anything else.
  static bool writeFrame(FStream& stream, const char* receiver, FMessage* message);
  static bool readFrame(FStream& stream, CmTextBase& receiver, FMessage*& message);

  // Internal: the receivers' work.
  void receiveOne(NStream& connection);
  void handlePresence(const char* bytes, int32_t size, const char* sourceAddress);
  void sendPresence(bool announce, uint16_t udpPort);
  void setListeningPort(int32_t port);
  FLock& portLock() { return portLock_; }

 private:
  std::vector<FUrl*> peers_;  // one reference each
  FWorkerThread* nameServer_ = nullptr;
  NTcpReceiver* tcpReceiver_ = nullptr;
  NUdpReceiver* udpReceiver_ = nullptr;
  CmObject* timeSource_ = nullptr;
  CmText senderName_;
  CmText program_;
  CmText version_;
  int channel_ = 0;
  int32_t tcpPort_ = 0;
  uint16_t wantedTcpPort_ = kMessagePort;
  uint16_t udpPort_ = kPresencePort;
  uint32_t presenceDestination_ = 0xFFFFFFFFu;
  FLock portLock_;
  FLock peersLock_;
  FLock receiversLock_;
  std::set<std::string> networkReceivers_;
};

class NUrlMsgHandler : public FUrlHandler {
  CM_CLASS_NAME(NUrlMsgHandler, FUrlHandler)
 public:
  explicit NUrlMsgHandler(FUrl* url);
  ~NUrlMsgHandler() override;
  bool open() override;
  bool close() override;
};

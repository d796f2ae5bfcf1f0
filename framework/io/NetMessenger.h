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
// The message a datagram gives (the caller releases it), or none for a datagram that is not a
// presence, too short, with a port outside 1-65535, or from ownName (any case). The peer's
// address is the datagram's source, never one the datagram names.
std::vector<FMessage*> parse(const char* bytes, int32_t size, const char* sourceAddress,
                             const char* ownName);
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
  // Peers kept at most; messages waiting to be sent at most (more are dropped).
  static constexpr int32_t kMaxPeers = 32;
  static constexpr int32_t kMaxQueuedSends = 256;
  // A peer has this long to deliver a whole frame, and to accept a connection (milliseconds).
  static constexpr int32_t kFrameDeadline = 5000;
  static constexpr int32_t kConnectTimeout = 5000;
  // How long start waits for the message receiver to listen (milliseconds).
  static constexpr int32_t kStartWait = 10000;
  // The largest frame read from a peer.
  static constexpr int64_t kMaxFrameBytes = 1 << 20;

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
  // The frame deadline and the connect time-out (tests shorten them). Before start.
  void setTimeouts(int32_t frameDeadline, int32_t connectTimeout);
  // Where presence datagrams go: 255.255.255.255 unless set (tests use 127.0.0.1).
  void setPresenceDestination(const char* address);
  // False, with nothing left running, when a receiver could not start or listen in time.
  bool start();
  void stop();
  // The receiver threads hold a reference each while they run: the last other release stops
  // them first.
  int release() override;
  bool isStarted() const { return tcpReceiver_ != nullptr; }
  // Whether the presence port is bound and heard (start waits until that is known).
  bool isHearingPresence() const { return presenceState_.load() > 0; }
  // The presence port bound (the one the system chose for port 0), once heard; else 0.
  uint16_t getPresencePort() const { return presencePort_.load(); }

  // Only receivers named here get messages from peers ("kNetMessengerName" always does).
  void allowNetworkReceiver(const char* name);
  bool isNetworkReceiver(const char* name);

  void sendToAllPeers(const char* receiver, FMessage* message);
  void sendTo(const FUrl& peer, const char* receiver, FMessage* message);
  // False when the port is outside 1-65535 or kMaxPeers are known.
  bool addPeer(const char* host, int32_t port);
  void removePeer(const char* host, int32_t port);
  int32_t getPeerCount();
  bool hasPeer(const char* host, int32_t port);
  // A listener (borrowed) hears the presence messages of peers; removed, it hears none of
  // them, not even those that arrived before. The messenger itself is the first listener.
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
  // attribute and string classes, reads at most kMaxFrameBytes, and nests at most
  // FObjectArchive::kMaxDepth; false (message null) for anything else or a frame cut short.
  static bool writeFrame(FStream& stream, const char* receiver, FMessage* message);
  static bool readFrame(FStream& stream, CmTextBase& receiver, FMessage*& message);

  // Internal: the receivers' and the sender's work.
  void receiveOne(NStream& connection);
  void receiverEnded();
  void sendEnded() { queuedSends_.fetch_sub(1); }
  int32_t getConnectTimeout() const { return connectTimeout_; }
  void handlePresence(const char* bytes, int32_t size, const char* sourceAddress);
  void sendPresence(bool announce, uint16_t udpPort);
  void setListeningPort(int32_t port);
  // 1 heard (on the port bound), -1 not.
  void setPresenceState(int32_t state, uint16_t port = 0) {
    presencePort_.store(state > 0 ? port : 0);
    presenceState_.store(state);
  }
  FLock& portLock() { return portLock_; }

 private:
  std::vector<FUrl*> peers_;  // one reference each
  FWorkerThread* nameServer_ = nullptr;
  std::atomic<int32_t> queuedSends_{0};
  std::atomic<int32_t> receiverReferences_{0};
  std::atomic<int32_t> presenceState_{0};
  std::atomic<uint16_t> presencePort_{0};
  int32_t frameDeadline_ = kFrameDeadline;
  int32_t connectTimeout_ = kConnectTimeout;
  NTcpReceiver* tcpReceiver_ = nullptr;
  NUdpReceiver* udpReceiver_ = nullptr;
  CmObject* timeSource_ = nullptr;
  CmText senderName_;
  CmText program_;
  CmText version_;
  // Borrowed. A list of its own: numbers of the messenger's channels shift when an older
  // channel is deleted.
  std::vector<CmObject*> listeners_;
  int32_t tcpPort_ = 0;
  uint16_t wantedTcpPort_ = kMessagePort;
  uint16_t udpPort_ = kPresencePort;
  uint32_t presenceDestination_ = 0xFFFFFFFFu;
  FLock portLock_;
  FLock peersLock_;
  FLock receiversLock_;
  FLock listenersLock_;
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

// IPv4 over Winsock. NSocket: one socket handle. NServer: a listening TCP socket handing out an
// NStream per connection. NStream: a stream on a connected socket (big-endian typed values).
// NUDPStream: the same on a datagram socket. NBroadcastStream: a broadcast sender or receiver
// on one UDP port. NNetwork: Winsock start-up and the "network available" flag.
// getLocalHostAddresses, formatAddress, NDialUpConnection.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/Stream.h"

class CmContainer;

enum : int32_t { kSocketCreateFailed = -3001, kSocketAddressFailed = -3004 };

class NNetwork {
 public:
  // Starts Winsock (2.2) once; false when it could not start or was switched off.
  static bool isAvailable();
  // Tests switch the network off and on again.
  static void setAvailable(bool available);
};

// Dotted decimal of an IPv4 address in network order: each byte 0 to 255.
void formatAddress(uint32_t networkOrder, CmTextBase& out);
// Dotted-decimal parse, else a host-name look-up (first address); false when not found.
bool resolveHost(const char* host, uint32_t& networkOrder);

class NSocket : public CmObject {
  CM_CLASS(NSocket, CmObject)
 public:
  using Handle = uintptr_t;
  static constexpr Handle kInvalid = ~Handle(0);
  enum WaitKind : int32_t { kReadable = 0, kWritable = 1, kExceptional = 2 };

  NSocket() = default;
  explicit NSocket(Handle accepted) : handle_(accepted) {}
  ~NSocket() override { close(); }
  NSocket(const NSocket&) = delete;
  NSocket& operator=(const NSocket&) = delete;
  // A copy sharing the handle would close it twice: a new unopened socket.
  CmObject* clone() const override { return new NSocket; }

  int32_t open(int32_t family, int32_t type, int32_t protocol);
  int32_t setNonBlocking(bool nonBlocking);
  bool isValid() const { return handle_ != kInvalid; }
  // time-out 0: no limit; -1: no wait at all.
  bool wait(int32_t kind, int32_t milliseconds);
  // Connects to an IPv4 address (network order); a time-out above 0 ends a connect that takes
  // longer, with the socket closed.
  bool connectTo(uint32_t address, uint16_t port, int32_t milliseconds);
  int32_t receive(void* buffer, int32_t size);
  int32_t send(const void* buffer, int32_t size);
  NSocket* accept(void* address, int32_t* length, bool retry);
  int32_t getLocalAddress(uint32_t& address, uint16_t& port);
  int32_t getRemoteAddress(uint32_t& address, uint16_t& port);
  void close();
  bool isClosed() const { return closed_.load(); }
  Handle getHandle() const { return handle_; }

 private:
  Handle handle_ = kInvalid;
  bool nonBlocking_ = false;
  std::atomic<bool> closed_{false};
};

class NStream;

class NServer : public CmObject {
  CM_CLASS_NAME(NServer, CmObject)
 public:
  enum State : int32_t { kCreated = 0, kBinding = 1, kListening = 2, kClosed = 3 };
  // Port 0: the system chooses one (getLocalPort tells which).
  NServer(uint16_t port, int32_t protocol);
  ~NServer() override;

  bool listen(int32_t backlog);
  NStream* accept();  // null when none; the caller releases the stream
  void close();
  uint16_t getLocalPort();
  const char* getHostName();
  const char* getAddressText();
  int32_t getState() const { return state_; }

 private:
  void updateLocalInfo();
  CmText hostName_;
  CmText addressText_;
  uint16_t port_;
  int32_t protocol_;
  NSocket socket_;
  int32_t state_ = kCreated;
};

class NStream : public FStream {
  CM_CLASS(NStream, FStream)
 public:
  NStream();
  explicit NStream(NSocket* accepted);  // takes the socket over; big-endian
  ~NStream() override;
  CmObject* clone() const override { return new NStream; }

  virtual bool connect(const char* host, uint16_t port, int32_t protocol);
  virtual bool close();
  // Limits, in milliseconds, 0 for none (the default). A connect that takes longer fails; a
  // read ends short when no byte comes for the read time-out or, once the deadline (set from
  // now) has passed, when no byte is waiting, and the stream then reports isTimedOut.
  void setConnectTimeout(int32_t milliseconds) { connectTimeout_ = milliseconds; }
  void setReadTimeout(int32_t milliseconds) { readTimeout_ = milliseconds; }
  void setDeadline(int32_t millisecondsFromNow);
  bool isTimedOut() const { return timedOut_; }
  // One line without its LF (and a CR before it); -1 when aborted or the peer closed first.
  virtual int32_t readLine(CmTextBase& text);
  // From another thread: ends a blocked read.
  virtual void abort();

  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t, int32_t) override { return 0; }
  int64_t tell() override { return bytesRead_; }
  void rewind() override { bytesRead_ = 0; }
  using FStream::readLine;

  void setCopyStream(FStream* stream);
  void detachCopyStream();
  bool isConnected() const { return connected_; }
  bool isAborted() const { return aborted_.load(); }
  const char* getRemoteAddress() const { return remoteAddress_.text(); }
  uint16_t getRemotePort() const { return remotePort_; }
  const char* getLocalAddress() const { return localAddress_.text(); }
  uint16_t getLocalPort() const { return localPort_; }
  NSocket* getSocket() const { return socket_; }

 protected:
  bool connectWith(int32_t type, const char* host, uint16_t port, int32_t protocol);
  void updateLocalAddress();
  void updateRemoteAddress();
  void setRemote(uint32_t address, uint16_t port);
  void replaceSocket(NSocket* socket);

  NSocket* socket_ = nullptr;
  std::atomic<bool> aborted_{false};
  bool connected_ = false;
  CmText remoteAddress_;
  uint16_t remotePort_ = 0;
  CmText localAddress_;
  uint16_t localPort_ = 0;
  int64_t bytesRead_ = 0;
  FStream* copyStream_ = nullptr;
  int32_t connectTimeout_ = 0;
  int32_t readTimeout_ = 0;
  uint64_t deadline_ = 0;  // steady-clock milliseconds; 0: none
  bool timedOut_ = false;
};

class NUDPStream : public NStream {
  CM_CLASS(NUDPStream, NStream)
 public:
  CmObject* clone() const override { return new NUDPStream; }
  bool connect(const char* host, uint16_t port, int32_t protocol) override {
    return connectWith(2, host, port, protocol);
  }
};

class NBroadcastStream : public NStream {
  CM_CLASS(NBroadcastStream, NStream)
 public:
  explicit NBroadcastStream(bool receiver = false);
  CmObject* clone() const override { return new NBroadcastStream(receiver_); }

  // Sender: SO_BROADCAST; receiver: bound to the port on every local address.
  bool open(uint16_t port);
  // Where a sender's datagrams go: 255.255.255.255 unless set (tests use loopback).
  void setDestination(uint32_t networkOrder) { destination_ = networkOrder; }
  int64_t read(void* buffer, int64_t count) override;  // one datagram; 0 when closed
  int64_t write(const void* buffer, int64_t count) override;
  bool close() override { return true; }
  int32_t readLine(CmTextBase&) override { return 0; }
  uint16_t getPort() const { return port_; }

 private:
  uint16_t port_ = 0;
  bool receiver_;
  uint32_t destination_ = 0xFFFFFFFFu;
};

// One line read byte by byte: ends after LF or at a NUL; the LF and a CR before it are dropped.
// The text's length; -1 when the data ended before any byte (last: the final read's count), -2
// when maxLength bytes came without the line ending (0: no limit).
int32_t readStreamLine(FBinaryIO& stream, CmTextBase& text,
                       const std::atomic<bool>* aborted = nullptr, int32_t maxLength = 0);

// The local host name and its IPv4 addresses ("%d.%d.%d.%d"), appended as CmStrings.
bool getLocalHostAddresses(CmContainer& list, CmTextBase& hostName);

// The local-host information service's interface.
class NLocalHostInterface : public FUnknown {
 public:
  static const FUID kIid;  // bf9d436f f7924635 89ed1234 829b3e9f, also the service's class id
  // addresses: room for every local address and a closing null. The texts stay the service's
  // until its next call or its release. 0, or 1 (outputs null) when they cannot be told.
  virtual int32_t FW_COMCALL getLocalAddresses(const char** addresses, const char** hostName) = 0;

 protected:
  ~NLocalHostInterface() = default;
};

class NLocalHostInfo : public CmObject, public NLocalHostInterface {
  CM_CLASS_NAME(NLocalHostInfo, CmObject)
 public:
  NLocalHostInfo();  // starts Winsock for itself
  ~NLocalHostInfo() override;
  NLocalHostInfo(const NLocalHostInfo&) = delete;
  NLocalHostInfo& operator=(const NLocalHostInfo&) = delete;
  CmObject* clone() const override { return nullptr; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  int32_t FW_COMCALL getLocalAddresses(const char** addresses, const char** hostName) override;

 private:
  bool started_;
  std::vector<CmText> addresses_;
  CmText hostName_;
};

// Host classes: NStream (c43db558 6a6a11d6 8e300003 930b0dae) and the local-host information
// service.
void registerNetworkHostClasses();

// Dial-up through WININET.DLL, loaded on first use; true when the entry is missing.
class NDialUpConnection {
 public:
  static bool dialUp();
  static bool hangUp();
};

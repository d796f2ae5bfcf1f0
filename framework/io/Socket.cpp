/*
 * Carries stream reads and writes over Winsock sockets for TCP clients, accepted server
 * connections and UDP broadcasts, and also answers local-address queries and dials through
 * WinINet. TCP connects, reads and writes first ask a process-wide state that starts Winsock on
 * first use, then work on a reference-counted socket object that the stream owns and replaces at
 * each connect. Closing sets an atomic flag before the handle goes, and waits and accept retries
 * test that flag so that another thread can end them. Addresses are kept in network byte order,
 * ports in host order.
 */
#include "framework/io/Socket.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/base/Container.h"
#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Locks.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/String.h"

CM_REGISTER_CLASS(NStream, FStream, 0);
CM_REGISTER_CLASS(NSocket, CmObject, 0);
CM_REGISTER_CLASS(NUDPStream, NStream, 0);
CM_REGISTER_CLASS(NBroadcastStream, NStream, 0);

const FUID NLocalHostInterface::kIid(0xBF9D436F, 0xF7924635, 0x89ED1234, 0x829B3E9F);

void registerNetworkHostClasses() {
  registerClass(FUID(0xC43DB558, 0x6A6A11D6, 0x8E300003, 0x930B0DAE), []() -> FUnknown* {
    return static_cast<FStreamInterface*>(new NStream);
  });
  registerClass(NLocalHostInterface::kIid, []() -> FUnknown* {
    return static_cast<NLocalHostInterface*>(new NLocalHostInfo);
  });
}

namespace {

std::atomic<int> gNetwork{-1};  // -1 not started, 0 unavailable, 1 available

SOCKET raw(NSocket::Handle handle) { return SOCKET(handle); }

// A steady clock, so that a change of the system time neither shortens nor stretches a read
// deadline.
uint64_t nowMilliseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

bool NNetwork::isAvailable() {
  int state = gNetwork.load();
  if (state < 0) {
    WSADATA data;
    int started = WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 1 : 0;
    int expected = -1;
    // Two threads may both see -1 and start Winsock; the exchange lets one store its result, and
    // the loser gives back its own start, since Winsock counts starts and cleanups.
    if (!gNetwork.compare_exchange_strong(expected, started) && started) WSACleanup();
    state = gNetwork.load();
  }
  return state == 1;
}

// Enabling returns the state to -1 so that the start is tried again, even after an earlier
// failure. Disabling stores 0, which isAvailable does not retry.
void NNetwork::setAvailable(bool available) {
  if (available) {
    gNetwork.store(-1);
    isAvailable();
  } else {
    isAvailable();
    gNetwork.store(0);
  }
}

// Bytes are printed in memory order, which is network order, so no swap is needed. The longest
// text is 15 characters and fills the buffer with its terminator.
void formatAddress(uint32_t networkOrder, CmTextBase& out) {
  const auto* b = reinterpret_cast<const uint8_t*>(&networkOrder);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]),
                unsigned(b[3]));
  out.assign(text);
}

bool resolveHost(const char* host, uint32_t& networkOrder) {
  if (!host || !*host || std::strlen(host) > 255) return false;
  unsigned long address = inet_addr(host);
  // inet_addr returns INADDR_NONE both for text it cannot read and for the all-ones broadcast
  // address, so that one address is recognised by its text; other dotted addresses skip the name
  // look-up.
  if (address != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0) {
    networkOrder = uint32_t(address);
    return true;
  }
  hostent* entry = gethostbyname(host);
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0])
    return false;
  std::memcpy(&networkOrder, entry->h_addr_list[0], 4);
  return true;
}

// ---- NSocket -------------------------------------------------------------------------------

int32_t NSocket::open(int32_t family, int32_t type, int32_t protocol) {
  if (!NNetwork::isAvailable()) return kSocketCreateFailed;
  SOCKET s = socket(family, type, protocol);
  if (s == INVALID_SOCKET) return kSocketCreateFailed;
  handle_ = Handle(s);
  if (nonBlocking_) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
  }
  return 0;
}

// Without a handle the mode is only remembered for open to apply; with one, nonBlocking_ changes
// only after the system accepted the mode, so member and socket agree.
int32_t NSocket::setNonBlocking(bool nonBlocking) {
  if (!isValid()) {
    nonBlocking_ = nonBlocking;
    return 0;
  }
  u_long on = nonBlocking ? 1 : 0;
  if (ioctlsocket(raw(handle_), FIONBIO, &on) != 0) return -1;
  nonBlocking_ = nonBlocking;
  return 0;
}

// Positive milliseconds are a limit, 0 waits without one, and a negative value leaves the limit at
// zero, so select only polls. For 1500 the limit is 1 second and 500000 microseconds.
bool NSocket::wait(int32_t kind, int32_t milliseconds) {
  if (!isValid() || closed_.load()) return false;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(raw(handle_), &set);
  timeval limit{0, 0};
  if (milliseconds > 0) {
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = (milliseconds % 1000) * 1000;
  }
  timeval* timeout = milliseconds == 0 ? nullptr : &limit;
  int ready = select(0, kind == kReadable ? &set : nullptr, kind == kWritable ? &set : nullptr,
                     kind == kExceptional ? &set : nullptr, timeout);
  // Tested again because close can run on another thread while select waits; a closed socket is
  // not reported as ready.
  return ready > 0 && !closed_.load();
}

int32_t NSocket::receive(void* buffer, int32_t size) {
  if (!buffer || size <= 0) return -1;
  return recv(raw(handle_), static_cast<char*>(buffer), size, 0);
}

// A positive time limit is enforced by select on a temporarily non-blocking socket; 0 or less
// leaves the wait to the system's connect in the current mode.
bool NSocket::connectTo(uint32_t address, uint16_t port, int32_t milliseconds) {
  if (!isValid() || closed_.load()) return false;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = address;
  in.sin_port = htons(port);
  SOCKET s = raw(handle_);
  if (milliseconds <= 0)
    return ::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 && !closed_.load();
  // Non-blocking for the connect alone; writable means connected, an exception refused.
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) != 0) return false;
  bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
  if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    connected = select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(s, &writable) &&
                !FD_ISSET(s, &failed);
  }
  u_long off = nonBlocking_ ? 1 : 0;
  ioctlsocket(s, FIONBIO, &off);
  // A refused or timed-out attempt ends the socket: closed_ stays set, so another try needs a new
  // NSocket, as connectWith makes.
  if (!connected) close();
  return connected && !closed_.load();
}

int32_t NSocket::send(const void* buffer, int32_t size) {
  if (!buffer || size < 0) return -1;
  return ::send(raw(handle_), static_cast<const char*>(buffer), size, 0);
}

// In blocking mode the system call waits and retry has no effect. In non-blocking mode retry polls
// every 20 milliseconds until a connection arrives or this socket is closed. The caller owns the
// returned socket.
NSocket* NSocket::accept(void* address, int32_t* length, bool retry) {
  if (!isValid()) return nullptr;
  auto* from = static_cast<sockaddr*>(address);
  int size = length ? *length : 0;
  if (!nonBlocking_) {
    SOCKET s = ::accept(raw(handle_), from, length ? &size : nullptr);
    if (length) *length = size;
    if (s == INVALID_SOCKET) return nullptr;
    return new NSocket(Handle(s));
  }
  if (closed_.load()) return nullptr;
  SOCKET s = ::accept(raw(handle_), from, length ? &size : nullptr);
  while (s == INVALID_SOCKET && retry && !closed_.load()) {
    sleepMilliseconds(20);
    // accept may have changed size, so each try starts again from the caller's buffer length.
    if (length) size = *length;
    s = ::accept(raw(handle_), from, length ? &size : nullptr);
  }
  if (length) *length = size;
  if (s == INVALID_SOCKET) return nullptr;
  if (closed_.load()) {
    closesocket(s);
    return nullptr;
  }
  auto* accepted = new NSocket(Handle(s));
  accepted->setNonBlocking(true);
  return accepted;
}

namespace {

// On failure, or for a family other than IPv4, port becomes 0 and address keeps its old value, so
// callers must test the result.
int32_t queryAddress(SOCKET s, bool local, uint32_t& address, uint16_t& port) {
  sockaddr_in in;
  int size = sizeof in;
  int result = local ? getsockname(s, reinterpret_cast<sockaddr*>(&in), &size)
                     : getpeername(s, reinterpret_cast<sockaddr*>(&in), &size);
  if (result != 0 || in.sin_family != AF_INET) {
    port = 0;
    return kSocketAddressFailed;
  }
  address = in.sin_addr.s_addr;
  port = ntohs(in.sin_port);
  return 0;
}

}  // namespace

int32_t NSocket::getLocalAddress(uint32_t& address, uint16_t& port) {
  return queryAddress(raw(handle_), true, address, port);
}

int32_t NSocket::getRemoteAddress(uint32_t& address, uint16_t& port) {
  return queryAddress(raw(handle_), false, address, port);
}

// The exchange lets only the first call reach the handle, so two threads cannot close it twice.
// The flag is set before shutdown, so a wait that this wakes already sees the socket as closed.
void NSocket::close() {
  if (closed_.exchange(true) || !isValid()) return;
  shutdown(raw(handle_), SD_BOTH);
  closesocket(raw(handle_));
}

// ---- NServer -------------------------------------------------------------------------------

NServer::NServer(uint16_t port, int32_t protocol) : port_(port), protocol_(protocol) {
  socket_.open(AF_INET, SOCK_STREAM, protocol);
}

NServer::~NServer() {
  if (socket_.isValid()) socket_.close();
  state_ = kClosed;
}

bool NServer::listen(int32_t backlog) {
  if (!socket_.isValid()) return false;
  state_ = kBinding;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = INADDR_ANY;
  // Port 0 lets the system choose a free port, which getLocalPort reads back.
  in.sin_port = htons(port_);
  if (bind(raw(socket_.getHandle()), reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    socket_.close();
    return false;
  }
  if (::listen(raw(socket_.getHandle()), backlog) != 0) {
    socket_.close();
    state_ = kClosed;
    return false;
  }
  state_ = kListening;
  return true;
}

NStream* NServer::accept() {
  NSocket* accepted = socket_.accept(nullptr, nullptr, false);
  return accepted ? new NStream(accepted) : nullptr;
}

void NServer::close() {
  socket_.close();
  state_ = kClosed;
}

uint16_t NServer::getLocalPort() {
  uint32_t address = 0;
  uint16_t port = 0;
  if (socket_.getLocalAddress(address, port) != 0) return 0;
  port_ = port;
  return port;
}

// Fills both texts from a reverse look-up, which can block. An early return leaves addressText_
// empty, so getAddressText tries again on its next call.
void NServer::updateLocalInfo() {
  addressText_.assign("");
  uint32_t address = 0;
  if (socket_.getLocalAddress(address, port_) != 0) return;
  hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
  if (!entry || entry->h_length != 4 || !entry->h_addr_list[0]) return;
  CmText name;
  name.assign(entry->h_name, 255);
  hostName_.assign(name);
  uint32_t first;
  std::memcpy(&first, entry->h_addr_list[0], 4);
  formatAddress(first, addressText_);
}

const char* NServer::getHostName() {
  if (hostName_.isEmpty()) updateLocalInfo();
  return hostName_.text();
}

const char* NServer::getAddressText() {
  if (addressText_.isEmpty()) updateLocalInfo();
  return addressText_.text();
}

// ---- NStream -------------------------------------------------------------------------------

NStream::NStream() {
  if (NNetwork::isAvailable()) setByteSwap(1);
}

NStream::NStream(NSocket* accepted) : socket_(accepted) {
  setByteSwap(1);
  updateRemoteAddress();
}

NStream::~NStream() {
  detachCopyStream();
  if (socket_) socket_->release();
}

void NStream::replaceSocket(NSocket* socket) {
  if (socket_) socket_->release();
  socket_ = socket;
}

// A new socket is made for each attempt because a closed NSocket refuses to connect. The old one
// is gone even when a later step fails.
bool NStream::connectWith(int32_t type, const char* host, uint16_t port, int32_t protocol) {
  if (!NNetwork::isAvailable()) return false;
  replaceSocket(new NSocket);
  if (socket_->open(AF_INET, type, protocol) != 0) return false;
  uint32_t address = 0;
  if (!resolveHost(host, address)) return false;
  if (!socket_->connectTo(address, port, connectTimeout_)) return false;
  updateLocalAddress();
  updateRemoteAddress();
  connected_ = true;
  return true;
}

bool NStream::connect(const char* host, uint16_t port, int32_t protocol) {
  return connectWith(SOCK_STREAM, host, port, protocol);
}

void NStream::updateLocalAddress() {
  uint32_t address = 0;
  localAddress_.assign("");
  if (!socket_ || socket_->getLocalAddress(address, localPort_) != 0) return;
  // The address as the system reports it; a reverse look-up only names the same host.
  formatAddress(address, localAddress_);
}

void NStream::setRemote(uint32_t address, uint16_t port) {
  remotePort_ = port;
  formatAddress(address, remoteAddress_);
}

void NStream::updateRemoteAddress() {
  remoteAddress_.assign(" ");
  uint32_t address = 0;
  uint16_t port = 0;
  if (socket_ && socket_->getRemoteAddress(address, port) == 0) setRemote(address, port);
}

void NStream::setDeadline(int32_t millisecondsFromNow) {
  // Stored as a point in time, so one limit covers several reads together; 0 means no deadline.
  deadline_ = millisecondsFromNow > 0 ? nowMilliseconds() + uint64_t(millisecondsFromNow) : 0;
}

// The loop runs until count bytes are there and ends early only on a time-out, an error or a
// closed connection; what arrived before that is still returned and copied.
int64_t NStream::read(void* buffer, int64_t count) {
  if (!NNetwork::isAvailable() || !socket_ || count <= 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (readTimeout_ > 0 || deadline_ != 0) {
      // The wait: the read time-out, cut to what is left before the deadline. Past the
      // deadline, bytes already here are still taken (-1: no wait).
      int64_t wait = readTimeout_ > 0 ? readTimeout_ : INT32_MAX;
      if (deadline_ != 0) {
        const uint64_t now = nowMilliseconds();
        // Never 0, because NSocket::wait takes 0 as no limit: a deadline of exactly now gives -1.
        // With a time-out of 5000 and 1200 left, the wait becomes 1200.
        const int64_t left = now >= deadline_ ? -1 : int64_t(deadline_ - now);
        if (left < wait) wait = left;
      }
      if (!socket_->wait(NSocket::kReadable, int32_t(wait))) {
        // wait also fails when the socket was closed, by abort for instance, and that is not a
        // time-out.
        timedOut_ = !socket_->isClosed();
        break;
      }
    }
    int64_t want = count - done;
    // At most 64 KiB a call: a large count asks for nothing before the bytes arrive.
    int32_t got = socket_->receive(bytes + done, int32_t(want > 0x10000 ? 0x10000 : want));
    if (got <= 0) break;
    done += got;
  }
  bytesRead_ += done;
  if (copyStream_ && done) copyStream_->write(buffer, done);
  return done;
}

// send may take only part of the data, so the loop goes on after the bytes already taken. A
// failure on the first call returns send's own result; a later one returns the count sent so far.
int64_t NStream::write(const void* buffer, int64_t count) {
  if (!NNetwork::isAvailable() || !socket_ || count <= 0) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t want = count - done;
    int32_t sent = socket_->send(bytes + done, int32_t(want > 0x40000000 ? 0x40000000 : want));
    if (sent <= 0) {
      if (done == 0) return sent;
      break;
    }
    done += sent;
  }
  if (copyStream_ && done > 0) copyStream_->write(buffer, done);
  return done;
}

int32_t NStream::readLine(CmTextBase& text) {
  if (!NNetwork::isAvailable()) return -1;
  return readStreamLine(*this, text, &aborted_);
}

bool NStream::close() {
  if (!NNetwork::isAvailable()) return false;
  if (socket_) socket_->close();
  connected_ = false;
  return true;
}

// Acts once, then later calls do nothing. Closing the socket ends a read waiting on another
// thread; the socket object itself stays until it is replaced or the stream is destroyed.
void NStream::abort() {
  if (!NNetwork::isAvailable() || aborted_.exchange(true)) return;
  if (socket_) socket_->close();
}

void NStream::setCopyStream(FStream* stream) {
  // The new stream is referenced before the old one is released, so setting the same stream again
  // cannot destroy it.
  if (stream) stream->addRef();
  detachCopyStream();
  copyStream_ = stream;
}

void NStream::detachCopyStream() {
  FStream* stream = copyStream_;
  copyStream_ = nullptr;
  if (stream) stream->release();
}

// ---- NBroadcastStream ----------------------------------------------------------------------

NBroadcastStream::NBroadcastStream(bool receiver) : receiver_(receiver) { setByteSwap(1); }

// A sender only needs permission to broadcast, and the system assigns its local port at the first
// send; a receiver must bind to the port to get anything.
bool NBroadcastStream::open(uint16_t port) {
  port_ = port;
  replaceSocket(new NSocket);
  if (socket_->open(AF_INET, SOCK_DGRAM, 0) != 0) return false;
  SOCKET s = raw(socket_->getHandle());
  if (!receiver_) {
    BOOL on = TRUE;
    return setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) ==
           0;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = INADDR_ANY;
  in.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return false;
  updateLocalAddress();
  return true;
}

// Returns one datagram per call, not count bytes, and waits without limit until one arrives or the
// socket is closed. Winsock reports an error for a datagram longer than the buffer, which gives 0
// here.
int64_t NBroadcastStream::read(void* buffer, int64_t count) {
  if (!receiver_ || !socket_ || count <= 0 || !socket_->wait(NSocket::kReadable, 0) ||
      socket_->isClosed())
    return 0;
  sockaddr_in from{};
  int size = sizeof from;
  int got = recvfrom(raw(socket_->getHandle()), static_cast<char*>(buffer),
                     int(count > 0x10000 ? 0x10000 : count), 0,
                     reinterpret_cast<sockaddr*>(&from), &size);
  if (got <= 0) return 0;
  setRemote(from.sin_addr.s_addr, ntohs(from.sin_port));
  return got;
}

int64_t NBroadcastStream::write(const void* buffer, int64_t count) {
  if (receiver_ || !socket_ || count <= 0 || count > 0x10000) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination_;
  to.sin_port = htons(port_);
  return sendto(raw(socket_->getHandle()), static_cast<const char*>(buffer), int(count), 0,
                reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// ---- Local host, dial-up -------------------------------------------------------------------

bool getLocalHostAddresses(CmContainer& list, CmTextBase& hostName) {
  if (!NNetwork::isAvailable()) return false;
  char name[129] = {};
  if (gethostname(name, 128) != 0) return false;
  name[128] = '\0';
  hostName.assign(name);
  hostent* entry = gethostbyname(name);
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4) return false;
  for (int i = 0; entry->h_addr_list[i]; ++i) {
    uint32_t address;
    std::memcpy(&address, entry->h_addr_list[i], 4);
    CmText text;
    formatAddress(address, text);
    list.add(new CmString(text));
  }
  return true;
}

// ---- Local-host information service ---------------------------------------------------------

NLocalHostInfo::NLocalHostInfo() {
  // The service holds its own Winsock start, paired with the cleanup in the destructor, apart from
  // the one isAvailable makes.
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

NLocalHostInfo::~NLocalHostInfo() {
  if (started_) WSACleanup();
}

FResult FW_COMCALL NLocalHostInfo::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<NLocalHostInterface>(*this, this, id, object);
}

// Returns 0 on success and 1 on failure. The caller's array needs room for each address and a
// closing null. The pointers lead into this object and last until the next call or its
// destruction.
int32_t FW_COMCALL NLocalHostInfo::getLocalAddresses(const char** addresses,
                                                     const char** hostName) {
  if (hostName) *hostName = nullptr;
  if (!started_ || !addresses || !hostName) return 1;
  CmLinkedList list;
  list.setOwnership(CmContainer::kOwning);
  addresses_.clear();
  if (!getLocalHostAddresses(list, hostName_)) {
    *addresses = nullptr;
    return 1;
  }
  for (int i = 0; i < list.getCount(); ++i)
    addresses_.emplace_back(static_cast<CmString*>(list.at(i))->text());
  // Pointers are taken only after the last text was added, because growth of addresses_ may move
  // the texts. Two addresses fill entries 0 and 1, and entry 2 becomes null.
  for (size_t i = 0; i < addresses_.size(); ++i) addresses[i] = addresses_[i].text();
  addresses[addresses_.size()] = nullptr;
  *hostName = hostName_.text();
  return 0;
}

namespace {

// WININET.DLL stays loaded from the first dial-up call until the exit hook frees it.
struct WinInet {
  using Dial = BOOL(WINAPI*)(DWORD, HWND);
  using HangUp = BOOL(WINAPI*)(DWORD);
  std::mutex lock;
  bool tried = false;
  HMODULE library = nullptr;
  Dial dial = nullptr;
  HangUp hangUp = nullptr;

  // The caller must hold lock. Only one attempt is made, so after a failure or after freeWinInet
  // the function pointers stay null.
  void load() {
    if (tried) return;
    tried = true;
    library = LoadLibraryA("WININET.DLL");
    if (!library) return;
    dial = reinterpret_cast<Dial>(
        reinterpret_cast<void*>(GetProcAddress(library, "InternetAutodial")));
    hangUp = reinterpret_cast<HangUp>(
        reinterpret_cast<void*>(GetProcAddress(library, "InternetAutodialHangup")));
  }
};

WinInet& winInet() {
  static WinInet inet;
  return inet;
}

bool freeWinInet() {
  WinInet& inet = winInet();
  std::lock_guard<std::mutex> hold(inet.lock);
  if (inet.library) FreeLibrary(inet.library);
  // The pointers are cleared with the library, so a later dialUp or hangUp does not jump into
  // unloaded code.
  inet.library = nullptr;
  inet.dial = nullptr;
  inet.hangUp = nullptr;
  return true;
}

FTerminator dialUpEnd(&freeWinInet, "NDialUpConnection");

}  // namespace

// A missing library or function counts as success. The lock is held during the whole dial, so
// hangUp and the exit hook wait until it ends.
bool NDialUpConnection::dialUp() {
  WinInet& inet = winInet();
  std::lock_guard<std::mutex> hold(inet.lock);
  inet.load();
  // Parent: the window the program has active (its frame window while it is in front).
  return !inet.dial || inet.dial(1, GetActiveWindow());
}

bool NDialUpConnection::hangUp() {
  WinInet& inet = winInet();
  std::lock_guard<std::mutex> hold(inet.lock);
  inet.load();
  return !inet.hangUp || inet.hangUp(0);
}

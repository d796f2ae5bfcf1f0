/*
 * Moves messages between program instances, using a TCP receiver thread, a UDP receiver thread and
 * one send queue for the process. start brings up the TCP receiver first, because the UDP receiver
 * then announces the TCP port. Datagrams become messages posted to the listeners, and notify turns
 * those into the peer list. Outgoing messages pass through sendTo to a queued job that connects,
 * writes one frame and drops a peer it cannot reach. Receivers and send jobs hold references on
 * their messenger, so its end depends on them as well as on its users.
 */
#include "framework/io/NetMessenger.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/base/Container.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Socket.h"
#include "framework/io/WorkerThread.h"

CM_REGISTER_CLASS(NMessage, FMessage, 0);
CM_REGISTER_CLASS(NMessenger, CmObject, 0);

namespace {

// Set by the first messenger constructed and cleared by that one's destructor. The pointer itself
// holds no reference.
std::atomic<NMessenger*> gNetMessenger{nullptr};

// One queue sends for every messenger of the process. Its jobs hold their messenger, which may
// so end on the queue's thread: the queue is never stopped from a messenger.
std::mutex gSendQueueLock;
FWorkerThread* gSendQueue = nullptr;

// The queue is made on first use, under the lock, so two threads sending at once cannot create
// two.
FWorkerThread* sendQueue() {
  std::lock_guard<std::mutex> hold(gSendQueueLock);
  if (!gSendQueue) gSendQueue = new FWorkerThread("Send Message", 1);
  return gSendQueue;
}

bool endNetMessenger() {
  if (NMessenger* messenger = gNetMessenger.load()) {
    messenger->stop();
    messenger->release();
  }
  // The pointer is taken under the lock but stopped outside it, so a thread calling sendQueue
  // meanwhile does not wait for the stop.
  FWorkerThread* queue;
  {
    std::lock_guard<std::mutex> hold(gSendQueueLock);
    queue = gSendQueue;
    gSendQueue = nullptr;
  }
  if (queue) queue->stop();  // what still waits is dropped
  return true;
}

FTerminator netMessengerEnd(&endNetMessenger, "NMessenger");

// Installed as FMessenger's forwarder by start. The messenger is looked up at each call, so
// without one the message is simply not forwarded.
void forwardToPeers(const char* name, FMessage* message) {
  if (NMessenger* messenger = gNetMessenger.load()) messenger->sendToAllPeers(name, message);
}

// The source answers by writing "time" into the message it is handed. A result of 0 means no time,
// and the callers then leave their tag unset.
int64_t timeTag(CmObject* source) {
  if (!source) return 0;
  FMessage ask("kTimeTag");
  source->notify(ask);
  return ask.getInt64("time");
}

}  // namespace

// ---- Receiver threads ----------------------------------------------------------------------

namespace {
// A failing accept or receive is tried again after this pause (milliseconds).
constexpr uint32_t kFailurePause = 50;
}  // namespace

// A receiver: its lock guards what its blocking call waits on, and the stop flag. It holds a
// reference on its owner from start until its run ends (receiverEnded releases it).
class NReceiverThread : public FStoppableThread {
 public:
  NReceiverThread(NMessenger& owner, uint16_t port) : owner_(owner), port_(port) {}

  // Ends the blocking call; the object goes once the thread has ended.
  void stop() {
    {
      // The flag and the interruption share the lock under which the run publishes its socket. A
      // stop therefore either finds the socket and ends its wait, or comes earlier and leaves the
      // flag for the run to see.
      FLockHold hold(lock_);
      stopping_.store(true);
      interrupt();
    }
    deleteAfterEnd(10000);
  }

 protected:
  virtual void interrupt() = 0;  // under the lock
  // A pause after a failure that a stop cuts short; false when stopping.
  bool pauseAfterFailure() {
    // Sleeps in steps of 10, five of them for a pause of 50, so a stop is noticed after one step
    // and not after the whole pause.
    for (uint32_t waited = 0; waited < kFailurePause && !stopping_.load(); waited += 10)
      sleepMilliseconds(10);
    return !stopping_.load();
  }
  // The last call of a run. The owner may be destroyed by receiverEnded and this object by endRun,
  // so neither may be touched afterwards.
  uint32_t finish(uint32_t code) {
    // The owner's reference goes first: the object may be deleted by endRun.
    owner_.receiverEnded();
    return endRun(code);
  }

  NMessenger& owner_;
  uint16_t port_;
  FLock lock_;
  std::atomic<bool> stopping_{false};
};

// Connections are read one after another on this thread, so a slow peer delays the next one until
// its frame deadline at most.
class NTcpReceiver : public NReceiverThread {
 public:
  using NReceiverThread::NReceiverThread;
  const char* getName() const override { return "Network Message Receiver"; }

  uint32_t run() override {
    NServer* server;
    {
      // setListeningPort takes no lock itself and relies on this one. Holding it across the listen
      // also makes getTcpPort wait for the outcome.
      FLockHold port(owner_.portLock());
      FLockHold hold(lock_);
      server = new NServer(port_, 6);
      if (!server->listen(5)) {
        server->release();
        // A port of -1 ends the wait in start at once, where 0 would keep it polling until its
        // time-out.
        owner_.setListeningPort(-1);
        return finish(uint32_t(-1));
      }
      server_ = server;
      // The port is read back from the socket because a requested port of 0 leaves the choice to
      // the system.
      owner_.setListeningPort(server->getLocalPort());
    }
    while (!stopping_.load()) {
      NStream* connection = server->accept();
      // Closing the server from interrupt also leads here. The pause then returns false and the
      // loop ends.
      if (!connection) {
        if (!pauseAfterFailure()) break;
        continue;
      }
      {
        FLockHold hold(lock_);
        // Once published, the connection can be closed by a stop while it is being read. If the
        // stop came first, it stays unpublished and is released unread.
        current_ = stopping_.load() ? nullptr : connection;
      }
      if (current_) owner_.receiveOne(*connection);
      {
        FLockHold hold(lock_);
        // Cleared before the release below, so interrupt cannot close a stream that is already
        // gone.
        current_ = nullptr;
      }
      connection->release();
    }
    {
      FLockHold hold(lock_);
      server_ = nullptr;
    }
    server->release();
    return finish(4321);
  }

 private:
  // Closing the server ends a waiting accept, and closing the connection ends a read in progress.
  // Either may be null, depending on how far the run has come.
  void interrupt() override {
    if (server_) server_->close();
    if (current_) current_->close();
  }
  NServer* server_ = nullptr;
  NStream* current_ = nullptr;  // the connection being read, under the lock
};

class NUdpReceiver : public NReceiverThread {
 public:
  using NReceiverThread::NReceiverThread;
  const char* getName() const override { return "Network Broadcast Receiver"; }

  uint32_t run() override {
    // The port is bound before the announcement, so replies to it are heard.
    auto* stream = new NBroadcastStream(true);
    bool opened = stream->open(port_);
    {
      FLockHold hold(lock_);
      stream_ = stream;
      // A stop that came before stream_ was set found nothing to abort, so the abort is made up
      // for here.
      if (stopping_.load()) stream->abort();
    }
    // Told for a failed bind too, since start waits until the state is no longer 0.
    owner_.setPresenceState(opened ? 1 : -1, opened ? stream->getLocalPort() : 0);
    owner_.sendPresence(true, port_);
    char buffer[1024];
    while (opened && !stopping_.load()) {
      int64_t got = stream->read(buffer, sizeof buffer - 1);
      if (got <= 0) {
        // An aborted stream ends the loop immediately. Another failure, or an empty read, is
        // retried after the pause.
        if (stream->isAborted() || !pauseAfterFailure()) break;
        continue;
      }
      if (!stopping_.load())
        owner_.handlePresence(buffer, int32_t(got), stream->getRemoteAddress());
    }
    // The goodbye needs the owner, which this thread's reference keeps alive until finish.
    owner_.sendPresence(false, port_);
    owner_.setPresenceState(-1);
    {
      FLockHold hold(lock_);
      stream_ = nullptr;
    }
    stream->close();
    stream->release();
    return finish(0);
  }

 private:
  void interrupt() override {
    if (stream_) stream_->abort();
  }
  NBroadcastStream* stream_ = nullptr;
};

// One message to one peer, run on the owner's send queue. Holds a reference on its owner (a
// failed peer is removed from it) until destroyed.
class NSendJob final : public FWorkerJob {
 public:
  // The peer is held by value, so the job does not depend on the peer list. The message is shared:
  // sendToAllPeers queues one job per peer for the same object.
  NSendJob(NMessenger& owner, const FUrl& peer, const char* receiver, FMessage* message,
           CmObject* timeSource)
      : owner_(owner), peer_(peer), receiver_(receiver), message_(message),
        timeSource_(timeSource) {
    owner_.addRef();
    message_->addRef();
    if (timeSource_) timeSource_->addRef();
  }

  void run(int64_t) override {
    if (cancelled_.load()) return;
    // The time is read when the job runs, so the tag gives the moment of sending, not of queueing.
    if (int64_t time = timeTag(timeSource_)) message_->setInt64("oTcK", time);
    if (!peer_.findHandler()) return;
    FUrlHandler* handler = peer_.getHandler();
    // The cast relies on the peer being an "stmp" URL, whose handler creates an NStream. The
    // time-out has to be set before open, which makes the connection.
    if (FStream* stream = handler->stream())
      static_cast<NStream*>(stream)->setConnectTimeout(owner_.getConnectTimeout());
    if (handler->open()) {
      if (FStream* stream = handler->stream())
        NMessenger::writeFrame(*stream, receiver_.text(), message_);
      handler->close();
    } else {
      // Without this, each later message to all peers would spend the connect time-out on it
      // again. The peer can return by announcing itself or by sending a greeting.
      owner_.removePeer(peer_.getHost(), peer_.getPort());
    }
  }
  // Also called for a job the queue refused. The owner is released last, because that may destroy
  // the messenger, and through a local reference, because the members are gone after the delete.
  void destroy() override {
    message_->release();
    if (timeSource_) timeSource_->release();
    owner_.sendEnded();
    NMessenger& owner = owner_;
    delete this;
    owner.release();
  }
  // Seen only at the start of run: a send already under way is carried through.
  void cancel() override { cancelled_.store(true); }

 private:
  NMessenger& owner_;
  FUrl peer_;
  CmText receiver_;
  FMessage* message_;
  CmObject* timeSource_;
  std::atomic<bool> cancelled_{false};
};

// A reverse look-up answered to its target on the main thread.
class NNameJob final : public FWorkerJob {
 public:
  NNameJob(const char* address, CmObject* target) : address_(address), target_(target) {
    target_->addRef();
  }
  void run(int64_t) override {
    CmText name;
    // The result needs no check: when the look-up fails, name holds the address itself, so "Host"
    // then equals "IP" in the answer.
    NMessenger::reverseLookup(address_.text(), name);
    FMessenger* messenger = FMessenger::instance();
    // A count of 1 is the job's own reference, so nobody else is left to want the answer. The
    // cancel flag is tested after the slow look-up, so a cancel during it still suppresses the
    // answer.
    if (target_->getRefCount() > 1 && !cancelled_.load() && messenger) {
      auto* answer = new FMessage("IpToNameResult");
      answer->setText("IP", address_.text());
      answer->setText("Host", name.text());
      messenger->postMessage(target_, CmRef<FMessage>::adopt(answer));
    }
  }
  void destroy() override {
    target_->release();
    delete this;
  }
  void cancel() override { cancelled_.store(true); }

 private:
  CmText address_;
  CmObject* target_;
  std::atomic<bool> cancelled_{false};
};

// ---- NMessage ------------------------------------------------------------------------------

NMessage::NMessage(const char* name, const CmObject* attachment)
    : FMessage(name), attachment_(attachment ? attachment->clone() : nullptr) {}

// A copy shares the attachment and adds a reference, unlike the constructor above, which clones
// the object it is given.
NMessage::NMessage(const NMessage& other) : FMessage(other), attachment_(other.attachment_) {
  if (attachment_) attachment_->addRef();
}

NMessage::~NMessage() {
  if (attachment_) attachment_->release();
}

// ---- NMessenger ----------------------------------------------------------------------------

NMessenger::NMessenger() {
  NMessenger* none = nullptr;
  // The exchange succeeds for one messenger at a time. Others still work, but are not registered
  // as a target and do not get the forwarder.
  if (gNetMessenger.compare_exchange_strong(none, this))
    if (FMessenger* messenger = FMessenger::instance()) messenger->registerTarget(kName, this);
  // As its own first listener, the messenger receives presence messages in notify and keeps its
  // peer list from them.
  listeners_.push_back(this);
  // Peers address their greeting to this name, so it has to be open to the network from the
  // beginning.
  networkReceivers_.insert(kName);
}

NMessenger::~NMessenger() {
  stop();
  setTimeSource(nullptr);
  NMessenger* self = this;
  // A messenger that is not the program's leaves the global pointer and the forwarder untouched.
  if (gNetMessenger.compare_exchange_strong(self, nullptr)) FMessenger::setForwarder(nullptr);
  {
    FLockHold hold(peersLock_);
    for (FUrl* peer : peers_) peer->release();
    peers_.clear();
  }
  {
    FLockHold hold(listenersLock_);
    listeners_.clear();
  }
  // Presence may still be posted to this object as a listener, and must not be dispatched once it
  // is gone.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
  if (nameServer_) nameServer_->stop();
}

NMessenger* NMessenger::instance() { return gNetMessenger.load(); }

void NMessenger::setPorts(uint16_t tcpPort, uint16_t udpPort) {
  wantedTcpPort_ = tcpPort;
  udpPort_ = udpPort;
}

void NMessenger::setTimeouts(int32_t frameDeadline, int32_t connectTimeout) {
  frameDeadline_ = frameDeadline;
  connectTimeout_ = connectTimeout;
}

void NMessenger::setPresenceDestination(const char* address) {
  uint32_t resolved;
  // An address that does not resolve leaves the former destination in place.
  if (resolveHost(address, resolved)) presenceDestination_ = resolved;
}

void NMessenger::setProgram(const char* name, const char* version) {
  program_.assign(name);
  version_.assign(version);
}

// The caller holds the port lock. 0 means not known yet, -1 that listening failed, and a positive
// value is the bound port.
void NMessenger::setListeningPort(int32_t port) { tcpPort_ = port; }

// The cast turns a failed -1 into 65535, the 0xFFFF that start tests for.
uint16_t NMessenger::getTcpPort() {
  FLockHold hold(portLock_);
  return uint16_t(tcpPort_);
}

bool NMessenger::start() {
  FLockHold hold(receiversLock_);
  if (tcpReceiver_) return true;
  if (!NNetwork::isAvailable()) return false;
  {
    FLockHold port(portLock_);
    // Reset so that the wait below cannot mistake the port of an earlier run for the new one.
    tcpPort_ = 0;
  }
  tcpReceiver_ = new NTcpReceiver(*this, wantedTcpPort_);
  tcpReceiver_->setPriority(1);
  // Taken before the thread starts, since a run that fails at once gives the reference back
  // straight away. The separate count lets release tell these references from those of users.
  addRef();  // the receiver's, released when its run ends
  receiverReferences_.fetch_add(1);
  tcpReceiver_->start("FThread");
  // The receiver tells its port, or -1; a thread that never ran tells nothing.
  bool listening = false;
  for (int waited = 0; tcpReceiver_->getHandle() && waited < kStartWait; waited += 20) {
    {
      FLockHold port(portLock_);
      if (tcpPort_ != 0) {
        listening = tcpPort_ > 0;
        break;
      }
    }
    sleepMilliseconds(20);
  }
  if (!tcpReceiver_->getHandle()) {
    // No run will give the reference back when the thread was never created, so it is returned
    // here and the object deleted directly.
    receiverEnded();
    delete tcpReceiver_;
    tcpReceiver_ = nullptr;
    return false;
  }
  if (!listening) {
    // This thread did run, so the receiver is left to delete itself after its end and just the
    // pointer is dropped.
    tcpReceiver_->stop();
    tcpReceiver_ = nullptr;
    return false;
  }
  // Set to 0, meaning unknown, before the thread exists, so its report cannot be overwritten.
  presenceState_.store(0);
  udpReceiver_ = new NUdpReceiver(*this, udpPort_);
  udpReceiver_->setPriority(0);
  addRef();
  receiverReferences_.fetch_add(1);
  udpReceiver_->start("FThread");
  if (!udpReceiver_->getHandle()) {
    receiverEnded();
    delete udpReceiver_;
    udpReceiver_ = nullptr;
  } else {
    // Presence is optional (its port may be taken): wait only until it is known either way.
    for (int waited = 0; presenceState_.load() == 0 && waited < kStartWait; waited += 5)
      sleepMilliseconds(5);
  }
  // forwardToPeers sends through the program's messenger, so another instance must not install it.
  if (gNetMessenger.load() == this) FMessenger::setForwarder(&forwardToPeers);
  int32_t port = getTcpPort();
  // With a requested port of 6991 only 6991 counts as success. With 0 any bound port does.
  return port != 0xFFFF && (wantedTcpPort_ == 0 || port == wantedTcpPort_);
}

void NMessenger::receiverEnded() {
  // The count goes down first, because the release after it may destroy the messenger.
  receiverReferences_.fetch_sub(1);
  CmObject::release();  // never the stop in release: the receiver is ending already
}

// With both receivers running, a count of 3 means the caller holds the last other reference (3 ==
// 2 + 1), so the receivers are stopped while the object still lives. At 4 someone else remains,
// and the count just drops.
int NMessenger::release() {
  // Only the receivers' references would be left: stop them, and they let theirs go.
  const int32_t receivers = receiverReferences_.load();
  if (receivers > 0 && getRefCount() == receivers + 1) stop();
  return CmObject::release();
}

// The receivers delete themselves after their run, so the pointers are only cleared. A second call
// finds them null.
void NMessenger::stop() {
  FLockHold hold(receiversLock_);
  if (tcpReceiver_) tcpReceiver_->stop();
  if (udpReceiver_) udpReceiver_->stop();
  tcpReceiver_ = nullptr;
  udpReceiver_ = nullptr;
  if (gNetMessenger.load() == this) {
    FMessenger::setForwarder(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->unregisterTarget(kName);
  }
}

// The set of names shares peersLock_ with the peer list. The TCP receiver reads it while other
// threads may add to it.
void NMessenger::allowNetworkReceiver(const char* name) {
  FLockHold hold(peersLock_);
  if (name) networkReceivers_.insert(name);
}

bool NMessenger::isNetworkReceiver(const char* name) {
  FLockHold hold(peersLock_);
  return name && networkReceivers_.count(name) != 0;
}

// The host name is fetched once, in capitals, and kept, unless a name was set before. If fetching
// fails the result is empty and the next call tries again. The pointer belongs to senderName_ and
// does not outlast a change to it.
const char* NMessenger::getSenderName() {
  if (senderName_.isEmpty() && NNetwork::isAvailable()) {
    char name[1024] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
      senderName_.assign(name);
      senderName_.toUpperAscii();
    }
  }
  return senderName_.text();
}

bool NMessenger::resolveName(const char* host, CmTextBase& out) {
  uint32_t address;
  if (!NNetwork::isAvailable() || !resolveHost(host, address)) return false;
  formatAddress(address, out);
  return true;
}

bool NMessenger::reverseLookup(const char* address, CmTextBase& out) {
  // Set first, so that on a failure below the caller still has the address to show.
  out.assign(address);
  if (!address || !NNetwork::isAvailable()) return false;
  unsigned long value = inet_addr(address);
  if (value == INADDR_NONE) return false;
  hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&value), 4, AF_INET);
  if (!entry || !entry->h_name) return false;
  out.assign(entry->h_name, 255);
  return true;
}

// The look-up can block, so it runs on a thread of its own and the answer reaches the target as an
// "IpToNameResult" message. The return value is false even when the job was queued.
bool NMessenger::lookupName(const char* address, CmObject* target) {
  if (!address || !target) return false;
  if (!nameServer_) nameServer_ = new FWorkerThread("Name Server", 0);
  nameServer_->post(new NNameJob(address, target), 0);
  return false;
}

void NMessenger::setTimeSource(CmObject* source) {
  // The new source is referenced before the old one is released, so setting the same source again
  // cannot destroy it.
  if (source) source->addRef();
  if (timeSource_) timeSource_->release();
  timeSource_ = source;
}

void NMessenger::addListener(CmObject* listener) {
  if (!listener) return;
  FLockHold hold(listenersLock_);
  // Duplicates are not filtered: a listener added twice gets two copies and has to be removed
  // twice.
  listeners_.push_back(listener);
}

void NMessenger::removeListener(CmObject* listener) {
  {
    FLockHold hold(listenersLock_);
    auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) return;
    listeners_.erase(found);
  }
  FMessenger* messenger = FMessenger::instance();
  if (!messenger) return;
  // Presence posted to it before it left is not delivered either: the listener may be gone
  // by the next dispatch. No more is posted to it once it is off the list (posts hold the
  // list's lock).
  for (const char* name : {"kNetAvailableMessage", "kNetByeByeMessage"}) {
    FMessage filter(name);
    messenger->removeMessages(listener, &filter);
  }
}

// A known peer gives true even when the list is full, because the search comes before the limit.
// Hosts are compared as text, so a name and its address count as two peers.
bool NMessenger::addPeer(const char* host, int32_t port) {
  if (!host || !*host || port < 1 || port > 65535) return false;
  FLockHold hold(peersLock_);
  for (FUrl* peer : peers_)
    if (std::strcmp(peer->getHost(), host) == 0 && peer->getPort() == port) return true;
  if (int32_t(peers_.size()) >= kMaxPeers) return false;
  peers_.push_back(new FUrl("stmp", host, port, "", "", ""));
  return true;
}

void NMessenger::removePeer(const char* host, int32_t port) {
  if (!host) return;
  FLockHold hold(peersLock_);
  for (auto it = peers_.begin(); it != peers_.end(); ++it)
    if (std::strcmp((*it)->getHost(), host) == 0 && (*it)->getPort() == port) {
      (*it)->release();
      // The erase invalidates the iterator, so the method has to return here.
      peers_.erase(it);
      return;
    }
}

int32_t NMessenger::getPeerCount() {
  FLockHold hold(peersLock_);
  return int32_t(peers_.size());
}

bool NMessenger::hasPeer(const char* host, int32_t port) {
  FLockHold hold(peersLock_);
  for (FUrl* peer : peers_)
    if (host && std::strcmp(peer->getHost(), host) == 0 && peer->getPort() == port) return true;
  return false;
}

void NMessenger::sendToAllPeers(const char* receiver, FMessage* message) {
  if (!message) return;
  // The peers are copied with a reference each and sent to outside the lock. The send thread may
  // remove a peer meanwhile without leaving a dead pointer here.
  std::vector<FUrl*> peers;
  {
    FLockHold hold(peersLock_);
    for (FUrl* peer : peers_) {
      peer->addRef();
      peers.push_back(peer);
    }
  }
  for (FUrl* peer : peers) {
    sendTo(*peer, receiver, message);
    peer->release();
  }
}

void NMessenger::sendTo(const FUrl& peer, const char* receiver, FMessage* message) {
  // Port 0 passes, because the handler's open replaces it with the default message port.
  if (!message || peer.getPort() < 0 || peer.getPort() > 65535) return;
  // A full queue drops the message: a flood of peers or posts cannot grow it.
  if (queuedSends_.fetch_add(1) >= kMaxQueuedSends) {
    queuedSends_.fetch_sub(1);
    return;
  }
  auto* job = new NSendJob(*this, peer, receiver, message, timeSource_);
  if (!sendQueue()->post(job, 0)) {
    // destroy, not delete, so that the job's references and its place in the count are given back.
    job->destroy();
  }
}

void NMessenger::receiveOne(NStream& connection) {
  // Taken before the frame is read, so a slow transfer does not shift the receive time.
  int64_t time = timeTag(timeSource_);
  CmText receiver;
  FMessage* message = nullptr;
  // A peer that goes quiet holds the receiver no longer than the deadline.
  connection.setDeadline(frameDeadline_);
  if (!readFrame(connection, receiver, message)) return;
  FMessenger* messenger = FMessenger::instance();
  // Peers reach only the receivers named for network use.
  if (!messenger || !isNetworkReceiver(receiver.text())) {
    message->release();
    return;
  }
  message->setObject("kMsgRemoteIPAddr", new CmString(connection.getRemoteAddress()), true);
  // This is the port of the peer's outgoing connection, not the one it listens on. That is why a
  // greeting carries its own "msgPort".
  message->setInt64("kMsgRemotePort", connection.getRemotePort());
  if (time) message->setInt64("iTcK", time);
  messenger->postToTarget(receiver.text(), message, false);
}

void NMessenger::handlePresence(const char* bytes, int32_t size, const char* sourceAddress) {
  // The sender name filters out this instance's own broadcasts when they come back. Two instances
  // with the same name therefore do not find each other.
  std::vector<FMessage*> messages = NPresence::parse(bytes, size, sourceAddress, getSenderName());
  FMessenger* messenger = FMessenger::instance();
  for (FMessage* message : messages) {
    if (messenger) {
      // A copy for each listener, in the order they joined.
      FLockHold hold(listenersLock_);
      for (CmObject* listener : listeners_)
        if (auto* copy = static_cast<FMessage*>(message->clone()))
          messenger->postMessage(listener, CmRef<FMessage>::adopt(copy));
    }
    // Each listener got its own clone, so the parsed message is finished with here.
    message->release();
  }
}

void NMessenger::sendPresence(bool announce, uint16_t udpPort) {
  if (udpPort == 0) return;  // no datagram goes to port 0
  // The announcement carries the TCP port, so it waits until that is known. A failed listen ends
  // the wait too, as -1 is not 0.
  if (announce)
    while (getTcpPort() == 0) sleepMilliseconds(20);
  CmLinkedList addresses;
  addresses.setOwnership(CmContainer::kOwning);
  CmText host;
  std::vector<std::string> list;
  if (getLocalHostAddresses(addresses, host)) {
    for (int i = 0; i < addresses.getCount(); ++i)
      list.push_back(static_cast<CmString*>(addresses.at(i))->text());
  } else {
    host.assign("");
  }
  // The sender name stands for this instance; it is the host name unless set.
  std::string text = NPresence::build(announce, program_.text(), version_.text(), getTcpPort(),
                                      host.isEmpty() ? "" : getSenderName(), list);
  auto* stream = new NBroadcastStream(false);
  stream->setDestination(presenceDestination_);
  // The extra byte sends the closing NUL: a text of 60 characters goes out as 61 bytes.
  if (stream->open(udpPort)) stream->write(text.c_str(), int64_t(text.size()) + 1);
  stream->close();
  stream->release();
}

// One announcement makes two instances known to each other: the hearer adds the announcer and
// sends a greeting with its own port, and the announcer adds the hearer from that. Returns 1 for
// the three messages handled here, even if their content is unusable, and 0 for others.
int NMessenger::notify(FMessage& message) {
  if (message.isName("kNetAvailableMessage")) {
    auto* address = static_cast<CmString*>(message.getObject("kMsgRemoteIPAddr"));
    if (!address || !address->isKindOf("CmString")) return 1;
    const int64_t port64 = message.getInt64("kMsgRemotePort");
    // Checked in 64 bits before narrowing: 4294974287 would otherwise turn into 6991. A port out
    // of range becomes 0, which addPeer refuses.
    const int32_t port = port64 < 1 || port64 > 65535 ? 0 : int32_t(port64);
    // A peer that is not kept gets no greeting either.
    if (!addPeer(address->text(), port)) return 1;
    auto* hallo = new FMessage("kSendHalloMsg");
    hallo->setInt64("msgPort", getTcpPort());
    FUrl peer("stmp", address->text(), port, "", "", "");
    sendTo(peer, kName, hallo);
    // The queued job holds its own reference, so this one can go at once.
    hallo->release();
    return 1;
  }
  // Host and port must both match, so another instance on the same host stays on the list.
  if (message.isName("kNetByeByeMessage")) {
    auto* address = static_cast<CmString*>(message.getObject("kMsgRemoteIPAddr"));
    if (address && address->isKindOf("CmString"))
      removePeer(address->text(), int32_t(message.getInt64("kMsgRemotePort")));
    return 1;
  }
  if (message.isName("kSendHalloMsg")) {
    // The address comes from the connection and the port from the greeting. Together they tell
    // where the peer listens.
    auto* address = static_cast<CmString*>(message.getObject("kMsgRemoteIPAddr"));
    const int64_t port = message.getInt64("msgPort");
    if (address && address->isKindOf("CmString") && port >= 1 && port <= 65535)
      addPeer(address->text(), int32_t(port));
    return 1;
  }
  return 0;
}

// ---- NUrlMsgHandler ------------------------------------------------------------------------

FUrlHandler* makeMessageHandler(FUrl* url) { return new NUrlMsgHandler(url); }

// The stream exists from here on, still unconnected, so that a send job can change the time-out
// before open.
NUrlMsgHandler::NUrlMsgHandler(FUrl* url) : FUrlHandler(url) {
  auto* stream = new NStream;
  stream->setConnectTimeout(NMessenger::kConnectTimeout);
  stream_ = stream;
}

NUrlMsgHandler::~NUrlMsgHandler() { stream_->release(); }

bool NUrlMsgHandler::open() {
  if (!url_) return false;
  // The default is written into the URL itself, so getPort gives 6991 from then on.
  if (url_->getPort() == 0) url_->setPort(NMessenger::kMessagePort);
  return static_cast<NStream*>(stream_)->connect(url_->getHost(), uint16_t(url_->getPort()), 6);
}

bool NUrlMsgHandler::close() { return static_cast<NStream*>(stream_)->close(); }

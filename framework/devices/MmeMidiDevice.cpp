/*
 * Connects the framework's MIDI ports to the winmm driver functions, called through the table from
 * mmeApi(). Enumeration makes a device input for a winmm output and a device output for a winmm
 * input, skipping names the DirectMusic device already offers. Incoming messages arrive on driver
 * callbacks and become events passed to send. Outgoing events are sent at once by sendNow, or wait
 * in a queue that one process-wide worker thread drains through processDue, with system-exclusive
 * data cut into chunks over a ring of headers. Where both locks are needed, the socket lock is
 * taken before sysexLock_.
 */
#include "framework/devices/MmeMidiDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/devices/DirectMusicDevice.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(PMmeMidiDevice, PMidiInterface, 0);
CM_REGISTER_CLASS(PMmeMidiInSocket, PMidiInSocket, 0);
CM_REGISTER_CLASS(PMmeMidiOutSocket, PMidiOutSocket, 0);

// The output worker is process-wide: one Windows multimedia device runs at a time.
namespace mme_worker {
std::atomic<bool> running{false};
HANDLE wake = nullptr;
HANDLE thread = nullptr;
// The earliest due time from the worker's last pass, in seconds; wakeWorker sets the event for
// times before it.
std::atomic<double> threshold{PMmeMidiDevice::kIdleThreshold};
std::atomic<bool> timeCritical{true};
// The device the worker serves. A second device must not stop or wake a worker that is not its
// own, so callers compare this first.
PMmeMidiDevice* owner = nullptr;

int priority() {
  return timeCritical.load() ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_HIGHEST;
}

DWORD WINAPI mmeMidiThread(void* parameter) {
  PMmeMidiDevice* device = static_cast<PMmeMidiDevice*>(parameter);
  threshold = PMmeMidiDevice::kIdleThreshold;
  while (running.load()) {
    // The 2 ms limit keeps timed events moving when nobody sets the event, so a missed wake costs
    // about one such wait.
    WaitForSingleObject(wake, 2);
    const double now = double(mmeApi().timeGetTime()) / 1000.0;  // unsigned milliseconds
    threshold = device->processOutputs(now);
  }
  return 1324;
}
}  // namespace mme_worker

namespace mme_device {

// A copy for a queue, from the event block allocator; null when no block is left.
PMidiEvent* cloneForQueue(PEvent* event) {
  if (event->isKindOf("PSysexEvent"))
    return new (std::nothrow) PSysexEvent(*static_cast<PSysexEvent*>(event));
  return new (std::nothrow) PMidiEvent(*static_cast<PMidiEvent*>(event));
}

uint8_t statusOf(PEvent* event) { return static_cast<PMidiEvent*>(event)->getStatus(); }

// A plain PMidiEvent can carry status F0 as well, so the class is checked before a caller casts to
// PSysexEvent.
bool isSysex(PEvent* event) {
  return statusOf(event) == 0xF0 && event->isKindOf("PSysexEvent");
}

// Runs on a driver thread. The instance value is the socket that openDevice passed to inOpen. A
// long buffer has to be added again or the driver cannot fill it a second time. The exception is a
// closing socket: inReset then returns the buffers, and they must stay out of the queue to be
// unprepared.
void CALLBACK mmeMidiInCallback(HMIDIIN handle, UINT message, DWORD_PTR instance,
                                DWORD_PTR parameter1, DWORD_PTR parameter2) {
  PMmeMidiInSocket* socket = reinterpret_cast<PMmeMidiInSocket*>(instance);
  switch (message) {
    case MIM_DATA:
      if (socket) socket->onShortMessage(DWORD(parameter2), DWORD(parameter1));
      break;
    case MIM_LONGDATA: {
      MIDIHDR* header = reinterpret_cast<MIDIHDR*>(parameter1);
      if (!header) break;
      bool giveBack = true;
      if (socket) {
        // A driver's byte count is not trusted past the buffer.
        const DWORD length = std::min(header->dwBytesRecorded, header->dwBufferLength);
        giveBack = socket->onLongMessage(DWORD(parameter2),
                                         reinterpret_cast<const uint8_t*>(header->lpData), length);
      }
      if (giveBack) {
        header->dwBytesRecorded = 0;
        mmeApi().inAddBuffer(handle, header, sizeof(MIDIHDR));
      }
      break;
    }
    case MIM_LONGERROR: {
      MIDIHDR* header = reinterpret_cast<MIDIHDR*>(parameter1);
      if (header && socket && socket->isOpen()) {
        header->dwBytesRecorded = 0;
        mmeApi().inAddBuffer(handle, header, sizeof(MIDIHDR));
      }
      break;
    }
    default:
      break;
  }
}

void CALLBACK mmeMidiOutCallback(HMIDIOUT, UINT message, DWORD_PTR instance,
                                 DWORD_PTR parameter1, DWORD_PTR) {
  PMmeMidiOutSocket* socket = reinterpret_cast<PMmeMidiOutSocket*>(instance);
  if (message == MOM_DONE && socket)
    socket->onChunkDone(reinterpret_cast<const MIDIHDR*>(parameter1));
}

// The name of a capability record, terminated whatever the driver wrote.
template <typename Caps>
void capsName(const Caps& caps, char (&name)[sizeof(Caps::szPname) + 1]) {
  std::memcpy(name, caps.szPname, sizeof(caps.szPname));
  name[sizeof(caps.szPname)] = 0;
}

PDevice* makeMmeDevice() { return new PMmeMidiDevice; }

bool mmeStartupHook() { return true; }

}  // namespace mme_device

// Keeps a port's id in the default pool under its direction and name: an input port called Keys
// uses the key "PortUID Input Keys". Two ports with the same direction and name therefore share an
// id. False means that no id could be made or stored.
bool mmeLoadPortUID(const char* deviceName, bool input, const char* portName, FUID& id) {
  CmText key("PortUID ");
  key.append(input ? "Input " : "Output ");
  key.append(portName ? portName : "");
  FDefaultPool& pool = FDefaultPool::global();
  if (CmObject* stored = pool.getObject(deviceName, key.text(), "CmUID")) {
    id = static_cast<CmUID*>(stored)->id();
    return true;
  }
  if (!id.generate()) return false;
  return pool.setObject(deviceName, key.text(), CmRef<CmObject>::adopt(new CmUID(id)));
}

// ---- input socket

PMmeMidiInSocket::PMmeMidiInSocket(PMmeMidiDevice* device, const char* name,
                                   uint32_t deviceIndex)
    : PMidiInSocket(device, name), deviceIndex_(deviceIndex), device_(device) {
  if (device && name) mmeLoadPortUID(PMmeMidiDevice::kDeviceName, true, name, portUID_);
}

PMmeMidiInSocket::PMmeMidiInSocket(const PMmeMidiInSocket& other)
    : PMidiInSocket(other),
      deviceIndex_(other.deviceIndex_),
      portUID_(other.portUID_),
      device_(other.device_) {}

// The driver holds this as its callback instance, so the device is closed before the object goes.
PMmeMidiInSocket::~PMmeMidiInSocket() { closeDevice(); }

bool PMmeMidiInSocket::getUID(FUID& id) const {
  id = portUID_;
  return true;
}

double PMmeMidiInSocket::driverTime(DWORD stamp) const {
  // With openTime_ 4294967000 and stamp 500 the sum wraps to 204, which gives 0.204 s.
  const DWORD milliseconds = openTime_ + stamp;  // wraps after 2^32 ms, as the driver's clock
  return double(milliseconds) / 1000.0;
}

void PMmeMidiInSocket::onShortMessage(DWORD stamp, DWORD message) {
  // The message is packed from the low byte up: 0x00643C90 gives status 90, then data bytes 3C and
  // 64, all hexadecimal.
  const uint8_t status = uint8_t(message & 0xFF);
  if (status == 0xFE || status < 0x80) return;  // active sensing; no status byte
  PMidiEvent* event = new (std::nothrow)
      PMidiEvent(status, uint8_t((message >> 8) & 0xFF), uint8_t((message >> 16) & 0xFF));
  if (!event) return;
  event->setFlags(uint16_t(event->getFlags() | PEvent::kReceivedFlag));
  if (device_ && device_->usesSystemTimestamp())
    event->setTime(double(mmeApi().timeGetTime()) / 1000.0);
  else
    event->setTime(driverTime(stamp));
  send(event);
  event->release();
}

// Returns whether the callback may add the buffer again. An empty buffer adds nothing to the
// message but still goes back; a closed socket answers false.
bool PMmeMidiInSocket::onLongMessage(DWORD stamp, const uint8_t* data, DWORD length) {
  if (!data) return true;
  if (!isOpen()) return false;
  if (length > 0) assembleSysex(driverTime(stamp), data, length);
  return true;
}

bool PMmeMidiInSocket::openDevice() {
  if (isOpen()) return true;
  const PMmeApi& api = mmeApi();
  FThreadList threads;
  // The snapshot is taken before inOpen so that a thread the driver starts in between can be told
  // from the older ones.
  const bool snapshot = threads.snapshot();
  HMIDIIN handle = nullptr;
  if (api.inOpen(&handle, UINT(deviceIndex_),
                 reinterpret_cast<DWORD_PTR>(&mme_device::mmeMidiInCallback),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
      !handle)
    return false;
  handle_ = handle;
  for (MIDIHDR*& header : buffers_) {
    header = new (std::nothrow) MIDIHDR();
    char* data = header ? new (std::nothrow) char[kBufferSize] : nullptr;
    // A failed allocation costs one buffer, not the port: the slot stays null and closeDevice
    // skips it.
    if (!data) {
      delete header;
      header = nullptr;
      continue;
    }
    header->lpData = data;
    header->dwBufferLength = kBufferSize;
    api.inPrepareHeader(handle, header, sizeof(MIDIHDR));
    api.inAddBuffer(handle, header, sizeof(MIDIHDR));
  }
  // Driver stamps count from inStart, so the start time is read just before it. The socket is
  // marked open first as well, since onLongMessage would keep back buffers that arrive while it is
  // closed.
  openTime_ = api.timeGetTime();
  setOpen(true);
  api.inStart(handle);
  if (snapshot) {
    threads.collectNew();
    // With more than one new thread it is unclear which belongs to the driver, so none is touched.
    if (threads.getNewCount() == 1) {
      driverThread_ = threads.openNew(0);
      if (driverThread_ && device_) SetThreadPriority(driverThread_, device_->threadPriority());
    }
  }
  return true;
}

bool PMmeMidiInSocket::closeDevice() {
  if (!isOpen()) return true;
  setOpen(false);  // buffers the reset returns are kept, not added again
  if (driverThread_) CloseHandle(driverThread_);
  driverThread_ = nullptr;
  const PMmeApi& api = mmeApi();
  // The order matters: inReset returns the queued buffers, inUnprepareHeader needs them out of the
  // queue and the handle still open, and the memory goes last, when the driver no longer writes to
  // it.
  api.inReset(handle_);
  for (MIDIHDR* header : buffers_)
    if (header) api.inUnprepareHeader(handle_, header, sizeof(MIDIHDR));
  api.inClose(handle_);
  handle_ = nullptr;
  for (MIDIHDR*& header : buffers_) {
    if (header) delete[] header->lpData;
    delete header;
    header = nullptr;
  }
  // The base drops the message under assembly; the driver sends nothing any more.
  setOpen(true);
  return PMidiInSocket::closeDevice();
}

// ---- output socket

PMmeMidiOutSocket::PMmeMidiOutSocket(PMmeMidiDevice* device, const char* name,
                                     uint32_t deviceIndex)
    : PMidiOutSocket(device, name), deviceIndex_(deviceIndex), device_(device) {
  for (HANDLE& done : done_) done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (device && name) mmeLoadPortUID(PMmeMidiDevice::kDeviceName, false, name, portUID_);
}

PMmeMidiOutSocket::PMmeMidiOutSocket(const PMmeMidiOutSocket& other)
    : PMidiOutSocket(other),
      deviceIndex_(other.deviceIndex_),
      portUID_(other.portUID_),
      device_(other.device_) {
  for (HANDLE& done : done_) done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

PMmeMidiOutSocket::~PMmeMidiOutSocket() {
  closeDevice();
  for (HANDLE done : done_)
    if (done) CloseHandle(done);
}

bool PMmeMidiOutSocket::getUID(FUID& id) const {
  id = portUID_;
  return true;
}

bool PMmeMidiOutSocket::openDevice() {
  if (isOpen()) return true;
  const PMmeApi& api = mmeApi();
  HMIDIOUT handle = nullptr;
  if (api.outOpen(&handle, UINT(deviceIndex_),
                  reinterpret_cast<DWORD_PTR>(&mme_device::mmeMidiOutCallback),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
      !handle)
    return false;
  for (int i = 0; i < kHeaderCount; ++i) {
    MIDIHDR* header = new (std::nothrow) MIDIHDR();
    char* data = header ? new (std::nothrow) char[kChunkSize] : nullptr;
    if (!data) {
      delete header;
      continue;  // a slot without a header is skipped
    }
    header->lpData = data;
    header->dwBufferLength = kChunkSize;
    api.outPrepareHeader(handle, header, sizeof(MIDIHDR));
    headers_[i] = header;
    busy_[i] = false;
  }
  if (std::none_of(std::begin(headers_), std::end(headers_), [](MIDIHDR* h) { return h; })) {
    api.outClose(handle);  // no buffer for a system-exclusive chunk: out of memory
    return false;
  }
  ring_ = 0;
  {
    // The handle is set after the headers and under the lock, because senders take a non-null
    // handle as the sign that the headers are ready.
    FLockHold hold(sysexLock_);
    handle_ = handle;
    position_ = 0;
  }
  setOpen(true);
  return true;
}

bool PMmeMidiOutSocket::closeDevice() {
  if (!isOpen()) return true;
  HMIDIOUT handle = nullptr;
  {
    // The socket lock, then the sysex lock: the order sendNow takes them in.
    FLockHold hold(getLock());
    FLockHold sysex(sysexLock_);
    clearImmediate();
    if (pending_) pending_->release();
    pending_ = nullptr;
    position_ = 0;
    handle = handle_;
    // With the handle cleared under the lock, a later sendNow or processDue finds null and leaves
    // the headers alone, so they can be freed below without the locks.
    handle_ = nullptr;
    setOpen(false);
  }
  // Chunks still in the driver come back before their headers are freed (at most 3 s).
  const PMmeApi& api = mmeApi();
  api.outReset(handle);
  const DWORD start = GetTickCount();
  for (int i = 0; i < kHeaderCount; ++i) {
    // The slots share one time budget: if the first takes 1000 ms, the next gets kChunkWaitMs
    // minus 1000. Unsigned subtraction stays right when the tick count wraps.
    const DWORD spent = GetTickCount() - start;
    if (headers_[i]) waitForSlot(i, spent < kChunkWaitMs ? kChunkWaitMs - spent : 0);
  }
  bool stillInDriver[kHeaderCount] = {};
  for (int i = 0; i < kHeaderCount; ++i)
    if (headers_[i])
      stillInDriver[i] =
          api.outUnprepareHeader(handle, headers_[i], sizeof(MIDIHDR)) == MIDIERR_STILLPLAYING;
  api.outClose(handle);
  for (int i = 0; i < kHeaderCount; ++i) {
    // A driver that never gives a header back keeps it: freeing it would let it write there.
    if (headers_[i] && !stillInDriver[i]) {
      delete[] headers_[i]->lpData;
      delete headers_[i];
    }
    headers_[i] = nullptr;
  }
  return true;
}

// The caller holds sysexLock_. takeHead hands over the queue's reference, which is released here.
void PMmeMidiOutSocket::clearImmediate() {
  while (PEvent* event = immediate_.takeHead()) event->release();
}

int32_t PMmeMidiOutSocket::countImmediate() {
  FLockHold hold(sysexLock_);
  int32_t count = 0;
  for (CmIDLink* p = immediate_.getHead(); p; p = p->getNext()) ++count;
  return count;
}

bool PMmeMidiOutSocket::isSysexPending() {
  FLockHold hold(sysexLock_);
  return pending_ != nullptr;
}

bool PMmeMidiOutSocket::receive(PEvent* event) {
  if (!event || !(event->getFlags() & PEvent::kMidiFlag)) return false;
  const double time = event->getTime();
  const bool result = PMidiOutSocket::receive(event);
  if (device_) device_->wakeWorker(time);
  return result;
}

// Runs on a driver callback and takes no lock, since a sender may hold sysexLock_ while it waits
// for this very call.
void PMmeMidiOutSocket::onChunkDone(const MIDIHDR* header) {
  for (int32_t i = 0; i < kHeaderCount; ++i) {
    if (!header || headers_[i] != header) continue;
    // The slot is freed before the waiters are counted, the reverse of waitForSlot, which counts
    // itself and then looks at the slot. One of the two sides therefore sees the other's change
    // and no wake is lost.
    busy_[i] = false;
    if (waiters_.load() > 0) SetEvent(done_[i]);
  }
}

// Returns true once the slot is free and false when the time is up. Zero milliseconds means
// looking without waiting.
bool PMmeMidiOutSocket::waitForSlot(int32_t slot, DWORD milliseconds) {
  if (!busy_[slot].load()) return true;
  // A driver gives chunks back within microseconds: yield a few times before a blocking wait.
  for (int i = 0; i < 32 && milliseconds > 0; ++i) {
    SwitchToThread();
    if (!busy_[slot].load()) return true;
  }
  ++waiters_;  // before the second look: a MOM_DONE after it sees the waiter and sets the event
  const DWORD start = GetTickCount();
  bool ready = false;
  for (;;) {
    if (!busy_[slot].load()) {
      ready = true;
      break;
    }
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) break;
    // A signal left over from an earlier chunk may end this wait early; the loop then checks the
    // slot again and waits for the rest of the time.
    WaitForSingleObject(done_[slot], milliseconds - spent);
  }
  --waiters_;
  return ready;
}

MMRESULT PMmeMidiOutSocket::sendShortMessage(DWORD message) {
  return handle_ ? mmeApi().outShortMsg(handle_, message) : MMSYSERR_INVALHANDLE;
}

MMRESULT PMmeMidiOutSocket::sendLongMessage(MIDIHDR* header) {
  return handle_ ? mmeApi().outLongMsg(handle_, header, sizeof(MIDIHDR)) : MMSYSERR_INVALHANDLE;
}

void PMmeMidiOutSocket::sendNow(PEvent* event) {
  if (!event || !handle_ || !isOpen()) return;
  const uint8_t status = mme_device::statusOf(event);
  FLockHold hold(sysexLock_);
  if (!handle_) return;
  // Nothing is waiting, so a short message can go straight to the driver without overtaking an
  // earlier one.
  if (immediate_.getFirst() == nullptr && !pending_) {
    if (status != 0xF0) {
      sendShortMessage(packShortMessage(*static_cast<PMidiEvent*>(event)));
    } else if (mme_device::isSysex(event)) {
      // The event is lent, but pending_ outlives this call, so it takes a reference that
      // sendQueued or closeDevice releases. One chunk is tried now and processDue sends the rest.
      event->addRef();
      pending_ = static_cast<PSysexEvent*>(event);
      position_ = 0;
      sendQueued(pending_);
    }
    return;
  }
  // MIDI allows these single bytes inside a system-exclusive message; other messages would break
  // it up.
  if (status >= 0xF8) {  // real-time bytes do not wait
    sendShortMessage(packShortMessage(*static_cast<PMidiEvent*>(event)));
    return;
  }
  // The queue keeps a copy: the lent event may sit in another queue.
  if (PMidiEvent* copy = mme_device::cloneForQueue(event)) {
    copy->setTime(-1.0);
    immediate_.insertByTime(copy);
    copy->release();
  }
}

// The caller holds sysexLock_ and gives up its reference: a short message is released right after
// sending, the pending message after its last chunk. A long message advances by at most one chunk
// per call, with position_ counting the source bytes already taken.
void PMmeMidiOutSocket::sendQueued(PEvent* event) {
  if (!event) return;
  if (event != pending_) {  // a short message from the immediate queue
    if (mme_device::statusOf(event) != 0xF0)
      sendShortMessage(packShortMessage(*static_cast<PMidiEvent*>(event)));
    event->release();
    return;
  }
  PSysexEvent* sysex = pending_;
  const uint32_t size = sysex->getSize();
  const uint8_t* data = sysex->getData();
  if (handle_ && data && position_ < size) {
    const int32_t slot = ring_;
    MIDIHDR* header = headers_[slot];
    if (!header) {  // its buffer could not be made at open: the next pass takes the next slot
      ring_ = (ring_ + 1) % kHeaderCount;
      return;
    }
    if (!waitForSlot(slot, kChunkWaitMs)) return;  // the next pass tries again
    // Marked before the send, because the driver may report MOM_DONE before outLongMsg returns.
    busy_[slot] = true;
    header->dwBytesRecorded = 0;
    header->dwOffset = 0;
    header->dwUser = reinterpret_cast<DWORD_PTR>(done_[slot]);
    uint8_t* out = reinterpret_cast<uint8_t*>(header->lpData);
    DWORD length = std::min<DWORD>(size - position_, kChunkSize);
    // Data stored without its leading F0 gets one in the first chunk, so that chunk takes one
    // source byte less. For 41 10 F7 the length is 3: F0 41 10 goes out and position_ becomes 2,
    // then the next call sends F7.
    if (position_ == 0 && data[0] != 0xF0) {
      if (length == 1) length = 2;  // F0 and the one byte: the position must advance
      out[0] = 0xF0;
      std::memcpy(out + 1, data, length - 1);
      position_ += length - 1;
    } else {
      std::memcpy(out, data + position_, length);
      position_ += length;
    }
    header->dwBufferLength = length;
    // A refused chunk brings no MOM_DONE, so the slot has to be freed here.
    if (sendLongMessage(header) != MMSYSERR_NOERROR) busy_[slot] = false;
    ring_ = (ring_ + 1) % kHeaderCount;
    if (position_ < size) return;
  }
  // Sent whole, or nothing to send: the message is done.
  sysex->release();
  pending_ = nullptr;
  position_ = 0;
}

// One worker pass for this port: first the message under way and the immediate queue, then the
// timed events in the base, whose result is returned. sysexLock_ is let go before the base call,
// so the lock order cannot be reversed there.
double PMmeMidiOutSocket::processDue(double now) {
  {
    FLockHold hold(sysexLock_);
    // The first chunk may wait for its slot; later ones go only while slots are free.
    bool first = true;
    while (handle_) {
      if (pending_) {
        if (!first && busy_[ring_].load()) break;
        const PSysexEvent* before = pending_;
        const uint32_t position = position_;
        sendQueued(pending_);
        // No progress means a missing header or a slot that stayed busy; without this exit the
        // loop would spin while it holds the lock.
        if (pending_ == before && position_ == position) break;  // the slot did not come
      } else {
        PEvent* event = immediate_.takeHead();
        if (!event) break;
        if (mme_device::isSysex(event)) {
          pending_ = static_cast<PSysexEvent*>(event);  // the queue's reference
          position_ = 0;
          // The flag first stays unchanged here, so the opening chunk of this message may still
          // wait for its slot.
          continue;
        }
        sendQueued(event);
      }
      first = false;
    }
  }
  return PMidiOutSocket::processDue(now);
}

// Drops what is waiting but sends the queued note-offs, since notes already sounding would
// otherwise hang. The immediate queue is cleared before that, because sendNow may put the
// note-offs into it behind a pending system-exclusive message.
void PMmeMidiOutSocket::allNotesOff() {
  FLockHold hold(getLock());
  {
    FLockHold sysex(sysexLock_);
    clearImmediate();
  }
  const double time = getLastSentTime() + 0.1;
  PEventQueue& queue = getTimedQueue();
  for (CmIDLink* p = queue.getHead(); p; p = p->getNext()) {
    PEvent* event = static_cast<PEvent*>(p);
    if (mme_device::statusOf(event) == 0x80) {
      event->setTime(time);
      sendNow(event);
    }
  }
  queue.removeAll();
}

// A null source cancels the whole timed queue, otherwise the events whose context is the source.
// Note-offs among them are sent early so that their notes end. The immediate queue is left as it
// is.
void PMmeMidiOutSocket::cancel(CmObject* source) {
  FLockHold hold(getLock());
  PEventQueue& queue = getTimedQueue();
  for (CmIDLink* p = queue.getHead(); p;) {
    PEvent* event = static_cast<PEvent*>(p);
    // The next link is read first, since removeEvent may free the event.
    p = p->getNext();
    if (source && event->getContext() != static_cast<FUnknown*>(source)) continue;
    if (mme_device::statusOf(event) == 0x80) {
      event->setTime(-1.0);
      sendNow(event);
    }
    queue.removeEvent(event);
  }
}

// ---- device

PMmeMidiDevice::PMmeMidiDevice() : PMidiInterface(kDeviceName, nullptr) {
  // The DirectMusic device is made first (createMidiDevices) and sits in the studio.
  PStudio* studio = PStudio::instance();
  PDevice* directMusic = studio ? studio->findDeviceByName("DirectMusic") : nullptr;
  if (directMusic && !directMusic->isKindOf("PDirectMusicDevice")) directMusic = nullptr;
  const bool ignoreFilter =
      directMusic && static_cast<PDirectMusicDevice*>(directMusic)->isIgnoringPortFilter();
  enumerate(directMusic, ignoreFilter);
}

PMmeMidiDevice::PMmeMidiDevice(PDevice* directMusic, bool ignorePortFilter)
    : PMidiInterface(kDeviceName, nullptr) {
  enumerate(directMusic, ignorePortFilter);
}

PMmeMidiDevice::~PMmeMidiDevice() {
  // The worker walks the ports, so it has to end before they are removed.
  if (mme_worker::owner == this) stopWorker();
  // Sockets leave the port registry with their device: it must not keep them past it.
  for (int32_t i = countInputs(); i-- > 0;)
    if (!removeInput(getInput(i))) PDevice::removeInput(getInput(i));
  for (int32_t i = countOutputs(); i-- > 0;)
    if (!removeOutput(getOutput(i))) PDevice::removeOutput(getOutput(i));
}

// Compares just the length of the given name, because winmm names are cut to fit szPname and a
// longer DirectMusic name must still match. It also means that Synth matches a port called Synth
// 2, but not the other way round.
bool PMmeMidiDevice::isOfferedByDirectMusic(const char* name, PDevice* directMusic,
                                            bool inputs) {
  if (!name || !*name || !directMusic) return false;
  const size_t length = std::strlen(name);
  const int32_t count = inputs ? directMusic->countInputs() : directMusic->countOutputs();
  for (int32_t i = 0; i < count; ++i) {
    PPort* port = inputs ? directMusic->getInput(i) : directMusic->getOutput(i);
    if (port && std::strncmp(port->getName().getText().text(), name, length) == 0) return true;
  }
  return false;
}

// An output socket takes events from the program, so it is an input of this device, and an input
// socket is an output; the DirectMusic lists are searched in the same crossed way. A winmm id
// whose capabilities cannot be read is skipped without shifting the others, as the socket keeps
// the id.
void PMmeMidiDevice::enumerate(PDevice* directMusic, bool ignorePortFilter) {
  const PMmeApi& api = mmeApi();
  const bool filter = directMusic && !ignorePortFilter;
  const UINT outputs = api.outGetNumDevs();
  for (UINT id = 0; id < outputs; ++id) {
    MIDIOUTCAPSA caps = {};
    if (api.outGetDevCaps(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR) continue;
    char name[sizeof(caps.szPname) + 1];
    mme_device::capsName(caps, name);
    const bool timeBase = std::strcmp(name, "Time Base") == 0;
    if (filter && !timeBase && isOfferedByDirectMusic(name, directMusic, true)) continue;
    addInput(new PMmeMidiOutSocket(this, name, id), !timeBase);
  }
  const UINT inputs = api.inGetNumDevs();
  for (UINT id = 0; id < inputs; ++id) {
    MIDIINCAPSA caps = {};
    if (api.inGetDevCaps(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR) continue;
    char name[sizeof(caps.szPname) + 1];
    mme_device::capsName(caps, name);
    const bool timeBase = std::strcmp(name, "Time Base") == 0;
    if (filter && !timeBase && isOfferedByDirectMusic(name, directMusic, false)) continue;
    addOutput(new PMmeMidiInSocket(this, name, id), !timeBase);
  }
  int32_t value = 0;
  FDefaultPool::global().getInt(kDeviceName, kTimestampKey, value);
  if (UValue* option = getUseSystemTimestamp()) option->setValue(value ? 1 : 0);
}

bool PMmeMidiDevice::activate() {
  PMidiInterface::activate();
  if (countInputs() > 0) startWorker();
  return true;
}

bool PMmeMidiDevice::deactivate() {
  if (mme_worker::owner == this) stopWorker();
  return PMidiInterface::deactivate();
}

void PMmeMidiDevice::startWorker() {
  if (mme_worker::thread) return;
  mme_worker::wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Set before the thread exists, as its loop tests running at once and would end.
  mme_worker::running = true;
  mme_worker::owner = this;
  mme_worker::thread = CreateThread(nullptr, 0, &mme_worker::mmeMidiThread, this, 0, nullptr);
  if (mme_worker::thread) {
    SetThreadPriority(mme_worker::thread, mme_worker::priority());
  } else {
    mme_worker::running = false;
    mme_worker::owner = nullptr;
    CloseHandle(mme_worker::wake);
    mme_worker::wake = nullptr;
  }
}

// The worker takes sysexLock_ in processDue, so the caller must not hold that lock or the wait
// might not end. running is cleared before the event is set, so the woken worker sees it.
void PMmeMidiDevice::stopWorker() {
  if (!mme_worker::thread) return;
  mme_worker::running = false;
  SetEvent(mme_worker::wake);
  if (WaitForSingleObject(mme_worker::thread, 500) != WAIT_OBJECT_0) {
    // A worker stuck in a chunk wait still reads the device: wait for it to end.
    WaitForSingleObject(mme_worker::thread, INFINITE);
  }
  CloseHandle(mme_worker::thread);
  CloseHandle(mme_worker::wake);
  mme_worker::thread = nullptr;
  mme_worker::wake = nullptr;
  mme_worker::owner = nullptr;
  mme_worker::threshold = kIdleThreshold;
}

bool PMmeMidiDevice::isWorkerRunning() const {
  return mme_worker::owner == this && mme_worker::thread != nullptr;
}

int PMmeMidiDevice::threadPriority() const { return mme_worker::priority(); }

void PMmeMidiDevice::wakeWorker(double time) {
  // An event due no earlier than the threshold does not need the wake; the 2 ms wait in the thread
  // picks it up.
  if (mme_worker::owner == this && mme_worker::wake && mme_worker::threshold.load() > time)
    SetEvent(mme_worker::wake);
}

double PMmeMidiDevice::processOutputs(double now) {
  double smallest = kIdleThreshold;
  for (int32_t i = 0, n = countInputs(); i < n; ++i) {
    PPort* port = getInput(i);
    if (!port || !port->isKindOf("PMidiOutSocket")) continue;
    const double due = std::trunc(static_cast<PMidiOutSocket*>(port)->processDue(now));
    smallest = std::min(smallest, due);
  }
  return smallest;
}

int PMmeMidiDevice::notify(FMessage& message) {
  if (!message.isName("UpdatePriority")) return PMidiInterface::notify(message);
  const bool timeCritical = message.getInt64("level") > 0;
  if (timeCritical == mme_worker::timeCritical.load()) return 1;
  mme_worker::timeCritical = timeCritical;
  const int priority = mme_worker::priority();
  if (mme_worker::owner == this && mme_worker::thread)
    SetThreadPriority(mme_worker::thread, priority);
  // Driver threads of open inputs get the new priority too; ports opened later read it in
  // openDevice.
  for (int32_t i = 0, n = countOutputs(); i < n; ++i) {
    PPort* port = getOutput(i);
    if (port && port->isKindOf("PMmeMidiInSocket")) {
      if (HANDLE thread = static_cast<PMmeMidiInSocket*>(port)->getDriverThread())
        SetThreadPriority(thread, priority);
    }
  }
  return 1;
}

void PMmeMidiDevice::storeDeviceSettings() {
  if (FDefaults* group = FDefaultPool::global().getGroup(kDeviceName, 0, true))
    group->setInt(kTimestampKey, usesSystemTimestamp() ? 1 : 0);
}

void registerMmeMidiDevice() {
  CmClassRegistry::registerClasses({
      &PMmeMidiDevice::kMetaClass,
      &PMmeMidiInSocket::kMetaClass,
      &PMmeMidiOutSocket::kMetaClass,
  });
  // Here the maker function is just handed over; the device itself is made when that function is
  // called.
  static const bool hooks =
      (new FInitializer(&mme_device::mmeStartupHook, "PMmeMidiDevice"),
       setMmeDeviceMaker(&mme_device::makeMmeDevice), true);
  (void)hooks;
}

/*
 * Moves MIDI between DirectMusic ports and the framework's events. Input: one thread waits on a
 * control event and the read events of the open ports, and the signalled port's raw bytes are
 * decoded into short or system-exclusive events and sent on. Output: events get reference-time
 * stamps and are packed into one buffer per port, long messages in parts, while later immediate
 * events queue behind them. A worker thread polls a step function for timed work. On the output
 * side the send lock is taken before the queue lock, and both are entered again by nested calls,
 * so that order must stay.
 */
#include "framework/devices/DirectMusicIo.h"

#ifdef _WIN32

#include <cstring>

#include "framework/devices/MmeApi.h"
#include "framework/devices/Port.h"

namespace directmusic_io {

std::atomic<PMidiClockFunction> testClock{nullptr};

// A system-exclusive message is dropped when it grows past this without its end.
constexpr uint32_t kLongestSysex = 1u << 20;

// Converts seconds to 100 ns units: 0.5 s becomes 5,000,000. Negative times become 0, and the
// upper clamp stays below the 64-bit limit, because casting a double that is out of range is
// undefined.
pdm::ReferenceTime toReference(double seconds) {
  double units = seconds * 1e7;
  if (!(units > 0.0)) return 0;  // also NaN
  if (units > 9.0e18) return pdm::ReferenceTime(9000000000000000000LL);
  return pdm::ReferenceTime(units);
}

}  // namespace directmusic_io

uint32_t directMusicSystemMilliseconds() {
  // The pointer is loaded once, so a concurrent reset to null cannot fall between the test and the
  // call.
  PMidiClockFunction clock = directmusic_io::testClock.load();
  return clock ? clock() : uint32_t(mmeApi().timeGetTime());
}

void setDirectMusicSystemClock(PMidiClockFunction clock) { directmusic_io::testClock.store(clock); }

pdm::PortParams directMusicPortParams() {
  pdm::PortParams params{};
  params.dwSize = sizeof(params);
  // Only the fields flagged here count for DirectMusic; the others stay zero.
  params.dwValidParams = pdm::kPortParamChannelGroups;
  params.dwChannelGroups = 1;
  return params;
}

pdm::BufferDesc directMusicBufferDescription() {
  pdm::BufferDesc description{};
  description.dwSize = sizeof(description);
  description.cbBuffer = PDirectMusicOutput::kBufferSize;
  return description;
}

// Channel statuses are told apart by range: 0x9A gives 3, 0xC5 gives 2, 0xE0 gives 3. A status
// that no case lists, such as 0xFE, gives 0, and take() then drops the event.
int directMusicShortLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF1: case 0xF3: case 0xF5: return 2;
    case 0xF8: case 0xFA: case 0xFB: case 0xFC: return 1;
    default: return 0;
  }
}

// ---- input ----

void PDirectMusicInputDecoder::dropPending() {
  if (sysex_) sysex_->release();
  sysex_ = nullptr;
}

// The first byte decides: 0xF0 starts a message, a data byte continues it, 0xF7 ends it, and
// another status is a short message. The pieces F0 43 10, then 05 06, then F7 become one event
// that carries the time of the first piece. A short message leaves the assembly alone, so a clock
// byte between two pieces goes out at once. Data pieces without a started message are ignored.
void PDirectMusicInputDecoder::take(double time, const uint8_t* data, uint32_t count) {
  if (!data || count == 0) return;
  const uint8_t first = data[0];
  if (first == 0xF0) {
    // A new start discards a message that never got its end.
    dropPending();
    sysex_ = new (std::nothrow) PSysexEvent;
    if (!sysex_) return;
    sysex_->setTime(time);
    sysex_->setFlags(uint16_t(sysex_->getFlags() | PEvent::kReceivedFlag));
    if (!sysex_->appendBytes(data, count)) dropPending();
  } else if (first < 0x80) {
    if (sysex_ && (sysex_->getSize() + count > directmusic_io::kLongestSysex || !sysex_->appendBytes(data, count)))
      dropPending();
  } else if (first == 0xF7) {
    if (sysex_ && !sysex_->appendByte(0xF7)) dropPending();
  } else {
    const int length = directMusicShortLength(first);
    if (length == 0) return;
    // Data bytes the port did not deliver are passed as 0 instead of being read past count.
    PMidiEvent* event = new (std::nothrow) PMidiEvent(first, length > 1 && count > 1 ? data[1] : 0,
                                                      length > 2 && count > 2 ? data[2] : 0);
    if (!event) return;
    event->setFlags(uint16_t(event->getFlags() | PEvent::kReceivedFlag));
    event->setTime(time);
    port_.send(event);
    event->release();
  }
  if (sysex_ && sysex_->isComplete()) {
    // The member is cleared before sending, because a receiver may close the socket during send()
    // and a dropPending() there would otherwise release this event a second time.
    PSysexEvent* done = sysex_;
    sysex_ = nullptr;
    port_.send(done);
    done->release();
  }
}

// Each Read refills the buffer, whose events are then walked one by one. stopped_ is tested in
// both loops, since a receiver called from take() can end the read through stopReading(). If the
// raw pointer or the used size cannot be had, that batch is skipped but still flushed, so the next
// Read starts with an empty buffer.
void PDirectMusicInputDecoder::readPort(pdm::IDirectMusicPort* port, pdm::IDirectMusicBuffer* buffer,
                                        double (*timeOf)(void*, pdm::ReferenceTime), void* context) {
  if (!port || !buffer) return;
  stopped_ = false;
  buffer->ResetReadPtr();
  while (!stopped_ && port->Read(buffer) == S_OK) {
    BYTE* raw = nullptr;
    DWORD used = 0;
    if (buffer->GetRawBufferPtr(&raw) != S_OK || buffer->GetUsedBytes(&used) != S_OK) raw = nullptr;
    pdm::ReferenceTime when = 0;
    DWORD group = 0, length = 0;
    BYTE* data = nullptr;
    while (raw && !stopped_ && buffer->GetNextEvent(&when, &group, &length, &data) == S_OK) {
      // Only bytes inside the used part of the buffer are read.
      if (!data || data < raw || data >= raw + used) break;
      // The reported length is cut to what is left: with 100 bytes used and data at offset 80, a
      // length of 32 becomes 20.
      const uint32_t inside = uint32_t((raw + used) - data);
      take(timeOf(context, when), data, length < inside ? length : inside);
    }
    buffer->Flush();
    buffer->ResetReadPtr();
  }
}

// ---- port filter ----

void PDirectMusicPortFilter::nameOf(const pdm::PortCaps& caps, char (&name)[256]) {
  // The description may fill all 128 characters without a terminator, so the count bounds the
  // loop. This ASCII text stays as the fallback when the conversion below fails, for instance when
  // 128 double-byte characters would need 256 bytes and only 255 are offered.
  int n = 0;
  for (; n < 128 && n < 255 && caps.wszDescription[n]; ++n) {
    const WCHAR c = caps.wszDescription[n];
    name[n] = c < 0x80 ? char(c) : '?';
  }
  name[n] = 0;
  if (n > 0) {  // the system's conversion when it can
    char converted[256] = {};
    if (WideCharToMultiByte(CP_ACP, 0, caps.wszDescription, n, converted, 255, nullptr, nullptr) > 0)
      std::memcpy(name, converted, sizeof(converted));
  }
}

PDirectMusicPortChoice PDirectMusicPortFilter::choose(const pdm::PortCaps& caps, const char* name, Pass pass,
                                                      bool ignorePortFilter, ExistingTest existing,
                                                      void* context) {
  PDirectMusicPortChoice choice;
  const bool kernel = caps.dwType == pdm::kPortTypeKernel;
  // Each pass takes its own sort of port and skips the other, so a port is chosen in at most one
  // of the two passes.
  if (kernel != (pass == kKernelPass)) return choice;
  if (caps.dwClass != pdm::kPortClassInput && caps.dwClass != pdm::kPortClassOutput) return choice;
  const bool output = caps.dwClass == pdm::kPortClassOutput;
  const GUID& timeBase = output ? pdm::kTimeBaseOutputPort : pdm::kTimeBaseInputPort;
  const bool isTimeBase = IsEqualGUID(caps.guidPort, timeBase) != 0;
  if (!name) name = "";
  // A name with this text skips the audio and duplicate checks but is accepted in the kernel pass
  // only.
  if (std::strstr(name, "Trovy")) {
    if (pass == kEmulatedPass) return choice;
  } else {
    if (caps.dwFlags & (pdm::kPortFlagAudioPath | pdm::kPortFlagWave | pdm::kPortFlagDirectSound)) return choice;
    // Channel counts of 0 or from 0x7FFFFFFF up pass; 1 to 0x7FFFFFFE mark a port that renders
    // audio.
    if (caps.dwMaxAudioChannels > 0 && caps.dwMaxAudioChannels < 0x7FFFFFFF) return choice;
    if (pass == kEmulatedPass) {
      // This finds only ports that are already on the device, so the result depends on the order
      // in which ports are added. Ignoring the port filter lifts this test but not the time base
      // test below.
      if (!ignorePortFilter && existing && existing(context, output, name)) return choice;
      if (std::strstr(name, "Time Base") && !isTimeBase) return choice;
    }
  }
  choice.kind = output ? PDirectMusicPortChoice::kOutput : PDirectMusicPortChoice::kInput;
  choice.registered = !isTimeBase;
  return choice;
}

// ---- output ----

bool PDirectMusicOutput::open(pdm::IDirectMusic* music, const GUID& portId) {
  // An open port is kept as it is, even if portId differs. The new port and buffer stay in locals
  // until both exist, so each failure path undoes just what was made so far.
  if (isOpen()) return true;
  if (!music) return false;
  pdm::PortParams params = directMusicPortParams();
  pdm::IDirectMusicPort* port = nullptr;
  if (FAILED(music->CreatePort(portId, &params, &port, nullptr)) || !port) return false;
  if (FAILED(port->Activate(TRUE))) {
    port->Release();
    return false;
  }
  pdm::BufferDesc description = directMusicBufferDescription();
  pdm::IDirectMusicBuffer* buffer = nullptr;
  if (FAILED(music->CreateMusicBuffer(&description, &buffer, nullptr)) || !buffer) {
    port->Activate(FALSE);
    port->Release();
    return false;
  }
  FLockHold send(sendLock_);
  port_ = port, buffer_ = buffer;
  // Both stamp counters start again with each opened port, as does the pending message.
  immediateStamp_ = timedStamp_ = kStartStamp;
  if (pending_) pending_->release();
  pending_ = nullptr, position_ = 0;
  return true;
}

// Holding both locks lets a send under way finish before the port goes. Nothing is flushed here: a
// caller that wants waiting events played calls drainImmediate() and flushOutput() first.
void PDirectMusicOutput::close() {
  FLockHold send(sendLock_);
  FLockHold queue(queueLock_);
  immediate_.removeAll();
  if (pending_) pending_->release();
  pending_ = nullptr, position_ = 0;
  if (port_) {
    port_->Activate(FALSE);
    buffer_->Release();
    port_->Release();
  }
  port_ = nullptr, buffer_ = nullptr;
}

// Stamps of each kind strictly rise, so events with equal times keep their order. With a start
// offset of 0, an event at 1.5 s gets 15,000,000 and a second one at 1.5 s gets 15,000,100. Each
// call advances a counter, so call it once per packed event.
pdm::ReferenceTime PDirectMusicOutput::stampFor(const PMidiEvent& event) {
  pdm::ReferenceTime stamp;
  if (event.getTime() < 0.0) {
    stamp = immediateStamp_ += kStampStep;
  } else {
    const pdm::ReferenceTime at = directmusic_io::toReference(event.getTime() - startOffset_);
    stamp = timedStamp_ = at > timedStamp_ + kStampStep ? at : timedStamp_ + kStampStep;
  }
  // Places the event one step after the last timed stamp, whatever its own time; timedStamp_
  // itself does not move for this step.
  if (event.getFlags() & PMidiEvent::kFollowsPreviousFlag) stamp = timedStamp_ + kStampStep;
  return stamp;
}

void PDirectMusicOutput::flushOutput() {
  FLockHold send(sendLock_);
  DWORD used = 0;
  if (!port_ || buffer_->GetUsedBytes(&used) != S_OK || used == 0) return;
  port_->PlayBuffer(buffer_);
  buffer_->Flush();
}

// Short messages only collect in the buffer until it is nearly full, so the caller must flush to
// have them heard. A system-exclusive message goes out at most 256 bytes per call: 600 bytes take
// three calls of 256, 256 and 88. Between them pending_ holds a reference and position_ the
// offset, and the later calls pass pending_ again.
void PDirectMusicOutput::packEvent(PMidiEvent* event) {
  FLockHold send(sendLock_);
  if (!port_ || !event) return;
  pdm::ReferenceTime stamp = stampFor(*event);
  if (event->getStatus() != 0xF0) {
    DWORD used = 0;
    if (SUCCEEDED(buffer_->PackStructured(stamp, 0, packShortMessage(*event))) &&
        buffer_->GetUsedBytes(&used) == S_OK && used > kFlushAbove)
      flushOutput();
    return;
  }
  if (!event->isKindOf("PSysexEvent")) return;
  auto* sysex = static_cast<PSysexEvent*>(event);
  if (pending_ && sysex != pending_) {  // waits for the one being sent
    FLockHold queue(queueLock_);
    queueCopy(sysex);
    return;
  }
  DWORD used = 0;
  // Earlier short messages are played first, so they stay ahead of this message.
  if (buffer_->GetUsedBytes(&used) == S_OK && used > 0) flushOutput();
  const uint32_t size = sysex->getSize();
  if (size == 0 || !sysex->getData()) return;
  if (!pending_) {
    pending_ = sysex;
    pending_->addRef();
    position_ = 0;
    // Data stored without its start byte gets one as a separate event, and the first part follows
    // one stamp step later.
    if (sysex->getByte(0) != 0xF0) {
      BYTE start = 0xF0;
      buffer_->PackUnstructured(stamp, 0, 1, &start);
      stamp += kStampStep;
    }
  }
  const uint32_t part = size - position_ < kSysexPart ? size - position_ : kSysexPart;
  if (SUCCEEDED(buffer_->PackUnstructured(stamp, 0, part, const_cast<BYTE*>(sysex->getData() + position_))))
    flushOutput();
  // The position moves on even when packing failed, so a refused part cannot keep the message
  // pending forever.
  position_ += part;
  if (position_ >= size) {
    pending_->release();
    pending_ = nullptr, position_ = 0;
  }
}

void PDirectMusicOutput::queueCopy(PMidiEvent* event) {
  // The queue keeps its own copy: the lent event may sit in another queue at the same time.
  auto* copy = static_cast<PMidiEvent*>(event->clone());
  if (!copy) return;
  immediate_.insertByTime(copy);
  copy->release();
}

// The cast holds because queueCopy() is the only place that fills this queue. The reference taken
// from the queue is released after packing; a message that becomes pending has its own.
void PDirectMusicOutput::packNext() {
  PEvent* first = immediate_.takeHead();
  if (!first) return;
  packEvent(static_cast<PMidiEvent*>(first));
  first->release();
}

// Each call packs at most one event or one part. While something is pending or waiting, the new
// event joins the queue and the older work advances instead, so it cannot overtake a message that
// is half sent.
void PDirectMusicOutput::sendNow(PMidiEvent* event) {
  FLockHold send(sendLock_);
  if (!port_) return;
  FLockHold queue(queueLock_);
  if (pending_) {
    if (event && event != pending_) queueCopy(event);
    packEvent(pending_);
  } else if (immediate_.isEmpty()) {
    if (event) packEvent(event);
  } else {
    if (event) queueCopy(event);
    packNext();
  }
}

bool PDirectMusicOutput::processImmediate(double& time) {
  time = 0.0;
  // The worker must not block behind a sender, so a busy lock is reported as work done, with time
  // 0.
  if (!sendLock_.tryEnter()) return true;  // a send is running: the next pass goes on
  bool handled = false;
  {
    FLockHold queue(queueLock_);
    if (pending_) {
      packEvent(pending_);
      handled = true;
    } else if (!immediate_.isEmpty()) {
      time = immediate_.getFirst()->getTime();
      packNext();
      handled = true;
    }
  }
  sendLock_.leave();
  return handled;
}

// The guard bounds the loop at 4,194,304 calls. If the port closes meanwhile, isOpen() ends it.
void PDirectMusicOutput::drainImmediate() {
  // Every call packs a part of the pending message or one waiting event.
  for (int guard = 0; guard < (1 << 22) && isOpen() && !isIdle(); ++guard) sendNow(nullptr);
  FLockHold send(sendLock_);
  FLockHold queue(queueLock_);
  immediate_.removeAll();  // a closed port leaves nothing waiting
}

bool PDirectMusicOutput::isIdle() {
  FLockHold send(sendLock_);
  FLockHold queue(queueLock_);
  return !pending_ && immediate_.isEmpty();
}

// A pending system-exclusive message is not counted; isIdle() covers it.
int32_t PDirectMusicOutput::countWaiting() {
  FLockHold queue(queueLock_);
  return immediate_.getCount();
}

// ---- input thread ----

unsigned long __stdcall PDirectMusicInputThread::threadMain(void* self) {
  static_cast<PDirectMusicInputThread*>(self)->run();
  return kExitCode;
}

bool PDirectMusicInputThread::start(int priority) {
  if (thread_) return true;
  control_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  answer_ = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
  if (!control_ || !answer_) {
    stop();
    return false;
  }
  {
    FLockHold hold(inputLock_);
    // Slot 0 belongs to the control event and has no readable, so the port loops start at 1.
    handles_[0] = control_, readables_[0] = nullptr, count_ = 1;
  }
  // Set before the thread exists, because run() leaves at once when it finds this false.
  running_ = true;
  DWORD id = 0;
  thread_ = CreateThread(nullptr, 0, &threadMain, this, 0, &id);
  if (!thread_) {
    running_ = false;
    stop();
    return false;
  }
  threadId_ = id;
  SetThreadPriority(thread_, priority);
  return true;
}

// The control event wakes the thread, which then sees running_ false and leaves. The handles are
// closed only after it has ended, since it may still be waiting on them. Calling this from the
// input thread itself would wait forever.
void PDirectMusicInputThread::stop() {
  if (thread_) {
    running_ = false;
    SetEvent(control_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  thread_ = nullptr, threadId_ = 0;
  if (control_) CloseHandle(control_);
  if (answer_) CloseHandle(answer_);
  control_ = answer_ = nullptr;
  FLockHold hold(inputLock_);
  count_ = 0;
}

void PDirectMusicInputThread::setPriority(int priority) {
  if (thread_) SetThreadPriority(thread_, priority);
}

void PDirectMusicInputThread::run() {
  while (running_) {
    HANDLE handles[kMaxHandles];
    PDirectMusicReadable* readables[kMaxHandles];
    int32_t count;
    {
      // The wait runs on a copy, without the lock, so other threads can change the list meanwhile.
      // A changed list takes effect only when the loop comes round, which is why request() signals
      // the control event.
      FLockHold hold(inputLock_);
      count = count_;
      std::memcpy(handles, handles_, sizeof(handles));
      std::memcpy(readables, readables_, sizeof(readables));
    }
    if (count <= 0) break;
    const DWORD result = WaitForMultipleObjects(DWORD(count), handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) {
      // The ticket is read before opening_ is taken, while request() stores opening_ before
      // raising the ticket. A ticket seen here therefore has its request visible, and no request
      // is answered without being handled.
      const long ticket = requested_.load();
      if (PDirectMusicReadable* opening = opening_.exchange(nullptr)) {
        FLockHold hold(inputLock_);
        // The room is checked again, as the list may have grown since open() looked.
        bool opened = count_ < kMaxHandles && opening->openOnThread() && opening->readEvent();
        if (opened) handles_[count_] = opening->readEvent(), readables_[count_++] = opening;
        openResult_ = opened;
      }
      answered_ = ticket;
      ReleaseSemaphore(answer_, 1, nullptr);
    } else if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + DWORD(count)) {
      PDirectMusicReadable* readable = readables[result - WAIT_OBJECT_0];
      // The lock is held during the read, so remove() on another thread returns only after the
      // read is over. The search by pointer is needed because the copied index may be out of date.
      FLockHold hold(inputLock_);
      for (int32_t i = 1; i < count_; ++i)  // still open: a closed port is not read
        if (readables_[i] == readable) {
          readable->readEvents();
          break;
        }
    } else if (result == WAIT_FAILED) {
      // Keeps a failing wait, such as one on an invalid handle, from spinning at full load.
      Sleep(1);
    }
  }
}

// Requests run one at a time. The input thread itself is refused, since it would wait for its own
// answer. The result counts only once answered_ has reached the ticket.
bool PDirectMusicInputThread::request(PDirectMusicReadable* opening) {
  FLockHold hold(requestLock_);
  if (!thread_ || GetCurrentThreadId() == threadId_) return false;
  openResult_ = false;
  opening_ = opening;
  const long ticket = ++requested_;
  SetEvent(control_);
  const DWORD started = GetTickCount();
  // The semaphore may hold a late answer to a request that timed out. If ticket 5 is awaited and 4
  // is answered, the loop waits again for the rest of the 10 seconds. The unsigned subtraction
  // stays right when the tick count wraps.
  while (answered_.load() < ticket) {
    const DWORD waited = GetTickCount() - started;
    if (waited >= 10000) break;  // the thread hangs: give up rather than block the caller
    WaitForSingleObject(answer_, 10000 - waited);
  }
  // Withdraws a request that timed out, so the thread does not start opening it later.
  opening_ = nullptr;
  return answered_.load() >= ticket && openResult_;
}

bool PDirectMusicInputThread::open(PDirectMusicReadable* readable) {
  if (!readable) return false;
  {
    FLockHold hold(inputLock_);
    if (count_ >= kMaxHandles) return false;  // one wait takes 64 handles
    for (int32_t i = 1; i < count_; ++i)
      if (readables_[i] == readable) return true;
  }
  return request(readable);
}

// Later entries move down so that handles and readables stay paired: control, A, B, C without B
// becomes control, A, C, and the count falls from 4 to 3.
void PDirectMusicInputThread::remove(PDirectMusicReadable* readable) {
  {
    FLockHold hold(inputLock_);
    int32_t at = -1;
    for (int32_t i = 1; i < count_; ++i)
      if (readables_[i] == readable) at = i;
    if (at < 0) return;
    for (int32_t i = at; i + 1 < count_; ++i) handles_[i] = handles_[i + 1], readables_[i] = readables_[i + 1];
    --count_;
    handles_[count_] = nullptr, readables_[count_] = nullptr;
  }
  // Called after the input lock is released, because the thread needs that lock to take its new
  // copy of the list. On the input thread this returns at once, and no wait is under way then.
  request(nullptr);  // the thread leaves its wait on the old handles
}

int32_t PDirectMusicInputThread::countOpen() {
  FLockHold hold(inputLock_);
  return count_ > 0 ? count_ - 1 : 0;
}

// ---- output worker ----

unsigned long __stdcall PDirectMusicOutputWorker::threadMain(void* parameter) {
  auto* self = static_cast<PDirectMusicOutputWorker*>(parameter);
  self->threshold_ = 2592000.0;
  while (self->running_) {
    // The result is ignored on purpose: a time-out and a wake both lead to a step.
    WaitForSingleObject(self->wake_, 2);
    const double now = double(directMusicSystemMilliseconds()) / 1000.0;
    self->threshold_ = self->step_(self->context_, now);
    ++self->passes_;
  }
  return 1324;
}

bool PDirectMusicOutputWorker::start(Step step, void* context, int priority) {
  if (thread_) return true;
  if (!step) return false;
  // Stored before the thread is created, which reads them without a lock.
  step_ = step, context_ = context;
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake_) return false;
  running_ = true;
  thread_ = CreateThread(nullptr, 0, &threadMain, this, 0, nullptr);
  if (!thread_) {
    running_ = false;
    CloseHandle(wake_);
    wake_ = nullptr;
    return false;
  }
  SetThreadPriority(thread_, priority);
  return true;
}

void PDirectMusicOutputWorker::stop() {
  if (!thread_) return;
  running_ = false;
  // Cuts the current wait short; the loop then ends after at most one more step.
  SetEvent(wake_);
  if (WaitForSingleObject(thread_, 500) != WAIT_OBJECT_0)
    WaitForSingleObject(thread_, INFINITE);  // its step still uses the device
  CloseHandle(thread_);
  CloseHandle(wake_);
  thread_ = nullptr, wake_ = nullptr;
}

void PDirectMusicOutputWorker::setPriority(int priority) {
  if (thread_) SetThreadPriority(thread_, priority);
}

// Signals only for an event earlier than the last threshold: with 12.0, an event at 11.5 wakes the
// worker and one at 12.0 does not. The regular 2 ms pass picks up the rest.
void PDirectMusicOutputWorker::wakeFor(double time) {
  if (thread_ && threshold_.load() > time) SetEvent(wake_);
}

#endif  // _WIN32

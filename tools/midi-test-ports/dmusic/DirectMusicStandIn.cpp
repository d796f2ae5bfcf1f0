/*
 * Emulates DirectMusic in process with COM objects for the root object, ports, buffers, thru and
 * clocks, backed by one shared State. Injected input enters a port's waiting queue, the port's
 * thread moves it to readable and signals the notification, and Read packs it into a buffer. In
 * the other direction PlayBuffer copies a buffer's events into played, where takePlayed collects
 * them. Port objects keep just an index into the configured ports, so configure must come before
 * CreatePort. The state mutex is not recursive, so code that holds it must not call anything that
 * locks it again.
 */
#include "tools/midi-test-ports/dmusic/DirectMusicStandIn.h"

#include "tools/test-clock/TestClock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace dmstand {
namespace {

using pdm::ReferenceTime;

// claimed is the length a reader will be told; 0, or a value below bytes.size(), makes append
// report the real size.
struct Input {
  ReferenceTime time;
  std::vector<uint8_t> bytes;
  uint32_t claimed;
};

// An input sits in one of the two queues at a time and leaves them in the order it was injected.
// The notification handle belongs to whoever set it; nothing here closes it.
struct PortState {
  PortSpec spec;
  std::deque<Input> waiting;   // injected, not yet handed over by the port thread
  std::deque<Input> readable;  // handed over, waiting for Read
  std::vector<Played> played;
  HANDLE notification = nullptr;
};

// The mutex guards everything here except clock, and also the list in StandInPort::wakes(). The
// clock is atomic, so GetTime and setClock need no lock.
struct State {
  mutable std::mutex mutex;
  std::vector<PortState> ports;
  std::vector<ThruCall> thru;
  Counters counters;
  std::atomic<ReferenceTime> clock{0};
  bool createPortFails = false;
};

State& state() {
  static State s;
  return s;
}

// Message length by status byte: 0x90 gives 3, 0xC5 gives 2, 0xF8 gives 1. The order of the tests
// matters: 0xF1 and 0xF3 must be caught before the >= 0xF0 line, which would give them 3.
uint32_t standInShortLength(uint8_t status) {
  if (status >= 0xF8) return 1;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status >= 0xF0) return 3;
  if (status >= 0xC0 && status < 0xE0) return 2;
  return 3;
}

// Shared reference counting and interface lookup. A subclass names its own interface through ownId
// and can offer others through queryMore, which must set *out in each case and hand over a
// reference of its own, since QueryInterface adds none on that path.
template <class Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, ownId())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return queryMore(id, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because references_ is gone once the object has deleted
    // itself.
    long left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
  }

 protected:
  virtual ~ComObject() = default;
  virtual const GUID& ownId() const = 0;
  virtual HRESULT queryMore(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // Starts at 1: the creator owns the first reference, so a fresh object is handed out without
  // AddRef. The destructors are protected, which leaves Release as the way to destroy one.
  std::atomic<long> references_{1};
};

// Each clock object reads the same State clock, so time stands still until setClock moves it.
class StandInClock final : public ComObject<pdm::IReferenceClock> {
 public:
  HRESULT STDMETHODCALLTYPE GetTime(ReferenceTime* time) override {
    if (!time) return E_POINTER;
    *time = state().clock.load();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AdviseTime(ReferenceTime, ReferenceTime, HANDLE, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AdvisePeriodic(ReferenceTime, ReferenceTime, HANDLE, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

 protected:
  const GUID& ownId() const override { return pdm::kIidReferenceClock; }
};

// Events: a 24-byte header (claimed length, stored length, group, 0, time), then the bytes
// padded to 8.
class StandInBuffer final : public ComObject<pdm::IDirectMusicBuffer> {
 public:
  explicit StandInBuffer(DWORD capacity) : data_(capacity) {
    std::lock_guard<std::mutex> hold(state().mutex);
    ++state().counters.liveBuffers;
  }
  HRESULT STDMETHODCALLTYPE Flush() override {
    // Just the offsets go back to zero; the capacity and the old bytes stay until later events
    // overwrite them.
    used_ = 0, read_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TotalTime(ReferenceTime* time) override {
    if (time) *time = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PackStructured(ReferenceTime time, DWORD group, DWORD message) override {
    // The status is the lowest byte: message 0x00403C90 becomes 90 3C 40. For 0x000005C0 the
    // length is 2, so the third byte is not stored.
    uint8_t bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    return append(time, group, bytes, standInShortLength(bytes[0]), 0);
  }
  HRESULT STDMETHODCALLTYPE PackUnstructured(ReferenceTime time, DWORD group, DWORD count, BYTE* bytes) override {
    // A null pointer is accepted with a count of 0; append then writes a header without data.
    if (!bytes && count) return E_POINTER;
    return append(time, group, bytes, count, 0);
  }
  HRESULT STDMETHODCALLTYPE ResetReadPtr() override {
    read_ = 0;
    return S_OK;
  }
  // Walks the events by offset and returns S_FALSE when no full header is left before used_. The
  // data pointer leads into data_, which is never resized after construction, so it lasts as long
  // as the buffer, though Flush and new events may change what it shows.
  HRESULT STDMETHODCALLTYPE GetNextEvent(ReferenceTime* time, DWORD* group, DWORD* length, BYTE** data) override {
    if (read_ + kHeader > used_) return S_FALSE;
    uint32_t claimed = 0, stored = 0, channelGroup = 0;
    ReferenceTime when = 0;
    std::memcpy(&claimed, &data_[read_], 4);
    std::memcpy(&stored, &data_[read_ + 4], 4);
    std::memcpy(&channelGroup, &data_[read_ + 8], 4);
    std::memcpy(&when, &data_[read_ + 16], 8);
    if (time) *time = when;
    if (group) *group = channelGroup;
    if (length) *length = claimed;
    if (data) *data = &data_[read_ + kHeader];
    // The step uses the stored length, not the claimed one, so an inflated claim cannot throw off
    // the position of the next event.
    read_ += kHeader + padded(stored);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRawBufferPtr(BYTE** data) override {
    if (!data) return E_POINTER;
    *data = data_.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStartTime(ReferenceTime* time) override {
    if (time) *time = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUsedBytes(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(used_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxBytes(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(data_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferFormat(GUID* format) override {
    if (format) *format = GUID{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetStartTime(ReferenceTime) override { return S_OK; }
  // Sets where the valid events end, for a caller that filled the memory through GetRawBufferPtr.
  // More than the capacity is refused, and the read position stays where it was.
  HRESULT STDMETHODCALLTYPE SetUsedBytes(DWORD count) override {
    if (count > data_.size()) return E_INVALIDARG;
    used_ = count;
    return S_OK;
  }

  // Writes one event at used_, or nothing at all when it does not fit. With 3 bytes and claimed 10
  // the header says 10 claimed and 3 stored, and used_ grows by 24 + 8 = 32.
  HRESULT append(ReferenceTime time, DWORD group, const uint8_t* bytes, uint32_t count, uint32_t claimed) {
    if (used_ + kHeader + padded(count) > data_.size()) return E_OUTOFMEMORY;
    uint32_t reported = claimed > count ? claimed : count, zero = 0;
    std::memcpy(&data_[used_], &reported, 4);
    std::memcpy(&data_[used_ + 4], &count, 4);
    std::memcpy(&data_[used_ + 8], &group, 4);
    std::memcpy(&data_[used_ + 12], &zero, 4);
    std::memcpy(&data_[used_ + 16], &time, 8);
    if (count) std::memcpy(&data_[used_ + kHeader], bytes, count);
    used_ += kHeader + padded(count);
    return S_OK;
  }
  // Must use the same sum as append: Read relies on a true result here meaning that the append
  // succeeds.
  bool fits(uint32_t count) const { return used_ + kHeader + padded(count) <= data_.size(); }

 protected:
  const GUID& ownId() const override { return pdm::kIidDirectMusicBuffer; }
  ~StandInBuffer() override {
    std::lock_guard<std::mutex> hold(state().mutex);
    --state().counters.liveBuffers;
  }

 private:
  static constexpr size_t kHeader = 24;
  // Rounds up to a multiple of 8: 0 stays 0, 3 becomes 8, 9 becomes 16. Widening to size_t first
  // keeps the + 7 from wrapping at 32 bits where size_t is wider.
  static size_t padded(uint32_t count) { return (size_t(count) + 7) / 8 * 8; }

  std::vector<uint8_t> data_;
  size_t used_ = 0;
  size_t read_ = 0;
};

class StandInPort;

// Holds a reference on its port, taken in the constructor and given back in the destructor, so the
// port outlives the thru object even if the caller releases the port first.
class StandInThru final : public ComObject<pdm::IDirectMusicThru> {
 public:
  StandInThru(pdm::IDirectMusicPort* owner, int index) : owner_(owner), index_(index) { owner_->AddRef(); }
  HRESULT STDMETHODCALLTYPE ThruChannel(DWORD sourceGroup, DWORD sourceChannel, DWORD destinationGroup,
                                        DWORD destinationChannel, pdm::IDirectMusicPort* destination) override;

 protected:
  const GUID& ownId() const override { return pdm::kIidDirectMusicThru; }
  ~StandInThru() override { owner_->Release(); }

 private:
  pdm::IDirectMusicPort* owner_;
  int index_;
};

class StandInPort final : public ComObject<pdm::IDirectMusicPort> {
 public:
  explicit StandInPort(int index) : index_(index) {
    std::lock_guard<std::mutex> hold(state().mutex);
    ++state().counters.livePorts;
  }
  int getIndex() const { return index_; }

  HRESULT STDMETHODCALLTYPE PlayBuffer(pdm::IDirectMusicBuffer* buffer) override {
    if (!buffer) return E_POINTER;
    if (!active_) return E_FAIL;
    // Events are gathered before the lock is taken and added in one insert, so takePlayed sees
    // either the whole buffer or none of it.
    std::vector<Played> events;
    // Rewinds first, so events that someone has already stepped through are played as well.
    buffer->ResetReadPtr();
    ReferenceTime time = 0;
    DWORD group = 0, length = 0;
    BYTE* data = nullptr;
    while (buffer->GetNextEvent(&time, &group, &length, &data) == S_OK)
      events.push_back(Played{time, group, std::vector<uint8_t>(data, data + length)});
    std::lock_guard<std::mutex> hold(state().mutex);
    auto& played = state().ports[size_t(index_)].played;
    played.insert(played.end(), events.begin(), events.end());
    return S_OK;
  }
  // With a null handle the port thread leaves injected input in waiting. Setting a handle does not
  // wake the thread; input already queued moves at the next wake.
  HRESULT STDMETHODCALLTYPE SetReadNotificationHandle(HANDLE event) override {
    std::lock_guard<std::mutex> hold(state().mutex);
    state().ports[size_t(index_)].notification = event;
    return S_OK;
  }
  // Adds inputs behind whatever the buffer already holds, as many as fit, with channel group 1. An
  // input that does not fit stays at the front and holds back those behind it, which keeps the
  // order. S_FALSE means that nothing was added.
  HRESULT STDMETHODCALLTYPE Read(pdm::IDirectMusicBuffer* buffer) override {
    if (!buffer) return E_POINTER;
    auto* own = static_cast<StandInBuffer*>(buffer);  // only our buffers reach our ports
    std::lock_guard<std::mutex> hold(state().mutex);
    auto& readable = state().ports[size_t(index_)].readable;
    bool any = false;
    while (!readable.empty() && own->fits(uint32_t(readable.front().bytes.size()))) {
      Input& input = readable.front();
      own->append(input.time, 1, input.bytes.data(), uint32_t(input.bytes.size()), input.claimed);
      // Popped after append has copied the bytes, because input refers to the front element.
      readable.pop_front();
      any = true;
    }
    return any ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE DownloadInstrument(IUnknown*, IUnknown**, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnloadInstrument(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLatencyClock(pdm::IReferenceClock** clock) override {
    if (!clock) return E_POINTER;
    *clock = new StandInClock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRunningStats(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compact() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCaps(pdm::PortCaps*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeviceIoControl(DWORD, void*, DWORD, void*, DWORD, DWORD*, OVERLAPPED*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNumChannelGroups(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetNumChannelGroups(DWORD* groups) override {
    if (groups) *groups = 1;
    return S_OK;
  }
  // Switching to the current state returns S_FALSE and does nothing, so startThread never runs
  // while this port already has a thread.
  HRESULT STDMETHODCALLTYPE Activate(BOOL enable) override {
    if (bool(enable) == active_) return S_FALSE;
    active_ = enable != FALSE;
    {
      // The lock ends with this block because startThread and stopThread take it themselves.
      std::lock_guard<std::mutex> hold(state().mutex);
      state().counters.activePorts += active_ ? 1 : -1;
    }
    if (active_) startThread();
    else stopThread();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetChannelPriority(DWORD, DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetChannelPriority(DWORD, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDirectSound(IUnknown*, IUnknown*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetFormat(void*, DWORD*, DWORD*) override { return E_NOTIMPL; }

 protected:
  const GUID& ownId() const override { return pdm::kIidDirectMusicPort; }
  // The new thru object's first reference goes straight to the caller, so no AddRef is needed.
  HRESULT queryMore(REFIID id, void** out) override {
    if (IsEqualGUID(id, pdm::kIidDirectMusicThru)) {
      *out = static_cast<pdm::IDirectMusicThru*>(new StandInThru(this, index_));
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ~StandInPort() override {
    // Runs before the lock is taken: stopThread locks the mutex itself and waits for a thread that
    // may need it.
    stopThread();
    std::lock_guard<std::mutex> hold(state().mutex);
    // Covers a port released while still active, which never passed through Activate(FALSE).
    if (active_) --state().counters.activePorts;
    --state().counters.livePorts;
  }

 private:
  // The port thread hands injected input over and signals the read notification. With
  // RX_DMUSIC_STANDIN_LOG set it logs "note <microseconds> <hex bytes>" for each input at the
  // moment it is signalled: when the reader can first see it.
  static DWORD WINAPI portThread(void* parameter) {
    auto* self = static_cast<StandInPort*>(parameter);
    static test_clock::LineLog handOverLog("RX_DMUSIC_STANDIN_LOG");
    std::vector<std::vector<uint8_t>> handed;
    // The event resets itself on each wake, and several signals can merge into one, so each pass
    // empties the whole waiting queue. stopping_ is checked after the wake, since stopThread uses
    // the same event.
    while (WaitForSingleObject(self->wake_, INFINITE) == WAIT_OBJECT_0 && !self->stopping_) {
      HANDLE notify = nullptr;
      handed.clear();
      {
        std::lock_guard<std::mutex> hold(state().mutex);
        PortState& port = state().ports[size_t(self->index_)];
        // Without a notification handle the inputs stay queued and notify stays null, so nothing
        // is signalled or logged.
        if (!port.waiting.empty() && port.notification) {
          for (Input& input : port.waiting) {
            // The copy for the log has to come before the move in the next line empties
            // input.bytes.
            if (handOverLog.enabled()) handed.push_back(input.bytes);
            port.readable.push_back(std::move(input));
          }
          port.waiting.clear();
          notify = port.notification;
        }
      }
      // The time is taken just before the signal, so a reader's reaction cannot carry an earlier
      // time than the note.
      const long long at = static_cast<long long>(test_clock::nowMicroseconds());
      // Signalled after the mutex is released, so the woken reader can enter Read at once, and
      // before the logging, so that file output does not delay it.
      if (notify) SetEvent(notify);
      for (const std::vector<uint8_t>& bytes : handed) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "note %lld", at);
        // At most three bytes are logged, which keeps the text well inside 64 characters, for
        // example "note 1234567 90 3c 40".
        for (size_t i = 0; i < bytes.size() && i < 3; ++i)
          n += std::snprintf(line + n, sizeof line - size_t(n), " %02x", bytes[i]);
        handOverLog.write(line);
      }
    }
    return 0;
  }
  void startThread() {
    // Cleared for a port that is activated again after a stop; otherwise the new thread would
    // leave at its first wake.
    stopping_ = false;
    // Auto-reset and initially unsignalled. It must exist before the thread that waits on it, and
    // a signal sent before the thread gets there is kept.
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    {
      std::lock_guard<std::mutex> hold(state().mutex);
      ++state().counters.portThreads;
      // From here on queueInputs can find the event and isListening can report the port.
      wakes()[size_t(index_)] = wake_;
    }
    thread_ = CreateThread(nullptr, 0, &portThread, this, 0, nullptr);
  }
  void stopThread() {
    // Lets the destructor call this after a normal deactivation without counting the thread down
    // twice.
    if (!thread_) return;
    {
      std::lock_guard<std::mutex> hold(state().mutex);
      // Two port objects may be made for the same index; the slot is cleared only if it still
      // holds this one's event, so a later port's entry survives.
      if (wakes()[size_t(index_)] == wake_) wakes()[size_t(index_)] = nullptr;
      --state().counters.portThreads;
    }
    // The flag must be set before the event. The other way round the thread could wake, see false
    // and go back to waiting, and the wait below would never end.
    stopping_ = true;
    SetEvent(wake_);
    // The mutex must be free here, because the thread may need it to finish its current pass.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(wake_);
    thread_ = nullptr, wake_ = nullptr;
  }

 public:
  // Wake events of the running port threads, by port index (guarded by the state mutex).
  static std::vector<HANDLE>& wakes() {
    // The size is fixed at 256 slots. loadSetupFile stops at 200 ports, and queueInputs and
    // isListening check the index before they look here.
    static std::vector<HANDLE> list(256, nullptr);
    return list;
  }

 private:
  int index_;
  bool active_ = false;
  // Atomic because the stopping thread writes it while the port thread reads it without the mutex.
  std::atomic<bool> stopping_{false};
  HANDLE thread_ = nullptr;
  HANDLE wake_ = nullptr;
};

// Records the call and routes nothing. The cast requires that the destination is one of our ports.
// The body stands here because getIndex needs the complete StandInPort.
HRESULT STDMETHODCALLTYPE StandInThru::ThruChannel(DWORD sourceGroup, DWORD sourceChannel, DWORD destinationGroup,
                                                   DWORD destinationChannel, pdm::IDirectMusicPort* destination) {
  ThruCall call{index_, sourceGroup, sourceChannel, destinationGroup, destinationChannel,
                destination ? static_cast<StandInPort*>(destination)->getIndex() : -1};
  std::lock_guard<std::mutex> hold(state().mutex);
  state().thru.push_back(call);
  return S_OK;
}

class StandInDirectMusic final : public ComObject<pdm::IDirectMusic> {
 public:
  StandInDirectMusic() {
    std::lock_guard<std::mutex> hold(state().mutex);
    ++state().counters.directMusicObjects;
  }
  HRESULT STDMETHODCALLTYPE EnumPort(DWORD index, pdm::PortCaps* caps) override {
    // The caller must fill in dwSize beforehand; the memset below wipes it, so it is written
    // again.
    if (!caps || caps->dwSize != sizeof(pdm::PortCaps)) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(state().mutex);
    // S_FALSE tells a caller counting up from 0 that the list has ended.
    if (index >= state().ports.size()) return S_FALSE;
    const PortSpec& spec = state().ports[index].spec;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(*caps);
    caps->dwFlags = spec.flags;
    caps->guidPort = spec.guid;
    caps->dwClass = spec.portClass;
    caps->dwType = spec.type;
    caps->dwMaxChannelGroups = 1;
    caps->dwMaxAudioChannels = spec.maxAudioChannels;
    // A longer name is cut to 127 characters; the terminating zero comes from the memset.
    size_t n = spec.name.size() < 127 ? spec.name.size() : 127;
    std::memcpy(caps->wszDescription, spec.name.data(), n * sizeof(WCHAR));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateMusicBuffer(pdm::BufferDesc* description, pdm::IDirectMusicBuffer** buffer, IUnknown*) override {
    if (!description || !buffer) return E_POINTER;
    // Accepts capacities from 1 byte to 1 MiB (1048576).
    if (description->dwSize != sizeof(pdm::BufferDesc) || description->cbBuffer == 0 || description->cbBuffer > (1u << 20))
      return E_INVALIDARG;
    *buffer = new StandInBuffer(description->cbBuffer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreatePort(REFCLSID id, pdm::PortParams* params, pdm::IDirectMusicPort** port, IUnknown*) override {
    if (!port || !params) return E_POINTER;
    *port = nullptr;
    // findPort locks the state mutex itself, so it has to run before the block below.
    int index = StandIn::instance().findPort(id);
    {
      std::lock_guard<std::mutex> hold(state().mutex);
      // Counted before the failure check, so refused calls show up in the counter too.
      ++state().counters.createPortCalls;
      if (state().createPortFails || index < 0) return E_FAIL;
    }
    *port = new StandInPort(index);  // its constructor takes the state lock
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumMasterClock(DWORD, void*) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetMasterClock(GUID* id, pdm::IReferenceClock** clock) override {
    if (id) *id = GUID{};
    if (clock) *clock = new StandInClock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMasterClock(REFGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Activate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetDefaultPort(GUID* port) override {
    if (port) *port = GUID{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetDirectSound(IUnknown*, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetExternalMasterClock(pdm::IReferenceClock*) override { return S_OK; }

 protected:
  const GUID& ownId() const override { return pdm::kIidDirectMusic; }
  ~StandInDirectMusic() override {
    std::lock_guard<std::mutex> hold(state().mutex);
    --state().counters.directMusicObjects;
  }
};

// Succeeds when all 11 hex fields are read; out is left untouched on failure, so the caller can
// fill in its own id.
bool parseGuid(const std::string& text, GUID& out) {
  unsigned long a = 0;
  unsigned b = 0, c = 0, d[8] = {};
  if (std::sscanf(text.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2],
                  &d[3], &d[4], &d[5], &d[6], &d[7]) != 11)
    return false;
  out.Data1 = a, out.Data2 = uint16_t(b), out.Data3 = uint16_t(c);
  for (int i = 0; i < 8; ++i) out.Data4[i] = uint8_t(d[i]);
  return true;
}

}  // namespace

StandIn& StandIn::instance() {
  static StandIn standIn;
  return standIn;
}

// Replaces the ports with fresh ones, dropping queued input, played events and notification
// handles, and clears the thru list. The counters, the clock and the createPortFails switch keep
// their values.
void StandIn::configure(const std::vector<PortSpec>& ports) {
  std::lock_guard<std::mutex> hold(state().mutex);
  state().ports.clear();
  for (const PortSpec& spec : ports) {
    PortState port;
    port.spec = spec;
    state().ports.push_back(std::move(port));
  }
  state().thru.clear();
}

bool StandIn::loadSetupFile(const char* path) {
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return false;
  std::vector<PortSpec> ports;
  char line[512];
  int number = 0;
  // The limit of 200 keeps port indexes within the wake list and made-up id numbers within one
  // byte.
  while (std::fgets(line, sizeof(line), file) && ports.size() < 200) {
    char direction[8] = {}, guid[64] = {};
    unsigned long type = 0, flags = 0, audio = 0;
    int consumed = 0;
    if (line[0] == '#' || line[0] == '\n') continue;
    // %n stores the offset of the name and is not counted in the result: for "in 1 2 0 - Port A"
    // it is 11. Flags are read as hex, type and audio channels as decimal. Lines with fewer than
    // five fields are skipped.
    if (std::sscanf(line, "%7s %lu %lx %lu %63s %n", direction, &type, &flags, &audio, guid, &consumed) < 5) continue;
    PortSpec spec;
    // Any word other than "out" makes an input port.
    spec.portClass = std::strcmp(direction, "out") == 0 ? pdm::kPortClassOutput : pdm::kPortClassInput;
    spec.type = DWORD(type), spec.flags = DWORD(flags), spec.maxAudioChannels = DWORD(audio);
    if (!parseGuid(guid, spec.guid)) {  // "-": a made-up id per line
      // number counts just the lines without a readable id: the first gets Data1 0x5D0E0001 and
      // last byte 1.
      spec.guid = GUID{0x5D0E0000u + DWORD(++number), 0x7A11, 0x4E55, {0x80, 0, 0, 0, 0, 0, 0, uint8_t(number)}};
    }
    std::string name(line + consumed);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // Each char is widened on its own without decoding, so a multi-byte character becomes several
    // wide ones.
    spec.name.assign(name.begin(), name.end());
    ports.push_back(spec);
  }
  std::fclose(file);
  configure(ports);
  return true;
}

bool StandIn::loadFromEnvironment() {
  const char* path = std::getenv("RX_DMUSIC_STANDIN_SETUP");
  return path && *path && loadSetupFile(path);
}

void StandIn::setClock(pdm::ReferenceTime time) { state().clock.store(time); }
pdm::ReferenceTime StandIn::getClock() const { return state().clock.load(); }

void StandIn::setCreatePortFails(bool fails) {
  std::lock_guard<std::mutex> hold(state().mutex);
  state().createPortFails = fails;
}

pdm::IDirectMusic* StandIn::createDirectMusic() { return new StandInDirectMusic; }

namespace {
// Queues inputs for the port's thread and wakes it; false when the port has no thread.
bool queueInputs(int port, std::vector<Input> inputs) {
  HANDLE wake = nullptr;
  {
    std::lock_guard<std::mutex> hold(state().mutex);
    // A port index out of range queues nothing.
    if (port < 0 || size_t(port) >= state().ports.size()) return false;
    auto& waiting = state().ports[size_t(port)].waiting;
    // All inputs go in under one lock, so the port thread moves them together. They are queued
    // even when no thread runs: the result is then false, but they stay for a later thread.
    for (Input& input : inputs) waiting.push_back(std::move(input));
    if (size_t(port) < StandInPort::wakes().size()) wake = StandInPort::wakes()[size_t(port)];
  }
  if (wake) SetEvent(wake);
  return wake != nullptr;
}
}  // namespace

bool StandIn::injectInput(int port, pdm::ReferenceTime time, const std::vector<uint8_t>& bytes, uint32_t claimedLength) {
  std::vector<Input> inputs;
  inputs.push_back(Input{time, bytes, claimedLength});
  return queueInputs(port, std::move(inputs));
}

bool StandIn::injectInputs(int port, pdm::ReferenceTime time, const std::vector<std::vector<uint8_t>>& events) {
  std::vector<Input> inputs;
  // A claimed length of 0 makes the buffer report the real size.
  for (const std::vector<uint8_t>& bytes : events) inputs.push_back(Input{time, bytes, 0});
  return queueInputs(port, std::move(inputs));
}

// Polls about once a millisecond until both queues are empty, so input counts as read once Read
// has packed it. With 0 milliseconds it still checks at least once.
bool StandIn::waitInputRead(int port, DWORD milliseconds) {
  DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(state().mutex);
      if (port < 0 || size_t(port) >= state().ports.size()) return false;
      const PortState& p = state().ports[size_t(port)];
      if (p.waiting.empty() && p.readable.empty()) return true;
    }
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32.
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(1);
  }
}

// The swap empties the port's list, so each event is returned once. An index out of range gives an
// empty result.
std::vector<Played> StandIn::takePlayed(int port) {
  std::lock_guard<std::mutex> hold(state().mutex);
  std::vector<Played> out;
  if (port >= 0 && size_t(port) < state().ports.size()) out.swap(state().ports[size_t(port)].played);
  return out;
}

std::vector<ThruCall> StandIn::takeThruCalls() {
  std::lock_guard<std::mutex> hold(state().mutex);
  std::vector<ThruCall> out;
  out.swap(state().thru);
  return out;
}

Counters StandIn::getCounters() const {
  std::lock_guard<std::mutex> hold(state().mutex);
  return state().counters;
}

// When several ports share an id, the lowest index wins.
int StandIn::findPort(const GUID& guid) const {
  std::lock_guard<std::mutex> hold(state().mutex);
  for (size_t i = 0; i < state().ports.size(); ++i)
    if (IsEqualGUID(state().ports[i].spec.guid, guid)) return int(i);
  return -1;
}

// A slot in the wake list shows that the port's thread was started and not yet told to stop; the
// notification handle shows that input will be handed over.
bool StandIn::isListening(int port) const {
  std::lock_guard<std::mutex> hold(state().mutex);
  if (port < 0 || size_t(port) >= state().ports.size() || size_t(port) >= StandInPort::wakes().size()) return false;
  return StandInPort::wakes()[size_t(port)] != nullptr && state().ports[size_t(port)].notification != nullptr;
}

}  // namespace dmstand

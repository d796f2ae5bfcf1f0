/*
 * Presents a hosted plug-in as a DirectShow instrument filter: it takes a sequencer's notes, live
 * input and transport, and gives the plug-in timed events and a musical position. Arriving events
 * are placed on an event clock that restarts at 0 with each start; for a block they are collected,
 * delivered and later dropped. Ticks and frames are converted by the host's converter when there
 * is one, else by walking its tempo map, with cached walks that start and stop clear. Entry points
 * that use the queues or the transport take the filter's lock and call each other while holding
 * it.
 */
#include "dxi/DxInstrumentFilter.h"

#include "dxi/DxEditorPage.h"
#include "dxi/DxNameLists.h"
#include "dxi/base/Register.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/LibraryObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Setup data: never picked by automatic graph building.
const AMOVIESETUP_MEDIATYPE kAnyType = {&GUID_NULL, &GUID_NULL};
const AMOVIESETUP_PIN kSetupPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Output", 1, &kAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, L"Input", 1, &kAnyType},
};
const AMOVIESETUP_FILTER kSetupFilter = {&CLSID_DxInstrumentFilter, L"Quorvanix Rhyvex 3", 0x200000, 2, kSetupPins};

const CFactoryTemplate kTemplates[] = {
    {L"Quorvanix Rhyvex 3", &CLSID_DxInstrumentFilter, DxInstrumentFilter::create, nullptr, &kSetupFilter},
    {L"Rhyvex 3 Editor", &CLSID_DxEditorPage, DxEditorPage::create, nullptr, nullptr},
};

// The threads inside a creation now: a plug-in that creates a filter while it starts gets none;
// other threads make theirs meanwhile.
class Creations {
 public:
  // False when the calling thread is inside one already.
  bool enter() {
    // The lock covers the list alone, not the creation itself, so creations on different threads
    // do not wait for each other.
    const std::lock_guard<SlimLock> guard(lock_);
    const DWORD me = GetCurrentThreadId();
    if (std::find(threads_.begin(), threads_.end(), me) != threads_.end()) return false;
    threads_.push_back(me);
    return true;
  }
  // Must run on the thread that entered, since the entry is found by thread id. In create, each
  // path after a successful enter calls it once.
  void leave() {
    const std::lock_guard<SlimLock> guard(lock_);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), GetCurrentThreadId()), threads_.end());
  }

 private:
  SlimLock lock_;
  std::vector<DWORD> threads_;
};
// Freed at the library's free only: made and ended with no order at exit.
LibraryObject<Creations> creations;

// Leaves null behind, so a repeated call, as from a second disconnect, releases nothing twice.
template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

void dxLibraryFreed() {
  creations.free();
  DxPluginHost::freeAtUnload();
}

CUnknown* DxInstrumentFilter::create(IUnknown* outer, HRESULT* result) {
  *result = E_UNEXPECTED;
  if (!creations.get().enter()) return nullptr;
  // The guard spans the host's creation, the plug-in's opening and the filter's constructor, since
  // a plug-in may try to create another filter in there. Until the filter exists the host must be
  // destroyed here; afterwards deleting the filter ends it too.
  DxPluginHost* host = DxPluginHost::create();
  if (!host) {
    creations.get().leave();
    return nullptr;
  }
  DxPluginHost::guarded([host] { host->plugin()->onOpen(); });
  auto* filter = new (std::nothrow) DxInstrumentFilter(outer, host, result);
  creations.get().leave();
  if (!filter) {
    DxPluginHost::destroy(host);
    *result = E_UNEXPECTED;
    return nullptr;
  }
  if (FAILED(*result)) {
    delete filter;  // the filter owns the host
    return nullptr;
  }
  *result = filter->createAutomation();
  if (FAILED(*result)) {
    delete filter;
    return nullptr;
  }
  return filter;
}

DxInstrumentFilter::DxInstrumentFilter(IUnknown* outer, DxPluginHost* host, HRESULT* result)
    : DxPluginFilter(L"DxInstrumentFilter", outer, host, result) {
  const HRESULT built = buildBuses();
  if (FAILED(built)) {
    *result = built;
    return;
  }
  // Until the host changes something, events keep their own channel, key and velocity.
  for (ChannelSettings& c : channels_) c = kKeepChannel;
  defaultChannel_ = kKeepChannel;
  // Only a plug-in that says it can (1) has program names on every channel.
  int32_t canName = 0;
  DxPluginHost::guarded([&] { canName = host->plugin()->queryCapability("midiProgramNames"); });
  // canName starts at 0, so an answer that does not arrive counts as no, like a 0 or a negative
  // answer.
  instrumentChannels_ = canName > 0 ? 16 : 1;
  for (int i = 0; i < instrumentChannels_; ++i) {
    nameChannels_[i] = new (std::nothrow) DxInstrumentChannel(host, i);
    if (!nameChannels_[i]) {
      *result = E_OUTOFMEMORY;
      return;
    }
  }
  *result = S_OK;
}

DxInstrumentFilter::~DxInstrumentFilter() {
  for (DxInstrumentChannel*& channel : nameChannels_) {
    if (!channel) continue;
    // getChannel hands references to the host, so a channel can outlive the filter. It is detached
    // before the filter gives up its own reference.
    channel->detach();
    channel->Release();
    channel = nullptr;
  }
  removeOutputPins();
  disconnect();
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // The casts pick the base whose method table the caller expects; with several bases, a plain
  // this could point at the wrong one.
  if (IsEqualIID(iid, IID_IDxSynth) || IsEqualIID(iid, IID_IDxSynth2))
    return GetInterface(static_cast<IDxSynth*>(this), out);
  if (IsEqualIID(iid, IID_IDxChannelSettings)) return GetInterface(static_cast<IDxChannelSettings*>(this), out);
  if (IsEqualIID(iid, IID_IDxOutputQueueHolder)) return GetInterface(static_cast<IDxOutputQueueHolder*>(this), out);
  return DxPluginFilter::NonDelegatingQueryInterface(iid, out);
}

// Sources outside 0 to 15 share one record, so a change made for source 16 also holds for source
// -1.
DxInstrumentFilter::ChannelSettings& DxInstrumentFilter::settingsFor(int32_t source) {
  return source >= 0 && source < 16 ? channels_[source] : defaultChannel_;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::set(const DxChannelSettingChange* change) {
  if (!change) return E_POINTER;
  CAutoLock lock(&lock_);
  ChannelSettings& target = settingsFor(change->source);
  switch (change->field) {
    case 0: target.forcedChannel = change->value; break;
    // The mask clears the bits to be replaced: flags 5 with mask 1 and value 0 become 4. Bits of
    // the value are set even outside the mask.
    case 1: target.muteFlags = static_cast<uint8_t>((target.muteFlags & ~change->mask) | change->value); break;
    // The byte is read as signed: 0xFE is an offset of -2.
    case 2: target.velocityOffsetA = static_cast<int8_t>(change->value); break;
    case 3: target.velocityOffsetB = static_cast<int8_t>(change->value); break;
    case 4: target.keyOffsetA = static_cast<int8_t>(change->value); break;
    case 5: target.keyOffsetB = static_cast<int8_t>(change->value); break;
    default: break;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::set(IDxOutputEventQueue* queue) {
  CAutoLock lock(&lock_);
  // The new queue gets its reference before the old one is released; setting the same queue again
  // could otherwise free it in between. Null just removes the queue.
  if (queue) queue->AddRef();
  releaseAndClear(outputQueue_);
  outputQueue_ = queue;
  return S_OK;
}

// Without a queue the caller gets null and S_FALSE, which still passes SUCCEEDED; with one, the
// caller owns a reference.
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::get(IDxOutputEventQueue** queue) {
  if (!queue) return E_POINTER;
  CAutoLock lock(&lock_);
  *queue = outputQueue_;
  if (!outputQueue_) return S_FALSE;
  outputQueue_->AddRef();
  return S_OK;
}

bool DxInstrumentFilter::hostCanDo(const char* text) {
  if (std::strcmp(text, "sendKzoTimeInfo") == 0) return true;
  CAutoLock lock(&lock_);
  if (std::strcmp(text, "sendKzoEvents") == 0 || std::strcmp(text, "sendKzoMidiEvent") == 0) return true;
  // This answer follows the output queue, so it can change with connect, disconnect and set.
  if (std::strcmp(text, "receiveKzoEvents") == 0 || std::strcmp(text, "receiveKzoMidiEvent") == 0)
    return outputQueue_ != nullptr;
  return false;
}

template <class T>
static void queryOptional(IUnknown* context, REFIID iid, T*& out) {
  if (FAILED(context->QueryInterface(iid, reinterpret_cast<void**>(&out)))) out = nullptr;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::connect(IUnknown* hostContext) {
  if (!hostContext) return E_POINTER;
  CAutoLock lock(&lock_);
  HRESULT result = E_UNEXPECTED;
  // The time base is the one interface a host must offer: without it the filter stays unconnected
  // and asks for nothing else. A second connect without a disconnect returns E_UNEXPECTED and
  // keeps the pointers of the first.
  if (!connected_) {
    result = hostContext->QueryInterface(IID_IDxTimeBase, reinterpret_cast<void**>(&timeBase_));
    if (FAILED(result)) {
      timeBase_ = nullptr;
    } else {
      LONG ticks = 0;
      if (SUCCEEDED(timeBase_->ticksPerQuarter(&ticks))) ticksPerQuarter_ = ticks;
      queryOptional(hostContext, IID_IDxSampleTimeConverter, converter_);
      connected_ = 1;
      // Asked for through a local, so a queue given earlier through set stays when the context
      // offers none.
      IDxOutputEventQueue* queue = nullptr;
      queryOptional(hostContext, IID_IDxOutputEventQueue, queue);
      if (queue) {
        releaseAndClear(outputQueue_);
        outputQueue_ = queue;
      }
      queryOptional(hostContext, IID_IDxPinChangeSink, pinChangeSink_);
      queryOptional(hostContext, IID_IDxOfflineIndicator, offline_);
      queryOptional(hostContext, IID_IDxMeter, meter_);
      queryOptional(hostContext, IID_IDxHostFurther, further_);
      result = S_OK;
    }
  }
  hostContext->Release();
  return result;
}

// Can be repeated. It also drops a queue that came through set, which must be given again
// afterwards.
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::disconnect() {
  CAutoLock lock(&lock_);
  releaseAndClear(timeBase_);
  releaseAndClear(meter_);
  releaseAndClear(converter_);
  releaseAndClear(outputQueue_);
  releaseAndClear(pinChangeSink_);
  releaseAndClear(offline_);
  releaseAndClear(further_);
  connected_ = 0;
  return S_OK;
}

// Tries the sources in order: the host's converter, the walk over its tempo map, then its
// milliseconds. A converter that fails gives 0 and does not fall through to the others.
int64_t DxInstrumentFilter::ticksToFrames(int32_t ticks) {
  CAutoLock lock(&lock_);
  if (converter_) {
    DxSampleTime time = {dxhost::Ticks, 0, ticks};
    return SUCCEEDED(converter_->convert(&time, dxhost::Frames)) ? time.value : 0;
  }
  double frames = 0.0;
  if (framesOfTicks(ticks, frames)) return std::llround(frames);
  if (timeBase_) {
    LONG ms = 0;
    if (FAILED(timeBase_->ticksToMs(ticks, &ms))) return 0;
    // Widened before the multiplication so that long times do not overflow: 500 ms at 48000 Hz are
    // 24000 frames.
    return static_cast<int64_t>(ms) * waveFormat_.nSamplesPerSec / 1000;
  }
  return 0;
}

int32_t DxInstrumentFilter::framesToTicks(int64_t frames) {
  CAutoLock lock(&lock_);
  if (converter_) {
    DxSampleTime time = {dxhost::Frames, 0, frames};
    return SUCCEEDED(converter_->convert(&time, dxhost::Ticks)) ? static_cast<int32_t>(time.value) : 0;
  }
  double walked = 0.0;
  // Clamped before rounding, so a far position ends at the limits of the tick range instead of
  // overflowing the cast.
  if (ticksOfFrames(static_cast<double>(frames), walked))
    return static_cast<int32_t>(std::llround(std::clamp(walked, -2147483648.0, 2147483647.0)));
  if (timeBase_ && waveFormat_.nSamplesPerSec > 0) {
    LONG ticks = 0;
    const int64_t ms = frames * 1000 / waveFormat_.nSamplesPerSec;
    return SUCCEEDED(timeBase_->msToTicks(static_cast<LONG>(ms), &ticks)) ? ticks : 0;
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::start(LONG ticks) {
  CAutoLock lock(&lock_);
  // Measured against the old event clock, so this must come before the clock goes back to 0.
  dropDeliveredEvents();
  // What a stop before queued still ends the notes that sounded, first thing after the start.
  queues_.clearPending();
  queues_.keepResetsAt(0);
  // Cleared before the conversion below, so the start position comes from the tempo map as it is
  // now.
  forgetTempoWalks();
  startPosition_ = ticksToFrames(ticks);
  eventClock_ = 0;
  loopOffset_ = 0;
  transport_.playing = 1;
  transport_.position = startPosition_;
  transport_.knownFrame = startPosition_;
  transport_.knownTicks = ticks;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::loop(LONG restartTicks, LONG endTicks) {
  CAutoLock lock(&lock_);
  const int64_t restart = ticksToFrames(restartTicks);
  const int64_t end = ticksToFrames(endTicks);
  // The position jumps back at a loop but the event clock runs on; the offset makes up the
  // difference and grows with each loop. Started at frame 0 and looping from 96000 back to 48000,
  // it becomes 48000. A note at frame 48000 received afterwards then gets clock time 96000, just
  // when the first pass ends.
  loopOffset_ += end - restart;
  transport_.loopPending = 1;
  transport_.loopStart = restart;
  transport_.loopStartTicks = restartTicks;
  transport_.loopEnd = end;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::stop(LONG ticks) {
  CAutoLock lock(&lock_);
  transport_.playing = 0;
  transport_.loopPending = 0;
  forgetTempoWalks();
  transport_.position = ticksToFrames(ticks);
  transport_.knownFrame = transport_.position;
  transport_.knownTicks = ticks;
  dropDeliveredEvents();
  // Emptied before endHeldNotes fills it again. The note-offs are queued ahead of the reset burst
  // at the same clock time, and equal times keep the order they came in.
  queues_.clearBlock();
  queues_.endHeldNotes(eventClock_, channels_, defaultChannel_);
  queues_.addResetBurst(eventClock_);
  return S_OK;
}

// Stops at the first record the host fails to give and returns that error; the events taken before
// it stay queued. Null records are skipped.
template <class F>
HRESULT DxInstrumentFilter::eachEvent(IDxEventCollection* events, F&& take) {
  LONG count = 0;
  HRESULT result = events->getCount(&count);
  if (FAILED(result)) return result;
  for (LONG i = 0; i < count; ++i) {
    const void* record = nullptr;
    result = events->getEvent(i, &record);
    if (FAILED(result)) return result;
    if (record) take(i, record);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::receiveMidi(LONG, LONG, LONG source, IDxEventCollection* events) {
  if (!events) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!timeBase_) return E_UNEXPECTED;
  return eachEvent(events, [&](LONG, const void* data) {
    DxHostSequencedEvent record;
    // Copied out, so the host's record needs no particular alignment.
    std::memcpy(&record, data, sizeof(record));
    // Noted before the conversion, so a short message that the conversion refuses is noted too.
    if (record.kind == dxhost::Short) lastRawStatus_ = record.data[0];
    KzoMidiEvent event;
    if (!dxConvertSequenced(record, event)) return;
    // From the host's timeline to the event clock: after a start at frame 48000 with no loop, a
    // note at frame 72000 gets time 24000.
    const int64_t time = loopOffset_ + ticksToFrames(record.ticks) - startPosition_;
    queues_.addPending(event, time, dxevent::Sequenced, source);
    // The host gives a note with its duration, so its note-off is queued here: status 0x93 gets
    // 0x83. The end tick is converted as a whole, so a tempo change inside the note counts. Both
    // events carry the same source, so collectDue applies the same settings to them.
    if ((event.midiBytes[0] & 0xF0) == 0x90) {
      const int64_t end = loopOffset_ + ticksToFrames(record.ticks + record.duration) - startPosition_;
      const KzoMidiEvent off = dxMidiEvent(static_cast<uint8_t>(0x80 | (event.midiBytes[0] & 0x0F)), event.midiBytes[1], 0);
      queues_.addPending(off, end, dxevent::Sequenced, source);
    }
  });
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::receiveInput(void* sender, IDxEventCollection* events) {
  if (!events) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!timeBase_) return E_UNEXPECTED;
  int64_t first = 0;
  return eachEvent(events, [&](LONG index, const void* data) {
    DxHostLiveEvent record;
    std::memcpy(&record, data, sizeof(record));
    const int64_t at = ticksToFrames(record.ticks);
    // Live events keep their distances but start at the clock's present time: with the clock at
    // 9600, events at frames 1000 and 1480 go to 9600 and 10080.
    if (index == 0) first = at;
    queues_.addPending(dxConvertLive(record), eventClock_ + at - first, dxevent::Live, reinterpret_cast<intptr_t>(sender));
  });
}

HRESULT DxInstrumentFilter::pinsWillChange(int32_t count) {
  CAutoLock lock(&lock_);
  // A filter without a connected host may change its pins freely; a connected host that cannot be
  // told makes the change fail.
  if (!connected_) return S_OK;
  if (!pinChangeSink_) return E_FAIL;
  pinChangeSink_->notify(dxhost::Before, static_cast<IBaseFilter*>(this), count);
  return S_OK;
}

HRESULT DxInstrumentFilter::pinsChanged(int32_t count) {
  CAutoLock lock(&lock_);
  if (graph_) NotifyEvent(0x50, 0, 0);  // the graph changed
  if (connected_ && pinChangeSink_) pinChangeSink_->notify(dxhost::After, static_cast<IBaseFilter*>(this), count);
  return S_OK;
}

void DxInstrumentFilter::collectDueEvents(int32_t frames) {
  CAutoLock lock(&lock_);
  queues_.collectDue(eventClock_, frames, channels_, defaultChannel_);
}

// Calls the plug-in with the lock held. A call back into the filter on the same thread gets in,
// while one on another thread waits.
void DxInstrumentFilter::deliverBlockEvents() {
  CAutoLock lock(&lock_);
  if (KzoEventList* list = queues_.blockEvents(eventClock_))
    DxPluginHost::guarded([&] { host_->plugin()->receiveEvents(list); });
}

// Entries before the clock go, so the clock must have moved past the block since its delivery;
// otherwise its events would be handed over again.
void DxInstrumentFilter::dropDeliveredEvents() {
  CAutoLock lock(&lock_);
  queues_.dropDelivered(eventClock_);
}

bool DxInstrumentFilter::convert(int64_t value, int32_t from, int32_t to, int64_t& out) {
  DxSampleTime time = {from, 0, value};
  if (!converter_ || FAILED(converter_->convert(&time, to))) return false;
  out = time.value;
  return true;
}

// In hundredths of a beat per minute, so 12000 is 120 BPM; 0 means that the tempo is not known.
double DxInstrumentFilter::tempoAt(int32_t tick) {
  LONG index = 0;
  if (!timeBase_ || FAILED(timeBase_->tempoIndexAt(tick, &index))) return 0.0;
  return exactTempo(index);
}

// A walk checks just the entry it stopped at, so a change to an earlier entry would go unnoticed.
// Start and stop therefore make each walk begin anew.
void DxInstrumentFilter::forgetTempoWalks() {
  tempoWalk_ = TempoWalk{};
  tickWalk_ = TickWalk{};
  frameWalk_ = TickWalk{};
  exactTempo_ = ExactTempo{};
}

// Regains the fraction that a tempo in whole hundredths has lost, by measuring how long the host
// takes for the entry's span. Returns 0 for an entry that cannot be read. One result is cached and
// holds while the entry and its successor's start read the same.
double DxInstrumentFilter::exactTempo(LONG index) {
  LONG start = 0, tempo = 0, next = 0, nextTempo = 0;
  if (!timeBase_ || timeBase_->tempoEntry(index, &start, &tempo) != 0 || tempo <= 0) return 0.0;
  if (timeBase_->tempoEntry(index + 1, &next, &nextTempo) != 0 || next <= start) next = -1;
  ExactTempo& c = exactTempo_;
  if (c.valid && c.index == index && c.start == start && c.tempo == tempo && c.next == next) return c.exact;
  // Stored with the plain tempo first, so the early returns below leave a usable answer that is
  // not worked out again.
  c = ExactTempo{true, index, start, tempo, next, static_cast<double>(tempo)};
  const double tpq = ticksPerQuarter_, rate = waveFormat_.nSamplesPerSec;
  if (tpq <= 0.0 || rate <= 0.0) return c.exact;
  // The last entry's tempo holds on: its ticks of about 10^8 ms, within the tick range.
  const double onTicks = std::min(1e8 * tempo * tpq / 6000000.0, 1073741824.0);
  // Added in 64 bits and capped at the largest tick, so the cast to LONG below stays in range.
  const int64_t end = next >= 0 ? next : std::min<int64_t>(start + static_cast<int64_t>(onTicks), 0x7FFFFFFF);
  if (end <= start) return c.exact;
  // The span in the host's whole frames or milliseconds, each end rounded: within one of them.
  double units = 0.0, perMinute = 0.0;
  int64_t a = 0, b = 0;
  LONG from = 0, to = 0;
  if (converter_) {
    if (!convert(start, dxhost::Ticks, dxhost::Frames, a) || !convert(end, dxhost::Ticks, dxhost::Frames, b))
      return c.exact;
    units = static_cast<double>(b - a);
    perMinute = 60.0 * rate;
  } else {
    if (FAILED(timeBase_->ticksToMs(start, &from)) ||
        FAILED(timeBase_->ticksToMs(static_cast<LONG>(end), &to)))
      return c.exact;
    units = static_cast<double>(to) - from;
    perMinute = 60000.0;
  }
  if (units <= 0.0) return c.exact;
  // Quarters per minute in hundredths. At 960 ticks per quarter, 1975296 ticks in 1000000 ms give
  // 12345.6. An entry of 12346 is 0.4 away, more than the 0.012 that one millisecond could
  // explain, so 12345.6 is taken.
  const double measured = static_cast<double>(end - start) * perMinute * 100.0 / (tpq * units);
  // Within what the span tells, the entry's hundredths stand; a tempo they round, to its hundredth.
  if (std::fabs(measured - tempo) > measured / units)
    c.exact = std::clamp(measured, tempo - 0.5, tempo + 0.5);
  return c.exact;
}

// Moves w forward to the entry that holds the target and returns that entry's tempo, or 0 when
// there is none. It cannot go back, so behind makes it restart at the first entry. The reaches
// test compares in ticks or in frames, which lets both directions share the walk.
template <class Reaches>
double DxInstrumentFilter::walkTempoMap(TickWalk& w, bool behind, Reaches reaches) {
  const double tpq = ticksPerQuarter_, rate = waveFormat_.nSamplesPerSec;
  if (!timeBase_ || tpq <= 0.0 || rate <= 0.0) return 0.0;
  LONG start = 0, tempo = 0;
  // On from where the last walk got to while its entry still reads the same.
  const bool goesOn = w.valid && !behind && timeBase_->tempoEntry(w.index, &start, &tempo) == 0 &&
                      start == w.start && tempo == w.tempo;
  if (!goesOn) {
    w = TickWalk{};
    if (timeBase_->tempoEntry(0, &w.start, &w.tempo) != 0 || w.tempo <= 0) return 0.0;
    w.valid = true;
  }
  for (;;) {
    LONG next = 0;
    // An entry that does not lie later, or has no tempo, ends the map, so each turn of the loop
    // moves forward.
    if (timeBase_->tempoEntry(w.index + 1, &next, &tempo) != 0 || next <= w.tick || tempo <= 0) break;
    const double exact = exactTempo(w.index);
    if (exact <= 0.0) return 0.0;
    // Frames of the stretch: 960 ticks at 960 per quarter, tempo 12000 and 48000 Hz are 24000
    // frames.
    const double end = w.frames + (next - w.tick) * 6000.0 * rate / (tpq * exact);
    // Tested before w changes, so w stays at the start of the target's entry and the next call can
    // go on from there.
    if (!reaches(next, end)) break;
    ++w.index;
    w.start = w.tick = next;
    w.tempo = tempo;
    w.frames = end;
  }
  return exactTempo(w.index);
}

// Uses its own walk, apart from that of ticksOfFrames, so alternating calls do not send each other
// back to the start of the map.
bool DxInstrumentFilter::framesOfTicks(int32_t ticks, double& frames) {
  TickWalk& w = tickWalk_;
  const double exact = walkTempoMap(w, ticks < w.tick, [ticks](LONG next, double) { return next <= ticks; });
  if (exact <= 0.0) return false;
  frames = w.frames + (static_cast<double>(ticks) - w.tick) * 6000.0 * waveFormat_.nSamplesPerSec /
                          (ticksPerQuarter_ * exact);
  return true;
}

// The inverse of framesOfTicks: at 960 ticks per quarter, tempo 12000 and 48000 Hz, 36000 frames
// past the entry's start are 1440 ticks.
bool DxInstrumentFilter::ticksOfFrames(double frames, double& ticks) {
  TickWalk& w = frameWalk_;
  const double exact =
      walkTempoMap(w, frames < w.frames, [frames](LONG, double end) { return end <= frames; });
  if (exact <= 0.0) return false;
  ticks = w.tick + (frames - w.frames) * ticksPerQuarter_ * exact / (6000.0 * waveFormat_.nSamplesPerSec);
  return true;
}

// Finds the tempo span at a frame by walking on from the last frame whose ticks the host gave, not
// from the start of the map. The walk's frames count from that known frame. The caller must have
// checked the time base, the ticks per quarter and the sample rate.
bool DxInstrumentFilter::walkFromKnownFrame(int64_t frame, TempoSpan& span) {
  const double tpq = ticksPerQuarter_;
  const double rate = waveFormat_.nSamplesPerSec;
  const double since = static_cast<double>(frame - transport_.knownFrame);
  TempoWalk& w = tempoWalk_;
  LONG start = 0, tempo = 0;
  // Playing on from the known frame, the walk goes on from where it got to while the host's
  // entry there still reads the same.
  const bool goesOn = w.valid && w.knownFrame == transport_.knownFrame && w.knownTicks == transport_.knownTicks &&
                      since >= w.frames && timeBase_->tempoEntry(w.index, &start, &tempo) == 0 &&
                      tempo == w.tempo && start <= w.tick;
  if (!goesOn) {
    w = TempoWalk{};
    if (FAILED(timeBase_->tempoIndexAt(transport_.knownTicks, &w.index)) ||
        timeBase_->tempoEntry(w.index, &start, &w.tempo) != 0 || w.tempo <= 0)
      return false;
    w.valid = true;
    w.knownFrame = transport_.knownFrame;
    w.knownTicks = transport_.knownTicks;
    // The known tick may lie inside its entry, so the walk starts there and not at the entry's own
    // start.
    w.tick = transport_.knownTicks;
    w.exact = exactTempo(w.index);
    if (w.exact <= 0.0) {
      w.valid = false;
      return false;
    }
  }
  // Bounded in time: a longer walk goes on at the next call.
  double next = -1.0;
  for (int step = 0; step < 4096; ++step) {
    next = -1.0;
    if (timeBase_->tempoEntry(w.index + 1, &start, &tempo) != 0 || start <= w.tick || tempo <= 0) break;
    next = w.frames + (start - w.tick) * 6000.0 * rate / (tpq * w.exact);
    // The change lies ahead: the walk stays in this entry, and next is kept for span.nextFrame.
    if (next > since) break;
    const double exact = exactTempo(w.index + 1);
    if (exact <= 0.0) break;
    ++w.index;
    w.tick = start;
    w.tempo = tempo;
    w.exact = exact;
    w.frames = next;
  }
  span.ticks = w.tick;
  span.frame = static_cast<double>(transport_.knownFrame) + w.frames;
  span.tempo = w.exact;
  // The small addition keeps a tick that comes out as 479.9999999 from being floored to 479.
  span.tick =
      static_cast<int32_t>(std::floor(w.tick + (since - w.frames) * tpq * w.exact / (6000.0 * rate) + 1e-6));
  // -1 tells framesToTempoChange that no later change was found.
  span.nextFrame = next > since ? static_cast<double>(transport_.knownFrame) + next : -1.0;
  return true;
}

bool DxInstrumentFilter::spanAt(int64_t frame, TempoSpan& span) {
  if (!converter_) return walkFromKnownFrame(frame, span);
  // The host's tick for the frame, moved to the last tick whose frame is not after it.
  int64_t t = 0, at = 0;
  if (!convert(frame, dxhost::Frames, dxhost::Ticks, t) || !convert(t, dxhost::Ticks, dxhost::Frames, at))
    return walkFromKnownFrame(frame, span);
  // With tick 4 at frame 83 and tick 5 at frame 104, a host that rounds frame 101 to tick 5 is
  // moved back to 4. A failed conversion ends the loop with t and at still belonging together.
  for (int i = 0; i < 2 && at > frame && convert(t - 1, dxhost::Ticks, dxhost::Frames, at); ++i) --t;
  int64_t next = 0;
  for (int i = 0; i < 2 && convert(t + 1, dxhost::Ticks, dxhost::Frames, next) && next <= frame; ++i) {
    ++t;
    at = next;
  }
  LONG index = 0, start = 0, tempo = 0;
  if (FAILED(timeBase_->tempoIndexAt(static_cast<LONG>(t), &index)) || timeBase_->tempoEntry(index, &start, &tempo) != 0 ||
      tempo <= 0)
    return false;
  // A tick holds one tempo: its frames on from the host's frame for it.
  span.ticks = span.tick = static_cast<int32_t>(t);
  span.frame = static_cast<double>(at);
  span.tempo = exactTempo(index);
  if (span.tempo <= 0.0) return false;
  span.nextFrame = -1.0;
  if (timeBase_->tempoEntry(index + 1, &start, &tempo) == 0 && start > t && tempo > 0 &&
      convert(start, dxhost::Ticks, dxhost::Frames, next))
    span.nextFrame = static_cast<double>(next);
  return true;
}

// Gives quarters and tick for a frame. True means that they come from a tempo span; false leaves
// the host's whole tick, with quarters derived from it, or 0 when a quarter has no known length.
bool DxInstrumentFilter::positionAt(int64_t frame, double& quarters, int32_t& tick) {
  CAutoLock lock(&lock_);
  quarters = 0.0;
  tick = 0;
  if (!timeBase_ || ticksPerQuarter_ <= 0.0 || waveFormat_.nSamplesPerSec == 0) {
    tick = framesToTicks(frame);  // a time base without a quarter's ticks has no quarters
    return false;
  }
  TempoSpan span;
  // A span at tick 3840 with 960 ticks per quarter gives 4 quarters; 12000 frames further at 120
  // BPM and 48000 Hz add 0.5, so the position is 4.5.
  if (spanAt(frame, span)) {
    // Whole frames at one tempo from a whole tick: a bar line on a frame comes out exact.
    quarters = span.ticks / ticksPerQuarter_ +
               (static_cast<double>(frame) - span.frame) * span.tempo / (6000.0 * waveFormat_.nSamplesPerSec);
    tick = span.tick;
    return true;
  }
  tick = framesToTicks(frame);  // the host's tick alone
  quarters = tick / ticksPerQuarter_;
  return false;
}

// Shortens a call so that a tempo change falls on its end. Without a known change inside the call,
// all the frames are returned.
int32_t DxInstrumentFilter::framesToTempoChange(int32_t frames) {
  CAutoLock lock(&lock_);
  TempoSpan span;
  if (!transport_.playing || !timeBase_ || ticksPerQuarter_ <= 0.0 || waveFormat_.nSamplesPerSec == 0 ||
      !spanAt(transport_.position, span) || span.nextFrame < 0.0)
    return frames;
  // Rounded up to the first whole frame not before the change: from position 900, a change at
  // 1000.3 gives 101 frames. A change right at the position gives 0, which does not shorten the
  // call.
  const double ahead = std::ceil(span.nextFrame - static_cast<double>(transport_.position));
  return ahead > 0.0 && ahead < frames ? static_cast<int32_t>(ahead) : frames;
}

bool DxInstrumentFilter::getTimeInfo(KzoTimeInfo& info, int32_t flags) {
  CAutoLock lock(&lock_);
  DxPluginFilter::getTimeInfo(info, flags);
  const int32_t musical = kzo::time::QuarterValid | kzo::time::TempoValid | kzo::time::MeterValid | kzo::time::BarValid;
  if (!(flags & musical)) return true;
  double quarters = 0.0;
  int32_t ticks = 0;
  // Tempo, meter and bar below all use this one tick, so they describe the same moment as the
  // quarters.
  const bool exact = positionAt(transport_.position, quarters, ticks);
  if (flags & kzo::time::QuarterValid) {
    info.quarterPosition = quarters;
    info.validFlags |= kzo::time::QuarterValid | (exact ? kzo::time::PositionExact : 0);
  }
  if (flags & kzo::time::TempoValid) {
    const double tempo = tempoAt(ticks);
    if (tempo > 0.0) {
      info.tempoBpm = tempo * 0.01;
      info.validFlags |= kzo::time::TempoValid;
    }
  }
  LONG index = 0, meterStart = 0;
  if ((flags & (kzo::time::MeterValid | kzo::time::BarValid)) && meter_ && SUCCEEDED(meter_->meterIndexAt(ticks, &index))) {
    LONG numerator = 0, power = 0;
    // The host gives the denominator as a power of two, so 3 means eighths. The limit keeps the
    // shift within 32 bits.
    if (meter_->meterEntry(index, &meterStart, &numerator, &power) == 0 && power >= 0 && power < 31) {
      info.meterNumerator = numerator;
      info.meterDenominator = 1 << power;
      info.validFlags |= kzo::time::MeterValid;
    }
  }
  if ((flags & kzo::time::BarValid) && (info.validFlags & kzo::time::MeterValid)) {
    // Whole bars of the host's meter from the tick where it took effect, counted in ticks.
    const double barLength = static_cast<double>(info.meterNumerator) / info.meterDenominator * 4.0;
    // Both counts are scaled by the denominator to stay whole numbers. In 6/8 with 960 ticks per
    // quarter, perBar is 23040; tick 7000 from a meter at tick 0 gives 56000, so 2 full bars, and
    // the bar starts at quarter 6.
    const int64_t perBar = 4LL * info.meterNumerator * static_cast<int64_t>(ticksPerQuarter_);  // x the denominator
    const int64_t into = (static_cast<int64_t>(ticks) - meterStart) * info.meterDenominator;
    if (perBar > 0) {
      // Plain division rounds toward zero, so ticks before the meter's start need the other
      // branch: an into of -1 belongs to bar -1, not bar 0.
      const int64_t bars = into >= 0 ? into / perBar : -((-into + perBar - 1) / perBar);
      info.barStartQuarters = meterStart / ticksPerQuarter_ + static_cast<double>(bars) * barLength;
    } else {
      // A meter without a length has no bars, so the bar starts at the position itself.
      info.barStartQuarters = quarters;
    }
    info.validFlags |= kzo::time::BarValid;
  }
  return true;
}

bool DxInstrumentFilter::sendEventsToHost(KzoEventList* events) {
  CAutoLock lock(&lock_);
  if (!outputQueue_ || !events) return false;
  for (int32_t i = 0; i < events->eventCount; ++i) {
    const KzoMidiEvent* e = events->events[i];
    // Entries that are null or no plain MIDI message are passed over; the record has room for the
    // three message bytes alone.
    if (!e || e->eventKind != kzo::kMidiEventKind) continue;
    DxHostOutputEvent record = {};
    // The host's tick for the event's frame on its own timeline: the call's position (past
    // any loop's wrap) plus the event's frames. Like the host's notes, not moved by the latency.
    record.ticks = framesToTicks(transport_.position + e->frameOffset);
    record.kind = dxhost::Short;
    std::memcpy(record.message, e->midiBytes, 3);
    // A refused event ends the sending, and the events after it are not offered.
    if (outputQueue_->addEvent(static_cast<IDxOutputQueueHolder*>(this), &record) < 0) break;
  }
  return false;
}

// Instrument names: channel 0 answers for the filter.
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getBankNumbers(LONG** banks, LONG* count) {
  // Entry 0 needs no check: at least one channel is made, and create returns no filter whose
  // constructor could not make it.
  return nameChannels_[0]->getBankNumbers(banks, count);
}
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::isDrum(LONG bank, LONG patch) { return nameChannels_[0]->isDrum(bank, patch); }
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::hasNoteNames(LONG bank, LONG patch) {
  return nameChannels_[0]->hasNoteNames(bank, patch);
}
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getPatchNames(LONG bank, IDxNameList** list) {
  return nameChannels_[0]->getPatchNames(bank, list);
}
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getNoteNames(LONG bank, LONG patch, IDxNameList** list) {
  return nameChannels_[0]->getNoteNames(bank, patch, list);
}
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getControllerNames(IDxNameList** list) {
  return nameChannels_[0]->getControllerNames(list);
}
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getRpnNames(IDxNameList** list) { return nameChannels_[0]->getRpnNames(list); }
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getNrpnNames(IDxNameList** list) {
  return nameChannels_[0]->getNrpnNames(list);
}
// The valid indices depend on the plug-in: 0 to 15 when it names programs on every channel, else
// just 0. The caller owns the returned reference.
HRESULT STDMETHODCALLTYPE DxInstrumentFilter::getChannel(LONG index, IDxInstrument** channel) {
  if (!channel) return E_POINTER;
  if (index < 0 || index >= instrumentChannels_) return E_INVALIDARG;
  *channel = nameChannels_[index];
  (*channel)->AddRef();
  return S_OK;
}

const AMOVIESETUP_FILTER* DxInstrumentFilter::GetSetupData() { return &kSetupFilter; }

void dxUseClassTable() { setFactoryTemplates(kTemplates, static_cast<int>(sizeof(kTemplates) / sizeof(kTemplates[0]))); }

HRESULT dxGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  // The table is set before each lookup, so the caller needs no set-up call first.
  dxUseClassTable();
  return getClassObject(clsid, iid, out);
}

HRESULT dxCanUnloadNow() { return canUnloadNow(); }

/*
 * Keeps a tempo map and a meter map in tick order and answers a DirectX instrument's timing
 * questions from them. The setters edit the maps; the interface methods check pointers and
 * indexes, then round the double results of ticksToMilliseconds and millisecondsToTicks, which
 * convert also uses. What the instrument reports back through addEvent and notify is appended to
 * public vectors for the caller to read. HostEventCollection works the other way: it is filled
 * with records from the helper functions at the end and then read by index.
 */
#include "tools/dxihost/HostContext.h"

#include <cmath>
#include <cstring>

namespace {

// The last entry that starts at or before the tick (the first one before them all).
template <class Entry>
LONG entryIndexAt(const std::vector<Entry>& entries, LONG ticks) {
  // Zero also stands when no entry matches, so the result is a valid index as long as the map
  // holds an entry.
  LONG found = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].tick <= ticks) found = static_cast<LONG>(i);
  return found;
}

}  // namespace

// Both maps start with an entry at tick 0, which the calls to front() in the conversions depend
// on. The two markers only store the pointer here and call through it later.
HostContext::HostContext() : tempos_{{0, 120.0}}, meters_{{0, 4, 2}}, offline_(this), further_(this) {}

void HostContext::setTempo(int32_t tick, double bpm) {
  // Stops at the first entry at or after the tick, so an equal tick is overwritten and another is
  // inserted in order. With entries at 0 and 1920, tick 960 goes between them. The conversions
  // need this order and divide by bpm.
  auto it = tempos_.begin();
  while (it != tempos_.end() && it->tick < tick) ++it;
  if (it != tempos_.end() && it->tick == tick)
    it->bpm = bpm;
  else
    tempos_.insert(it, {tick, bpm});
}

void HostContext::setMeter(int32_t tick, int32_t numerator, int32_t denominatorPower) {
  auto it = meters_.begin();
  while (it != meters_.end() && it->tick < tick) ++it;
  if (it != meters_.end() && it->tick == tick)
    *it = {tick, numerator, denominatorPower};
  else
    meters_.insert(it, {tick, numerator, denominatorPower});
}

void HostContext::clearMaps() {
  tempos_ = {{0, 120.0}};
  meters_ = {{0, 4, 2}};
}

// Sums the time of each tempo stretch up to the tick. With 960 ticks per quarter, 120 BPM from 0
// and 60 BPM from 960, tick 1920 gives 960 * 62.5 / 120 + 960 * 62.5 / 60 = 500 + 1000 = 1500 ms.
double HostContext::ticksToMilliseconds(double ticks) const {
  const double perTick = 60000.0 / ticksPerQuarterNote;
  // Millisecond 0 lies at the first entry; earlier ticks extend its tempo backwards and come out
  // negative.
  if (ticks <= tempos_.front().tick) return (ticks - tempos_.front().tick) * perTick / tempos_.front().bpm;
  double ms = 0.0;
  for (size_t i = 0; i < tempos_.size(); ++i) {
    const double start = tempos_[i].tick;
    // The last tempo has no end of its own, so its stretch runs to the requested tick.
    const double end = i + 1 < tempos_.size() ? tempos_[i + 1].tick : ticks;
    if (ticks <= start) break;
    ms += (std::fmin(ticks, end) - start) * perTick / tempos_[i].bpm;
  }
  return ms;
}

// The inverse walk: uses up the milliseconds stretch by stretch. In the same example 1500 ms loses
// 500 in the first stretch, and the remaining 1000 at 0.96 ticks per millisecond lead to 960 + 960
// = 1920.
double HostContext::millisecondsToTicks(double ms) const {
  const double perTick = 60000.0 / ticksPerQuarterNote;
  if (ms <= 0.0) return tempos_.front().tick + ms * tempos_.front().bpm / perTick;
  double left = ms;
  for (size_t i = 0; i < tempos_.size(); ++i) {
    const double rate = tempos_[i].bpm / perTick;  // ticks per millisecond
    if (i + 1 == tempos_.size()) return tempos_[i].tick + left * rate;
    const double span = (tempos_[i + 1].tick - tempos_[i].tick) / rate;
    if (left <= span) return tempos_[i].tick + left * rate;
    left -= span;
  }
  // Not reached while the map has an entry, because the last one returns inside the loop.
  return 0.0;
}

HRESULT STDMETHODCALLTYPE HostContext::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered whatever the options say, and with the same pointer each time, since COM
  // compares objects by it. The markers forward their queries here and so share that identity and
  // the reference count.
  if (IsEqualIID(iid, IID_IUnknown))
    *out = static_cast<IDxTimeBase*>(this);
  else if (IsEqualIID(iid, IID_IDxTimeBase) && options.timeBase)
    *out = static_cast<IDxTimeBase*>(this);
  else if (IsEqualIID(iid, IID_IDxMeter) && options.meter)
    *out = static_cast<IDxMeter*>(this);
  else if (IsEqualIID(iid, IID_IDxSampleTimeConverter) && options.converter)
    *out = static_cast<IDxSampleTimeConverter*>(this);
  else if (IsEqualIID(iid, IID_IDxOutputEventQueue) && options.outputQueue)
    *out = static_cast<IDxOutputEventQueue*>(this);
  else if (IsEqualIID(iid, IID_IDxPinChangeSink) && options.pinChangeSink)
    *out = static_cast<IDxPinChangeSink*>(this);
  else if (IsEqualIID(iid, IID_IDxOfflineIndicator) && options.offline)
    *out = &offline_;
  else if (IsEqualIID(iid, IID_IDxHostFurther) && options.further)
    *out = &further_;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Rounds to whole milliseconds, so a round trip can shift: at the defaults tick 1 is 0.52 ms and
// becomes 1, and 1 ms is 1.92 ticks and becomes 2.
HRESULT STDMETHODCALLTYPE HostContext::ticksToMs(LONG ticks, LONG* ms) {
  if (!ms) return E_POINTER;
  *ms = static_cast<LONG>(std::lround(ticksToMilliseconds(ticks)));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::msToTicks(LONG ms, LONG* ticks) {
  if (!ticks) return E_POINTER;
  *ticks = static_cast<LONG>(std::lround(millisecondsToTicks(ms)));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::ticksPerQuarter(LONG* ticks) {
  if (!ticks) return E_POINTER;
  *ticks = ticksPerQuarterNote;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::tempoIndexAt(LONG ticks, LONG* index) {
  if (!index) return E_POINTER;
  *index = entryIndexAt(tempos_, ticks);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::tempoCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(tempos_.size());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::tempoEntry(LONG index, LONG* startTicks, LONG* tempo) {
  if (index < 0 || static_cast<size_t>(index) >= tempos_.size()) return E_INVALIDARG;
  if (startTicks) *startTicks = tempos_[index].tick;
  // Tempo is passed in hundredths of a BPM: 120.0 becomes 12000. Null out pointers are skipped, so
  // a caller can ask for one value alone.
  if (tempo) *tempo = static_cast<LONG>(std::lround(tempos_[index].bpm * 100.0));
  return S_OK;
}

// Multiplies before dividing to keep precision. At 960 ticks per quarter, 4/4 (power 2) gives 4 *
// 960 * 4 / 4 = 3840 and 6/8 (power 3) gives 2880.
int32_t HostContext::ticksPerBarOf(const Meter& meter) const {
  return meter.numerator * ticksPerQuarterNote * 4 / (1 << meter.denominatorPower);
}

HRESULT STDMETHODCALLTYPE HostContext::meterCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(meters_.size());
  return S_OK;
}

// Counts the bars before the tick, from zero. Ticks before the first meter give 0.
HRESULT STDMETHODCALLTYPE HostContext::barAt(LONG ticks, LONG* bar) {
  if (!bar) return E_POINTER;
  LONG bars = 0;
  for (size_t i = 0; i < meters_.size(); ++i) {
    const int32_t end = i + 1 < meters_.size() ? meters_[i + 1].tick : ticks;
    const int32_t span = (ticks < end ? ticks : end) - meters_[i].tick;
    if (span <= 0) break;
    const int32_t perBar = ticksPerBarOf(meters_[i]);
    // A meter change inside a bar ends that bar, so a finished stretch rounds up while the current
    // one rounds down. With 4/4 from 0 and 3/4 from 5000, tick 4999 is in bar 1, tick 5000 in bar
    // 2 and tick 8000 in bar 3.
    bars += (i + 1 < meters_.size() && ticks >= end) ? (span + perBar - 1) / perBar : span / perBar;
  }
  *bar = bars;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::meterIndexAt(LONG ticks, LONG* index) {
  if (!index) return E_POINTER;
  *index = entryIndexAt(meters_, ticks);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::ticksPerBar(LONG index, LONG* ticks) {
  if (!ticks) return E_POINTER;
  if (index < 0 || static_cast<size_t>(index) >= meters_.size()) return E_INVALIDARG;
  *ticks = ticksPerBarOf(meters_[index]);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::meterEntry(LONG index, LONG* startTicks, LONG* numerator, LONG* denominatorPower) {
  if (index < 0 || static_cast<size_t>(index) >= meters_.size()) return E_INVALIDARG;
  if (startTicks) *startTicks = meters_[index].tick;
  if (numerator) *numerator = meters_[index].numerator;
  if (denominatorPower) *denominatorPower = meters_[index].denominatorPower;
  return S_OK;
}

// Converts in place by way of milliseconds: at the defaults 960 ticks are 500 ms and become 22050
// frames. The format is changed last, so a failed call leaves the record untouched.
HRESULT STDMETHODCALLTYPE HostContext::convert(DxSampleTime* time, LONG targetFormat) {
  if (!time) return E_POINTER;
  if (targetFormat != dxhost::Frames && targetFormat != dxhost::Ticks) return E_INVALIDARG;
  if (time->format == targetFormat) return S_OK;
  if (time->format == dxhost::Ticks) {
    time->value = std::llround(ticksToMilliseconds(static_cast<double>(time->value)) * sampleRate / 1000.0);
  } else if (time->format == dxhost::Frames) {
    time->value = std::llround(millisecondsToTicks(static_cast<double>(time->value) * 1000.0 / sampleRate));
  } else {
    return E_INVALIDARG;
  }
  time->format = targetFormat;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::addEvent(IDxOutputQueueHolder* sender, const DxHostOutputEvent* event) {
  if (!event) return E_POINTER;
  // A failing answer set by the caller comes back without the event being recorded. The sender of
  // a recorded event is kept as a bare pointer, with no reference taken.
  if (FAILED(outputQueueAnswer)) return outputQueueAnswer;
  sent.push_back({sender, *event});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostContext::notify(LONG phase, IBaseFilter* filter, LONG outputPins) {
  pinChanges.push_back({phase, filter, outputPins});
  return S_OK;
}

// Adding can move the stored records, so pointers from an earlier getEvent must not be used
// afterwards.
void HostEventCollection::addSequenced(const DxHostSequencedEvent& event) { sequenced_.push_back(event); }
void HostEventCollection::addLive(const DxHostLiveEvent& event) { live_.push_back(event); }

HRESULT STDMETHODCALLTYPE HostEventCollection::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDxEventCollection)) {
    *out = this;
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE HostEventCollection::getCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(sequenced_.size() + live_.size());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEventCollection::getEvent(LONG index, const void** record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  // Checked before the range, so a simulated failure wins over E_INVALIDARG for an index past the
  // end.
  if (index < 0 || (failFrom >= 0 && index >= failFrom)) return E_FAIL;
  if (static_cast<size_t>(index) < sequenced_.size()) {
    *record = &sequenced_[static_cast<size_t>(index)];
    return S_OK;
  }
  // Live events follow the sequenced ones: with two sequenced and one live, index 2 is live event
  // 0 and index 3 is out of range.
  const size_t live = static_cast<size_t>(index) - sequenced_.size();
  if (live >= live_.size()) return E_INVALIDARG;
  *record = &live_[live];
  return S_OK;
}

DxHostSequencedEvent hostNote(int32_t tick, uint8_t channel, uint8_t key, uint8_t velocity, int32_t duration) {
  DxHostSequencedEvent e = hostEvent(tick, channel, dxhost::Note, key, velocity);
  e.duration = duration;
  return e;
}

DxHostSequencedEvent hostEvent(int32_t tick, uint8_t channel, int32_t kind, uint8_t data1, uint8_t data2) {
  DxHostSequencedEvent e;
  // Fields without a parameter stay zero, such as the duration that hostNote fills in afterwards.
  std::memset(&e, 0, sizeof(e));
  e.ticks = tick;
  e.channel = channel;
  e.kind = kind;
  e.data[0] = data1;
  e.data[1] = data2;
  return e;
}

DxHostSequencedEvent hostPitchBend(int32_t tick, uint8_t channel, int16_t bend) {
  DxHostSequencedEvent e = hostEvent(tick, channel, dxhost::PitchBend, 0, 0);
  // The bend takes the first two data bytes in the machine's byte order; on a little-endian one
  // 0x1234 is stored as 34 12.
  std::memcpy(e.data, &bend, sizeof(bend));
  return e;
}

DxHostLiveEvent hostLive(int32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
  DxHostLiveEvent e;
  e.ticks = tick;
  e.message[0] = status;
  e.message[1] = data1;
  e.message[2] = data2;
  return e;
}

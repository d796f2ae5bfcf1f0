/*
 * Exposes the plug-in's parameters through the DirectX media parameter interfaces and plays
 * automation envelopes into them. The host's segments go into one DxParamEnvelope per parameter;
 * splitPoints lists the frames in a block where values may change, and applyAt evaluates the
 * envelopes at a frame and sends on what differs from cached_. Direct edits go through setValue,
 * which makes a static value that holds until a segment takes over. Each envelope guards its state
 * with its own lock, while cached_ holds atomics. setBlockCapacity must succeed before splitPoints
 * can return points.
 */
#include "dxi/DxParamAutomation.h"

#include "dxi/DxInterfaces.h"
#include "plugin/KzoEffectBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

static_assert(std::atomic<float>::is_always_lock_free, "parameter values pass between threads without a lock");

namespace {

constexpr double kPi = 3.14159265358979323846;
// As an index, this addresses every envelope at once in AddEnvelope and FlushEnvelope.
constexpr DWORD kAllParameters = 0xFFFFFFFF;

// Adapts the host object to the small interface the automation code uses, so that the code below
// needs no knowledge of the plug-in class. It keeps a plain pointer and doesn't own the host,
// which must outlive it.
class HostParamPlugin : public DxParamPlugin {
 public:
  explicit HostParamPlugin(DxPluginHost* host) : host_(host) {}
  int32_t parameterCount() override { return host_->record()->parameterCount; }
  float value(int32_t index) override {
    // This is the result if the guarded call doesn't assign one.
    float v = 0.0f;
    DxPluginHost::guarded([&] { v = host_->plugin()->getParameterValue(index); });
    return v;
  }
  void setValue(int32_t index, float value) override {
    DxPluginHost::guarded([&] { host_->plugin()->setParameterValue(index, value); });
  }
  std::string name(int32_t index) override {
    // The zeroed extra byte ends the text even when the plug-in fills kParamTextSize characters.
    char text[kzo::kParamTextSize + 1] = {};
    DxPluginHost::guarded([&] { host_->plugin()->getParameterTitle(index, text); });
    return text;
  }
  std::string label(int32_t index) override {
    char text[kzo::kParamTextSize + 1] = {};
    DxPluginHost::guarded([&] { host_->plugin()->getParameterUnit(index, text); });
    return text;
  }

 private:
  DxPluginHost* host_;
};

// Widens byte by byte without a code page. The cast to unsigned char keeps byte 0xE9 at 0x00E9
// instead of sign-extending it to 0xFFE9. The target needs room for limit + 1 characters.
void copyWide(WCHAR* to, const std::string& from, size_t limit) {
  size_t n = 0;
  for (; n < from.size() && n < limit; ++n) to[n] = static_cast<unsigned char>(from[n]);
  to[n] = 0;
}

// Compares the bytes, so segments that share times and values but differ in curve count as
// different.
bool sameSegment(const MP_ENVELOPE_SEGMENT& a, const MP_ENVELOPE_SEGMENT& b) {
  return std::memcmp(&a, &b, sizeof(MP_ENVELOPE_SEGMENT)) == 0;
}

}  // namespace

std::unique_ptr<DxParamPlugin> dxParamPluginOf(DxPluginHost* host) {
  // Gives null when memory runs out; the DxParamAutomation constructor takes that as a plug-in
  // with no parameters.
  return std::unique_ptr<DxParamPlugin>(new (std::nothrow) HostParamPlugin(host));
}

// x is the position within the segment, from 0 to 1. For a segment from 0 to 1 at x = 0.25, linear
// gives 0.25, square 0.0625, inverse square 1 - 0.5625 = 0.4375, and the sine curve about 0.146.
// Curve values not listed are treated as sine.
float dxCurveValue(const MP_ENVELOPE_SEGMENT& s, double x) {
  const double ys = s.valStart, ye = s.valEnd, dv = ye - ys;
  switch (s.iCurve) {
    case MP_CURVE_JUMP:
      return s.valStart;
    case MP_CURVE_LINEAR:
      return static_cast<float>(ys + x * dv);
    case MP_CURVE_SQUARE:
      return static_cast<float>(ys + x * x * dv);
    case MP_CURVE_INVSQUARE:
      return static_cast<float>(ye - (x - 1.0) * (x - 1.0) * dv);
    default:
      return static_cast<float>(ys + dv * (1.0 + std::sin((x - 0.5) * kPi)) / 2.0);
  }
}

HRESULT DxParamEnvelope::add(const MP_ENVELOPE_SEGMENT* segments, size_t count) {
  CAutoLock lock(&lock_);
  try {
    segments_.insert(segments_.end(), segments, segments + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // evaluate searches by start time and needs this order. Being stable, the sort keeps segments
  // with equal starts in order of arrival, so the one added last wins there.
  std::stable_sort(
      segments_.begin(), segments_.end(),
      [](const MP_ENVELOPE_SEGMENT& a, const MP_ENVELOPE_SEGMENT& b) { return a.rtStart < b.rtStart; });
  // Removes identical neighbours only, such as a segment the host sends twice in a row.
  segments_.erase(std::unique(segments_.begin(), segments_.end(), sameSegment), segments_.end());
  return S_OK;
}

// Removes whole segments that overlap the range and doesn't trim them. Flushing 100 to 200 drops a
// segment of 150 to 300 but keeps 50 to 100 and 200 to 300, which only touch it.
HRESULT DxParamEnvelope::flush(REFERENCE_TIME start, REFERENCE_TIME end) {
  CAutoLock lock(&lock_);
  segments_.erase(
      std::remove_if(segments_.begin(), segments_.end(),
                     [&](const MP_ENVELOPE_SEGMENT& s) { return !(s.rtEnd <= start || s.rtStart >= end); }),
      segments_.end());
  // With no segments left, the last envelope value is frozen as the static one so the parameter
  // doesn't jump. During a capture the static value belongs to the user's edit and stays as it is.
  if (segments_.empty() && !static_ && !capturing_) {
    static_ = true;
    staticValue_ = current_;
  }
  return S_OK;
}

// Moves current_ to its value at time t. started becomes true only when a segment takes over from
// a static value, which tells applyAt to send the value even if it looks unchanged.
HRESULT DxParamEnvelope::evaluate(REFERENCE_TIME t, bool& started) {
  CAutoLock lock(&lock_);
  started = false;
  if (segments_.empty()) return S_OK;
  auto after =
      std::upper_bound(segments_.begin(), segments_.end(), t,
                       [](REFERENCE_TIME time, const MP_ENVELOPE_SEGMENT& s) { return time < s.rtStart; });
  // Before the first segment nothing applies, and the value stays as it was.
  if (after == segments_.begin()) return S_OK;
  // The last segment that starts at or before t.
  auto found = after - 1;
  const MP_ENVELOPE_SEGMENT& s = *found;
  if (t <= s.rtEnd) {
    started = static_;
    static_ = false;
    const double length = static_cast<double>(s.rtEnd - s.rtStart) * 1e-7;
    // Times are in units of 100 ns: a segment from 0 to 10,000,000 at t = 2,500,000 gives x =
    // 0.25. A segment of zero length uses x = 0 to avoid dividing by zero.
    const double x = length > 0.0 ? static_cast<double>(t - s.rtStart) * 1e-7 / length : 0.0;
    current_ = dxCurveValue(s, x);
  } else {
    // Past the segment's end its final value is held. static_ isn't cleared here, so an edit made
    // after the segment stays in force until another one is reached.
    current_ = s.valEnd;
  }
  // Earlier segments are dropped as time advances, but the found one stays so its end value can
  // still be read. Going back in time doesn't bring them back.
  segments_.erase(segments_.begin(), found);
  return S_OK;
}

// The segments are kept: unless a capture is on, the next evaluate that falls inside one replaces
// this value.
void DxParamEnvelope::setStatic(float value) {
  CAutoLock lock(&lock_);
  static_ = true;
  current_ = staticValue_ = value;
}

void DxParamEnvelope::setCapturing(bool on) {
  CAutoLock lock(&lock_);
  capturing_ = on;
}

bool DxParamEnvelope::capturing() {
  CAutoLock lock(&lock_);
  return capturing_;
}

float DxParamEnvelope::valueInForce() {
  CAutoLock lock(&lock_);
  // During a capture evaluate still advances current_, but the user's value wins until the capture
  // ends.
  return static_ || capturing_ ? staticValue_ : current_;
}

bool DxParamEnvelope::hasSegments() {
  CAutoLock lock(&lock_);
  return !segments_.empty();
}

// marks must have to - from entries; marks[0] stands for frame from. At 48000 Hz a time of
// 5,000,000 is frame 24000, which sets marks[192] when from is 23808. Boundaries outside the range
// are skipped.
void DxParamEnvelope::boundaries(int64_t from, int64_t to, double rate, uint8_t* marks) {
  CAutoLock lock(&lock_);
  for (const MP_ENVELOPE_SEGMENT& s : segments_)
    for (REFERENCE_TIME time : {s.rtStart, s.rtEnd}) {
      const int64_t frame = std::llround(static_cast<double>(time) * rate * 1e-7);
      if (frame >= from && frame < to) marks[frame - from] = 1;
    }
}

DxParamAutomation::DxParamAutomation(IUnknown* owner, std::unique_ptr<DxParamPlugin> plugin)
    : owner_(owner), plugin_(std::move(plugin)) {
  // A missing plug-in or a negative count becomes 0, and the index checks then refuse single
  // parameters.
  count_ = plugin_ ? std::max<int32_t>(plugin_->parameterCount(), 0) : 0;
  if (count_ == 0) return;
  envelopes_.reset(new (std::nothrow) DxParamEnvelope[static_cast<size_t>(count_)]);
  if (!envelopes_) {
    count_ = 0;
    return;
  }
  cached_.reset(new (std::nothrow) std::atomic<float>[static_cast<size_t>(count_)]);
  if (!cached_) {
    // count_ must match both arrays, so a failure here gives up the envelopes as well.
    envelopes_.reset();
    count_ = 0;
    return;
  }
  info_.resize(static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i) {
    const float value = plugin_->value(i);
    MP_PARAMINFO& info = info_[static_cast<size_t>(i)];
    info = MP_PARAMINFO{};
    info.mpType = MPT_FLOAT;
    info.mopCaps = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE |
                   MP_CAPS_CURVE_INVSQUARE | MP_CAPS_CURVE_SINE;
    info.mpdMinValue = 0.0f;
    info.mpdMaxValue = 1.0f;
    // The neutral value is the one the plug-in holds at construction; later edits don't change it.
    info.mpdNeutralValue = value;
    copyWide(info.szUnitText, plugin_->label(i), 31);
    char label[64];
    // The first parameter, if named Gain, becomes "(001)Gain". The text is cut to 63 characters
    // here and to 31 below, which leaves a terminator in the 32-character field.
    std::snprintf(label, sizeof(label), "(%03d)%s", static_cast<int>(i + 1), plugin_->name(i).c_str());
    copyWide(info.szLabel, label, 31);
    // Envelope and cache start at the plug-in's own value, so the first applyAt sends nothing
    // unless a segment applies.
    envelopes_[i].setStatic(value);
    cached_[i].store(value, std::memory_order_release);
  }
}

DxParamAutomation::~DxParamAutomation() {
  if (hostCallback_) hostCallback_->Release();
}

// Looks only at the four interfaces of this object, whereas QueryInterface passes every request to
// owner_. Each cast matters, since every base has its own vtable pointer.
HRESULT DxParamAutomation::ownInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IMediaParams))
    *out = static_cast<IMediaParams*>(this);
  else if (IsEqualIID(iid, IID_IMediaParamInfo))
    *out = static_cast<IMediaParamInfo*>(this);
  else if (IsEqualIID(iid, IID_IMediaParamsSetUICallback))
    *out = static_cast<IMediaParamsSetUICallback*>(this);
  else if (IsEqualIID(iid, IID_IMediaParamsUICallback))
    *out = static_cast<IMediaParamsUICallback*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The filter's identity, so that every interface leads back to one IUnknown.
HRESULT STDMETHODCALLTYPE DxParamAutomation::QueryInterface(REFIID iid, void** out) {
  return owner_->QueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetParam(DWORD index, MP_DATA* value) {
  if (index >= static_cast<DWORD>(count_)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  // What the plug-in holds, as its Kzo hosts read it: the engine moves values by itself
  // (a running style player), and the envelopes' values reach it at their points.
  *value = plugin_->value(static_cast<int32_t>(index));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::SetParam(DWORD index, MP_DATA value) {
  return setValue(index, value, true);
}

// Common path for edits from the host and from the plug-in; apply is false when the plug-in
// already has the value. Updating cached_ keeps applyAt from sending the same value again.
HRESULT DxParamAutomation::setValue(DWORD index, MP_DATA value, bool apply) {
  if (index >= static_cast<DWORD>(count_)) return E_INVALIDARG;
  if (apply) plugin_->setValue(static_cast<int32_t>(index), value);
  cached_[index].store(value, std::memory_order_release);
  envelopes_[index].setStatic(value);
  // Counted after the value is stored, so a thread that sees the new count with an acquire load
  // also sees the value in cached_.
  edits_.fetch_add(1, std::memory_order_acq_rel);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::AddEnvelope(DWORD index, DWORD count,
                                                         MP_ENVELOPE_SEGMENT* segments) {
  if (!validOrAll(index)) return E_INVALIDARG;
  if (count == 0) return S_OK;
  // The byte size is a 32-bit count of bytes; one that overflows is refused.
  if (count > 0xFFFFFFFFu / sizeof(MP_ENVELOPE_SEGMENT)) return E_INVALIDARG;
  if (!segments || IsBadReadPtr(segments, count * sizeof(MP_ENVELOPE_SEGMENT))) return E_POINTER;
  if (index != kAllParameters) return envelopes_[index].add(segments, count);
  // One envelope's failure doesn't stop the others; the first error is returned, and envelopes
  // that succeeded keep their segments.
  HRESULT first = S_OK;
  for (int32_t i = 0; i < count_; ++i) {
    HRESULT result = envelopes_[i].add(segments, count);
    if (FAILED(result) && SUCCEEDED(first)) first = result;
  }
  return first;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::FlushEnvelope(DWORD index, REFERENCE_TIME start,
                                                           REFERENCE_TIME end) {
  // An empty range with start equal to end is accepted.
  if (!validOrAll(index) || start > end) return E_INVALIDARG;
  if (index != kAllParameters) return envelopes_[index].flush(start, end);
  for (int32_t i = 0; i < count_; ++i) envelopes_[i].flush(start, end);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::SetTimeFormat(GUID format, MP_TIMEDATA /*data*/) {
  // Reference time is the only format, in agreement with the three format queries below.
  return IsEqualGUID(format, GUID_TIME_REFERENCE) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetParamCount(DWORD* count) {
  if (!count) return E_POINTER;
  *count = static_cast<DWORD>(count_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetParamInfo(DWORD index, MP_PARAMINFO* info) {
  if (index >= static_cast<DWORD>(count_)) return E_INVALIDARG;
  if (!info || IsBadWritePtr(info, sizeof(MP_PARAMINFO))) return E_POINTER;
  *info = info_[index];
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetParamText(DWORD index, WCHAR** text) {
  if (index >= static_cast<DWORD>(count_)) return E_INVALIDARG;
  if (!text) return E_POINTER;
  const std::string name = plugin_->name(static_cast<int32_t>(index));
  const std::string label = plugin_->label(static_cast<int32_t>(index));
  const size_t nameLength = std::min<size_t>(name.size(), 49),
               labelLength = std::min<size_t>(label.size(), 49);
  // The layout is name, zero, unit, zero and a final zero. "Gain" and "dB" take 4 + 1 + 2 + 1 + 1
  // = 9 characters. The caller frees the block with CoTaskMemFree.
  const size_t chars = nameLength + 1 + labelLength + 1 + 1;
  auto* block = static_cast<WCHAR*>(CoTaskMemAlloc(chars * sizeof(WCHAR)));
  if (!block) return E_OUTOFMEMORY;
  copyWide(block, name, 49);
  copyWide(block + nameLength + 1, label, 49);
  block[chars - 1] = 0;
  *text = block;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetNumTimeFormats(DWORD* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetSupportedTimeFormat(DWORD index, GUID* format) {
  if (!format) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  *format = GUID_TIME_REFERENCE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* /*data*/) {
  if (!format) return E_POINTER;
  *format = GUID_TIME_REFERENCE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::SetUICallback(IMediaParamsUICallback* callback) {
  // Taking the new reference first keeps the callback alive when the same one is set again. Null
  // removes the callback.
  if (callback) callback->AddRef();
  if (hostCallback_) hostCallback_->Release();
  hostCallback_ = callback;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::ParamsBeginCapture(DWORD* indexes, DWORD count) {
  for (DWORD i = 0; indexes && i < count; ++i)
    if (indexes[i] < static_cast<DWORD>(count_)) envelopes_[indexes[i]].setCapturing(true);
  // The host gets the original array, including indexes skipped above, and its answer is the
  // result.
  return hostCallback_ ? hostCallback_->ParamsBeginCapture(indexes, count) : S_OK;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::ParamsChanged(DWORD* indexes, DWORD count, MP_DATA* values) {
  return changed(indexes, count, values, true);
}

// Indexes out of range are skipped, but the host is still told with the full arrays. The result is
// the first error from setValue; what the host's callback returns is ignored.
HRESULT DxParamAutomation::changed(DWORD* indexes, DWORD count, MP_DATA* values, bool apply) {
  HRESULT first = S_OK;
  for (DWORD i = 0; indexes && values && i < count; ++i) {
    if (indexes[i] >= static_cast<DWORD>(count_)) continue;
    HRESULT result = setValue(indexes[i], values[i], apply);
    if (FAILED(result) && SUCCEEDED(first)) first = result;
  }
  if (hostCallback_) hostCallback_->ParamsChanged(indexes, count, values);
  return first;
}

HRESULT STDMETHODCALLTYPE DxParamAutomation::ParamsEndCapture(DWORD* indexes, DWORD count) {
  for (DWORD i = 0; indexes && i < count; ++i)
    if (indexes[i] < static_cast<DWORD>(count_)) envelopes_[indexes[i]].setCapturing(false);
  return hostCallback_ ? hostCallback_->ParamsEndCapture(indexes, count) : S_OK;
}

void DxParamAutomation::beginCapture(int32_t index) {
  DWORD e = static_cast<DWORD>(index);
  // Goes through the interface method so that the envelope is marked and the host is notified in
  // one place.
  ParamsBeginCapture(&e, 1);
}

void DxParamAutomation::endCapture(int32_t index) {
  DWORD e = static_cast<DWORD>(index);
  ParamsEndCapture(&e, 1);
}

bool DxParamAutomation::isCapturing(int32_t index) {
  return isValidIndex(index) && envelopes_[index].capturing();
}

void DxParamAutomation::changedByPlugin(int32_t index, float value) {
  DWORD e = static_cast<DWORD>(index);
  changed(&e, 1, &value, false);  // the plug-in already has the value
}

// Allocates for the largest block up front so that splitPoints doesn't have to allocate. The two
// share marks_ and points_ without a lock, so they must not run at the same time.
bool DxParamAutomation::setBlockCapacity(int32_t frames) {
  const size_t n = static_cast<size_t>(std::max(frames, 0));
  try {
    marks_.assign(n, 0);
    points_.clear();
    points_.reserve(n);
  } catch (const std::bad_alloc&) {
    // Empty marks make splitPoints return no points.
    marks_.clear();
    return false;
  }
  return true;
}

// Returns ascending frames in [from, to), cut to the block capacity. The reference is to a member
// that the next call overwrites.
const std::vector<int64_t>& DxParamAutomation::splitPoints(int64_t from, int64_t to) {
  points_.clear();
  bool any = false;
  for (int32_t i = 0; i < count_ && !any; ++i) any = envelopes_[i].hasSegments();
  to = std::min(to, from + static_cast<int64_t>(marks_.size()));
  if (!any || to <= from) return points_;
  // Equal points collapse into one: applying twice at a frame changes nothing, so a
  // stretch has at most one point per frame and the reserved room always suffices.
  uint8_t* marks = marks_.data();
  const auto step = static_cast<int64_t>(sampleRate_ * controlPeriod_);
  if (step > 0) {
    // Control points lie on multiples of step counted from frame 0, so block size doesn't move
    // them. With a step of 480 and from at 1000, the division gives 960, which is before the
    // block, so the first point is 1440.
    int64_t first = from / step * step;
    if (first < from) first += step;
    for (int64_t p = first; p < to; p += step) marks[p - from] = 1;
  }
  for (int32_t i = 0; i < count_; ++i) envelopes_[i].boundaries(from, to, sampleRate_, marks);
  for (int64_t p = from; p < to; ++p)
    if (marks[p - from]) {
      // Clearing while reading leaves marks_ zeroed for the next call.
      marks[p - from] = 0;
      points_.push_back(p);
    }
  return points_;
}

HRESULT DxParamAutomation::applyAt(int64_t frame) {
  // The inverse of the conversion in boundaries: frame 24000 at 48000 Hz is time 5,000,000.
  const auto t = static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(frame) / (sampleRate_ * 1e-7)));
  for (int32_t i = 0; i < count_; ++i) {
    bool started = false;
    HRESULT result = envelopes_[i].evaluate(t, started);
    if (FAILED(result)) return result;
    const float value = envelopes_[i].valueInForce();
    // A segment's first value always reaches the plug-in: the value last given may no
    // longer be what it plays (an icon reported at its first target's value while its
    // other targets differ).
    if ((started && !envelopes_[i].capturing()) || value != cached_[i].load(std::memory_order_acquire)) {
      cached_[i].store(value, std::memory_order_release);
      plugin_->setValue(i, value);
    }
  }
  return S_OK;
}

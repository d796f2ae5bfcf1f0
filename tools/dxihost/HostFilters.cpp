/*
 * Supplies both ends of a DirectShow graph around a filter: a source that pushes float blocks into
 * it and a sink that records what comes out, with HostGraph holding the filters and their
 * notifications. HostSourceFilter::push takes a buffer from the pin's allocator, fills it and
 * delivers it; HostSinkPin::Receive copies the arriving data into the sink filter. Those records
 * are shared between the streaming calls and the getters, so both take recordLock_. The source pin
 * must be connected before push, since the connection settles the allocator.
 */
#include "tools/dxihost/HostFilters.h"

#include "dxi/DxInterfaces.h"

#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// A sample that offers the host's sample extension.
class ExtendedSample : public CMediaSample, public IDxSampleExtension {
 public:
  using CMediaSample::CMediaSample;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // The base class does not know this interface, so it is picked out here; other ids, and a null
    // out, go on to the base class.
    if (out && IsEqualIID(iid, IID_IDxSampleExtension)) return GetInterface(static_cast<IDxSampleExtension*>(this), out);
    return CMediaSample::QueryInterface(iid, out);
  }
  // Both base classes declare AddRef and Release. Forwarding them keeps one count for the sample,
  // whichever interface the caller holds.
  ULONG STDMETHODCALLTYPE AddRef() override { return CMediaSample::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CMediaSample::Release(); }

  LONG STDMETHODCALLTYPE isFirstUse() override { return firstUse_; }
  HRESULT STDMETHODCALLTYPE setUsed(LONG used) override {
    // The argument is the reverse of the stored flag: a nonzero used makes isFirstUse answer 0.
    firstUse_ = used ? 0 : 1;
    return S_OK;
  }
  void resetForReuse() override {
    CMediaSample::resetForReuse();
    // Without this a recycled sample would keep the flag its last user set and not count as new.
    firstUse_ = 1;
  }

 private:
  LONG firstUse_ = 1;
};

class SourceAllocator : public CMemAllocator {
 public:
  SourceAllocator(bool extension, HRESULT* result) : CMemAllocator(L"source allocator", nullptr, result), extension_(extension) {}
  // Decides which kind of sample the pool is made of. The extended one is allocated without
  // exceptions, so the result is null when memory runs out.
  CMediaSample* makeSample(BYTE* buffer, LONG size) override {
    if (extension_) return new (std::nothrow) ExtendedSample(this, buffer, size);
    return CMemAllocator::makeSample(buffer, size);
  }

 private:
  bool extension_;
};

// {3F2C9A60-...}: our own ids of the host's filters.
const CLSID kSourceClass = {0x3f2c9a60, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};
const CLSID kSinkClass = {0x3f2c9a61, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};

}  // namespace

// Describes interleaved 32-bit float. For 2 channels at 44100 Hz a frame takes 2 * 4 = 8 bytes and
// a second 352800. HostSourcePin offers exactly this type and compares proposals with it.
CMediaType floatAudioType(int channels, int rate) {
  CMediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_IEEE_FLOAT;
  type.formattype = FORMAT_WaveFormatEx;
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = channels * 4;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 32;
  format.nBlockAlign = static_cast<WORD>(channels * 4);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  type.SetFormat(&format, sizeof(format));
  return type;
}

// The smallest accepted block leaves out the trailing cbSize word, so the shorter 16-byte form
// passes too. The format tag decides, not the subtype, and a tag other than plain IEEE float gives
// 0.
int floatAudioChannels(const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || !IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) ||
      type.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) || !type.pbFormat)
    return 0;
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  if (format->wFormatTag != WAVE_FORMAT_IEEE_FLOAT || format->wBitsPerSample != 32) return 0;
  return format->nChannels;
}

HRESULT STDMETHODCALLTYPE HostGraph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFilterGraph))
    return GetInterface(static_cast<IFilterGraph*>(this), out);
  if (IsEqualIID(iid, IID_IMediaEventSink)) return GetInterface(static_cast<IMediaEventSink*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE HostGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  // The filter joins before it is referenced and listed, so one that refuses leaves the graph
  // unchanged.
  HRESULT result = filter->JoinFilterGraph(this, name);
  if (FAILED(result)) return result;
  filter->AddRef();
  filters_.push_back(filter);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostGraph::RemoveFilter(IBaseFilter* filter) {
  for (auto it = filters_.begin(); it != filters_.end(); ++it) {
    if (*it != filter) continue;
    // The filter leaves the graph while the list still holds its reference; Release comes last
    // because it may destroy the filter. Returning at once also avoids using the iterator that
    // erase invalidated.
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    filter->Release();
    return S_OK;
  }
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE HostGraph::EnumFilters(IEnumFilters** /*filters*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE HostGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  for (IBaseFilter* candidate : filters_) {
    FILTER_INFO info{};
    if (FAILED(candidate->QueryFilterInfo(&info))) continue;
    // QueryFilterInfo hands out a referenced graph pointer, which has to be given back for each
    // filter looked at, match or not.
    if (info.pGraph) info.pGraph->Release();
    if (std::wcscmp(info.achName, name) == 0) {
      *filter = candidate;
      // The caller receives a reference of its own and must release it.
      candidate->AddRef();
      return S_OK;
    }
  }
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE HostGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (!out || !in) return E_POINTER;
  // Connects the two pins as they are, with no filter put in between; a null type leaves the
  // choice of format to them.
  return out->Connect(in, type);
}

HRESULT STDMETHODCALLTYPE HostGraph::Reconnect(IPin* /*pin*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE HostGraph::Disconnect(IPin* pin) { return pin ? pin->Disconnect() : E_POINTER; }

HRESULT STDMETHODCALLTYPE HostGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  events_.push_back({code, param1, param2});
  return S_OK;
}

int HostGraph::countEvents(long code) const {
  int n = 0;
  for (const GraphEvent& e : events_) n += e.code == code ? 1 : 0;
  return n;
}

HostSourcePin::HostSourcePin(HostSourceFilter* filter, CCritSec* lock, HRESULT* result)
    : CBaseOutputPin(L"HostSourcePin", filter, lock, result, L"Out"), source_(filter) {}

HRESULT HostSourcePin::CheckMediaType(const CMediaType* type) {
  // Only the source's own channel count and rate will do. S_FALSE means refused although SUCCEEDED
  // accepts it, so the result has to be compared with S_OK.
  return *type == floatAudioType(source_->channels(), source_->rate()) ? S_OK : S_FALSE;
}

HRESULT HostSourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = floatAudioType(source_->channels(), source_->rate());
  return S_OK;
}

HRESULT HostSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  // Always our own allocator, so that the samples are ours.
  HRESULT result = S_OK;
  auto* own = new (std::nothrow) SourceAllocator(source_->sampleExtension(), &result);
  if (!own) return E_OUTOFMEMORY;
  // The reference the caller gets is the one taken here, so releasing it below on failure is
  // enough to give the allocator up.
  own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
  ALLOCATOR_PROPERTIES request{};
  result = DecideBufferSize(*allocator, &request);
  // The size has to be settled before the input pin is told of the allocator. TRUE announces the
  // samples as read-only.
  if (SUCCEEDED(result)) result = pin->NotifyAllocator(*allocator, TRUE);
  if (FAILED(result)) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return result;
}

HRESULT HostSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = 4;
  // Overwrites the request instead of negotiating. A block of 512 stereo frames needs 512 * 2 * 4
  // = 4096 bytes, the same figure push checks against.
  request->cbBuffer = source_->blockFrames() * source_->channels() * 4;
  request->cbAlign = 1;
  request->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

// pin_ is declared last, so the lock and the sizes are in place before the pin is built with a
// pointer to this filter.
HostSourceFilter::HostSourceFilter(int channels, int rate, int blockFrames, bool sampleExtension)
    : CBaseFilter(L"HostSourceFilter", nullptr, &lock_, kSourceClass),
      channels_(channels),
      rate_(rate),
      blockFrames_(blockFrames),
      extension_(sampleExtension),
      pin_(this, &lock_, nullptr) {}

HostSourceFilter::~HostSourceFilter() = default;

HRESULT HostSourceFilter::push(const std::vector<float>& interleaved, const REFERENCE_TIME* start) {
  const size_t bytes = interleaved.size() * sizeof(float);
  // A larger block would run past the buffer sized in DecideBufferSize. A smaller or empty one is
  // delivered with its true length.
  if (bytes > static_cast<size_t>(blockFrames_ * channels_ * 4)) return E_INVALIDARG;
  IMediaSample* sample = nullptr;
  HRESULT result = pin_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(result)) return result;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (bytes) std::memcpy(data, interleaved.data(), bytes);
  sample->SetActualDataLength(static_cast<LONG>(bytes));
  if (start) {
    REFERENCE_TIME begin = *start;
    // The end follows from the frame count, multiplied before dividing to keep precision: 441
    // frames at 44100 Hz last 441 * 10000000 / 44100 = 100000 units, or 10 ms.
    REFERENCE_TIME end = begin + static_cast<REFERENCE_TIME>(interleaved.size() / channels_) * 10000000 / rate_;
    sample->SetTime(&begin, &end);
  }
  sample->SetSyncPoint(TRUE);
  result = pin_.Deliver(sample);
  // Gives up this method's own reference whether or not delivery worked; otherwise the buffer
  // would not return to the allocator.
  sample->Release();
  return result;
}

HRESULT HostSourceFilter::flush() {
  HRESULT result = pin_.DeliverBeginFlush();
  // The end of the flush is sent only after its beginning was accepted.
  if (FAILED(result)) return result;
  return pin_.DeliverEndFlush();
}

HostSinkPin::HostSinkPin(HostSinkFilter* filter, CCritSec* lock, HRESULT* result)
    : CBaseInputPin(L"HostSinkPin", filter, lock, result, L"In"), sink_(filter) {}

HRESULT HostSinkPin::CheckMediaType(const CMediaType* type) { return floatAudioChannels(*type) > 0 ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE HostSinkPin::Receive(IMediaSample* sample) {
  HRESULT result = CBaseInputPin::Receive(sample);
  // The base class decides first whether the sample may come in. Anything but S_OK, S_FALSE
  // included, is passed back and nothing is recorded.
  if (result != S_OK) return result;
  ReceivedSample copy;
  // Requires S_OK because GetTime has another success code for a sample without a stop time;
  // hasTime therefore means both times are present.
  copy.hasTime = sample->GetTime(&copy.start, &copy.stop) == S_OK;
  copy.discontinuity = sample->IsDiscontinuity() == S_OK;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG bytes = sample->GetActualDataLength();
  // Keeps whole floats only: 10 bytes give 2 values.
  copy.data.resize(static_cast<size_t>(bytes) / sizeof(float));
  if (bytes > 0) std::memcpy(copy.data.data(), data, copy.data.size() * sizeof(float));
  // Taken after the copy is made, so the getters wait only while it is added to the list.
  CAutoLock lock(&sink_->recordLock_);
  sink_->samples_.push_back(std::move(copy));
  const int limit = sink_->acceptLimit_;
  // The sample that reaches the limit is still recorded: with a limit of 3 the third is kept and
  // answered with S_FALSE. A limit of 0 keeps the first one too.
  return limit >= 0 && static_cast<int>(sink_->samples_.size()) >= limit ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE HostSinkPin::EndOfStream() {
  HRESULT result = CBaseInputPin::EndOfStream();
  if (result != S_OK) return result;
  {
    // The inner block frees the lock before the graph is notified, and the count is already up to
    // date when EC_COMPLETE goes out.
    CAutoLock lock(&sink_->recordLock_);
    ++sink_->endOfStreams_;
  }
  sink_->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostSinkPin::BeginFlush() {
  CAutoLock lock(&sink_->recordLock_);
  // Counted before the base class answers, so flushCount gives the calls made, not those that
  // succeeded.
  ++sink_->flushes_;
  return CBaseInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE HostSinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

HostSinkFilter::HostSinkFilter() : CBaseFilter(L"HostSinkFilter", nullptr, &lock_, kSinkClass), pin_(this, &lock_, nullptr) {}

HostSinkFilter::~HostSinkFilter() = default;

std::vector<ReceivedSample> HostSinkFilter::samples() {
  CAutoLock lock(&recordLock_);
  // Returns a copy, so the caller can go through it while more samples arrive.
  return samples_;
}

int HostSinkFilter::endOfStreamCount() {
  CAutoLock lock(&recordLock_);
  return endOfStreams_;
}

int HostSinkFilter::flushCount() {
  CAutoLock lock(&recordLock_);
  return flushes_;
}

int HostSinkFilter::channels() const { return pin_.IsConnected() ? floatAudioChannels(pin_.CurrentMediaType()) : 0; }

void HostSinkFilter::setAcceptLimit(int samples) {
  CAutoLock lock(&recordLock_);
  acceptLimit_ = samples;
}

// The accept limit stays set, and it counts from zero again because it is compared with the size
// of the list.
void HostSinkFilter::clear() {
  CAutoLock lock(&recordLock_);
  samples_.clear();
  endOfStreams_ = 0;
  flushes_ = 0;
}

/*
 * Carries audio between the host's media samples and the channel buffers the plug-in renders into,
 * and answers the host's calls on the filter's pins. For each stretch, prepare() picks the memory
 * and enters it in the channel array; a stereo bus then needs writeBack() after rendering, a mono
 * bus has rendered in place. Both reach the sample through stretchMemory(), which tracks the first
 * use in the descriptor. The pins join the base class's step to the owning DxPluginFilter, which
 * decides on types, buffer sizes and received samples.
 */
#include "dxi/DxBuses.h"

#include "dxi/DxPluginFilter.h"
#include "dxi/base/PosPassThru.h"

#include <control.h>

#include <cstring>
#include <new>

IDxSampleExtension* dxSampleExtension(IMediaSample* sample) {
  IDxSampleExtension* extension = nullptr;
  if (!sample || FAILED(sample->QueryInterface(IID_IDxSampleExtension, reinterpret_cast<void**>(&extension))))
    return nullptr;
  return extension;
}

namespace {

// The sample's memory at the stretch, cleared to its end when no stretch wrote it yet
// (unless the host's extension clears its samples itself).
float* stretchMemory(DxSampleDescriptor& d) {
  BYTE* memory = nullptr;
  if (!d.sample || FAILED(d.sample->GetPointer(&memory)) || !memory) return nullptr;
  // Clears from the stretch to the end only: with offset 1024 in a 4096-byte sample the last 3072
  // bytes go to zero. A plug-in that adds to its buffer would otherwise mix with leftovers.
  if (d.firstUse && !d.extension) {
    const LONG size = d.sample->GetSize();
    if (size > d.offset) std::memset(memory + d.offset, 0, static_cast<size_t>(size - d.offset));
  }
  // Dropped even when nothing was cleared, so that a later call with this descriptor cannot wipe
  // audio already written.
  d.firstUse = false;
  return reinterpret_cast<float*>(memory + d.offset);
}

}  // namespace

// Without usable sample memory the bus renders into its own buffer, which is zeroed only when the
// plug-in adds to it instead of replacing it.
void DxMonoBusAdapter::prepare(DxSampleDescriptor* sample, float** channels, int size, int32_t frames, bool replacing) {
  float* memory = sample ? stretchMemory(*sample) : nullptr;
  if (!memory) {
    memory = buffer_.get();
    if (!replacing && memory) std::memset(memory, 0, sizeof(float) * static_cast<size_t>(frames));
  }
  place(channels, size, 0, memory);
}

bool DxMonoBusAdapter::resize(int32_t frames) {
  buffer_.reset(new (std::nothrow) float[static_cast<size_t>(frames)]());
  capacity_ = buffer_ ? frames : 0;
  return buffer_ != nullptr;
}

// Frame i lies at floats 2i and 2i + 1 of the sample. Its content is loaded even when the plug-in
// will replace it.
void DxStereoBusAdapter::prepare(DxSampleDescriptor* sample, float** channels, int size, int32_t frames,
                                 bool replacing) {
  const float* memory = sample ? stretchMemory(*sample) : nullptr;
  if (memory) {
    for (int32_t i = 0; i < frames; ++i) {
      left_[i] = memory[2 * i];
      right_[i] = memory[2 * i + 1];
    }
  } else if (!replacing && left_) {
    std::memset(left_.get(), 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(right_.get(), 0, sizeof(float) * static_cast<size_t>(frames));
  }
  place(channels, size, 0, left_.get());
  place(channels, size, 1, right_.get());
}

// Offset and frames must be those given to prepare(), or the audio lands elsewhere in the sample.
void DxStereoBusAdapter::writeBack(DxSampleDescriptor& sample, int32_t frames) {
  float* memory = stretchMemory(sample);
  if (!memory) return;
  for (int32_t i = 0; i < frames; ++i) {
    memory[2 * i] = left_[i];
    memory[2 * i + 1] = right_[i];
  }
}

bool DxStereoBusAdapter::resize(int32_t frames) {
  left_.reset(new (std::nothrow) float[static_cast<size_t>(frames)]());
  right_.reset(new (std::nothrow) float[static_cast<size_t>(frames)]());
  const bool ok = left_ && right_;
  capacity_ = ok ? frames : 0;
  return ok;
}

// Pins: a check that re-enters itself (a reconnection asking again) succeeds at once.
class ReentryGuard {
 public:
  // nested_ reads the flag before the body sets it, so only the outermost guard finds it false,
  // and only that one clears it on leaving.
  explicit ReentryGuard(bool& flag) : flag_(flag), nested_(flag) { flag_ = true; }
  ~ReentryGuard() {
    if (!nested_) flag_ = false;
  }
  bool nested() const { return nested_; }

 private:
  bool& flag_;
  bool nested_;
};

DxInputPin::DxInputPin(DxPluginFilter* filter, CCritSec* lock, HRESULT* result)
    : CBaseInputPin(L"DxInputPin", filter, lock, result, L"Input"), owner_(filter) {}

HRESULT DxInputPin::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(lock_);
  // The flag is used under lock_, so finding it set means that the same thread has come back
  // during its own check; another thread waits at the lock.
  ReentryGuard guard(checking_);
  return guard.nested() ? S_OK : owner_->checkInputType(*type);
}

HRESULT DxInputPin::SetMediaType(const CMediaType* type) {
  HRESULT result = CBasePin::SetMediaType(type);
  return FAILED(result) ? result : owner_->setType(PINDIR_INPUT, *type);
}

HRESULT DxInputPin::CompleteConnect(IPin* receiver) {
  HRESULT result = CBaseInputPin::CompleteConnect(receiver);
  return FAILED(result) ? result : owner_->reconnectOutputs();
}

HRESULT STDMETHODCALLTYPE DxInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(lock_);
  HRESULT result = CBaseInputPin::Receive(sample);
  return result != S_OK ? result : owner_->receive(sample);
}

HRESULT STDMETHODCALLTYPE DxInputPin::EndOfStream() {
  CAutoLock lock(lock_);
  CBaseInputPin::EndOfStream();
  return owner_->renderTail();
}

// Connected outputs come first, and the pin's own step runs even if one of them failed; the
// outputs' failure is the one reported. EndFlush() and NewSegment() work the same way.
HRESULT STDMETHODCALLTYPE DxInputPin::BeginFlush() {
  CAutoLock lock(lock_);
  HRESULT result = owner_->forEachConnectedOutput([](DxOutputPin* pin) { return pin->DeliverBeginFlush(); });
  HRESULT base = CBaseInputPin::BeginFlush();
  return FAILED(result) ? result : base;
}

HRESULT STDMETHODCALLTYPE DxInputPin::EndFlush() {
  CAutoLock lock(lock_);
  HRESULT result = owner_->forEachConnectedOutput([](DxOutputPin* pin) { return pin->DeliverEndFlush(); });
  HRESULT base = CBaseInputPin::EndFlush();
  return FAILED(result) ? result : base;
}

HRESULT STDMETHODCALLTYPE DxInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CAutoLock lock(lock_);
  HRESULT result = owner_->forEachConnectedOutput(
      [&](DxOutputPin* pin) { return pin->DeliverNewSegment(start, stop, rate); });
  HRESULT base = CBaseInputPin::NewSegment(start, stop, rate);
  return FAILED(result) ? result : base;
}

DxOutputPin::DxOutputPin(DxPluginFilter* filter, CCritSec* lock, HRESULT* result, const wchar_t* name, int32_t number)
    : CBaseOutputPin(L"DxOutputPin", filter, lock, result, name), owner_(filter), number_(number) {}

DxOutputPin::~DxOutputPin() {
  if (seeking_) seeking_->Release();
}

HRESULT STDMETHODCALLTYPE DxOutputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_IAMLatency)) return GetInterface(static_cast<IAMLatency*>(this), out);
  if (out && (IsEqualIID(iid, IID_IMediaSeeking) || IsEqualIID(iid, IID_IMediaPosition))) {
    // Built at the first seeking or position query and kept for the pin's life; it passes such
    // requests upstream through the input pin.
    if (!seeking_) {
      HRESULT result = CreatePosPassThru(static_cast<IPin*>(this), FALSE, owner_->inputPin(), &seeking_);
      if (FAILED(result)) return result;
    }
    return seeking_->QueryInterface(iid, out);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE DxOutputPin::GetLatency(REFERENCE_TIME* latency) {
  if (!latency) return E_POINTER;
  *latency = owner_->latencyTime();
  return S_OK;
}

HRESULT DxOutputPin::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(lock_);
  ReentryGuard guard(checking_);
  return guard.nested() ? S_OK : owner_->checkOutputType(number_, *type);
}

HRESULT DxOutputPin::SetMediaType(const CMediaType* type) {
  HRESULT result = CBasePin::SetMediaType(type);
  return FAILED(result) ? result : owner_->setType(PINDIR_OUTPUT, *type);
}

HRESULT DxOutputPin::GetMediaType(int position, CMediaType* type) {
  CAutoLock lock(lock_);
  return owner_->getOutputType(number_, position, *type);
}

HRESULT DxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  CAutoLock lock(lock_);
  return owner_->decideOutputBufferSize(allocator, request);
}

// Bytes per frame of the agreed format, 8 for stereo float. It is 0 while there is no complete
// wave format, so test it before dividing.
int32_t DxOutputPin::blockAlign() const {
  const AM_MEDIA_TYPE& type = CurrentMediaType();
  if (!type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) return 0;
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nBlockAlign;
}

/*
 * Hands out media buffers cut from one memory block and takes each back when its last reference is
 * released. SetProperties fixes the sizes, Commit builds the block and its samples, GetBuffer pops
 * one from the free list, and a sample's final Release goes to ReleaseBuffer, which resets it and
 * puts it back. One lock guards the lists, the properties and the committed flag, while an event
 * wakes callers waiting for a sample. After a Decommit, the memory goes away once no sample is
 * out.
 */
#include "dxi/base/Allocator.h"

#include "dxi/base/MediaType.h"

#include <new>

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaSample)) return GetInterface(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }

ULONG STDMETHODCALLTYPE CMediaSample::Release() {
  // The last release may delete this sample inside ReleaseBuffer, so the count is returned from
  // the local and no member is touched afterwards.
  LONG left = InterlockedDecrement(&ref_);
  if (left == 0) allocator_->ReleaseBuffer(this);
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!timeValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = start_;
  if (!stopValid_) {
    // Without a stop time, the sample is given a length of one unit: start 500 yields stop 501.
    if (stop) *stop = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  if (stop) *stop = stop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  timeValid_ = start != nullptr;
  stopValid_ = timeValid_ && stop != nullptr;
  if (start) start_ = *start;
  if (stop) stop_ = *stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(BOOL on) {
  sync_ = on != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(BOOL on) {
  preroll_ = on != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!type_) return S_FALSE;
  *type = CreateMediaType(type_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  // The old type goes first, so when memory runs out the sample is left with no type.
  DeleteMediaType(type_);
  type_ = nullptr;
  if (!type) return S_OK;
  type_ = CreateMediaType(type);
  return type_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(BOOL on) {
  discontinuity_ = on != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
  if (start) *start = mediaStart_;
  if (end) *end = mediaEnd_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  mediaTimeValid_ = start && end;
  if (mediaTimeValid_) {
    mediaStart_ = *start;
    mediaEnd_ = *end;
  }
  return S_OK;
}

void CMediaSample::resetForReuse() {
  timeValid_ = stopValid_ = mediaTimeValid_ = false;
  sync_ = preroll_ = discontinuity_ = false;
  DeleteMediaType(type_);
  type_ = nullptr;
  actual_ = 0;
}

CMemAllocator::CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* result)
    : CUnknown(name, outer), freed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!freed_ && result) *result = E_OUTOFMEMORY;
}

CMemAllocator::~CMemAllocator() {
  freeBuffers();
  if (freed_) CloseHandle(freed_);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  // Decommit and ReleaseBuffer free an idle decommitted set, so past this test no buffers exist
  // that new sizes could contradict.
  if (all_.size() != free_.size()) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cbAlign < 0 || request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
  if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
  props_ = *request;
  props_.cbAlign = align;
  // Whole aligned buffers, prefix included.
  LONG total = props_.cbBuffer + props_.cbPrefix;
  // With 1000 bytes, a prefix of 4 and an alignment of 16, the total 1004 is raised to 1008, so
  // cbBuffer becomes 1004.
  if (total % align) total += align - total % align;
  props_.cbBuffer = total - props_.cbPrefix;
  if (props_.cBuffers == 0) props_.cBuffers = 1;
  *actual = props_;
  propsSet_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  CAutoLock lock(&lock_);
  *props = props_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Commit() {
  CAutoLock lock(&lock_);
  if (committed_) return S_OK;
  if (!propsSet_ || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  // Samples still out from before a Decommit keep the old set alive, and it is used again as it
  // is.
  if (all_.empty()) {
    const LONGLONG stride = static_cast<LONGLONG>(props_.cbBuffer) + props_.cbPrefix;
    // The product is taken in 64 bits: 4096 buffers of 1048576 bytes make 4294967296, which would
    // wrap to 0 in 32 bits and is refused here.
    const LONGLONG bytes = stride * props_.cBuffers;
    if (bytes <= 0 || bytes > 0x7FFFFFFF) return E_OUTOFMEMORY;
    memory_ = new (std::nothrow) BYTE[static_cast<size_t>(bytes)];
    if (!memory_) return E_OUTOFMEMORY;
    for (LONG i = 0; i < props_.cBuffers; ++i) {
      CMediaSample* sample = makeSample(memory_ + i * stride + props_.cbPrefix, props_.cbBuffer);
      if (!sample) {
        freeBuffers();
        return E_OUTOFMEMORY;
      }
      all_.push_back(sample);
      free_.push_back(sample);
    }
  }
  committed_ = true;
  SetEvent(freed_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit() {
  CAutoLock lock(&lock_);
  committed_ = false;
  // Waiters wake up and see the decommit; outstanding buffers free themselves on return.
  SetEvent(freed_);
  if (all_.size() == free_.size()) freeBuffers();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                                   DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  for (;;) {
    {
      CAutoLock lock(&lock_);
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (!free_.empty()) {
        CMediaSample* next = free_.back();
        free_.pop_back();
        // Cleared under the lock along with the last free sample, so later callers sleep until it
        // is set again.
        if (free_.empty()) ResetEvent(freed_);
        next->SetTime(start, stop);
        next->AddRef();
        // An outstanding buffer keeps its allocator alive.
        NonDelegatingAddRef();
        *sample = next;
        return S_OK;
      }
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    }
    // The wait happens outside the lock, or ReleaseBuffer could never get in. The event wakes
    // every waiter, so each goes round again to see whether a sample is left or the allocator was
    // decommitted.
    WaitForSingleObject(freed_, INFINITE);
  }
}

HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  {
    CAutoLock lock(&lock_);
    auto* own = static_cast<CMediaSample*>(sample);
    // Runs under the lock and before the sample is back on the list, so the next user cannot see
    // old times or an old type.
    own->resetForReuse();
    free_.push_back(own);
    SetEvent(freed_);
    if (!committed_ && all_.size() == free_.size()) freeBuffers();
  }
  // This undoes the reference taken in GetBuffer. It may be the last one and destroy the
  // allocator, so the lock must already be released.
  NonDelegatingRelease();
  return S_OK;
}

CMediaSample* CMemAllocator::makeSample(BYTE* buffer, LONG size) {
  return new (std::nothrow) CMediaSample(this, buffer, size);
}

// Callers make sure that no sample is out, since a held sample would be left pointing at freed
// memory.
void CMemAllocator::freeBuffers() {
  for (CMediaSample* sample : all_) delete sample;
  all_.clear();
  free_.clear();
  delete[] memory_;
  memory_ = nullptr;
}

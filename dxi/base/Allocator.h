// CMemAllocator and its CMediaSample: a fixed set of equal buffers, handed out by
// GetBuffer (waiting for a free one unless asked not to) and returned when a sample's
// last reference goes.
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

#include <vector>

class CMemAllocator;

// One buffer of an allocator with the times, flags and type that travel with it. Reference
// counting does not delete it: at zero it goes back to the allocator, which owns it and its
// memory, so it can serve many rounds of use.
class CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
  // Does not free type_; resetForReuse does that before a used sample can be deleted.
  virtual ~CMediaSample() = default;
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override { return size_; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL on) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL on) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual_; }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL on) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;

  // Back to its allocator's free list: times, flags and type forgotten.
  virtual void resetForReuse();

 protected:
  CMemAllocator* allocator_;
  BYTE* buffer_;
  LONG size_;
  LONG actual_ = 0;
  // Zero while the sample waits on the free list; GetBuffer raises it to 1.
  volatile LONG ref_ = 0;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  // start_ and stop_ mean something only while these are set; a reuse clears the flags and leaves
  // the old numbers.
  bool timeValid_ = false, stopValid_ = false;
  LONGLONG mediaStart_ = 0, mediaEnd_ = 0;
  bool mediaTimeValid_ = false;
  bool sync_ = false, preroll_ = false, discontinuity_ = false;
  AM_MEDIA_TYPE* type_ = nullptr;
};

// SetProperties must come before the first Commit, and is refused while committed or while samples
// are out. Decommit does not wait for samples: the last one returned frees the set.
class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* result);
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                     DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  // Samples of a kind of the owner's; the allocator deletes them.
  virtual CMediaSample* makeSample(BYTE* buffer, LONG size);

 private:
  void freeBuffers();

  // Guards the properties, flags, lists and memory; makeSample and resetForReuse are called with
  // it held.
  CCritSec lock_;
  HANDLE freed_;  // set while a sample is free or the allocator is decommitted
  ALLOCATOR_PROPERTIES props_{};
  bool committed_ = false;
  bool propsSet_ = false;
  BYTE* memory_ = nullptr;
  // Every sample of the set, out or free. The two lists are equally long when none is out, which
  // is the test for freeing the set.
  std::vector<CMediaSample*> all_;
  // Used from the back, so the sample returned last is handed out first.
  std::vector<CMediaSample*> free_;
};

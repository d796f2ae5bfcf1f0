// A small filter on the base classes for testing them and the host: float audio in,
// the same samples out, end of stream and flush passed on.
#pragma once

#include "dxi/base/BaseFilter.h"
#include "dxi/base/BasePin.h"
#include "dxi/base/PosPassThru.h"

#include <cstring>
#include <new>

namespace passthrough {

// Copies each audio buffer that arrives at the input pin into a buffer obtained from the output
// pin and delivers it within the same call, with no queue or worker thread. The filter owns both
// pins as members, and each pin reaches the other through its raw pointer back to the filter. The
// input must connect first, because the output offers and accepts only the input's current media
// type. The output also sizes its buffers from the input's allocator and builds its seeking
// interface on the input pin.
inline const CLSID kClass = {0x3f2c9a70, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};

class Filter;

class InputPin : public CBaseInputPin {
 public:
  InputPin(Filter* filter, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

 private:
  Filter* owner_;
};

class OutputPin : public CBaseOutputPin {
 public:
  OutputPin(Filter* filter, CCritSec* lock);
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  ~OutputPin() override {
    if (seeking_) seeking_->Release();
  }

 private:
  Filter* owner_;
  // Created on the first request for IMediaSeeking, then kept and released in the destructor.
  IUnknown* seeking_ = nullptr;
};

class Filter : public CBaseFilter {
 public:
  explicit Filter(IUnknown* outer = nullptr)
      : CBaseFilter(L"PassThrough", outer, &lock_, kClass), input_(this, &lock_), output_(this, &lock_) {}
  int GetPinCount() override { return 2; }
  // Pin order is fixed: 0 is the input, 1 the output, and any other index gives null. No reference
  // is added here.
  CBasePin* GetPin(int n) override {
    if (n == 0) return &input_;
    return n == 1 ? &output_ : nullptr;
  }
  InputPin& input() { return input_; }
  OutputPin& output() { return output_; }

  static CUnknown* create(IUnknown* outer, HRESULT* result) {
    auto* filter = new (std::nothrow) Filter(outer);
    *result = filter ? S_OK : E_OUTOFMEMORY;
    return filter;
  }

 private:
  // Declared before the pins, which hold its address, so it is constructed before them and
  // destroyed after them.
  CCritSec lock_;
  InputPin input_;
  OutputPin output_;
};

inline InputPin::InputPin(Filter* filter, CCritSec* lock)
    : CBaseInputPin(L"PassThroughIn", filter, lock, nullptr, L"In"), owner_(filter) {}

inline HRESULT InputPin::CheckMediaType(const CMediaType* type) {
  // S_FALSE still passes a FAILED() check, so callers have to compare with S_OK. Only the major
  // type is examined.
  return IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
}

inline HRESULT STDMETHODCALLTYPE InputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(lock_);
  HRESULT result = CBaseInputPin::Receive(sample);
  // Compares with S_OK rather than using FAILED(), so a success code such as S_FALSE also stops
  // the sample here.
  if (result != S_OK) return result;
  OutputPin& out = owner_->output();
  // With nothing connected downstream the sample is consumed and reported as a success, so the
  // input can run alone.
  if (!out.IsConnected()) return S_OK;
  IMediaSample* copy = nullptr;
  result = out.GetDeliveryBuffer(&copy, nullptr, nullptr, 0);
  if (FAILED(result)) return result;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  sample->GetPointer(&from);
  copy->GetPointer(&to);
  const LONG bytes = sample->GetActualDataLength();
  // The two sides may have buffers of different sizes. The copy must be released on this path too,
  // or its buffer would never return to the allocator.
  if (bytes > copy->GetSize()) {
    copy->Release();
    return E_FAIL;
  }
  std::memcpy(to, from, static_cast<size_t>(bytes));
  // The length must be set because the buffer may be larger than the data: 1000 bytes in a
  // 4096-byte buffer have to go on as 1000.
  copy->SetActualDataLength(bytes);
  REFERENCE_TIME start = 0, stop = 0;
  if (sample->GetTime(&start, &stop) == S_OK) copy->SetTime(&start, &stop);
  result = out.Deliver(copy);
  copy->Release();
  return result;
}

inline HRESULT STDMETHODCALLTYPE InputPin::EndOfStream() {
  HRESULT result = CBaseInputPin::EndOfStream();
  if (result != S_OK) return result;
  return owner_->output().IsConnected() ? owner_->output().DeliverEndOfStream() : S_OK;
}

inline HRESULT STDMETHODCALLTYPE InputPin::BeginFlush() {
  // The base result is not consulted here or in EndFlush, so a connected output passes the flush
  // on either way.
  CBaseInputPin::BeginFlush();
  return owner_->output().IsConnected() ? owner_->output().DeliverBeginFlush() : S_OK;
}

inline HRESULT STDMETHODCALLTYPE InputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return owner_->output().IsConnected() ? owner_->output().DeliverEndFlush() : S_OK;
}

inline OutputPin::OutputPin(Filter* filter, CCritSec* lock)
    : CBaseOutputPin(L"PassThroughOut", filter, lock, nullptr, L"Out"), owner_(filter) {}

inline HRESULT STDMETHODCALLTYPE OutputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_IMediaSeeking)) {
    if (!seeking_) {
      HRESULT result = CreatePosPassThru(static_cast<IPin*>(this), FALSE, &owner_->input(), &seeking_);
      if (FAILED(result)) return result;
    }
    return seeking_->QueryInterface(iid, out);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

// Only what the input agreed, once it is connected.
inline HRESULT OutputPin::CheckMediaType(const CMediaType* type) {
  if (!owner_->input().IsConnected()) return VFW_E_NOT_CONNECTED;
  return *type == owner_->input().CurrentMediaType() ? S_OK : S_FALSE;
}

inline HRESULT OutputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // Exactly one type is offered, at position 0; an unconnected input gives an empty list rather
  // than an error.
  if (position > 0 || !owner_->input().IsConnected()) return VFW_S_NO_MORE_ITEMS;
  *type = owner_->input().CurrentMediaType();
  return S_OK;
}

inline HRESULT OutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES upstream{};
  if (owner_->input().allocator()) owner_->input().allocator()->GetProperties(&upstream);
  // Overwrites the caller's count and size. An input allocator with 4 buffers of 8192 bytes yields
  // the same request; without one the zeroed struct falls back to 2 buffers of 4096.
  request->cBuffers = upstream.cBuffers > 0 ? upstream.cBuffers : 2;
  request->cbBuffer = upstream.cbBuffer > 0 ? upstream.cbBuffer : 4096;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT result = allocator->SetProperties(request, &actual);
  if (FAILED(result)) return result;
  // SetProperties can succeed with other values than requested, so a smaller buffer is refused
  // here, while a larger one is fine.
  return actual.cbBuffer >= request->cbBuffer ? S_OK : E_FAIL;
}

}  // namespace passthrough

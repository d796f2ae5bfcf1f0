/*
 * Answers seeking calls at an input pin by asking the pin connected to it. Each IMediaSeeking
 * method wraps its arguments in a lambda and hands it to forward, which looks up the upstream pin
 * and its seeking interface anew. No position, rate or interface is kept between calls, so a new
 * connection takes effect at the next call.
 */
#include "dxi/base/PosPassThru.h"

#include <new>

namespace {

class PosPassThru : public CUnknown, public IMediaSeeking {
 public:
  PosPassThru(IUnknown* outer, IPin* pin) : CUnknown(L"PosPassThru", outer), pin_(pin) {}

  // These three go to the outer object when there is one, so a client holding IMediaSeeking counts
  // references on the outer object. The non-delegating query below answers for this object itself.
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override {
    if (out && IsEqualIID(iid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* caps) override {
    // The lambda here and in the methods below may capture by reference because forward runs it
    // before returning and does not keep it.
    return forward([&](IMediaSeeking* s) { return s->GetCapabilities(caps); });
  }
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* caps) override {
    return forward([&](IMediaSeeking* s) { return s->CheckCapabilities(caps); });
  }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override {
    return forward([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
  }
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override {
    return forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
  }
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override {
    return forward([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
  }
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override {
    return forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
  }
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override {
    return forward([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
  }
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override {
    return forward([&](IMediaSeeking* s) { return s->GetDuration(duration); });
  }
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override {
    return forward([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override {
    return forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
  }
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) override {
    return forward([&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
  }
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                         DWORD stopFlags) override {
    // The caller's own pointers go upstream, so whatever is written back through them reaches the
    // caller directly.
    return forward([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
  }
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override {
    return forward([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
  }
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    return forward([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
  }
  HRESULT STDMETHODCALLTYPE SetRate(double rate) override {
    return forward([&](IMediaSeeking* s) { return s->SetRate(rate); });
  }
  HRESULT STDMETHODCALLTYPE GetRate(double* rate) override {
    return forward([&](IMediaSeeking* s) { return s->GetRate(rate); });
  }
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override {
    return forward([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
  }

 private:
  // The pin is the owner's and lives as long as this object.
  template <class Call>
  HRESULT forward(Call call) {
    IPin* upstream = nullptr;
    // An unconnected pin gives VFW_E_NOT_CONNECTED, while a connected one without IMediaSeeking
    // gives E_NOTIMPL below, so a caller can tell the two apart.
    if (FAILED(pin_->ConnectedTo(&upstream)) || !upstream) return VFW_E_NOT_CONNECTED;
    IMediaSeeking* seeking = nullptr;
    HRESULT result = upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    // The pin's reference is dropped before the result is tested, so no path leaks it; seeking
    // holds a reference of its own for the call.
    upstream->Release();
    if (FAILED(result) || !seeking) return E_NOTIMPL;
    result = call(seeking);
    seeking->Release();
    return result;
  }

  IPin* pin_;
};

}  // namespace

HRESULT CreatePosPassThru(IUnknown* outer, BOOL /*renderer*/, IPin* pin, IUnknown** passThru) {
  if (!passThru || !pin) return E_POINTER;
  *passThru = nullptr;
  auto* object = new (std::nothrow) PosPassThru(outer, pin);
  if (!object) return E_OUTOFMEMORY;
  // A new object's count is zero, and this gives the caller its one reference. With an outer
  // object, plain AddRef would count there instead and leave this object at zero.
  object->NonDelegatingAddRef();
  *passThru = object->nonDelegating();
  return S_OK;
}

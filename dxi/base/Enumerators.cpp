#include "dxi/base/Enumerators.h"

#include "dxi/base/BaseFilter.h"
#include "dxi/base/BasePin.h"

#include <new>

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom)
    : CUnknown(L"CEnumPins", nullptr), filter_(filter), version_(filter->GetPinVersion()) {
  if (copyFrom) {
    position_ = copyFrom->position_;
    version_ = copyFrom->version_;
  }
  filter_->AddRef();
}

CEnumPins::~CEnumPins() { filter_->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins || (count > 1 && !fetched)) return E_POINTER;
  if (fetched) *fetched = 0;
  if (version_ != filter_->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG done = 0;
  while (done < count && position_ < filter_->GetPinCount()) {
    CBasePin* pin = filter_->GetPin(position_++);
    if (!pin) break;
    pins[done] = pin;
    pin->AddRef();
    ++done;
  }
  if (fetched) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
  if (version_ != filter_->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  const int left = filter_->GetPinCount() - position_;
  if (static_cast<LONG>(count) > left) return S_FALSE;
  position_ += static_cast<int>(count);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
  version_ = filter_->GetPinVersion();
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** clone) {
  if (!clone) return E_POINTER;
  auto* copy = new (std::nothrow) CEnumPins(filter_, this);
  *clone = copy;
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  return S_OK;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom)
    : CUnknown(L"CEnumMediaTypes", nullptr), pin_(pin), version_(pin->GetMediaTypeVersion()) {
  if (copyFrom) {
    position_ = copyFrom->position_;
    version_ = copyFrom->version_;
  }
  pin_->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { pin_->Release(); }

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_IEnumMediaTypes)) return GetInterface(static_cast<IEnumMediaTypes*>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types || (count > 1 && !fetched)) return E_POINTER;
  if (fetched) *fetched = 0;
  if (version_ != pin_->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG done = 0;
  while (done < count) {
    CMediaType type;
    if (pin_->GetMediaType(position_, &type) != S_OK) break;
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    if (!copy) break;
    ++position_;
    types[done++] = copy;
  }
  if (fetched) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
  if (version_ != pin_->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  CMediaType type;
  for (ULONG i = 0; i < count; ++i) {
    if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
    ++position_;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
  version_ = pin_->GetMediaTypeVersion();
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** clone) {
  if (!clone) return E_POINTER;
  auto* copy = new (std::nothrow) CEnumMediaTypes(pin_, this);
  *clone = copy;
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  return S_OK;
}

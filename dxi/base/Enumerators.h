// CEnumPins and CEnumMediaTypes: enumerators over a filter's pins and a pin's preferred
// media types; both report VFW_E_ENUM_OUT_OF_SYNC once the list changed, until Reset.
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

class CBaseFilter;
class CBasePin;

class CEnumPins : public CUnknown, public IEnumPins {
 public:
  CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom);
  ~CEnumPins() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override;

 private:
  CBaseFilter* filter_;
  int position_ = 0;
  LONG version_;
};

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom);
  ~CEnumMediaTypes() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

 private:
  CBasePin* pin_;
  int position_ = 0;
  LONG version_;
};

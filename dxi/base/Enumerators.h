// CEnumPins and CEnumMediaTypes: enumerators over a filter's pins and a pin's preferred
// media types, on one template; both report VFW_E_ENUM_OUT_OF_SYNC once the list
// changed, until Reset.
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

#include <new>

class CBaseFilter;
class CBasePin;

// Owner: what is enumerated (referenced while the enumerator lives). Derived classes
// fetch one item by position and tell the owner's list version.
template <class Interface, class Item, class Owner>
class CEnumerator : public CUnknown, public Interface {
 public:
  CEnumerator(const wchar_t* name, const IID& iid, Owner* owner) : CUnknown(name, nullptr), iid_(iid), owner_(owner) {
    owner_->AddRef();
  }
  ~CEnumerator() override { owner_->Release(); }

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override {
    if (out && IsEqualIID(iid, iid_)) return GetInterface(static_cast<Interface*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    if (fetched) *fetched = 0;
    if (version_ != version()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG done = 0;
    while (done < count && fetch(position_, items[done])) {
      ++position_;
      ++done;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    if (version_ != version()) return VFW_E_ENUM_OUT_OF_SYNC;
    for (ULONG i = 0; i < count; ++i) {
      if (!exists(position_)) return S_FALSE;
      ++position_;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    version_ = version();
    position_ = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(Interface** clone) override {
    if (!clone) return E_POINTER;
    CEnumerator* copy = makeCopy();
    *clone = copy;
    if (!copy) return E_OUTOFMEMORY;
    copy->position_ = position_;
    copy->version_ = version_;
    copy->AddRef();
    return S_OK;
  }

 protected:
  // A referenced (or copied) item at the position, false past the end.
  virtual bool fetch(int position, Item& item) = 0;
  virtual bool exists(int position) = 0;
  virtual LONG version() = 0;
  virtual CEnumerator* makeCopy() = 0;
  // Derived constructors start in step with the owner.
  void startInStep() { version_ = version(); }

  const IID& iid_;
  Owner* owner_;
  int position_ = 0;
  LONG version_ = 0;
};

class CEnumPins : public CEnumerator<IEnumPins, IPin*, CBaseFilter> {
 public:
  explicit CEnumPins(CBaseFilter* filter);

 protected:
  bool fetch(int position, IPin*& pin) override;
  bool exists(int position) override;
  LONG version() override;
  CEnumerator* makeCopy() override { return new (std::nothrow) CEnumPins(owner_); }
};

class CEnumMediaTypes : public CEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE*, CBasePin> {
 public:
  explicit CEnumMediaTypes(CBasePin* pin);

 protected:
  bool fetch(int position, AM_MEDIA_TYPE*& type) override;
  bool exists(int position) override;
  LONG version() override;
  CEnumerator* makeCopy() override { return new (std::nothrow) CEnumMediaTypes(owner_); }
};

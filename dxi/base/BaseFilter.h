// CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup over a
// derived class's pins; state, reference clock, graph membership, pin enumeration.
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
  // IAMovieSetup
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  // The filter's own operations, in this order after those above.
  virtual HRESULT StreamTime(REFERENCE_TIME& time);  // clock time less the run start
  virtual LONG GetPinVersion() { return pinVersion_; }
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual const struct AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  bool IsActive() const { return state_ != State_Stopped; }
  bool IsStopped() const { return state_ == State_Stopped; }
  FILTER_STATE state() const { return state_; }
  IFilterGraph* graph() const { return graph_; }
  CCritSec* filterLock() const { return lock_; }
  // Tells the graph's event sink, when the graph has one; E_NOTIMPL otherwise.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  void IncrementPinVersion() { InterlockedIncrement(&pinVersion_); }

 protected:
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  REFERENCE_TIME start_ = 0;
  CLSID clsid_;
  CCritSec* lock_;
  wchar_t* name_ = nullptr;
  IFilterGraph* graph_ = nullptr;  // not referenced: the graph owns the filter
  IMediaEventSink* sink_ = nullptr;  // not referenced either
  volatile LONG pinVersion_ = 1;
};

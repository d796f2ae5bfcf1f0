/*
 * Moves a filter and its pins together between stopped, paused and running, and answers the
 * graph's questions about clock, name and pins. Going up, pins are activated on leaving the
 * stopped state and then told to run; going down, Stop deactivates them. Pins come from the
 * derived class through GetPinCount and GetPin, and those not connected are passed over in state
 * changes. The clock is held by a counted reference, while the graph and its event sink are
 * borrowed pointers replaced in JoinFilterGraph.
 */
#include "dxi/base/BaseFilter.h"

#include "dxi/base/BasePin.h"
#include "dxi/base/Enumerators.h"
#include "dxi/base/Register.h"

#include <cwchar>
#include <new>

namespace {

// Returns null both for a null name and when memory runs out, so users of the copy must accept
// null.
wchar_t* copyName(const wchar_t* name) {
  if (!name) return nullptr;
  size_t n = std::wcslen(name) + 1;
  wchar_t* copy = new (std::nothrow) wchar_t[n];
  if (copy) std::wmemcpy(copy, name, n);
  return copy;
}

}  // namespace

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer), clsid_(clsid), lock_(lock) {}

// Only the clock is released: graph_ and sink_ carry no reference of ours.
CBaseFilter::~CBaseFilter() {
  delete[] name_;
  if (clock_) clock_->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves all
  // three.
  if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IPersist))
    return GetInterface(static_cast<IBaseFilter*>(this), out);
  if (IsEqualIID(iid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// A pin that fails does not end the loop: the rest are still deactivated, the first failure is
// returned, and the filter counts as stopped either way.
HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
  CAutoLock lock(lock_);
  HRESULT result = S_OK;
  if (state_ != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT one = pin->Inactive();
        if (FAILED(one) && SUCCEEDED(result)) result = one;
      }
    }
  }
  state_ = State_Stopped;
  return result;
}

// Pins are activated only when coming from stopped; from running, just the state changes. While
// Active runs, pins still see the filter as stopped.
HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
  CAutoLock lock(lock_);
  if (state_ == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT result = pin->Active();
        if (FAILED(result)) return result;
      }
    }
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(lock_);
  start_ = start;
  if (state_ == State_Running) return S_OK;
  if (state_ == State_Stopped) {
    // Pause takes lock_ again on this thread, so the lock has to be re-enterable.
    HRESULT result = Pause();
    if (FAILED(result)) return result;
  }
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pin = GetPin(i);
    if (pin && pin->IsConnected()) {
      HRESULT result = pin->Run(start);
      if (FAILED(result)) return result;
    }
  }
  state_ = State_Running;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD /*timeout*/, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(lock_);
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot destroy it.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(lock_);
  *clock = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

// Both values are in 100 ns units: a clock at 50,000,000 and a start of 30,000,000 give
// 20,000,000, two seconds into the run.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  if (!clock_) return VFW_E_NO_CLOCK;
  HRESULT result = clock_->GetTime(&time);
  if (SUCCEEDED(result)) time -= start_;
  return result;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  auto* enumerator = new (std::nothrow) CEnumPins(this);
  *pins = enumerator;
  if (!enumerator) return E_OUTOFMEMORY;
  enumerator->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  CAutoLock lock(lock_);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* candidate = GetPin(i);
    if (candidate && candidate->Name() && std::wcscmp(candidate->Name(), id) == 0) {
      *pin = candidate;
      // This count lands on the filter, since a pin forwards its references there; the caller must
      // release it.
      candidate->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  copyWide(info->achName, MAX_FILTER_NAME, name_);
  info->pGraph = graph_;
  // The caller owns this reference and must release pGraph when it is not null.
  if (graph_) graph_->AddRef();
  return S_OK;
}

// A null graph means leaving: graph_ and sink_ both become null, and NotifyEvent then returns
// E_NOTIMPL.
HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(lock_);
  graph_ = graph;
  sink_ = nullptr;
  if (graph) {
    // Held without a reference, like the graph itself.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink_)))) sink_->Release();
  }
  delete[] name_;
  name_ = copyName(name);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* /*info*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() { return AMovieSetupRegisterFilter(GetSetupData(), TRUE); }

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() { return AMovieSetupRegisterFilter(GetSetupData(), FALSE); }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  if (!sink_) return E_NOTIMPL;
  // Completion names the filter that completed.
  if (code == 1 /* EC_COMPLETE */ && param2 == 0) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink_->Notify(code, param1, param2);
}

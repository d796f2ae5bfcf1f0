// DxPluginFilter: the filter's base layer around any plug-in: the shared lock, the
// plug-in's host, property page and persistence interfaces, the private access
// interface, transport of the graph, and the operations that the instrument layer
// (DxInstrumentFilter) replaces.
#pragma once

#include "dxi/DxInterfaces.h"
#include "dxi/DxPluginHost.h"
#include "dxi/base/BaseFilter.h"
#include "dxi/base/PersistStream.h"

#include <mmreg.h>
#include <ocidl.h>

class CBaseInputPin;

class DxPluginFilter : public CBaseFilter, public CPersistStream, public IDxFilterAccess, public ISpecifyPropertyPages {
 public:
  ~DxPluginFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }

  // IMediaFilter, with the plug-in's switching.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

  // IDxFilterAccess
  DxPluginFilter* STDMETHODCALLTYPE getFilter() override { return this; }
  DxPluginHost* STDMETHODCALLTYPE getHost() override { return host_; }
  // ISpecifyPropertyPages: the editor page.
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // CPersistStream: the state is written and read by the persistence layer.
  HRESULT WriteToStream(IStream* stream) override;
  HRESULT ReadFromStream(IStream* stream) override;

  // CBaseFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }

  // The layer's own operations, in slot order.
  virtual uint8_t* patchFlags() { return nullptr; }
  virtual void startStreaming();
  virtual void stopStreaming();
  virtual bool hostCanDo(const char* text);
  virtual void fillNanoseconds(KzoTimeInfo& info);
  virtual bool getTimeInfo(KzoTimeInfo& info, int32_t flags);
  virtual bool sendEventsToHost(KzoEventList* events);
  virtual bool processLevel() { return false; }
  virtual HRESULT pinsWillChange(int32_t /*count*/) { return S_OK; }
  virtual HRESULT pinsChanged(int32_t /*count*/) { return S_OK; }
  virtual void collectDueEvents(int32_t /*frames*/) {}
  virtual void dropDeliveredEvents() {}
  virtual void deliverBlockEvents() {}

  CCritSec* lock() { return &lock_; }
  const WAVEFORMATEX& waveFormat() const { return waveFormat_; }

 protected:
  DxPluginFilter(const wchar_t* name, IUnknown* outer, DxPluginHost* host, HRESULT* result);

  CCritSec lock_;
  DxPluginHost* host_;
  IUnknown* automation_ = nullptr;  // the parameter automation, once it exists
  CBaseInputPin* inputPin_ = nullptr;
  CBasePin* outputPins_[64] = {};
  int32_t outputPinCount_ = 0;
  int32_t nextPinIndex_ = 0;
  WAVEFORMATEX waveFormat_{};
  int64_t streamPosition_ = 0;
  int64_t eventClock_ = 0;
  uint8_t playing_ = 0;
  int64_t transportPosition_ = 0;
  uint8_t loopPending_ = 0;
  int64_t loopEnd_ = 0;
  int64_t loopStart_ = 0;
};

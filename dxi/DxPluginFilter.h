// DxPluginFilter: the filter's base layer around any plug-in: the shared lock, the
// plug-in's host, property page and persistence interfaces, the private access
// interface, transport of the graph, and the operations that the instrument layer
// (DxInstrumentFilter) replaces.
#pragma once

#include "dxi/DxBuses.h"
#include "dxi/DxEvents.h"
#include "dxi/DxInterfaces.h"
#include "dxi/DxParamAutomation.h"
#include "dxi/DxPluginHost.h"
#include "dxi/base/BaseFilter.h"
#include "dxi/base/PersistStream.h"

#include <mmreg.h>
#include <ocidl.h>

class DxMemoryStream;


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

  // CPersistStream: the plug-in's bank, then the patch flags and the current program.
  // Saving and sizing hold the streaming lock only to copy the filter's own fields.
  HRESULT WriteToStream(IStream* stream) override;
  HRESULT ReadFromStream(IStream* stream) override;
  int SizeMax() override;
  // S_OK after a save told to keep the flag, and after any edit of a parameter or move
  // of the program since the last save or load.
  HRESULT STDMETHODCALLTYPE IsDirty() override;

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
  // How many of the next frames play at the tempo of the first (all without a tempo map).
  virtual int32_t framesToTempoChange(int32_t frames) { return frames; }

  // Buses and pins.
  HRESULT addOutputPin(const char* name);
  HRESULT removeOutputPins();
  HRESULT checkInputType(const AM_MEDIA_TYPE& type);
  HRESULT checkOutputType(int32_t bus, const AM_MEDIA_TYPE& type);
  HRESULT setType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type);
  HRESULT getOutputType(int32_t bus, int position, CMediaType& type);
  HRESULT decideOutputBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
  HRESULT reconnectOutputs();
  template <class F>
  HRESULT forEachConnectedOutput(F&& call) {
    HRESULT first = S_OK;
    for (int32_t i = 0; i < outputPinCount_; ++i) {
      if (!outputPins_[i]->IsConnected()) continue;
      HRESULT result = call(outputPins_[i]);
      if (FAILED(result) && SUCCEEDED(first)) first = result;
    }
    return first;
  }
  // The road of one block, and the tail after the input's end of stream.
  HRESULT receive(IMediaSample* sample);
  HRESULT renderTail();
  HRESULT process(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count, int32_t frames);
  CBaseInputPin* inputPin() const { return inputPin_; }
  int32_t blockCapacity() const { return blockCapacity_; }

  // The plug-in's delay at the stream's sample rate, in 100 ns units.
  REFERENCE_TIME latencyTime();

  CCritSec* lock() { return &lock_; }
  const WAVEFORMATEX& waveFormat() const { return waveFormat_; }

 protected:
  DxPluginFilter(const wchar_t* name, IUnknown* outer, DxPluginHost* host, HRESULT* result);

  // Input pin, output pins and adapters, one per bus; the result of the first failure.
  HRESULT buildBuses();
  HRESULT prepareOutput(DxOutputPin* pin, DxSampleDescriptor& descriptor, IMediaSample* input);
  HRESULT deliverOutput(DxOutputPin* pin, DxSampleDescriptor& descriptor, HRESULT result, bool release);
  // The parameter automation; the host's edits go to it.
  HRESULT createAutomation();
  // Renders one stretch of at most the block capacity, with its events, in calls of the
  // plug-in that end where the host's position jumps (a loop's end) or its tempo changes.
  HRESULT renderStretch(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count, int32_t frames);
  // Renders frames in stretches no longer than the block capacity, split by automation.
  HRESULT renderFrames(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count, int32_t frames);
  // The whole stored state into image; false when the bank could not be written. stamp:
  // the changes that the state holds.
  bool writeState(DxMemoryStream& image, uint32_t& stamp);
  uint32_t changeStamp() const;
  static HRESULT acceptableAudio(const AM_MEDIA_TYPE& type);

  CCritSec lock_;         // the streaming lock
  CCritSec persistLock_;  // one save, size query or load at a time; taken before lock_
  std::atomic<uint32_t> savedStamp_{0};  // the changes that the last save or load held
  DxPluginHost* host_;
  DxParamAutomation* automation_ = nullptr;  // the parameter automation, once it exists
  DxInputPin* inputPin_ = nullptr;
  DxOutputPin* outputPins_[64] = {};
  int32_t outputPinCount_ = 0;
  int32_t nextPinIndex_ = 0;
  std::unique_ptr<DxBusAdapter> inputAdapter_;
  std::unique_ptr<DxBusAdapter> outputAdapters_[64];
  int32_t busCount_ = 0;
  int32_t blockCapacity_ = 0;
  std::unique_ptr<float[]> scratch_;  // plug-in channels that no bus takes
  WAVEFORMATEX waveFormat_{};
  int64_t streamPosition_ = 0;
  int64_t eventClock_ = 0;
  DxTransport transport_;
};

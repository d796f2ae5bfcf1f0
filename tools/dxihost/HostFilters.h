// The test host's own filters: HostGraph (IFilterGraph and IMediaEventSink, recording
// notifications), HostSourceFilter (one output pin of float samples from its own
// allocator, optionally with the sample extension) and HostSinkFilter (one input pin
// that records what arrives).
#pragma once

#include "dxi/base/Allocator.h"
#include "dxi/base/BaseFilter.h"
#include "dxi/base/BasePin.h"

#include <vector>

struct GraphEvent {
  long code;
  LONG_PTR param1;
  LONG_PTR param2;
};

class HostGraph : public IFilterGraph, public IMediaEventSink {
 public:
  HostGraph() = default;
  virtual ~HostGraph() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  // The host owns the graph; references are counted but never delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&ref_)); }

  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) override;
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return S_OK; }

  HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

  const std::vector<GraphEvent>& events() const { return events_; }
  int countEvents(long code) const;
  void clearEvents() { events_.clear(); }
  const std::vector<IBaseFilter*>& filters() const { return filters_; }

 private:
  volatile LONG ref_ = 0;
  std::vector<IBaseFilter*> filters_;  // referenced
  std::vector<GraphEvent> events_;
};

class HostSourceFilter;

class HostSourcePin : public CBaseOutputPin {
 public:
  HostSourcePin(HostSourceFilter* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  HostSourceFilter* source_;
};

class HostSourceFilter : public CBaseFilter {
 public:
  // channels 1 or 2; blockFrames is the buffer size in frames.
  HostSourceFilter(int channels, int rate, int blockFrames, bool sampleExtension);
  ~HostSourceFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // Delivers one sample of interleaved frames (at most the block size); start time in
  // 100-ns units when given.
  HRESULT push(const std::vector<float>& interleaved, const REFERENCE_TIME* start);
  HRESULT endOfStream() { return pin_.DeliverEndOfStream(); }
  HRESULT flush();

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  int blockFrames() const { return blockFrames_; }
  bool sampleExtension() const { return extension_; }
  HostSourcePin& pin() { return pin_; }

 private:
  CCritSec lock_;
  int channels_;
  int rate_;
  int blockFrames_;
  bool extension_;
  HostSourcePin pin_;
};

struct ReceivedSample {
  bool hasTime = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool discontinuity = false;
  std::vector<float> data;  // interleaved
};

class HostSinkFilter;

class HostSinkPin : public CBaseInputPin {
 public:
  HostSinkPin(HostSinkFilter* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

 private:
  HostSinkFilter* sink_;
};

class HostSinkFilter : public CBaseFilter {
 public:
  HostSinkFilter();
  ~HostSinkFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  HostSinkPin& pin() { return pin_; }

  // What arrived, guarded by the sink's lock.
  std::vector<ReceivedSample> samples();
  int endOfStreamCount();
  int flushCount();
  int channels() const;
  void clear();
  // Receive answers S_FALSE (no more, thanks) once this many samples arrived; -1: never.
  void setAcceptLimit(int samples);

 private:
  friend class HostSinkPin;
  CCritSec lock_;
  CCritSec recordLock_;
  HostSinkPin pin_;
  std::vector<ReceivedSample> samples_;
  int endOfStreams_ = 0;
  int flushes_ = 0;
  int acceptLimit_ = -1;
};

// The float wave format of the host's pins.
CMediaType floatAudioType(int channels, int rate);
// Channels of a float audio type, 0 for another type.
int floatAudioChannels(const AM_MEDIA_TYPE& type);

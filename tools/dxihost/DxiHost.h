// DxiHost: the project's own host of DirectX-instrument filters. Loads a library and
// creates its filter (through DllGetClassObject, or CoCreateInstance once registered),
// plays the filter graph, connects a source before and sinks after the filter, drives
// the graph state and the instrument's host side (see HostContext.h), saves and loads
// state, and pumps the thread's messages.
#pragma once

#include "tools/dxihost/HostContext.h"
#include "tools/dxihost/HostFilters.h"

#include <medparam.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

class DxiHost {
 public:
  DxiHost();
  ~DxiHost();
  DxiHost(const DxiHost&) = delete;
  DxiHost& operator=(const DxiHost&) = delete;

  // The library stays loaded until unload() or the host's end.
  bool load(const std::string& path, std::string& error);
  HRESULT createFilter(REFCLSID clsid);       // the loaded library's class factory
  HRESULT createRegistered(REFCLSID clsid);   // CoCreateInstance
  HRESULT adoptFilter(IBaseFilter* filter);   // a filter made elsewhere; referenced
  IBaseFilter* filter() const { return filter_; }
  template <class T>
  HRESULT query(REFIID iid, T** out) const {
    return filter_ ? filter_->QueryInterface(iid, reinterpret_cast<void**>(out)) : E_UNEXPECTED;
  }
  HostGraph& graph() { return graph_; }

  // Pins of the filter by direction, referenced (the caller releases them).
  std::vector<IPin*> pins(PIN_DIRECTION direction) const;

  // What the filter's output pin (0, 1, ...) reports through IAMLatency, in 100 ns units.
  HRESULT outputLatency(size_t pin, REFERENCE_TIME& latency) const;
  // A time in 100 ns units as frames at the rate, to the nearest frame.
  static int64_t framesOf(REFERENCE_TIME time, int rate) { return (time * rate + 5000000) / 10000000; }

  // A source on the filter's first input pin; the host context's frames are at its rate.
  HRESULT connectSource(int channels, int rate, int blockFrames, bool sampleExtension);
  // One sink per output pin of the filter; answers how many were connected.
  HRESULT connectSinks(int* connected = nullptr);
  HostSourceFilter* source() const { return source_; }
  HostSinkFilter* sink(size_t index) const { return index < sinks_.size() ? sinks_[index] : nullptr; }
  size_t sinkCount() const { return sinks_.size(); }

  HRESULT pause();
  HRESULT run(REFERENCE_TIME start = 0);
  HRESULT stop();
  FILTER_STATE state() const;

  // Interleaved frames through the source; the start time follows the stream when asked.
  HRESULT push(const std::vector<float>& interleaved, bool timed);
  HRESULT pushSilence(int frames, bool timed);
  HRESULT endOfStream();
  HRESULT flush();

  // The instrument's host side (IDxSynth): connection to the host context, transport
  // in ticks, sequenced events (with their channel-settings source) and live events.
  HostContext& context() { return context_; }
  HRESULT connectHost();
  HRESULT disconnectHost();
  HRESULT startTransport(LONG ticks);
  HRESULT loopTransport(LONG restartTicks, LONG endTicks);
  HRESULT stopTransport(LONG ticks);
  HRESULT sendSequenced(const std::vector<DxHostSequencedEvent>& events, LONG source);
  HRESULT sendLive(const std::vector<DxHostLiveEvent>& events, void* sender);

  // Parameters and envelopes through IMediaParams.
  HRESULT setParam(DWORD index, float value);
  HRESULT getParam(DWORD index, float& value);
  HRESULT addEnvelope(DWORD index, const std::vector<MP_ENVELOPE_SEGMENT>& segments);
  HRESULT flushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end);

  // The filter's property page in a frame window of the host's own, over a tab control.
  HRESULT showPropertyPage();
  HWND pageWindow() const { return pageWindow_; }  // the frame
  HWND tabControl() const { return tabControl_; }
  HWND pageChild() const;                          // the page's own window
  IPropertyPage* page() const { return page_; }
  void closePropertyPage();

  // Pushes silence through the source for the given frames (sources and sinks
  // connected, graph running) and writes what the sinks received, channel after
  // channel of sink after sink, as a 32-bit float WAV file.
  HRESULT renderToWav(const std::string& path, int frames);

  // State through IPersistStream and a memory stream, kept in a file.
  HRESULT saveState(const std::string& path);
  HRESULT loadState(const std::string& path);

  // Delivers the thread's messages for ms milliseconds (0: what is waiting now).
  static void pumpMessages(DWORD ms);

  // Disconnects and releases everything of the graph, the filter last.
  void releaseFilter();
  // The loaded library's DllCanUnloadNow; E_FAIL without one.
  HRESULT canUnloadNow() const;
  void unload();

 private:
  void removeHostFilter(CBaseFilter* filter);

  template <class I, class F>
  HRESULT withInterface(REFIID iid, F call);
  template <class F>
  HRESULT withSynth(F call);
  template <class F>
  HRESULT withParams(F call);

  HMODULE library_ = nullptr;
  HostContext context_;
  IPropertyPage* page_ = nullptr;
  HWND pageWindow_ = nullptr;
  HWND tabControl_ = nullptr;
  bool comInitialised_ = false;
  HostGraph graph_;
  IBaseFilter* filter_ = nullptr;
  HostSourceFilter* source_ = nullptr;  // referenced
  std::vector<HostSinkFilter*> sinks_;  // referenced
  REFERENCE_TIME streamTime_ = 0;
};

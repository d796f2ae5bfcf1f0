// DxiHost: the project's own host of DirectX-instrument filters. Loads a library and
// creates its filter (through DllGetClassObject, or CoCreateInstance once registered),
// plays the filter graph, connects a source before and sinks after the filter, drives
// the graph state and the instrument's host side (see HostContext.h), saves and loads
// state, and pumps the thread's messages.
#pragma once

#include "tools/dxihost/HostFilters.h"

#include <memory>
#include <string>
#include <vector>

class HostContext;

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

  // A source on the filter's first input pin.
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

  HMODULE library_ = nullptr;
  bool comInitialised_ = false;
  HostGraph graph_;
  IBaseFilter* filter_ = nullptr;
  HostSourceFilter* source_ = nullptr;  // referenced
  std::vector<HostSinkFilter*> sinks_;  // referenced
  REFERENCE_TIME streamTime_ = 0;
};

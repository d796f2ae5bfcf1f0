// DxParamAutomation: the filter's parameters for the host (IMediaParams and friends),
// one envelope per parameter played back at split points inside each block, and the
// plug-in's own edits passed on to the host's user-interface callback.
#pragma once

#include "dxi/DxPluginHost.h"
#include "dxi/base/ComBase.h"

#include <medparam.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The user-interface callback interfaces of media parameters with their published ids,
// written out here because the MinGW headers lack them.
inline const IID IID_IMediaParamsUICallback = {
    0xb8e0480a, 0xe08d, 0x4a5d, {0x92, 0x28, 0x24, 0x80, 0x17, 0x03, 0x23, 0x68}};
inline const IID IID_IMediaParamsSetUICallback = {
    0xf5011136, 0xc416, 0x48b9, {0x8c, 0x35, 0xe7, 0xc5, 0xf9, 0xaa, 0x6f, 0xdf}};

struct IMediaParamsUICallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD* indexes, DWORD count) = 0;
  virtual HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD* indexes, DWORD count, MP_DATA* values) = 0;
  virtual HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD* indexes, DWORD count) = 0;
};

struct IMediaParamsSetUICallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetUICallback(IMediaParamsUICallback* callback) = 0;
};

// The plug-in's side of the parameters.
class DxParamPlugin {
 public:
  virtual ~DxParamPlugin() = default;
  virtual int32_t parameterCount() = 0;
  virtual float value(int32_t index) = 0;
  virtual void setValue(int32_t index, float value) = 0;
  virtual std::string name(int32_t index) = 0;
  virtual std::string label(int32_t index) = 0;
};

// The plug-in behind a filter's host.
std::unique_ptr<DxParamPlugin> dxParamPluginOf(DxPluginHost* host);

// One parameter's envelope, with a lock of its own.
class DxParamEnvelope {
 public:
  HRESULT add(const MP_ENVELOPE_SEGMENT* segments, size_t count);
  HRESULT flush(REFERENCE_TIME start, REFERENCE_TIME end);
  // started: set when a segment takes over from a static value.
  HRESULT evaluate(REFERENCE_TIME t, bool& started);
  void setStatic(float value);
  void setCapturing(bool on);
  bool capturing();
  float valueInForce();
  bool hasSegments();
  // Marks the segment starts and ends, in frames, that lie in [from, to): marks[frame - from].
  void boundaries(int64_t from, int64_t to, double rate, uint8_t* marks);

 private:
  CCritSec lock_;
  std::vector<MP_ENVELOPE_SEGMENT> segments_;
  float current_ = 0.0f;
  bool static_ = true;
  bool capturing_ = false;
  float staticValue_ = 0.0f;
};

// The value of a segment at x (0 .. 1 of its length).
float dxCurveValue(const MP_ENVELOPE_SEGMENT& segment, double x);

class DxParamAutomation : public IMediaParams,
                          public IMediaParamInfo,
                          public IMediaParamsSetUICallback,
                          public IMediaParamsUICallback,
                          public DxEditTarget {
 public:
  // owner: the filter, which holds every reference for the automation.
  DxParamAutomation(IUnknown* owner, std::unique_ptr<DxParamPlugin> plugin);
  ~DxParamAutomation() override;
  DxParamAutomation(const DxParamAutomation&) = delete;
  DxParamAutomation& operator=(const DxParamAutomation&) = delete;

  // The automation's own interfaces, for the filter's query.
  HRESULT ownInterface(REFIID iid, void** out);

  // IUnknown: the filter's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  // IMediaParams
  HRESULT STDMETHODCALLTYPE GetParam(DWORD index, MP_DATA* value) override;
  HRESULT STDMETHODCALLTYPE SetParam(DWORD index, MP_DATA value) override;
  HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments) override;
  HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) override;
  HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID format, MP_TIMEDATA data) override;

  // IMediaParamInfo
  HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override;
  HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, MP_PARAMINFO* info) override;
  HRESULT STDMETHODCALLTYPE GetParamText(DWORD index, WCHAR** text) override;
  HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* count) override;
  HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD index, GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override;

  // IMediaParamsSetUICallback
  HRESULT STDMETHODCALLTYPE SetUICallback(IMediaParamsUICallback* callback) override;

  // IMediaParamsUICallback
  HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD* indexes, DWORD count) override;
  HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD* indexes, DWORD count, MP_DATA* values) override;
  HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD* indexes, DWORD count) override;

  // DxEditTarget: the plug-in's own edits.
  void beginCapture(int32_t index) override;
  void endCapture(int32_t index) override;
  bool isValidIndex(int32_t index) override { return index >= 0 && index < count_; }
  bool isCapturing(int32_t index) override;
  void changedByPlugin(int32_t index, float value) override;

  // Edits of the host and the plug-in so far (not envelope playback); only ever grows.
  uint32_t editCount() const { return edits_.load(std::memory_order_acquire); }

  // Set up outside streaming, inside the filter lock: the rate, and room for the split
  // points of a stretch of up to frames (false when memory failed).
  void setSampleRate(int32_t rate) { sampleRate_ = rate; }
  bool setBlockCapacity(int32_t frames);
  // The streaming side, inside the filter lock; neither allocates. Split points of the
  // stretch [from, to) in frames, ascending and distinct; none without envelopes. A
  // stretch is cut to the block capacity. The list stays valid until the next call.
  const std::vector<int64_t>& splitPoints(int64_t from, int64_t to);
  HRESULT applyAt(int64_t frame);

 private:
  bool validOrAll(DWORD index) const { return index < static_cast<DWORD>(count_) || index == 0xFFFFFFFF; }
  // A value set from outside the envelope; the plug-in gets it when apply is set.
  HRESULT setValue(DWORD index, MP_DATA value, bool apply);
  HRESULT changed(DWORD* indexes, DWORD count, MP_DATA* values, bool apply);

  IUnknown* owner_;
  std::unique_ptr<DxParamPlugin> plugin_;
  IMediaParamsUICallback* hostCallback_ = nullptr;
  int32_t count_ = 0;
  std::unique_ptr<DxParamEnvelope[]> envelopes_;
  std::vector<MP_PARAMINFO> info_;
  // The value last given to the plug-in, per parameter: set by the host's thread, read
  // and set by the streaming thread.
  std::unique_ptr<std::atomic<float>[]> cached_;
  std::atomic<uint32_t> edits_{0};
  int32_t sampleRate_ = 44100;
  double controlPeriod_ = 0.02;
  std::vector<uint8_t> marks_;    // one per frame of the largest stretch, all 0 between calls
  std::vector<int64_t> points_;   // room for one point per frame of the largest stretch
};

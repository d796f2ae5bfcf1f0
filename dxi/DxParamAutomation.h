// DxParamAutomation: the filter's parameters for the host (IMediaParams and friends),
// one envelope per parameter played back at split points inside each block, and the
// plug-in's own edits passed on to the host's user-interface callback.
#pragma once

#include "dxi/DxPluginHost.h"
#include "dxi/base/ComBase.h"

#include <medparam.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The user-interface callback interfaces of media parameters, which the system headers
// lack; their ids are ours.
inline const IID IID_IMediaParamsUICallback = {
    0x3f2c9a55, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};
inline const IID IID_IMediaParamsSetUICallback = {
    0x3f2c9a56, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};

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
  HRESULT evaluate(REFERENCE_TIME t);
  void setStatic(float value);
  void setCapturing(bool on);
  bool capturing();
  float valueInForce();
  bool hasSegments();
  // Segment starts and ends, in frames, that lie in [from, to).
  void boundaries(int64_t from, int64_t to, double rate, std::vector<int64_t>& points);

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

  // The streaming side, inside the filter lock.
  void setSampleRate(int32_t rate) { sampleRate_ = rate; }
  // Split points of the stretch [from, to) in frames, ascending; none without envelopes.
  void splitPoints(int64_t from, int64_t to, std::vector<int64_t>& points);
  HRESULT applyAt(int64_t frame);

 private:
  bool validOrAll(DWORD index) const { return index < static_cast<DWORD>(count_) || index == 0xFFFFFFFF; }

  IUnknown* owner_;
  std::unique_ptr<DxParamPlugin> plugin_;
  IMediaParamsUICallback* hostCallback_ = nullptr;
  int32_t count_ = 0;
  std::unique_ptr<DxParamEnvelope[]> envelopes_;
  std::vector<MP_PARAMINFO> info_;
  std::vector<float> cached_;
  int32_t sampleRate_ = 44100;
  double controlPeriod_ = 0.02;
  bool applyToPlugin_ = true;
};

/*
 * Ties the graph's state changes to the plug-in: Pause out of the stopped state resumes the host
 * and Stop suspends it, both under lock_, which time queries take too. The filter owns the host,
 * and the automation once createAutomation has made it; until then interface queries pass the
 * automation by. The virtual methods near the end are default answers that a derived layer can
 * replace.
 */
#include "dxi/DxPluginFilter.h"


#include <cstring>
#include <new>

DxPluginFilter::DxPluginFilter(const wchar_t* name, IUnknown* outer, DxPluginHost* host, HRESULT* result)
    : CBaseFilter(name, outer, &lock_, CLSID_DxInstrumentFilter), CPersistStream(outer, result), host_(host) {
  waveFormat_.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  waveFormat_.nChannels = 2;
  waveFormat_.nSamplesPerSec = 44100;
  waveFormat_.nAvgBytesPerSec = 352800;
  waveFormat_.nBlockAlign = 8;
  waveFormat_.wBitsPerSample = 32;
  waveFormat_.cbSize = 18;  // until a connection sets it
}

DxPluginFilter::~DxPluginFilter() {
  if (FAILED(removeOutputPins()))
    for (int32_t i = 0; i < outputPinCount_; ++i) delete outputPins_[i];
  delete inputPin_;
  // Detaching comes before the deletes: setFilter ends captures still pending through the old
  // automation, which must be alive for that, and the host must no longer point at it afterwards.
  host_->setFilter(nullptr, nullptr);
  delete automation_;
  DxPluginHost::destroy(host_);
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
  if (IsEqualIID(iid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), out);
  if (IsEqualIID(iid, IID_IDxFilterAccess)) return GetInterface(static_cast<IDxFilterAccess*>(this), out);
  if (automation_ && SUCCEEDED(automation_->ownInterface(iid, out))) return S_OK;
  return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT DxPluginFilter::createAutomation() {
  // The automation forwards its reference counting to the owner given here, so no Release deletes
  // it; the destructor does.
  automation_ = new (std::nothrow) DxParamAutomation(GetOwner(), dxParamPluginOf(host_));
  if (!automation_) return E_OUTOFMEMORY;
  host_->setFilter(static_cast<IDxFilterAccess*>(this), automation_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::Stop() {
  CAutoLock lock(&lock_);
  if (state_ == State_Stopped) return S_OK;
  HRESULT result = CBaseFilter::Stop();
  stopStreaming();
  return result;
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::Pause() {
  CAutoLock lock(&lock_);
  if (state_ == State_Paused) return S_OK;
  // Read before the base changes state_: a pause from running also restarts the position at 0 but
  // must not resume a plug-in that is already on.
  const bool wasStopped = state_ == State_Stopped;
  streamPosition_ = 0;
  HRESULT result = CBaseFilter::Pause();
  if (FAILED(result)) return result;
  // Without an input the tail is rendered at once.
  if (inputPin_ && !inputPin_->IsConnected()) inputPin_->EndOfStream();
  if (wasStopped) startStreaming();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(&lock_);
  HRESULT result = CBaseFilter::Run(start);
  if (FAILED(result)) return result;
  if (inputPin_ && !inputPin_->IsConnected()) inputPin_->EndOfStream();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_DxEditorPage;
  return S_OK;
}

int DxPluginFilter::GetPinCount() { return outputPinCount_ + (inputPin_ ? 1 : 0); }

CBasePin* DxPluginFilter::GetPin(int n) {
  // With an input, 0 is the input and 1 is outputPins_[0]; without one, 0 is outputPins_[0]. Past
  // the end the answer is null.
  if (inputPin_) {
    if (n == 0) return inputPin_;
    --n;
  }
  return n >= 0 && n < outputPinCount_ ? outputPins_[n] : nullptr;
}

REFERENCE_TIME DxPluginFilter::latencyTime() {
  const int64_t frames = host_->latencyFrames();
  CAutoLock lock(&lock_);
  const int64_t rate = waveFormat_.nSamplesPerSec > 0 ? waveFormat_.nSamplesPerSec : 44100;
  // To the nearest unit, so that the host's way back to frames comes out whole.
  return (frames * 10000000 + rate / 2) / rate;
}

void DxPluginFilter::startStreaming() { host_->resume(); }
void DxPluginFilter::stopStreaming() { host_->suspend(); }

bool DxPluginFilter::hostCanDo(const char* text) { return std::strcmp(text, "sendKzoTimeInfo") == 0; }

void DxPluginFilter::fillNanoseconds(KzoTimeInfo& info) {
  // Milliseconds to nanoseconds; the 32-bit tick count wraps to 0 after about 49.7 days.
  info.systemTimeNs = static_cast<double>(GetTickCount()) * 1000000.0;
}

bool DxPluginFilter::getTimeInfo(KzoTimeInfo& info, int32_t flags) {
  CAutoLock lock(&lock_);
  // Assigned, not or-ed, so flags from an earlier query do not linger in the reused record.
  info.validFlags = transport_.playing ? kzo::time::Playing : 0;
  info.framePosition = static_cast<double>(transport_.position);
  if (flags & kzo::time::SystemTimeValid) {
    fillNanoseconds(info);
    info.validFlags |= kzo::time::SystemTimeValid;
  }
  return true;
}

bool DxPluginFilter::sendEventsToHost(KzoEventList* /*events*/) { return false; }

#include "dxi/DxInstrumentFilter.h"

#include "plugin/KzoEffectBase.h"

#include <cstring>
#include <new>

namespace {

const CFactoryTemplate kTemplates[] = {
    {L"Rhyvex 3", &CLSID_DxInstrumentFilter, DxInstrumentFilter::create, nullptr, nullptr},
};

// One creation at a time per process: a plug-in that creates a filter while it starts
// gets none.
bool creationUnderWay = false;

template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CUnknown* DxInstrumentFilter::create(IUnknown* outer, HRESULT* result) {
  *result = E_UNEXPECTED;
  if (creationUnderWay) return nullptr;
  creationUnderWay = true;
  DxPluginHost* host = DxPluginHost::create();
  if (!host) {
    creationUnderWay = false;
    return nullptr;
  }
  DxPluginHost::guarded([host] { host->plugin()->onOpen(); });
  auto* filter = new (std::nothrow) DxInstrumentFilter(outer, host, result);
  creationUnderWay = false;
  if (!filter) {
    delete host;
    *result = E_UNEXPECTED;
    return nullptr;
  }
  host->setFilter(static_cast<IDxFilterAccess*>(filter), nullptr);
  return filter;
}

DxInstrumentFilter::DxInstrumentFilter(IUnknown* outer, DxPluginHost* host, HRESULT* result)
    : DxPluginFilter(L"DxInstrumentFilter", outer, host, result) {
  const ChannelSettings keep = {255, 0, 0, 0, 0, 0};
  for (ChannelSettings& c : channels_) c = keep;
  defaultChannel_ = keep;
  // Only a plug-in that says it can (1) has program names on every channel.
  int32_t canName = 0;
  DxPluginHost::guarded([&] { canName = host->plugin()->queryCapability("midiProgramNames"); });
  instrumentChannels_ = canName > 0 ? 16 : 1;
  *result = S_OK;
}

DxInstrumentFilter::~DxInstrumentFilter() {
  releaseAndClear(timeBase_);
  releaseAndClear(meter_);
  releaseAndClear(converter_);
  releaseAndClear(outputQueue_);
  releaseAndClear(pinChangeSink_);
  releaseAndClear(offline_);
  releaseAndClear(further_);
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IDxChannelSettings)) return GetInterface(static_cast<IDxChannelSettings*>(this), out);
  if (IsEqualIID(iid, IID_IDxOutputQueueHolder)) return GetInterface(static_cast<IDxOutputQueueHolder*>(this), out);
  return DxPluginFilter::NonDelegatingQueryInterface(iid, out);
}

DxInstrumentFilter::ChannelSettings& DxInstrumentFilter::settingsFor(int32_t source) {
  return source >= 0 && source < 16 ? channels_[source] : defaultChannel_;
}

const DxInstrumentFilter::ChannelSettings& DxInstrumentFilter::channelSettings(int32_t source) const {
  return source >= 0 && source < 16 ? channels_[source] : defaultChannel_;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::set(const DxChannelSettingChange* change) {
  if (!change) return E_POINTER;
  CAutoLock lock(&lock_);
  ChannelSettings& target = settingsFor(change->source);
  switch (change->field) {
    case 0: target.forcedChannel = change->value; break;
    case 1: target.muteFlags = static_cast<uint8_t>((target.muteFlags & ~change->mask) | change->value); break;
    case 2: target.velocityOffsetA = static_cast<int8_t>(change->value); break;
    case 3: target.velocityOffsetB = static_cast<int8_t>(change->value); break;
    case 4: target.keyOffsetA = static_cast<int8_t>(change->value); break;
    case 5: target.keyOffsetB = static_cast<int8_t>(change->value); break;
    default: break;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::set(IDxOutputEventQueue* queue) {
  CAutoLock lock(&lock_);
  if (queue) queue->AddRef();
  releaseAndClear(outputQueue_);
  outputQueue_ = queue;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentFilter::get(IDxOutputEventQueue** queue) {
  if (!queue) return E_POINTER;
  CAutoLock lock(&lock_);
  *queue = outputQueue_;
  if (!outputQueue_) return S_FALSE;
  outputQueue_->AddRef();
  return S_OK;
}

bool DxInstrumentFilter::hostCanDo(const char* text) {
  if (std::strcmp(text, "sendKzoTimeInfo") == 0) return true;
  CAutoLock lock(&lock_);
  if (std::strcmp(text, "sendKzoEvents") == 0 || std::strcmp(text, "sendKzoMidiEvent") == 0) return true;
  if (std::strcmp(text, "receiveKzoEvents") == 0 || std::strcmp(text, "receiveKzoMidiEvent") == 0)
    return outputQueue_ != nullptr;
  return false;
}

HRESULT dxGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  setFactoryTemplates(kTemplates, 1);
  return getClassObject(clsid, iid, out);
}

HRESULT dxCanUnloadNow() { return canUnloadNow(); }

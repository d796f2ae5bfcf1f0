// DxInstrumentFilter: the DirectX-instrument filter that hosts create: the sequencer
// side over DxPluginFilter (channel settings, the host's output event queue, patch
// flags, capability answers), its creation and the module's class table.
#pragma once

#include "dxi/DxPluginFilter.h"

class DxInstrumentFilter : public DxPluginFilter, public IDxChannelSettings, public IDxOutputQueueHolder {
 public:
  // The class factory's creation function: the filter, or null with the result code.
  static CUnknown* create(IUnknown* outer, HRESULT* result);
  ~DxInstrumentFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IDxChannelSettings
  HRESULT STDMETHODCALLTYPE set(const DxChannelSettingChange* change) override;
  // IDxOutputQueueHolder
  HRESULT STDMETHODCALLTYPE set(IDxOutputEventQueue* queue) override;
  HRESULT STDMETHODCALLTYPE get(IDxOutputEventQueue** queue) override;

  uint8_t* patchFlags() override { return patchFlags_; }
  bool hostCanDo(const char* text) override;
  bool processLevel() override { return offline_ != nullptr; }

  struct ChannelSettings {
    uint8_t forcedChannel;  // 255: keep the event's own
    uint8_t muteFlags;
    int8_t velocityOffsetA, velocityOffsetB;
    int8_t keyOffsetA, keyOffsetB;
  };
  // The record of a source 0 .. 15, or the default record.
  const ChannelSettings& channelSettings(int32_t source) const;
  int instrumentChannelCount() const { return instrumentChannels_; }

 private:
  DxInstrumentFilter(IUnknown* outer, DxPluginHost* host, HRESULT* result);
  ChannelSettings& settingsFor(int32_t source);

  uint8_t connected_ = 0;
  IDxTimeBase* timeBase_ = nullptr;
  IDxMeter* meter_ = nullptr;
  IDxSampleTimeConverter* converter_ = nullptr;
  IDxOutputEventQueue* outputQueue_ = nullptr;
  IDxPinChangeSink* pinChangeSink_ = nullptr;
  IUnknown* offline_ = nullptr;
  IUnknown* further_ = nullptr;
  int instrumentChannels_ = 0;  // channel objects come with the name lists
  uint8_t patchFlags_[128] = {};
  ChannelSettings channels_[16];
  ChannelSettings defaultChannel_;
  int64_t startPosition_ = 0;
  int64_t loopOffset_ = 0;
  double ticksPerQuarter_ = 0.0;
};

// The module's class table and its COM entries (behind the library's exports).
HRESULT dxGetClassObject(REFCLSID clsid, REFIID iid, void** out);
HRESULT dxCanUnloadNow();

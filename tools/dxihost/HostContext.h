// The host side that a DirectX instrument connects to: HostContext answers the time
// base (a tempo map, 960 ticks per quarter by default) and, each when enabled, the
// meter, the sample-time converter, the output event queue (recording what the
// instrument sends), the pin-change sink (recording phases and counts), the offline
// indicator and the further interface. HostEventCollection carries host events.
#pragma once

#include "dxi/DxInterfaces.h"

#include <cstdint>
#include <vector>

class HostContext : public IDxTimeBase,
                    public IDxMeter,
                    public IDxSampleTimeConverter,
                    public IDxOutputEventQueue,
                    public IDxPinChangeSink {
 public:
  struct Options {
    bool timeBase = true;
    bool meter = true;
    bool converter = true;
    bool outputQueue = true;
    bool pinChangeSink = true;
    bool offline = false;
    bool further = false;
  };
  struct Sent {
    IDxOutputQueueHolder* sender;
    DxHostOutputEvent event;
  };
  struct PinChange {
    LONG phase;
    IBaseFilter* filter;
    LONG count;
  };

  HostContext();
  virtual ~HostContext() = default;
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  Options options;
  int32_t ticksPerQuarterNote = 960;
  double sampleRate = 44100.0;
  HRESULT outputQueueAnswer = S_OK;  // what addEvent answers
  std::vector<Sent> sent;
  std::vector<PinChange> pinChanges;

  // Tempo in beats per minute from a tick on; meter (numerator, denominator as a power
  // of two) from a tick on. Entries are kept in tick order; one at tick 0 replaces the
  // default (120 BPM, 4/4).
  void setTempo(int32_t tick, double bpm);
  void setMeter(int32_t tick, int32_t numerator, int32_t denominatorPower);
  // Back to the default tempo and meter alone.
  void clearMaps();
  double ticksToMilliseconds(double ticks) const;
  double millisecondsToTicks(double ms) const;
  LONG references() const { return ref_; }

  // IUnknown: the interfaces the options enable; never deleted by its count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&ref_)); }

  HRESULT STDMETHODCALLTYPE ticksToMs(LONG ticks, LONG* ms) override;
  HRESULT STDMETHODCALLTYPE msToTicks(LONG ms, LONG* ticks) override;
  HRESULT STDMETHODCALLTYPE ticksPerQuarter(LONG* ticks) override;
  HRESULT STDMETHODCALLTYPE tempoIndexAt(LONG ticks, LONG* index) override;
  HRESULT STDMETHODCALLTYPE tempoCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE tempoEntry(LONG index, LONG* startTicks, LONG* tempo) override;

  HRESULT STDMETHODCALLTYPE meterCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE barAt(LONG ticks, LONG* bar) override;
  HRESULT STDMETHODCALLTYPE meterIndexAt(LONG ticks, LONG* index) override;
  HRESULT STDMETHODCALLTYPE ticksPerBar(LONG index, LONG* ticks) override;
  HRESULT STDMETHODCALLTYPE meterEntry(LONG index, LONG* startTicks, LONG* numerator, LONG* denominatorPower) override;

  HRESULT STDMETHODCALLTYPE convert(DxSampleTime* time, LONG targetFormat) override;
  HRESULT STDMETHODCALLTYPE addEvent(IDxOutputQueueHolder* sender, const DxHostOutputEvent* event) override;
  HRESULT STDMETHODCALLTYPE notify(LONG phase, IBaseFilter* filter, LONG outputPins) override;

 private:
  struct Tempo {
    int32_t tick;
    double bpm;
  };
  struct Meter {
    int32_t tick;
    int32_t numerator;
    int32_t denominatorPower;
  };
  // The offline indicator and the further interface: present, nothing more.
  class Marker : public IUnknown {
   public:
    explicit Marker(HostContext* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

   private:
    HostContext* owner_;
  };

  int32_t ticksPerBarOf(const Meter& meter) const;

  volatile LONG ref_ = 0;
  std::vector<Tempo> tempos_;
  std::vector<Meter> meters_;
  Marker offline_;
  Marker further_;
};

// Events of one call: sequenced (17-byte records) or live (7-byte records).
class HostEventCollection : public IDxEventCollection {
 public:
  void addSequenced(const DxHostSequencedEvent& event);
  void addLive(const DxHostLiveEvent& event);
  // getEvent fails from this index on (-1: never).
  int failFrom = -1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&ref_)); }
  HRESULT STDMETHODCALLTYPE getCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE getEvent(LONG index, const void** record) override;

 private:
  volatile LONG ref_ = 0;
  std::vector<DxHostSequencedEvent> sequenced_;
  std::vector<DxHostLiveEvent> live_;
};

// Record helpers.
DxHostSequencedEvent hostNote(int32_t tick, uint8_t channel, uint8_t key, uint8_t velocity, int32_t duration);
DxHostSequencedEvent hostEvent(int32_t tick, uint8_t channel, int32_t kind, uint8_t data1, uint8_t data2);
DxHostSequencedEvent hostPitchBend(int32_t tick, uint8_t channel, int16_t bend);
DxHostLiveEvent hostLive(int32_t tick, uint8_t status, uint8_t data1, uint8_t data2);

// DxInstrumentFilter: the DirectX-instrument filter that hosts create: the sequencer
// side over DxPluginFilter (channel settings, the host's output event queue, patch
// flags, capability answers), its creation and the module's class table.
#pragma once

#include "dxi/DxPluginFilter.h"

class DxInstrumentChannel;

class DxInstrumentFilter : public DxPluginFilter,
                           public IDxSynth,
                           public IDxChannelSettings,
                           public IDxOutputQueueHolder {
 public:
  // The class factory's creation function: the filter, or null with the result code.
  static CUnknown* create(IUnknown* outer, HRESULT* result);
  ~DxInstrumentFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IDxSynth: host connection, transport and events.
  HRESULT STDMETHODCALLTYPE connect(IUnknown* hostContext) override;
  HRESULT STDMETHODCALLTYPE disconnect() override;
  HRESULT STDMETHODCALLTYPE start(LONG ticks) override;
  HRESULT STDMETHODCALLTYPE loop(LONG restartTicks, LONG endTicks) override;
  HRESULT STDMETHODCALLTYPE stop(LONG ticks) override;
  HRESULT STDMETHODCALLTYPE receiveMidi(LONG first, LONG second, LONG source, IDxEventCollection* events) override;
  HRESULT STDMETHODCALLTYPE receiveInput(void* sender, IDxEventCollection* events) override;
  // IDxSynth: instrument names of channel 0, and any channel.
  HRESULT STDMETHODCALLTYPE getBankNumbers(LONG** banks, LONG* count) override;
  HRESULT STDMETHODCALLTYPE isDrum(LONG bank, LONG patch) override;
  HRESULT STDMETHODCALLTYPE hasNoteNames(LONG bank, LONG patch) override;
  HRESULT STDMETHODCALLTYPE getPatchNames(LONG bank, IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getNoteNames(LONG bank, LONG patch, IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getControllerNames(IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getRpnNames(IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getNrpnNames(IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getChannel(LONG index, IDxInstrument** channel) override;

  // IDxChannelSettings
  HRESULT STDMETHODCALLTYPE set(const DxChannelSettingChange* change) override;
  // IDxOutputQueueHolder
  HRESULT STDMETHODCALLTYPE set(IDxOutputEventQueue* queue) override;
  HRESULT STDMETHODCALLTYPE get(IDxOutputEventQueue** queue) override;

  const AMOVIESETUP_FILTER* GetSetupData() override;
  uint8_t* patchFlags() override { return patchFlags_; }
  bool hostCanDo(const char* text) override;
  bool processLevel() override { return offline_ != nullptr; }
  bool getTimeInfo(KzoTimeInfo& info, int32_t flags) override;
  bool sendEventsToHost(KzoEventList* events) override;
  HRESULT pinsWillChange(int32_t count) override;
  HRESULT pinsChanged(int32_t count) override;
  int32_t framesToTempoChange(int32_t frames) override;
  void collectDueEvents(int32_t frames) override;
  void dropDeliveredEvents() override;
  void deliverBlockEvents() override;

  // Host time (ticks) to frames and back, each to the nearest; 0 without the host's time
  // services. Without the host's converter, both go through the walk of its tempo map at its
  // exact tempi (its milliseconds are whole), the position's own.
  int64_t ticksToFrames(int32_t ticks);
  int32_t framesToTicks(int64_t frames);
  // The host's position at a transport frame, to the frame: in quarters, and the tick it
  // lies in. False where only the host's tick is known (no tempo).
  bool positionAt(int64_t frame, double& quarters, int32_t& tick);

  using ChannelSettings = DxChannelSettings;
  int instrumentChannelCount() const { return instrumentChannels_; }

 private:
  DxInstrumentFilter(IUnknown* outer, DxPluginHost* host, HRESULT* result);
  ChannelSettings& settingsFor(int32_t source);
  // The host's converter from one time format to another; false without one or on failure.
  bool convert(int64_t value, int32_t from, int32_t to, int64_t& out);
  // The tempo in force at a tick, in hundredths of beats a minute, to the host's own
  // precision; 0 when unknown.
  double tempoAt(int32_t tick);
  // The tempo of the host's entry, in hundredths of beats a minute: the entry's whole
  // hundredths, or finer where the host's frames (its converter) or milliseconds over the
  // entry's ticks (to the next entry, or a day on for the last) tell a tempo the hundredths
  // round; 0 without the entry.
  double exactTempo(LONG index);
  // Frames from tick 0 to a tick through the tempo map at the exact tempi; false without a
  // tempo.
  bool framesOfTicks(int32_t ticks, double& frames);
  // Its inverse: ticks from tick 0 to frames, the same walk's; false without a tempo.
  bool ticksOfFrames(double frames, double& ticks);
  struct TickWalk;
  // Both walks: w on from where it got to (from tick 0 when `behind` or its entry reads
  // otherwise now), entry by entry while reaches(the next entry's tick, its frames) says the
  // target lies there or past it; the exact tempo of the entry it ends in, 0 without a tempo.
  template <class Reaches>
  double walkTempoMap(TickWalk& w, bool behind, Reaches reaches);
  // Where a transport frame lies in the host's tempo map: the tempo from a tick at a frame
  // on, and the frame where the next tempo starts (-1: none). With the host's converter, its
  // frame for the tick the frame lies in; else from the ticks the host gave at the
  // transport's known frame, through the tempo map (the host's milliseconds are far coarser
  // than a frame). False without a tempo.
  struct TempoSpan {
    int32_t ticks = 0;
    double frame = 0.0;
    double tempo = 0.0;  // hundredths of beats a minute, exact
    double nextFrame = -1.0;
    int32_t tick = 0;  // the one the frame lies in
  };
  bool spanAt(int64_t frame, TempoSpan& span);
  bool walkFromKnownFrame(int64_t frame, TempoSpan& span);
  template <class F>
  HRESULT eachEvent(IDxEventCollection* events, F&& take);

  uint8_t connected_ = 0;
  IDxTimeBase* timeBase_ = nullptr;
  IDxMeter* meter_ = nullptr;
  IDxSampleTimeConverter* converter_ = nullptr;
  IDxOutputEventQueue* outputQueue_ = nullptr;
  IDxPinChangeSink* pinChangeSink_ = nullptr;
  IUnknown* offline_ = nullptr;
  IUnknown* further_ = nullptr;
  int instrumentChannels_ = 0;
  DxInstrumentChannel* nameChannels_[16] = {};
  uint8_t patchFlags_[128] = {};
  ChannelSettings channels_[16];
  ChannelSettings defaultChannel_;
  DxEventQueues queues_;
  uint8_t lastRawStatus_ = 0;  // remembered, not applied
  int64_t startPosition_ = 0;
  int64_t loopOffset_ = 0;
  double ticksPerQuarter_ = 0.0;
  // Where the walk through the host's tempo map from the known frame got to: its entry, that
  // entry's start tick and tempo, and the frames from the known frame to it.
  struct TempoWalk {
    bool valid = false;
    int64_t knownFrame = 0;
    int32_t knownTicks = 0;
    LONG index = 0;
    LONG tick = 0;
    LONG tempo = 0;      // the entry's
    double exact = 0.0;  // its exact tempo
    double frames = 0.0;
  } tempoWalk_;
  // Where the walk from tick 0 got to: the entry, its start and tempo, the walk's tick and
  // its frames from tick 0.
  struct TickWalk {
    bool valid = false;
    LONG index = 0;
    LONG start = 0;
    LONG tempo = 0;
    LONG tick = 0;
    double frames = 0.0;
  } tickWalk_, frameWalk_;  // frameWalk_: where the inverse walk got to
  // The last entry's exact tempo: the entry, its start and tempo, the next entry's start
  // (-1: none) and the answer.
  struct ExactTempo {
    bool valid = false;
    LONG index = 0;
    LONG start = 0;
    LONG tempo = 0;
    LONG next = -1;
    double exact = 0.0;
  } exactTempo_;
  // A start or stop reads the host's tempo map afresh (it may have changed meanwhile).
  void forgetTempoWalks();
};

// The module's class table and its COM entries (behind the library's exports).
void dxUseClassTable();
HRESULT dxGetClassObject(REFCLSID clsid, REFIID iid, void** out);
HRESULT dxCanUnloadNow();
// The filters' process-wide lists go; the library's detach at a host's free only (nothing of the
// library runs any more).
void dxLibraryFreed();
// Registration of the classes, the filter and the soft-synth key of every filter.
HRESULT dxRegisterServer();
HRESULT dxUnregisterServer();

// Rhyvex: construction, the one-time initialisation from the content archives, the
// output pairs kept in the registry, host-facing texts and shutdown.
#include "plugin/Rhyvex.h"

#include "engine/graph/CompoundModule.h"
#include "engine/content/DiskImage.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/Preset.h"
#include "modules/Globals.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputRouters.h"
#include "plugin/PluginUtils.h"
#include "plugin/RegistrySettings.h"
#include "plugin/OwnTurns.h"
#include "plugin/ThreadKeeper.h"
#include "samplers/ContentAhead.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/SamplerRegistry.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kChannelsValue = "Channels";
constexpr const char* kRamSaveValue = "LMU";
constexpr int kDefaultOutputPairs = 1;  // one stereo pair for host and routers alike
// What a close that cannot be handed over waits for the system's calls inside, at most.
constexpr DWORD kEntriesWaitMs = 1000;

}  // namespace

Rhyvex::Rhyvex(KzoHostCallback host, int32_t programCount, int32_t parameterCount)
    : KZOPlugin(host, programCount, parameterCount),
      hostCalls_(std::make_unique<ManyToOneQueue<HostCall, kHostCallCapacity>>()),
      audioWrites_(std::make_unique<AudioWrite[]>(MyPlugProgram::kValueCount)) {
  markThread(ThreadRole::Maker);
  // Never inside a process call: a worker's turn whatever the host says of this thread.
  const WorkScope work(*this, WorkScope::WaitAsWorker);
  setChunkFlag(true);
  heldNoteWrites_.reserve(kNoteWrites);
  settings_ = std::make_unique<RegistrySettings>(kRhyvexSettingsKey, false);
  init();

  storedOutputPairs_ = readStoredOutputPairs();
  if (host) {
    setInputCount(0);
    setOutputCount(2 * storedOutputPairs_);
    pluginOutputCount_ = 2 * storedOutputPairs_;
    setReplacingFlag(true);
    setFlag4(false);
    setFlag2(false);
    setInstrumentFlag(true);
    askHostForIdle();
    setPluginId(kzo::fourCC("QRX3"));
  } else {
    pluginOutputCount_ = record_.outputCount;
  }
  setupEngineBlock();
  switchOn();
  readHostTime();

  outEvents_.eventCount = 0;
  outEvents_.reserved = 0;
  eventPool_.reset(new KzoMidiEvent[kEventPoolSize]());
  for (int k = 0; k < kEventPoolSize; ++k) outEvents_.events[k] = &eventPool_[k];
}

Rhyvex::~Rhyvex() {
  shutDown();
  inputLeft_.clear();
  inputRight_.clear();
  observedParams_.clear();
  observedControlParams_.clear();
}

int Rhyvex::readStoredOutputPairs() const {
  int pairs = 0;
  if (!settings_ || !settings_->readInt(kChannelsValue, pairs)) return kDefaultOutputPairs;
  // The largest router has 12 stereo pairs; more would promise the host outputs that
  // nothing fills.
  return std::clamp(pairs, 1, kMaxOutputPairs);
}

void Rhyvex::init() {
  if (engine_) return;
  DiskImageStore::setVirtualRoot(kVirtualRoot);
  if (!createEngine()) {
    setParameterCountField(0);  // no graph, no host parameters
    return;
  }
  setupOutputs();
  // The kit lists are made before the programs read the values over them.
  settleLoadRequests(*engine_);
  findControlParams();
  loadPrograms();
  programCopy_ = std::make_unique<MyPlugProgram>();
  // A new instance is on program 0, as it says and as its bank holds it, not on the state
  // the graph loaded with: applied now, before the host sees a value and before anything
  // loads. Its kits and styles are made in one pass, then load in the idle turns that
  // follow, before the first block.
  requestProgram(0, false);
  applyPendingProgram();
  {
    const ContentAhead ahead(*engine_);
    engine_->onTimer();
  }
  engine_->onTimer();
  // Room for a bank an audio thread hands over (about one delivered program a slot), and the
  // chunks its saves answer until a worker saves.
  if (!programPresets_.empty())
    keepChunkRoom(engine_->writePreset(*programPresets_.front(), false).size() * kProgramSlots);
  for (const bool programOnly : {false, true}) {
    std::vector<char> bytes;
    const int32_t size = buildChunk(bytes, programOnly);
    if (size > 0) publishBuiltChunk(bytes, size, programOnly);
  }
  setLatencyFrames(getLatencyFrames());
  ownTurns_ = std::make_unique<OwnTurns>(*this, kTimerPeriodMs);
}

bool Rhyvex::createEngine() {
  // Once for the process: instances are made on many threads at once.
  static std::once_flag registered;
  std::call_once(registered, [] {
    registerAllModules();
    registerSamplerModules();
  });
  engine_ = new CompoundModule(CompoundModule::kTypeId, "", 44100, nullptr, this);
  engine_->addObserver(this);
  // Messages the engine raises inside host calls wait for the editor.
  engine_->getMessages().setSink(
      [this](const std::string& caption, const std::string& text) { addMessage(caption, text); });
  std::string error;
  if (engine_->openEffect(kEffectPath, error)) return true;

  if (!error.empty() && error.back() != '\n') error += "\n";
  error += "RX3Base file problem. Please re-install Software.";
  showMessageBox("Rhyvex 3 Info", error.c_str());
  engine_->removeObserver(this);
  delete engine_;
  engine_ = nullptr;
  return false;
}

void Rhyvex::setupOutputs() {
  if (!settings_ || !engine_) return;
  const int pairs = readStoredOutputPairs();
  std::vector<CompoundModule*> compounds;
  engine_->collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    if (auto* router = dynamic_cast<MultiChannelOut24Stereo*>(compound->findMultiChannelOut()))
      router->setOutputCount(pairs);
  }

  bool ramSave = true;
  int stored = 0;
  if (settings_->readInt(kRamSaveValue, stored)) ramSave = stored != 0;
  for (ADspModule* module : engine_->collectAllModules()) {
    if (auto* global = dynamic_cast<Rx3Global*>(module)) global->setRamSave(ramSave);
  }
}

void Rhyvex::findControlParams() {
  masterVolumeParam_ = nullptr;
  ambienceParam_ = nullptr;
  std::memset(soloParams_, 0, sizeof(soloParams_));
  if (!engine_) return;
  if (!userControlsListening_) {
    engine_->addMidiReceiver(&userControls_);
    userControlsListening_ = true;
  }
  for (ADspParam* param : engine_->collectParams(true)) {
    const std::string name = param->getName();
    if (!masterVolumeParam_ && name == "Master Volume") masterVolumeParam_ = param;
    if (!ambienceParam_ && name == "Ambience") ambienceParam_ = param;
  }
  stylePlayers_.clear();
  std::vector<CompoundModule*> compounds;
  engine_->collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds)
    for (ADspModule* child : compound->getChildren())
      if (auto* player = dynamic_cast<MidiFilePlayer*>(child)) stylePlayers_.push_back(player);
  // A memory note any of them receives is taken by all of them at its frame.
  loadedSwitches_.clear();
  for (MidiFilePlayer* player : stylePlayers_) {
    player->setStyleGroup(&stylePlayers_);
    player->setMemoryNoteWatch(this);
    const ADspParam* fill = player->getFillParam();
    loadedSwitches_.push_back(
        {player->getRunParam()->getValue(), player->getPauseParam()->getValue(), fill ? fill->getValue() : 0.0f});
  }
  const std::vector<ADspParam*> own = engine_->collectParams(false);
  for (int side = 0; side < 2; ++side) {
    for (int slot = 0; slot < kSoloSlots; ++slot) {
      char name[40];
      std::snprintf(name, sizeof(name), "Solo PA Slot %d %s", slot + 1, side == 0 ? "U" : "L");
      auto found = std::find_if(own.begin(), own.end(),
                                [&](const ADspParam* p) { return p->getName() == name; });
      if (found != own.end()) soloParams_[side][slot] = *found;
    }
  }
}

void Rhyvex::setupEngineBlock() {
  if (engine_) {
    HostTimeInfo* time = engine_->getHostTimeInfo();
    time->setMaxBlockSize(blockSize_);
    time->setOutputCount(pluginOutputCount_);
  }
  setBufferFrames(blockSize_);
}

int32_t Rhyvex::getLatencyFrames() const { return engine_ ? CompoundModule::kBlockFrames : 0; }

int Rhyvex::getEditorWidth() const { return engine_ ? engine_->getEditorWidth() : 100; }

int Rhyvex::getEditorHeight() const { return engine_ ? engine_->getEditorHeight() : 100; }

bool Rhyvex::getOutputPinInfo(int32_t index, KzoPinInfo* info) {
  if (!info || index < 0 || index >= pluginOutputCount_) return false;
  std::snprintf(info->label, sizeof(info->label), "RX %d", index / 2 + 1);
  info->flags = kzo::pin::Active | kzo::pin::Stereo;
  return true;
}

bool Rhyvex::getMakerText(char* text) {
  copyText(text, kzo::kNameTextSize, "Quorvanix");
  return true;
}

int32_t Rhyvex::queryCapability(const char* text) {
  static const char* const kCan[] = {"receiveKzoEvents", "receiveKzoMidiEvent", "midiProgramNames",
                                     "bypass", "sendKzoEvents", "sendKzoMidiEvent"};
  if (!text) return -1;
  for (const char* can : kCan)
    if (std::strcmp(text, can) == 0) return 1;
  return -1;
}

void Rhyvex::destroy() {
  // The host's close: no call to it starts from now on, and those other threads are in have
  // ended (or the host holds them in its callbacks).
  stopHostCalls();
  const std::shared_ptr<SystemEntries> entries = systemEntries();
  // Held before the close is handed over: the call that finishes it gives the library back.
  const HMODULE held = ThreadKeeper::instance().hold();
  // A call of the system inside the instance now (its timer's, its editor's window, on another
  // thread or under this call) finishes the close there as it leaves: nothing waits for it, and
  // the host, whose close this is, hears nothing more.
  if (entries && !entries->close([this] {
        delete this;
        ThreadKeeper::instance().giveBack();
      }))
    return;
  delete this;
  if (held) FreeLibrary(held);  // the host holds the library through its close
}

void Rhyvex::shutDown() {
  // Deleted without destroy (a wrapper's own close): the system's calls inside end first.
  if (const std::shared_ptr<SystemEntries> entries = systemEntries()) entries->closeAndWait(kEntriesWaitMs);
  // The idle thread ends first, outside the lock: the wait is for a turn that waits for no
  // other thread (it calls the host for nothing).
  if (ownTurns_) ownTurns_->endIdleThread();
  // Never inside a process call, like the open.
  const WorkScope work(*this, WorkScope::WaitAsWorker);
  if (shutDown_) return;
  shutDown_ = true;
  deleteEditor();  // the editor observes the engine
  ownTurns_.reset();
  if (engine_) engine_->getMessages().setSink({});  // the queue goes before the engine
  if (engine_ && userControlsListening_) engine_->removeMidiReceiver(&userControls_);
  userControlsListening_ = false;
  if (engine_ && settings_) {
    // Without a router nothing is stored: the next start keeps the previous choice.
    if (auto* router = dynamic_cast<MultiChannelOut*>(engine_->findMultiChannelOut()))
      settings_->writeInt(kChannelsValue, router->getOutputChannelCount() / 2);
    for (ADspParam* param : observedParams_) param->removeObserver(this);
    for (ControlParam* control : observedControlParams_) {
      control->removeObserver(this);
      for (ADspParam* controlled : control->getControlled()) controlled->removeObserver(this);
    }
    for (CompoundModule* compound : observedCompounds_) compound->removeObserver(this);
    observedParams_.clear();
    observedControlParams_.clear();
    observedCompounds_.clear();
  }
  // Calls no thread will make now.
  HostCall call;
  while (hostCalls_ && hostCalls_->pop(call)) {
  }
  settings_.reset();
  eventPool_.reset();
  programCopy_.reset();
  programPresets_.clear();
}

// ---- RhyvexEdit ----

RhyvexEdit::RhyvexEdit(KzoHostCallback host) : Rhyvex(host, kPrograms, kParameters) {}

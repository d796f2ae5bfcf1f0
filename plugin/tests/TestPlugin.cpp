// A tiny instrument for testing hosts: a gate opened by note-ons, scaled per
// channel by parameters 0 and 1; parameter 2 shows the host tempo / 1000. Each
// note-on is echoed to the host an octave up on the next channel; controller 1
// automates parameter 0; chunks carry the two gains as text.
// It records the host's calls (TestPluginLog) and takes its outputs, capabilities and
// idle answers from the test (TestPluginConfigure); the library also carries the
// DirectX-instrument wrapper, whose seams the other exports reach.
#include "dxi/DxInstrumentFilter.h"
#include "plugin/KzoEditorBase.h"
#include "plugin/KzoEffectBase.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string callLog;
std::map<std::string, intptr_t> settings;

intptr_t setting(const char* key, intptr_t fallback = 0) {
  auto it = settings.find(key);
  return it == settings.end() ? fallback : it->second;
}

// The log is written by instances on any thread.
std::mutex logLock;
void record(const std::string& line) {
  const std::lock_guard<std::mutex> guard(logLock);
  callLog += line + "\n";
}

class TestPlugin;
// Instances are made and deleted on any thread.
std::atomic<TestPlugin*> newestPlugin{nullptr};

// While TestPluginHoldChunks(1) holds, each chunk the plug-in writes or reads waits (at
// most five seconds) until the test lets it go: a test acts while a save or a load is
// under way.
HANDLE chunkEntered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
HANDLE chunkReleased = CreateEventA(nullptr, TRUE, FALSE, nullptr);
volatile LONG holdChunks = 0;
volatile LONG chunkHeld = 0;

void holdChunkIfAsked() {
  if (!holdChunks) return;
  InterlockedExchange(&chunkHeld, 1);
  SetEvent(chunkEntered);
  WaitForSingleObject(chunkReleased, 5000);
  InterlockedExchange(&chunkHeld, 0);
}

// With "editor": an editor of "editorWidth" x "editorHeight" (300 x 200 by default) that
// records its calls and opens a child window of its own in the host's window.
class TestEditor : public KzoEditorBase {
 public:
  explicit TestEditor(KzoEffectBase* effect) : KzoEditorBase(effect) {
    rect_ = {0, 0, static_cast<int16_t>(setting("editorHeight", 200)), static_cast<int16_t>(setting("editorWidth", 300))};
    effect->attachEditor(this);
  }
  ~TestEditor() override {
    if (child_) DestroyWindow(child_);
  }
  bool getBounds(KzoEditorRect** rect) override {
    if (!rect) return false;
    *rect = setting("editorNoRect") ? nullptr : &rect_;
    return *rect != nullptr;
  }
  bool openView(void* parent) override {
    KzoEditorBase::openView(parent);
    record("editorOpen");
    // "editorOpenWidth"/"editorOpenHeight": the size the editor takes once open.
    if (setting("editorOpenWidth")) rect_.right = static_cast<int16_t>(setting("editorOpenWidth"));
    if (setting("editorOpenHeight")) rect_.bottom = static_cast<int16_t>(setting("editorOpenHeight"));
    child_ = CreateWindowExA(0, "STATIC", "editor", WS_CHILD | WS_VISIBLE, 0, 0, rect_.right, rect_.bottom,
                             static_cast<HWND>(parent), nullptr, nullptr, nullptr);
    // "editField": a text field of the editor's own, named "field".
    if (setting("editField"))
      CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24, static_cast<HWND>(parent), nullptr,
                      nullptr, nullptr);
    return true;
  }
  void closeView() override {
    record("editorClose");
    if (child_) DestroyWindow(child_);
    child_ = nullptr;
    KzoEditorBase::closeView();
  }
  void idleTurn() override {
    if (setting("logEditorIdle")) record("editorIdle");
  }
  bool keyPressed(const KzoKeyPress& key) override {
    record("key " + std::to_string(key.character) + " " + std::to_string(key.virtualKey) + " " +
           std::to_string(key.modifiers));
    return true;
  }
  bool wheelTurned(float distance) override {
    char line[32];
    std::snprintf(line, sizeof(line), "wheel %.2f", static_cast<double>(distance));
    record(line);
    return true;
  }

 private:
  KzoEditorRect rect_{};
  HWND child_ = nullptr;
};

class TestPlugin : public KzoEffectBaseX {
 public:
  explicit TestPlugin(KzoHostCallback host)
      : KzoEffectBaseX(host, static_cast<int32_t>(setting("programs", 3)), static_cast<int32_t>(setting("parameters", 3))) {
    setInputCount(0);
    setOutputCount(2);
    setInstrumentFlag(true);
    setChunkFlag(setting("paramForm") == 0);
    setPluginId(static_cast<int32_t>(setting("pluginId", kzo::fourCC("TsTp"))));
    getEffectRecord()->pluginVersion = static_cast<int32_t>(setting("pluginVersion", 1));
    if (!setting("noIdleAsk")) askHostForIdle();
    if (setting("outputs", -1) >= 0) setOutputCount(static_cast<int32_t>(setting("outputs")));
    if (setting("inputs")) setInputCount(static_cast<int32_t>(setting("inputs")));
    setReplacingFlag(setting("accumulate") == 0);
    setFlag200(setting("silentInStop") != 0);
    if (setting("editor")) new TestEditor(this);  // the plug-in owns it
    newestPlugin = this;
  }
  ~TestPlugin() override {
    record("delete");
    TestPlugin* self = this;
    newestPlugin.compare_exchange_strong(self, nullptr);
  }

  void onOpen() override {
    char line[160];
    std::snprintf(line, sizeof(line), "open sizeWindow=%d supplyIdle=%d sendKzoTimeInfo=%d time=%d",
                  static_cast<int>(callHost(kzo::host::CanDo, 0, 0, const_cast<char*>("sizeWindow"))),
                  static_cast<int>(callHost(kzo::host::CanDo, 0, 0, const_cast<char*>("supplyIdle"))),
                  static_cast<int>(callHost(kzo::host::CanDo, 0, 0, const_cast<char*>("sendKzoTimeInfo"))),
                  callHost(kzo::host::GetTime, 0, kzo::time::RequestMask) != 0 ? 1 : 0);
    record(line);
  }
  void onClose() override {
    record("close");
    if (setting("throwOnClose")) throw std::runtime_error("close");
  }
  void switchOn() override {
    record("on");
    KzoEffectBaseX::switchOn();
  }
  void switchOff() override { record("off"); }
  void setSampleRate(float rate) override {
    record("rate " + std::to_string(static_cast<int>(rate)));
    KzoEffectBaseX::setSampleRate(rate);
  }
  void setBlockSize(int32_t frames) override {
    record("block " + std::to_string(frames));
    KzoEffectBaseX::setBlockSize(frames);
  }
  int32_t idle() override {
    record("idle");
    intptr_t left = setting("idleTurns", 1) - 1;
    settings["idleTurns"] = left;
    return left > 0 ? 1 : 0;
  }
  // Outputs whose bit is set in "stereoMask" are flagged stereo; those at or above
  // "labelledOutputs" give no properties.
  bool getOutputPinInfo(int32_t index, KzoPinInfo* info) override {
    if (index < 0 || index >= getEffectRecord()->outputCount || index >= setting("labelledOutputs", 64)) return false;
    std::snprintf(info->label, sizeof(info->label), "Out %d", static_cast<int>(index + 1));
    const bool stereo = index < 64 && ((static_cast<uint64_t>(setting("stereoMask")) >> index) & 1);
    info->flags = kzo::pin::Active | (stereo ? kzo::pin::Stereo : 0);
    // "arrangement<n>": output n gives speaker arrangement type value - 1.
    if (intptr_t arranged = setting(("arrangement" + std::to_string(index)).c_str())) {
      info->flags |= kzo::pin::ArrangementGiven;
      info->arrangementType = static_cast<int32_t>(arranged - 1);
    }
    return true;
  }

  int32_t receiveEvents(KzoEventList* list) override {
    pending_ = 0;
    for (int32_t i = 0; i < list->eventCount && pending_ < kMaxEvents; ++i) {
      const KzoMidiEvent* e = list->events[i];
      if (!e || e->eventKind != kzo::kMidiEventKind) continue;
      if (setting("logEvents")) {
        char line[64];
        std::snprintf(line, sizeof(line), "ev %d %02x %d %d", static_cast<int>(e->frameOffset), e->midiBytes[0],
                      e->midiBytes[1], e->midiBytes[2]);
        record(line);
      }
      const int status = e->midiBytes[0] & 0xF0;
      const int channel = e->midiBytes[0] & 0x0F;
      if (status == 0xB0 && e->midiBytes[1] == 1) {
        setParameterAndNotify(0, e->midiBytes[2] / 127.0f);
      } else if (status == 0x90 || status == 0x80) {
        float level = status == 0x90 ? e->midiBytes[2] / 127.0f : 0.0f;
        changes_[pending_] = {e->frameOffset, level};
        ++pending_;
        if (status == 0x90 && e->midiBytes[2] > 0) {
          KzoMidiEvent& echo = echoes_[echoCount_ % kMaxEvents];
          std::memset(&echo, 0, sizeof(echo));
          echo.eventKind = kzo::kMidiEventKind;
          echo.eventSize = kzo::kMidiEventSize;
          echo.frameOffset = e->frameOffset;
          echo.midiBytes[0] = static_cast<unsigned char>(0x90 | ((channel + 1) & 15));
          echo.midiBytes[1] = static_cast<unsigned char>(e->midiBytes[1] + 12);
          echo.midiBytes[2] = e->midiBytes[2];
          ++echoCount_;
        }
      }
    }
    return 1;
  }

  void renderBlock(float** inputs, float** outputs, int32_t frames) override {
    if (setting("logRender")) record("render " + std::to_string(frames));
    if (setting("passThrough")) {
      // Each output copies input 0 (or counts frames from 1 without inputs).
      for (int32_t c = 0; c < getEffectRecord()->outputCount; ++c)
        for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[0] ? inputs[0][i] : static_cast<float>(++counted_);
      return;
    }
    if (const KzoTimeInfo* time = askHostTime(kzo::time::RequestMask))
      if (time->validFlags & kzo::time::TempoValid) tempo_ = static_cast<float>(time->tempoBpm);
    int32_t next = 0;
    for (int32_t i = 0; i < frames; ++i) {
      while (next < pending_ && changes_[next].frame <= i) gate_ = changes_[next++].level;
      outputs[0][i] = gate_ * gain_[0];
      if (getEffectRecord()->outputCount > 1) outputs[1][i] = gate_ * gain_[1];
    }
    while (next < pending_) gate_ = changes_[next++].level;
    pending_ = 0;
    if (echoCount_ > 0) {
      KzoEventListN<kMaxEvents> list;
      list.eventCount = echoCount_ < kMaxEvents ? echoCount_ : kMaxEvents;
      for (int32_t i = 0; i < list.eventCount; ++i) list.events[i] = &echoes_[i];
      sendEventsToHost(list.list());
      echoCount_ = 0;
    }
  }

  void runEngine(float** inputs, float** outputs, int32_t frames) override {
    if (setting("logRender")) record("accumulate " + std::to_string(frames));
    for (int32_t c = 0; c < getEffectRecord()->outputCount; ++c)
      for (int32_t i = 0; i < frames; ++i) outputs[c][i] += inputs[0] ? inputs[0][i] : 1.0f;
  }

  // Parameters from 3 on keep what they are given; programs keep their names.
  void setParameterValue(int32_t index, float value) override {
    if (index < 0 || index >= getParameterCount()) record("badIndex " + std::to_string(index));
    if (index == 0 || index == 1) gain_[index] = value;
    if (index >= 3 && index < getParameterCount()) extra_[static_cast<size_t>(index)] = value;
  }
  float getParameterValue(int32_t index) override {
    if (index == 0 || index == 1) return gain_[index];
    if (index >= 3 && index < getParameterCount()) return extra_[static_cast<size_t>(index)];
    return index == 2 ? tempo_ / 1000.0f : 0.0f;
  }
  void renameProgram(const char* name) override { names_[getCurrentProgram()] = name; }
  void getCurrentProgramName(char* name) override { copyText(name, kzo::kProgramNameSize, names_[getCurrentProgram()].c_str()); }

  int32_t writeChunk(void** data, bool programOnly) override {
    holdChunkIfAsked();
    if (setting("askPath")) {
      char path[kzo::kPathSize] = {};
      record(std::string("path ") + (askHostFilePath(path) ? path : "none"));
    }
    if (setting("noChunk")) return 0;
    char text[96];
    std::snprintf(text, sizeof(text), "TESTCHUNK %s %.6f %.6f", programOnly ? "program" : "bank",
                  static_cast<double>(gain_[0]), static_cast<double>(gain_[1]));
    chunk_ = text;
    *data = chunk_.data();
    return static_cast<int32_t>(chunk_.size());
  }

  int32_t readChunk(void* data, int32_t size, bool /*programOnly*/) override {
    holdChunkIfAsked();
    record("readChunk " + std::to_string(size));
    std::string text(static_cast<const char*>(data), static_cast<size_t>(size));
    char kind[16] = {};
    float a = 0.0f, b = 0.0f;
    if (std::sscanf(text.c_str(), "TESTCHUNK %15s %f %f", kind, &a, &b) != 3) return 0;
    gain_[0] = a;
    gain_[1] = b;
    return 1;
  }

  int32_t queryCapability(const char* text) override {
    if (std::strcmp(text, "midiProgramNames") == 0) return static_cast<int32_t>(setting("midiProgramNames", -1));
    return std::strcmp(text, "receiveKzoMidiEvent") == 0 || std::strcmp(text, "sendKzoMidiEvent") == 0 ? 1 : -1;
  }
  bool getPluginName(char* name) override {
    copyText(name, kzo::kNameTextSize, setting("kitName") ? "Kit" : "Kzo Test Plugin");
    return true;
  }

  // With "programNames": program 0 "Kit" (patch 0, MSB 1, category "DRUMS", key 36
  // "Kick"), program 1 "Pad" (patch 1, LSB 5, category "Synths").
  int32_t getMidiProgramName(int32_t /*channel*/, KzoMidiProgramName* record) override {
    if (!setting("programNames")) return 0;
    const bool kit = record->programIndex == 0;
    copyText(record->name, kzo::kNameTextSize, kit ? "Kit" : "Pad");
    record->midiProgram = kit ? 0 : 1;
    record->bankMsb = kit ? 1 : -1;
    record->bankLsb = kit ? -1 : 5;
    record->parentCategory = kit ? 0 : 1;
    return 2;
  }
  int32_t getMidiProgramCategory(int32_t /*channel*/, KzoMidiProgramCategory* record) override {
    if (!setting("programNames")) return 0;
    copyText(record->name, kzo::kNameTextSize, record->categoryIndex == 0 ? "DRUMS" : "Synths");
    return 2;
  }
  int32_t getMidiKeyName(int32_t /*channel*/, KzoMidiKeyName* record) override {
    if (!setting("programNames") || record->programIndex != 0 || record->keyNumber != 36) return 0;
    copyText(record->name, kzo::kNameTextSize, "Kick");
    return 1;
  }
  int32_t getVersionNumber() override { return 0x01020304; }

 private:
  static constexpr int32_t kMaxEvents = 64;
  struct Change {
    int32_t frame;
    float level;
  };
  float gain_[2] = {0.5f, 0.25f};
  float gate_ = 0.0f;
  float tempo_ = 0.0f;
  Change changes_[kMaxEvents] = {};
  int32_t pending_ = 0;
  int64_t counted_ = 0;
  KzoMidiEvent echoes_[kMaxEvents] = {};
  int32_t echoCount_ = 0;
  std::string chunk_;
  std::vector<float> extra_ = std::vector<float>(static_cast<size_t>(getParameterCount() > 0 ? getParameterCount() : 0));
  std::map<int32_t, std::string> names_;
};


// Records the plug-in's edits as the filter's automation would get them.
class EditRecorder : public DxEditTarget {
 public:
  void beginCapture(int32_t index) override {
    capturing_ = true;
    record("beginCapture " + std::to_string(index));
  }
  void endCapture(int32_t index) override {
    capturing_ = false;
    record("endCapture " + std::to_string(index));
  }
  bool isValidIndex(int32_t index) override { return index >= 0 && index < 3; }
  bool isCapturing(int32_t) override { return capturing_; }
  void changedByPlugin(int32_t index, float value) override {
    record("changed " + std::to_string(index) + " " + std::to_string(static_cast<int>(value * 100.0f)));
  }

 private:
  bool capturing_ = false;
};

EditRecorder editRecorder;
bool mouseDown = false;
bool mouseProbe() { return mouseDown; }

std::atomic<KzoDispatchEntry> pluginDispatch{nullptr};  // every instance's the same

// Every dispatcher call of the host passes here: recorded with "logDispatch"; "throwOp"
// (opcode + 1) throws out of the library; "answer<opcode>" replaces the plug-in's answer
// (for opcode 48 an answer of 1 writes "Test Product").
intptr_t KZO_CALL recordingDispatch(KzoEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt) {
  if (setting("logDispatch")) {
    char line[96];
    std::snprintf(line, sizeof(line), "op %d %d %lld %g", static_cast<int>(opcode), static_cast<int>(index),
                  static_cast<long long>(value), static_cast<double>(opt));
    record(line);
  }
  if (setting("throwOp") == opcode + 1) throw std::runtime_error("dispatch");
  auto answer = settings.find("answer" + std::to_string(opcode));
  if (answer != settings.end()) {
    if (opcode == kzo::op::GetProductText && ptr && answer->second == 1)
      copyText(static_cast<char*>(ptr), kzo::kNameTextSize, "Test Product");
    return answer->second;
  }
  return pluginDispatch.load()(effect, opcode, index, value, ptr, opt);
}

DxPluginHost* hostOf(IBaseFilter* filter) {
  IDxFilterAccess* access = nullptr;
  if (!filter || FAILED(filter->QueryInterface(IID_IDxFilterAccess, reinterpret_cast<void**>(&access)))) return nullptr;
  DxPluginHost* host = access->getHost();
  access->Release();
  return host;
}

}  // namespace

// A started program's test plug-in takes its settings from RX_TEST_PLUGIN_SETTINGS,
// "key=value;key=value", once.
static void loadEnvironmentSettings() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const char* text = std::getenv("RX_TEST_PLUGIN_SETTINGS");
  for (std::string rest = text ? text : ""; !rest.empty();) {
    const size_t end = rest.find(';');
    const std::string item = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    const size_t equals = item.find('=');
    if (equals != std::string::npos && equals > 0)
      settings[item.substr(0, equals)] = intptr_t(std::strtoll(item.c_str() + equals + 1, nullptr, 10));
  }
}

extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host) {
  if (!host) return nullptr;
  loadEnvironmentSettings();
  const intptr_t version = host(nullptr, kzo::host::Version, 0, 0, nullptr, 0.0f);
  record("main version=" + std::to_string(version));
  if (version == 0 || setting("refuseStart")) return nullptr;
  if (setting("throwOnStart")) throw std::runtime_error("start");
  if (setting("nestedCreate")) {
    settings["nestedCreate"] = 0;
    IClassFactory* factory = nullptr;
    IUnknown* nested = nullptr;
    HRESULT result = dxGetClassObject(CLSID_DxInstrumentFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result)) {
      result = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&nested));
      factory->Release();
    }
    char line[64];
    std::snprintf(line, sizeof(line), "nested %08lx %s", static_cast<unsigned long>(result), nested ? "object" : "null");
    record(line);
    if (nested) nested->Release();
  }
  KzoEffectRecord* effect = (new TestPlugin(host))->getEffectRecord();
  pluginDispatch = effect->dispatchEntry;
  effect->dispatchEntry = recordingDispatch;
  return effect;
}

// The entries of the builds that export "MAIN" and "main" in place of "KzoPluginMain".
extern "C" KzoEffectRecord* KZO_CALL KzoTestEntryUpper(KzoHostCallback host) {
  record("entry MAIN");
  return KzoPluginMain(host);
}
extern "C" KzoEffectRecord* KZO_CALL KzoTestEntryLower(KzoHostCallback host) {
  record("entry main");
  return KzoPluginMain(host);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) { return dxGetClassObject(clsid, iid, out); }
STDAPI DllCanUnloadNow() { return dxCanUnloadNow(); }

// The calls recorded so far, one a line; answers the log's length.
extern "C" int TestPluginLog(char* buffer, int size) {
  const std::lock_guard<std::mutex> guard(logLock);
  if (buffer && size > 0) copyText(buffer, static_cast<size_t>(size), callLog.c_str());
  return static_cast<int>(callLog.size());
}

extern "C" void TestPluginReset() {
  {
    const std::lock_guard<std::mutex> guard(logLock);
    callLog.clear();
  }
  settings.clear();
  mouseDown = false;
}

// Keys: askPath, programs, parameters, arrangement<n>, noIdleAsk, throwOnStart, logDispatch, throwOp,
// answer<opcode>, editField, outputs, stereoMask, labelledOutputs, midiProgramNames, idleTurns, nestedCreate, refuseStart,
// throwOnClose, editor (editorWidth, editorHeight, editorOpenWidth, editorOpenHeight, editorNoRect,
// logEditorIdle).
extern "C" void TestPluginConfigure(const char* key, intptr_t value) { settings[key] = value; }

// A request of the newest plug-in to its host.
extern "C" intptr_t TestPluginCallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  TestPlugin* newest = newestPlugin.load();
  return newest ? newest->callHost(opcode, index, value, ptr, opt) : 0;
}

extern "C" int TestPluginSetRate(IBaseFilter* filter, float rate) {
  DxPluginHost* host = hostOf(filter);
  if (host) host->setSampleRate(rate);
  return host != nullptr;
}

extern "C" int TestPluginSetBlockSize(IBaseFilter* filter, int32_t frames) {
  DxPluginHost* host = hostOf(filter);
  if (host) host->setBlockSize(frames);
  return host != nullptr;
}

// The wrapper's view of the mouse buttons and of the plug-in's edits.
extern "C" void TestPluginSetMouseDown(int down) {
  mouseDown = down != 0;
  setMouseButtonProbe(mouseProbe);
}

extern "C" int TestPluginRecordEdits(IBaseFilter* filter) {
  IDxFilterAccess* access = nullptr;
  if (!filter || FAILED(filter->QueryInterface(IID_IDxFilterAccess, reinterpret_cast<void**>(&access)))) return 0;
  access->getHost()->setFilter(access, &editRecorder);
  access->Release();
  return 1;
}

// State of the wrapper: 1 when the filter's plug-in is switched off, the pending end of
// edit, whether the plug-in wants idle, the live hosts, whether the timer runs.
extern "C" int TestPluginHostState(IBaseFilter* filter, const char* what) {
  if (std::strcmp(what, "liveHosts") == 0) return DxPluginHost::liveCount();
  if (std::strcmp(what, "timer") == 0) return DxPluginHost::timerRunning() ? 1 : 0;
  DxPluginHost* host = hostOf(filter);
  if (!host) return -2;
  if (std::strcmp(what, "suspended") == 0) return host->isSuspended() ? 1 : 0;
  if (std::strcmp(what, "pendingEndEdit") == 0) return host->pendingEndEdit();
  if (std::strcmp(what, "needsIdle") == 0) return host->needsIdle() ? 1 : 0;
  if (std::strcmp(what, "buses") == 0) return host->outputBusCount();
  // Parameters 0 and 1 in thousandths; "setGains" moves them off their defaults.
  if (std::strcmp(what, "gain0") == 0 || std::strcmp(what, "gain1") == 0)
    return static_cast<int>(host->plugin()->getParameterValue(what[4] - '0') * 1000.0f + 0.5f);
  if (std::strcmp(what, "setGains") == 0) {
    host->plugin()->setParameterValue(0, 0.75f);
    host->plugin()->setParameterValue(1, 0.125f);
    return 0;
  }
  // Patch flags 0 and 5 of the filter.
  if (std::strcmp(what, "patchFlag5") == 0) return host->patchFlags() ? host->patchFlags()[5] : -1;
  if (std::strcmp(what, "setPatchFlag5") == 0) return host->patchFlags() ? (host->patchFlags()[5] = 1) : -1;
  if (std::strcmp(what, "setPatchFlag0") == 0) return host->patchFlags() ? (host->patchFlags()[0] = 1) : -1;
  // The plug-in's current program; "selectProgram<n>" selects program n.
  if (std::strcmp(what, "program") == 0) return host->plugin()->getCurrentProgram();
  if (std::strncmp(what, "selectProgram", 13) == 0) {
    host->plugin()->selectProgram(std::atoi(what + 13));
    return 0;
  }
  return -3;
}

// The filter's conversions of the host's time: ticks to frames (toTicks 0) or frames to ticks
// (1) into out; 0 when the filter is not the instrument's.
extern "C" int TestPluginConvertTime(IBaseFilter* filter, int toTicks, int64_t value, int64_t* out) {
  IDxFilterAccess* access = nullptr;
  if (!filter || !out || FAILED(filter->QueryInterface(IID_IDxFilterAccess, reinterpret_cast<void**>(&access))))
    return 0;
  auto* instrument = dynamic_cast<DxInstrumentFilter*>(access->getFilter());
  access->Release();
  if (!instrument) return 0;
  *out = toTicks ? instrument->framesToTicks(value) : instrument->ticksToFrames(static_cast<int32_t>(value));
  return 1;
}

// 1: chunks wait for the test; 0: the one that waits goes on, and later ones do not wait.
extern "C" void TestPluginHoldChunks(int hold) {
  ResetEvent(chunkEntered);
  if (hold)
    ResetEvent(chunkReleased);
  else
    SetEvent(chunkReleased);
  InterlockedExchange(&holdChunks, hold ? 1 : 0);
}

// Waits up to ms milliseconds for a chunk to be held; 1 while one is.
extern "C" int TestPluginChunkHeld(DWORD ms) {
  if (ms) WaitForSingleObject(chunkEntered, ms);
  return chunkHeld ? 1 : 0;
}

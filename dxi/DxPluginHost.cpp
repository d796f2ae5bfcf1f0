#include "dxi/DxPluginHost.h"

#include "dxi/DxHostCallback.h"
#include "dxi/DxPluginFilter.h"
#include "plugin/KzoEffectBase.h"

#include <cstring>
#include <new>
#include <vector>

extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host);

namespace {

// Created and destroyed on the thread that creates filters, like the timer.
std::vector<DxPluginHost*>& liveHosts() {
  static std::vector<DxPluginHost*> hosts;
  return hosts;
}

UINT_PTR idleTimer = 0;

void CALLBACK onIdleTimer(HWND, UINT, UINT_PTR, DWORD) { DxPluginHost::idleAll(); }

bool anyMouseButtonDown() {
  for (int key : {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON})
    if (GetAsyncKeyState(key) & 0x8001) return true;
  return false;
}

MouseButtonProbe mouseButtonsDown = anyMouseButtonDown;

}  // namespace

MouseButtonProbe setMouseButtonProbe(MouseButtonProbe probe) {
  MouseButtonProbe old = mouseButtonsDown;
  mouseButtonsDown = probe ? probe : anyMouseButtonDown;
  return old;
}

DxPluginHost* DxPluginHost::create() {
  if (hostProductText()[0] == '\0') readHostVersionInfo();
  KzoEffectRecord* record = nullptr;
  guarded([&record] { record = KzoPluginMain(dxHostCallback); });
  if (!record) return nullptr;
  auto* plugin = static_cast<KzoEffectBaseX*>(static_cast<KzoEffectBase*>(record->pluginObject));
  auto* host = new (std::nothrow) DxPluginHost(plugin);
  if (!host) {
    record->hostData = nullptr;
    return nullptr;
  }
  record->hostData = host;
  liveHosts().push_back(host);
  if (!idleTimer) idleTimer = SetTimer(nullptr, 0, 20, onIdleTimer);
  return host;
}

DxPluginHost::DxPluginHost(KzoEffectBaseX* plugin) : plugin_(plugin) {
  timeInfo_.frameRate = 44100.0;
  lastProgram_ = currentProgram();
}

DxPluginHost::~DxPluginHost() {
  std::vector<DxPluginHost*>& hosts = liveHosts();
  for (auto it = hosts.begin(); it != hosts.end(); ++it)
    if (*it == this) {
      hosts.erase(it);
      break;
    }
  if (hosts.empty() && idleTimer) {
    KillTimer(nullptr, idleTimer);
    idleTimer = 0;
  }
  if (plugin_) {
    // A closing that throws still deletes the plug-in.
    guarded([this] { plugin_->onClose(); });
    guarded([this] { delete plugin_; });
  }
}

KzoEffectRecord* DxPluginHost::record() const { return plugin_ ? plugin_->getEffectRecord() : nullptr; }

void DxPluginHost::suspend() {
  if (!suspended_) guarded([this] { plugin_->switchOff(); });
  suspended_ = 1;
}

void DxPluginHost::resume() {
  if (suspended_) guarded([this] { plugin_->switchOn(); });
  suspended_ = 0;
}

void DxPluginHost::setSampleRate(float rate) {
  if (rate == sampleRate_) return;
  sampleRate_ = rate;
  timeInfo_.frameRate = rate;
  const bool running = !suspended_;
  if (running) suspend();
  guarded([this, rate] { plugin_->setSampleRate(rate); });
  if (running) resume();
}

void DxPluginHost::setBlockSize(int32_t frames) {
  if (frames == blockSize_) return;
  blockSize_ = frames;
  const bool running = !suspended_;
  if (running) suspend();
  guarded([this, frames] { plugin_->setBlockSize(frames); });
  if (running) resume();
}

// Outputs flagged stereo pair up into one bus; every other output is a mono bus; a
// stereo output left without a partner is no bus.
bool DxPluginHost::busLayout(int32_t bus, int32_t& firstOutput, bool& stereo) {
  const int32_t outputs = record()->outputCount;
  int32_t found = 0;
  int32_t open = -1;
  for (int32_t i = 0; i < outputs; ++i) {
    KzoPinInfo info{};
    bool given = false;
    guarded([&] { given = plugin_->getOutputPinInfo(i, &info); });
    const bool flaggedStereo = given && (info.flags & kzo::pin::Stereo);
    if (flaggedStereo && open < 0) {
      open = i;
      continue;
    }
    const bool closesPair = flaggedStereo;
    if (found == bus) {
      firstOutput = closesPair ? open : i;
      stereo = closesPair;
      return true;
    }
    ++found;
    if (closesPair) open = -1;
  }
  return false;
}

int32_t DxPluginHost::outputBusCount() {
  int32_t count = 0, first = 0;
  bool stereo = false;
  while (busLayout(count, first, stereo)) ++count;
  return count;
}

bool DxPluginHost::isBusStereo(int32_t bus) {
  int32_t first = 0;
  bool stereo = false;
  return busLayout(bus, first, stereo) && stereo;
}

void DxPluginHost::busName(int32_t bus, char* text) {
  int32_t first = 0;
  bool stereo = false;
  KzoPinInfo info{};
  bool given = false;
  if (busLayout(bus, first, stereo)) guarded([&] { given = plugin_->getOutputPinInfo(first, &info); });
  if (given) {
    info.label[kzo::kPinLabelSize - 1] = '\0';
    copyText(text, kzo::kPinLabelSize, info.label);
  } else {
    copyText(text, kzo::kPinLabelSize, "Output");
  }
}

int32_t DxPluginHost::currentProgram() {
  int32_t program = 0;
  guarded([&] { program = plugin_->getCurrentProgram(); });
  return program;
}

void DxPluginHost::selectProgram(int32_t program) {
  if (program < 0 || program >= record()->programCount) return;
  guarded([&] { plugin_->selectProgram(program); });
}

int32_t DxPluginHost::lookAtProgram() {
  const int32_t program = currentProgram();
  if (lastProgram_.exchange(program) != program) changes_.fetch_add(1, std::memory_order_acq_rel);
  return program;
}

// What the plug-in tells its hosts: the frames after which an event sounds.
int32_t DxPluginHost::latencyFrames() const {
  const KzoEffectRecord* effect = record();
  return effect && effect->latencyFrames > 0 ? effect->latencyFrames : 0;
}

bool DxPluginHost::canReplace() const { return (record()->capabilityFlags & kzo::flag::Replacing) != 0; }
bool DxPluginHost::soundInStop() const { return (record()->capabilityFlags & kzo::flag::Reserved200) == 0; }

void DxPluginHost::setFilter(IDxFilterAccess* access, DxEditTarget* automation) {
  // The old target's captures end first: a filter that goes leaves no capture open.
  endPendingCaptures();
  filterAccess_ = access;
  automation_ = automation;
  const KzoEffectRecord* effect = record();
  pendingEnds_.assign(effect && effect->parameterCount > 0 ? static_cast<size_t>(effect->parameterCount) : 0, 0);
}

int32_t DxPluginHost::pendingEndEdit() const {
  for (size_t i = 0; pendingEndCount_ > 0 && i < pendingEnds_.size(); ++i)
    if (pendingEnds_[i]) return static_cast<int32_t>(i);
  return -1;
}

bool DxPluginHost::takePendingEnd(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pendingEnds_.size() || !pendingEnds_[static_cast<size_t>(index)])
    return false;
  pendingEnds_[static_cast<size_t>(index)] = 0;
  --pendingEndCount_;
  return true;
}

void DxPluginHost::endPendingCaptures() {
  for (size_t i = 0; pendingEndCount_ > 0 && i < pendingEnds_.size(); ++i)
    if (takePendingEnd(static_cast<int32_t>(i)) && automation_) automation_->endCapture(static_cast<int32_t>(i));
}

uint8_t* DxPluginHost::patchFlags() { return filterAccess_ ? filterAccess_->getFilter()->patchFlags() : nullptr; }

void DxPluginHost::idle() {
  if (page_) page_->idle();
  lookAtProgram();
  if (pendingEndCount_ > 0 && !mouseButtonsDown()) endPendingCaptures();
  if (needsIdle_) {
    int32_t more = 0;
    guarded([&] { more = plugin_->idle(); });
    if (more == 0) needsIdle_ = 0;
  }
}

intptr_t DxPluginHost::hostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  namespace host = kzo::host;
  DxPluginFilter* filter = filterAccess_ ? filterAccess_->getFilter() : nullptr;
  switch (opcode) {
    case host::Automate:
      if (automation_ && automation_->isValidIndex(index)) {
        // Every capture a report begins has its own end, however many indices one
        // gesture reports.
        if (!automation_->isCapturing(index) && static_cast<size_t>(index) < pendingEnds_.size()) {
          uint8_t& pending = pendingEnds_[static_cast<size_t>(index)];
          if (!pending) ++pendingEndCount_;
          pending = 1;
          automation_->beginCapture(index);
        }
        automation_->changedByPlugin(index, opt);
      } else {
        guarded([&] { plugin_->setParameterValue(index, opt); });
        changes_.fetch_add(1, std::memory_order_acq_rel);
      }
      return 0;
    case host::PinConnected: {
      const int32_t count = value == 0 ? record()->inputCount : record()->outputCount;
      return index < 0 || index >= count ? 1 : 0;
    }
    case host::GetTime:
      if (!filter) return 0;
      return filter->getTimeInfo(timeInfo_, static_cast<int32_t>(value)) ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    case host::SendEvents:
      if (filter && ptr) filter->sendEventsToHost(static_cast<KzoEventList*>(ptr));
      return 0;
    case host::NeedIdle: needsIdle_ = 1; return 1;
    case host::SizeWindow: return page_ && page_->resizeTo(index, static_cast<int32_t>(value)) ? 1 : 0;
    case host::ProcessLevel:
      return filter && filter->processLevel() ? kzo::kProcessLevelOffline : 0;
    case host::CanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 0;
      if (std::strcmp(text, "sizeWindow") == 0 || std::strcmp(text, "supplyIdle") == 0) return 1;
      return filter && filter->hostCanDo(text) ? 1 : 0;
    }
    case host::BeginEdit:
      // A capture a report already began goes on, to the end the plug-in now announces.
      if (automation_ && automation_->isValidIndex(index) && !takePendingEnd(index)) automation_->beginCapture(index);
      return 0;
    case host::EndEdit:
      if (automation_ && automation_->isValidIndex(index)) {
        takePendingEnd(index);
        automation_->endCapture(index);
      }
      return 0;
    default: return 0;
  }
}

int DxPluginHost::liveCount() { return static_cast<int>(liveHosts().size()); }
bool DxPluginHost::timerRunning() { return idleTimer != 0; }

void DxPluginHost::idleAll() {
  // A host may go while another one idles.
  std::vector<DxPluginHost*> hosts = liveHosts();
  for (DxPluginHost* host : hosts) {
    const std::vector<DxPluginHost*>& live = liveHosts();
    bool alive = false;
    for (DxPluginHost* h : live) alive = alive || h == host;
    if (alive) host->idle();
  }
}

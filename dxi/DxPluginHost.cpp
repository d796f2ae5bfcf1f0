#include "dxi/DxPluginHost.h"

#include "dxi/DxHostCallback.h"
#include "dxi/DxPluginFilter.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/ThreadKeeper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host);

namespace {

constexpr UINT_PTR kIdleTimerId = 1;
constexpr UINT kIdlePeriodMs = 20;

// The wrapper's idle timer of one thread that made hosts: a message-only window of that thread
// ticking every 20 ms, which idles that thread's hosts only.
struct IdleTimer {
  DWORD thread;
  HWND window;
  int hosts;
};

// The live hosts and the threads' idle timers, for hosts made and destroyed on any thread. Made
// at the first use; freed at the library's free only (a host may go in another library's detach
// at exit).
struct Hosts {
  SlimLock lock;
  std::vector<DxPluginHost*> live;
  std::vector<IdleTimer> timers;
};
LibraryObject<Hosts> hosts;

const char* idleClassName() {
  // Plain bytes, as the library's other window classes (see TimerCallback::windowClassName).
  static char name[48];
  static const bool made =
      std::snprintf(name, sizeof(name), "DxIdle%p", static_cast<void*>(libraryInstance())) > 0;
  (void)made;
  return name;
}

LRESULT CALLBACK idleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kIdleTimerId) {
    DxPluginHost::idleAll();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Under the hosts' lock: the calling thread's idle timer counts one more host (made now).
void addIdleHost(Hosts& all) {
  const DWORD me = GetCurrentThreadId();
  for (IdleTimer& timer : all.timers)
    if (timer.thread == me) {
      ++timer.hosts;
      return;
    }
  HWND window = nullptr;
  if (ThreadKeeper::instance().useClass(idleClassName(), &idleWindowProc)) {
    window = CreateWindowExA(0, idleClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, libraryInstance(),
                             nullptr);
    if (window && !SetTimer(window, kIdleTimerId, kIdlePeriodMs, nullptr)) {
      DestroyWindow(window);
      window = nullptr;
    }
    if (!window) ThreadKeeper::instance().releaseClass(idleClassName());
  }
  all.timers.push_back({me, window, 1});
}

// Under the hosts' lock: thread's idle timer counts one host less; the window of the last one
// is answered, to be ended outside the lock.
HWND removeIdleHost(Hosts& all, DWORD thread) {
  for (auto it = all.timers.begin(); it != all.timers.end(); ++it) {
    if (it->thread != thread || --it->hosts > 0) continue;
    const HWND window = it->window;
    all.timers.erase(it);
    return window;
  }
  return nullptr;
}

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
  readHostVersionInfoOnce();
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
  Hosts& all = hosts.get();
  const std::lock_guard<SlimLock> guard(all.lock);
  all.live.push_back(host);
  addIdleHost(all);
  return host;
}

DxPluginHost::DxPluginHost(KzoEffectBaseX* plugin) : plugin_(plugin), thread_(GetCurrentThreadId()) {
  timeInfo_.frameRate = 44100.0;
  lastProgram_ = currentProgram();
}

void DxPluginHost::destroy(DxPluginHost* host) {
  if (!host) return;
  Hosts& all = hosts.get();
  {
    const std::lock_guard<SlimLock> guard(all.lock);
    auto it = std::find(all.live.begin(), all.live.end(), host);
    if (it != all.live.end()) {
      all.live.erase(it);
      host->lastIdleWindow_ = removeIdleHost(all, host->thread_);
    }
  }
  // Inside its own idle (a filter released from there): that idle deletes it as it ends.
  if (host->idler_.load(std::memory_order_acquire) == GetCurrentThreadId()) {
    host->dying_ = true;
    return;
  }
  // An idle of it on its thread, now, ends first (one idle step; it waits for nothing of this
  // thread's).
  { const std::lock_guard<SlimLock> wait(host->idling_); }
  delete host;
}

DxPluginHost::~DxPluginHost() {
  // The maker's idle timer goes with its last host, on that thread (or at its next message).
  if (lastIdleWindow_) ThreadKeeper::instance().endWindow(lastIdleWindow_, idleClassName(), false, nullptr);
  if (plugin_) {
    // The plug-in calls this host no more; its close, the plug-in's own, waits for nothing: a
    // call of the system inside it finishes it as it leaves.
    if (KzoEffectRecord* effect = plugin_->getEffectRecord()) effect->hostData = nullptr;
    // A closing that throws still ends the plug-in.
    guarded([this] { plugin_->onClose(); });
    guarded([this] { plugin_->destroy(); });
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
  // Never under an idle of the host's on another thread (a filter that goes on another thread).
  const bool ownIdle = idler_.load(std::memory_order_acquire) == GetCurrentThreadId();
  std::unique_lock<SlimLock> idle(idling_, std::defer_lock);
  if (!ownIdle) idle.lock();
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

void DxPluginHost::freeAtUnload() { hosts.free(); }

int DxPluginHost::liveCount() {
  Hosts& all = hosts.get();
  const std::lock_guard<SlimLock> guard(all.lock);
  return static_cast<int>(all.live.size());
}

bool DxPluginHost::timerRunning() {
  Hosts& all = hosts.get();
  const std::lock_guard<SlimLock> guard(all.lock);
  const DWORD me = GetCurrentThreadId();
  return std::any_of(all.timers.begin(), all.timers.end(),
                     [me](const IdleTimer& t) { return t.thread == me && t.window; });
}

void DxPluginHost::idleAll() {
  // The calling thread's hosts, each one under its idle lock (taken with the hosts' lock held, so
  // that a host going on another thread is idled whole or not at all); a host may go meanwhile.
  Hosts& all = hosts.get();
  const DWORD me = GetCurrentThreadId();
  std::vector<DxPluginHost*> mine;
  {
    const std::lock_guard<SlimLock> guard(all.lock);
    for (DxPluginHost* host : all.live)
      if (host->thread_ == me) mine.push_back(host);
  }
  for (DxPluginHost* host : mine) {
    std::unique_lock<SlimLock> guard(all.lock);
    // Gone meanwhile, or another thread's host made at the same address.
    if (std::find(all.live.begin(), all.live.end(), host) == all.live.end() || host->thread_ != me) continue;
    std::unique_lock<SlimLock> idle(host->idling_);
    guard.unlock();
    host->idler_.store(me, std::memory_order_release);
    host->idle();
    host->idler_.store(0, std::memory_order_release);
    // Read before the idle lock goes: a destroy on another thread deletes the host once it has it.
    const bool dying = host->dying_;
    idle.unlock();
    if (dying) delete host;
  }
}

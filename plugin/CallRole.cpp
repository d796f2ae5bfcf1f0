// CallRole: a call's role carried by its thread, and what the thread did, in slots of the
// thread's own.
#include "plugin/CallRole.h"

#include "engine/Platform.h"

#include <atomic>

namespace {

// What the calling thread did, one word a thread for every instance of the library: the
// marks in its low bits, the thread's number (threadNumber) above them.
enum : uintptr_t {
  kMadeInstance = 1,      // made an instance
  kOwnThread = 2,         // the plug-in's own idle thread
  kRenderedRealTime = 4,  // its last process call was in real time
};
constexpr uintptr_t kThreadMarkBits = 0x7;
constexpr unsigned kThreadNumberShift = 3;
std::atomic<uintptr_t> threadsNumbered{0};

void noEndWork(void*) noexcept {}

platform::ThreadSlot& markSlot() noexcept {
  static platform::ThreadSlot slot(&noEndWork);
  return slot;
}

// The outermost scope of the call the thread is inside (null: none). It lives on the thread's
// stack while it is there.
platform::ThreadSlot& callSlot() noexcept {
  static platform::ThreadSlot slot(&noEndWork);
  return slot;
}

uintptr_t slotWord() noexcept { return reinterpret_cast<uintptr_t>(markSlot().get()); }

uintptr_t threadMark() noexcept { return slotWord() & kThreadMarkBits; }

void setThreadMark(uintptr_t mark) noexcept {
  markSlot().set(reinterpret_cast<void*>((slotWord() & ~kThreadMarkBits) | mark));
}

}  // namespace

// ---- what the thread did ----

void CallRole::prepare() noexcept {
  markSlot();
  callSlot();
}

void CallRole::markMaker() noexcept {
  prepare();
  setThreadMark(threadMark() | kMadeInstance);
}

void CallRole::markOwnThread() noexcept { setThreadMark(threadMark() | kOwnThread); }

bool CallRole::workerByWhatItDid() noexcept { return (threadMark() & (kMadeInstance | kOwnThread)) != 0; }

uintptr_t CallRole::threadNumber() noexcept {
  const uintptr_t word = slotWord();
  if (word > kThreadMarkBits) return word >> kThreadNumberShift;
  const uintptr_t number = threadsNumbered.fetch_add(1, std::memory_order_relaxed) + 1;
  markSlot().set(reinterpret_cast<void*>((number << kThreadNumberShift) | word));
  return number;
}

// ---- roles by level ----

bool CallRole::audioOutsideProcess(intptr_t level) noexcept {
  const uintptr_t mark = threadMark();
  if (mark & (kMadeInstance | kOwnThread)) return false;
  if (level == kzo::kProcessLevelRealTime) return true;
  // Its user-interface thread, a prefetch, offline; where the host says nothing, what it did.
  return level == kzo::kProcessLevelUnknown && (mark & kRenderedRealTime) != 0;
}

bool CallRole::realTimeRenderer(intptr_t level) noexcept {
  if (level == kzo::kProcessLevelRealTime) return true;
  return level == kzo::kProcessLevelUnknown && (threadMark() & kMadeInstance) == 0;
}

void CallRole::markRendered(bool offline) noexcept {
  const uintptr_t mark = threadMark();
  setThreadMark(offline ? mark & ~kRenderedRealTime : mark | kRenderedRealTime);
}

// ---- the call ----

CallRole::Scope* CallRole::Scope::outermost() noexcept { return static_cast<Scope*>(callSlot().get()); }

CallRole::Role CallRole::current() noexcept {
  const Scope* scope = Scope::outermost();
  return scope ? scope->role_ : Role::None;
}

bool CallRole::currentOffline() noexcept {
  const Scope* scope = Scope::outermost();
  return scope && scope->offline_;
}

CallRole::Role CallRole::Scope::take(const Scope& outer) noexcept {
  entered_ = true;
  role_ = outer.role_;
  offline_ = outer.offline_;
  return role_;
}

CallRole::Role CallRole::Scope::enter(Role role, bool offline) noexcept {
  if (entered_) return role_;
  if (Scope* outer = outermost()) return take(*outer);
  entered_ = true;
  role_ = role;
  offline_ = offline;
  // A thread with no slot left (the system had none) decides again at each scope.
  isOutermost_ = callSlot().set(this);
  return role_;
}

CallRole::Scope::~Scope() {
  if (isOutermost_) callSlot().set(nullptr);
}

// ---- writes ----

CallRole::Write::Write() noexcept {
  Scope* scope = Scope::outermost();
  if (scope && !scope->write_) {
    scope_ = scope;
    scope->write_ = this;
  }
}

CallRole::Write::Write(WriteWindows& windows) noexcept : Write() {
  windows_ = &windows;
  windows.beginWrite();
}

CallRole::Write::~Write() {
  if (windows_) windows_->endWrite();
  if (!scope_) return;
  scope_->write_ = nullptr;
  // No write of the call is open now: a worker that waited for it goes on, whatever the host
  // does with these.
  for (int k = 0; k < held_; ++k) {
    const Held& c = heldCallbacks_[k];
    c.host(c.record, c.opcode, c.index, 0, nullptr, c.value);
  }
  if (lostFor_) lostHost_(lostFor_, kzo::host::UpdateDisplay, 0, 0, nullptr, 0.0f);
}

bool CallRole::Write::keep(const Held& callback) noexcept {
  if (held_ < kHeld) {
    heldCallbacks_[held_++] = callback;
    return true;
  }
  // Full: the host reads each value as last told; an edit's begin and end are told once.
  for (int k = held_ - 1; k >= 0; --k) {
    Held& c = heldCallbacks_[k];
    if (c.host == callback.host && c.record == callback.record && c.opcode == callback.opcode &&
        c.index == callback.index) {
      c.value = callback.value;
      return true;
    }
  }
  lostFor_ = callback.record;
  lostHost_ = callback.host;
  return true;
}

bool CallRole::holdInWrite(KzoHostCallback host, KzoEffectRecord* record, int32_t opcode, int32_t index,
                           float value) noexcept {
  Scope* scope = Scope::outermost();
  if (!host || !scope || !scope->write_) return false;
  return scope->write_->keep({host, record, opcode, index, value});
}

bool CallRole::inWrite() noexcept {
  const Scope* scope = Scope::outermost();
  return scope && scope->write_;
}

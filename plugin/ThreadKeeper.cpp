// SystemEntries, ThreadKeeper: the system's calls into an instance, counted, and the one owner
// of the plug-in's windows on host threads.
#include "plugin/ThreadKeeper.h"

#include <algorithm>
#include <utility>

namespace {

// How often the keeper looks whether the windows it keeps are gone.
constexpr DWORD kLookMs = 20;

}  // namespace

HINSTANCE libraryInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&libraryInstance), &module);
  return module;
}

bool onWindowThread(HWND window) {
  DWORD process = 0;
  const DWORD thread = window ? GetWindowThreadProcessId(window, &process) : 0;
  return thread == 0 || process != GetCurrentProcessId() || thread == GetCurrentThreadId();
}

// ---- SystemEntries ----

SystemEntries::Scope::Scope(std::shared_ptr<SystemEntries> entries) : entries_(std::move(entries)) {
  in_ = !entries_ || entries_->enter();
}

SystemEntries::Scope::~Scope() {
  if (in_ && entries_) entries_->leave();
}

bool SystemEntries::enter() noexcept {
  uint32_t state = state_.load(std::memory_order_acquire);
  do {
    if (state & kClosed) return false;
  } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel));
  return true;
}

void SystemEntries::leave() {
  if (state_.fetch_sub(1, std::memory_order_acq_rel) - 1 != kClosed || !finish_) return;
  // The last one out of a closed instance: the close it was handed, on this thread. The
  // entries live on in the scope that leaves.
  finishing_.store(true, std::memory_order_release);
  std::function<void()> finish;
  finish.swap(finish_);
  try {
    finish();
  } catch (...) {
  }
  finishing_.store(false, std::memory_order_release);
}

bool SystemEntries::close(std::function<void()> finish) {
  if (isClosed()) return false;
  finish_ = std::move(finish);  // seen by the one that leaves last: it leaves after the mark
  if ((state_.fetch_or(kClosed, std::memory_order_acq_rel) & ~kClosed) != 0) return false;
  finish_ = nullptr;
  return true;
}

bool SystemEntries::closeAndWait(DWORD ms) {
  state_.fetch_or(kClosed, std::memory_order_acq_rel);
  const ULONGLONG start = GetTickCount64();
  while (state_.load(std::memory_order_acquire) != kClosed) {
    if (GetTickCount64() - start >= ms) return false;
    Sleep(1);
  }
  return true;
}

// ---- ThreadKeeper ----

namespace {
LibraryObject<ThreadKeeper> keeper;
}  // namespace

ThreadKeeper& ThreadKeeper::instance() { return keeper.get(); }

void ThreadKeeper::freeAtUnload() {
  ThreadKeeper* made = keeper.made();
  if (!made) return;
  {
    const std::lock_guard<SlimLock> guard(made->lock_);
    if (!made->kept_.empty() || !made->classes_.empty() || made->running_ || made->loose_ > 0) return;
  }
  // Its thread (when it ran) is past its last use of it: in FreeLibraryAndExitThread, maybe
  // this very detach.
  if (made->wake_) CloseHandle(made->wake_);
  keeper.free();
}

bool ThreadKeeper::useClass(const std::string& name, WNDPROC proc, UINT style, HCURSOR cursor) {
  const std::lock_guard<SlimLock> guard(lock_);
  auto it = std::find_if(classes_.begin(), classes_.end(), [&](const UsedClass& c) { return c.name == name; });
  if (it == classes_.end()) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = libraryInstance();
    wc.hCursor = cursor;
    wc.lpszClassName = name.c_str();
    // A class left by an earlier load at the same address goes first.
    if (!RegisterClassA(&wc) && !(UnregisterClassA(name.c_str(), wc.hInstance) && RegisterClassA(&wc))) return false;
    classes_.push_back({name, 0});
    it = classes_.end() - 1;
  }
  ++it->users;
  return true;
}

void ThreadKeeper::releaseClass(const std::string& name) {
  if (name.empty()) return;
  const std::lock_guard<SlimLock> guard(lock_);
  auto it = std::find_if(classes_.begin(), classes_.end(), [&](const UsedClass& c) { return c.name == name; });
  if (it == classes_.end() || --it->users > 0) return;
  UnregisterClassA(name.c_str(), libraryInstance());
  classes_.erase(it);
}

void ThreadKeeper::endWindow(HWND window, const std::string& className, bool fenced, std::function<void()> gone,
                             bool ours) {
  DWORD process = 0;
  const DWORD thread = window && IsWindow(window) ? GetWindowThreadProcessId(window, &process) : 0;
  const bool alive = thread != 0 && process == GetCurrentProcessId();
  if (!alive || (thread == GetCurrentThreadId() && !fenced)) {
    if (alive) DestroyWindow(window);
    if (gone) gone();
    if (ours) releaseClass(className);
    return;
  }
  // From now on no message of it runs the library's code; one running now ends before its
  // thread takes the close.
  if (ours) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  PostMessageA(window, WM_CLOSE, 0, 0);
  const std::lock_guard<SlimLock> guard(lock_);
  kept_.push_back({window, thread, ours ? className : std::string(), std::move(gone)});
  ensureRunning();
}

HMODULE ThreadKeeper::hold() {
  HMODULE library = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadKeeper::run), &library);
  return library;
}

void ThreadKeeper::giveBack() {
  const std::lock_guard<SlimLock> guard(lock_);
  ++loose_;
  ensureRunning();
}

int ThreadKeeper::keptWindows() {
  const std::lock_guard<SlimLock> guard(lock_);
  return static_cast<int>(kept_.size());
}

bool ThreadKeeper::running() {
  const std::lock_guard<SlimLock> guard(lock_);
  return running_;
}

void ThreadKeeper::ensureRunning() {
  if (running_) {
    if (wake_) SetEvent(wake_);
    return;
  }
  if (!wake_) wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The thread's own reference, taken here where the library is surely mapped.
  const HMODULE library = hold();
  if (!library) return;
  const HANDLE thread = CreateThread(nullptr, 0, &ThreadKeeper::run, library, 0, nullptr);
  if (!thread) {
    FreeLibrary(library);  // not this library's last reference: a caller of it holds one
    return;
  }
  CloseHandle(thread);
  running_ = true;
}

DWORD WINAPI ThreadKeeper::run(void* library) {
  ThreadKeeper& keeper = instance();
  // Each look in a scope of its own: FreeLibraryAndExitThread never returns, so what a look
  // holds (the windows gone, their class names) is gone before it.
  while (!keeper.look(static_cast<HMODULE>(library))) {
  }
  FreeLibraryAndExitThread(static_cast<HMODULE>(library), 0);
  return 0;
}

bool ThreadKeeper::look(HMODULE library) {
  if (wake_) WaitForSingleObject(wake_, kLookMs);
  std::vector<Kept> gone;
  int loose = 0;
  bool last = false;
  {
    const std::lock_guard<SlimLock> guard(lock_);
    auto ended = [](const Kept& k) {
      DWORD process = 0;
      return !IsWindow(k.window) || GetWindowThreadProcessId(k.window, &process) != k.thread;
    };
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (ended(*it)) {
        gone.push_back(std::move(*it));
        it = kept_.erase(it);
      } else {
        ++it;
      }
    }
    std::swap(loose, loose_);
    last = kept_.empty();
    if (last) running_ = false;  // a later hand-over starts a new thread
  }
  for (Kept& k : gone) {
    try {
      if (k.gone) k.gone();
    } catch (...) {
    }
    releaseClass(k.className);
  }
  // This thread's own reference holds the library meanwhile.
  for (; loose > 0; --loose) FreeLibrary(library);
  return last;
}

// SystemEntries, WindowEntry, ThreadKeeper: what the plug-in leaves on host threads and its
// one owner.
// - SystemEntries: the calls the system makes into one instance by itself (the procedures of its
//   timer's and its editor's windows, its drop target), counted, so that a close on another
//   thread never deletes what one of them works on: with one inside, the last one out finishes
//   the close on its own thread. Nothing waits for another thread.
// - WindowEntry: what a window of the plug-in points at (its user data) while it exists.
// - ThreadKeeper: the process's one owner of the plug-in's windows: each is ended on its own
//   thread; one of another thread has its procedure made the system's (no code of the library
//   runs for it any more) and is asked to close at that thread's next message; the keeper's
//   own thread holds the library until the last of them is gone, and gives it back by code
//   outside the library (FreeLibraryAndExitThread).
#pragma once

#include "plugin/LibraryObject.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SystemEntries {
 public:
  SystemEntries() = default;
  SystemEntries(const SystemEntries&) = delete;
  SystemEntries& operator=(const SystemEntries&) = delete;

  // One call of the system inside the instance for the scope's life; false (nothing to do)
  // once the instance closes. A null `entries` always lets the call in (a window of no instance).
  class Scope {
   public:
    explicit Scope(std::shared_ptr<SystemEntries> entries);
    ~Scope();  // the last one out of a closed instance finishes its close here
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    explicit operator bool() const { return in_; }

   private:
    std::shared_ptr<SystemEntries> entries_;
    bool in_ = false;
  };

  // No call enters from now on. True when none is inside: the caller closes now. Else `finish`
  // runs as the last one leaves, on that thread.
  bool close(std::function<void()> finish);
  bool isClosed() const { return (state_.load(std::memory_order_acquire) & kClosed) != 0; }
  // The close runs inside a call of the system (the last one out): what lives on this thread is
  // handed over, not destroyed under the call that is still running.
  bool finishing() const { return finishing_.load(std::memory_order_acquire); }
  // Closes and waits for the calls inside, ms at most (a close that cannot be handed over);
  // true when none is inside.
  bool closeAndWait(DWORD ms);

 private:
  bool enter() noexcept;
  void leave();

  static constexpr uint32_t kClosed = 0x80000000u;
  std::atomic<uint32_t> state_{0};  // kClosed and the calls inside
  std::function<void()> finish_;    // set before kClosed; run by the last one out
  std::atomic<bool> finishing_{false};
};

// A window's user data: the instance's entries (null: none) and what its procedure works on.
struct WindowEntry {
  std::shared_ptr<SystemEntries> entries;
  void* target = nullptr;
};

class ThreadKeeper {
 public:
  // Made at the first use. Destroyed by freeAtUnload (the library's detach at a host's free
  // calls it) only when it keeps no window, no class is in use and its thread is not running;
  // else, and at the process's exit, never: a close in another library's detach at exit comes
  // after this library's static objects are gone.
  static ThreadKeeper& instance();
  static void freeAtUnload();

  ThreadKeeper(const ThreadKeeper&) = delete;
  ThreadKeeper& operator=(const ThreadKeeper&) = delete;

  // A window class of this library, registered at its first user and unregistered once no
  // window of it is left, live or handed over. False when it cannot be registered.
  bool useClass(const std::string& name, WNDPROC proc, UINT style = 0, HCURSOR cursor = nullptr);
  void releaseClass(const std::string& name);

  // Ends a window of the plug-in. On its own thread, outside a call of it (`fenced` false), it
  // is destroyed now; else its procedure becomes the system's, it is asked to close at its
  // thread's next message, and it is kept until it is gone. Then `gone` runs (here or on the
  // keeper's thread) and the class (when given) loses a user. `ours`: its procedure is the
  // library's (a system control's is left, and only asked to close).
  void endWindow(HWND window, const std::string& className, bool fenced, std::function<void()> gone,
                 bool ours = true);

  // The library stays mapped for a close handed to a call of the system: one reference, which
  // the caller gives back (FreeLibrary) where it is not the last one, or hands to giveBack
  // from inside a call of the system (the keeper's thread lets it go once the windows that
  // call ran in are gone).
  HMODULE hold();
  void giveBack();

  // Windows handed over and not gone yet; whether the keeper's thread runs.
  int keptWindows();
  bool running();

 private:
  friend class LibraryObject<ThreadKeeper>;
  ThreadKeeper() = default;
  struct Kept {
    HWND window;
    DWORD thread;
    std::string className;
    std::function<void()> gone;
  };
  struct UsedClass {
    std::string name;
    int users = 0;
  };
  static DWORD WINAPI run(void* self);
  // One look of the keeper's thread: ends the windows gone and lets go of the references given
  // back (FreeLibrary of `library`). True when it keeps no window any more: the thread then
  // gives its own reference back, which this leaves to it.
  bool look(HMODULE library);
  // Under lock_: the keeper's thread runs (started with its own reference when not).
  void ensureRunning();

  SlimLock lock_;
  std::vector<Kept> kept_;
  std::vector<UsedClass> classes_;
  int loose_ = 0;  // references given back for the keeper's thread to let go
  bool running_ = false;
  HANDLE wake_ = nullptr;
};

// The calling thread is the window's (true also for a window that is gone).
bool onWindowThread(HWND window);
// This library's module handle (the one its windows and classes are made with).
HINSTANCE libraryInstance();

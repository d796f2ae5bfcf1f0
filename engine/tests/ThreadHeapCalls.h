// Windows: counts the heap calls a library (or the program) makes on one thread, as a host
// that watches its heap sees them: those through the library's import table, and those the
// C runtime it imports makes for it (malloc's, a thread's runtime data made at the first
// call that needs it), not those of the program's own code. Header only; a scope at a time.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace thread_heap_calls {

// A module's image in memory.
struct Image {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool holds(const void* p) const { return p >= begin && p < end; }
};

inline Image imageOf(HMODULE module) {
  const auto* base = reinterpret_cast<const char*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  return {base, base + nt->OptionalHeader.SizeOfImage};
}

inline std::atomic<DWORD> countedThread{0};
inline std::atomic<long> calls{0};
inline Image library, program;

template <int N>
void*& original() {
  static void* f = nullptr;
  return f;
}

inline bool counting() { return countedThread.load() == GetCurrentThreadId(); }

inline void countCall() {
  if (counting()) ++calls;
}

// The runtime's call counts when the nearest caller in the library or the program is the
// library's. The stack is walked a frame at a time, only as far as that caller, and a frame the
// unwinder knows nothing of ends the walk uncounted: Wine's whole-stack walk
// (RtlCaptureStackBackTrace) met frames past the thread's start it could not read, and the
// access violations it raised there, dispatched through code that allocates, came back here
// until the thread's stack overflowed (a failing assertion's report inside a scope did this).
inline std::atomic<bool> walking{false};
#ifdef _WIN64
inline void countForLibrary() {
  if (!counting() || walking.exchange(true)) return;
  const auto* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
  const auto low = reinterpret_cast<DWORD64>(tib->StackLimit), high = reinterpret_cast<DWORD64>(tib->StackBase);
  CONTEXT context;
  RtlCaptureContext(&context);
  bool own = true;  // the counter's own frames come first
  for (int frame = 0; frame < 48; ++frame) {
    DWORD64 base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
    if (!function) break;
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &establisher, nullptr);
    if (context.Rsp < low || context.Rsp >= high || context.Rip == 0) break;
    const auto* at = reinterpret_cast<const void*>(context.Rip);
    if (own && program.holds(at)) continue;
    own = false;
    if (library.holds(at)) {
      ++calls;
      break;
    }
    if (program.holds(at)) break;
  }
  walking = false;
}
#else
// 32-bit builds are built, not run: the whole-stack walk.
inline void countForLibrary() {
  if (!counting() || walking.exchange(true)) return;
  void* frames[48] = {};
  const USHORT n = RtlCaptureStackBackTrace(1, 48, frames, nullptr);
  walking = false;
  USHORT i = 0;
  while (i < n && program.holds(frames[i])) ++i;  // the counter's own
  for (; i < n; ++i) {
    if (library.holds(frames[i])) {
      ++calls;
      return;
    }
    if (program.holds(frames[i])) return;
  }
}
#endif

template <int N>
void* cdeclMalloc(size_t n) {
  countCall();
  return reinterpret_cast<void* (*)(size_t)>(original<N>())(n);
}
template <int N>
void* cdeclCalloc(size_t a, size_t b) {
  countCall();
  return reinterpret_cast<void* (*)(size_t, size_t)>(original<N>())(a, b);
}
template <int N>
void* cdeclRealloc(void* p, size_t n) {
  countCall();
  return reinterpret_cast<void* (*)(void*, size_t)>(original<N>())(p, n);
}
template <int N>
void cdeclFree(void* p) {
  if (p) countCall();
  reinterpret_cast<void (*)(void*)>(original<N>())(p);
}
template <int N, void (*Count)()>
LPVOID WINAPI heapAlloc(HANDLE h, DWORD f, SIZE_T n) {
  Count();
  return reinterpret_cast<LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T)>(original<N>())(h, f, n);
}
template <int N, void (*Count)()>
BOOL WINAPI heapFree(HANDLE h, DWORD f, LPVOID p) {
  Count();
  return reinterpret_cast<BOOL(WINAPI*)(HANDLE, DWORD, LPVOID)>(original<N>())(h, f, p);
}
template <int N, void (*Count)()>
LPVOID WINAPI heapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
  Count();
  return reinterpret_cast<LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T)>(original<N>())(h, f, p, n);
}

// Counts the calling thread's heap calls by lib (null: the program) from its construction
// to stop() (or its end).
class Scope {
 public:
  explicit Scope(HMODULE lib = nullptr) {
    const HMODULE self = GetModuleHandleA(nullptr);
    if (!lib) lib = self;
    library = imageOf(lib);
    program = imageOf(self);
    // The program's C library calls reach its runtime's heap calls, counted there.
    for (const char* runtime : patch(lib, lib == self ? kLibraryHeap : kLibrary))
      if (const HMODULE crt = GetModuleHandleA(runtime); crt && crt != lib) patch(crt, kRuntime);
    calls = 0;
    countedThread = GetCurrentThreadId();
  }
  ~Scope() {
    stop();
    // Last patched first: a slot patched twice gets its first value back.
    for (auto it = patched_.rbegin(); it != patched_.rend(); ++it) write(it->first, it->second);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  // Whether the library's C runtime's heap calls are watched.
  bool watchesRuntime() const { return runtimeWatched_; }
  // The calls counted so far.
  long count() const { return calls.load(); }
  long stop() {
    countedThread = 0;
    return calls.load();
  }

 private:
  enum Imports { kLibrary, kLibraryHeap, kRuntime };
  struct Entry {
    const char* name;
    void*& original;
    void* counter;
  };
  // Patches module's imports of heap calls; answers the C runtimes it imports.
  std::vector<const char*> patch(HMODULE module, Imports imports) {
    Entry libraries[] = {{"HeapAlloc", original<0>(), reinterpret_cast<void*>(&heapAlloc<0, countCall>)},
                         {"HeapFree", original<1>(), reinterpret_cast<void*>(&heapFree<1, countCall>)},
                         {"HeapReAlloc", original<2>(), reinterpret_cast<void*>(&heapReAlloc<2, countCall>)},
                         {"malloc", original<3>(), reinterpret_cast<void*>(&cdeclMalloc<3>)},
                         {"calloc", original<4>(), reinterpret_cast<void*>(&cdeclCalloc<4>)},
                         {"realloc", original<5>(), reinterpret_cast<void*>(&cdeclRealloc<5>)},
                         {"free", original<6>(), reinterpret_cast<void*>(&cdeclFree<6>)}};
    Entry runtimes[] = {{"HeapAlloc", original<7>(), reinterpret_cast<void*>(&heapAlloc<7, countForLibrary>)},
                        {"HeapFree", original<8>(), reinterpret_cast<void*>(&heapFree<8, countForLibrary>)},
                        {"HeapReAlloc", original<9>(), reinterpret_cast<void*>(&heapReAlloc<9, countForLibrary>)}};
    Entry* entries = imports == kRuntime ? runtimes : libraries;
    const int patched = imports == kLibrary ? 7 : 3;
    std::vector<const char*> crts;
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return crts;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
      const char* dll = reinterpret_cast<const char*>(base + d->Name);
      if (_strnicmp(dll, "msvcr", 5) == 0 || _strnicmp(dll, "ucrtbase", 8) == 0) crts.push_back(dll);
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const char* name = reinterpret_cast<const char*>(
            reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
        for (int e = 0; e < patched; ++e) {
          if (std::strcmp(entries[e].name, name) != 0) continue;
          // A counter found in the slot (a scope whose thread ended inside it never put the
          // slot back) is never taken for the original: it would call itself.
          if (slots->u1.Function != reinterpret_cast<ULONG_PTR>(entries[e].counter))
            entries[e].original = reinterpret_cast<void*>(slots->u1.Function);
          if (!entries[e].original) continue;
          patched_.emplace_back(&slots->u1.Function, reinterpret_cast<ULONG_PTR>(entries[e].original));
          write(&slots->u1.Function, reinterpret_cast<ULONG_PTR>(entries[e].counter));
          if (imports == kRuntime) runtimeWatched_ = true;
        }
      }
    }
    return crts;
  }
  static void write(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), old, &old);
  }
  std::vector<std::pair<ULONG_PTR*, ULONG_PTR>> patched_;
  bool runtimeWatched_ = false;
};

// Runs body on a thread the system makes, as a host makes its audio thread (the C runtime
// did not start it); join() waits for its end.
class SystemThread {
 public:
  explicit SystemThread(std::function<void()> body)
      : body_(std::move(body)), handle_(CreateThread(nullptr, 0, &run, this, 0, nullptr)), started_(handle_ != nullptr) {}
  ~SystemThread() { join(); }
  SystemThread(const SystemThread&) = delete;
  SystemThread& operator=(const SystemThread&) = delete;
  bool started() const { return started_; }
  void join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<SystemThread*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE handle_;
  const bool started_;
};

// body on a SystemThread, waited for; false when no thread could be made.
inline bool runOnSystemThread(std::function<void()> body) {
  SystemThread thread(std::move(body));
  thread.join();
  return thread.started();
}

}  // namespace thread_heap_calls
#endif

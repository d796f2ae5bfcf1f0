// The stand-in ReWire library: the 15 entry points the player calls, over a named pipe to the
// stand-in mixer. Each message on the pipe is a frame: int32 channel, int32 size, then size
// bytes. Called from the player's GUI thread; a lock keeps the test exports consistent.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/rewire-test-mixer/ReWireStandIn.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"

namespace rwlibrary {

using namespace rwstandin;

// Handles given to the player run from 1 to 8; a ninth connection is refused until a slot is
// freed.
constexpr int kSlots = 8;

// A null pipe marks a free slot. Once gone is set by a failed peek, read or write it stays set, so
// later calls answer kConnectionGone until the player disconnects and the slot is reset.
struct Connection {
  HANDLE pipe = nullptr;
  bool gone = false;
};

// Holds the state behind the exports. Its methods take no lock themselves: an export that touches
// this state first creates a Hold and keeps it until it returns.
class Library {
 public:
  Library() { InitializeCriticalSection(&lock_); }
  ~Library() {
    closeAll();
    DeleteCriticalSection(&lock_);
  }

  // Enters the lock for the lifetime of a local variable, so each early return in an export leaves
  // it again.
  struct Hold {
    explicit Hold(Library& l) : library(l) { EnterCriticalSection(&l.lock_); }
    ~Hold() { LeaveCriticalSection(&library.lock_); }
    Library& library;
  };

  // Turns a 1-based handle into its slot. Handle 0, numbers above kSlots and freed slots give
  // nullptr, which the exports answer with kNotConnected.
  Connection* find(int32_t handle) {
    if (handle < 1 || handle > kSlots || !slots_[handle - 1].pipe) return nullptr;
    return &slots_[handle - 1];
  }
  // Takes the lowest free slot and returns its index plus 1: with slots 0 and 1 in use the new
  // handle is 3. A result of 0 means the table is full, and the pipe then still belongs to the
  // caller.
  int32_t add(HANDLE pipe) {
    for (int i = 0; i < kSlots; ++i) {
      if (!slots_[i].pipe) {
        slots_[i] = Connection{pipe, false};
        return i + 1;
      }
    }
    return 0;
  }
  // Closes the pipe and frees the slot for reuse. An unknown handle is ignored, which lets
  // closeAll() run over every number without checking.
  void remove(int32_t handle) {
    Connection* c = find(handle);
    if (!c) return;
    CloseHandle(c->pipe);
    *c = Connection{};
  }
  void closeAll() {
    for (int i = 1; i <= kSlots; ++i) remove(i);
  }
  int32_t connections() const {
    int32_t n = 0;
    for (const Connection& c : slots_) n += c.pipe ? 1 : 0;
    return n;
  }

  // Size of the next whole message (0 when none waits); empty frames are read and skipped,
  // a frame that cannot be one breaks the connection.
  int32_t nextMessageSize(Connection& c) {
    // Each pass either returns or takes one empty frame out of the pipe, so a run of empty frames
    // ends at the first real message or at an empty pipe.
    for (;;) {
      int32_t size = -1;
      if (c.gone) return 0;
      if (!peekFrame(c.pipe, &size)) {
        c.gone = true;
        return 0;
      }
      // A size of -1 means that a frame has arrived only in part. It is reported as 0 and its
      // bytes stay in the pipe for a later call.
      if (size != 0) return size < 0 ? 0 : size;
      // The head of an empty frame has to be consumed here, or the next peek would find the same
      // head again.
      PipeFrameHead head{};
      if (!readExact(c, &head, sizeof head)) return 0;
    }
  }

  // Blocks until bytes arrive, so callers first make sure by peeking that the whole frame waits. A
  // short read loses the frame boundary, and the connection is therefore marked gone.
  bool readExact(Connection& c, void* data, DWORD size) {
    DWORD got = 0;
    if (size == 0) return true;
    if (!ReadFile(c.pipe, data, size, &got, nullptr) || got != size) {
      c.gone = true;
      return false;
    }
    return true;
  }

  CRITICAL_SECTION lock_;
  Connection slots_[kSlots];
  bool open_ = false;
  // Counts successful opens since the last reset; closing does not lower it.
  int32_t openCount_ = 0;
  int32_t closeAnswer_ = rwstandin::kOk;
  int32_t sent_ = 0;
  int32_t received_ = 0;
  std::vector<std::string> registered_;
};

// Built on the first call of an export, so the lock exists before a Hold enters it.
Library& library() {
  static Library instance;
  return instance;
}

}  // namespace rwlibrary

using rwlibrary::library;

extern "C" {

// Opening twice raises the count, but open_ is a plain flag: one RWPCloseImp closes the library
// however often it was opened.
__declspec(dllexport) int32_t __cdecl RWPOpenImp(int32_t version) {
  rwlibrary::Library::Hold hold(library());
  if (version != rwstandin::kOpenVersion) return rwstandin::kFailed;
  library().open_ = true;
  ++library().openCount_;
  return rwstandin::kOk;
}

// Drops the connections as well, so old handles answer kNotConnected afterwards. The counters and
// registered paths remain for RwStandInGetState.
__declspec(dllexport) void __cdecl RWPCloseImp(void) {
  rwlibrary::Library::Hold hold(library());
  library().closeAll();
  library().open_ = false;
}

__declspec(dllexport) int32_t __cdecl RWPIsCloseOKImp(void) {
  rwlibrary::Library::Hold hold(library());
  return library().closeAnswer_;
}

// Takes no Hold because it touches no library state; the answer comes from the named object alone.
__declspec(dllexport) int32_t __cdecl RWIsReWireMixerAppRunningImp(int32_t* running) {
  if (!running) return rwstandin::kFailed;
  HANDLE object = OpenMutexA(SYNCHRONIZE, FALSE, rwstandin::runningObjectName().c_str());
  *running = object ? 1 : 0;
  // Keeping this handle would keep the mutex alive, and the mixer would seem to run after it had
  // stopped.
  if (object) CloseHandle(object);
  return rwstandin::kOk;
}

// Sets *handle to 0 before the remaining checks, so a failed connect leaves a number that find()
// rejects.
__declspec(dllexport) int32_t __cdecl RWPComConnectImp(const char* signature, int32_t* handle) {
  rwlibrary::Library::Hold hold(library());
  if (!signature || !handle) return rwstandin::kFailed;
  *handle = 0;
  if (!library().open_) return rwstandin::kFailed;
  const std::string name = rwstandin::pipeName(signature);
  HANDLE pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The mixer's pipe has a single instance, so another client can hold it. One wait of up to 1000
  // ms and one more try follow; other errors fail at once.
  if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY && WaitNamedPipeA(name.c_str(), 1000))
    pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return rwstandin::kFailed;
  const int32_t slot = library().add(pipe);
  // The table did not take the pipe, so it must be closed here or the handle would leak.
  if (slot == 0) {
    CloseHandle(pipe);
    return rwstandin::kFailed;
  }
  *handle = slot;
  return rwstandin::kOk;
}

__declspec(dllexport) int32_t __cdecl RWPComCheckConnectionImp(int32_t handle) {
  rwlibrary::Library::Hold hold(library());
  rwlibrary::Connection* c = library().find(handle);
  if (!c) return rwstandin::kNotConnected;
  DWORD total = 0;
  // A peek without a buffer takes nothing out of the pipe; it only shows whether the other end is
  // still there.
  if (!c->gone && !PeekNamedPipe(c->pipe, nullptr, 0, nullptr, &total, nullptr)) c->gone = true;
  return c->gone ? rwstandin::kConnectionGone : rwstandin::kConnected;
}

__declspec(dllexport) int32_t __cdecl RWPComDisconnectImp(int32_t handle) {
  rwlibrary::Library::Hold hold(library());
  if (!library().find(handle)) return rwstandin::kNotConnected;
  library().remove(handle);
  return rwstandin::kOk;
}

__declspec(dllexport) int32_t __cdecl RWPComSendImp(int32_t handle, int32_t channel, int32_t size, const void* data) {
  rwlibrary::Library::Hold hold(library());
  rwlibrary::Connection* c = library().find(handle);
  if (!c) return rwstandin::kNotConnected;
  if (c->gone) return rwstandin::kConnectionGone;
  // A size of 0 is accepted even with null data and sends a bare head, which the receiver sees as
  // an empty frame.
  if (size < 0 || size > rwstandin::kMaxMessageBytes || (size > 0 && !data)) return rwstandin::kFailed;
  // One write per frame, so the mixer never sees half a frame.
  uint8_t frame[sizeof(rwstandin::PipeFrameHead) + rwstandin::kMaxMessageBytes];
  const rwstandin::PipeFrameHead head{channel, size};
  std::memcpy(frame, &head, sizeof head);
  if (size > 0) std::memcpy(frame + sizeof head, data, size_t(size));
  // For a 12-byte record this is 8 + 12 = 20 bytes. If fewer are written the receiver can no
  // longer find the next head, so the connection counts as gone.
  const DWORD total = DWORD(sizeof head) + DWORD(size);
  DWORD written = 0;
  if (!WriteFile(c->pipe, frame, total, &written, nullptr) || written != total) {
    c->gone = true;
    return rwstandin::kConnectionGone;
  }
  ++library().sent_;
  return rwstandin::kOk;
}

__declspec(dllexport) int32_t __cdecl RWPComReadImp(int32_t handle, int32_t, int32_t capacity, void* buffer,
                                                     int32_t* received) {
  rwlibrary::Library::Hold hold(library());
  // Cleared first, so the caller sees a nonzero length only together with kOk.
  if (received) *received = 0;
  rwlibrary::Connection* c = library().find(handle);
  if (!c) return rwstandin::kNotConnected;
  const int32_t size = library().nextMessageSize(*c);
  // Must come before the test for 0, since nextMessageSize() also returns 0 when it finds the pipe
  // broken.
  if (c->gone) return rwstandin::kConnectionGone;
  if (size == 0) return rwstandin::kNothing;
  rwstandin::PipeFrameHead head{};
  // Large enough for any size that gets here, because peekFrame() rejects heads above
  // kMaxMessageBytes.
  uint8_t body[rwstandin::kMaxMessageBytes];
  if (!library().readExact(*c, &head, sizeof head) || !library().readExact(*c, body, DWORD(size)))
    return rwstandin::kConnectionGone;
  // The message has already left the pipe, so one that does not fit is lost and the next read goes
  // on with the following frame. It is not counted in received_.
  if (!buffer || capacity < size) return rwstandin::kMessageDropped;
  std::memcpy(buffer, body, size_t(size));
  if (received) *received = size;
  ++library().received_;
  return rwstandin::kOk;
}

// Answers kOk with 0 bytes while no whole message waits. The count is the payload without the
// 8-byte head, and empty frames are taken out of the pipe on the way.
__declspec(dllexport) int32_t __cdecl RWPComBytesAvailableImp(int32_t handle, int32_t, int32_t* bytes) {
  rwlibrary::Library::Hold hold(library());
  if (bytes) *bytes = 0;
  rwlibrary::Connection* c = library().find(handle);
  if (!c) return rwstandin::kNotConnected;
  const int32_t size = library().nextMessageSize(*c);
  if (c->gone) return rwstandin::kConnectionGone;
  if (bytes) *bytes = size;
  return rwstandin::kOk;
}

__declspec(dllexport) int32_t __cdecl RWPRegisterDeviceImp(const char* dllPath) {
  rwlibrary::Library::Hold hold(library());
  // The path only has to exist; the file is not loaded, so an empty file registers too.
  if (!dllPath || GetFileAttributesA(dllPath) == INVALID_FILE_ATTRIBUTES) return rwstandin::kFailed;
  for (const std::string& known : library().registered_)
    if (lstrcmpiA(known.c_str(), dllPath) == 0) return rwstandin::kAlreadyRegistered;
  library().registered_.push_back(dllPath);
  return rwstandin::kOk;
}

__declspec(dllexport) int32_t __cdecl RWPUnregisterDeviceImp(const char* dllPath) {
  rwlibrary::Library::Hold hold(library());
  std::vector<std::string>& list = library().registered_;
  // A null path skips the loop and ends in kFailed, like a path that was not registered.
  for (size_t i = 0; dllPath && i < list.size(); ++i) {
    if (lstrcmpiA(list[i].c_str(), dllPath) == 0) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      return rwstandin::kOk;
    }
  }
  return rwstandin::kFailed;
}

// The stand-in loads no devices: the mixer plays the device's part.
__declspec(dllexport) int32_t __cdecl RWPLoadDeviceImp(const char* name) {
  return name ? rwstandin::kOk : rwstandin::kFailed;
}

__declspec(dllexport) int32_t __cdecl RWPUnloadDeviceImp(const char* name) {
  return name ? rwstandin::kOk : rwstandin::kFailed;
}

__declspec(dllexport) int32_t __cdecl RWPComDoesMessageFitImp(int32_t handle, int32_t, int32_t size, int32_t* fits) {
  rwlibrary::Library::Hold hold(library());
  // Decided by the size alone, so *fits is filled in even when the handle is unknown and the
  // answer is kNotConnected.
  if (fits) *fits = size >= 0 && size <= rwstandin::kMaxMessageBytes;
  return library().find(handle) ? rwstandin::kOk : rwstandin::kNotConnected;
}

__declspec(dllexport) void __cdecl RwStandInGetState(RwStandInState* state) {
  rwlibrary::Library::Hold hold(library());
  if (!state) return;
  *state = RwStandInState{};
  state->openCount = library().openCount_;
  state->open = library().open_ ? 1 : 0;
  state->registeredCount = int32_t(library().registered_.size());
  state->connections = library().connections();
  state->sent = library().sent_;
  state->received = library().received_;
  // With nothing registered the text stays empty from the zeroing above. A longer path is cut to
  // the field and still ends in a null.
  if (!library().registered_.empty())
    lstrcpynA(state->lastRegistered, library().registered_.back().c_str(), sizeof state->lastRegistered);
}

// Brings the state back to that of a freshly loaded library, so tests sharing one loaded module do
// not see each other's counts or connections.
__declspec(dllexport) void __cdecl RwStandInReset(void) {
  rwlibrary::Library::Hold hold(library());
  library().closeAll();
  library().open_ = false;
  library().openCount_ = library().sent_ = library().received_ = 0;
  library().registered_.clear();
  library().closeAnswer_ = rwstandin::kOk;
}

__declspec(dllexport) void __cdecl RwStandInSetCloseAnswer(int32_t answer) {
  rwlibrary::Library::Hold hold(library());
  library().closeAnswer_ = answer;
}

}  // extern "C"

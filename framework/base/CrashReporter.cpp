/*
 * Writes a text report about a fault to a log file and, for guarded code, abandons the faulting
 * call and carries on. Reports start from the unhandled-exception filter, from reportCrash, or
 * from a vectored handler that serves the thread's innermost guard. That handler rewrites the
 * thread's context so that it resumes in resumeAtGuard, which jumps back into runUnderGuard, where
 * the guard is removed and the box is shown. Paths, names and the suppression flag are shared in
 * gState, and buildDefaultPaths has to fill it before a report is written.
 */
#include "framework/base/CrashReporter.h"
#include "framework/base/ProcAddress.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/base/Locks.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Thread.h"

namespace {

constexpr DWORD kBreakpoint = 0x80000003;
constexpr DWORD kSingleStep = 0x80000004;

const char kFirstMessage[] =
    "A serious problem has occurred: Please try to save your project under another name and "
    "then restart %s. If this problem persists please contact Quorvanix Technical Support with "
    "a description of what you do to create this problem, and the created file %s.";
const char kSecondMessage[] =
    "Click 'OK' to be informed about further occurences of serious problems, or 'Cancel' to "
    "suppress these warnings in case of cascading warnings!";

// Process-wide state, zero until buildDefaultPaths runs. The texts are fixed arrays, so reading
// them after a fault needs no heap.
struct ReporterState {
  LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
  bool installed = false;
  char programPath[MAX_PATH + 1] = {};
  // Longer than a program path so that the extension still fits: 259 characters plus ".LOG" make
  // 263, below the 268 here when MAX_PATH is 260.
  char logPath[MAX_PATH + 8] = {};
  DWORD linkStamp = 0;
  char applicationName[260] = {};
  char version[64] = {};
  char build[64] = {};
  // Atomic because the answer to a box on one thread is read by the fault handler on others. Once
  // set, runGuarded and reportCrash skip the log entry as well as the box.
  std::atomic<bool> noMoreBoxes{false};
  void* vectoredHandler = nullptr;
};
ReporterState gState;

// Reports are written one at a time: the writer's buffers are shared.
FLock& reportLock() {
  static FLock lock("crash report");
  return lock;
}

void copyText(char* out, int capacity, const char* text) {
  if (capacity <= 0) return;
  std::snprintf(out, size_t(capacity), "%s", text ? text : "");
}

// ---- the report writer

struct Writer {
  HANDLE file;
  char buffer[1024];
  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the full text would have had: for 1500 characters the buffer
    // holds 1023 and the terminator, so the length is cut to 1023 before writing.
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (length >= int(sizeof buffer)) length = int(sizeof buffer) - 1;
    DWORD written = 0;
    // Each print goes straight to the file, so lines already printed survive if a later step of
    // the report faults.
    WriteFile(file, buffer, DWORD(length), &written, nullptr);
  }
};

// Asks the system about the address range instead of touching it, so a bad pointer gives false and
// not a second fault. A size of 0 is readable.
bool readable(const void* address, size_t size) {
  MEMORY_BASIC_INFORMATION info;
  const char* at = static_cast<const char*>(address);
  const char* end = at + size;
  while (at < end) {
    // Guard pages count as unreadable because touching one raises an exception and removes its
    // guard.
    if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT ||
        (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
      return false;
    // Jumps to the end of the region just checked, so a range that crosses into another region has
    // that one checked too.
    at = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

bool writable(const void* address, size_t size) {
  MEMORY_BASIC_INFORMATION info;
  if (!readable(address, size) || !VirtualQuery(address, &info, sizeof info)) return false;
  return (info.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                          PAGE_EXECUTE_WRITECOPY)) != 0;
}

#if defined(_WIN64)
constexpr DWORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr const char* kImageHelp = "DBGHELP.DLL";
uintptr_t programCounter(const CONTEXT& c) { return uintptr_t(c.Rip); }
uintptr_t stackPointer(const CONTEXT& c) { return uintptr_t(c.Rsp); }
uintptr_t framePointer(const CONTEXT& c) { return uintptr_t(c.Rbp); }
#else
constexpr DWORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr const char* kImageHelp = "IMAGEHLP.DLL";
uintptr_t programCounter(const CONTEXT& c) { return uintptr_t(c.Eip); }
uintptr_t stackPointer(const CONTEXT& c) { return uintptr_t(c.Esp); }
uintptr_t framePointer(const CONTEXT& c) { return uintptr_t(c.Ebp); }
#endif

void writeRegisters(Writer& out, const CONTEXT& c) {
  auto has = [&](DWORD mask) { return (c.ContextFlags & mask) != 0; };
#if defined(_WIN64)
  using U = unsigned long long;
  if (has(CONTEXT_INTEGER)) {
    out.print("\r\n");
    out.print("\r\nRegisters:\r\n");
    out.print("RAX=%.16llx RCX=%.16llx RDX=%.16llx RBX=%.16llx RSI=%.16llx RDI=  %.16llx\r\n",
              U(c.Rax), U(c.Rcx), U(c.Rdx), U(c.Rbx), U(c.Rsi), U(c.Rdi));
    out.print("R8= %.16llx R9= %.16llx R10=%.16llx R11=%.16llx R12=%.16llx R13=  %.16llx\r\n",
              U(c.R8), U(c.R9), U(c.R10), U(c.R11), U(c.R12), U(c.R13));
    out.print("R14=%.16llx R15=%.16llx\r\n", U(c.R14), U(c.R15));
  }
  if (has(CONTEXT_CONTROL))
    out.print("RBP=%.16llx RIP=%.16llx RSP=%.16llx CS= %.8x SS= %.8x Flags=%.8x \r\n",
              U(c.Rbp), U(c.Rip), U(c.Rsp), unsigned(c.SegCs), unsigned(c.SegSs),
              unsigned(c.EFlags));
  if (has(CONTEXT_SEGMENTS))
    out.print("DS= %.8x ES= %.8x FS= %.8x GS= %.8x\r\n", unsigned(c.SegDs), unsigned(c.SegEs),
              unsigned(c.SegFs), unsigned(c.SegGs));
  if (has(CONTEXT_FLOATING_POINT)) {
    const XMM_SAVE_AREA32& f = c.FltSave;
    out.print("\r\n");
    out.print("Float Save:\r\n");
    out.print("Control Word=  %.8x Status Word=   %.8x Tag Word=%.8x\r\nError Offset=  %.8x "
              "Error Selector=%.8x\r\nData Offset=   %.8x Data Selector= %.8x\r\nMxCsr=         "
              "%.8x\r\n",
              unsigned(f.ControlWord), unsigned(f.StatusWord), unsigned(f.TagWord),
              unsigned(f.ErrorOffset), unsigned(f.ErrorSelector), unsigned(f.DataOffset),
              unsigned(f.DataSelector), unsigned(f.MxCsr));
    out.print("\r\n");
  }
#else
  if (has(0x10002)) {
    out.print("\r\n");
    out.print("\r\nRegisters:\r\n");
    out.print("EAX=%.8lx ECX=%.8lx EDX=%.8lx EBX=%.8lx ESI=%.8lx EDI=  %.8lx\r\n", c.Eax, c.Ecx,
              c.Edx, c.Ebx, c.Esi, c.Edi);
  }
  if (has(0x10001))
    out.print("EBP=%.8lx EIP=%.8lx ESP=%.8lx CS= %.8lx SS= %.8lx Flags=%.8lx \r\n", c.Ebp, c.Eip,
              c.Esp, c.SegCs, c.SegSs, c.EFlags);
  if (has(0x10004))
    out.print("DS= %.8lx ES= %.8lx FS= %.8lx GS= %.8lx\r\n", c.SegDs, c.SegEs, c.SegFs, c.SegGs);
  if (has(0x10008)) {
    const FLOATING_SAVE_AREA& f = c.FloatSave;
    out.print("\r\n");
    out.print("Float Save:\r\n");
    out.print("Control Word=  %.8lx Status Word=   %.8lx Tag Word=%.8lx\r\nError Offset=  %.8lx "
              "Error Selector=%.8lx\r\nData Offset=   %.8lx Data Selector= %.8lx\r\nCr0NpxState=   "
              "%.8lx\r\n",
              f.ControlWord, f.StatusWord, f.TagWord, f.ErrorOffset, f.ErrorSelector,
              f.DataOffset, f.DataSelector, f.Cr0NpxState);
    out.print("\r\n");
  }
#endif
}

void writeCodeBytes(Writer& out, const void* address) {
  out.print("Bytes at CS:EIP:\r\n");
  unsigned char bytes[32];
  SIZE_T got = 0;
  // Reading through ReadProcessMemory makes an unreadable address a failed call. After a jump to a
  // null pointer, for example, both lines show question marks.
  bool ok = ReadProcessMemory(GetCurrentProcess(), address, bytes, sizeof bytes, &got) &&
            got == sizeof bytes;
  for (int line = 0; line < 2; ++line) {
    // Sixteen two-digit items and fifteen spaces take 47 characters, so the terminator fits within
    // the 49 bytes.
    char text[16 * 3 + 1] = {};
    for (int i = 0; i < 16; ++i) {
      char item[4];
      if (ok)
        std::snprintf(item, sizeof item, "%.2x", bytes[line * 16 + i]);
      else
        std::snprintf(item, sizeof item, "??");  // the address cannot be read
      std::strcat(text, item);
      if (i < 15) std::strcat(text, " ");
    }
    out.print("%s\r\n", text);
  }
}

// The fallback without a symbol library: follows the chain of saved frame pointers. It can list
// only frames whose code keeps such a chain, and it stops at 256 entries.
void writeFramePointerWalk(Writer& out, const CONTEXT& context) {
  OutputDebugStringA("IMAGEHLP.DLL or its exported procs not found");
  out.print("\r\nCall stack:\r\n");
  out.print("Address   Frame     Logical addr  Module\r\n");
  uintptr_t pc = programCounter(context);
  uintptr_t frame = framePointer(context);
  for (int depth = 0; depth < 256; ++depth) {
    char module[MAX_PATH] = {};
    uint32_t section = 0;
    uintptr_t offset = 0;
    getLogicalAddress(reinterpret_cast<void*>(pc), module, sizeof module, section, offset);
    out.print("%08llX  %08llX  %04X:%08llX %s\r\n", (unsigned long long)pc,
              (unsigned long long)frame, section, (unsigned long long)offset, module);
    // Stack memory is writable, so a frame value that points into code or read-only data ends the
    // walk before it is dereferenced.
    if (!writable(reinterpret_cast<void*>(frame), 2 * sizeof(void*))) break;
    auto* slots = reinterpret_cast<uintptr_t*>(frame);
    // At the frame pointer lies the caller's saved frame pointer, and in the word above it the
    // return address, which becomes the next pc.
    uintptr_t next = slots[0];
    pc = slots[1];
    // Callers sit at higher addresses, so the chain must rise and stay aligned. This also stops a
    // chain that loops back: from frame 0x2000 a saved value of 0x2000 or 0x1F00 ends the walk.
    if (next % sizeof(void*) != 0 || next <= frame) break;
    frame = next;
  }
}

void writeCallStack(Writer& out, const CONTEXT& original) {
  using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
  using SymCleanupFn = BOOL(WINAPI*)(HANDLE);
  using StackWalkFn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID,
                                     PREAD_PROCESS_MEMORY_ROUTINE64,
                                     PFUNCTION_TABLE_ACCESS_ROUTINE64,
                                     PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64);
  using SymGetSymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PIMAGEHLP_SYMBOL64);
  // The library is loaded only when a report is written, and its functions are looked up by name,
  // so the program starts without it.
  HMODULE library = LoadLibraryA(kImageHelp);
  SymInitializeFn initialize = nullptr;
  SymCleanupFn cleanup = nullptr;
  StackWalkFn walk = nullptr;
  PFUNCTION_TABLE_ACCESS_ROUTINE64 tableAccess = nullptr;
  PGET_MODULE_BASE_ROUTINE64 moduleBase = nullptr;
  SymGetSymFromAddrFn symbolFromAddress = nullptr;
  if (library) {
    initialize = procAddress<SymInitializeFn>(library, "SymInitialize");
    cleanup = procAddress<SymCleanupFn>(library, "SymCleanup");
    walk = procAddress<StackWalkFn>(library, "StackWalk64");
    tableAccess = procAddress<PFUNCTION_TABLE_ACCESS_ROUTINE64>(library, "SymFunctionTableAccess64");
    moduleBase = procAddress<PGET_MODULE_BASE_ROUTINE64>(library, "SymGetModuleBase64");
    symbolFromAddress = procAddress<SymGetSymFromAddrFn>(library, "SymGetSymFromAddr64");
  }
  HANDLE process = GetCurrentProcess();
  // The walk needs the whole set of functions. If one is missing or initialization fails, the
  // frame pointer walk takes over and the library is released if it was loaded.
  if (!initialize || !cleanup || !walk || !tableAccess || !moduleBase || !symbolFromAddress ||
      !initialize(process, nullptr, TRUE)) {
    writeFramePointerWalk(out, original);
    if (library) FreeLibrary(library);
    return;
  }
  CONTEXT context = original;  // the walk changes it
  out.print("\r\nCall stack:\r\n");
  out.print("Address   Frame\r\n");
  // StackWalk64 needs the start position in flat addresses; after that it advances frame and
  // context itself on each call.
  STACKFRAME64 frame = {};
  frame.AddrPC.Offset = programCounter(context);
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrStack.Offset = stackPointer(context);
  frame.AddrStack.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = framePointer(context);
  frame.AddrFrame.Mode = AddrModeFlat;
  // The symbol structure ends in a one-character name array that runs on past its end; the storage
  // member provides the room for 512 more characters.
  union {
    IMAGEHLP_SYMBOL64 symbol;
    char storage[sizeof(IMAGEHLP_SYMBOL64) + 512];
  } record;
  for (int depth = 0; depth < 256; ++depth) {
    // The null memory reader makes the library use its default way of reading the process. The
    // walk covers the calling thread, so the report has to be written on the thread that faulted.
    if (!walk(kMachine, process, GetCurrentThread(), &frame, &context, nullptr, tableAccess,
              moduleBase, nullptr))
      break;
    if (frame.AddrFrame.Offset == 0) break;
    out.print("%08llX  %08llX  ", (unsigned long long)frame.AddrPC.Offset,
              (unsigned long long)frame.AddrFrame.Offset);
    // The record is cleared on each pass, so no part of the previous name remains, and its size
    // and name limit have to be set again.
    std::memset(&record, 0, sizeof record);
    record.symbol.SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    record.symbol.MaxNameLength = 512;
    DWORD64 displacement = 0;
    // With a symbol the line shows name plus displacement; otherwise it falls back to module,
    // section and offset, which can be matched with a linker map.
    if (symbolFromAddress(process, frame.AddrPC.Offset, &displacement, &record.symbol)) {
      out.print("%s+%llX\r\n", record.symbol.Name, (unsigned long long)displacement);
    } else {
      char module[MAX_PATH] = {};
      uint32_t section = 0;
      uintptr_t offset = 0;
      getLogicalAddress(reinterpret_cast<void*>(uintptr_t(frame.AddrPC.Offset)), module,
                        sizeof module, section, offset);
      out.print("%04X:%08llX %s\r\n", section, (unsigned long long)offset, module);
    }
  }
  // Cleanup has to come before FreeLibrary, since the function pointer leads into the library.
  cleanup(process);
  out.print("\r\n");
  FreeLibrary(library);
}

// Appends a report to the log; false when the log cannot be opened.
void appendReport(EXCEPTION_POINTERS* info) {
  reportLock().enter();
  // No sharing is allowed while the report is written, and write-through pushes the text past the
  // system cache in case the process dies soon. If the file cannot be opened, the report is
  // silently dropped.
  HANDLE file = CreateFileA(gState.logPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // OPEN_ALWAYS keeps an existing log and starts at its beginning, so without this seek a new
    // report would overwrite older ones.
    SetFilePointer(file, 0, nullptr, FILE_END);
    writeCrashReport(file, info);
    CloseHandle(file);
  }
  reportLock().leave();
}

// Builds the message in stack buffers and asks the user. Cancel sets the flag that silences later
// boxes for the whole process.
void showCrashBox() {
  char first[1024];
  std::snprintf(first, sizeof first, translateFormatText(kFirstMessage), gState.applicationName,
                gState.logPath);
  char second[1020];
  std::snprintf(second, sizeof second, "%s", translateText(kSecondMessage));
  // Room for both parts at full length and the two line breaks; the terminators counted in both
  // sizes leave one byte to spare.
  char text[1024 + 2 + 1020];
  std::snprintf(text, sizeof text, "%s\n\n%s", first, second);
  int answer = FModalSeam::instance().alert(
      text, nullptr, MB_OKCANCEL | MB_ICONERROR | MB_TOPMOST);
  if (answer == FModalSeam::kCancel) gState.noMoreBoxes.store(true);
}

// ---- guarded regions

struct Guard {
  void* jump[5];  // __builtin_setjmp buffer
  Guard* outer;
  // Set by the handler and read after the jump, so that the box opens in runUnderGuard and not
  // inside exception handling.
  bool showBox;
  bool inHandler;  // a fault while reporting is left to the next handler
};

// The thread's innermost guard in a system TLS slot: the handler may run on any thread, inside
// any code, so reading it must never allocate.
DWORD guardSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}
Guard* currentGuard() { return static_cast<Guard*>(TlsGetValue(guardSlot())); }
void setCurrentGuard(Guard* guard) { TlsSetValue(guardSlot(), guard); }

// The faulting thread arrives here through its changed context and not through a call. It must
// never return, because no return address was pushed; the builtin jump accepts only the value 1.
[[noreturn]] void resumeAtGuard() { __builtin_longjmp(currentGuard()->jump, 1); }

// 0xC0000005 passes: the application bit is clear and the top digit is C. 0xE06D7363, a C++
// exception, has the bit 0x20000000 set and is left to its own handlers.
bool isFault(DWORD code) {
  if (code & 0x20000000) return false;  // software exceptions of applications (C++ and others)
  if ((code & 0xF0000000) == 0xC0000000) return true;
  return code == 0x80000001 || code == 0x80000002;  // guard page, misalignment
}

LONG CALLBACK guardHandler(EXCEPTION_POINTERS* info) {
  // A successful TlsGetValue resets the last error to 0, so it is saved first and put back for
  // code that continues after an exception not handled here.
  DWORD lastError = GetLastError();  // the TLS read must not change what the thread sees
  Guard* guard = currentGuard();
  SetLastError(lastError);
  // Without a guard on this thread the search goes on, and an exception that nobody handles can
  // then reach crashExceptionFilter.
  if (!guard || guard->inHandler) return EXCEPTION_CONTINUE_SEARCH;
  DWORD code = info->ExceptionRecord->ExceptionCode;
  // Breakpoints and single steps also end the guarded call, but leave no report and no box.
  bool breakpoint = code == kBreakpoint || code == kSingleStep;
  if (!breakpoint && !isFault(code)) return EXCEPTION_CONTINUE_SEARCH;
  guard->inHandler = true;
  guard->showBox = false;
  if (!breakpoint && !gState.noMoreBoxes.load()) {
    appendReport(info);
    guard->showBox = true;
  }
  guard->inHandler = false;
  // The frames between the fault and the guard are abandoned.
  CONTEXT* context = info->ContextRecord;
#if defined(_WIN64)
  // Steps below the data in use, aligns, then subtracts 8 to give the stack position a function
  // sees just after a call. From 0x1000: 0xE00 after both steps, then 0xDF8. A wrong alignment
  // could fault in aligned SSE stores.
  context->Rsp = ((context->Rsp - 512) & ~DWORD64(15)) - 8;
  context->Rip = DWORD64(reinterpret_cast<uintptr_t>(&resumeAtGuard));
#else
  // The same for 32 bits with a 4-byte return address: 0x1000 becomes 0xE00, then 0xDFC.
  context->Esp = ((context->Esp - 512) & ~DWORD(15)) - 4;
  context->Eip = DWORD(reinterpret_cast<uintptr_t>(&resumeAtGuard));
#endif
  // The system reloads the changed context, so the jump happens after exception dispatch has
  // finished and not from within it.
  return EXCEPTION_CONTINUE_EXECUTION;
}

void ensureGuardHandler() {
  // Allocates the TLS slot before the handler is registered, so the first fault finds it ready.
  guardSlot();
  // The static initializer registers the handler once however often this is called. The argument 1
  // puts it at the front of the vectored handlers.
  static void* handler = AddVectoredExceptionHandler(1, guardHandler);
  gState.vectoredHandler = handler;
}

void buildDefaultPaths() {
  // A filled program path marks the work as done. Setters call this first, so that the defaults
  // cannot overwrite their values later.
  if (gState.programPath[0]) return;
  GetModuleFileNameA(nullptr, gState.programPath, MAX_PATH);
  makeCrashLogPath(gState.programPath, gState.logPath, sizeof gState.logPath);
  if (!gState.applicationName[0]) {
    const char* name = std::strrchr(gState.programPath, '\\');
    copyText(gState.applicationName, sizeof gState.applicationName,
             name ? name + 1 : gState.programPath);
  }
  // The link time stamp from the program's PE header in memory.
  auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (base && dos->e_magic == IMAGE_DOS_SIGNATURE) {
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    // If either signature does not match, the stamp stays 0.
    if (nt->Signature == IMAGE_NT_SIGNATURE) gState.linkStamp = nt->FileHeader.TimeDateStamp;
  }
}

}  // namespace

FException::FException(int32_t code, const char* message) : code_(code) {
  copyText(message_, sizeof message_, message);
}

// Derives the log path by swapping the extension: "C:\App\tool.exe" becomes "C:\App\tool.LOG". The
// buffer must have room for the result.
void makeCrashLogPath(const char* programPath, char* out, int capacity) {
  copyText(out, capacity, programPath);
  char* dot = std::strrchr(out, '.');
  const char* slash = std::strrchr(out, '\\');
  const char* forward = std::strrchr(out, '/');
  if (forward > slash) slash = forward;
  // A dot in a folder name is no extension.
  if (dot && slash && dot < slash) dot = nullptr;
  // Only an extension of three or more characters is replaced, in full: "tool.config" gives
  // "tool.LOG". A shorter one is kept, so "tool.c" gives "tool.c.LOG".
  if (dot && std::strlen(dot + 1) >= 3) {
    if (dot + 4 - out < capacity) std::strcpy(dot + 1, "LOG");
  } else if (int(std::strlen(out)) + 4 < capacity) {
    std::strcat(out, ".LOG");  // never the program's own path
  }
}

void installCrashReporter() {
  buildDefaultPaths();
  ensureGuardHandler();
  // Installing twice must not store this filter as its own predecessor, or crashExceptionFilter
  // would call itself without end.
  if (!gState.installed) {
    gState.previous = SetUnhandledExceptionFilter(crashExceptionFilter);
    gState.installed = true;
  }
  // Threads that FThread starts under this guard run through crashGuardedRun.
  FThread::setCrashGuard(&crashGuardedRun);
}

// Puts back the earlier filter and removes the thread guard. The vectored handler stays
// registered, so runGuarded keeps working.
void uninstallCrashReporter() {
  if (!gState.installed) return;
  SetUnhandledExceptionFilter(gState.previous);
  gState.previous = nullptr;
  gState.installed = false;
  FThread::setCrashGuard(nullptr);
}

bool isCrashReporterInstalled() { return gState.installed; }

void setCrashLogPath(const char* path) {
  buildDefaultPaths();
  copyText(gState.logPath, sizeof gState.logPath, path);
}

// The pointer leads into the shared state: a later setCrashLogPath changes the text behind it.
const char* getCrashLogPath() {
  buildDefaultPaths();
  return gState.logPath;
}

void setCrashReportInfo(const char* applicationName, const char* version, const char* build) {
  buildDefaultPaths();
  copyText(gState.applicationName, sizeof gState.applicationName, applicationName);
  copyText(gState.version, sizeof gState.version, version);
  copyText(gState.build, sizeof gState.build, build);
}

bool crashBoxesSuppressed() { return gState.noMoreBoxes.load(); }
void setCrashBoxesSuppressed(bool suppressed) { gState.noMoreBoxes.store(suppressed); }

// Called for exceptions nothing else handled. It logs them even when boxes are suppressed, shows
// no box, and lets the filter that was installed before decide how to go on.
long __stdcall crashExceptionFilter(EXCEPTION_POINTERS* info) {
  buildDefaultPaths();
  appendReport(info);
  if (gState.previous) return gState.previous(info);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A filter for a caller's own __except block: it returns the execute-handler answer on every path,
// so the exception ends there whether or not it was logged.
long reportCrash(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code == kBreakpoint || code == kSingleStep || gState.noMoreBoxes.load())
    return EXCEPTION_EXECUTE_HANDLER;
  buildDefaultPaths();
  appendReport(info);
  showCrashBox();
  return EXCEPTION_EXECUTE_HANDLER;
}

// Returns either a constant name from the table or the caller's buffer, so the result must not be
// used after the buffer is gone.
const char* exceptionName(uint32_t code, char* buffer, int capacity) {
  static const struct {
    uint32_t code;
    const char* name;
  } kNames[] = {
      {0x80000001, "GUARD_PAGE"},          {0x80000002, "DATATYPE_MISALIGNMENT"},
      {0x80000003, "BREAKPOINT"},          {0x80000004, "SINGLE_STEP"},
      {0xC0000005, "ACCESS_VIOLATION"},    {0xC0000006, "IN_PAGE_ERROR"},
      {0xC0000008, "INVALID_HANDLE"},      {0xC000001D, "ILLEGAL_INSTRUCTION"},
      {0xC0000025, "NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "INVALID_DISPOSITION"},
      {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008D, "FLT_DENORMAL_OPERAND"},
      {0xC000008E, "FLT_DIVIDE_BY_ZERO"},  {0xC000008F, "FLT_INEXACT_RESULT"},
      {0xC0000090, "FLT_INVALID_OPERATION"}, {0xC0000091, "FLT_OVERFLOW"},
      {0xC0000092, "FLT_STACK_CHECK"},     {0xC0000093, "FLT_UNDERFLOW"},
      {0xC0000094, "INT_DIVIDE_BY_ZERO"},  {0xC0000095, "INT_OVERFLOW"},
      {0xC0000096, "PRIV_INSTRUCTION"},    {0xC00000FD, "STACK_OVERFLOW"},
  };
  for (const auto& row : kNames)
    if (row.code == code) return row.name;
  if (capacity <= 0) return "";
  // Cleared first, so a code the system has no text for yields an empty string.
  buffer[0] = 0;
  FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
                 GetModuleHandleA("NTDLL.DLL"), code, 0, buffer, DWORD(capacity), nullptr);
  return buffer;
}

// Turns an address into module, section number from 1, and offset in that section. With the module
// at 0x400000 and its first section at 0x1000, address 0x401234 gives section 1, offset 0x234. The
// module name may be filled in even when the result is false.
bool getLogicalAddress(const void* address, char* module, int capacity, uint32_t& section,
                       uintptr_t& offset) {
  section = 0;
  offset = 0;
  if (capacity > 0) module[0] = 0;
  MEMORY_BASIC_INFORMATION info;
  // For code in a loaded module the allocation base is also its module handle; for other memory,
  // such as heap, the file name lookup below fails.
  if (!VirtualQuery(address, &info, sizeof info) || !info.AllocationBase) return false;
  auto base = static_cast<const unsigned char*>(info.AllocationBase);
  if (!GetModuleFileNameA(HMODULE(info.AllocationBase), module, DWORD(capacity))) return false;
  if (!readable(base, sizeof(IMAGE_DOS_HEADER))) return false;
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (!readable(nt, sizeof *nt)) return false;
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  uintptr_t rva = uintptr_t(static_cast<const unsigned char*>(address) - base);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    const IMAGE_SECTION_HEADER& s = sections[i];
    // The two sizes differ by alignment and uninitialized data, so the larger one is taken.
    uintptr_t size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
    if (rva >= s.VirtualAddress && rva <= s.VirtualAddress + size) {
      section = i + 1;
      offset = rva - s.VirtualAddress;
      return true;
    }
  }
  return false;
}

// Writes one complete report at the file's current position, from the general facts to the stack
// walk, which depends most on intact memory. The caller opens and closes the file; appendReport
// also holds the lock.
void writeCrashReport(void* file, EXCEPTION_POINTERS* info) {
  Writer out{HANDLE(file), {}};
  SYSTEMTIME now;
  GetLocalTime(&now);
  out.print("\r\n===================================================================\r\n");
  out.print("%s Version %s Build %s - %d.%d.%.4d %.d:%02d\r\n", gState.applicationName,
            gState.version, gState.build, now.wDay, now.wMonth, now.wYear, now.wHour,
            now.wMinute);
  out.print("-------------------------------------------------------------------\r\n");
  __time64_t stamp = gState.linkStamp;
  const char* stampText = _ctime64(&stamp);
  if (stampText && *stampText) {
    char text[64];
    copyText(text, sizeof text, stampText);
    // The ctime text has 25 characters and ends in a newline, so the last one, index 24, is cut.
    text[std::strlen(text) - 1] = 0;  // the newline
    out.print("Timestamp is %8lx (%s)", (unsigned long)gState.linkStamp, text);
    out.print("\r\n%s", gState.programPath);
    out.print("\r\n-------------------------------------------------------------------\r\n");
  }
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  char system[1024];
  out.print("Exception code: %08lX %s\r\n", (unsigned long)record.ExceptionCode,
            exceptionName(record.ExceptionCode, system, sizeof system));
  char module[MAX_PATH] = {};
  uint32_t section = 0;
  uintptr_t offset = 0;
  getLogicalAddress(record.ExceptionAddress, module, sizeof module, section, offset);
  out.print("Fault address:  %08llX %02X:%08llX %s",
            (unsigned long long)uintptr_t(record.ExceptionAddress), section,
            (unsigned long long)offset, module);
  const CONTEXT& context = *info->ContextRecord;
  writeRegisters(out, context);
  writeCodeBytes(out, record.ExceptionAddress);
  writeCallStack(out, context);
}

namespace {
// Kept out of line so that the jump buffer belongs to a real frame of its own, which stays alive
// for as long as body runs.
__attribute__((noinline)) bool runUnderGuard(void (*body)(void*), void* argument) {
  ensureGuardHandler();
  buildDefaultPaths();
  Guard guard;
  guard.outer = currentGuard();
  guard.showBox = false;
  guard.inHandler = false;
  // Returns 0 when the buffer is filled and 1 when resumeAtGuard jumps back. The jump skips the
  // frames in between without running their destructors, so what body had open stays open.
  if (__builtin_setjmp(guard.jump) == 0) {
    // The guard becomes visible only after its buffer is filled; a fault before this line belongs
    // to the outer guard.
    setCurrentGuard(&guard);
    body(argument);
    setCurrentGuard(guard.outer);
    return true;
  }
  // The guard is removed before the box opens, so a fault while showing it goes to the outer guard
  // and does not jump back here.
  setCurrentGuard(guard.outer);
  if (guard.showBox) showCrashBox();
  return false;
}

struct ThreadRun {
  FThread* thread;
  uint32_t result;
};
}  // namespace

bool runGuarded(void (*body)(void*), void* argument) { return runUnderGuard(body, argument); }

uint32_t crashGuardedRun(FThread& thread) {
  ThreadRun run{&thread, 0};
  // A run that faulted is started again from the beginning, so run must cope with being entered
  // more than once. Only a normal return ends the loop and supplies the result, which until then
  // is 0.
  while (!runGuarded([](void* argument) {
    auto* state = static_cast<ThreadRun*>(argument);
    state->result = state->thread->run();
  }, &run)) {
  }
  return run.result;
}

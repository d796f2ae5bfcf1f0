/*
 * Implements the platform layer with Win32 calls: the system registry, files and folders, page
 * memory, helper threads and thread ids. Names and text go through the ANSI variants of the calls.
 * The page functions share one reservation: its tail can be decommitted and committed again, and
 * the whole is released at once. Unlike on the POSIX side, a discarded tail must go through
 * backPages before it is touched.
 */
#include "engine/Platform.h"

#include <windows.h>
#include <io.h>
#include <malloc.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

HKEY rootKey(bool localMachine) { return localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Splits "*.bin" style patterns off a folder and searches with FindFirstFileA.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

}  // namespace

bool readRegistryString(const std::string& key, const std::string& name, std::string& out,
                        bool localMachine) {
  HKEY h;
  if (RegOpenKeyExA(rootKey(localMachine), key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
    return false;
  // Has to hold the terminator too, so 259 characters is the longest string written by
  // writeRegistryString that fits. A longer value makes the query fail, and the function returns
  // false.
  char buffer[260];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  LONG r = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(h);
  // A REG_EXPAND_SZ value is accepted but returned as stored, with its %variables% not expanded.
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The registry does not guarantee a terminator on stored strings, so the scan is also bounded by
  // the size the query returned.
  size_t len = 0;
  while (len < size && buffer[len] != '\0') ++len;
  out.assign(buffer, len);
  return true;
}

bool writeRegistryString(const std::string& key, const std::string& name, const std::string& value,
                         bool localMachine) {
  HKEY h;
  if (RegCreateKeyExA(rootKey(localMachine), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the terminator, as the registry expects for REG_SZ.
  LONG r = RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

bool readRegistryInt(const std::string& key, const std::string& name, int& out, bool localMachine) {
  HKEY h;
  if (RegOpenKeyExA(rootKey(localMachine), key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  LONG r = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(h);
  // Both type and size must fit before out is written, so a failed read leaves the caller's value
  // alone.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return false;
  out = static_cast<int>(value);
  return true;
}

bool writeRegistryInt(const std::string& key, const std::string& name, int value, bool localMachine) {
  HKEY h;
  if (RegCreateKeyExA(rootKey(localMachine), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF, and readRegistryInt casts it
  // back to -1.
  DWORD v = static_cast<DWORD>(value);
  LONG r = RegSetValueExA(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

bool deleteRegistryKey(const std::string& key, bool localMachine) {
  // Removes the key with its values and everything below it; a key that does not exist gives
  // false.
  return RegDeleteTreeA(rootKey(localMachine), key.c_str()) == ERROR_SUCCESS;
}

bool fileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
  // test a missing path would pass for a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> listDirectory(const std::string& dir, const std::string& pattern,
                                       bool includeFolders) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  // The system does the pattern matching here. This call already delivers the first match in data,
  // which is why the loop tests only at its end; with no match, or no such folder, the list is
  // empty.
  HANDLE find = FindFirstFileA(joinPath(dir, pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !includeFolders) continue;
    names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

bool createFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string desktopFolder() {
  char path[MAX_PATH] = {};
  // FALSE asks not to create the folder if it is missing. Failure gives an empty string.
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return std::string();
  return path;
}

// Same contract as on the POSIX side: the bytes read, fewer only at the end of the file, or -1 on
// an error even if earlier turns had read something.
std::int64_t readAt(std::FILE* file, std::int64_t offset, void* buffer, std::size_t bytes) noexcept {
  const HANDLE handle = file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE || offset < 0) return -1;
  std::size_t got = 0;
  while (got < bytes) {
    // An offset given with the read: the handle's own position is not used.
    const auto at = static_cast<std::uint64_t>(offset) + got;
    // The 64-bit offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    // ReadFile takes a 32-bit count, and a plain cast of 4 GiB would turn into 0. Capped at 1 GiB
    // a turn, a 3 GiB read takes at least three turns.
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(bytes - got, DWORD{1} << 30));
    DWORD n = 0;
    if (!ReadFile(handle, static_cast<char*>(buffer) + got, ask, &n, &where)) {
      // With an explicit offset, a read that starts at the end of the file fails with this code
      // instead of succeeding with 0 bytes. It ends the loop like a zero count and keeps what was
      // read.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  return static_cast<std::int64_t>(got);
}

void* allocatePages(std::size_t bytes) noexcept {
  void* pages = bytes ? VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) : nullptr;
  // Backed in one call where the system lets a lock do it, as MAP_POPULATE does on the
  // POSIX side: a fault for every page costs far more. Where the lock is refused (beyond
  // the working-set quota), the pages are backed as they are first touched.
  if (pages && VirtualLock(pages, bytes)) VirtualUnlock(pages, bytes);
  return pages;
}

void* allocateUntouchedPages(std::size_t bytes) noexcept {
  // Committed memory counts against the system's commit limit at once, but a page takes physical
  // memory only when first touched; it then reads as zeros.
  return bytes ? VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) : nullptr;
}

// MEM_RELEASE requires a size of 0 and the address VirtualAlloc returned, so the byte count goes
// unused and a pointer into the middle of the block will not do.
void releasePages(void* pages, std::size_t) noexcept {
  if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

std::size_t discardPages(void* pages, std::size_t bytes, std::size_t keep) noexcept {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  // Rounded up, because decommitting takes every page the range touches: with 4096-byte pages and
  // keep 5000, a range starting at 5000 would also lose bytes 4096 to 4999. kept becomes 8192
  // instead.
  const std::size_t kept = (keep + page - 1) / page * page;
  if (!pages || kept >= bytes) return bytes;
  // Decommitted, still reserved: releasePages gives back the whole reservation.
  if (!VirtualFree(static_cast<char*>(pages) + kept, bytes - kept, MEM_DECOMMIT)) return bytes;
  return kept;
}

// Commits the tail again after discardPages. False means the system refused the memory, and the
// tail must then not be touched. from may lie inside a page: VirtualAlloc widens the range to
// whole pages and leaves those already committed as they are.
bool backPages(void* pages, std::size_t bytes, std::size_t from) noexcept {
  if (!pages || from >= bytes) return true;
  void* tail = static_cast<char*>(pages) + from;
  if (!VirtualAlloc(tail, bytes - from, MEM_COMMIT, PAGE_READWRITE)) return false;
  if (VirtualLock(tail, bytes - from)) VirtualUnlock(tail, bytes - from);
  return true;
}

std::size_t pageBytes() noexcept {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

// Only whole pages inside the block count, so the start rounds up and the end down; a block
// without a whole page gives 0, as does a failed query.
std::size_t backedWithin(void* pages, std::size_t bytes) noexcept {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  const auto start = (reinterpret_cast<std::uintptr_t>(pages) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(pages) + bytes) / page * page;
  // Resident, as on the POSIX side: a page committed but never touched takes no memory.
  std::size_t backed = 0;
  PSAPI_WORKING_SET_EX_INFORMATION resident[64];
  for (std::uintptr_t at = start; at < end;) {
    const std::size_t n = std::min<std::size_t>(std::size(resident), (end - at) / page);
    // The query takes the addresses from the same entries it writes its answers to, so they are
    // filled in anew for each batch. A block of 100 pages takes one batch of 64 and one of 36.
    for (std::size_t i = 0; i < n; ++i) resident[i].VirtualAddress = reinterpret_cast<void*>(at + i * page);
    if (!K32QueryWorkingSetEx(GetCurrentProcess(), resident, static_cast<DWORD>(n * sizeof resident[0]))) return 0;
    for (std::size_t i = 0; i < n; ++i) backed += resident[i].VirtualAttributes.Valid ? page : 0;
    at += n * page;
  }
  return backed;
}

int systemMessageBox(const char* text, const char* caption, unsigned flags) {
  return MessageBoxA(nullptr, text, caption, flags);
}

void releaseFreeHeap() noexcept { _heapmin(); }

std::uint32_t currentThreadId() noexcept { return static_cast<std::uint32_t>(GetCurrentThreadId()); }

// Adapts the entry point and calling convention CreateThread expects to the fn_ and arg_ the
// helpers share.
struct HelperStart {
  static DWORD WINAPI run(void* threads) {
    auto* self = static_cast<HelperThreads*>(threads);
    self->fn_(self->arg_);
    return 0;
  }
};

// Each new thread gets a pointer to this object and may run before the constructor ends, so fn_
// and arg_ are set first. A failed creation ends the loop, leaving count_ at the number of threads
// started, possibly 0.
HelperThreads::HelperThreads(std::size_t count, Run fn, void* arg) noexcept : fn_(fn), arg_(arg) {
  for (std::size_t t = 0; t < std::min(count, kMost); ++t) {
    const HANDLE thread = CreateThread(nullptr, 0, &HelperStart::run, this, 0, nullptr);
    if (!thread) break;
    threads_[count_++] = reinterpret_cast<std::uintptr_t>(thread);
  }
}

HelperThreads::~HelperThreads() {
  for (std::size_t t = 0; t < count_; ++t) {
    // The handle stays open until the wait is over, and closing it then frees the thread object. A
    // helper must not destroy this object itself, since it would wait for its own end for ever.
    const auto thread = reinterpret_cast<HANDLE>(threads_[t]);
    WaitForSingleObject(thread, INFINITE);  // each runs a job of the caller's, which ends
    CloseHandle(thread);
  }
}

}  // namespace platform

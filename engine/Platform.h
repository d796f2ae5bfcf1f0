// The engine's only window on the operating system: registry, files, folders, message
// boxes, the desktop folder, whole pages of memory, the heap's free memory and each
// thread's own slot. Win32 in PlatformWin32.cpp and ThreadSlotWin32.cpp, a plain
// implementation for native builds in PlatformPosix.cpp and ThreadSlotPosix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Registry value of HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE when localMachine).
// Native builds keep an in-process table so tests can fill it.
bool readRegistryString(const std::string& key, const std::string& name, std::string& out,
                        bool localMachine = false);
bool writeRegistryString(const std::string& key, const std::string& name, const std::string& value,
                         bool localMachine = false);
bool readRegistryInt(const std::string& key, const std::string& name, int& out,
                     bool localMachine = false);
bool writeRegistryInt(const std::string& key, const std::string& name, int value,
                      bool localMachine = false);
bool deleteRegistryKey(const std::string& key, bool localMachine = false);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Names (not paths) of the entries of dir matching a "*.ext"-style pattern, in the
// system's listing order; folders are left out unless includeFolders.
std::vector<std::string> listDirectory(const std::string& dir, const std::string& pattern,
                                       bool includeFolders = false);
bool createFolder(const std::string& path);
// Reads up to bytes at offset of an open file (lent) into buffer, not through the stream's
// position, so that several threads may read one file at once (a stream read so is not
// read through its position after). Answers the bytes read (fewer only at the file's end),
// or -1 when a read fails.
std::int64_t readAt(std::FILE* file, std::int64_t offset, void* buffer, std::size_t bytes) noexcept;
std::string desktopFolder();

// Zeroed pages of their own for at least bytes, straight from the system, so that
// releasePages (with the same bytes) gives them back to it at once; null when there are
// none. The caller releases them.
void* allocatePages(std::size_t bytes) noexcept;
// As allocatePages, but each page is backed only when it is first touched.
void* allocateUntouchedPages(std::size_t bytes) noexcept;
void releasePages(void* pages, std::size_t bytes) noexcept;
// Gives the backing of the whole pages of pages (bytes long, from allocatePages) past its
// first keep bytes back to the system; they stay the caller's, to back again with
// backPages, and releasePages(pages, bytes) still takes them all. Answers the bytes still
// backed: keep up to a whole page, or bytes when nothing went.
std::size_t discardPages(void* pages, std::size_t bytes, std::size_t keep) noexcept;
// Backs the pages of pages (bytes long) from byte from (a value discardPages answered, or
// any byte: its page is backed whole) on; what they hold is left as it is, and discarded
// pages come back zeroed. False when the system refuses.
bool backPages(void* pages, std::size_t bytes, std::size_t from) noexcept;
// Bytes of a page of memory.
std::size_t pageBytes() noexcept;
// Bytes of the whole pages within pages (bytes long, from allocatePages) that the system
// backs now: the resident ones (on Windows, those in the working set).
std::size_t backedWithin(void* pages, std::size_t bytes) noexcept;

// The free memory the C library's heap keeps after loads let go of much of it: a load asks
// (any thread), and the root's idle call gives it back to the system once for all the
// loads of its turn (idle thread).
void requestHeapRelease() noexcept;
void releaseRequestedHeap() noexcept;

// The calling thread's id, never 0; allocates nothing, also on a thread's first call (a
// host's audio thread).
std::uint32_t currentThreadId() noexcept;

// A pointer each thread keeps for itself, null until the thread sets one: a TLS index on
// Windows, a pthread key elsewhere. Reading and setting it make no heap call on the thread
// (on Windows an index past the first 64 needs a block per thread, which the system makes
// as the thread starts; threads older than the library make it at their first set). As a
// thread whose value is not null ends, the value goes back to null and ended(value) runs
// on that thread. Made once at a program's or library's start and kept to its end; before
// it is made (all zero) and after, there is no slot: get answers null and set false.
class ThreadSlot {
 public:
  using Ended = void (*)(void* value) noexcept;
  explicit ThreadSlot(Ended ended) noexcept;
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* get() const noexcept;
  // False when there is no slot (the system had none left).
  bool set(void* value) noexcept;

 private:
  std::uintptr_t key_ = 0;  // the system's index or key + 1; 0: none
  Ended ended_ = nullptr;
};

// Helper threads of the system's own: fn(arg) runs on each, and the destructor waits for all
// of them. None of the C++ runtime's thread records is made for them (on Windows a library's
// copy of that runtime keeps a record of every thread it made past the library's unload).
// A thread the system does not make is left out: count() says how many run.
class HelperThreads {
 public:
  using Run = void (*)(void* arg);
  HelperThreads(std::size_t count, Run fn, void* arg) noexcept;
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  static constexpr std::size_t kMost = 16;
  std::size_t count() const noexcept { return count_; }

 private:
  Run fn_;
  void* arg_;
  std::uintptr_t threads_[kMost] = {};
  std::size_t count_ = 0;
  friend struct HelperStart;
};

// Message boxes: flags and answers use the Win32 values (MB_OK = 0, IDOK = 1 ...).
// A hook, when set, answers instead of the system so no test ever blocks on a dialog.
using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned flags);
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);
int messageBox(const char* text, const char* caption, unsigned flags = 0);

}  // namespace platform

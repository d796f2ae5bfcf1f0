/*
 * Implements the platform layer with POSIX and Linux calls: settings, files and folders, page
 * memory, helper threads and thread ids. The registry functions share one table under one mutex,
 * and its contents end with the process. The page functions work on one mapping over its life: it
 * is allocated, its tail may be discarded and backed again, and it is released with the size it
 * was mapped with.
 */
#include "engine/Platform.h"

#include <dirent.h>
#include <fnmatch.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Native builds have no registry: one in-process table stands in for it.
struct Registry {
  std::mutex lock;
  // Strings and integers live in separate maps, so one name can hold both kinds at once and a read
  // of one kind does not find the other.
  std::map<std::string, std::map<std::string, std::string>> strings;
  std::map<std::string, std::map<std::string, int>> ints;
};

// The table is built on the first call; C++ makes that initialisation thread-safe, and the lock
// inside guards what follows.
Registry& registry() {
  static Registry r;
  return r;
}

// The prefix keeps the two roots apart within one map: key "A" becomes "HKCU\A" or "HKLM\A".
std::string fullKey(const std::string& key, bool localMachine) {
  return (localMachine ? "HKLM\\" : "HKCU\\") + key;
}

}  // namespace

bool readRegistryString(const std::string& key, const std::string& name, std::string& out,
                        bool localMachine) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto k = r.strings.find(fullKey(key, localMachine));
  if (k == r.strings.end()) return false;
  auto v = k->second.find(name);
  // The longest string returned is 259 characters, what the Win32 side's 260-byte buffer holds
  // with its terminator. A longer one reads as absent, and out is left as it was.
  if (v == k->second.end() || v->second.size() >= 260) return false;
  out = v->second;
  return true;
}

bool writeRegistryString(const std::string& key, const std::string& name, const std::string& value,
                         bool localMachine) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.strings[fullKey(key, localMachine)][name] = value;
  return true;
}

bool readRegistryInt(const std::string& key, const std::string& name, int& out, bool localMachine) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto k = r.ints.find(fullKey(key, localMachine));
  if (k == r.ints.end()) return false;
  auto v = k->second.find(name);
  if (v == k->second.end()) return false;
  out = v->second;
  return true;
}

bool writeRegistryInt(const std::string& key, const std::string& name, int value, bool localMachine) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.ints[fullKey(key, localMachine)][name] = value;
  return true;
}

bool deleteRegistryKey(const std::string& key, bool localMachine) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::string k = fullKey(key, localMachine);
  // Added rather than joined with ||, which would skip the second erase once the first had found
  // the key.
  bool found = r.strings.erase(k) + r.ints.erase(k) > 0;
  return found;
}

bool fileExists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::vector<std::string> listDirectory(const std::string& dir, const std::string& pattern,
                                       bool includeFolders) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // FNM_CASEFOLD ignores case, as file searches on Windows do. Folders have to match the pattern
    // too.
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    if (!includeFolders && isDirectory(dir + "/" + name)) continue;
    names.push_back(name);
  }
  closedir(d);
  return names;
}

bool createFolder(const std::string& path) {
  // A folder that is already there counts as success, but a plain file of that name does not.
  // Parents are not created.
  return mkdir(path.c_str(), 0755) == 0 || isDirectory(path);
}

std::string desktopFolder() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/Desktop" : std::string();
}

// Reads at an offset without moving the file's position, and goes on after short reads. The result
// is below bytes only at the end of the file: asking for 20 bytes at offset 90 of a 100-byte file
// gets 10, then 0, and returns 10. An error gives -1 even if some bytes had arrived.
std::int64_t readAt(std::FILE* file, std::int64_t offset, void* buffer, std::size_t bytes) noexcept {
  const int fd = file ? fileno(file) : -1;
  if (fd < 0 || offset < 0) return -1;
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + got, bytes - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    // A signal interrupted the read before any data came; got is unchanged, so the same range is
    // asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

void* allocatePages(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  // MAP_POPULATE backs the pages now, so that later first touches need not fault. They start out
  // zeroed. Failure is reported as MAP_FAILED, not null, hence the translation below.
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void* allocateUntouchedPages(std::size_t bytes) noexcept {
  if (bytes == 0) return nullptr;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void releasePages(void* pages, std::size_t bytes) noexcept {
  if (pages) munmap(pages, bytes);
}

// Gives the memory behind the tail back to the system and returns how many bytes from the start
// are kept. keep is rounded up to whole pages: with 4096-byte pages, 5000 keeps 8192. The tail
// stays mapped, its old contents are lost, and it reads as zeros when touched again. When nothing
// can be dropped, the answer is bytes.
std::size_t discardPages(void* pages, std::size_t bytes, std::size_t keep) noexcept {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t kept = (keep + page - 1) / page * page;
  if (!pages || kept >= bytes) return bytes;
  if (madvise(static_cast<char*>(pages) + kept, bytes - kept, MADV_DONTNEED) != 0) return bytes;
  return kept;
}

bool backPages(void* pages, std::size_t bytes, std::size_t from) noexcept {
  if (!pages || from >= bytes) return true;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so this rounds down: 5000 becomes 4096 with 4096-byte
  // pages. Populating a page that is already backed keeps its contents.
  from = from / page * page;
#ifdef MADV_POPULATE_WRITE
  // In one call, as MAP_POPULATE did; a system without it backs them as they are touched.
  madvise(static_cast<char*>(pages) + from, bytes - from, MADV_POPULATE_WRITE);
#endif
  return true;
}

std::size_t pageBytes() noexcept { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Counts only pages that lie wholly inside the block, so the start rounds up and the end down.
// With 4096-byte pages, 10000 bytes from address 4096 end at 14096, rounded to 12288: at most 8192
// are reported. A failed query gives 0.
std::size_t backedWithin(void* pages, std::size_t bytes) noexcept {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(pages) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(pages) + bytes) / page * page;
  std::size_t backed = 0;
  unsigned char resident[64];
  for (std::uintptr_t at = start; at < end;) {
    const std::size_t n = std::min<std::size_t>(sizeof resident, (end - at) / page);
    if (mincore(reinterpret_cast<void*>(at), n * page, resident) != 0) return 0;
    // Only the lowest bit of each mincore entry says whether the page is resident; the others are
    // not defined.
    for (std::size_t i = 0; i < n; ++i) backed += (resident[i] & 1) ? page : 0;
    at += n * page;
  }
  return backed;
}

int systemMessageBox(const char* text, const char* caption, unsigned) {
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  return 1;  // IDOK
}

void releaseFreeHeap() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Adapts the void* entry point that pthread_create expects. Each helper runs the same fn_ with the
// same arg_, once, possibly at the same time as the others.
struct HelperStart {
  static void* run(void* threads) {
    auto* self = static_cast<HelperThreads*>(threads);
    self->fn_(self->arg_);
    return nullptr;
  }
};

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread's id in a word");

// fn_ and arg_ are set before the first thread starts, since a helper may read them while this
// constructor is still running. The first failure ends the loop, so count_ covers exactly the
// threads that exist: if the third creation fails, it is 2.
HelperThreads::HelperThreads(std::size_t count, Run fn, void* arg) noexcept : fn_(fn), arg_(arg) {
  for (std::size_t t = 0; t < std::min(count, kMost); ++t) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &HelperStart::run, this) != 0) break;
    threads_[count_++] = static_cast<std::uintptr_t>(thread);
  }
}

// Blocks until each helper's function has returned; nothing here tells them to stop. The threads
// read this object through a pointer, so it has to outlive their start.
HelperThreads::~HelperThreads() {
  for (std::size_t t = 0; t < count_; ++t) pthread_join(static_cast<pthread_t>(threads_[t]), nullptr);
}

// Never returns 0: an id of 0 becomes 1.
std::uint32_t currentThreadId() noexcept {
  const auto id = static_cast<std::uint32_t>(gettid());
  return id != 0 ? id : 1;
}

}  // namespace platform

// Content archives: DiskImage reads one ".bin" archive's tables, DiskImageStore
// holds every archive of the content folder and answers lookups by path.
#pragma once

#include "engine/content/DbFileWrapper.h"
#include "engine/platform/StdioFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Archive layout (integers 32-bit little-endian, no padding):
//   "qelmoranthix data v1\0", count1, count1 x (name\0, size), count2, count2 x (name\0, size),
//   then the entries' bytes back to back, first table then second table, in table order.
// Only first-table entries can be reached by name.
class DiskImage {
 public:
  static constexpr char kMagic[] = "qelmoranthix data v1";  // stored with its NUL: 21 bytes
  static constexpr int kMaxNameBytes = 9999;
  // The most memory one archive's tables may take; a count beyond it is refused before
  // its entries are read (an entry costs far more in memory than its 5 bytes on disk).
  static constexpr std::int64_t kMaxTableMemory = std::int64_t{64} << 20;

  // Reads the header. A header that does not fit the file (counts, names or sizes
  // reaching past its end) leaves the archive invalid, with the reason in getError().
  explicit DiskImage(const std::string& path);
  virtual ~DiskImage();

  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // A new memory-backed wrapper over a first-table entry, or null. Safe to call from
  // several threads (not from the audio thread: it reads the file and allocates).
  std::unique_ptr<DbFileWrapper> openEntry(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The bytes of a first-table entry, or -1 when there is none.
  std::int64_t entrySize(const std::string& name) const;
  // First-table names that begin with prefix and end with the first occurrence of
  // suffix, in byte order.
  std::vector<std::string> listEntries(const std::string& prefix, const std::string& suffix) const;

  bool isValid() const { return valid_; }
  std::string getPath() const { return path_; }
  std::string getError() const { return error_; }
  // Bytes from the start of the file to the end of the second table.
  std::int64_t getHeaderLength() const { return headerLength_; }
  std::vector<std::string> getEntryNames() const;

 private:
  struct Entry {
    std::int32_t size = 0;
    std::int64_t offset = 0;  // from the start of the data area
  };
  using Table = std::map<std::string, Entry>;

  bool readHeader(std::FILE* f, std::int64_t fileSize);
  bool fail(std::int64_t offset, const std::string& reason);

  std::string path_;
  bool valid_ = false;
  std::string error_;
  std::int64_t headerLength_ = 0;
  StdioHandle file_;  // entries are read at their offsets, never through its position
  Table first_;
  Table second_;
};

class DiskImageStore {
 public:
  // The process-wide store of the install folder's archives, made on the first call;
  // only that call can fill error (when there is no content folder).
  static DiskImageStore& instance(std::string& error);

  // The archives of folder ("*.bin", in the system's listing order).
  explicit DiskImageStore(const std::string& folder);
  DiskImageStore() = default;
  virtual ~DiskImageStore();

  DiskImageStore(const DiskImageStore&) = delete;
  DiskImageStore& operator=(const DiskImageStore&) = delete;

  // Paths that begin with the virtual root (exactly, case matters) lose it before lookup.
  static void setVirtualRoot(const std::string& root);
  static std::string getVirtualRoot();

  // The first archive in listing order that holds the path wins.
  std::unique_ptr<DbFileWrapper> openEntry(const std::string& path) const;
  bool exists(const std::string& path) const;
  // The bytes of the entry openEntry would open, or -1 when there is none.
  std::int64_t entrySize(const std::string& path) const;
  // The matches of the first archive that has any; names as stored.
  std::vector<std::string> listEntries(const std::string& prefix, const std::string& suffix) const;

  int getArchiveCount() const { return static_cast<int>(archives_.size()); }
  const DiskImage* getArchive(int index) const;
  // One line per refused archive: path, offset and reason.
  std::vector<std::string> getProblems() const;

 private:
  static std::string stripRoot(const std::string& path);

  std::vector<std::unique_ptr<DiskImage>> archives_;
};

// A small read-only file: an archive entry held in memory, or a file on disk,
// behind the same stdio-like operations.
#pragma once

#include "engine/platform/StdioFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Bytes of a file held in memory. A block of kPagedFrom bytes and more takes pages of its
// own, so that its memory goes back to the system when it is released, whatever the
// heap keeps of blocks it once held; a smaller one comes from new[].
struct ContentBlockRelease {
  std::size_t bytes = 0;
  bool paged = false;
  void operator()(unsigned char* block) const noexcept;
};
using ContentBlock = std::unique_ptr<unsigned char[], ContentBlockRelease>;

namespace content_block {
constexpr std::size_t kPagedFrom = 64 * 1024;
// bytes uninitialised bytes (at least one), none when memory runs out. The caller releases it.
ContentBlock allocate(std::size_t bytes) noexcept;
// Bytes of paged blocks held now in the process.
std::int64_t pagedHeld() noexcept;

// While a Recycling lives (loading threads that read entries, decode and drop them in
// turn), a paged block released keeps its pages for a later block of at least half its
// bytes, up to kSpareLimit bytes in all: no new pages to back and clear for each entry.
// When the last one ends, the kept pages go back to the system.
class Recycling {
 public:
  Recycling() noexcept;
  ~Recycling();
  Recycling(const Recycling&) = delete;
  Recycling& operator=(const Recycling&) = delete;
};
constexpr std::size_t kSpareLimit = std::size_t{4} << 20;
// Bytes of released paged blocks kept for reuse now.
std::int64_t spareHeld() noexcept;
}  // namespace content_block

class DbFileWrapper {
 public:
  // inMemory false: a file on disk at path; size is measured here (the given size
  // stays when the file cannot be opened). inMemory true: the bytes come through adoptData.
  DbFileWrapper(bool inMemory, const std::string& path, std::int32_t size);
  virtual ~DbFileWrapper();

  DbFileWrapper(const DbFileWrapper&) = delete;
  DbFileWrapper& operator=(const DbFileWrapper&) = delete;

  // Memory-backed only: takes the block of size bytes; it is freed with the wrapper.
  void adoptData(ContentBlock block, std::int32_t size);
  void adoptData(std::unique_ptr<unsigned char[]> block, std::int32_t size);
  // Memory-backed only: hands the block (getSize() bytes before the call) to the caller,
  // who frees it; the wrapper is empty after. Null for a file on disk or an empty wrapper.
  ContentBlock releaseData();

  // Memory: rewinds. File: opens with the stdio mode unless already open.
  bool open(const char* mode);
  // Memory: rewinds and answers 0. File: fclose's result, 0 when not open.
  int close();
  // Memory: bytes copied (at most what is left). File: fread's item count, -1 when not open.
  std::int64_t read(void* buffer, std::size_t itemSize, std::size_t count);
  // whence 0 from the start, 1 relative, 2 from the end. Memory: the position is not
  // bounded and the answer is 0; another whence changes nothing. File: fseek's result, -1 when not open.
  int seek(std::int64_t offset, int whence);
  std::int64_t tell() const;
  // 1 at the end of the data (memory: also for a position outside the data), else 0;
  // a closed file answers -1.
  int eof() const;
  // Memory: one line without its line end; null and an empty text at the end of the data.
  // File: fgets, which keeps the line end.
  char* readLine(char* buffer, int length);

  // Memory: always true. File: whether it could be opened when the wrapper was made.
  bool isOpen() const { return inMemory_ || fileFound_; }
  std::string getPath() const { return path_; }
  std::int32_t getSize() const { return size_; }
  bool isInMemory() const { return inMemory_; }

 private:
  std::int32_t available() const { return data_ ? size_ : 0; }

  ContentBlock data_;
  std::int32_t size_;
  std::string path_;
  bool inMemory_;
  std::int32_t position_ = 0;
  StdioHandle file_;
  bool fileFound_ = false;
};

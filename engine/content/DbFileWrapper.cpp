/*
 * Allocates byte blocks, from pages of their own when large and from new[] when small, and serves
 * stdio-like reads from such a block or from a file on disk. Each block carries its size and kind
 * in its deleter, which frees it by the matching route. While a thread has a live Reuse, a
 * released paged block can wait there for the next allocate on that thread. The wrapper's
 * operations branch on inMemory_: memory works on data_, size_ and position_, disk on the stdio
 * handle.
 */
#include "engine/content/DbFileWrapper.h"

#include "engine/Platform.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// Counts blocks in callers' hands only: pages kept by a Reuse were subtracted at release and are
// added again when handed out.
std::atomic<std::int64_t> pagedBytes{0};
// Counts fresh page allocations; a block served from a Reuse leaves it unchanged.
std::atomic<std::int64_t> pageTakes{0};
// Each thread's live Reuse, if any: a slot of the system's, not thread_local (MinGW's makes
// records of its own for every thread it is used on, kept past a library's unload).
void keptNoReuse(void*) noexcept {}
platform::ThreadSlot& reuseSlot() noexcept {
  static platform::ThreadSlot slot(&keptNoReuse);
  return slot;
}
content_block::Reuse* currentReuse() noexcept {
  return static_cast<content_block::Reuse*>(reuseSlot().get());
}

std::int32_t clampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void ContentBlockRelease::operator()(unsigned char* block) const noexcept {
  if (!paged) {
    delete[] block;
    return;
  }
  pagedBytes.fetch_sub(static_cast<std::int64_t>(bytes));
  // The larger of this block and the one kept stays.
  unsigned char* going = block;
  std::size_t goingBytes = bytes;
  // With 200 KB kept and a 300 KB block released, the swap keeps the 300 KB and frees the 200 KB.
  // If allocate had emptied the slot, the swap leaves going null and nothing is freed.
  if (content_block::Reuse* r = currentReuse(); r && bytes > r->keptBytes_) {
    std::swap(going, r->kept_);
    std::swap(goingBytes, r->keptBytes_);
  }
  if (going) platform::releasePages(going, goingBytes);
}

// Scopes nest through previous_, so they must end in reverse order on the thread that made them.
content_block::Reuse::Reuse() noexcept : previous_(currentReuse()) { reuseSlot().set(this); }

content_block::Reuse::~Reuse() {
  reuseSlot().set(previous_);
  if (kept_) platform::releasePages(kept_, keptBytes_);
}

ContentBlock content_block::allocate(std::size_t bytes) noexcept {
  if (bytes >= kPagedFrom) {
    if (Reuse* r = currentReuse(); r && r->kept_ && r->keptBytes_ >= bytes) {
      // The block goes out whole and with its full size: a request for 100 KB served from 256 KB
      // kept is recorded as 256 KB, so that the release subtracts and frees what is really there.
      const std::size_t held = std::exchange(r->keptBytes_, 0);
      pagedBytes.fetch_add(static_cast<std::int64_t>(held));
      return ContentBlock(std::exchange(r->kept_, nullptr), ContentBlockRelease{held, true});
    }
    void* pages = platform::allocatePages(bytes);
    if (!pages) return nullptr;
    ++pageTakes;
    pagedBytes.fetch_add(static_cast<std::int64_t>(bytes));
    return ContentBlock(static_cast<unsigned char*>(pages), ContentBlockRelease{bytes, true});
  }
  // A request for nothing still gets one byte, so a null block means only that memory ran out.
  const std::size_t n = bytes ? bytes : 1;
  return ContentBlock(new (std::nothrow) unsigned char[n], ContentBlockRelease{n, false});
}

std::int64_t content_block::pagedHeld() noexcept { return pagedBytes.load(); }
std::int64_t content_block::pagesTaken() noexcept { return pageTakes.load(); }

DbFileWrapper::DbFileWrapper(bool inMemory, const std::string& path, std::int32_t size)
    : size_(size), path_(path), inMemory_(inMemory) {
  if (inMemory_) return;
  // Opened just to test and measure the file, then closed as the constructor ends; open() makes
  // the handle used for reading.
  StdioHandle probe(std::fopen(path_.c_str(), "rb"));
  fileFound_ = probe != nullptr;
  if (probe) {
    std::int64_t measured = measureFile(probe.get());
    // A file larger than INT32_MAX bytes reports INT32_MAX.
    if (measured >= 0) size_ = clampToInt32(measured);
  }
}

DbFileWrapper::~DbFileWrapper() = default;

void DbFileWrapper::adoptData(ContentBlock block, std::int32_t size) {
  data_ = std::move(block);
  // Without a block the size is 0 whatever the caller passed, and a negative size becomes 0, which
  // keeps the bounds in read() and readLine() valid.
  size_ = data_ ? std::max<std::int32_t>(size, 0) : 0;
  position_ = 0;
}

void DbFileWrapper::adoptData(std::unique_ptr<unsigned char[]> block, std::int32_t size) {
  // The default deleter has paged false, so a block from new[] goes back through delete[].
  adoptData(ContentBlock(block.release(), ContentBlockRelease{}), size);
}

ContentBlock DbFileWrapper::releaseData() {
  position_ = 0;
  // A file on disk keeps its measured size, as it had no block to give away.
  if (inMemory_) size_ = 0;
  return std::move(data_);
}

bool DbFileWrapper::open(const char* mode) {
  if (inMemory_) {
    position_ = 0;
    return true;
  }
  if (!file_) file_.reset(std::fopen(path_.c_str(), mode ? mode : "rb"));
  return file_ != nullptr;
}

int DbFileWrapper::close() {
  if (inMemory_) {
    position_ = 0;
    return 0;
  }
  if (!file_) return 0;
  // Ownership is given up first, or the handle would close the same file again later.
  return std::fclose(file_.release());
}

std::int64_t DbFileWrapper::read(void* buffer, std::size_t itemSize, std::size_t count) {
  if (!inMemory_) {
    if (!file_) return -1;
    return static_cast<std::int64_t>(std::fread(buffer, itemSize, count, file_.get()));
  }
  const std::int32_t end = available();
  // seek() may have left the position before the start or past the end; such a read copies
  // nothing.
  if (position_ < 0 || position_ >= end || itemSize == 0 || count == 0) return 0;
  const std::size_t left = static_cast<std::size_t>(end - position_);
  // The division finds a product that would overflow and turns it into "all that is left". The
  // copy may end inside an item: 3 items of 4 bytes with 10 bytes left copy 10 and answer 10.
  const std::size_t wanted = count > std::numeric_limits<std::size_t>::max() / itemSize
                                 ? std::numeric_limits<std::size_t>::max()
                                 : itemSize * count;
  const std::size_t n = std::min(wanted, left);
  std::memcpy(buffer, data_.get() + position_, n);
  position_ += static_cast<std::int32_t>(n);
  return static_cast<std::int64_t>(n);
}

int DbFileWrapper::seek(std::int64_t offset, int whence) {
  if (!inMemory_) {
    if (!file_) return -1;
    return seekFile(file_.get(), offset, whence);
  }
  std::int64_t base;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = size_; break;
    default: return 0;
  }
  // Saturating, so no offset can overflow the position.
  offset = std::clamp<std::int64_t>(offset, INT64_MIN / 2, INT64_MAX / 2);
  position_ = clampToInt32(base + offset);
  return 0;
}

std::int64_t DbFileWrapper::tell() const {
  if (inMemory_) return position_;
  if (!file_) return -1;
  return tellFile(file_.get());
}

int DbFileWrapper::eof() const {
  // Unlike feof, this turns 1 as soon as the last byte is consumed, with no failed read needed
  // first.
  if (inMemory_) return (position_ < 0 || position_ >= available()) ? 1 : 0;
  if (!file_) return -1;
  return std::feof(file_.get()) ? 1 : 0;
}

char* DbFileWrapper::readLine(char* buffer, int length) {
  if (!buffer || length <= 0) return nullptr;
  if (!inMemory_) {
    if (!file_) return nullptr;
    return std::fgets(buffer, length, file_.get());
  }
  const std::int32_t end = available();
  if (position_ < 0 || position_ >= end) {
    buffer[0] = '\0';
    return nullptr;
  }
  int n = 0;
  // One byte stays free for the NUL. A line longer than the buffer is cut, and the next call goes
  // on with its rest.
  while (n < length - 1 && position_ < end) {
    char c = static_cast<char>(data_[position_++]);
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  // Two rounds take off a whole "\r\n". An empty line thus gives an empty text and a non-null
  // result, which tells it from the end of the data.
  for (int strip = 0; strip < 2 && n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n'); ++strip)
    buffer[--n] = '\0';
  return buffer;
}

#include "engine/content/DbFileWrapper.h"

#include "engine/Platform.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>

namespace {

std::atomic<std::int64_t> pagedBytes{0};

// Released paged blocks kept while a content_block::Recycling lives. A fixed table, so
// that keeping a block allocates nothing.
struct Spare {
  unsigned char* pages = nullptr;
  std::size_t bytes = 0;
};
constexpr int kSpareBlocks = 64;
std::mutex spareLock;
Spare spares[kSpareBlocks];
std::size_t spareBytes = 0;
int recyclers = 0;

// Takes the smallest kept block of bytes..2 * bytes, if any.
Spare takeSpare(std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(spareLock);
  Spare* best = nullptr;
  for (Spare& s : spares)
    if (s.pages && s.bytes >= bytes && s.bytes / 2 <= bytes && (!best || s.bytes < best->bytes)) best = &s;
  if (!best) return {};
  const Spare taken = *best;
  *best = Spare{};
  spareBytes -= taken.bytes;
  return taken;
}

bool keepSpare(unsigned char* pages, std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(spareLock);
  if (recyclers == 0 || spareBytes + bytes > content_block::kSpareLimit) return false;
  for (Spare& s : spares)
    if (!s.pages) {
      s = Spare{pages, bytes};
      spareBytes += bytes;
      return true;
    }
  return false;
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
  if (!keepSpare(block, bytes)) platform::releasePages(block, bytes);
}

ContentBlock content_block::allocate(std::size_t bytes) noexcept {
  if (bytes >= kPagedFrom) {
    if (const Spare spare = takeSpare(bytes); spare.pages) {
      pagedBytes.fetch_add(static_cast<std::int64_t>(spare.bytes));
      return ContentBlock(spare.pages, ContentBlockRelease{spare.bytes, true});
    }
    void* pages = platform::allocatePages(bytes);
    if (!pages) return nullptr;
    pagedBytes.fetch_add(static_cast<std::int64_t>(bytes));
    return ContentBlock(static_cast<unsigned char*>(pages), ContentBlockRelease{bytes, true});
  }
  const std::size_t n = bytes ? bytes : 1;
  return ContentBlock(new (std::nothrow) unsigned char[n], ContentBlockRelease{n, false});
}

std::int64_t content_block::pagedHeld() noexcept { return pagedBytes.load(); }

content_block::Recycling::Recycling() noexcept {
  const std::lock_guard<std::mutex> hold(spareLock);
  ++recyclers;
}

content_block::Recycling::~Recycling() {
  Spare gone[kSpareBlocks];
  {
    const std::lock_guard<std::mutex> hold(spareLock);
    if (--recyclers > 0) return;
    std::copy(std::begin(spares), std::end(spares), std::begin(gone));
    std::fill(std::begin(spares), std::end(spares), Spare{});
    spareBytes = 0;
  }
  for (const Spare& s : gone)
    if (s.pages) platform::releasePages(s.pages, s.bytes);
}

std::int64_t content_block::spareHeld() noexcept {
  const std::lock_guard<std::mutex> hold(spareLock);
  return static_cast<std::int64_t>(spareBytes);
}

DbFileWrapper::DbFileWrapper(bool inMemory, const std::string& path, std::int32_t size)
    : size_(size), path_(path), inMemory_(inMemory) {
  if (inMemory_) return;
  StdioHandle probe(std::fopen(path_.c_str(), "rb"));
  fileFound_ = probe != nullptr;
  if (probe) {
    std::int64_t measured = measureFile(probe.get());
    if (measured >= 0) size_ = clampToInt32(measured);
  }
}

DbFileWrapper::~DbFileWrapper() = default;

void DbFileWrapper::adoptData(ContentBlock block, std::int32_t size) {
  data_ = std::move(block);
  size_ = data_ ? std::max<std::int32_t>(size, 0) : 0;
  position_ = 0;
}

void DbFileWrapper::adoptData(std::unique_ptr<unsigned char[]> block, std::int32_t size) {
  adoptData(ContentBlock(block.release(), ContentBlockRelease{}), size);
}

ContentBlock DbFileWrapper::releaseData() {
  position_ = 0;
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
  return std::fclose(file_.release());
}

std::int64_t DbFileWrapper::read(void* buffer, std::size_t itemSize, std::size_t count) {
  if (!inMemory_) {
    if (!file_) return -1;
    return static_cast<std::int64_t>(std::fread(buffer, itemSize, count, file_.get()));
  }
  const std::int32_t end = available();
  if (position_ < 0 || position_ >= end || itemSize == 0 || count == 0) return 0;
  const std::size_t left = static_cast<std::size_t>(end - position_);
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
  while (n < length - 1 && position_ < end) {
    char c = static_cast<char>(data_[position_++]);
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  for (int strip = 0; strip < 2 && n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n'); ++strip)
    buffer[--n] = '\0';
  return buffer;
}

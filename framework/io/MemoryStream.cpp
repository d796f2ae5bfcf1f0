/*
 * Provides two streams over memory. FMemoryStream works on a block it owns and grows, or on
 * borrowed bytes it neither frees nor resizes; position_ moves independently of size_ and may lie
 * outside the content. Once a resize fails, failed_ makes write refuse further data. FBufferStream
 * has no position of its own: the size of its memory block is the position, and the capacity is
 * where reading ends.
 */
#include "framework/io/MemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/base/Buffer.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"

CM_REGISTER_CLASS(FMemoryStream, FStream, 0);
CM_REGISTER_CLASS(FBufferStream, FStream, 0);

const FUID FMemoryStream::kClassId(0x0E7533ED, 0x80DA4E2B, 0x9DC36529, 0xC304A5DF);

namespace {

FUnknown* createMemoryStream() {
  auto* stream = new (std::nothrow) FMemoryStream;
  // The cast picks the same base that queryInterface hands out for kClassId.
  return stream ? static_cast<FMemoryStreamUnknown*>(stream) : nullptr;
}

void registerMemoryStream() { registerClass(FMemoryStream::kClassId, &createMemoryStream); }

// The bool exists for its initialiser, which queues the registration during static initialisation.
const bool gMemoryStreamQueued = (addDeferredRegistration(&registerMemoryStream), true);

// Largest block this build can ask for.
constexpr int64_t kMaxBlock = int64_t(SIZE_MAX > uint64_t(INT64_MAX) ? INT64_MAX : SIZE_MAX);

}  // namespace

// Borrowed bytes count as content at once, so size equals capacity. Null or a length of 0 or less
// gives an empty stream that owns its later blocks. capacity_ must be declared before size_ and
// owns_, whose initialisers read it.
FMemoryStream::FMemoryStream(void* bytes, int32_t length)
    : buffer_(static_cast<uint8_t*>(bytes)),
      capacity_(bytes && length > 0 ? length : 0),
      size_(capacity_),
      owns_(capacity_ == 0) {
  if (capacity_ == 0) buffer_ = nullptr;
}

// Copying through write gives the new stream its own block even when the other one borrows its
// bytes, and leaves the position at the end.
FMemoryStream::FMemoryStream(const FMemoryStream& other)
    : FStream(other), FMemoryStreamUnknown() {
  if (other.size_ > 0 && other.buffer_) write(other.buffer_, other.size_);
}

FMemoryStream::FMemoryStream(FMemoryStream&& other) noexcept : FStream(other), FMemoryStreamUnknown() {
  takeOver(other);
}

FMemoryStream& FMemoryStream::operator=(const FMemoryStream& other) {
  if (&other == this) return *this;
  // This also clears failed_, without which the write below would copy nothing.
  freeBuffer();
  byteSwap_ = other.byteSwap_;
  if (other.size_ > 0 && other.buffer_) write(other.buffer_, other.size_);
  return *this;
}

FMemoryStream::~FMemoryStream() { freeBuffer(); }

void FMemoryStream::freeBuffer() {
  if (owns_) std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = size_ = position_ = 0;
  owns_ = true;
  failed_ = false;
}

// The source ends up empty but usable: it owns nothing, yet owns_ is true for the next block it
// allocates.
void FMemoryStream::takeOver(FMemoryStream& other) {
  if (&other == this) return;
  if (owns_) std::free(buffer_);
  buffer_ = other.buffer_;
  capacity_ = other.capacity_;
  owns_ = other.owns_;
  size_ = other.size_;
  position_ = other.position_;
  failed_ = other.failed_;
  byteSwap_ = other.byteSwap_;
  other.buffer_ = nullptr;
  other.capacity_ = other.size_ = other.position_ = 0;
  other.owns_ = true;
  other.failed_ = false;
}

FResult FW_COMCALL FMemoryStream::queryInterface(const FUID& id, void** object) {
  if (object && id == kClassId) {
    addRef();
    *object = static_cast<FMemoryStreamUnknown*>(this);
    return kResultOk;
  }
  return FStream::queryInterface(id, object);
}

void FMemoryStream::setSize(int64_t n) {
  // Borrowed bytes are let go without being freed. With buffer_ null, a later call can allocate a
  // block of its own.
  if (n <= 0) {
    if (owns_) std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = size_ = position_ = 0;
    return;
  }
  // Capacity is not reduced here, whatever n is; that is left to shrinkToFit.
  int64_t wanted = capacity_ > n ? capacity_ : n;
  if (wanted > kMaxBlock - kGrowStep) {
    wanted = -1;  // cannot be had in this build
  } else {
    // Rounds up to whole grow steps: exactly one kGrowStep stays one step, one byte more makes
    // two.
    wanted = ((wanted - 1) / kGrowStep + 1) * kGrowStep;
  }
  if (wanted == capacity_) {
    // Bytes that become content must read as zeros, also when the size was larger before and old
    // data is still there.
    if (n > size_) std::memset(buffer_ + size_, 0, size_t(n - size_));
    size_ = n;
    return;
  }
  // A borrowed block cannot be reallocated. Its bytes stay readable, but failed_ stops further
  // writes.
  if (buffer_ && !owns_) {
    failed_ = true;
    return;
  }
  uint8_t* grown = nullptr;
  if (wanted > 0) {
    if (buffer_) {
      grown = static_cast<uint8_t*>(std::realloc(buffer_, size_t(wanted)));
      // A failed realloc leaves the old block valid, so a fresh block can still be tried and
      // filled from it.
      if (!grown) {
        grown = static_cast<uint8_t*>(std::malloc(size_t(wanted)));
        if (grown) {
          std::memcpy(grown, buffer_, size_t(wanted < capacity_ ? wanted : capacity_));
          std::free(buffer_);
        }
      }
    } else {
      grown = static_cast<uint8_t*>(std::malloc(size_t(wanted)));
    }
  }
  // Reached when no block could be had, or when the size was beyond the limit and wanted is -1.
  // The content is lost, and write refuses data until freeBuffer clears failed_.
  if (!grown) {
    failed_ = true;
    if (owns_) std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = size_ = position_ = 0;
    return;
  }
  owns_ = true;
  buffer_ = grown;
  capacity_ = wanted;
  if (n > size_) std::memset(buffer_ + size_, 0, size_t(n - size_));
  size_ = n;
}

bool FMemoryStream::shrinkToFit() {
  if (!owns_) return false;
  if (size_ <= 0) {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    return true;
  }
  if (size_ != capacity_) {
    auto* smaller = static_cast<uint8_t*>(std::realloc(buffer_, size_t(size_)));
    if (smaller) buffer_ = smaller;
    capacity_ = size_;  // a failed realloc keeps the larger block, which holds the bytes
  }
  return true;
}

// Cuts the content at the position: with size 10, position 4 leaves 4 bytes and position 12 leaves
// all 10. Borrowed bytes are cut as well, although the result is then false because nothing can be
// shrunk.
bool FMemoryStream::truncate() {
  size_ = position_ < 0 ? 0 : (position_ < size_ ? position_ : size_);
  return shrinkToFit();
}

int64_t FMemoryStream::read(void* buffer, int64_t count) {
  if (!buffer_ || !buffer || count <= 0 || position_ < 0) return 0;
  // A position past the end is pulled back to it, so a write after this read appends without a
  // gap.
  if (position_ >= size_) {
    position_ = size_;
    return 0;
  }
  if (count > size_ - position_) count = size_ - position_;
  std::memcpy(buffer, buffer_ + position_, size_t(count));
  position_ += count;
  return count;
}

int64_t FMemoryStream::write(const void* bytes, int64_t count) {
  if (failed_ || !bytes || count <= 0 || position_ < 0) return 0;
  // Keeps the sum below from overflowing after a seek far out.
  if (position_ > INT64_MAX - count) return 0;
  int64_t oldSize = size_;
  int64_t end = position_ + count;
  if (end > size_) {
    // Room within the capacity may hold old bytes, which is why the gap is also cleared in this
    // case.
    if (end <= capacity_) {
      size_ = end;
    } else {
      // Half again as much room as before: a stream written in small pieces is copied a
      // bounded number of times per byte, not once per grow step.
      const int64_t roomy = capacity_ + capacity_ / 2;
      // With capacity 8192 and end 8200, roomy is 12288. setSize makes that the size too, so size_
      // is put back to end afterwards. When roomy is not above end or nears the block limit, just
      // end is requested.
      setSize(roomy > end && roomy <= kMaxBlock - kGrowStep ? roomy : end);
      if (failed_) return 0;
      size_ = end;
    }
    // A gap left by a seek past the old end reads as zeros.
    if (position_ > oldSize) std::memset(buffer_ + oldSize, 0, size_t(position_ - oldSize));
  }
  if (!buffer_) return 0;
  std::memcpy(buffer_ + position_, bytes, size_t(count));
  position_ = end;
  return count;
}

// Positions are not checked here: one past the end lets write leave a gap, a negative one makes
// read and write return 0. From the end, offset -3 with size 10 gives 7, and positive offsets stop
// at the end.
int64_t FMemoryStream::seek(int64_t offset, int32_t mode) {
  switch (mode) {
    case seekFromStart:
      position_ = offset;
      break;
    case seekFromCurrent:
      position_ += offset;
      break;
    case seekFromEnd:
      position_ = offset > 0 ? size_ : size_ + offset;
      break;
    default:
      break;
  }
  return position_;
}

// Writes the whole content wherever the position was. An empty stream counts as success.
bool FMemoryStream::writeTo(FStream& destination) {
  if (position_ != 0) rewind();
  if (size_ <= 0 || !buffer_) return true;
  return destination.write(buffer_, size_) == size_;
}

// The byte count goes first as an int32, because readBinary needs it to size its block before
// reading.
bool FMemoryStream::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t count = buffer_ ? int32_t(size_) : 0;
  if (!stream->writeInt32(count)) return false;
  return count == 0 || stream->write(buffer_, count) == count;
}

bool FMemoryStream::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t count = 0;
  if (!stream || !stream->readInt32(count) || count < 0) return false;
  if (count == 0) return true;
  // Only size for bytes the stream can still deliver.
  int64_t left = stream->bytesLeft();
  // A negative bytesLeft skips this check. Otherwise a damaged count is refused before memory is
  // allocated for it.
  if (left >= 0 && count > left) return false;
  setSize(count);
  // setSize returns nothing, so a failed resize shows in the size.
  if (size_ != count) return false;
  rewind();
  int64_t got = stream->read(buffer_, count);
  rewind();
  return got == count;
}

bool FMemoryStream::storeState(FAttributeStore& attributes) {
  if (auto* set = dynamic_cast<FAttributes*>(&attributes))
    return set->setBinary("Data", buffer_, int32_t(size_), false);
  return attributes.setBinary("Data", buffer_, int32_t(size_));
}

bool FMemoryStream::restoreState(FAttributeStore& attributes) {
  int32_t n = attributes.getBinarySize("Data");
  // The block must have n bytes before copyBinary fills it. Missing or empty data leaves an empty
  // stream and counts as success.
  setSize(n);
  if (n <= 0) return true;
  if (size_ != n) return false;
  rewind();
  return attributes.copyBinary("Data", buffer_, n);
}

// ---- FBufferStream

int64_t FBufferStream::read(void* bytes, int64_t count) {
  if (!buffer_ || !bytes || count <= 0) return 0;
  CmMemoryBlock& block = buffer_->getBlock();
  int64_t used = block.getSize();
  int64_t capacity = block.getCapacity();
  // With size 6 and capacity 10, a request for 8 bytes delivers 4 and moves the size to 10. The
  // next read returns 0 and sets the size to 0, so the one after it starts from the beginning.
  if (used + count > capacity) count = capacity - used;
  if (count <= 0) {
    block.setSize(0);
    return 0;
  }
  std::memcpy(bytes, block.data() + used, size_t(count));
  block.setSize(uint32_t(used + count));
  return count;
}

// Appending to the block writes at the position, since both are the block's size.
int64_t FBufferStream::write(const void* bytes, int64_t count) {
  if (!buffer_ || !bytes || count <= 0 || count > INT32_MAX) return 0;
  return buffer_->getBlock().append(bytes, uint32_t(count)) ? count : 0;
}

int64_t FBufferStream::seek(int64_t offset, int32_t mode) {
  if (!buffer_) return -1;
  CmMemoryBlock& block = buffer_->getBlock();
  int64_t used = block.getSize();
  int64_t target = -1;
  switch (mode) {
    case seekFromStart:
      target = offset;
      break;
    case seekFromCurrent:
      target = used + offset;
      break;
    case seekFromEnd:
      // Offsets count back from the capacity, unlike in FMemoryStream: capacity 10 and offset 3
      // give 7, and a negative offset is refused.
      target = int64_t(block.getCapacity()) - offset;
      if (target > int64_t(block.getCapacity())) target = -1;
      break;
    default:
      break;
  }
  // Positions outside the 32-bit block are refused.
  if (target < 0 || target > INT32_MAX) return used;
  // Room is reserved first, as the target may lie past the capacity. The result is read back from
  // the block.
  block.reserve(uint32_t(target));
  block.setSize(uint32_t(target));
  return block.getSize();
}

int64_t FBufferStream::tell() { return buffer_ ? int64_t(buffer_->getBlock().getSize()) : -1; }

void FBufferStream::rewind() {
  if (buffer_) buffer_->getBlock().setSize(0);
}

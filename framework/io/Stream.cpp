/*
 * Builds copying, comparing, line reading and block I/O out of the read, write, seek and tell that
 * a concrete stream supplies. Whole-stream copies and comparisons start at position 0 and take a
 * read shorter than 1024 bytes as the end of the data. The FStreamInterface methods turn byte
 * counts into result codes with the count in an out parameter, and FInterfaceIO turns them back
 * into counts, so typed I/O also works on a stream known only by its interface. FSizedChunk keeps
 * one position between its calls and needs a stream that can seek.
 */
#include "framework/io/Stream.h"

#include <cstring>
#include <new>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"

CM_REGISTER_ABSTRACT(FStream, CmObject, 0);

const FUID FStreamInterface::kInterfaceId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

FStream::FStream(const FStream& other)
    : FStreamInterface(), CmObject(), FBinaryIO(other), fileType_(other.fileType_) {}

FStream& FStream::operator=(const FStream& other) {
  CmObject::operator=(other);
  byteSwap_ = other.byteSwap_;
  fileType_.assign(other.fileType_);
  return *this;
}

FResult FW_COMCALL FStream::queryInterface(const FUID& id, void** object) {
  if (object && id == FStreamInterface::kInterfaceId) {
    addRef();
    *object = static_cast<FStreamInterface*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

bool FStream::writeTo(FStream& destination) { return destination.copyFrom(*this); }

// Reads byte by byte, because a larger read could take bytes that belong to the next line. The
// length comes from strlen, so a NUL that ended the line is not counted: "ab" CR LF gives 2, "ab"
// LF gives 3.
int64_t FStream::readLine(char* buffer, int64_t size) {
  if (!buffer || size < 1) return 0;
  int64_t stored = 0;
  while (stored < size) {
    char c = 0;
    if (read(&c, 1) != 1) break;
    buffer[stored++] = c;
    if (c == '\n' || c == '\0') break;
  }
  int64_t end = stored;
  if (stored >= 2 && buffer[stored - 1] == '\n' && buffer[stored - 2] == '\r')
    end = stored - 2;
  else if (stored == size)
    end = size - 1;  // the terminator takes the last place
  buffer[end] = 0;
  return int64_t(std::strlen(buffer));
}

int64_t FStream::writeText(const char* text, bool withTerminator) {
  if (!text) return 0;
  int64_t length = int64_t(std::strlen(text)) + (withTerminator ? 1 : 0);
  return length > 0 ? write(text, length) : 0;
}

bool FStream::copyFrom(FStream& source) {
  if (source.tell() != 0) source.rewind();
  uint8_t block[kCopyBlock];
  for (;;) {
    int64_t got = source.read(block, kCopyBlock);
    if (got > 0 && write(block, got) != got) return false;
    if (got < kCopyBlock) return true;
  }
}

bool FStream::copyCounted(FStream& from, FStream& to, uint32_t count) {
  uint8_t block[kCopyBlock];
  uint32_t blocks = count >> 10;
  uint32_t rest = count & (kCopyBlock - 1);
  bool complete = true;
  // The loop runs one pass more than there are full blocks, for the rest: 2500 bytes give 1024,
  // 1024 and 452. With 2048 the rest is 0 and the loop stops before an empty read, whose result of
  // 0 would otherwise count as a failure.
  for (uint32_t i = 0; i <= blocks; ++i) {
    int64_t want = i < blocks ? kCopyBlock : rest;
    if (want == 0) break;
    int64_t got = from.read(block, want);
    if (got <= 0) return false;  // nothing more will come
    if (to.write(block, got) != got || got != want) complete = false;
  }
  return complete;
}

bool FStream::copyFrom(FStream& source, uint32_t count) { return copyCounted(source, *this, count); }

bool FStream::copyTo(FStream& destination, uint32_t count) {
  return copyCounted(*this, destination, count);
}

bool FStream::equals(FStream& other) {
  if (tell() != 0) rewind();
  if (other.tell() != 0) other.rewind();
  uint8_t a[kCopyBlock], b[kCopyBlock];
  for (;;) {
    int64_t gotA = read(a, kCopyBlock);
    int64_t gotB = other.read(b, kCopyBlock);
    if (gotA != gotB) return false;
    if (gotA > 0 && std::memcmp(a, b, size_t(gotA)) != 0) return false;
    if (gotA < kCopyBlock) return true;
  }
}

uint8_t* FStream::readBlock(int32_t* count) {
  if (count) *count = 0;
  int32_t n = 0;
  if (!readInt32(n) || n <= 0) return nullptr;
  // Never allocate more than the stream can still deliver.
  int64_t left = bytesLeft();
  // A negative bytesLeft skips this check; a short read below then rejects the block.
  if (left >= 0 && n > left) return nullptr;
  auto* bytes = new (std::nothrow) uint8_t[size_t(n)];
  if (!bytes) return nullptr;
  if (read(bytes, n) != n) {
    delete[] bytes;
    return nullptr;
  }
  if (count) *count = n;
  return bytes;
}

bool FStream::writeBlock(const void* bytes, int32_t count) {
  if (count < 0 || (count > 0 && !bytes)) return false;
  return writeInt32(count) && (count == 0 || write(bytes, count) == count);
}

int32_t FStream::stringSize(const char* text) {
  return text ? int32_t(std::strlen(text)) + 5 : 4;
}

// Works in two passes: the first only notes the offsets of the first and last byte to keep, the
// second seeks back and reads that range in one go, so the stream must be able to seek. With mode
// 1, "  ab " CR LF CR LF "x" from position 0 gives first 2, last 3 and end 9, and the line is
// "ab".
bool FStream::readTextLine(CmBuffer& line, int32_t mode) {
  int64_t start = tell();
  int8_t c = 0;
  if (!readInt8(c)) return false;
  int64_t first = -1, last = -1;
  int64_t position = start;
  bool more = true;
  // The line's bytes.
  while (more && c != '\r' && c != '\n') {
    if (mode != 1 || (c != ' ' && c != '\t')) {
      if (first < 0) first = position;
      last = position;
    }
    ++position;
    more = readInt8(c);
  }
  // The line ends and every empty line after it.
  int64_t end = position;
  while (more && (c == '\r' || c == '\n')) {
    ++end;
    more = readInt8(c);
  }
  CmMemoryBlock& block = line.getBlock();
  block.clear();
  if (first < 0) {
    block.reserve(1);
    if (block.getCapacity() > 0) block.data()[0] = 0;
  } else {
    uint32_t length = uint32_t(last - first + 1);
    block.reserve(length + 1);
    if (block.getCapacity() > length && seek(first, seekFromStart) == first) {
      int64_t got = read(block.data(), length);
      if (got < 0) got = 0;
      block.setSize(uint32_t(got));
      block.data()[got] = 0;
    }
  }
  // The scan may have read one byte beyond the line ends, so the stream goes back to the start of
  // the next line.
  seek(end, seekFromStart);
  return true;
}

FResult FW_COMCALL FStream::readBytes(void* buffer, int32_t count, int32_t* done) {
  int64_t got = read(buffer, count);
  // End of data and failure give the same result, and done is then left untouched, so a caller
  // sets it beforehand.
  if (got <= 0) return kResultFalse;
  if (done) *done = int32_t(got);
  return kResultOk;
}

FResult FW_COMCALL FStream::writeBytes(const void* buffer, int32_t count, int32_t* done) {
  int64_t put = write(buffer, count);
  if (put < 0 || put < count) return kResultFalse;
  if (done) *done = int32_t(put);
  return kResultOk;
}

FResult FW_COMCALL FStream::seekTo(int64_t offset, int32_t mode, int64_t* position) {
  if (mode != seekFromCurrent && mode != seekFromEnd) mode = seekFromStart;
  int64_t at = seek(offset, mode);
  if (position) *position = at;
  return at < 0 ? kResultFalse : kResultOk;
}

FResult FW_COMCALL FStream::tellPosition(int64_t* position) {
  if (!position) return kInvalidArgument;
  *position = tell();
  return kResultOk;
}

// ---- FSizedChunk

bool FSizedChunk::beginWrite() {
  if (!stream_) return false;
  position_ = stream_->tell();
  return stream_->writeInt32(0);
}

int32_t FSizedChunk::endWrite() {
  if (!stream_ || position_ < 0) return 0;
  int64_t end = stream_->tell();
  // The size leaves out the 4 bytes of the count itself: a count at 100 and an end at 130 give 26.
  int32_t size = int32_t(end - position_ - 4);
  stream_->seek(position_, FBinaryIO::seekFromStart);
  stream_->writeInt32(size);
  stream_->seek(end, FBinaryIO::seekFromStart);
  return size;
}

int32_t FSizedChunk::beginRead() {
  if (!stream_) return 0;
  int64_t start = stream_->tell();
  int32_t n = 0;
  if (!stream_->readInt32(n) || n < 0) n = 0;
  // position_ now means the end of the body, not the place of the count as after beginWrite, so
  // endWrite must not follow beginRead.
  position_ = start + 4 + n;
  return n;
}

bool FSizedChunk::skipToEnd() {
  if (!stream_ || position_ < 0) return false;
  return stream_->seek(position_, FBinaryIO::seekFromStart) == position_;
}

// ---- FInterfaceIO

int64_t FInterfaceIO::read(void* buffer, int64_t count) {
  // done starts at 0, so a call that fails without setting it reads as 0 bytes.
  int32_t done = 0;
  if (!stream_) return 0;
  stream_->readBytes(buffer, int32_t(count), &done);
  return done;
}

int64_t FInterfaceIO::write(const void* buffer, int64_t count) {
  int32_t done = 0;
  if (!stream_) return 0;
  stream_->writeBytes(buffer, int32_t(count), &done);
  return done;
}

int64_t FInterfaceIO::seek(int64_t offset, int32_t mode) {
  int64_t position = -1;
  if (stream_) stream_->seekTo(offset, mode, &position);
  return position;
}

int64_t FInterfaceIO::tell() {
  int64_t position = 0;
  if (stream_) stream_->tellPosition(&position);
  return position;
}

/*
 * Supplies storage, copying and persistence for MIDI events. PMidiEvent and its subclasses live in
 * equal-sized blocks from one shared cache, and variable data hangs from a single untyped
 * attachment pointer. The base copy duplicates that pointer, so each subclass using it must settle
 * ownership: PMidiString clones its list, while PSysexEvent shares a reference-counted
 * PSysexChunk. PSmfEvent stands apart, with its own heap array for its bytes.
 */
#include "framework/devices/MidiEvent.h"

#include <cstring>
#include <new>

#include "framework/base/Allocators.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(PMidiEvent, PEvent, 0);
CM_REGISTER_ABSTRACT(PMidiStringBase, PMidiEvent, 0);
CM_REGISTER_CLASS(PMidiString, PMidiStringBase, 0);
CM_REGISTER_CLASS(PSysexChunk, CmObject, 0);
CM_REGISTER_CLASS(PSysexEvent, PMidiEvent, 0);
CM_REGISTER_CLASS(PSmfEvent, PEvent, 0);
CM_REGISTER_CLASS(PCrescendo, PMidiEvent, 0);

namespace {
FBlockCache& eventCache() {
  static FBlockCache cache(kDeviceEventCacheLimit, kDeviceEventBlockSize);
  return cache;
}
// Built before the program starts, so device threads never race its construction.
FBlockCache& eventCacheAtStart = eventCache();
}  // namespace

// The size is ignored because every block is kDeviceEventBlockSize bytes. A new PMidiEvent
// subclass must fit, so add it to kDeviceEventLargest and the static_asserts in the header.
void* deviceEventAllocate(size_t) { return eventCacheAtStart.allocate(); }
void deviceEventFree(void* block) { eventCacheAtStart.release(block); }
void* PMidiEvent::operator new(size_t size) {
  void* block = deviceEventAllocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}

int32_t deviceEventCachedCount() { return eventCacheAtStart.getCachedCount(); }

uint32_t packShortMessage(const PMidiEvent& event) {
  // Status 0x90 on channel 2 with data 0x3C and 0x64 packs to 0x643C92. For a status from 0xF0 up,
  // the channel is just its own low four bits, so the OR changes nothing.
  return uint32_t(event.getStatus() | event.getChannel()) | uint32_t(event.getData1()) << 8 |
         uint32_t(event.getData2()) << 16;
}

// ---- PMidiString

PMidiString::PMidiString() {
  // at() and getCount() use the list without a null check, so every constructor must attach one.
  auto* list = new CmLinkedList;
  list->setOwnership(CmContainer::kOwning);
  setAttachment(list);
}

PMidiString::PMidiString(const PMidiString& other) : PMidiStringBase(other) {
  // The copy of an owning list clones every element, in order.
  setAttachment(other.getList() ? new CmLinkedList(*other.getList()) : new CmLinkedList);
}

PMidiString::~PMidiString() { delete getList(); }

int32_t PMidiString::getCount() const { return getList()->getCount(); }

CmObject* PMidiString::at(int32_t index) const { return getList()->at(index); }

// ---- PSysexChunk

PSysexChunk::PSysexChunk(const PSysexChunk& other) : CmObject(), buffer_(other.buffer_) {
  buffer_.getBlock().setGrowStep(32);
}

bool PSysexChunk::appendBytes(const void* bytes, uint32_t count) {
  // Appending zero bytes succeeds even with a null pointer, whereas null with a count fails.
  return count == 0 || (bytes && buffer_.getBlock().append(bytes, count));
}

bool PSysexChunk::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  // A chunk of 3 bytes takes 11 in the stream: two sizes of 4 bytes each, then the data.
  const uint32_t size = getSize();
  return stream && stream->writeUInt32(size) && stream->writeUInt32(size) &&
         (size == 0 || stream->write(buffer_.data(), size) == int64_t(size));
}

bool PSysexChunk::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  uint32_t size = 0, again = 0;
  if (!stream || !stream->readUInt32(size) || !stream->readUInt32(again)) return false;
  // A stored size is believed only as far as the stream really holds bytes.
  const int64_t left = stream->bytesLeft();
  // A negative bytesLeft() means an unknown length and is handled by the piecewise path below.
  if (left >= 0 && int64_t(size) > left) return false;
  CmMemoryBlock& block = buffer_.getBlock();
  if (left < 0) {
    // The stream cannot tell its length: grow as bytes arrive.
    block.clear();
    uint8_t piece[4096];
    // A size of 5000 is read as 4096 and then 904 bytes, so memory grows only with data that
    // arrived. A failure leaves the pieces read so far in the block.
    for (uint32_t done = 0; done < size;) {
      const uint32_t n = size - done < sizeof piece ? size - done : uint32_t(sizeof piece);
      if (stream->read(piece, n) != int64_t(n) || !block.append(piece, n)) return false;
      done += n;
    }
    return true;
  }
  if (block.resize(size) < size) return false;
  block.setSize(size);
  return size == 0 || stream->read(block.data(), size) == int64_t(size);
}

bool PSysexChunk::storeState(FAttributeStore& attributes) {
  return attributes.setInt("ChunkSize0", int64_t(getSize())) &&
         attributes.setBinary("Chunk0", buffer_.data(), int32_t(getSize()));
}

bool PSysexChunk::restoreState(FAttributeStore& attributes) {
  int32_t counter = 1;
  // storeState() writes one pair and no counter, so a missing counter means one pair.
  if (!attributes.getInt32("ChunkCounter", counter)) counter = 1;
  // Each index is one character '0' + i: past 207 the names would wrap to a NUL.
  if (counter > 207) return false;
  for (int32_t i = 0; i < counter; ++i) {
    char sizeName[] = "ChunkSize0";
    char dataName[] = "Chunk0";
    // Overwrites the final digit: index 2 gives "ChunkSize2" and "Chunk2", index 10 gives
    // "ChunkSize:" and "Chunk:".
    sizeName[9] = char('0' + i);
    dataName[5] = char('0' + i);
    int64_t size = 0;
    if (!attributes.getInt64(sizeName, size)) return false;
    const uint32_t want = uint32_t(size);
    if (want == 0) continue;
    // The binary value must really hold what the size claims.
    const int32_t held = attributes.getBinarySize(dataName);
    if (held < 0 || uint32_t(held) < want) return false;
    uint8_t* bytes = new (std::nothrow) uint8_t[size_t(held)];
    if (!bytes) return false;
    // The whole value is copied out but only the claimed part is kept: of 10 held bytes with a
    // size of 8, the first 8 are appended. Earlier pairs stay appended if a later one fails.
    const bool ok = attributes.copyBinary(dataName, bytes, held) && appendBytes(bytes, want);
    delete[] bytes;
    if (!ok) return false;
  }
  return true;
}

// ---- PSysexEvent

PSysexEvent::PSysexEvent(const PSysexEvent& other) : PMidiEvent(other) {
  // The base copy shared the pointer, so this event takes its own reference to balance the release
  // in its destructor. Bytes appended through either event then show in both.
  if (getChunk()) getChunk()->addRef();
}

PSysexEvent::~PSysexEvent() {
  if (getChunk()) getChunk()->release();
}

PSysexChunk* PSysexEvent::chunk() {
  // The event keeps the new chunk's first reference. When allocation fails the attachment stays
  // null and the append methods return false.
  if (!getChunk()) setAttachment(new (std::nothrow) PSysexChunk);
  return getChunk();
}

bool PSysexEvent::appendByte(uint8_t byte) {
  PSysexChunk* c = chunk();
  return c && c->appendByte(byte);
}

bool PSysexEvent::appendBytes(const void* bytes, uint32_t count) {
  PSysexChunk* c = chunk();
  return c && c->appendBytes(bytes, count);
}

const uint8_t* PSysexEvent::getData() const {
  // Callers get a non-null pointer even without data, but must go by getSize(), which is 0 then.
  static const uint8_t kEmpty[1] = {0};
  return getChunk() && getChunk()->getData() ? getChunk()->getData() : kEmpty;
}

// ---- PSmfEvent

PSmfEvent::PSmfEvent(const PSmfEvent& other)
    : PEvent(other), metaType_(other.metaType_), word_(other.word_) {
  if (other.data_ && other.dataLength_ > 0) setData(other.data_, other.dataLength_);
  dataLength_ = other.dataLength_;
}

bool PSmfEvent::setData(const void* bytes, uint32_t length) {
  // The copy is made before the old array is deleted, so a failed allocation keeps the old data
  // and bytes may point into data_ itself. Null bytes or a zero length clear the data and succeed.
  uint8_t* copy = nullptr;
  if (bytes && length > 0) {
    copy = new (std::nothrow) uint8_t[length];
    if (!copy) return false;
    std::memcpy(copy, bytes, length);
  }
  delete[] data_;
  data_ = copy;
  dataLength_ = copy ? length : 0;
  return true;
}

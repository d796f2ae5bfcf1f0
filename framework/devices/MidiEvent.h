// MIDI events: PMidiEvent (short message), PMidiStringBase/PMidiString (object lists),
// PSysexEvent with its shared PSysexChunk, PSmfEvent (file meta event), PCrescendo; and the
// event block allocator the MIDI events live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/base/Buffer.h"
#include "framework/base/Lists.h"
#include "framework/devices/Event.h"

constexpr int32_t kDeviceEventCacheLimit = 2000;

// Blocks of kDeviceEventBlockSize bytes (below) whatever size is named; null when the heap is
// out.
void* deviceEventAllocate(size_t size);
void deviceEventFree(void* block);
int32_t deviceEventCachedCount();

class PMidiEvent : public PEvent {
  CM_CLASS(PMidiEvent, PEvent)
 public:
  // Flag bits of the MIDI classes and their users.
  static constexpr uint16_t kResetFlag = 0x0010;
  static constexpr uint16_t kFollowsPreviousFlag = 0x0100;
  static constexpr uint16_t kNoAutoNoteOffFlag = 0x0200;

  PMidiEvent() { setFlags(uint16_t(getFlags() | kMidiFlag)); }
  PMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) : PMidiEvent() {
    status_ = status, data1_ = data1, data2_ = data2;
  }
  // The attachment pointer is copied as is; derived classes fix it up.
  PMidiEvent(const PMidiEvent& other)
      : PEvent(other),
        status_(other.status_),
        data1_(other.data1_),
        data2_(other.data2_),
        offVelocity_(other.offVelocity_),
        attachment_(other.attachment_) {}
  CmObject* clone() const override { return new PMidiEvent(*this); }

  static void* operator new(size_t size);  // throws std::bad_alloc when the heap is out
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return deviceEventAllocate(size);
  }
  static void operator delete(void* block) { deviceEventFree(block); }
  static void operator delete(void* block, const std::nothrow_t&) { deviceEventFree(block); }

  uint8_t getStatus() const { return status_ >= 0xF0 ? status_ : uint8_t(status_ & 0xF0); }
  void setStatus(uint8_t value) {
    status_ = value >= 0xF0 ? value : uint8_t((status_ & 0x0F) | value);
  }
  uint8_t getStatusByte() const { return status_; }
  uint8_t getChannel() const { return uint8_t(status_ & 0x0F); }
  void setChannel(uint8_t channel) {
    if (status_ < 0xF0) status_ = uint8_t((status_ & 0xF0) | (channel & 0x0F));
  }
  uint8_t getData1() const { return data1_; }
  void setData1(uint8_t value) { data1_ = value; }
  uint8_t getData2() const { return data2_; }
  void setData2(uint8_t value) { data2_ = value; }
  uint8_t getOffVelocity() const { return offVelocity_; }

 protected:
  void* getAttachment() const { return attachment_; }
  void setAttachment(void* attachment) { attachment_ = attachment; }

 private:
  uint8_t status_ = 0;
  uint8_t data1_ = 0;
  uint8_t data2_ = 0;
  uint8_t offVelocity_ = 0;
  void* attachment_ = nullptr;
};

// Status | channel, data 1, data 2 in the low three bytes.
uint32_t packShortMessage(const PMidiEvent& event);

class PMidiStringBase : public PMidiEvent {
  CM_CLASS(PMidiStringBase, PMidiEvent)
 public:
  PMidiStringBase() = default;
  PMidiStringBase(const PMidiStringBase& other) = default;
  virtual int32_t getCount() const = 0;
  virtual CmObject* at(int32_t index) const = 0;
};

// Owns a list that owns its elements.
class PMidiString : public PMidiStringBase {
  CM_CLASS(PMidiString, PMidiStringBase)
 public:
  PMidiString();
  PMidiString(const PMidiString& other);
  ~PMidiString() override;
  CmObject* clone() const override { return new PMidiString(*this); }
  int32_t getCount() const override;
  CmObject* at(int32_t index) const override;
  CmLinkedList* getList() const { return static_cast<CmLinkedList*>(getAttachment()); }
};

class PSysexChunk : public CmObject {
  CM_CLASS(PSysexChunk, CmObject)
 public:
  PSysexChunk() { buffer_.getBlock().setGrowStep(32); }
  PSysexChunk(const PSysexChunk& other);
  CmObject* clone() const override { return new PSysexChunk(*this); }

  bool appendByte(uint8_t byte) { return buffer_.getBlock().appendByte(byte); }
  bool appendBytes(const void* bytes, uint32_t count);
  uint8_t getByte(uint32_t index) const { return index < getSize() ? buffer_.data()[index] : 0; }
  uint32_t getSize() const { return buffer_.getSize(); }
  const uint8_t* getData() const { return buffer_.data(); }
  bool isComplete() const { return getSize() > 0 && buffer_.data()[getSize() - 1] == 0xF7; }

  // uint32 size, uint32 size again, the bytes. A size the stream cannot hold reads nothing.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "ChunkSize0" and "Chunk0"; restoring appends "ChunkCounter" pairs to what is here.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  CmBuffer buffer_;
};

class PSysexEvent : public PMidiEvent {
  CM_CLASS(PSysexEvent, PMidiEvent)
 public:
  PSysexEvent() : PMidiEvent(0xF0, 0, 0) {}
  PSysexEvent(const PSysexEvent& other);  // shares the chunk
  ~PSysexEvent() override;
  CmObject* clone() const override { return new PSysexEvent(*this); }

  bool appendByte(uint8_t byte);
  bool appendBytes(const void* bytes, uint32_t count);
  uint32_t getSize() const { return getChunk() ? getChunk()->getSize() : 0; }
  uint8_t getByte(uint32_t index) const { return getChunk() ? getChunk()->getByte(index) : 0; }
  bool isComplete() const { return getChunk() && getChunk()->isComplete(); }
  const uint8_t* getData() const;
  PSysexChunk* getChunk() const { return static_cast<PSysexChunk*>(getAttachment()); }

 private:
  PSysexChunk* chunk();  // created on first use; null when out of memory
};

// Heap-allocated; its length is always 0.
class PSmfEvent : public PEvent {
  CM_CLASS(PSmfEvent, PEvent)
 public:
  PSmfEvent() = default;
  PSmfEvent(const PSmfEvent& other);
  PSmfEvent& operator=(const PSmfEvent&) = delete;
  ~PSmfEvent() override { delete[] data_; }
  CmObject* clone() const override { return new PSmfEvent(*this); }
  double getLength() const override { return 0.0; }

  uint8_t getMetaType() const { return metaType_; }
  void setMetaType(uint8_t type) { metaType_ = type; }
  uint32_t getWord() const { return word_; }
  void setWord(uint32_t word) { word_ = word; }
  uint32_t getDataLength() const { return dataLength_; }
  const uint8_t* getData() const { return data_; }
  bool setData(const void* bytes, uint32_t length);

 private:
  uint8_t metaType_ = 0x2F;
  uint32_t dataLength_ = 0;
  uint32_t word_ = 0;
  uint8_t* data_ = nullptr;
};

class PCrescendo : public PMidiEvent {
  CM_CLASS(PCrescendo, PMidiEvent)
 public:
  PCrescendo() = default;
  PCrescendo(const PCrescendo& other) = default;
  CmObject* clone() const override { return new PCrescendo(*this); }

  double start = 0.0;
  double end = 0.0;
  int32_t startValue = 100;
  int32_t endValue = 100;
};

// Every PMidiEvent class takes one block: 120 bytes in i686; on x86-64 the largest class
// rounded up to 16 bytes.
constexpr size_t kDeviceEventLargest =
    sizeof(PMidiEvent) > sizeof(PMidiString) && sizeof(PMidiEvent) > sizeof(PSysexEvent) &&
            sizeof(PMidiEvent) > sizeof(PCrescendo)
        ? sizeof(PMidiEvent)
        : sizeof(PMidiString) > sizeof(PSysexEvent) && sizeof(PMidiString) > sizeof(PCrescendo)
              ? sizeof(PMidiString)
              : sizeof(PSysexEvent) > sizeof(PCrescendo) ? sizeof(PSysexEvent) : sizeof(PCrescendo);
constexpr int32_t kDeviceEventBlockSize =
    sizeof(void*) == 4 ? 120 : int32_t((kDeviceEventLargest + 15) / 16 * 16);
static_assert(sizeof(PMidiEvent) <= size_t(kDeviceEventBlockSize), "event block too small");
static_assert(sizeof(PMidiString) <= size_t(kDeviceEventBlockSize), "event block too small");
static_assert(sizeof(PSysexEvent) <= size_t(kDeviceEventBlockSize), "event block too small");
static_assert(sizeof(PCrescendo) <= size_t(kDeviceEventBlockSize), "event block too small");

// PEvent: time-stamped device event. PEventQueue: events kept sorted by time.
// PEventQueueLocked: a queue whose clear does not run twice at once.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Uid.h"

class PEvent;

// The event's second table: COM entries forwarding to the event, then the event queries.
class PEventInterface : public FUnknown {
 public:
  explicit PEventInterface(PEvent& event) : event_(event) {}
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  virtual void* FW_COMCALL getContextInterface();
  virtual PEventInterface* FW_COMCALL getNextEvent(CmObject* event);
  virtual double FW_COMCALL getTime();
  virtual double FW_COMCALL getLength();
  virtual double FW_COMCALL getEnd();
  virtual double FW_COMCALL getOffset();
  virtual int32_t FW_COMCALL getZero() { return 0; }

 private:
  friend class PEvent;  // the table lives inside its event
  ~PEventInterface() = default;

  PEvent& event_;
};

extern const FUID kPEventInterfaceId;
extern const FUID kPEventContextInterfaceId;

class PEvent : public CmIDLink {
  CM_CLASS(PEvent, CmIDLink)
 public:
  // Flag bits the base knows of.
  static constexpr uint16_t kMidiFlag = 0x0004;
  static constexpr uint16_t kReceivedFlag = 0x0080;
  static constexpr uint16_t kSentFlag = 0x0800;

  PEvent() : interface_(*this) {}
  PEvent(const PEvent& other);
  PEvent& operator=(const PEvent&) = delete;
  ~PEvent() override;
  CmObject* clone() const override { return new PEvent(*this); }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  virtual void setTime(double time) { time_ = time; }
  virtual double getTime() const { return time_; }
  virtual void setLength(double length) { length_ = length; }
  virtual double getLength() const { return length_; }
  virtual void setEnd(double end);
  virtual double getEnd() const { return getTime() + getLength(); }
  virtual void setOffset(double offset) { offset_ = offset; }
  virtual double getOffset() const { return offset_; }
  virtual void moveStart(double delta);
  virtual void trimEnd(double delta);

  uint16_t getFlags() const { return flags_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  void clearSentFlag() { flags_ = uint16_t(flags_ & ~kSentFlag); }
  uint32_t getUserWord1() const { return user1_; }
  uint32_t getUserWord2() const { return user2_; }
  void setUserWords(uint32_t word1, uint32_t word2) { user1_ = word1, user2_ = word2; }
  uint32_t getScratch() const { return scratch_; }
  void setScratch(uint32_t scratch) { scratch_ = scratch; }
  uint32_t getTag() const { return tag_; }
  void setTag(uint32_t tag) { tag_ = tag; }
  FUnknown* getContext() const { return context_; }
  void setContext(FUnknown* context) { context_ = context; }  // not counted
  CmObject* getAttached() const { return attached_; }
  void setAttached(CmObject* object);  // counted
  PEventInterface* getEventInterface() { return &interface_; }

 private:
  PEventInterface interface_;
  uint32_t user1_ = 0;
  uint32_t user2_ = 0;
  FUnknown* context_ = nullptr;
  CmObject* attached_ = nullptr;
  uint32_t scratch_ = 0;
  uint32_t tag_ = 0;
  uint16_t flags_ = 0;
  double time_ = -1.0;
  double length_ = 0.0;
  double offset_ = 0.0;
};

// Sorted by ascending time; equal times keep insertion order. Shared mode: the queue holds one
// reference per event. The container operations that would break the order do nothing.
class PEventQueue : public CmIDLinkedList {
  CM_CLASS(PEventQueue, CmIDLinkedList)
 public:
  PEventQueue() { setOwnership(2); }
  CmObject* clone() const override { return new PEventQueue(*this); }

  bool add(CmObject*) override { return false; }
  bool remove(CmObject*) override { return false; }
  CmObject* findEqual(const CmObject*) const override { return nullptr; }
  bool containsEqual(const CmObject*) const override { return false; }

  // Walks from the tail: in-order arrival costs one comparison.
  bool insertByTime(PEvent* event);
  // Unlinks the head and hands the queue's reference to the caller; null when empty.
  PEvent* takeHead() { return static_cast<PEvent*>(removeFirst()); }
  // Unlinks the event and releases the queue's reference; false when it is not here.
  bool removeEvent(PEvent* event);
  PEvent* getFirst() const { return static_cast<PEvent*>(getHead()); }
};

class PEventQueueLocked : public PEventQueue {
  CM_CLASS(PEventQueueLocked, PEventQueue)
 public:
  PEventQueueLocked() = default;
  CmObject* clone() const override { return new PEventQueueLocked(*this); }
  // A clear that finds another one running only records clear-pending.
  void removeAll() override;

  void enter();  // usage counter + 1
  void leave();  // usage counter - 1
  bool isClearPending() const { return clearPending_; }

 private:
  volatile int32_t usage_ = 0;
  bool clearPending_ = false;
};

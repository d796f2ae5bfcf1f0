// FMessenger: the process's messenger. Any thread posts; dispatch delivers on the main thread
// in the order of posting. Also named targets and numbered receiver channels.
// FReceiver: a channel member with an id from the receivers' id set. FPostedMessage: one queued
// message. FMessengerInterface: the messenger for components.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Thread.h"
#include "framework/io/Message.h"

class FMessengerInterface : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL post(FUnknown* target, FMessageInterface* message) = 0;
  virtual FResult FW_COMCALL removeMessages(FUnknown* target, FMessageInterface* filter) = 0;
  virtual bool FW_COMCALL hasPendingMessages(FUnknown* target) = 0;

 protected:
  ~FMessengerInterface() = default;
};

class FReceiver : public CmObject {
  CM_CLASS(FReceiver, CmObject)
 public:
  static constexpr int32_t kFirstId = 1000;
  static constexpr int32_t kIdGrowth = 128;

  FReceiver() : FReceiver(0) {}
  explicit FReceiver(int32_t value);  // takes the lowest free id
  FReceiver(const FReceiver& other);     // same id and value
  ~FReceiver() override;                 // returns the id
  CmObject* clone() const override { return new FReceiver(*this); }
  int compare(const CmObject* other) const override;  // by id

  int32_t getId() const { return id_; }
  int32_t getValue() const { return value_; }
  void setValue(int32_t value) { value_ = value; }

 private:
  int32_t id_ = 0;
  int32_t value_ = 0;
};

class FPostedMessage : public CmObject {
  CM_CLASS_NAME(FPostedMessage, CmObject)
 public:
  FPostedMessage(FMessage* message, FUnknown* target) : message_(message), target_(target) {}
  ~FPostedMessage() override;  // releases the message

  // To the target's sink interface, else its notify; -1 when it has neither.
  int32_t deliver();
  FMessage* getMessage() const { return message_; }
  FUnknown* getTarget() const { return target_; }

  FPostedMessage* next = nullptr;

 private:
  FMessage* message_;  // the poster's reference
  FUnknown* target_;   // no reference
};

class FMessenger : public CmObject, public FMessengerInterface, public FThreadMessages {
  CM_CLASS(FMessenger, CmObject)
 public:
  FMessenger();
  ~FMessenger() override;  // pending messages are released undelivered

  // The program's messenger, built on first use; null after clearInstance.
  static FMessenger* instance();
  static void clearInstance();
  // Registers the message and messenger interface ids with the host class registry.
  static void registerHostClasses();

  // Sends a name and message to the network messenger's peers; nothing is installed until the
  // network layer installs itself.
  using Forwarder = void (*)(const char* name, FMessage* message);
  static void setForwarder(Forwarder forwarder);

  // The program's messenger ignores counting; one made by name is counted like any object.
  int addRef() override { return isProgramMessenger() ? 1 : CmObject::addRef(); }
  int release() override { return isProgramMessenger() ? 1 : CmObject::release(); }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }

  // Takes over the caller's reference in every case.
  void postMessage(FUnknown* target, FMessage* message, bool dropDuplicate = false);
  // Filter: only messages of that name.
  void removeMessages(FUnknown* target, FMessage* filter = nullptr);
  void dispatch();
  // The thread that made the messenger or last dispatched: the main thread.
  bool isMainThread() const { return mainThread_.load() == std::this_thread::get_id(); }
  void skipNextDispatch() { skipOnce_ = true; }
  bool setSuspended(bool suspended);
  bool isSuspended() const { return suspended_; }

  bool registerTarget(const char* name, CmObject* target);
  bool unregisterTarget(const char* name);
  void postToTarget(const char* name, FMessage* message, bool forward = false);
  int sendToTarget(const char* name, FMessage& message, bool forward = false);

  int newChannel();  // its 1-based number
  bool deleteChannel(int number);
  bool addToChannel(int number, CmObject* receiver);
  bool removeFromChannel(int number, CmObject* receiver);
  int getChannelCount();
  bool postToChannel(int number, FMessage* message);  // releases the message
  bool broadcast(int number, FMessage& message);

  // FMessengerInterface.
  FResult FW_COMCALL post(FUnknown* target, FMessageInterface* message) override;
  FResult FW_COMCALL removeMessages(FUnknown* target, FMessageInterface* filter) override;
  // Null target: whether the input queue holds anything.
  bool FW_COMCALL hasPendingMessages(FUnknown* target) override;

  // FThreadMessages.
  void sendNow(CmObject* client, const char* name, int64_t id) override;
  void post(CmObject* client, const char* name, int64_t id) override;

 private:
  struct Queue {
    FPostedMessage* head = nullptr;
    FPostedMessage* tail = nullptr;
    int32_t count = 0;
    void append(FPostedMessage* posted);
    FPostedMessage* take();
    // Unlinks the target's messages (of the filter's name when given) into out.
    void extract(FUnknown* target, FMessage* filter, Queue& out);
    bool holds(FUnknown* target) const;
    void releaseAll();
  };
  std::vector<CmObject*>* channel(int number);  // under the channel lock; null when none
  bool isProgramMessenger() const;

  FLock inputLock_;
  FLock deliveryLock_;
  FLock channelLock_;
  Queue input_;
  Queue delivery_;
  std::atomic<int32_t> inputCount_{0};  // read without the lock by dispatch
  std::atomic<std::thread::id> mainThread_{std::this_thread::get_id()};
  bool skipOnce_ = false;
  bool suspended_ = false;
  bool programMessenger_ = false;
  std::map<std::string, CmObject*> targets_;
  std::vector<std::vector<CmObject*>>* channels_ = nullptr;
};

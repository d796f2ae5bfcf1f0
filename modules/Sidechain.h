// SidechainSlot, Sidechain: six process-wide side-chain channels and the module that
// sends a signal into one of them or receives it back elsewhere in any graph.
#pragma once

#include "engine/kernel/Module.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class EnumParam;

// One channel: a left and a right ring of kCapacity samples sharing one write position,
// read position and fill, plus the module holding each role (compared by identity only).
//
// Slots are shared by every engine in the process, and hosts may run two engines on two
// threads at once, so every operation takes the slot's spin flag. Operations meant for the
// audio thread only try it and drop their work when another thread holds it (a dropped
// block is lost, a dropped read delivers nothing, a dropped role change is retried by the
// caller). The release calls wait for the flag and are for teardown off the audio thread.
class SidechainSlot {
 public:
  static constexpr int kSlotCount = 6;
  static constexpr uint32_t kCapacity = 20000;

  // The slot of channel 0..5 ("A".."F"), or null for any other index. The table is made
  // on first use and lives to the end of the process.
  static SidechainSlot* at(int channel) noexcept;
  // Makes the table (the first Sidechain calls it; later calls do nothing).
  static void createSlots();
  // Clears the rings and counters of all six slots; the roles stay. Never waits: a slot
  // in use clears at its next operation.
  static void resetAllSlots() noexcept;

  SidechainSlot();
  SidechainSlot(const SidechainSlot&) = delete;
  SidechainSlot& operator=(const SidechainSlot&) = delete;

  // With a sender present and a module given: nothing. Otherwise the sender becomes the
  // argument (null releases) and the channel is cleared. False only when contended.
  bool setSender(const ADspModule* module) noexcept;
  // Takes the receiver role when it is free. False when held by another or contended.
  bool takeReceiver(const ADspModule* module) noexcept;
  // Gives up a role when `module` holds it (the sender release clears the channel).
  // tryRelease* never wait and answer false when contended; release* wait.
  bool tryReleaseSender(const ADspModule* module) noexcept;
  bool tryReleaseReceiver(const ADspModule* module) noexcept;
  void releaseSender(const ADspModule* module) noexcept;
  void releaseReceiver(const ADspModule* module) noexcept;

  const ADspModule* sender() const noexcept { return sender_.load(std::memory_order_acquire); }
  const ADspModule* receiver() const noexcept { return receiver_.load(std::memory_order_acquire); }
  bool isComplete() const noexcept { return sender() && receiver(); }

  // Appends frames; beyond the capacity the oldest samples are dropped. A mono write
  // fills only the left ring. False when the block was dropped on contention.
  bool write(const float* block, int frames) noexcept;
  bool writeStereo(const float* left, const float* right, int frames) noexcept;
  bool writeSilence(int frames) noexcept;
  // Takes the oldest `frames` samples; false (nothing read) when fewer are held or on
  // contention. A mono read takes only the left ring.
  bool read(float* block, int frames) noexcept;
  bool readStereo(float* left, float* right, int frames) noexcept;

  // Samples written and not yet read (0 while contended).
  int32_t fill() const noexcept;

 private:
  bool tryLock() const noexcept;
  void lock() const noexcept;
  void unlock() const noexcept;
  // Under the flag: runs a clear that resetAllSlots could not run itself.
  void applyPendingClear() noexcept;
  void clearLocked() noexcept;
  // A null left writes zeros; writeRight writes the right ring (zeros for a null right).
  void writeLocked(const float* left, const float* right, bool writeRight, int frames) noexcept;
  bool readLocked(float* left, float* right, int frames) noexcept;

  mutable std::atomic<bool> busy_{false};
  std::atomic<bool> clearRequested_{false};
  std::atomic<const ADspModule*> sender_{nullptr};
  std::atomic<const ADspModule*> receiver_{nullptr};
  std::unique_ptr<float[]> left_;
  std::unique_ptr<float[]> right_;
  uint32_t writePos_ = 0;
  uint32_t readPos_ = 0;
  int32_t fill_ = 0;
};

// "Sidechain": in SEND mode writes "In" into its channel and passes it on "Bypass"; in
// RECEIVE mode offers the channel's data on "Chain" and its own input on "Signal". A
// module whose channel lacks a sender or a receiver passes its input on "Bypass".
class Sidechain : public ADspModule {
 public:
  static constexpr int kMonoTypeId = 147;
  static constexpr int kStereoTypeId = 148;

  Sidechain(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~Sidechain() override;

  // Role registration: moves the role when "Mode" or "Channel" changed, takes a pending one.
  void tick(int frames) override;
  // Clears every channel of the process.
  void reset() override;

  static void createSlots() { SidechainSlot::createSlots(); }
  static void resetAllSlots() noexcept { SidechainSlot::resetAllSlots(); }

  bool isStereo() const { return stereo_; }
  bool isReceiver() const { return receiver_; }
  int getChannel() const { return channel_; }
  bool isPending() const { return pending_; }
  // True while this module holds its role in its channel.
  bool holdsRole() const;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // Gives up the role in the current channel; false when the slot was contended.
  bool giveUpRole(bool wait) noexcept;

  bool stereo_;
  bool receiver_ = false;
  OutputPinM* chainM_ = nullptr;
  OutputPinM* signalM_ = nullptr;
  OutputPinM* bypassM_ = nullptr;
  OutputPinS* chainS_ = nullptr;
  OutputPinS* signalS_ = nullptr;
  OutputPinS* bypassS_ = nullptr;
  EnumParam* mode_;
  EnumParam* channelParam_;
  int channel_ = -1;
  bool pending_ = false;
  alignas(64) float chainLeft_[128];
  alignas(64) float chainRight_[128];
};

// SondrelMidiIn: carries MIDI from the computer's MIDI ports to the plug-in. Device threads
// hand events over through a ring without a lock on the reading side; once per audio block the
// processing thread drains them, in time order, into the plug-in's event list.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/devices/MidiInterface.h"

struct KzoEventList;

class SondrelMidiIn : public CmObject, public PMidiReceiver {
 public:
  // Events the ring holds between two blocks; more are refused until a block drains.
  static constexpr uint32_t kRingCapacity = 16384;
  static constexpr const char* kPortName = "SondrelMidiIn";
  static constexpr const char* kSettingsGroup = "SondrelMidi";
  static constexpr const char* kSettingsKey = "MIDI Port";

  SondrelMidiIn();
  // The port is released by disconnect, which the application calls first.
  ~SondrelMidiIn() override;
  SondrelMidiIn(const SondrelMidiIn&) = delete;
  SondrelMidiIn& operator=(const SondrelMidiIn&) = delete;

  // Creates the MIDI devices, activates the studio and connects the input to the port named in
  // the settings. False when no port of that name was found (or none was named).
  bool connect();
  // Stores the connected port's name, disconnects and releases the input port, deactivates the
  // studio.
  void disconnect();
  // The port's receiver call, on a MIDI device thread: short messages are copied into the
  // ring; system-exclusive and status-less events are dropped.
  void receive(void* context, PEvent* event) override;
  // Processing thread: writes at most maximum events, in time order, into the list's prepared
  // events and sets its count; events past the maximum wait for the next block. Neither locks,
  // waits, allocates nor frees.
  int32_t drainEvents(KzoEventList* list, int32_t maximum);
  // Forgets every held note (while audio starts or stops).
  void clearNotes();
  // Sends "Reset MIDI" to the input port.
  void resetMidi();

  // Lent; null after disconnect.
  PMidiInput* getInputPort() const { return port_; }
  // Events refused because the ring was full.
  uint32_t getDroppedCount() const { return dropped_.load(std::memory_order_relaxed); }
  // Events waiting in the ring and in the drain's carry-over (a hint from another thread).
  uint32_t getPendingCount() const;
  int32_t getHeldCount(int32_t channel, int32_t key) const;

 private:
  struct Slot {
    double time;
    uint8_t bytes[3];
  };
  bool takeFromRing();
  bool writeEvent(KzoEventList* list, int32_t& written, uint8_t status, uint8_t data1,
                  uint8_t data2);

  PMidiInput* port_ = nullptr;  // owned until disconnect
  FLock producerLock_;          // orders several device threads; never taken by the drain
  Slot* ring_ = nullptr;        // kRingCapacity slots
  std::atomic<uint32_t> ringHead_{0};  // next slot the drain reads
  std::atomic<uint32_t> ringTail_{0};  // next slot a producer writes
  Slot* carry_ = nullptr;              // drain's own time-ordered list, kRingCapacity slots
  uint32_t carryCount_ = 0;
  std::atomic<uint32_t> dropped_{0};
  std::atomic<uint32_t> carryHint_{0};
  int32_t held_[16][128] = {};
};

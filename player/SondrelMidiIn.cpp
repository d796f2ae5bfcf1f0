/*
 * Moves short MIDI messages from device threads to the audio block in two stages. receive filters
 * an event, packs it into a slot and appends it to the ring under the producers' lock.
 * drainEvents, on the processing thread, first lets takeFromRing sort the ring's content into the
 * carry-over and then writes from its front into the plug-in's list. The ring counters are the
 * only state both sides touch to pass events; the carry-over and the held-note counts belong to
 * the drain, so clearNotes must not run beside it.
 */
#include "player/SondrelMidiIn.h"

#include <cstdio>
#include <cstring>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "plugin/KzoContract.h"

namespace sondrel_midi_in {
// Head and tail count upward without being reduced, and the mask turns them into a slot: 16385 &
// 16383 is 1. Because the capacity is a power of two, slots also stay in sequence when a counter
// wraps past 32 bits.
constexpr uint32_t kRingMask = SondrelMidiIn::kRingCapacity - 1;
static_assert((SondrelMidiIn::kRingCapacity & kRingMask) == 0, "the ring's size is a power of two");

// Short messages only: a status byte first, no system-exclusive start or end.
bool isForwarded(uint8_t status) { return status >= 0x80 && status != 0xF0 && status != 0xF7; }
}  // namespace sondrel_midi_in


SondrelMidiIn::SondrelMidiIn()
    : producerLock_("SondrelMidiIn"),
      ring_(new Slot[kRingCapacity]),
      carry_(new Slot[kRingCapacity]) {
  port_ = new PMidiInput(this, kPortName, nullptr, this, nullptr);
  // The player makes the MIDI devices itself, in connect, instead of at framework start.
  setAutomaticMidiDeviceCreation(false);
}

SondrelMidiIn::~SondrelMidiIn() {
  // After disconnect the port is null and only the arrays are left to free. Otherwise the port
  // must go before the ring, since receive writes into it.
  if (port_) {
    port_->disconnectAll();
    port_->release();
  }
  delete[] ring_;
  delete[] carry_;
}

bool SondrelMidiIn::connect() {
  createMidiDevices();
  if (PStudio* studio = PStudio::instance()) studio->activate();
  FDefaults* group = FDefaultPool::global().getGroup(kSettingsGroup, 0, false);
  // The group is not created here, so a first run without settings yields no name and returns
  // false. The devices and the studio are active by then all the same.
  const char* wanted = group ? group->getString(kSettingsKey) : nullptr;
  if (!wanted || !port_) return false;
  PPortFilter filter(PPortFilter::kOutputKind, "midi");
  filter.visibility = PPortFilter::kAnyVisibility;
  CmArray found;
  if (!PPortRegistry::instance().queryPorts(filter, found)) return false;
  for (int32_t i = 0, n = found.getCount(); i < n; ++i) {
    auto* candidate = static_cast<PPort*>(found.at(i));
    if (candidate && candidate->getName().getText().compare(wanted) == 0)
      return port_->connect(candidate);
  }
  return false;
}

void SondrelMidiIn::disconnect() {
  if (port_) {
    // The name has to be read before disconnectAll. With several connections the last one's name
    // is stored, with none an empty text.
    CmString name;
    for (int32_t i = 0, n = port_->countConnections(); i < n; ++i)
      if (PPort* peer = port_->getConnection(i)) name.getText() = peer->getName().getText();
    if (FDefaults* group = FDefaultPool::global().getGroup(kSettingsGroup, 0, true))
      group->setString(kSettingsKey, name.text() ? name.text() : "");
    port_->disconnectAll();
    port_->release();
    port_ = nullptr;
  }
  if (PStudio* studio = PStudio::instance()) studio->deactivate();
}

void SondrelMidiIn::receive(void*, PEvent* event) {
  if (!event || !(event->getFlags() & PEvent::kMidiFlag)) return;
  auto* midi = dynamic_cast<PMidiEvent*>(event);
  if (!midi || dynamic_cast<PSysexEvent*>(midi)) return;
  const uint8_t status = midi->getStatusByte();
  if (!sondrel_midi_in::isForwarded(status)) return;
  Slot slot;
  slot.time = midi->getTime();
  slot.bytes[0] = status;
  // Masking to 7 bits keeps the key within 0 to 127, which drainEvents relies on when it indexes
  // held_.
  slot.bytes[1] = uint8_t(midi->getData1() & 0x7F);
  slot.bytes[2] = uint8_t(midi->getData2() & 0x7F);
  FLockHold hold(producerLock_);
  const uint32_t tail = ringTail_.load(std::memory_order_relaxed);
  // Unsigned subtraction gives the fill level even after a wrap. The acquire pairs with the
  // drain's release, so a slot is reused only after it has been copied out.
  if (tail - ringHead_.load(std::memory_order_acquire) >= kRingCapacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[tail & sondrel_midi_in::kRingMask] = slot;
  // The slot is written first and published by this release store; the other order would let the
  // drain read a half-filled slot.
  ringTail_.store(tail + 1, std::memory_order_release);
}

// Moves what the ring holds into the carry-over, each by time from the back: equal times keep
// their arrival order and in-order arrival costs one comparison.
bool SondrelMidiIn::takeFromRing() {
  const uint32_t head = ringHead_.load(std::memory_order_relaxed);
  const uint32_t tail = ringTail_.load(std::memory_order_acquire);
  uint32_t n = tail - head;
  // What does not fit into the carry-over stays in the ring for a later block.
  if (n > kRingCapacity - carryCount_) n = kRingCapacity - carryCount_;
  for (uint32_t i = 0; i < n; ++i) {
    const Slot slot = ring_[(head + i) & sondrel_midi_in::kRingMask];
    uint32_t at = carryCount_;
    while (at > 0 && carry_[at - 1].time > slot.time) --at;
    // With times 1, 3, 3 waiting, a new 2 lands at index 1 and two slots move up, while a new 3
    // goes to the end.
    if (at < carryCount_) std::memmove(&carry_[at + 1], &carry_[at], (carryCount_ - at) * sizeof(Slot));
    carry_[at] = slot;
    ++carryCount_;
  }
  // The head moves only after all copies are done, since this hands the slots back to the
  // producers.
  ringHead_.store(head + n, std::memory_order_release);
  return carryCount_ > 0;
}

bool SondrelMidiIn::writeEvent(KzoEventList* list, int32_t& written, uint8_t status,
                               uint8_t data1, uint8_t data2) {
  KzoMidiEvent* event = list->events[written];
  if (!event) return false;
  event->eventKind = kzo::kMidiEventKind;
  event->eventSize = kzo::kMidiEventSize;
  // Each event is placed at the start of the block; its time serves only for ordering.
  event->frameOffset = 0;
  event->midiBytes[0] = status;
  event->midiBytes[1] = data1;
  event->midiBytes[2] = data2;
  event->midiBytes[3] = 0;
  ++written;
  return true;
}

int32_t SondrelMidiIn::drainEvents(KzoEventList* list, int32_t maximum) {
  if (!list) return 0;
  int32_t written = 0;
  if (maximum <= 0 || !takeFromRing()) {
    list->eventCount = 0;
    carryHint_.store(carryCount_, std::memory_order_relaxed);
    return 0;
  }
  uint32_t used = 0;
  for (; used < carryCount_ && written < maximum; ++used) {
    const uint8_t* bytes = carry_[used].bytes;
    // Channel messages lose their channel, so 0x93 compares as 0x90; system messages keep the
    // whole byte.
    const uint8_t status = bytes[0] >= 0xF0 ? bytes[0] : uint8_t(bytes[0] & 0xF0);
    int32_t& held = held_[bytes[0] & 0x0F][bytes[1]];
    // Say key 60 is held and one entry is left. The note-off takes that entry, held becomes 0 and
    // the loop stops without counting the note-on as used. The next block finds held at 0 and
    // writes the note-on alone.
    if (status == 0x90 && bytes[2] > 0 && held > 0) {
      // A repeated note-on: its note-off first; the note-on waits when the block is full.
      if (!writeEvent(list, written, uint8_t(0x80 | (bytes[0] & 0x0F)), bytes[1], 0)) break;
      held = 0;
      if (written >= maximum) break;
    }
    if (status == 0x90 && bytes[2] > 0)
      ++held;
    else if (status == 0x90 || status == 0x80)
      held = 0;  // a velocity-0 note-on is a note-off
    if (!writeEvent(list, written, bytes[0], bytes[1], bytes[2])) break;
  }
  carryCount_ -= used;
  if (carryCount_ > 0) std::memmove(&carry_[0], &carry_[used], carryCount_ * sizeof(Slot));
  // carryCount_ is the drain's own plain variable; this atomic copy is what getPendingCount reads
  // from other threads.
  carryHint_.store(carryCount_, std::memory_order_relaxed);
  list->eventCount = written;
  return written;
}

// Only the counts are reset: no note-offs are written, and events still waiting in the ring or the
// carry-over stay.
void SondrelMidiIn::clearNotes() { std::memset(held_, 0, sizeof held_); }

void SondrelMidiIn::resetMidi() {
  if (!port_) return;
  FMessage message("Reset MIDI");
  port_->notify(message);
}

uint32_t SondrelMidiIn::getPendingCount() const {
  return ringTail_.load(std::memory_order_acquire) - ringHead_.load(std::memory_order_acquire) +
         carryHint_.load(std::memory_order_relaxed);
}

int32_t SondrelMidiIn::getHeldCount(int32_t channel, int32_t key) const {
  return channel >= 0 && channel < 16 && key >= 0 && key < 128 ? held_[channel][key] : 0;
}

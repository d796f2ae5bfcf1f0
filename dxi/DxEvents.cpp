/*
 * Turns host records into MIDI events and holds them until the audio block in which they are due.
 * Events wait in the pending queue under absolute times; collectDue() moves the due ones to the
 * block queue, blockEvents() sorts these and returns them as one list, and dropDelivered() removes
 * them once the clock has moved on. Events of Reset origin go into the block queue directly. Nodes
 * are recycled through a free list, so memory is taken only when more events are queued than
 * before.
 */
#include "dxi/DxEvents.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// list_ is an array of intptr_t whose event pointers start at index 2, so the header must fill
// exactly two elements.
static_assert(offsetof(KzoEventList, events) == 2 * sizeof(intptr_t), "event list header");

KzoMidiEvent dxMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
  KzoMidiEvent e;
  std::memset(&e, 0, sizeof(e));
  e.eventKind = kzo::kMidiEventKind;
  e.eventSize = kzo::kMidiEventSize;
  e.midiBytes[0] = status;
  e.midiBytes[1] = data1;
  e.midiBytes[2] = data2;
  return e;
}

bool dxConvertSequenced(const DxHostSequencedEvent& record, KzoMidiEvent& out) {
  uint8_t status = 0, data1 = 0, data2 = 0;
  switch (record.kind) {
    case dxhost::Note: status = 0x90, data1 = record.data[0], data2 = record.data[1]; break;
    case dxhost::KeyPressure: status = 0xA0, data1 = record.data[0], data2 = record.data[1]; break;
    case dxhost::Controller: status = 0xB0, data1 = record.data[0], data2 = record.data[1]; break;
    case dxhost::Program: status = 0xC0, data1 = record.data[0]; break;
    case dxhost::ChannelPressure: status = 0xD0, data1 = record.data[1]; break;
    case dxhost::PitchBend: {
      int16_t bend;
      std::memcpy(&bend, record.data, sizeof(bend));
      // Moves -8192..8191 to MIDI's 0..16383, sent as two 7-bit halves, low one first: a bend of 0
      // becomes 8192, with data1 0 and data2 64.
      const int value = bend + 8192;
      status = 0xE0, data1 = static_cast<uint8_t>(value & 0x7F), data2 = static_cast<uint8_t>((value >> 7) & 0x7F);
      break;
    }
    case dxhost::Short:
      if (record.data[0] < 0x80) return false;  // running status: nothing to apply it to
      status = record.data[0], data1 = record.data[1], data2 = record.data[2];
      break;
    default: return false;
  }
  // The record's channel counts for short messages too: status 0x93 with channel 5 gives 0x95.
  out = dxMidiEvent(static_cast<uint8_t>((status & 0xF0) | (record.channel & 0x0F)), data1, data2);
  return true;
}

KzoMidiEvent dxConvertLive(const DxHostLiveEvent& record) {
  uint8_t status = record.message[0];
  // Note-on with velocity 0 means note-off: 0x93 becomes 0x83.
  if ((status & 0xF0) == 0x90 && record.message[2] == 0) status = static_cast<uint8_t>(0x80 | (status & 0x0F));
  return dxMidiEvent(status, record.message[1], record.message[2]);
}

namespace {

bool isNoteOff(const KzoMidiEvent& e) {
  const int status = e.midiBytes[0] & 0xF0;
  return status == 0x80 || (status == 0x90 && e.midiBytes[2] == 0);
}

uint8_t clampMidi(int value) { return static_cast<uint8_t>(std::min(127, std::max(0, value))); }

const DxChannelSettings& settingsOf(const DxQueuedEvent& node, const DxChannelSettings* settings,
                                    const DxChannelSettings& fallback) {
  // The range test also keeps the index inside the array of 16 settings.
  return node.origin == dxevent::Sequenced && node.source >= 0 && node.source < 16 ? settings[node.source] : fallback;
}

// Key and velocity offsets on notes, then the forced channel.
void applySettings(KzoMidiEvent& e, const DxChannelSettings& s) {
  const int status = e.midiBytes[0] & 0xF0;
  if (status == 0x80 || status == 0x90) {
    // Note-ons and note-offs get the same key offset, so they still match. Key 120 with offsets 5
    // and 4 stops at 127.
    e.midiBytes[1] = clampMidi(e.midiBytes[1] + s.keyOffsetA + s.keyOffsetB);
    e.midiBytes[2] = clampMidi(e.midiBytes[2] + s.velocityOffsetA + s.velocityOffsetB);
  }
  // 255 leaves the event on its own channel.
  if (s.forcedChannel != 255) e.midiBytes[0] = static_cast<uint8_t>((e.midiBytes[0] & 0xF0) | (s.forcedChannel & 0x0F));
}

}  // namespace

DxEventQueues::~DxEventQueues() {
  clear();
  while (free_) {
    DxQueuedEvent* next = free_->next;
    delete free_;
    free_ = next;
  }
}

// A new node is made only when no recycled one is left, and the pointer list grows first, so
// blockEvents() has a slot for each node: with 64 slots, node 65 doubles them to 128. The old list
// is not copied, as blockEvents() writes it anew. Null means that memory ran out.
DxQueuedEvent* DxEventQueues::take(const KzoMidiEvent& event, int64_t time, int32_t origin, intptr_t source) {
  DxQueuedEvent* node = free_;
  if (node) {
    free_ = node->next;
  } else {
    // Every node can be in the block list at once: the plug-in's list grows with them.
    if (nodes_ + 1 > capacity_) {
      const int capacity = std::max(64, capacity_ * 2);
      std::unique_ptr<intptr_t[]> list(new (std::nothrow) intptr_t[2 + static_cast<size_t>(capacity)]);
      if (!list) return nullptr;
      list_ = std::move(list);
      capacity_ = capacity;
    }
    node = new (std::nothrow) DxQueuedEvent;
    if (!node) return nullptr;
    ++nodes_;
  }
  node->event = event;
  node->time = time;
  node->origin = origin;
  node->source = source;
  node->next = nullptr;
  return node;
}

void DxEventQueues::append(List& list, DxQueuedEvent* node) {
  node->next = nullptr;
  if (list.tail)
    list.tail->next = node;
  else
    list.head = node;
  list.tail = node;
}

void DxEventQueues::release(DxQueuedEvent* node) {
  node->next = free_;
  free_ = node;
}

int DxEventQueues::count(const List& list) {
  int n = 0;
  for (const DxQueuedEvent* e = list.head; e; e = e->next) ++n;
  return n;
}

bool DxEventQueues::addPending(const KzoMidiEvent& event, int64_t time, int32_t origin, intptr_t source) {
  DxQueuedEvent* node = take(event, time, origin, source);
  if (!node) return false;
  append(pending_, node);
  return true;
}

// The Reset origin makes keepResetsAt() keep the event; channel settings are not applied to it.
bool DxEventQueues::addToBlock(const KzoMidiEvent& event, int64_t time) {
  DxQueuedEvent* node = take(event, time, dxevent::Reset, 0);
  if (!node) return false;
  append(block_, node);
  return true;
}

// All notes off goes to all 16 channels first; then each channel gets controllers reset, sustain
// pedal up, pressure 0 and pitch bend centred (64 * 128 = 8192). These 16 + 64 = 80 events share
// one time, and the stable sort keeps their order.
void DxEventQueues::addResetBurst(int64_t clock) {
  for (uint8_t channel = 0; channel < 16; ++channel) addToBlock(dxMidiEvent(0xB0 | channel, 123, 0), clock);
  for (uint8_t channel = 0; channel < 16; ++channel) {
    addToBlock(dxMidiEvent(0xB0 | channel, 121, 0), clock);
    addToBlock(dxMidiEvent(0xB0 | channel, 64, 0), clock);
    addToBlock(dxMidiEvent(0xD0 | channel, 0, 127), clock);
    addToBlock(dxMidiEvent(0xE0 | channel, 0, 64), clock);
  }
}

void DxEventQueues::clearList(List& list) {
  while (DxQueuedEvent* node = list.head) {
    list.head = node->next;
    release(node);
  }
  list.tail = nullptr;
}

void DxEventQueues::clear() {
  clearList(pending_);
  clearList(block_);
}

// Empties the pending queue. With on 60, off 60 and off 64 waiting, the first two cancel out and
// only off 64 enters the block, at clock.
void DxEventQueues::endHeldNotes(int64_t clock, const DxChannelSettings* settings, const DxChannelSettings& fallback) {
  // Note-ons still pending, by channel and key: a note-off after one of them ends a note
  // that never sounded. The host gives each note-on before its note-off.
  uint16_t waiting[16][128] = {};
  while (DxQueuedEvent* node = pending_.head) {
    pending_.head = node->next;
    KzoMidiEvent& e = node->event;
    uint16_t& count = waiting[e.midiBytes[0] & 0x0F][e.midiBytes[1] & 0x7F];
    const bool noteOn = (e.midiBytes[0] & 0xF0) == 0x90 && e.midiBytes[2] != 0;
    if (noteOn && count < UINT16_MAX) ++count;
    // Decided before the count goes down, or the note-off of a note that never sounded would pass
    // as well.
    const bool ends = isNoteOff(e) && count == 0;
    if (isNoteOff(e) && count > 0) --count;
    if (!ends) {
      release(node);
      continue;
    }
    // Must come before origin and source change, since they select the settings.
    applySettings(e, settingsOf(*node, settings, fallback));
    node->time = clock;
    node->origin = dxevent::Reset;
    node->source = 0;
    append(block_, node);
  }
  pending_.tail = nullptr;
}

void DxEventQueues::keepResetsAt(int64_t clock) {
  DxQueuedEvent* node = block_.head;
  block_ = List{};
  while (node) {
    // Read first, because append() and release() overwrite the link.
    DxQueuedEvent* next = node->next;
    if (node->origin == dxevent::Reset) {
      node->time = clock;
      append(block_, node);
    } else {
      release(node);
    }
    node = next;
  }
}

// The pending queue need not be in time order, so all of it is searched. With clock 1000 and 256
// frames, time 1255 is due and 1256 waits. Time 990 is late: only a note-off can still pass, moved
// to 1000, as its loss could leave a note hanging.
void DxEventQueues::collectDue(int64_t clock, int32_t frames, const DxChannelSettings* settings,
                               const DxChannelSettings& fallback) {
  const int64_t end = clock + frames;
  DxQueuedEvent* previous = nullptr;
  DxQueuedEvent* node = pending_.head;
  while (node) {
    DxQueuedEvent* next = node->next;
    if (node->time >= end) {
      previous = node;
      node = next;
      continue;
    }
    // Out of the pending queue: due now, or late.
    if (previous)
      previous->next = next;
    else
      pending_.head = next;
    if (pending_.tail == node) pending_.tail = previous;

    const bool late = node->time < clock;
    const DxChannelSettings& s = settingsOf(*node, settings, fallback);
    bool pass = !late || isNoteOff(node->event);
    // Once a mute flag is set, an event passes only if flag 8 is among them and its origin lacks
    // the bit of value 2.
    if (s.muteFlags != 0 && !((node->origin & 2) == 0 && (s.muteFlags & 8))) pass = false;
    if (!pass) {
      release(node);
      node = next;
      continue;
    }
    if (late) node->time = clock;
    applySettings(node->event, s);
    append(block_, node);
    node = next;
  }
}

void DxEventQueues::sortByTime(List& list) {
  bool ordered = true;
  for (const DxQueuedEvent* e = list.head; e && e->next && ordered; e = e->next) ordered = e->time <= e->next->time;
  if (ordered) return;
  // Bottom-up merge sort of the links: stable, no allocation, no recursion.
  DxQueuedEvent* head = list.head;
  // Merges neighbouring runs of width nodes and doubles the width until one merge covers the list.
  // Times 5, 3, 4 become 3, 5, 4 at width 1 and 3, 4, 5 at width 2.
  for (size_t width = 1;; width *= 2) {
    DxQueuedEvent* rest = head;
    DxQueuedEvent** tail = &head;
    int merges = 0;
    while (rest) {
      ++merges;
      DxQueuedEvent* a = rest;
      DxQueuedEvent* b = rest;
      size_t aLeft = 0;
      while (b && aLeft < width) b = b->next, ++aLeft;
      size_t bLeft = width;
      while (aLeft > 0 || (bLeft > 0 && b)) {
        DxQueuedEvent* taken;
        // On equal times the earlier run goes first.
        if (aLeft > 0 && (bLeft == 0 || !b || a->time <= b->time)) {
          taken = a, a = a->next, --aLeft;
        } else {
          taken = b, b = b->next, --bLeft;
        }
        *tail = taken;
        tail = &taken->next;
      }
      rest = b;
    }
    *tail = nullptr;
    if (merges <= 1) break;
  }
  list.head = head;
  list.tail = head;
  while (list.tail->next) list.tail = list.tail->next;
}

// Null when the block is empty. Offsets count from clock: time 1255 at clock 1000 gives 255. The
// list points into the queue's nodes, so it holds only until they are released or take() replaces
// the list.
KzoEventList* DxEventQueues::blockEvents(int64_t clock) {
  if (!block_.head) return nullptr;
  sortByTime(block_);
  auto* list = reinterpret_cast<KzoEventList*>(list_.get());
  KzoMidiEvent** slots = reinterpret_cast<KzoMidiEvent**>(list_.get() + 2);
  int32_t n = 0;
  for (DxQueuedEvent* e = block_.head; e && n < capacity_; e = e->next) {
    e->event.frameOffset = static_cast<int32_t>(e->time - clock);
    slots[n++] = &e->event;
  }
  list->eventCount = n;
  list->reserved = 0;
  return list;
}

// Expects the clock of the following block: at 1256 an event of time 1255 goes, while one of 1256
// stays.
void DxEventQueues::dropDelivered(int64_t clock) {
  DxQueuedEvent* previous = nullptr;
  DxQueuedEvent* node = block_.head;
  while (node) {
    DxQueuedEvent* next = node->next;
    if (node->time < clock) {
      if (previous)
        previous->next = next;
      else
        block_.head = next;
      if (block_.tail == node) block_.tail = previous;
      release(node);
    } else {
      previous = node;
    }
    node = next;
  }
}

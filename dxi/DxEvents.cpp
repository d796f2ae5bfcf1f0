#include "dxi/DxEvents.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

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
  out = dxMidiEvent(static_cast<uint8_t>((status & 0xF0) | (record.channel & 0x0F)), data1, data2);
  return true;
}

KzoMidiEvent dxConvertLive(const DxHostLiveEvent& record) {
  uint8_t status = record.message[0];
  if ((status & 0xF0) == 0x90 && record.message[2] == 0) status = static_cast<uint8_t>(0x80 | (status & 0x0F));
  return dxMidiEvent(status, record.message[1], record.message[2]);
}

namespace {

bool isNoteOff(const KzoMidiEvent& e) {
  const int status = e.midiBytes[0] & 0xF0;
  return status == 0x80 || (status == 0x90 && e.midiBytes[2] == 0);
}

uint8_t clampMidi(int value) { return static_cast<uint8_t>(std::min(127, std::max(0, value))); }

}  // namespace

DxEventQueues::~DxEventQueues() {
  clear();
  while (free_) {
    DxQueuedEvent* next = free_->next;
    delete free_;
    free_ = next;
  }
}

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

bool DxEventQueues::addToBlock(const KzoMidiEvent& event, int64_t time) {
  DxQueuedEvent* node = take(event, time, dxevent::Reset, 0);
  if (!node) return false;
  append(block_, node);
  return true;
}

void DxEventQueues::addResetBurst(int64_t clock) {
  for (uint8_t channel = 0; channel < 16; ++channel) addToBlock(dxMidiEvent(0xB0 | channel, 123, 0), clock);
  for (uint8_t channel = 0; channel < 16; ++channel) {
    addToBlock(dxMidiEvent(0xB0 | channel, 121, 0), clock);
    addToBlock(dxMidiEvent(0xB0 | channel, 64, 0), clock);
    addToBlock(dxMidiEvent(0xD0 | channel, 0, 127), clock);
    addToBlock(dxMidiEvent(0xE0 | channel, 0, 64), clock);
  }
}

void DxEventQueues::clear() {
  for (List* list : {&pending_, &block_}) {
    while (DxQueuedEvent* node = list->head) {
      list->head = node->next;
      release(node);
    }
    list->tail = nullptr;
  }
}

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
    const DxChannelSettings& s =
        node->origin == dxevent::Sequenced && node->source >= 0 && node->source < 16 ? settings[node->source] : fallback;
    bool pass = !late || isNoteOff(node->event);
    if (s.muteFlags != 0 && !((node->origin & 2) == 0 && (s.muteFlags & 8))) pass = false;
    if (!pass) {
      release(node);
      node = next;
      continue;
    }
    if (late) node->time = clock;
    KzoMidiEvent& e = node->event;
    const int status = e.midiBytes[0] & 0xF0;
    if (status == 0x80 || status == 0x90) {
      e.midiBytes[1] = clampMidi(e.midiBytes[1] + s.keyOffsetA + s.keyOffsetB);
      e.midiBytes[2] = clampMidi(e.midiBytes[2] + s.velocityOffsetA + s.velocityOffsetB);
    }
    if (s.forcedChannel != 255) e.midiBytes[0] = static_cast<uint8_t>((e.midiBytes[0] & 0xF0) | (s.forcedChannel & 0x0F));
    append(block_, node);
    node = next;
  }
}

KzoEventList* DxEventQueues::blockEvents(int64_t clock) {
  if (!block_.head) return nullptr;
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

// The instrument's events: DxChannelSettings (per source), DxTransport (the host's
// transport in frames), host record conversion to KzoMidiEvent, and DxEventQueues (the
// pending queue, the block list and the event list handed to the plug-in).
#pragma once

#include "dxi/DxInterfaces.h"
#include "plugin/KzoContract.h"

#include <cstdint>
#include <memory>

struct DxChannelSettings {
  uint8_t forcedChannel;  // 255: keep the event's own
  uint8_t muteFlags;      // 0: pass everything; 8 alone: live events pass
  int8_t velocityOffsetA, velocityOffsetB;
  int8_t keyOffsetA, keyOffsetB;
};
constexpr DxChannelSettings kKeepChannel = {255, 0, 0, 0, 0, 0};

namespace dxevent {
enum Origin : int32_t { Reset = 0, Live = 1, Sequenced = 2 };
}

struct DxQueuedEvent {
  KzoMidiEvent event;
  int64_t time;     // frames on the event clock
  int32_t origin;   // dxevent::Origin
  intptr_t source;  // channel-settings index, or the live sender
  DxQueuedEvent* next;
};

// The host's transport, in frames. The plug-in reads the position once a call, so a call
// never runs past a loop's end: the filter ends it there (framesToJump) and the next call
// starts at the loop's start.
struct DxTransport {
  uint8_t playing = 0;
  int64_t position = 0;
  uint8_t loopPending = 0;
  int64_t loopEnd = 0;
  int64_t loopStart = 0;
  int32_t loopStartTicks = 0;
  // The last frame whose host ticks the host gave (its start, stop or a loop's start).
  int64_t knownFrame = 0;
  int32_t knownTicks = 0;

  // How many of the next frames play on from the position: up to the loop's end when it
  // falls inside them, else all of them.
  int32_t framesToJump(int32_t frames) const {
    if (!playing || !loopPending || position >= loopEnd || loopEnd - position >= frames) return frames;
    return static_cast<int32_t>(loopEnd - position);
  }
  // Back to the loop's start once the position has reached the loop's end; a loop announced
  // behind the position goes on as far past its start as the position is past its end.
  void wrap() {
    if (loopPending && position >= loopEnd) {
      position = loopStart + (position - loopEnd);
      loopPending = 0;
      knownFrame = loopStart;
      knownTicks = loopStartTicks;
    }
  }
  void advance(int32_t frames) {
    if (playing) position += frames;
    wrap();
  }
};

// A MIDI event with the three message bytes.
KzoMidiEvent dxMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
// A sequenced host record as a plug-in event; false for kinds that have none and for a
// short message that does not start with a status byte.
bool dxConvertSequenced(const DxHostSequencedEvent& record, KzoMidiEvent& out);
// A live host record; a note-on with velocity 0 becomes a note-off.
KzoMidiEvent dxConvertLive(const DxHostLiveEvent& record);

class DxEventQueues {
 public:
  DxEventQueues() = default;
  ~DxEventQueues();
  DxEventQueues(const DxEventQueues&) = delete;
  DxEventQueues& operator=(const DxEventQueues&) = delete;

  // Host side: append to the pending queue, or straight to the block list. False when
  // memory failed (the event is dropped).
  bool addPending(const KzoMidiEvent& event, int64_t time, int32_t origin, intptr_t source);
  bool addToBlock(const KzoMidiEvent& event, int64_t time);
  // Stop's reset burst at the given clock: all-notes-off on every channel, then per
  // channel reset-all-controllers, sustain off, channel pressure 0 and centred bend.
  void addResetBurst(int64_t clock);
  // Stop's end of the notes that sound: the pending note-offs whose note-on has already
  // been delivered go to the block list at the clock, with the key offsets and forced
  // channel their note-ons had; everything else pending is dropped.
  void endHeldNotes(int64_t clock, const DxChannelSettings* settings, const DxChannelSettings& fallback);
  // A restart: what stop queued moves to the new clock, everything else goes.
  void keepResetsAt(int64_t clock);
  void clear();
  void clearPending() { clearList(pending_); }
  void clearBlock() { clearList(block_); }

  // Streaming side; nothing here allocates or frees. Moves the pending events due in
  // [clock, clock + frames) to the block list, applying their settings (sixteen records
  // and a default). Events already behind the clock leave the pending queue: note-offs
  // go at the clock, the rest are dropped.
  void collectDue(int64_t clock, int32_t frames, const DxChannelSettings* settings, const DxChannelSettings& fallback);
  // The block list for the plug-in in time order (equal times in the order they came),
  // deltas from the clock; null when empty.
  KzoEventList* blockEvents(int64_t clock);
  // Drops block entries before the clock.
  void dropDelivered(int64_t clock);

  int pendingCount() const { return count(pending_); }
  int blockCount() const { return count(block_); }

 private:
  struct List {
    DxQueuedEvent* head = nullptr;
    DxQueuedEvent* tail = nullptr;
  };
  DxQueuedEvent* take(const KzoMidiEvent& event, int64_t time, int32_t origin, intptr_t source);
  static void append(List& list, DxQueuedEvent* node);
  static void sortByTime(List& list);
  void release(DxQueuedEvent* node);
  void clearList(List& list);
  static int count(const List& list);

  List pending_;
  List block_;
  DxQueuedEvent* free_ = nullptr;  // spare nodes, so the streaming side frees nothing
  int nodes_ = 0;
  // The plug-in's event list: a KzoEventList header and one pointer per node there is.
  std::unique_ptr<intptr_t[]> list_;
  int capacity_ = 0;
};

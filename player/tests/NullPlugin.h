// A do-nothing plug-in for the timing programs: a plug-in record of a number of mono outputs
// whose entries only count what they were handed and touch the last frame of the last output.
#pragma once

#include <cstdint>

#include "player/KzoPlugin.h"
#include "plugin/KzoContract.h"

namespace null_plugin {

// What the plug-in was handed.
struct Received {
  int64_t events = 0;
  int64_t noteOns = 0;          // note-ons of nonzero velocity
  int64_t blocks = 0;
  int32_t lastNoteFrame = -1;  // frame of the last such note-on
  int32_t lastFrames = 0;
};

class NullPlugin {
 public:
  explicit NullPlugin(int32_t outputs) {
    record_.signature = kzo::kMagic;
    record_.dispatchEntry = &dispatch;
    record_.processEntry = &process;
    record_.outputCount = outputs;
    record_.capabilityFlags = kzo::flag::Replacing;
    record_.pluginObject = this;
    plugin_.setRecord(&record_);
    plugin_.setName("Bench");
  }
  ~NullPlugin() { plugin_.setRecord(nullptr); }
  NullPlugin(const NullPlugin&) = delete;
  NullPlugin& operator=(const NullPlugin&) = delete;

  // Lent for the life of this object.
  KzoPlugin& plugin() { return plugin_; }
  Received received;

 private:
  static intptr_t KZO_CALL dispatch(KzoEffectRecord* record, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode != kzo::op::ProcessEvents || !ptr) return 0;
    Received& received = static_cast<NullPlugin*>(record->pluginObject)->received;
    const auto* list = static_cast<const KzoEventList*>(ptr);
    received.events += list->eventCount;
    for (int32_t i = 0; i < list->eventCount; ++i) {
      const KzoMidiEvent* event = list->events[i];
      if ((event->midiBytes[0] & 0xF0) == 0x90 && event->midiBytes[2] > 0) {
        ++received.noteOns;
        received.lastNoteFrame = event->frameOffset;
      }
    }
    return 0;
  }
  static void KZO_CALL process(KzoEffectRecord* record, float**, float** outputs, int32_t frames) {
    Received& received = static_cast<NullPlugin*>(record->pluginObject)->received;
    ++received.blocks;
    received.lastFrames = frames;
    if (frames > 0 && record->outputCount > 0) outputs[record->outputCount - 1][frames - 1] = 0.0f;
  }

  KzoEffectRecord record_{};
  KzoPlugin plugin_;
};

}  // namespace null_plugin

// MIDI dispatch of the root compound. Runs on the audio thread: it allocates nothing,
// working in the root's per-level buffers that addMidiReceiver sizes.
#include "engine/graph/CompoundModule.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Param.h"

namespace {

// Controllers that end every held note of the channel.
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

// Leaves the nesting level however the dispatch ends.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

const std::vector<MidiEvent*>& CompoundModule::getMidiOutEventList() const {
  return const_cast<CompoundModule*>(this)->getRootCompound()->midiOutEvents_;
}

MidiTakers CompoundModule::dispatchMidiEvent(int status, int data1, int data2, int deltaFrames,
                                             int channel) {
  CompoundModule* root = getRootCompound();
  AudioCall call(*root);
  if (!call.entered()) return {};
  MidiDispatchScratch& scratch = root->midiScratch_;
  if (scratch.depth >= MidiDispatchScratch::kMaxDepth) return {};
  MidiDispatchScratch::Level& level = scratch.levels[scratch.depth];
  DepthGuard guard(scratch.depth);

  // Receivers that join or leave while this event travels do not change its walk.
  level.snapshot.assign(root->midiReceivers_.begin(), root->midiReceivers_.end());
  level.taken.clear();

  const auto s = static_cast<uint8_t>(status);
  const auto d1 = static_cast<uint8_t>(data1);
  const auto d2 = static_cast<uint8_t>(data2);
  const auto routing = static_cast<int8_t>(channel);
  const int kind = status & 0xF0;

  switch (kind) {
    case 0xB0: {
      EngineRoot* engine = root->getEngineRoot();
      if (engine && engine->isLearnPending() && engine->getLearnTarget()) {
        ADspParam* target = engine->getLearnTarget();
        engine->cancelMidiLearn();
        target->learnMidiController(data1 & 127);
        root->notify(NotifyCode::MidiLearned);
      }
      if ((d1 & 127) == kAllSoundOff || (d1 & 127) == kAllNotesOff) {
        for (MidiReceiver* receiver : level.snapshot)
          if (receiver->listensOnChannel(routing)) receiver->endAllNotes(s & 0x0F);
      }
      for (MidiReceiver* receiver : level.snapshot) {
        if (!receiver->acceptsControllers() || !receiver->listensOnChannel(routing)) continue;
        receiver->receiveMidi(s, d1, d2, deltaFrames, false);
        level.taken.push_back(receiver);
      }
      if (engine) {
        // Walked by index: a value change may make an observer learn or forget, and
        // a copy would allocate.
        const std::vector<ADspParam*>& learned = engine->getLearnedParams();
        for (size_t i = 0; i < learned.size(); ++i)
          if (ADspParam* param = learned[i]) param->applyMidiController(data1 & 127, data2);
      }
      break;
    }
    case 0xE0:
      for (MidiReceiver* receiver : level.snapshot) {
        if (!receiver->acceptsNotes() || !receiver->listensOnChannel(routing)) continue;
        receiver->receiveMidi(s, d1, d2, deltaFrames, false);
        level.taken.push_back(receiver);
      }
      break;
    case 0x80:
    case 0x90:
      for (bool forced : {false, true}) {
        for (MidiReceiver* receiver : level.snapshot) {
          if (!receiver->acceptsNotes() || !receiver->listensOnChannel(routing)) continue;
          if (receiver->receiveMidi(s, d1, d2, deltaFrames, forced)) {
            level.taken.push_back(receiver);
            return MidiTakers(level.taken.data(), 1);
          }
        }
      }
      break;
    default:
      break;
  }
  return MidiTakers(level.taken.data(), static_cast<int>(level.taken.size()));
}

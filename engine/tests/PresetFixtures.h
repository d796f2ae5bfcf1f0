// Small modules for preset and MIDI tests: a module of named parameters, a user-sample
// module with 27 slots, a MIDI receiver that records what reaches it, and a root graph
// whose parameters are published on the root's face.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Param.h"
#include "engine/presets/StringParam.h"
#include "engine/presets/UserSampleSlots.h"
#include "engine/tests/KernelFixtures.h"

#include <functional>
#include <string>
#include <vector>

namespace pt {

// One plain parameter (range 0..1000) per name; a name starting with '$' makes a text
// parameter named without the '$'.
class Knobs : public ADspModule {
 public:
  Knobs(CompoundModule* owner, const std::vector<std::string>& names, std::string name = "knobs")
      : ADspModule(5, std::move(name), 44100, owner, false) {
    for (const std::string& n : names) {
      if (!n.empty() && n[0] == '$')
        addParam(new StringParam(this, n.substr(1), ""));
      else
        addParam(new ADspParam(this, n, 0.0f, 1000.0f, 0.0f, true, false));
    }
  }
  ADspParam* at(int i) const { return getParamList()[i]; }
};

class UserSamples : public ADspModule, public UserSampleSlots {
 public:
  static constexpr int kNotes[kSlotCount] = {35, 36, 37, 38, 39, 41, 42, 44, 45, 46, 48, 53, 54, 55,
                                             57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69};

  explicit UserSamples(CompoundModule* owner) : ADspModule(192, "RX3 User Samples", 44100, owner, false) {
    for (int i = 0; i < kSlotCount; ++i) {
      dry_[i] = new StringParam(this, "Dry " + std::to_string(kNotes[i]), "");
      wet_[i] = new StringParam(this, "Wet " + std::to_string(kNotes[i]), "");
      addParam(dry_[i]);
      addParam(wet_[i]);
    }
  }
  StringParam* getSlotParam(int slot, int which) const override {
    return which == 0 ? dry_[slot] : wet_[slot];
  }

 private:
  StringParam* dry_[kSlotCount];
  StringParam* wet_[kSlotCount];
};

// Records (status, forced) of every event; takes notes as `take` says.
class Receiver : public ADspModule, public MidiReceiver {
 public:
  enum Take { Never, Always, OnlyForced };

  Receiver(CompoundModule* owner, std::string name, bool notes, bool controllers, int channel,
           Take take = Always, bool leaveOnDestruction = true)
      : ADspModule(6, std::move(name), 44100, owner, false),
        notes_(notes), controllers_(controllers), channel_(channel), take_(take),
        leave_(leaveOnDestruction) {
    owner->addMidiReceiver(this);
  }
  ~Receiver() override {
    if (leave_) getOwner()->removeMidiReceiver(this);
  }

  bool acceptsNotes() const override { return notes_; }
  bool listensOnChannel(int8_t channel) const override { return channel_ < 0 || channel == channel_; }
  bool acceptsControllers() const override { return controllers_; }
  bool receiveMidi(uint8_t status, uint8_t, uint8_t, int32_t, bool forced) override {
    calls.push_back({status, forced});
    if (onReceive) onReceive();
    return take_ == Always || (take_ == OnlyForced && forced);
  }

  struct Call {
    int status;
    bool forced;
    bool operator==(const Call& o) const { return status == o.status && forced == o.forced; }
  };
  std::vector<Call> calls;
  std::function<void()> onReceive;

 private:
  bool notes_, controllers_;
  int channel_;
  Take take_;
  bool leave_;
};

// A root compound "Drums" of the effect "Kit" whose face shows the parameters of the
// modules put on it.
struct Graph {
  CompoundModule root{CompoundModule::kTypeId, "Drums", 44100, nullptr};

  Graph() { root.setEffectName("Kit"); }

  template <class M>
  M* add(M* module, CompoundModule* into = nullptr) {
    CompoundModule& compound = into ? *into : root;
    compound.addModule(module);
    for (ADspParam* param : module->getParamList()) compound.setParamViews(param, true, {0});
    return module;
  }
  Knobs* knobs(const std::vector<std::string>& names) { return add(new Knobs(&root, names)); }
};

}  // namespace pt

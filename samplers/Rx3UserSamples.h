// Rx3UserSamples: the user's own audio files on 27 drum notes (dry and ambience file,
// volume, pan, balance), which the kit samplers playing the "USER" kit load.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "engine/presets/UserSampleSlots.h"

#include <atomic>
#include <string>

class EnumParam;
class StringParam;

class Rx3UserSamples : public ADspModule, public Observer, public UserSampleSlots {
 public:
  static constexpr int kTypeId = 192;
  static constexpr int kNotes[kSlotCount] = {35, 36, 37, 38, 39, 41, 42, 44, 45,
                                             46, 48, 53, 54, 55, 57, 58, 59, 60,
                                             61, 62, 63, 64, 65, 66, 67, 68, 69};
  // Frames of processing between two reload requests to the kit samplers.
  static constexpr int kReloadFrames = 4410;

  Rx3UserSamples(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  ~Rx3UserSamples() override;

  // Any of its parameters changed.
  void update(Observable* source, int code) override;
  // Audio thread: after kReloadFrames with changes, asks the kit samplers of the compound
  // to reload their user kit (they do it in their idle call).
  void tick(int frames) override;
  // Idle call: "Clear" empties every file name.
  void onTimer() override;

  // Notes 40, 43, 47 and 50 answer with 38, 41, 45 and 48; false for a note without slot.
  bool getUserSample(int note, std::string& dry, std::string& wet, float& pan, float& volume,
                     float& balance) const;
  // Empties the dry (or wet) file name of the note's slot.
  void emptyName(int note, bool wet);
  // Sets the file names aside (once) and empties them; restoreNames brings them back.
  void saveNames();
  void restoreNames();

  StringParam* getSlotParam(int slot, int which) const override;
  static int slotOf(int note);  // -1 without slot

 private:
  struct SlotParams {
    StringParam* dry;
    StringParam* wet;
    ADspParam* volume;
    ADspParam* pan;
    ADspParam* balance;
  };

  SlotParams slots_[kSlotCount];
  EnumParam* clear_;
  std::string savedDry_[kSlotCount];
  std::string savedWet_[kSlotCount];
  bool snapshotTaken_ = false;
  std::atomic<bool> changed_{false};
  int frameCount_ = 0;
};

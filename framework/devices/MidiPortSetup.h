// PMidiPortSetupDevice ("MidiPort": the "MIDI Port Setup" view of every system MIDI port and the
// interfaces' "useSystemTimestamp" options; its reset clears port names and hidden flags) and
// PMidiPortMatrixDef (the port setup matrix over the system MIDI ports).
#pragma once

#include <cstdint>

#include "framework/devices/DeviceTree.h"
#include "framework/devices/PortViews.h"

class PStudio;
class UView;

class PMidiPortMatrixDef : public PPortSetupDef {
  CM_CLASS_NAME(PMidiPortMatrixDef, PPortSetupDef)
 public:
  // merged: the studio's "All MIDI Inputs" device or null; not counted.
  PMidiPortMatrixDef(const PPortFilter& filter, PDevice* merged)
      : PPortSetupDef(filter), merged_(merged) {}
  PDevice* getMergedInput() const { return merged_; }

 private:
  PDevice* merged_;
};

class PMidiPortSetupDevice : public PDevice {
  CM_CLASS(PMidiPortSetupDevice, PDevice)
 public:
  static constexpr const char* kName = "MidiPort";
  static constexpr const char* kTitle = "MIDI Port Setup";
  static constexpr const char* kTimestampOption = "useSystemTimestamp";
  static constexpr int32_t kViewHeight = 350;

  PMidiPortSetupDevice();
  PMidiPortSetupDevice(const PMidiPortSetupDevice& other) = default;
  CmObject* clone() const override { return new PMidiPortSetupDevice(*this); }

  // Asks first; "Reset" makes every system MIDI port visible and clears its user name. True.
  bool reactivate() override;
  // The skin's "bmMidiTrack" (lent); null without a skin.
  CmObject* getDeviceIcon() override;

  // 100: the "MIDI Port Setup" view over the studio's "All MIDI Inputs" device (a new view the
  // caller releases); other commands: null.
  CmObject* doCommand(int32_t number) override;
  // The view; merged: the "All MIDI Inputs" device for the matrix, or null.
  UView* createSetupView(PDevice* merged) const;
  // The owners of the system MIDI ports, in order of first appearance, that have the
  // "useSystemTimestamp" option (lent values, one per owner, in the same order).
  static void collectTimestampOptions(CmArray& devices, CmArray& options);
  // Every "midi" port of subtype "system", both kinds, visible and hidden.
  static PPortFilter systemMidiFilter();
  // The reset without asking.
  static void resetPortSettings();
};

// Registers the classes of the port views, the port setup device and the merged input, and
// their start-up hooks; called by registerFrameworkDevices.
void registerMidiPortClasses();

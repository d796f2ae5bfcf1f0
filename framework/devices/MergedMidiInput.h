// PMergedMidiInput ("All MIDI Inputs": one output carrying every MIDI input socket the user did
// not exclude), PMidiDevice (an external instrument connected to stored ports) and
// PMidiSetupView (its view choosing the two ports; "Apply" stores them).
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Ref.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/PortRegistry.h"
#include "framework/views/View.h"

class PPortValue;

class PMergedMidiInput : public PDevice {
  CM_CLASS(PMergedMidiInput, PDevice)
 public:
  static constexpr const char* kName = "All MIDI Inputs";
  static constexpr const char* kExcludedKey = "Excluded";
  static constexpr const char* kPortIDsList = "PortIDs";

  // Makes the "merged" input (unregistered) and output (registered) ports.
  PMergedMidiInput();
  PMergedMidiInput(const PMergedMidiInput&) = delete;
  PMergedMidiInput& operator=(const PMergedMidiInput&) = delete;
  ~PMergedMidiInput() override;
  // Not cloneable: its ports are its own.
  CmObject* clone() const override { return nullptr; }

  // Connects to every matching registered socket not excluded, then follows the registry.
  bool activate() override;
  bool deactivate() override;
  bool reactivate() override;
  void storeDeviceSettings() override;
  // The registry: connections brought in line with its ports.
  void update(CmObject* sender, int32_t hint) override;

  bool isExcluded(PPort* port) const;
  void setExcluded(PPort* port, bool excluded);
  int32_t countExcluded() const { return excluded_.getCount(); }
  const PPortFilter& getFilter() const { return filter_; }
  PMidiInput* getMergedInput() const;  // lent
  PMidiOutput* getMergedOutput() const;  // lent

  // The stored list under (device name, "Excluded").
  void loadExcluded();
  void storeExcluded();

 private:
  // Forwards what its input port receives through the device's first output.
  class Receiver : public PMidiReceiver {
   public:
    explicit Receiver(PMergedMidiInput& device) : device_(device) {}
    void receive(void* context, PEvent* event) override;

   private:
    PMergedMidiInput& device_;
  };
  void syncConnections();
  bool getGroupName(CmString& name) const;

  Receiver receiver_;
  CmLinkedList excluded_;  // owning CmString port IDs
  PPortFilter filter_;
  bool following_ = false;
};

class PMidiDevice : public PDevice {
  CM_CLASS(PMidiDevice, PDevice)
 public:
  static constexpr const char* kInputDeviceKey = "InputDevice";
  static constexpr const char* kInputPortKey = "InputPort";
  static constexpr const char* kOutputDeviceKey = "OutputDevice";
  static constexpr const char* kOutputPortKey = "OutputPort";

  PMidiDevice() : PMidiDevice("MIDI Device", nullptr) {}
  PMidiDevice(const char* name, const char* title);
  PMidiDevice(const PMidiDevice& other) = default;
  CmObject* clone() const override { return new PMidiDevice(*this); }

  // A side without a first port is skipped.
  bool activate() override;
  bool deactivate() override;
  // 100: a new PMidiSetupView the caller releases; other commands: null.
  CmObject* doCommand(int32_t number) override;
  UView* createSetupView();  // the view of command 100; the caller releases it
  // The port the stored names give for one side (lent), or null.
  PPort* lookupPort(bool input) const;
  // Stores the owner's display name and the port name of a side ("Not Connected" for none).
  void storePort(bool input, PPort* port);

 private:
  // Lent; null when missing.
  CmObject* getSetting(const char* key) const;
  void setSetting(const char* key, CmRef<CmObject> object);
};

class PMidiSetupView : public UView {
  CM_CLASS(PMidiSetupView, UView)
 public:
  static constexpr int32_t kInputTag = 1000;
  static constexpr int32_t kOutputTag = 1001;

  // device may be null; the view takes a reference to it.
  explicit PMidiSetupView(PMidiDevice* device = nullptr);
  PMidiSetupView(const PMidiSetupView&) = delete;
  PMidiSetupView& operator=(const PMidiSetupView&) = delete;
  ~PMidiSetupView() override;
  CmObject* clone() const override { return nullptr; }

  // The port values' changes: the holder port connects to the chosen port.
  void update(CmObject* sender, int32_t hint) override;
  // "Apply": stores the choice and reactivates the device; 1, or 0 without a device.
  int notify(FMessage& message) override;

  PPortValue* getInputValue() const { return inputValue_; }    // lent; null when none
  PPortValue* getOutputValue() const { return outputValue_; }  // lent; null when none
  PMidiOutput* getHolderOutput() const { return holderOutput_; }
  PMidiInput* getHolderInput() const { return holderInput_; }

 private:
  PPortValue* addPortValue(PPort* holder, PPort* initial, int16_t direction, const char* title,
                           int32_t tag, int32_t top);
  void holderFollowsValue(PPort* holder, PPortValue* value);

  PMidiDevice* device_ = nullptr;     // one reference
  PMidiOutput* holderOutput_ = nullptr;  // owned
  PMidiInput* holderInput_ = nullptr;    // owned
  PPortValue* inputValue_ = nullptr;     // owned
  PPortValue* outputValue_ = nullptr;    // owned
};

// IStudio: the studio for components. PStudio: the program's device model (the device tree,
// unique titles, activation of all devices, device detection, the settings gateway, the panel
// strip and device panels, the "Devices" commands). PStudioSetupItem / PStudioSetup: a stored
// list of device classes. IDeviceDetection / PDetectionDescription: what a "Device Detection"
// component offers.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Ref.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"
#include "framework/lists/Tree.h"

class IDeviceNode;
class PDevice;
class PDeviceTree;
class UWindow;

// The studio's component interface (ids kIid and kIid2). Its reference counting does nothing.
class IStudio : public FUnknown {
 public:
  static const FUID kIid;
  static const FUID kIid2;
  virtual int32_t FW_COMCALL countDevices() = 0;
  // Lent: the device's node interface; null outside.
  virtual IDeviceNode* FW_COMCALL getDevice(int32_t index) = 0;
  // Devices whose class text equals the text.
  virtual int32_t FW_COMCALL countDevicesOfClass(const char* className) = 0;
  virtual IDeviceNode* FW_COMCALL getDeviceOfClass(const char* className, int32_t index) = 0;
  // A device made by the component registry, added under the number (n < 1: its own names);
  // lent (the studio holds it); null when it cannot be made, is no device or cannot be added.
  virtual IDeviceNode* FW_COMCALL createDevice(const FUID& classId, int32_t number,
                                               int32_t flag) = 0;
  virtual IDeviceNode* FW_COMCALL createDeviceByName(const char* category, const char* name,
                                                     int32_t number, int32_t flag) = 0;
  // 0 removed, 1 not removed, kResultInvalidArg for anything but a removable device.
  virtual FResult FW_COMCALL removeDevice(FUnknown* object) = 0;

 protected:
  ~IStudio() = default;
};

// The description a detection component gives (fields pointer-wide on every build).
struct PDetectionDescription {
  const char* name;
  intptr_t value;
  const char* kind;
};
static_assert(sizeof(PDetectionDescription) == 3 * sizeof(void*), "three pointer-wide fields");

// The detection interface of a "Device Detection" component (its base interface is
// FServiceInterface: initialize with the host context, terminate).
class IDeviceDetection : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL detect() = 0;
  // 0 when the description was filled in.
  virtual FResult FW_COMCALL getDescription(PDetectionDescription* description) = 0;

 protected:
  ~IDeviceDetection() = default;
};

class PStudio : public GModel {
  CM_CLASS_NAME(PStudio, GModel)
 public:
  static constexpr uint32_t kActive = 0x04;
  // Device flags the studio reads or sets.
  static constexpr uint32_t kNotRemovable = 0x80;
  static constexpr uint32_t kModifiedMask = 0x100 | 0x800;
  static constexpr uint32_t kActivationFailed = 0x400;
  // Hints: to the studio's dependents, and to the tree's root.
  static constexpr int32_t kHintDevicesChanged = 102;
  static constexpr int32_t kHintRootChanged = 1;
  static constexpr const char* kDetectDevices = "DetectDevices";
  static constexpr const char* kDetectionCategory = "Device Detection";
  static constexpr int32_t kMaxTitleNumber = 999999999;

  // Becomes the instance.
  PStudio();
  PStudio(const PStudio&) = delete;
  PStudio& operator=(const PStudio&) = delete;
  // Releases the devices left in the tree and the tree; forgets the instance when it is this.
  ~PStudio() override;
  CmObject* clone() const override { return nullptr; }

  // The studio of the program, or null (lent).
  static PStudio* instance();

  // The IStudio ids answer the interface (no reference counted); others go to CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  IStudio* getInterface() { return &access_; }

  bool activate();
  bool deactivate();
  bool isActive() const { return (flags_ & kActive) != 0; }
  // Removes and releases every device, the last first.
  bool removeAllDevices();
  // On success the studio keeps the caller's reference; on failure the caller keeps it.
  bool addDevice(PDevice* device, uint32_t flags);
  // flag: true gives the flag word 0x200, false 0x202. n >= 1 names the device "<name> <n+1>".
  bool addNumberedDevice(PDevice* device, int32_t number, bool flag);
  // Removes and releases the device; false for a device that cannot be removed (an alert says
  // so) or is not in the tree.
  bool removeDevice(PDevice* device);
  // Lent, or null.
  PDevice* findDeviceByName(const char* name) const;
  PDevice* findDeviceByTitle(const char* title) const;
  PDevice* findDeviceOfClass(const char* className) const;
  int32_t countDevices() const;
  PDevice* getDevice(int32_t index) const;  // lent; null outside
  PDeviceTree* getTree() const { return tree_; }  // lent

  bool isModified() const;
  void clearModified();

  // The settings gateway to the defaults store (instance 0); getSettingsObject lends.
  void setSettingsObject(const char* section, const char* key, CmRef<CmObject> object);
  void setSettingsInt(const char* section, const char* key, int32_t value);
  CmObject* getSettingsObject(const char* section, const char* key);
  bool getSettingsInt(const char* section, const char* key, int32_t& value);

  // Device panels: a name and the function that opens it. The player registers none.
  using PanelOpener = void (*)(PStudio& studio, int32_t index);
  int32_t addPanel(const char* name, PanelOpener opener);  // the panel's index
  int32_t countPanels() const { return int32_t(panels_.size()); }
  const char* getPanelName(int32_t index) const;  // null outside
  // False when there is no such panel.
  bool openPanel(int32_t index);
  bool openPanel(const char* name);

  // The panel-strip window: shown, made when there is none and observed while it lives.
  void openPanelStrip();
  UWindow* getPanelStrip() const { return panelStrip_; }  // lent
  // The maker of a new panel-strip window (it opens itself); null: the class "PPanelStrip" made
  // by name. Answers the one replaced.
  using PanelStripMaker = UWindow* (*)();
  static PanelStripMaker setPanelStripMaker(PanelStripMaker maker);

  // Runs every "Device Detection" component whose description has this name and kind (any
  // kind when category is null).
  void detectDevices(const char* name, const char* category);

  void update(CmObject* changed, int32_t hint) override;
  int notify(FMessage& message) override;

  // Enters the studio's host classes (the two IStudio ids).
  static void registerHostClasses();

 private:
  class Access : public IStudio {
   public:
    explicit Access(PStudio& studio) : studio_(studio) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override { return 1; }
    uint32_t FW_COMCALL releaseThunk() override { return 1; }
    int32_t FW_COMCALL countDevices() override;
    IDeviceNode* FW_COMCALL getDevice(int32_t index) override;
    int32_t FW_COMCALL countDevicesOfClass(const char* className) override;
    IDeviceNode* FW_COMCALL getDeviceOfClass(const char* className, int32_t index) override;
    IDeviceNode* FW_COMCALL createDevice(const FUID& classId, int32_t number,
                                         int32_t flag) override;
    IDeviceNode* FW_COMCALL createDeviceByName(const char* category, const char* name,
                                               int32_t number, int32_t flag) override;
    FResult FW_COMCALL removeDevice(FUnknown* object) override;

   private:
    // Adds a device the registry made (its reference); lent interface, or null (released).
    IDeviceNode* adopt(CmObject* made, int32_t number, int32_t flag);
    PStudio& studio_;
  };
  struct Panel {
    CmText name;
    PanelOpener opener;
  };

  bool titleTaken(const char* title, const PDevice* except) const;
  // Activates one device: false sets its flag 0x400; true runs its after-activation hook.
  static void activateDevice(PDevice* device);
  void postDetection();
  void forgetPanelStrip();
  void devicesChanged();

  Access access_;
  PDeviceTree* tree_;              // owned
  UWindow* panelStrip_ = nullptr;  // observed, not counted
  uint32_t flags_ = 0;
  std::vector<Panel> panels_;
};

class PStudioSetupItem : public CmObject {
  CM_CLASS(PStudioSetupItem, CmObject)
 public:
  PStudioSetupItem() = default;
  PStudioSetupItem(const char* category, const char* name) : category(category), name(name) {}
  PStudioSetupItem(const PStudioSetupItem& other)
      : CmObject(), category(other.category), name(other.name) {}
  CmObject* clone() const override { return new PStudioSetupItem(*this); }

  // "Category" and "Name"; a missing key leaves its field as it was.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  CmString category;
  CmString name;
};

class PStudioSetup : public CmObject {
  CM_CLASS(PStudioSetup, CmObject)
 public:
  static constexpr const char* kDeviceClassCategory = "Device Class";

  PStudioSetup();
  PStudioSetup(const PStudioSetup& other);
  CmObject* clone() const override { return new PStudioSetup(*this); }

  // The list "Devices" of the items' states.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // A container in the archive's container form; every CmString in it becomes an item of
  // category "Device Class". True when the archive's status is good.
  bool readBinary(FObjectArchive& archive) override;

  // The list takes over the caller's reference on success.
  bool addItem(PStudioSetupItem* item) { return items_.add(item); }
  int32_t countItems() const { return items_.getCount(); }
  PStudioSetupItem* getItem(int32_t index) const;  // lent

 private:
  CmArray items_{0, 10};  // owning
};

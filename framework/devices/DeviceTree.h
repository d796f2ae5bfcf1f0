// PDeviceNode: a node of the device tree (names, class ids, flags, automation switches, preset
// choice, parameters by tag). PDevice: the node of one device with its ports and "Channels".
// PDeviceTree: the tree ("Devices", root "Device Root"). IDeviceNode: the node access interface.
// IPortOwner: the port-owner interface of a device. PDeviceTreeListener: told of children and
// automation switches. PDeviceNodeFormats, PDevicePresetLink: what the persistence and preset
// code of this library installs into the nodes.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/devices/Port.h"
#include "framework/io/Node.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

class FAttributes;
class FAttributeStore;
class FMessage;
class FObjectArchive;
class IValue;
class PDevice;
class PDeviceNode;
class PPresetBank;
class UIDescriptionElement;

// The node access interface (ids kIid and kIid2). Texts stay valid until the next call of the
// same operation on the same node. Value interfaces come with one reference for the caller.
class IDeviceNode : public FUnknown {
 public:
  static const FUID kIid;
  static const FUID kIid2;
  virtual const char* FW_COMCALL getClassName() = 0;
  virtual const char* FW_COMCALL getDisplayName() = 0;
  virtual int32_t FW_COMCALL countParameters() = 0;
  virtual int32_t FW_COMCALL getParameterTag(int32_t index) = 0;
  virtual const char* FW_COMCALL getParameterName(int32_t tag) = 0;  // "" when none
  virtual IValue* FW_COMCALL getValueByName(const char* name) = 0;
  virtual IValue* FW_COMCALL getParameterValue(int32_t tag) = 0;
  virtual int32_t FW_COMCALL countChildren() = 0;
  // Lent: no reference added; null when child i is no device node.
  virtual IDeviceNode* FW_COMCALL getChild(int32_t index) = 0;
  virtual const char* FW_COMCALL getPath() = 0;
  virtual const char* FW_COMCALL getParameterTitle(int32_t tag) = 0;

 protected:
  ~IDeviceNode() = default;
};

// The port-owner interface of a device (id kIid): 0, kResultInvalidArg or kResultFail.
class IPortOwner : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL connectPort(FUnknown* object) = 0;
  virtual int32_t FW_COMCALL canConnectPort(FUnknown* object) = 0;  // 1 when it would connect

 protected:
  ~IPortOwner() = default;
};

// A node's own state formats (attribute set, binary record, snapshot). DeviceSnapshot.cpp
// implements them and installs one object; without it attribute sets fall back to the FNode
// part and binary records and snapshots answer false.
class PDeviceNodeFormats {
 public:
  virtual bool saveAttributes(PDeviceNode& node, FAttributeStore& attributes) = 0;
  virtual bool loadAttributes(PDeviceNode& node, FAttributeStore& attributes) = 0;
  virtual bool writeBinary(PDeviceNode& node, FObjectArchive& archive) = 0;
  virtual bool readBinary(PDeviceNode& node, FObjectArchive& archive) = 0;
  // filter: any object answering the snapshot filter's questions, may be null.
  virtual bool saveSnapshot(PDeviceNode& node, FAttributes& attributes, CmObject* filter) = 0;
  virtual bool restoreSnapshot(PDeviceNode& node, FAttributes& attributes) = 0;

  static void install(PDeviceNodeFormats* formats);  // not owned; null uninstalls
  static PDeviceNodeFormats* get();

 protected:
  ~PDeviceNodeFormats() = default;
};

// What a node needs of preset banks and the preset choice value (PresetChoice.cpp installs
// one object); without it no node makes a preset choice or a "Presets" view.
class PDevicePresetLink {
 public:
  // A new PPresetChoiceValue for node and bank at the flat index; one reference for the caller.
  virtual UValue* createPresetChoice(PDeviceNode& node, PPresetBank& bank, int32_t index) = 0;
  // The bank's current flat index for the node (the index a new preset choice starts at).
  virtual int32_t currentPresetIndex(PDeviceNode& node, PPresetBank& bank) = 0;
  // The choice reported a change: resolve its index in its bank and select that preset.
  virtual void presetChoiceChanged(PDeviceNode& node, UValue& choice) = 0;
  // The "Presets"/"PresetChoice" view for the element; null when none.
  virtual CmObject* createPresetView(PDeviceNode& node, UIDescriptionElement* element) = 0;

  static void install(PDevicePresetLink* link);  // not owned; null uninstalls
  static PDevicePresetLink* get();

 protected:
  ~PDevicePresetLink() = default;
};

// Told about a node's child nodes and automation switches (a node's tree listener).
class PDeviceTreeListener : public CmObject {
 public:
  virtual void childAdded(PDeviceNode& /*parent*/, PDeviceNode& /*child*/) {}
  virtual void childRemoved(PDeviceNode& /*parent*/, PDeviceNode& /*child*/) {}
  virtual void writeEnableChanged(PDeviceNode& /*node*/, bool /*on*/) {}
  virtual void readEnableChanged(PDeviceNode& /*node*/, bool /*on*/) {}
  // Whether the parameter edit may go ahead.
  virtual bool offerParameterEdit(PDeviceNode& /*node*/, UValue& /*value*/, double /*x*/) {
    return true;
  }
};

class PDeviceNode : public FNode {
  CM_CLASS(PDeviceNode, FNode)
 public:
  // Node flags.
  static constexpr uint32_t kDeviceNode = 0x08;
  static constexpr uint32_t kFrozen = 0x40;
  static constexpr uint32_t kNotRemovable = 0x80;
  static constexpr uint32_t kStudioModified = 0x100;
  static constexpr uint32_t kActivationFailed = 0x400;
  static constexpr uint32_t kStudioModified2 = 0x800;
  // Value tags and change hints.
  static constexpr int32_t kDisplayNameTag = 1024;
  static constexpr int32_t kWriteEnableTag = 4013;
  static constexpr int32_t kReadEnableTag = 4014;
  static constexpr int32_t kHintFrozen = 1024;
  static constexpr int32_t kHintAutomation = 1025;
  // Fixed parameter tags.
  static constexpr int32_t kVolumeTag = 1025;
  static constexpr int32_t kPanTag = 1026;
  static constexpr int32_t kPanTag2 = 1032;
  static constexpr int32_t kMuteTag = 1027;
  // queryParameter codes.
  enum Query {
    kQueryCount = 0, kQueryTagOfIndex = 1, kQueryName = 3, kQueryTitle = 4,
    kQueryValueOfTag = 5, kQueryValueOfName = 6, kQueryTest = 7
  };

  PDeviceNode() : PDeviceNode(nullptr, nullptr, nullptr) {}
  // display null: the translation of name.
  PDeviceNode(const char* name, const char* display, PDeviceNode* parent);
  PDeviceNode(const PDeviceNode& other);
  ~PDeviceNode() override;
  CmObject* clone() const override { return new PDeviceNode(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  // FNode: exact name first, then a device node child by display name.
  FNode* findChild(const char* name) const;
  FNode* findChildByName(const char* text) const override;
  bool addChild(FNode* child) override;
  bool insertChild(FNode* child, int index) override;
  bool removeChild(FNode* child) override;

  // CmObject.
  void update(CmObject* changed, int32_t hint) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  int notify(FMessage& message) override;  // "Get Value Name"

  // Added operations, in the order of the node interface.
  virtual CmObject* getTreeContext() const;
  virtual PDevice* getDevice() const;
  virtual void setDisplayName(const char* text);
  virtual UStringValue* getDisplayName();
  virtual int32_t countClassIDs() const;
  virtual const CmUID* getClassID(int32_t index) const;  // lent
  virtual int32_t hookCount() { return 0; }
  virtual int32_t hookIndex() { return -1; }
  virtual bool hookFlag() { return false; }
  virtual int32_t hookIndex2() { return -1; }
  virtual bool getParameterName(int32_t tag, CmTextBase& text);
  virtual bool getParameterNameAt(int32_t index, CmTextBase& text);
  virtual bool getParameterTitle(int32_t tag, CmTextBase& text);
  virtual bool testParameter(int32_t tag);
  virtual bool findParameterTagAt(int32_t index, int32_t& tag);
  virtual void parameterHook() {}
  virtual UValue* getParameter(int32_t tag);  // lent
  virtual void setParameterValue(int32_t tag, int32_t value);
  virtual int32_t getParameterValue(int32_t tag);
  virtual const char* getParameterKeyword(int32_t tag) const;
  virtual bool isParameterKeyword(const char* text, int32_t tag) const;
  virtual bool activationHook() { return false; }
  virtual void afterActivation() {}
  virtual bool offerParameterEdit(UValue* value, double newValue);
  virtual bool acceptParameterEdit(UValue* /*value*/, double /*newValue*/) { return true; }
  virtual void editHook() {}
  virtual void setParameterNormalized(int32_t tag, float position);
  virtual double toNormalized(double value) { return value; }
  virtual double fromNormalized(double value) { return value; }
  virtual void setWriteEnable(bool on, bool keepDevices);
  virtual bool isWriteEnabled() const;
  virtual UValue* getWriteEnableValue();
  virtual void setReadEnable(bool on, bool keepDevices);
  virtual bool isReadEnabled() const;
  virtual UValue* getReadEnableValue();
  // Keeps a reference to the listener and releases the old one; null also switches off the
  // read and write switches.
  virtual void setTreeListener(PDeviceTreeListener* listener);
  virtual int32_t countPresetBanks() { return 0; }
  virtual PPresetBank* getPresetBank(int32_t /*index*/) { return nullptr; }  // lent
  virtual bool saveSnapshot(FAttributes& attributes, CmObject* filter);
  virtual bool restoreSnapshot(FAttributes& attributes);
  virtual bool beforeApplyPreset(int32_t /*index*/, int32_t /*flags*/, PPresetBank* /*bank*/) {
    return true;
  }
  virtual bool afterApplyPreset(int32_t /*index*/, int32_t /*flags*/, PPresetBank* /*bank*/) {
    return true;
  }
  // Lent; created on first use when getPresetBank(0) answers a bank.
  virtual UValue* getPresetChoice();
  virtual int32_t countBankHook() { return 0; }
  virtual PDeviceNode* getPresetNode() { return nullptr; }
  virtual int32_t presetHook1() { return 0; }
  virtual int32_t presetHook2() { return 0; }
  virtual CmObject* presetHook3() { return nullptr; }
  virtual CmObject* presetHook4() { return nullptr; }
  virtual int32_t presetHook5(CmObject*& out) {
    out = nullptr;
    return 0;
  }
  // A new object (a view, one reference for the caller) or null.
  virtual CmObject* doCommand(int32_t number);
  virtual int32_t commandHook() { return 0; }
  virtual bool commandFlagHook() { return false; }
  virtual void commandVoidHook() {}
  virtual void setFreezeLock(bool on);
  // The parameter hooks (codes in Query). Objects for codes 3 and 4 (a CmString) and 5 and 6
  // (a UValue), lent and kept alive by the node; numbers for codes 0, 1 and 7.
  virtual CmObject* queryParameter(int32_t /*code*/, int32_t /*indexOrTag*/,
                                   const char* /*name*/) {
    return nullptr;
  }
  virtual int32_t queryParameterNumber(int32_t /*code*/, int32_t /*indexOrTag*/) { return 0; }

  // Fields.
  const CmText& getNodeClassName() const { return className_; }
  void setNodeClassName(const char* name) { className_.assign(name ? name : ""); }
  uint32_t getNodeFlags() const { return nodeFlags_; }
  void setNodeFlags(uint32_t flags) { nodeFlags_ = flags; }
  bool isFrozen() const { return (nodeFlags_ & kFrozen) != 0; }
  PDeviceTreeListener* getTreeListener() const { return listener_; }
  // The nearest listener at or above this node; lent.
  PDeviceTreeListener* findTreeListener() const;
  // Class identifiers: the list is emptied or appended to by the persistence code.
  void clearClassIDs();
  void appendClassID(const FUID& id);
  void prependClassID(const FUID& id);
  bool hasClassID(const FUID& id) const;
  // Replaces the preset choice (null removes it).
  void setPresetChoice(CmRef<UValue> choice);
  UValue* peekPresetChoice() const { return presetChoice_; }
  bool isModified() const;  // own flag or any child's
  void setModified(bool on) { modified_ = on; }
  void clearModified();     // the whole sub-tree

  // The controller's value lookup by name (lent). Derived nodes answer their own names first.
  virtual UValue* findControllerValue(const char* name);
  // Resolves a class-identifier path; rest points into path. Null when it fails.
  PDeviceNode* resolvePath(const char* path, const char*& rest);
  // The controller interface (lent; lives with the node).
  UHandlerBase* getController() { return &controller_; }
  IDeviceNode* getNodeAccess() { return &access_; }

 protected:
  // Hands the message to the running application's notify, when there is one.
  static void tellApplication(FMessage& message);

 private:
  class Controller : public UHandlerBase {
   public:
    explicit Controller(PDeviceNode& node) : node_(node) {}
    CmObject* getObject() override;
    UValue* findValue(const char* name) override;
    bool testCondition(const char* name) override;
    CmObject* createView(UIDescriptionElement* element, CmObject* description) override;

   private:
    PDeviceNode& node_;
  };
  class Access : public IDeviceNode {
   public:
    explicit Access(PDeviceNode& node) : node_(node) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    const char* FW_COMCALL getClassName() override;
    const char* FW_COMCALL getDisplayName() override;
    int32_t FW_COMCALL countParameters() override;
    int32_t FW_COMCALL getParameterTag(int32_t index) override;
    const char* FW_COMCALL getParameterName(int32_t tag) override;
    IValue* FW_COMCALL getValueByName(const char* name) override;
    IValue* FW_COMCALL getParameterValue(int32_t tag) override;
    int32_t FW_COMCALL countChildren() override;
    IDeviceNode* FW_COMCALL getChild(int32_t index) override;
    const char* FW_COMCALL getPath() override;
    const char* FW_COMCALL getParameterTitle(int32_t tag) override;

   private:
    PDeviceNode& node_;
    CmText className_, displayName_, parameterName_, path_, parameterTitle_;
  };

  void initClassIDs();
  void tellChildAdded(PDeviceNode& child);
  void automationChanged(UValue& value, bool write);
  void setSwitch(UValue& value, bool on, bool keepDevices, bool write);

  Controller controller_;
  Access access_;
  UStringValue displayName_;
  CmText className_;
  PDeviceTreeListener* listener_ = nullptr;  // counted
  UValue writeEnable_;
  UValue readEnable_;
  uint32_t nodeFlags_ = 0;
  UValue* presetChoice_ = nullptr;  // a PPresetChoiceValue, counted
  CmArray* classIDs_ = nullptr;     // owning list of CmUID, shared by copies (counted)
  bool modified_ = false;
};

class PDevice : public PDeviceNode, public PPortOwner {
  CM_CLASS(PDevice, PDeviceNode)
 public:
  PDevice() : PDevice(nullptr, nullptr) {}
  PDevice(const char* name, const char* display);
  PDevice(const PDevice& other);
  ~PDevice() override;
  CmObject* clone() const override { return new PDevice(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  PDevice* getDevice() const override { return const_cast<PDevice*>(this); }
  bool removeChild(FNode* child) override;
  CmObject* doCommand(int32_t number) override;  // 100: the "Setup" view component

  virtual bool activate();
  virtual bool deactivate();
  virtual bool reactivate();
  virtual void deviceHook1() {}
  virtual void deviceHook2() {}
  virtual int32_t countChannels() const;
  virtual PDeviceNode* getChannel(int32_t index) const;  // lent
  virtual int32_t indexOfChannel(const PDeviceNode* node) const;
  // Channels: the node takes over the caller's reference (as FNode::addChild).
  virtual bool addChannel(PDeviceNode* node);
  virtual bool insertChannel(PDeviceNode* node, int32_t index);
  // The reference goes back to the caller (as FNode::removeChild).
  virtual bool removeChannel(PDeviceNode* node);
  virtual bool removeChannelAt(int32_t index);
  virtual int32_t channelHook() { return 0; }
  virtual bool channelFlagHook() { return true; }
  virtual void channelHook2() {}
  virtual void channelHook3() {}
  virtual PPort* findPort(const char* deviceName, const char* portName, bool input) const;
  virtual void disconnectAllPorts();
  virtual CmObject* getDeviceIcon() { return nullptr; }
  virtual void storeDeviceSettings() {}
  virtual const char* getDeviceType() const { return nullptr; }
  // Ports: the device takes over the caller's reference; removing releases it.
  virtual bool addInput(PPort* port, bool registerPort);
  virtual bool removeInput(PPort* port);
  virtual bool addOutput(PPort* port, bool registerPort);
  virtual bool removeOutput(PPort* port);

  // type null: all ports. Lent.
  int32_t countInputs(const char* type = nullptr) const;
  PPort* getInput(int32_t index, const char* type = nullptr) const;
  PPort* getInput(const char* name) const;
  int32_t countOutputs(const char* type = nullptr) const;
  PPort* getOutput(int32_t index, const char* type = nullptr) const;
  PPort* getOutput(const char* name) const;

  // The port-owner interface's operations.
  FResult connectPort(CmObject* object);
  bool canConnectPort(CmObject* object);

  // PPortOwner.
  bool getOwnerName(CmString& name) const override;
  bool isPortDevice() const override { return true; }
  int32_t countPorts(bool outputKind) const override;
  PPort* getPort(bool outputKind, int32_t index) const override;

  IPortOwner* getPortOwnerInterface() { return &portOwner_; }

 private:
  class PortOwner : public IPortOwner {
   public:
    explicit PortOwner(PDevice& device) : device_(device) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    FResult FW_COMCALL connectPort(FUnknown* object) override;
    int32_t FW_COMCALL canConnectPort(FUnknown* object) override;

   private:
    PDevice& device_;
  };

  PPort* portForConnection(CmObject* object) const;
  bool addPort(CmArray& ports, PPort* port, bool registerPort);
  bool removePort(CmArray& ports, PPort* port);
  static void detachPort(PPort* port);  // disconnects and unregisters

  PortOwner portOwner_;
  PDeviceNode* channels_ = nullptr;  // a child; not counted here beyond the child list
  CmArray inputs_{0, 5};             // owning
  CmArray outputs_{0, 5};            // owning
};

class PDeviceTree : public FTree {
  CM_CLASS(PDeviceTree, FTree)
 public:
  PDeviceTree();
  PDeviceTree(const PDeviceTree& other);
  ~PDeviceTree() override;
  CmObject* clone() const override { return new PDeviceTree(*this); }

  FNode* getRoot() const override { return root_; }
  const CmText& getTreeName() const { return name_; }
  // The root takes over the caller's reference on success (as FNode::addChild); removing gives
  // it back.
  bool addNode(PDeviceNode* node);
  bool removeNode(PDeviceNode* node);

 private:
  CmText name_;
  PDeviceNode* root_;  // owned
};

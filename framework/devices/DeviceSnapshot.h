// ParameterTagState: one entry of a snapshot filter. PSnapshotFilter: what a snapshot asks of
// its filter object. PDeviceNodePersistence: the attribute set, binary record and snapshot
// forms of device nodes, installed as the nodes' PDeviceNodeFormats.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/devices/DeviceTree.h"

class CmContainer;
class FAttributes;
class FAttributeStore;
class FObjectArchive;

class ParameterTagState : public CmObject {
  CM_CLASS(ParameterTagState, CmObject)
 public:
  ParameterTagState() = default;
  ParameterTagState(int32_t tag, float value, bool hasValue)
      : tag_(tag), value_(value), hasValue_(hasValue) {}
  ParameterTagState(const ParameterTagState& other)
      : CmObject(), tag_(other.tag_), value_(other.value_), hasValue_(other.hasValue_) {}
  CmObject* clone() const override { return new ParameterTagState(*this); }

  int32_t getTag() const { return tag_; }
  float getValue() const { return value_; }
  bool hasValue() const { return hasValue_ != 0; }

 private:
  int32_t tag_ = -1;
  float value_ = 0.0f;
  uint8_t hasValue_ = 0;
};

// A snapshot filter is any object that also derives from this.
class PSnapshotFilter {
 public:
  virtual bool wantsParameters(PDeviceNode& node) = 0;
  virtual int32_t countTagStates(PDeviceNode& node) = 0;
  // Adds new ParameterTagState entries to an owning container (it takes the references).
  virtual void collectTagStates(PDeviceNode& node, CmContainer& entries) = 0;

 protected:
  ~PSnapshotFilter() = default;
};

class PDeviceNodePersistence final : public PDeviceNodeFormats {
 public:
  // Snapshot keys.
  static constexpr const char* kParameterTags = "Parameter Tags";
  static constexpr const char* kParameterValues = "Parameter Values";
  static constexpr const char* kSubSnapshots = "SubSnapshots";
  static constexpr const char* kSubNodeName = "SubNodeName";
  static constexpr const char* kSubNodeIndex = "SubNodeIndex";
  static constexpr const char* kSubNodeClass = "SubNodeClass";
  // Version byte of the binary record.
  static constexpr int8_t kBinaryVersion = 2;

  // Attribute set: "DeviceNode Name", "ClassName", the FNode part, "Selected Preset",
  // "NodeFlags", "NumberClassIDs", "ClassIDs". Loading goes on after a failed part.
  bool saveAttributes(PDeviceNode& node, FAttributeStore& attributes) override;
  bool loadAttributes(PDeviceNode& node, FAttributeStore& attributes) override;
  // Display name, version byte 2, a preset byte and the preset index when it is 1.
  bool writeBinary(PDeviceNode& node, FObjectArchive& archive) override;
  bool readBinary(PDeviceNode& node, FObjectArchive& archive) override;
  // True when something was written; filter may be null.
  bool saveSnapshot(PDeviceNode& node, FAttributes& attributes, CmObject* filter) override;
  // Pairs before a bad one stay applied; true when everything was restored.
  bool restoreSnapshot(PDeviceNode& node, FAttributes& attributes) override;

  // Installs the one object as the nodes' formats (repeating changes nothing).
  static void install();
  static PDeviceNodePersistence& instance();

 private:
  bool saveParameters(PDeviceNode& node, FAttributes& attributes, PSnapshotFilter* filter);
  bool saveChildren(PDeviceNode& node, FAttributes& attributes, CmObject* filter);
  bool restoreParameters(PDeviceNode& node, FAttributes& attributes);
  bool restoreChild(PDeviceNode& node, FAttributes& set);
  bool replacePresetChoice(PDeviceNode& node, int32_t index);
};

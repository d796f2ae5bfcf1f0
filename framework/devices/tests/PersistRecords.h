// Fixtures of the device persistence tests and robustness runs: a node with parameters, a
// preset link whose choice is a plain integer value, and sample records (a node's binary
// record, a bank's binary record, a node's attribute set, a snapshot) with a reader that takes
// one, possibly mutated, record into fresh objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/devices/DeviceTree.h"
#include "framework/views/values/ValueKinds.h"

class FAttributes;

namespace persist_records {

// Parameters with tags 10, 11, ... as integer values from 0 to 100.
class ParamNode : public PDeviceNode {
 public:
  ParamNode(const char* name, int parameters);
  ParamNode(const ParamNode&) = delete;
  ParamNode& operator=(const ParamNode&) = delete;
  ~ParamNode() override;
  CmObject* clone() const override { return nullptr; }

  CmObject* queryParameter(int32_t code, int32_t indexOrTag, const char* name) override;
  int32_t queryParameterNumber(int32_t code, int32_t indexOrTag) override;
  PPresetBank* getPresetBank(int32_t index) override { return index == 0 ? bank : nullptr; }

  UIntValue& value(int index) { return *values_[size_t(index)]; }
  static constexpr int32_t kFirstTag = 10;

  PPresetBank* bank = nullptr;  // not counted
  // A tag of index answered as -1 from this index on (a negative tag in a save).
  int brokenFrom = -1;

 private:
  std::vector<UIntValue*> values_;  // owned
};

// The preset choice is a UIntValue from -1 to 100000; installed while it lives.
class TestPresetLink final : public PDevicePresetLink {
 public:
  TestPresetLink();
  TestPresetLink(const TestPresetLink&) = delete;
  TestPresetLink& operator=(const TestPresetLink&) = delete;
  ~TestPresetLink();
  UValue* createPresetChoice(PDeviceNode& node, PPresetBank& bank, int32_t index) override;
  int32_t currentPresetIndex(PDeviceNode&, PPresetBank&) override { return 0; }
  void presetChoiceChanged(PDeviceNode&, UValue&) override { ++changes; }
  CmObject* createPresetView(PDeviceNode&, UIDescriptionElement*) override { return nullptr; }

  int changes = 0;

 private:
  PDevicePresetLink* previous_;
};

// Registers the classes the records need (once).
void prepare();

// A root "Root" with 3 parameters and children "A" (2) and "B" (1, with child "C" of 1).
// The caller releases the root.
ParamNode* makeTree();

enum Kind { kNodeRecord = 0, kBankRecord, kNodeAttributes, kSnapshot, kKindCount };

// A valid record of the kind, to be mutated.
std::vector<uint8_t> sampleRecord(Kind kind);
// Reads one record of the kind into fresh objects; true when the reader accepted it.
bool readRecord(Kind kind, const uint8_t* data, size_t size);
// The robustness entry: from the seed, picks a kind, mutates its sample record (the kind and
// bytes go to kind and data when given, for a replay file) and reads it.
bool readMutatedRecord(uint32_t seed, Kind* kind = nullptr, std::vector<uint8_t>* data = nullptr);

// The bytes of an object's record in a binary object archive.
std::vector<uint8_t> archived(CmObject* object);
// The object read back from such bytes (one reference for the caller), or null.
CmObject* unarchived(const std::vector<uint8_t>& bytes, const char* className);

}  // namespace persist_records

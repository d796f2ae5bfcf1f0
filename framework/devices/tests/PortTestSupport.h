// A port owner with a name and its ports in order, and a port of any type, subtype and kind
// that joins its owner's list: the fixtures of the port view tests.
#pragma once

#include <vector>

#include "framework/devices/Port.h"

namespace port_test_support {

// A port owner with a name and its ports in order.
class Owner : public CmObject, public PPortOwner {
 public:
  explicit Owner(const char* name) : name_(name) {}
  bool getOwnerName(CmString& name) const override {
    name.getText() = name_;
    return true;
  }
  int32_t countPorts(bool outputKind) const override {
    return int32_t(list(outputKind).size());
  }
  PPort* getPort(bool outputKind, int32_t index) const override {
    return index >= 0 && index < countPorts(outputKind) ? list(outputKind)[size_t(index)] : nullptr;
  }
  std::vector<PPort*> outputs, inputs;

 private:
  const std::vector<PPort*>& list(bool outputKind) const { return outputKind ? outputs : inputs; }
  const char* name_;
};

class TestPort : public PMultiOutput {
 public:
  TestPort(Owner* owner, const char* name, bool input, const char* type, const char* subtype)
      : PMultiOutput(owner, name), type_(type), subtype_(subtype) {
    if (input) setFlags(getFlags() | kInputKind);
    if (owner) (input ? owner->inputs : owner->outputs).push_back(this);
  }
  const char* getType() const override { return type_; }
  const char* getSubtype() const override { return subtype_; }

 private:
  const char* type_;
  const char* subtype_;
};

}  // namespace port_test_support

// Recorders for the value tests: a target that logs updates and edit messages, a dependant
// that counts change notices, a component target with an optional edit listener.
#pragma once

#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/Message.h"
#include "framework/views/values/Value.h"

namespace value_fixtures {

// The program's registry, installed before any test adds a dependant.
inline FDependencies* const gRegistry = FDependencies::instance();

inline std::string textOf(UValue& value) {
  CmText text;
  value.getText(text);
  return text.text();
}

inline std::string joinLog(const std::vector<std::string>& log) {
  std::string all;
  for (const std::string& entry : log) all += (all.empty() ? "" : " ") + entry;
  return all;
}

// Delivers what the message loop would: every queued change.
inline void deliverDeferred() { FDependencies::instance()->flushDeferred(nullptr); }

class TargetLog : public CmObject {
 public:
  void update(CmObject* sender, int32_t hint) override {
    log.push_back("update:" + std::to_string(hint));
    lastSender = sender;
  }
  int notify(FMessage& message) override {
    log.push_back(std::string("message:") + message.getName());
    messageValue = message.getObject("Value");
    return 1;
  }
  std::string joined() const { return joinLog(log); }

  std::vector<std::string> log;
  CmObject* lastSender = nullptr;
  CmObject* messageValue = nullptr;
};

// Leaves an object that is going away, as every dependant must.
class DependantLog : public CmObject {
 public:
  void update(CmObject* sender, int32_t hint) override {
    hints.push_back(hint);
    lastSender = sender;
    if (hint == UValue::kHintDestroyed) sender->removeDependent(this);
  }
  std::vector<int32_t> hints;
  CmObject* lastSender = nullptr;
};

// A component: IValueTarget, and IValueEditListener when asked to be one.
class ComponentTarget : public IValueTarget, public IValueEditListener {
 public:
  explicit ComponentTarget(bool listens) : listens_(listens) {}
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (listens_ && id == IValueEditListener::kIid) {
      ++references;
      *object = static_cast<IValueEditListener*>(this);
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++references); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--references); }
  void FW_COMCALL reserved() override {}
  void FW_COMCALL valueChanged(IValue* value, int32_t tag) override {
    log.push_back("valueChanged:" + std::to_string(tag));
    lastValue = value;
  }
  void FW_COMCALL beginEdit(IValue*) override { log.push_back("beginEdit"); }
  void FW_COMCALL endEdit(IValue*) override { log.push_back("endEdit"); }
  std::string joined() const { return joinLog(log); }

  std::vector<std::string> log;
  IValue* lastValue = nullptr;
  int references = 0;

 private:
  bool listens_;
};

}  // namespace value_fixtures

// A component's window plug for the plug window tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/shell/PlugWindowManager.h"
#include "framework/views/Window.h"

namespace plug_test_support {

// A component's plug on the stack: records every call, counts references, never deletes itself.
class FakePlug final : public IWindowPlug {
 public:
  explicit FakePlug(const char* id) : id_(id) {}

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    if (id == kIUnknownId) {
      addRefThunk();
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--refs); }
  const char* FW_COMCALL getID() override { return id_.c_str(); }
  FResult FW_COMCALL closeRequest(IWindow* window, int32_t context) override {
    calls.push_back("closeRequest");
    lastWindow = window;
    lastContext = context;
    return closeAnswer;
  }
  FUnknown* FW_COMCALL create(int32_t context) override {
    calls.push_back("create");
    lastContext = context;
    return maker ? maker() : nullptr;
  }

  int refs = 1;
  FResult closeAnswer = kResultOk;
  std::function<FUnknown*()> maker;
  std::vector<std::string> calls;
  IWindow* lastWindow = nullptr;
  int32_t lastContext = -1;

 private:
  std::string id_;
};

// The manager made by its id, as a component makes it: its interface (one reference the caller
// releases), or null.
inline IPlugWindowManager* createPlugManager() {
  FUnknown* made = createHostObject(IPlugWindowManager::kIid);
  if (!made) return nullptr;
  void* manager = nullptr;
  const FResult result = made->queryInterface(IPlugWindowManager::kIid, &manager);
  made->releaseThunk();
  return result == kResultOk ? static_cast<IPlugWindowManager*>(manager) : nullptr;
}

}  // namespace plug_test_support

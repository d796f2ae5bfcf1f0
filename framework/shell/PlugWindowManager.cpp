#include "framework/shell/PlugWindowManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/StaticRegistration.h"
#include "framework/shell/WindowManager.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UPlugWindowManager, CmObject, 0);
CM_REGISTER_CLASS(UPlugWindowFactory, UWindowFactory, 0);

const FUID IPlugWindowManager::kIid(0x23F569F3, 0x6EBE44D6, 0x9C0364CE, 0x6908C3E8);

namespace plug_window_manager {

FUnknown* createPlugWindowManager() { return static_cast<IPlugWindowManager*>(new UPlugWindowManager); }

// The plug factories registered with the manager, in the order they were made (the order the
// manager lists them); unregistering takes them out.
std::vector<UPlugWindowFactory*>& liveFactories() {
  return FStaticInstance<std::vector<UPlugWindowFactory*>, UPlugWindowFactory>::get();
}

// The first plug factory whose ID equals id exactly, as the manager's findFactory compares; a
// framework factory of the same ID is never taken for the plug's.
UPlugWindowFactory* findPlugFactory(const char* id) {
  for (UPlugWindowFactory* factory : liveFactories()) {
    const char* factoryID = factory->getFactoryID();
    if (factoryID && std::strcmp(factoryID, id) == 0) return factory;
  }
  return nullptr;
}

void forget(UPlugWindowFactory* factory) {
  auto& live = liveFactories();
  auto it = std::find(live.begin(), live.end(), factory);
  if (it != live.end()) live.erase(it);
}

}  // namespace plug_window_manager

void UPlugWindowManager::registerHostClass() {
  registerClass(kIid, &plug_window_manager::createPlugWindowManager);
}

FResult FW_COMCALL UPlugWindowManager::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIid) {
    addRef();
    *object = static_cast<IPlugWindowManager*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL UPlugWindowManager::registerWindowPlug(IWindowPlug* plug) {
  if (!plug) return kResultFalse;
  new UPlugWindowFactory(plug);  // the manager's list keeps it until unregistered
  return kResultOk;
}

FResult FW_COMCALL UPlugWindowManager::unregisterWindowPlug(IWindowPlug* plug) {
  const char* id = plug ? plug->getID() : nullptr;
  if (!id) return kResultFalse;
  UPlugWindowFactory* factory = plug_window_manager::findPlugFactory(id);
  if (!factory) return kResultFalse;
  plug_window_manager::forget(factory);
  UWindowManager* manager = UWindowManager::getInstance();
  const int count = manager->countFactories();
  manager->removeFactory(factory);
  // A factory the manager no longer listed (a new manager) is released all the same: no
  // list can reach it any more.
  const bool removed = manager->countFactories() == count - 1;
  factory->release();
  return removed ? kResultOk : kResultFalse;
}

UPlugWindowFactory::UPlugWindowFactory(IWindowPlug* plug) : plug_(plug) {
  if (plug_) plug_->addRefThunk();
  plug_window_manager::liveFactories().push_back(this);
}

UPlugWindowFactory::~UPlugWindowFactory() {
  plug_window_manager::forget(this);
  if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(this);
  if (plug_) plug_->releaseThunk();
}

const char* UPlugWindowFactory::getFactoryID() { return plug_ ? plug_->getID() : nullptr; }

bool UPlugWindowFactory::isFactoryOf(UWindow* window) {
  const char* id = getFactoryID();
  return window && id && window->getName().compare(id) == 0;
}

bool UPlugWindowFactory::closesForLayout(UWindow* window, int32_t context) {
  if (!plug_) return false;
  return plug_->closeRequest(window ? window->getWindowInterface() : nullptr, context) == kResultOk;
}

UWindow* UPlugWindowFactory::createWindow(int32_t context) {
  FUnknown* made = plug_ ? plug_->create(context) : nullptr;
  if (!made) return nullptr;
  void* windowInterface = nullptr;
  UWindow* window = nullptr;
  if (made->queryInterface(IWindow::kInterfaceId, &windowInterface) == kResultOk && windowInterface) {
    auto* unknown = static_cast<FUnknown*>(static_cast<IWindow*>(windowInterface));
    window = UWindow::fromInterface(unknown);
    unknown->releaseThunk();
  }
  return window;
}

bool UPlugWindowFactory::storeWindowState(UWindow* window, FAttributes* attributes, int32_t context) {
  if (!window || !closesForLayout(window, context)) return false;
  return UWindowFactory::storeWindowState(window, attributes, context);
}

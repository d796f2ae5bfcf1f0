// Components' windows in window layouts.
// IWindowPlug: the component's object for one kind of window (implemented by components).
// IPlugWindowManager: the interface components register their plugs with.
// UPlugWindowManager: that interface, created through the host class registry by its id.
// UPlugWindowFactory: a window factory that forwards to one plug.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/shell/WindowLayout.h"

class IWindow;

class IWindowPlug : public FUnknown {
 public:
  // The factory ID of its windows (lent: it lives as long as the plug), or null.
  virtual const char* FW_COMCALL getID() = 0;
  // 0 lets a layout restore close the window and a capture store its state. The window
  // interface is lent; null when there is no window.
  virtual FResult FW_COMCALL closeRequest(IWindow* window, int32_t context) = 0;
  // The window to restore into, or null. Lent: the component keeps the windows it makes, as
  // it keeps those it opens itself, and releases them once they close.
  virtual FUnknown* FW_COMCALL create(int32_t context) = 0;

 protected:
  ~IWindowPlug() = default;
};

class IPlugWindowManager : public FUnknown {
 public:
  // The id components create the manager by, and the id of this interface.
  static const FUID kIid;

  // Wraps the plug in a factory registered with the window manager (which holds a reference
  // to the plug until it is unregistered); 0. A null plug: 1, nothing registered.
  virtual FResult FW_COMCALL registerWindowPlug(IWindowPlug* plug) = 0;
  // Removes and releases the first plug factory of the plug's ID; 1 when there is none.
  virtual FResult FW_COMCALL unregisterWindowPlug(IWindowPlug* plug) = 0;

 protected:
  ~IPlugWindowManager() = default;
};

class UPlugWindowManager : public IPlugWindowManager, public CmObject {
  CM_CLASS(UPlugWindowManager, CmObject)
 public:
  UPlugWindowManager() = default;
  UPlugWindowManager(const UPlugWindowManager&) = delete;
  UPlugWindowManager& operator=(const UPlugWindowManager&) = delete;
  CmObject* clone() const override { return new UPlugWindowManager; }

  // Its id: this interface, a reference added; other ids as CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }

  FResult FW_COMCALL registerWindowPlug(IWindowPlug* plug) override;
  FResult FW_COMCALL unregisterWindowPlug(IWindowPlug* plug) override;

  // Registers the creator under kIid (the shell library's deferred registration).
  static void registerHostClass();
};

class UPlugWindowFactory : public UWindowFactory {
  CM_CLASS(UPlugWindowFactory, UWindowFactory)
 public:
  // Holds a reference to the plug (none when null). Registers with the window manager.
  explicit UPlugWindowFactory(IWindowPlug* plug = nullptr);
  UPlugWindowFactory(const UPlugWindowFactory&) = delete;
  UPlugWindowFactory& operator=(const UPlugWindowFactory&) = delete;
  // Releases the plug and leaves the manager's factories, so no list keeps a dead factory.
  ~UPlugWindowFactory() override;
  // A new factory (registered too) of the same plug.
  CmObject* clone() const override { return new UPlugWindowFactory(plug_); }

  const char* getFactoryID() override;
  bool isFactoryOf(UWindow* window) override;
  bool closesForLayout(UWindow* window, int32_t context) override;
  // The plug's window when it is a framework window, else null; lent, as the plug lent it.
  UWindow* createWindow(int32_t context) override;
  bool storeWindowState(UWindow* window, FAttributes* attributes, int32_t context) override;

  // Lent.
  IWindowPlug* getPlug() const { return plug_; }

 private:
  IWindowPlug* plug_;
};

// The desktop's service interface for components (value and name of the control under the
// mouse, front document window and panel), its host class, and the proxy value it hands out.
#pragma once

#include "framework/controls/ValueProxy.h"
#include "framework/views/Window.h"

class IValue;

class UDesktopService : public FUnknown {
 public:
  // A new proxy on the value of the exposed control under the mouse (the caller's
  // reference), else null.
  virtual IValue* FW_COMCALL getValueUnderMouse() = 0;
  virtual FUnknown* FW_COMCALL getFrontDocumentWindow() = 0;
  virtual FUnknown* FW_COMCALL getFrontPanel() = 0;
  // 1 (nothing touched) without an exposed control with a value; else 0 with a new proxy in
  // *value and the name (empty when none) in the receiver when one is given.
  virtual FResult FW_COMCALL getValueAndNameUnderMouse(IValue** value, CmTextBase* name) = 0;

 protected:
  ~UDesktopService() = default;
};

// Mirrors one value without owning it: a dependent of it with its target and tag.
class UDesktopValueProxy : public UValueProxy {
 public:
  UDesktopValueProxy() = default;
  UDesktopValueProxy(const UDesktopValueProxy& other) : UValueProxy(other) {}
  ~UDesktopValueProxy() override;
  CmObject* clone() const override { return new UValueProxy(*this); }
  // Leaves the previous value first; the same value again changes nothing.
  void attach(UValue* value);
  void detach();
  UValue* getAttached() const { return attached_; }

 private:
  UValue* attached_ = nullptr;
};

// What the desktop needs of a control (a view of the class "UControl"); the controls install
// it. Without it no view has a value.
struct UDesktopControlAccess {
  UValue* (*getValue)(UView* control) = nullptr;  // no reference added
  bool (*isExposed)(UView* control) = nullptr;    // null: every control is exposed
};

class UDesktopServiceHost final : public UDesktopService {
 public:
  static UDesktopServiceHost& get();
  static void setControlAccess(const UDesktopControlAccess& access);
  // The controls' own access: their value and whether they are exposed.
  static void installControlAccess();

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  IValue* FW_COMCALL getValueUnderMouse() override;
  FUnknown* FW_COMCALL getFrontDocumentWindow() override;
  FUnknown* FW_COMCALL getFrontPanel() override;
  FResult FW_COMCALL getValueAndNameUnderMouse(IValue** value, CmTextBase* name) override;

  // The innermost control under the screen point (the cursor position for the mouse form):
  // its value and name (the value's target may name it through "Get Value Name", else the
  // control's tooltip). False without a control with a value, or when exposedOnly and the
  // innermost control is not exposed.
  static bool findControlAt(const UPoint& screen, UValue*& value, CmTextBase& name,
                            bool exposedOnly);
  static bool findControlUnderMouse(UValue*& value, CmTextBase& name, bool exposedOnly);

 private:
  UDesktopServiceHost() = default;
};

// Installs the service in the desktop and registers its host class under the service id; the
// windows get their drop targets, the desktop its monitor reader and its file drop handler,
// the pop-ups the monitors' work areas and count.
void registerDesktopService();

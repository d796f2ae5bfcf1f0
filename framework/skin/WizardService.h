// UIWizardService: the skin wizard's loading and building operations offered to components
// through the host class registry, with a wizard of its own and the windows it opened.
// IUIWizardService: its component interface (results 0 for success, non-zero for failure).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class IWindow;
class UHandlerBase;
class UIWizard;
class UView;
class UWindow;

class IUIWizardService : public FUnknown {
 public:
  // Either id creates the service and answers this interface.
  static const FUID kClassId;
  static const FUID kClassId2;

  // An object that answers the object interface and is an "FNPath"; else E_INVALIDARG. A skin
  // that fails to load shows the validation alert.
  virtual FResult FW_COMCALL loadSkin(FUnknown* path) = 0;
  // XML stored as raw data in the module (null: the program) made current; alert on failure.
  virtual FResult FW_COMCALL loadResourceDescription(void* module, const char* name) = 0;
  // A "qrf" archive stored as raw data made current; alert on failure.
  virtual FResult FW_COMCALL loadResourceSkin(void* module, const char* name) = 0;
  // Built-in XML merged or made current; always 0.
  virtual FResult FW_COMCALL loadDescriptionText(const char* text) = 0;
  // The template run as a modal dialog for the controller; 0 when it ran.
  virtual FResult FW_COMCALL runDialog(const char* templateName, FUnknown* controller) = 0;
  // The template built for the controller and opened in a centred document window (or a panel);
  // out: the window interface (one reference). 1 when nothing was built.
  virtual FResult FW_COMCALL openDocumentWindow(const char* templateName, FUnknown* controller,
                                                IWindow** window) = 0;
  virtual FResult FW_COMCALL openPanel(const char* templateName, FUnknown* controller, IWindow** window) = 0;
  // The template built for the controller; out: the view (one reference) or null. 1 when
  // nothing was built.
  virtual FResult FW_COMCALL createView(const char* templateName, FUnknown* controller, CmObject** view) = 0;
  // The description's bitmap of that name (one reference); 1 when there is none.
  virtual FResult FW_COMCALL getBitmap(const char* name, CmObject** bitmap) = 0;
  // A plug view around a "UView" for components (one reference for the caller); 1 and null
  // for other objects and while component hosting is missing.
  virtual FResult FW_COMCALL wrapView(FUnknown* view, FUnknown** plugView) = 0;

 protected:
  ~IUIWizardService() = default;
};

class UIWizardService : public IUIWizardService, public CmObject {
  CM_CLASS(UIWizardService, CmObject)
 public:
  // The framework controller over a component's controller interface, holding one
  // retainHandler for the caller, or null. Component hosting installs the real maker; the
  // default answers null.
  using ControllerAdapterMaker = UHandlerBase* (*)(FUnknown* controller);
  static void setControllerAdapterMaker(ControllerAdapterMaker maker);  // null: the default
  // A new plug view around a framework view (one reference for the caller). Component hosting
  // installs it; null: wrapView answers 1.
  using PlugViewWrapper = FUnknown* (*)(UView* view);
  static void setPlugViewWrapper(PlugViewWrapper wrapper);
  // Registers the creator under both class ids (the skin library's deferred registration).
  static void registerHostClasses();

  UIWizardService();
  // Closes the windows still in the list and releases the wizard.
  ~UIWizardService() override;
  UIWizardService(const UIWizardService&) = delete;
  UIWizardService& operator=(const UIWizardService&) = delete;

  // Either class id: this interface (a reference added); the object interface id (null): the
  // service's wizard (no reference added); others as CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }

  FResult FW_COMCALL loadSkin(FUnknown* path) override;
  FResult FW_COMCALL loadResourceDescription(void* module, const char* name) override;
  FResult FW_COMCALL loadResourceSkin(void* module, const char* name) override;
  FResult FW_COMCALL loadDescriptionText(const char* text) override;
  FResult FW_COMCALL runDialog(const char* templateName, FUnknown* controller) override;
  FResult FW_COMCALL openDocumentWindow(const char* templateName, FUnknown* controller,
                                        IWindow** window) override;
  FResult FW_COMCALL openPanel(const char* templateName, FUnknown* controller, IWindow** window) override;
  FResult FW_COMCALL createView(const char* templateName, FUnknown* controller, CmObject** view) override;
  FResult FW_COMCALL getBitmap(const char* name, CmObject** bitmap) override;
  FResult FW_COMCALL wrapView(FUnknown* view, FUnknown** plugView) override;

  // A window it opened that is destroyed (hint 2) leaves the list.
  void update(CmObject* changed, int32_t hint) override;

  UIWizard* getWizard() const { return wizard_; }
  int countWindows() const { return int(windows_.size()); }

 private:
  // The template built for an adapter of the controller, with the service's wizard as default;
  // null when there is no adapter or no such template.
  UView* build(const char* templateName, FUnknown* controller);
  FResult openWindow(const char* templateName, FUnknown* controller, int kind, IWindow** out);
  FResult loaded(bool ok);

  UIWizard* wizard_;
  std::vector<UWindow*> windows_;  // not referenced; each is listened to
};

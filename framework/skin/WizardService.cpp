/*
 * Loads skins, runs dialogs and builds views and windows for components, passing the work to one
 * wizard that the service owns. Global state is changed only inside scope objects: loads mask a
 * skin option, and builds and dialogs make this wizard the default, each restored when the scope
 * ends. A component's controller must first become a framework handler through an installable
 * maker; without one, nothing is built. Opened windows go into a list without a reference, so the
 * service listens to each window and drops its entry when told that it is going away.
 */
#include "framework/skin/WizardService.h"

#include <algorithm>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"
#include "framework/io/Stream.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Element.h"
#include "framework/views/BaseView.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UIWizardService, CmObject, 0);

const FUID IUIWizardService::kClassId(0xD7D198F9, 0xF68B47B8, 0xBEB8A933, 0x07472D44);
const FUID IUIWizardService::kClassId2(0xF67EDA81, 0xC0B44887, 0xBCA6D40F, 0x8D0A65B1);

namespace skin_wizard_service {

// Stands in until a real maker is installed, so gAdapterMaker can be called without a null check.
UHandlerBase* noAdapter(FUnknown*) { return nullptr; }
UIWizardService::ControllerAdapterMaker gAdapterMaker = &noAdapter;

// Casts to the interface base because the class also derives from CmObject, and the two bases may
// lie at different addresses. Each call makes a separate service with its own wizard and window
// list.
FUnknown* createService() { return static_cast<IUIWizardService*>(new UIWizardService); }

// The service's wizard is the default for the duration.
class DefaultWizardScope {
 public:
  // Saves the previous default before replacing it, so nested scopes unwind correctly in reverse
  // order.
  explicit DefaultWizardScope(UIWizard* wizard) : previous_(UIWizard::getDefault()) {
    UIWizard::setDefault(wizard);
  }
  ~DefaultWizardScope() { UIWizard::setDefault(previous_); }
  DefaultWizardScope(const DefaultWizardScope&) = delete;
  DefaultWizardScope& operator=(const DefaultWizardScope&) = delete;

 private:
  UIWizard* previous_;
};

// Loads do not reset the application scheme; the option is restored afterwards.
class NoSchemeResetScope {
 public:
  // Clears just the kUIResetScheme bit and keeps the others. The destructor writes back the whole
  // saved value, so other option changes made during the load are also undone.
  NoSchemeResetScope() : options_(getUISkinOptions()) { setUISkinOptions(options_ & ~kUIResetScheme); }
  ~NoSchemeResetScope() { setUISkinOptions(options_); }
  NoSchemeResetScope(const NoSchemeResetScope&) = delete;
  NoSchemeResetScope& operator=(const NoSchemeResetScope&) = delete;

 private:
  int32_t options_;
};

// The adapter of the controller interface, released with the scope.
class AdapterScope {
 public:
  // A null controller never reaches the maker; it gives a null adapter, which callers treat as
  // failure.
  explicit AdapterScope(FUnknown* controller) : adapter_(controller ? gAdapterMaker(controller) : nullptr) {}
  ~AdapterScope() {
    if (adapter_) adapter_->releaseHandler();
  }
  AdapterScope(const AdapterScope&) = delete;
  AdapterScope& operator=(const AdapterScope&) = delete;
  UHandlerBase* get() const { return adapter_; }

 private:
  UHandlerBase* adapter_;
};

// Null until hosting installs a wrapper; wrapView tests it before calling.
UIWizardService::PlugViewWrapper gPlugViewWrapper = nullptr;

}  // namespace skin_wizard_service

void UIWizardService::setPlugViewWrapper(PlugViewWrapper wrapper) {
  skin_wizard_service::gPlugViewWrapper = wrapper;
}

void UIWizardService::setControllerAdapterMaker(ControllerAdapterMaker maker) {
  // Null goes back to noAdapter, which keeps the pointer callable at all times.
  skin_wizard_service::gAdapterMaker = maker ? maker : &skin_wizard_service::noAdapter;
}

void UIWizardService::registerHostClasses() {
  registerClass(kClassId, &skin_wizard_service::createService);
  registerClass(kClassId2, &skin_wizard_service::createService);
}

UIWizardService::UIWizardService() : wizard_(new UIWizard) {}

UIWizardService::~UIWizardService() {
  std::vector<UWindow*> windows;
  // Empties the member list first, so the loop runs over a local copy that no callback can change.
  windows.swap(windows_);
  for (UWindow* window : windows) {
    // Stops listening before the close, so closing cannot call update on a service that is being
    // destroyed.
    window->removeDependent(this);
    // The hosted base view closes and releases the window it made.
    UView* content = window->getSubViewCount() == 1 ? window->getSubView(0) : nullptr;
    if (content && content->isKindOf("UBaseView"))
      static_cast<UBaseView*>(content)->closeWindow();
    else
      window->close();
  }
  // Comes after the windows are closed, so their views are torn down while the service still holds
  // its wizard.
  wizard_->release();
}

FResult FW_COMCALL UIWizardService::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kClassId || id == kClassId2) {
    addRef();
    *object = static_cast<IUIWizardService*>(this);
    return kResultOk;
  }
  // The null id asks for the framework object behind an interface. Here that is the wizard, not
  // the service, and the caller must not release it.
  if (id == FUID()) {
    *object = wizard_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

// Shared ending of the loads that can fail: turns the wizard's answer into a result code and shows
// the alert on failure. Arguments rejected earlier return without an alert.
FResult UIWizardService::loaded(bool ok) {
  if (ok) return kResultOk;
  wizard_->showValidationAlert();
  return kResultFalse;
}

FResult FW_COMCALL UIWizardService::loadSkin(FUnknown* path) {
  void* object = nullptr;
  // The null id yields an untyped pointer, so the class name is checked through CmObject before
  // the cast to FNPath.
  if (!path || path->queryInterface(FUID(), &object) != kResultOk || !object ||
      !static_cast<CmObject*>(object)->isKindOf("FNPath"))
    return kInvalidArgument;
  skin_wizard_service::NoSchemeResetScope noReset;
  return loaded(wizard_->loadSkinFile(static_cast<FNPath*>(static_cast<CmObject*>(object))));
}

FResult FW_COMCALL UIWizardService::loadResourceDescription(void* module, const char* name) {
  if (!name) return kInvalidArgument;
  skin_wizard_service::NoSchemeResetScope noReset;
  FResourceRef resource(name, FResourceRef::kData, module);
  return loaded(wizard_->loadResourceDescription(resource, false));
}

FResult FW_COMCALL UIWizardService::loadResourceSkin(void* module, const char* name) {
  if (!name) return kInvalidArgument;
  skin_wizard_service::NoSchemeResetScope noReset;
  FResourceRef resource(name, FResourceRef::kData, module);
  return loaded(wizard_->loadResourceSkin(resource));
}

FResult FW_COMCALL UIWizardService::loadDescriptionText(const char* text) {
  // Null text counts as nothing to load and succeeds.
  if (!text) return kResultOk;
  skin_wizard_service::NoSchemeResetScope noReset;
  wizard_->loadDescriptionText(text);
  return kResultOk;
}

FResult FW_COMCALL UIWizardService::runDialog(const char* templateName, FUnknown* controller) {
  skin_wizard_service::AdapterScope adapter(controller);
  if (!adapter.get() || !templateName) return kResultFalse;
  // Declared after the adapter, so it is destroyed first: the old default wizard is back before
  // the adapter is released. It covers the whole modal run, including anything the dialog builds
  // meanwhile.
  skin_wizard_service::DefaultWizardScope asDefault(wizard_);
  return wizard_->runTemplateDialog(templateName, adapter.get(), 0, nullptr) ? kResultOk : kResultFalse;
}

// The caller receives the new view and must release it or hand it on. The adapter scope gives up
// its own hold on return, whether or not a view was made.
UView* UIWizardService::build(const char* templateName, FUnknown* controller) {
  skin_wizard_service::AdapterScope adapter(controller);
  if (!adapter.get() || !templateName) return nullptr;
  skin_wizard_service::DefaultWizardScope asDefault(wizard_);
  return wizard_->createViewFromTemplate(templateName, adapter.get(), nullptr);
}

FResult UIWizardService::openWindow(const char* templateName, FUnknown* controller, int kind, IWindow** out) {
  // Cleared before anything can fail, so the caller never reads a stale pointer.
  if (out) *out = nullptr;
  UView* view = build(templateName, controller);
  if (!view) return kResultFalse;
  // Only a UBaseView can make its own window, so a template with any other root view is released
  // and reported as failure.
  if (!view->isKindOf("UBaseView")) {
    view->release();
    return kResultFalse;
  }
  auto* base = static_cast<UBaseView*>(view);
  // Set before windowize, so the key, which is the template name, is already in place when the
  // window is made.
  base->setStateKey(templateName);
  UWindow* window = base->windowize(kind, true, true);
  base->release();  // the window holds the view
  if (!window) return kResultFalse;
  // The list entry and the listener registration belong together: update removes the entry by
  // pointer, and without the registration a dead window would stay in the list.
  windows_.push_back(window);
  window->addDependent(this);
  if (out) {
    // This reference belongs to the caller; the service keeps none for itself.
    window->addRef();
    *out = window->getWindowInterface();
  }
  return kResultOk;
}

FResult FW_COMCALL UIWizardService::openDocumentWindow(const char* templateName, FUnknown* controller,
                                                       IWindow** window) {
  return openWindow(templateName, controller, UBaseView::kDocument, window);
}

FResult FW_COMCALL UIWizardService::openPanel(const char* templateName, FUnknown* controller,
                                              IWindow** window) {
  return openWindow(templateName, controller, UBaseView::kPanel, window);
}

FResult FW_COMCALL UIWizardService::createView(const char* templateName, FUnknown* controller,
                                               CmObject** view) {
  UView* built = build(templateName, controller);
  // Without an out pointer nobody would own the view, so it is released, yet the result still
  // tells whether the template could be built.
  if (view)
    *view = built;
  else if (built)
    built->release();
  return built ? kResultOk : kResultFalse;
}

FResult FW_COMCALL UIWizardService::getBitmap(const char* name, CmObject** bitmap) {
  if (bitmap) *bitmap = nullptr;
  UIDescription* description = wizard_->peekDescription();
  // A missing description or a null name is handled like an unknown bitmap. With a null out
  // pointer the call only tests whether the bitmap exists.
  UBitmap* found = description && name ? description->getBitmap(name, true) : nullptr;
  if (!found) return kResultFalse;
  if (bitmap) {
    found->addRef();
    *bitmap = found;
  }
  return kResultOk;
}

FResult FW_COMCALL UIWizardService::wrapView(FUnknown* view, FUnknown** plugView) {
  if (!plugView) return kResultFalse;
  *plugView = nullptr;
  // The framework object behind the interface (the null id adds no reference).
  void* object = nullptr;
  if (!view || view->queryInterface(FUID(), &object) != kResultOk || !object) return kResultFalse;
  CmObject* framework = static_cast<CmObject*>(object);
  // The kind check must come before the cast to UView, since the null id can return any framework
  // object.
  if (!framework->isKindOf("UView") || !skin_wizard_service::gPlugViewWrapper) return kResultFalse;
  *plugView = skin_wizard_service::gPlugViewWrapper(static_cast<UView*>(framework));
  return *plugView ? kResultOk : kResultFalse;
}

void UIWizardService::update(CmObject* changed, int32_t hint) {
  if (hint != 2) return;
  // Compares addresses only and does not use the object as a window, so notices from objects not
  // in the list are ignored.
  auto found = std::find(windows_.begin(), windows_.end(), changed);
  if (found == windows_.end()) return;
  windows_.erase(found);
  changed->removeDependent(this);
}

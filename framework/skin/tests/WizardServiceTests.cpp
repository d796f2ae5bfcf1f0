/*
 * Tests the host-facing service that loads skins, builds views and opens panels for a component,
 * mostly through its interface pointer. The fixture swaps in process-wide helpers (a recording
 * alert seam, an adapter maker, a base view creator) and takes them out again afterwards. A test
 * obtains a service by class id, loads template text into the service's own wizard and then asks
 * for views or panels, with the adapter maker turning the component into the controller they are
 * built for. Reference counts are checked along the way, because callers, adapters, windows and
 * views hold counted references. Panels also need the message loop turned before a closed window
 * is gone.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/WizardService.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/BaseView.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/Handler.h"

namespace skin_wizard_service_test {

// Answers at once instead of opening a modal box, so a failed load cannot stop the test run, and
// keeps the text for comparison.
struct Alerts : FModalSeam {
  std::vector<std::string> texts;
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    texts.emplace_back(text ? text : "");
    return 1;
  }
};

// The component's controller and the framework controller over it in one: the adapter maker
// below answers it for its own interface, counting holds as references.
class TestController : public CmObject, public UHandlerBase {
 public:
  // Handler holds go to the object's own count, so getRefCount() shows what adapters and views
  // still hold; a count of 1 means just the test's reference is left.
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  CmObject* getObject() override { return this; }
  UValue* findValue(const char*) override { return nullptr; }
  // Runs in the middle of a build. The default wizard has to be noted here, because it is switched
  // back before createView returns.
  void templateViewCreated(CmObject* view, UIDescriptionElement*) override {
    built.push_back(view);
    defaultDuringBuild = UIWizard::getDefault();
  }
  std::vector<CmObject*> built;
  UIWizard* defaultDuringBuild = nullptr;
};

// Returns the controller with one handler hold that the receiver must give back, or null when the
// component yields no object or another kind of object. The query is not balanced by a release, so
// the counts below work out only if it adds no reference.
UHandlerBase* adaptTestController(FUnknown* component) {
  void* object = nullptr;
  if (component->queryInterface(FUID(), &object) != kResultOk || !object) return nullptr;
  // The void pointer must first become the CmObject* it was stored as; dynamic_cast cannot start
  // from void*, and it also checks that the object really is a TestController.
  auto* controller = dynamic_cast<TestController*>(static_cast<CmObject*>(object));
  if (controller) controller->retainHandler();
  return controller;
}

// The template's base view, as the factory's creator makes it: rectangle, title, template name
// and controller.
UView* makeBaseView(const UIViewMaking& making) {
  auto* view = new UBaseView(making.rect, making.style, making.title);
  view->setTemplateName(making.text);
  view->setController(making.controller);
  return view;
}

// The 120 wide template is split into two children of 60 each. The tests rely on the name "Mixer",
// on the two children and on the second one being "right".
const char kTemplates[] =
    "<skin><templates>"
    "<template name=\"Mixer\" title=\"Mixer\" rect=\"0,0,120,80\">"
    "<view title=\"left\" rect=\"0,0,60,80\"/><view title=\"right\" rect=\"60,0,120,80\"/>"
    "</template>"
    "</templates></skin>";

// Everything installed here is global to the process, so SetUp and TearDown must stay in step when
// something is added.
class WizardService : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    FDependencies::instance();
    FModalSeam::install(&alerts_);
    UController::setApplicationName("RxWizardServiceTests");
    controller_.reset(new UController(UController::kHosted));
    UIWizardService::setControllerAdapterMaker(&adaptTestController);
    // The replaced creator is kept, so that TearDown can register it again for tests that need the
    // usual base view.
    previousBaseView_ = registerViewCreator("UBaseView", &makeBaseView);
  }
  void TearDown() override {
    registerViewCreator("UBaseView", previousBaseView_);
    UIWizardService::setControllerAdapterMaker(nullptr);
    // The seam points at a member of this fixture and must be uninstalled before the fixture is
    // destroyed, or the global pointer would dangle.
    FModalSeam::install(nullptr);
    controller_.reset();
    setUISkinOptions(0x1D);
  }
  // A service as a component gets it: through its class id.
  static IUIWizardService* create() {
    // The static initializer runs the registration once per process, however many services the
    // tests create; the comma expression just supplies a value to store.
    static const bool registered = (UIWizardService::registerHostClasses(), true);
    (void)registered;
    // The caller owns the one reference the new object starts with and gives it back with
    // releaseThunk().
    return static_cast<IUIWizardService*>(createHostObject(IUIWizardService::kClassId));
  }
  // Loop steps until done (closed windows are released by the loop), within a bound.
  bool pumpUntil(const std::function<bool()>& done) {
    // The bound is 200 loop steps, not a time. The condition is asked before each step, so nothing
    // is processed when it already holds.
    for (int i = 0; i < 200 && !done(); ++i) controller_->processNextMessage();
    return done();
  }
  // An unchecked downcast, valid only for interfaces that come from a UIWizardService.
  static UIWizardService& serviceOf(IUIWizardService* service) {
    return *static_cast<UIWizardService*>(service);
  }

  Alerts alerts_;
  std::unique_ptr<UController> controller_;
  UIViewCreator previousBaseView_ = nullptr;
};

TEST_F(WizardService, BothClassIdsCreateItAndTheQueryRulesHold) {
  // Called for the registration inside create(): the loop below uses createHostObject() directly
  // and would find no class without it.
  create()->releaseThunk();
  for (const FUID& id : {IUIWizardService::kClassId, IUIWizardService::kClassId2}) {
    FUnknown* made = createHostObject(id);
    ASSERT_NE(made, nullptr);
    auto* service = static_cast<IUIWizardService*>(made);
    UIWizardService& object = serviceOf(service);
    EXPECT_EQ(object.getRefCount(), 1);
    // Either id: the service interface with a reference.
    for (const FUID& asked : {IUIWizardService::kClassId, IUIWizardService::kClassId2}) {
      void* answer = nullptr;
      ASSERT_EQ(made->queryInterface(asked, &answer), kResultOk);
      EXPECT_EQ(answer, static_cast<void*>(service));
      EXPECT_EQ(object.getRefCount(), 2);
      // Gives back the reference from the query, so that the next id starts from 1 again and can
      // expect 2.
      made->releaseThunk();
    }
    // The object interface: the service's own wizard, no reference added.
    void* wizard = nullptr;
    ASSERT_EQ(made->queryInterface(FUID(), &wizard), kResultOk);
    EXPECT_EQ(wizard, static_cast<void*>(object.getWizard()));
    EXPECT_NE(object.getWizard(), UIWizard::existingInstance()) << "not the global wizard";
    EXPECT_STREQ(static_cast<CmObject*>(wizard)->getClassName(), "UIWizard");
    EXPECT_EQ(object.getRefCount(), 1);
    // Anything else as any framework object.
    void* unknown = nullptr;
    ASSERT_EQ(made->queryInterface(kIUnknownId, &unknown), kResultOk);
    // Both sides are cast to the CmObject base before becoming void*, because with several base
    // classes the same object can have different addresses.
    EXPECT_EQ(unknown, static_cast<void*>(static_cast<CmObject*>(&object)));
    EXPECT_EQ(object.getRefCount(), 2);
    object.release();
    void* none = &none;
    EXPECT_EQ(made->queryInterface(FUID(1, 2, 3, 4), &none), kNoInterface);
    // A remaining count of 0 proves that the references taken above were all given back.
    EXPECT_EQ(made->releaseThunk(), 0u);
  }
}

TEST_F(WizardService, LoadsTakeOnlyPathsAndShowTheAlertWhenTheyFail) {
  IUIWizardService* service = create();
  ASSERT_NE(service, nullptr);
  UIWizard* wizard = serviceOf(service).getWizard();

  // Not a path: refused without a look at it.
  UView notAPath(URect(0, 0, 1, 1), "view");
  // A wrong argument gives kInvalidArgument without an alert, while a path that cannot be loaded
  // gives kResultFalse with one.
  EXPECT_EQ(service->loadSkin(&notAPath), kInvalidArgument);
  EXPECT_EQ(service->loadSkin(nullptr), kInvalidArgument);
  EXPECT_TRUE(alerts_.texts.empty());

  // A path that is no skin: failure and the alert.
  FNPath missing("C:\\no\\such\\skin.bmp", FPath::kFile);
  EXPECT_EQ(service->loadSkin(static_cast<CmObject*>(&missing)), kResultFalse);
  ASSERT_EQ(alerts_.texts.size(), 1u);
  EXPECT_EQ(alerts_.texts[0], "Skin validation failed: Invalid Skin File!\n");
  EXPECT_EQ(service->loadResourceDescription(nullptr, "NOSUCHSKIN"), kResultFalse);
  EXPECT_EQ(service->loadResourceSkin(nullptr, "NOSUCHSKIN"), kResultFalse);
  // One alert for the missing file and one for each of the two missing resources make 3.
  EXPECT_EQ(alerts_.texts.size(), 3u);
  // The caller cannot learn of malformed text from the result, which is kResultOk here too.
  EXPECT_EQ(service->loadDescriptionText("<skin><unclosed"), kResultOk) << "read errors are silent";
  EXPECT_EQ(alerts_.texts.size(), 3u);
  EXPECT_EQ(getUISkinOptions(), 0x1D) << "the scheme-reset option is back";

  // The program's raw-data skin, then built-in text merged into it, in the service's wizard.
  EXPECT_EQ(service->loadResourceDescription(nullptr, "WIZARDXML"), kResultOk);
  EXPECT_EQ(service->loadDescriptionText(kTemplates), kResultOk);
  ASSERT_NE(wizard->peekDescription(), nullptr);
  EXPECT_NE(wizard->peekDescription()->findTemplate("fromResource"), nullptr);
  EXPECT_NE(wizard->peekDescription()->findTemplate("Mixer"), nullptr);
  EXPECT_EQ(alerts_.texts.size(), 3u);
  service->releaseThunk();
}

TEST_F(WizardService, ViewsAreBuiltForTheControllerThroughTheAdapter) {
  IUIWizardService* service = create();
  service->loadDescriptionText(kTemplates);
  auto* component = new TestController;
  // Starts non-null, so the null check after the failed call proves that the output is cleared.
  CmObject* view = component;  // overwritten

  // Without an adapter maker (no component hosting yet) nothing is built.
  UIWizardService::setControllerAdapterMaker(nullptr);
  EXPECT_EQ(service->createView("Mixer", static_cast<CmObject*>(component), &view), kResultFalse);
  EXPECT_EQ(view, nullptr);
  UIWizardService::setControllerAdapterMaker(&adaptTestController);

  UIWizard application;  // the default dialogs use until the service builds
  UIWizard::setDefault(&application);
  ASSERT_EQ(service->createView("Mixer", static_cast<CmObject*>(component), &view), kResultOk);
  ASSERT_NE(view, nullptr);
  // One entry although the template has two children: the controller is told of the template's own
  // view, not of the views inside it.
  EXPECT_EQ(component->built, std::vector<CmObject*>{view}) << "built for this controller";
  EXPECT_EQ(component->defaultDuringBuild, serviceOf(service).getWizard());
  EXPECT_EQ(UIWizard::getDefault(), &application) << "the previous default is back";
  auto* built = static_cast<UView*>(view);
  EXPECT_STREQ(built->getName().text(), "Mixer");
  ASSERT_EQ(built->getSubViewCount(), 2);
  EXPECT_STREQ(built->getSubView(1)->getName().text(), "right");
  EXPECT_EQ(built->getRefCount(), 1) << "the caller's";
  built->release();
  // Checked after the view is released, so that neither the build nor the view can still account
  // for a hold.
  EXPECT_EQ(component->getRefCount(), 1) << "the adapter's hold went with the build";

  EXPECT_EQ(service->createView("NoSuchTemplate", static_cast<CmObject*>(component), &view), kResultFalse);
  // The variable still held the view released above; clearing it on failure keeps the caller from
  // using that stale pointer.
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(service->createView("Mixer", nullptr, &view), kResultFalse);
  // Preset to a real object, like the bitmap below, to show that these calls also clear their
  // output when they fail.
  FUnknown* plug = component;
  EXPECT_EQ(service->wrapView(static_cast<CmObject*>(component), &plug), kResultFalse);
  EXPECT_EQ(plug, nullptr);
  CmObject* bitmap = component;
  EXPECT_EQ(service->getBitmap("none", &bitmap), kResultFalse);
  EXPECT_EQ(bitmap, nullptr);
  service->releaseThunk();
  component->release();
}

TEST_F(WizardService, PanelsOpenUnderTheTemplatesNameAndCloseWithTheService) {
  IUIWizardService* service = create();
  service->loadDescriptionText(kTemplates);
  auto* component = new TestController;
  IWindow* first = nullptr;
  ASSERT_EQ(service->openPanel("Mixer", static_cast<CmObject*>(component), &first), kResultOk);
  ASSERT_NE(first, nullptr);
  // Gets the window object behind the interface; the reference to give back stays with the
  // interface pointer.
  UWindow* window = UWindow::fromInterface(first);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isKindOf("UPanel"));
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(window->getSubViewCount(), 1);
  ASSERT_TRUE(window->getSubView(0)->isKindOf("UBaseView"));
  auto* base = static_cast<UBaseView*>(window->getSubView(0));
  EXPECT_STREQ(base->getStateKey().text(), "Mixer");
  EXPECT_EQ(base->getController(), static_cast<UHandlerBase*>(component));
  EXPECT_EQ(serviceOf(service).countWindows(), 1);

  // Closed and gone: it leaves the list.
  base->closeWindow();
  // Closing leaves the release to the loop, but the test's own reference would still keep the
  // window alive, so it goes before pumping.
  first->releaseThunk();
  EXPECT_TRUE(pumpUntil([&] { return serviceOf(service).countWindows() == 0; }));

  // The rest close with the service (one here: every close waits for Wine's unmap).
  IWindow* second = nullptr;
  ASSERT_EQ(service->openPanel("Mixer", static_cast<CmObject*>(component), &second), kResultOk);
  EXPECT_EQ(serviceOf(service).countWindows(), 1);
  // A failed open must clear the stale pointer in first and leave the list of windows at 1.
  EXPECT_EQ(service->openPanel("NoSuchTemplate", static_cast<CmObject*>(component), &first), kResultFalse);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(serviceOf(service).countWindows(), 1);
  // The test's reference on second keeps that window object alive past the service, so its state
  // can still be looked at.
  service->releaseThunk();
  UWindow* left = UWindow::fromInterface(second);
  EXPECT_FALSE(left->isVisible());
  EXPECT_EQ(UDesktop::get().removeAnywhere(left), -1) << "off the desktop";
  second->releaseThunk();
  // The service is gone and cannot be asked for its window count, so the component's reference
  // count tells when the last view has let go.
  EXPECT_TRUE(pumpUntil([&] { return component->getRefCount() == 1; }))
      << "the windows went, and their views with the controller";
  component->release();
}

}  // namespace skin_wizard_service_test

// The plug window manager as components reach it, and the factory that forwards to a plug.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/shell/PlugWindowManager.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/PlugTestSupport.h"
#include "framework/views/Window.h"

namespace plug_window_manager_tests {

using plug_test_support::FakePlug;

// A document window of that name, not opened.
class StateWindow : public UWindow {
 public:
  explicit StateWindow(const char* name) : UWindow(URect(10, 10, 210, 110), name, kDocumentPlane) {}
};

// getObject hands over a reference with the object, so it is given back before only the presence
// of the entry is reported.
bool hasPosition(FAttributes& attributes) {
  CmObject* position = attributes.getObject("Position", "UPoint");
  if (!position) return false;
  position->release();
  return true;
}

// Each test must undo its own registrations: SetUp records how many factories the window manager
// lists, and TearDown expects exactly that number again.
class PlugWindowManagerTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once for each suite using the fixture, and the derived PlugFactoryTest
  // inherits it, so both calls have to bear being repeated in one process.
  static void SetUpTestSuite() {
    registerFrameworkShell();
    runDeferredRegistrations();
  }
  void SetUp() override { before_ = UWindowManager::getInstance()->countFactories(); }
  // This runs after the test body, so factories that were locals of the body have been destroyed
  // and must have left the manager by now.
  void TearDown() override {
    // Every factory a test registered is gone again.
    EXPECT_EQ(UWindowManager::getInstance()->countFactories(), before_);
  }

  // The manager comes with one reference that belongs to the caller; a test ends by giving it back
  // through releaseThunk().
  static IPlugWindowManager* createManager() { return plug_test_support::createPlugManager(); }

  int before_ = 0;
};

TEST_F(PlugWindowManagerTest, IsCreatedThroughTheHostClassRegistryByItsId) {
  // The four words are the digits of the registry string below in reading order: 6EBE44D6 appears
  // as 6EBE-44D6, and 9C0364CE with 6908C3E8 as 9C03-64CE6908C3E8.
  FUnknown* made = createHostObject(FUID(0x23F569F3, 0x6EBE44D6, 0x9C0364CE, 0x6908C3E8));
  ASSERT_NE(made, nullptr);
  void* object = nullptr;
  // A default-constructed id asks for the CmObject behind the interface. The pointer is lent
  // without a reference: the count is still 1 below, and the single release brings it to 0.
  ASSERT_EQ(made->queryInterface(FUID(), &object), kResultOk);
  auto* cm = static_cast<CmObject*>(object);
  EXPECT_STREQ(cm->getClassName(), "UPlugWindowManager");
  EXPECT_EQ(cm->getRefCount(), 1);
  EXPECT_EQ(made->releaseThunk(), 0u);
  // Its id is {23F569F3-6EBE-44D6-9C03-64CE6908C3E8} in GUID byte order.
  char text[FUID::kRegistryStringSize];
  IPlugWindowManager::kIid.toRegistryString(text);
  EXPECT_STREQ(text, "{23F569F3-6EBE-44D6-9C03-64CE6908C3E8}");
}

TEST_F(PlugWindowManagerTest, AnswersItsInterfaceAndIUnknownAndCountsReferences) {
  IPlugWindowManager* manager = createManager();
  ASSERT_NE(manager, nullptr);
  void* object = nullptr;
  ASSERT_EQ(manager->queryInterface(IPlugWindowManager::kIid, &object), kResultOk);
  EXPECT_EQ(object, manager);
  // Creation gave one reference and the query above a second, so this one makes three; the two
  // releases lead back to the creator's one.
  EXPECT_EQ(manager->addRefThunk(), 3u);
  EXPECT_EQ(manager->releaseThunk(), 2u);
  EXPECT_EQ(manager->releaseThunk(), 1u);
  // IUnknown is answered by the object part, with a reference.
  void* unknown = nullptr;
  ASSERT_EQ(manager->queryInterface(kIUnknownId, &unknown), kResultOk);
  ASSERT_NE(unknown, nullptr);
  // The query had raised the count to 2, so returning its reference leaves 1.
  EXPECT_EQ(static_cast<FUnknown*>(unknown)->releaseThunk(), 1u);
  void* none = nullptr;
  // An id the manager does not know fails and leaves the result pointer null, while a missing
  // result pointer is refused even for a known id.
  EXPECT_NE(manager->queryInterface(IWindow::kInterfaceId, &none), kResultOk);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(manager->queryInterface(IPlugWindowManager::kIid, nullptr), kNoInterface);
  EXPECT_EQ(manager->releaseThunk(), 0u);
}

TEST_F(PlugWindowManagerTest, RegisteringAPlugRegistersAFactoryHoldingThePlug) {
  IPlugWindowManager* manager = createManager();
  ASSERT_NE(manager, nullptr);
  FakePlug plug("PlugWin");
  EXPECT_EQ(manager->registerWindowPlug(&plug), kResultOk);
  // One reference is the test's own, which the fake plug starts with; the other is held by the new
  // factory.
  EXPECT_EQ(plug.refs, 2);
  UWindowManager* windows = UWindowManager::getInstance();
  EXPECT_EQ(windows->countFactories(), before_ + 1);
  UWindowFactory* factory = windows->findFactory("PlugWin");
  ASSERT_NE(factory, nullptr);
  // The cast to UPlugWindowFactory below is unchecked, so the kind has to be established first.
  ASSERT_TRUE(factory->isKindOf("UPlugWindowFactory"));
  EXPECT_TRUE(factory->isKindOf("UWindowFactory"));
  EXPECT_EQ(static_cast<UPlugWindowFactory*>(factory)->getPlug(), &plug);

  EXPECT_EQ(manager->unregisterWindowPlug(&plug), kResultOk);
  EXPECT_EQ(plug.refs, 1) << "the factory released the plug";
  EXPECT_EQ(windows->findFactory("PlugWin"), nullptr);
  EXPECT_EQ(manager->unregisterWindowPlug(&plug), kResultFalse) << "nothing left to remove";
  manager->releaseThunk();
}

TEST_F(PlugWindowManagerTest, UnregisteringRemovesTheFirstFactoryOfTheSameId) {
  IPlugWindowManager* manager = createManager();
  ASSERT_NE(manager, nullptr);
  FakePlug first("Twin");
  FakePlug second("Twin");
  ASSERT_EQ(manager->registerWindowPlug(&first), kResultOk);
  ASSERT_EQ(manager->registerWindowPlug(&second), kResultOk);
  UWindowManager* windows = UWindowManager::getInstance();
  EXPECT_EQ(windows->countFactories(), before_ + 2);

  // Either plug names the ID: the factory registered first goes.
  EXPECT_EQ(manager->unregisterWindowPlug(&second), kResultOk);
  EXPECT_EQ(first.refs, 1);
  // The argument supplies just its ID, so the plug passed in can keep its factory and its second
  // reference while another plug loses its own.
  EXPECT_EQ(second.refs, 2);
  UWindowFactory* left = windows->findFactory("Twin");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(static_cast<UPlugWindowFactory*>(left)->getPlug(), &second);

  // The first plug's factory is already gone, yet naming it still removes the remaining factory,
  // because the ID matches.
  EXPECT_EQ(manager->unregisterWindowPlug(&first), kResultOk);
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(windows->findFactory("Twin"), nullptr);
  manager->releaseThunk();
}

// A framework factory of the program (registered by its constructor, as such factories are).
class ProgramFactory final : public UWindowFactory {
 public:
  const char* getFactoryID() override { return "Shared"; }
  // Claiming no window keeps this factory out of everything except the lookup by ID that the test
  // is about.
  bool isFactoryOf(UWindow* /*window*/) override { return false; }
  bool closesForLayout(UWindow* /*window*/, int32_t /*context*/) override { return false; }
};

TEST_F(PlugWindowManagerTest, UnregisteringNeverTakesAProgramFactoryOfTheSameId) {
  // The constructor lists the factory with the window manager, so it stands ahead of the plug's
  // factory registered below.
  auto* program = new ProgramFactory;
  IPlugWindowManager* manager = createManager();
  ASSERT_NE(manager, nullptr);
  FakePlug plug("Shared");
  ASSERT_EQ(manager->registerWindowPlug(&plug), kResultOk);
  UWindowManager* windows = UWindowManager::getInstance();
  EXPECT_EQ(windows->findFactory("Shared"), program) << "the program's came first";

  // Both factories answer to "Shared", and a plain lookup finds the program's. Removal therefore
  // has to pass over it and take the one that belongs to a plug.
  EXPECT_EQ(manager->unregisterWindowPlug(&plug), kResultOk);
  EXPECT_EQ(plug.refs, 1) << "the plug's factory went";
  EXPECT_EQ(program->getRefCount(), 1);
  EXPECT_EQ(windows->findFactory("Shared"), program);
  EXPECT_EQ(manager->unregisterWindowPlug(&plug), kResultFalse);
  EXPECT_EQ(program->getRefCount(), 1) << "never released for a plug";
  manager->releaseThunk();
  // Being listed adds no reference, as the count of 1 shows. The entry is taken out while the
  // factory still exists, before the test's last reference goes.
  windows->removeFactory(program);
  program->release();
}

TEST_F(PlugWindowManagerTest, UnknownAndNullPlugsAreRefused) {
  IPlugWindowManager* manager = createManager();
  ASSERT_NE(manager, nullptr);
  FakePlug stranger("NeverRegistered");
  // An ID without a factory and a null plug get the same answer, kResultFalse, and neither changes
  // the factory count.
  EXPECT_EQ(manager->unregisterWindowPlug(&stranger), kResultFalse);
  EXPECT_EQ(manager->unregisterWindowPlug(nullptr), kResultFalse);
  EXPECT_EQ(manager->registerWindowPlug(nullptr), kResultFalse);
  EXPECT_EQ(UWindowManager::getInstance()->countFactories(), before_);
  manager->releaseThunk();
}

// The factory's slots, each forwarded to the plug.
class PlugFactoryTest : public PlugWindowManagerTest {
 protected:
  // As a fixture member the plug outlives the factories that the test bodies create, each of which
  // holds a reference to it.
  FakePlug plug_{"PlugWin"};
};

TEST_F(PlugFactoryTest, GivesThePlugsIdAndKnowsItsWindowsByNameIgnoringCase) {
  UPlugWindowFactory factory(&plug_);
  EXPECT_STREQ(factory.getFactoryID(), "PlugWin");
  struct Case {
    const char* name;
    bool ignoringCase;
    bool exact;
  };
  // The first flag is the answer expected while the global case flag is clear, the second while it
  // is set. "PlugWin2" and "Plug" show that the whole name must match, not a prefix.
  const Case cases[] = {
      {"PlugWin", true, true},
      {"plugwin", true, false},
      {"PLUGWIN", true, false},
      {"PlugWin2", false, false},
      {"Plug", false, false},
      {"", false, false},
  };
  // The flag is global to the process, so its old value is saved here and put back after the loop;
  // otherwise later tests would compare names differently.
  const bool wasCaseSensitive = CmTextBase::isCaseSensitiveDefault();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new StateWindow(c.name);
    // The factory consults the flag at each call, so the same factory and window can give both
    // answers within one round.
    CmTextBase::setCaseSensitiveDefault(false);
    EXPECT_EQ(factory.isFactoryOf(window), c.ignoringCase);
    CmTextBase::setCaseSensitiveDefault(true);
    EXPECT_EQ(factory.isFactoryOf(window), c.exact);
    window->release();
  }
  CmTextBase::setCaseSensitiveDefault(wasCaseSensitive);
  EXPECT_FALSE(factory.isFactoryOf(nullptr));
  // Without a plug there is no ID to compare, so the factory returns a null ID and claims no
  // window, whatever its name.
  UPlugWindowFactory empty;
  EXPECT_EQ(empty.getFactoryID(), nullptr);
  auto* window = new StateWindow("PlugWin");
  EXPECT_FALSE(empty.isFactoryOf(window));
  window->release();
}

TEST_F(PlugFactoryTest, ClosesForLayoutOnlyWhenThePlugAllowsIt) {
  UPlugWindowFactory factory(&plug_);
  auto* window = new StateWindow("PlugWin");
  // Just kResultOk counts as consent: the negative code and the positive 2 are both refusals, like
  // kResultFalse.
  const struct {
    FResult answer;
    bool closes;
  } cases[] = {{kResultOk, true}, {kResultFalse, false}, {-1, false}, {2, false}};
  for (const auto& c : cases) {
    plug_.closeAnswer = c.answer;
    // Clearing the record first lets the comparison below prove that the plug is asked exactly
    // once per question.
    plug_.calls.clear();
    EXPECT_EQ(factory.closesForLayout(window, 42), c.closes) << c.answer;
    EXPECT_EQ(plug_.calls, std::vector<std::string>{"closeRequest"});
    EXPECT_EQ(plug_.lastWindow, window->getWindowInterface());
    EXPECT_EQ(plug_.lastContext, 42);
  }
  plug_.closeAnswer = kResultOk;
  // The question still goes to the plug when there is no window, and the plug's answer decides.
  EXPECT_TRUE(factory.closesForLayout(nullptr, 3));
  EXPECT_EQ(plug_.lastWindow, nullptr) << "no window: a null interface";
  window->release();
}

TEST_F(PlugFactoryTest, StoresTheWindowStateOnlyWhenThePlugAllowsClosing) {
  UPlugWindowFactory factory(&plug_);
  auto* window = new StateWindow("PlugWin");
  auto* attributes = new FAttributes;

  // The plug has to be asked before anything is written: after a refusal the attribute set is
  // still empty.
  plug_.closeAnswer = kResultFalse;
  EXPECT_FALSE(factory.storeWindowState(window, attributes, 5));
  EXPECT_EQ(attributes->getCount(), 0);

  plug_.closeAnswer = kResultOk;
  EXPECT_TRUE(factory.storeWindowState(window, attributes, 5));
  EXPECT_TRUE(hasPosition(*attributes));
  EXPECT_EQ(plug_.lastContext, 5);
  // The plug still allows closing here, yet a null window gives false, unlike in closesForLayout,
  // because there is no state to store.
  EXPECT_FALSE(factory.storeWindowState(nullptr, attributes, 5));
  attributes->release();
  window->release();
}

TEST_F(PlugFactoryTest, CreatesOnlyFrameworkWindowsAndReleasesEverythingElse) {
  UPlugWindowFactory factory(&plug_);
  // Null: no window.
  EXPECT_EQ(factory.createWindow(9), nullptr);
  // No maker is set, so the plug returns null; the request and its context have reached it all the
  // same.
  EXPECT_EQ(plug_.calls, std::vector<std::string>{"create"});
  EXPECT_EQ(plug_.lastContext, 9);

  // An object that is no window is refused; lent, it keeps its references.
  CmObject* notAWindow = new FAttributes;
  plug_.maker = [&] { return static_cast<FUnknown*>(notAWindow); };
  EXPECT_EQ(factory.createWindow(1), nullptr);
  EXPECT_EQ(notAWindow->getRefCount(), 1);
  notAWindow->release();

  // A window is taken whichever interface it came as, and stays the plug's.
  auto* window = new StateWindow("PlugWin");
  for (bool asInterface : {false, true}) {
    SCOPED_TRACE(asInterface);
    // The two branches hand out pointers to different bases of one object, and createWindow has to
    // trace both back to the same UWindow. The maker lends the pointer without adding a reference.
    plug_.maker = [&] {
      return asInterface ? static_cast<FUnknown*>(window->getWindowInterface())
                         : static_cast<FUnknown*>(static_cast<CmObject*>(window));
    };
    EXPECT_EQ(factory.createWindow(2), window);
    // The count is still 1, so callers of createWindow get a borrowed window and must not release
    // it.
    EXPECT_EQ(window->getRefCount(), 1);
  }
  window->release();
}

TEST_F(PlugFactoryTest, TheFactoryMadeByNameOrCloneLeavesTheManagerWhenReleased) {
  UWindowManager* windows = UWindowManager::getInstance();
  auto* factory = new UPlugWindowFactory(&plug_);
  EXPECT_EQ(plug_.refs, 2);
  EXPECT_EQ(windows->countFactories(), before_ + 1);
  // A clone shares the plug but takes its own reference, making 1 + 1 + 1 = 3, and has its own
  // entry in the manager.
  auto* copy = static_cast<UPlugWindowFactory*>(factory->clone());
  EXPECT_EQ(copy->getPlug(), &plug_);
  EXPECT_EQ(plug_.refs, 3);
  EXPECT_EQ(windows->countFactories(), before_ + 2);
  // A result of 0 means the object is gone; its destruction drops both the plug reference and the
  // manager's entry.
  EXPECT_EQ(copy->release(), 0);
  EXPECT_EQ(factory->release(), 0);
  EXPECT_EQ(plug_.refs, 1);
  // TearDown checks that the manager lists neither.
}

}  // namespace plug_window_manager_tests

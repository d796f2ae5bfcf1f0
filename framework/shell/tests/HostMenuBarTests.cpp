// The menu-bar service as a component uses it: items placed by separator group, tagged, read
// back from the native menu, removed by tag, and the refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/shell/Application.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace host_menu_bar_tests {

using window_test_support::appName;
using window_test_support::FakeSystem;

using ProbeFunction = int32_t (*)(FUnknown*, const char*, const char*, int32_t, FUnknown*, char*, int32_t);

constexpr FResult kInvalidArg = int32_t(0x80070057u);
constexpr FResult kFail = int32_t(0x80004005u);

// Calls the component library's export with the host context, so the service is reached the way a
// component reaches it. Library and function are looked up on the first call and kept. When either
// is missing the answer is -1, which avoids a call through a null pointer.
FResult probe(const char* name, const char* argument, int32_t number = 0) {
  static HMODULE module = LoadLibraryA("fw_shell_testcomponent.dll");
  static auto function = module ? reinterpret_cast<ProbeFunction>(reinterpret_cast<void*>(
                                      GetProcAddress(module, "testHostProbe")))
                                : nullptr;
  if (!function) return -1;
  char out[64];
  return function(UHostContext::context(), name, argument, number, nullptr, out, sizeof out);
}

// A GApplication whose bar has one menu "Tools": One, -, Two, -, Three.
class MenuApp : public GApplication {
 public:
  // Builds the bar by hand and passes it to the controller before the native menu is made, since
  // nativeTools reads that menu back from the controller's frame window. The reference to tools
  // goes over to the bar through adopt, so just bar is released in the destructor. With withBar
  // false both pointers stay null.
  explicit MenuApp(bool withBar) : GApplication(UController::kSingleFrame, appName(), false) {
    getController()->setSystem(&system);
    if (!withBar) return;
    bar = new UMenuBar;
    tools = new UMenu("Tools");
    tools->setItemName("Tools");
    tools->appendItem("One");
    tools->appendSeparator();
    tools->appendItem("Two");
    tools->appendSeparator();
    tools->appendItem("Three");
    bar->appendMenu(CmRef<UMenu>::adopt(tools));
    getController()->setMenuBar(bar);
    bar->buildNativeMenu();
  }
  ~MenuApp() override {
    // The controller has to let go of the bar and the system here: the bar is released below, and
    // system is a member, destroyed before the GApplication base.
    getController()->setMenuBar(nullptr);
    getController()->setSystem(nullptr);
    if (bar) bar->release();
  }
  // The Tools menu as Win32 shows it: titles without mnemonics, "-" for separators.
  std::vector<std::string> nativeTools() const {
    std::vector<std::string> out;
    // Without a menu the handle is null, the loop doesn't run and the list is empty.
    HMENU sub = GetSubMenu(GetMenu(getController()->getFrameWindow()), 0);
    for (int i = 0; sub && i < GetMenuItemCount(sub); ++i) {
      char text[128] = {};
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = sizeof text;
      GetMenuItemInfoA(sub, UINT(i), TRUE, &info);
      std::string shown = (info.fType & MFT_SEPARATOR) ? "-" : text;
      shown = shown.substr(0, shown.find('\t'));
      std::string plain;
      for (char c : shown)
        if (c != '&') plain.push_back(c);
      out.push_back(plain);
    }
    return out;
  }

  FakeSystem system;
  UMenuBar* bar = nullptr;
  UMenu* tools = nullptr;
};

class HostMenuBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerFrameworkShell();
    runDeferredRegistrations();
  }
  void SetUp() override { UController::setApplicationName(appName()); }
};

using Titles = std::vector<std::string>;

// An add argument holds tag, menu name, title, separator group, command category and command name.
// The cases build on one another, so each expected list includes the items added before it and
// their order can't be changed.
TEST_F(HostMenuBar, ItemsGoToTheEndOfTheirSeparatorGroupAndLeaveByTag) {
  MenuApp app(true);
  ASSERT_EQ(app.nativeTools(), (Titles{"One", "-", "Two", "-", "Three"}));
  struct Case {
    const char* add;
    Titles after;
  };
  // Two separators make three groups, 0 to 2. Group 0 puts First behind One, group 1 puts Second
  // behind Two, and group 2 ends with the menu. Group 9 doesn't exist, and its item goes to the
  // very end. The lower-case "tools" still finds the menu "Tools".
  const Case cases[] = {
      {"-5|Tools|First|0|Probe|A", {"One", "First", "-", "Two", "-", "Three"}},
      {"7|Tools|Second|1|Probe|B", {"One", "First", "-", "Two", "Second", "-", "Three"}},
      {"-5|Tools|Last|2|Probe|C", {"One", "First", "-", "Two", "Second", "-", "Three", "Last"}},
      {"8|tools|Beyond|9|Probe|D",
       {"One", "First", "-", "Two", "Second", "-", "Three", "Last", "Beyond"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    EXPECT_EQ(probe("menu-add", c.add), kResultOk);
    EXPECT_EQ(app.nativeTools(), c.after);
  }
  // An item's name is its tag as an unsigned 64-bit decimal, so -5 becomes 2^64 - 5 =
  // 18446744073709551611, while 7 stays "7".
  UMenuItem* first = app.tools->findItemByName("18446744073709551611");
  ASSERT_NE(first, nullptr) << "the negative tag widened with its sign, unsigned";
  EXPECT_STREQ(first->getTitle(), "First");
  ASSERT_NE(app.tools->findItemByName("7"), nullptr);

  // First and Last both carry the tag -5, so one call removes them from two different groups.
  EXPECT_EQ(probe("menu-remove", "", -5), kResultOk);
  EXPECT_EQ(app.nativeTools(), (Titles{"One", "-", "Two", "Second", "-", "Three", "Beyond"}));
  EXPECT_EQ(probe("menu-remove", "", 99), kResultOk) << "an unused tag removes nothing";
  EXPECT_EQ(app.nativeTools(), (Titles{"One", "-", "Two", "Second", "-", "Three", "Beyond"}));

  EXPECT_EQ(probe("menu-add", "3|Nowhere|X|0|Probe|E"), kInvalidArg) << "no menu of that name";
  EXPECT_EQ(app.nativeTools().size(), 7u);

  // Has to come last, because the controller is quitting from here on. Tag 7 still belongs to
  // Second, so the unchanged list shows that the call did nothing although it answered kResultOk.
  app.getController()->requestQuit();
  EXPECT_EQ(probe("menu-remove", "", 7), kResultOk);
  EXPECT_EQ(app.nativeTools(), (Titles{"One", "-", "Two", "Second", "-", "Three", "Beyond"}))
      << "nothing is removed while quitting";
}

TEST_F(HostMenuBar, AnItemWithoutTitleShowsItsCommand) {
  MenuApp app(true);
  // The title field stands for no title, and the command's name is shown in its place. Group 0
  // ends after One, so the new item is at index 1 of now six entries.
  EXPECT_EQ(probe("menu-add", "4|Tools|(null)|0|Probe|Named Command"), kResultOk);
  const Titles titles = app.nativeTools();
  ASSERT_EQ(titles.size(), 6u);
  EXPECT_EQ(titles[1], "Named Command");
}

TEST_F(HostMenuBar, TheApplicationBarIdReachesTheApplicationsMenuBar) {
  MenuApp app(true);
  auto* service = new UHostMenuBar;
  void* object = nullptr;
  ASSERT_EQ(service->queryInterface(IHostMenuBar::kApplicationBarIid, &object), kResultOk);
  // Compares with the IMenuBar part, since a base class can lie at another address than the whole
  // object. The query added a reference, given back through releaseThunk; the bar's own reference
  // belongs to MenuApp.
  EXPECT_EQ(object, static_cast<void*>(static_cast<IMenuBar*>(app.bar)));
  static_cast<FUnknown*>(object)->releaseThunk();
  service->release();
}

// The first two calls run before an application exists, the last two with one whose controller has
// no bar. Both states answer kFail, unlike the kInvalidArg for an unknown menu name.
TEST_F(HostMenuBar, WithoutAnApplicationMenuBarTheServiceFails) {
  EXPECT_EQ(probe("menu-add", "1|Tools|X|0|Probe|A"), kFail) << "no application";
  EXPECT_EQ(probe("menu-remove", "", 1), kFail);
  MenuApp app(false);
  EXPECT_EQ(probe("menu-add", "1|Tools|X|0|Probe|A"), kFail) << "no menu bar";
  EXPECT_EQ(probe("menu-remove", "", 1), kFail);
}

}  // namespace host_menu_bar_tests

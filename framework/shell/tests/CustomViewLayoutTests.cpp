/*
 * Checks custom view settings whose items can float in windows of their own, and layouts that swap
 * one set of settings for another under a living view. Tests take settings or layouts from the
 * skin loaded in SetUp, change them through items, menus or messages, pump the controller so that
 * queued window work finishes, and then look at the desktop and the view. The global default pool
 * is shared by all tests and keeps the chosen layout and the floating window's place, so the
 * fixture empties it before and after. Settings and layouts arrive with one reference that the
 * test releases.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewLayouts.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/BaseView.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace custom_view_layout_tests {

// Two layouts of one name: "Wide" holds a meter the default "Narrow" lacks; both float "Scope".
const char* const kLayoutSkin =
    "<skin><resources>"
    "<customsettings name=\"CvlMixer\" title=\"Wide\" style=\"extended\">"
    "<customitem name=\"CvlStrip\" title=\"Strip\"/>"
    "<customitem name=\"CvlMeter\" title=\"Meter\"/>"
    "<customitem name=\"CvlScope\" title=\"Scope\" style=\"floating hidden\"/>"
    "</customsettings>"
    "<customsettings name=\"CvlMixer\" title=\"Narrow\" style=\"extended default\">"
    "<customitem name=\"CvlStrip\" title=\"Strip\"/>"
    "<customitem name=\"CvlScope\" title=\"Scope\" style=\"floating hidden\"/>"
    "</customsettings>"
    "</resources><templates>"
    "<template name=\"CvlStrip\" size=\"0,0,60,40\"/>"
    "<template name=\"CvlMeter\" size=\"0,0,30,40\"/>"
    "<template name=\"CvlScope\" size=\"0,0,120,80\"/>"
    "</templates></skin>";

// Also the state key that the floating window reports, so removing this group makes the window
// forget its place.
constexpr const char kFloatingKey[] = "CvlMixer\\CvlScope\\Floating";

// The windows a floating item controller holds, in walk order.
std::vector<UWindow*> floatingWindows() {
  // The pointers are borrowed and go stale once a window closes, which is why tests collect them
  // again after a pump.
  std::vector<UWindow*> found;
  UDesktop::get().collectWindowsByControllerClass("UFloatingItemController", found);
  return found;
}

// Gives null for null settings, an unknown name or an item of the plain class, so the cast is made
// only on an item that has the extended members.
UExtCustomSettingsItem* extItem(UCustomViewSettings* settings, const char* name) {
  UCustomSettingsItem* item = settings ? settings->findItem(name) : nullptr;
  return item && item->isKindOf("UExtCustomSettingsItem") ? static_cast<UExtCustomSettingsItem*>(item)
                                                          : nullptr;
}

// Serves two kinds of test: those on settings alone leave view_ and host_ null, while those that
// call showView leave a window for TearDown to close.
class CustomViewLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkSkin();
    registerFrameworkShell();
    // Loaded after the registrations, so the classes the skin needs are known when its elements
    // are built.
    UIWizard::instance()->loadDescriptionText(kLayoutSkin);
    forgetStored();
  }
  // A test may stop at any ASSERT, so both pointers are checked here. The pump runs while the
  // controller still exists and finishes the closing of the windows.
  void TearDown() override {
    if (view_) view_->release();
    if (host_) {
      host_->close();
      host_->release();
    }
    pump();
    // Has to come after the view is gone, because a view stores its layout as it goes and would
    // write the group again.
    forgetStored();
    UIWizard::releaseInstance();
    controller_.reset();
    shell_test_support::dropQuit();
  }
  static void forgetStored() {
    // The chosen layout is kept under "CvlMixer" and the floating window's state under the longer
    // key, and both are removed by name.
    FDefaultPool::global().removeGroup("CvlMixer", 0);
    FDefaultPool::global().removeGroup(kFloatingKey, 0);
  }
  void pump(int steps = 30) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }
  // Settings straight from the skin (the first element of the name): one reference.
  UExtCustomViewSettings* freshSettings() {
    CmObject* made = UIWizard::instance()->getDescription()->getCustomSettings("CvlMixer");
    EXPECT_TRUE(made && made->isKindOf("UExtCustomViewSettings"));
    return static_cast<UExtCustomViewSettings*>(made);
  }
  // The skin's layouts object: one reference.
  UCustomViewLayouts* makeLayouts() {
    // The result covers both "CvlMixer" elements as layouts, while freshSettings gives the
    // settings of a single one.
    CmObject* made = UIWizard::instance()->getDescription()->buildCustomLayout("CvlMixer");
    EXPECT_TRUE(made && made->isKindOf("UCustomViewLayouts"));
    return static_cast<UCustomViewLayouts*>(made);
  }
  // An extended view over the layouts in a shown window; the test holds the view.
  UExtCustomView* showView(UCustomViewLayouts* layouts) {
    view_ = new UExtCustomView(layouts, nullptr, URect(0, 0, 300, 200));
    host_ = new UWindow(URect(60, 60, 420, 320), "CvlHost", UWindow::kDocumentPlane);
    // The window takes over the reference from new when the view is added. This second one belongs
    // to the test and keeps view_ usable after the window has closed.
    view_->addRef();
    host_->addSubView(view_);
    host_->open();
    pump();
    return view_;
  }

  // The window and the view go.
  void closeView() {
    // The window goes first, and dropping the test's reference afterwards lets the view go. Both
    // pointers are set to null so that TearDown does not release them again.
    host_->close();
    host_->release();
    host_ = nullptr;
    view_->release();
    view_ = nullptr;
    pump();
  }

  std::unique_ptr<UController> controller_;
  UExtCustomView* view_ = nullptr;
  UWindow* host_ = nullptr;
};

// --- floating items ---

TEST_F(CustomViewLayoutsTest, ShowingAFloatingItemTwiceOpensOneWindowNamedAfterTheItem) {
  UExtCustomViewSettings* settings = freshSettings();
  UExtCustomSettingsItem* scope = extItem(settings, "CvlScope");
  ASSERT_NE(scope, nullptr);
  // The skin marks the item "floating hidden", so it starts without a window and showing it is a
  // real change.
  ASSERT_TRUE(scope->isHidden());

  ASSERT_TRUE(UFloatingItemController::floatItem(settings, scope));
  // The second call reports success too, since the item is already shown. The count of one window
  // below proves that nothing was opened twice.
  ASSERT_TRUE(UFloatingItemController::floatItem(settings, scope));
  settings->setItemVisible(scope, true);  // the settings' way of showing it
  pump();
  const std::vector<UWindow*> windows = floatingWindows();
  ASSERT_EQ(windows.size(), 1u);
  UWindow* window = windows[0];
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(scope->view->getWindow(), window);
  EXPECT_FALSE(scope->isHidden());
  EXPECT_EQ(scope->visible.getValue(), 1);
  CmText key;
  window->getStateKey(key);
  EXPECT_STREQ(key.text(), kFloatingKey);
  // The title is built from the application's name and the item's title, not from its name
  // "CvlScope".
  const std::string title = std::string(UController::getApplicationName()) + " - Scope";
  EXPECT_STREQ(scope->view->getName().text(), title.c_str());
  // Style 210 (even) gets only the save-location bit.
  EXPECT_EQ(static_cast<UBaseView*>(scope->view)->getWindowStyle(), 210 | 0x2000);

  // The window's controller answers as the floating item and hands out its window controller.
  auto* controller = static_cast<UFloatingItemController*>(window->getController());
  EXPECT_EQ(controller->getSettings(), settings);
  EXPECT_TRUE(controller->testCondition("isFloatingItem"));
  EXPECT_EQ(controller->getSubController("floating"), controller->getWindowController());
  EXPECT_EQ(controller->getWindowController()->getWindow(), window);
  // Settings hand out the item's own value, so the addresses are equal. Layouts give a proxy for
  // the same path instead, since their items change with a switch.
  EXPECT_EQ(controller->findValue("customview.visible.CvlScope"), &scope->visible);

  // The window is closed and the closing pumped before the settings are released, so this test
  // does not depend on settings closing their window.
  window->requestClose();
  pump();
  settings->release();
}

TEST_F(CustomViewLayoutsTest, ClosingTheWindowHidesTheItemAndShowingAgainOpensItWhereItWas) {
  UExtCustomViewSettings* settings = freshSettings();
  UExtCustomSettingsItem* scope = extItem(settings, "CvlScope");
  ASSERT_TRUE(UFloatingItemController::floatItem(settings, scope));
  UWindow* window = scope->view->getWindow();
  ASSERT_NE(window, nullptr);
  // An uneven offset from the opening position, so a window that merely opens at its default place
  // again fails the comparison below.
  const UPoint moved(window->getPosition().x + 37, window->getPosition().y + 23);
  window->moveTo(moved);
  // Read back from the window instead of reusing moved, so the later check compares with the place
  // the window really took.
  const UPoint stored = window->getPosition();

  window->requestClose();  // as the user closes it
  pump();
  EXPECT_TRUE(scope->isHidden());
  // The item must drop its view along with the window. Otherwise the next showing would find a
  // dead pointer where it expects none.
  EXPECT_EQ(scope->view, nullptr);
  EXPECT_EQ(scope->visible.getValue(), 0);
  EXPECT_TRUE(floatingWindows().empty());

  // The window is a new one, so its place can only come from the state stored when the old one
  // closed.
  settings->setItemVisible(scope, true);  // chosen again, as from the menu
  pump();
  ASSERT_EQ(floatingWindows().size(), 1u);
  EXPECT_EQ(floatingWindows()[0]->getPosition().x, stored.x);
  EXPECT_EQ(floatingWindows()[0]->getPosition().y, stored.y);
  EXPECT_EQ(scope->visible.getValue(), 1);

  // Hiding the item closes the window.
  settings->setItemVisible(scope, false);
  pump();
  EXPECT_TRUE(floatingWindows().empty());
  EXPECT_TRUE(scope->isHidden());
  settings->release();
}

TEST_F(CustomViewLayoutsTest, SettingsThatGoCloseTheirFloatingWindow) {
  UExtCustomViewSettings* settings = freshSettings();
  ASSERT_TRUE(UFloatingItemController::floatItem(settings, extItem(settings, "CvlScope")));
  // at throws on an empty list, so a missing window fails the test instead of reading past the
  // end.
  UFloatingItemController* controller =
      static_cast<UFloatingItemController*>(floatingWindows().at(0)->getController());
  // Keeps the controller alive past its window, so it can still be asked after the settings are
  // gone.
  controller->addRef();
  settings->release();
  // The link is cut during the release itself, before any message is pumped, so messages still on
  // their way to the window do not reach freed settings.
  EXPECT_EQ(controller->getSettings(), nullptr);
  EXPECT_FALSE(controller->testCondition("anything"));
  // The window itself closes only through the queue, so the desktop is checked after this.
  pump();
  EXPECT_TRUE(floatingWindows().empty());
  controller->release();
}

TEST_F(CustomViewLayoutsTest, AnItemWithoutTemplateStaysHiddenAndOpensNoWindow) {
  // An item that is meant to float but has no template of its name, so there is nothing to build a
  // window from.
  UIWizard::instance()->loadDescriptionText(
      "<skin><resources><customsettings name=\"CvlBare\" style=\"extended\">"
      "<customitem name=\"CvlNoTemplate\" style=\"floating hidden\"/>"
      "</customsettings></resources></skin>");
  CmObject* made = UIWizard::instance()->getDescription()->getCustomSettings("CvlBare");
  ASSERT_TRUE(made && made->isKindOf("UExtCustomViewSettings"));
  auto* settings = static_cast<UExtCustomViewSettings*>(made);
  UExtCustomSettingsItem* item = extItem(settings, "CvlNoTemplate");
  // The failure is reported by the result, and the item must stay hidden so that menus and check
  // boxes do not show it as open.
  EXPECT_FALSE(UFloatingItemController::floatItem(settings, item));
  EXPECT_TRUE(item->isHidden());
  EXPECT_TRUE(floatingWindows().empty());
  settings->release();
}

// --- layouts ---

TEST_F(CustomViewLayoutsTest, TheSkinsLayoutsAreRecordsInOrderWithTheDefaultFlagged) {
  UCustomViewLayouts* layouts = makeLayouts();
  ASSERT_EQ(layouts->countLayouts(), 2);
  EXPECT_STREQ(layouts->getLayout(0)->title.text(), "Wide");
  EXPECT_STREQ(layouts->getLayout(1)->title.text(), "Narrow");
  EXPECT_EQ(layouts->getLayout(0)->flags & UCustomLayoutItem::kDefaultLayout, 0);
  EXPECT_NE(layouts->getLayout(1)->flags & UCustomLayoutItem::kDefaultLayout, 0);
  // Both layouts share the name "CvlMixer", so a search by name finds the first. Only the index
  // tells them apart, which is why the stored form carries one.
  EXPECT_EQ(layouts->findLayout("CvlMixer"), layouts->getLayout(0));
  EXPECT_EQ(layouts->findLayout("Other"), nullptr);
  layouts->release();
}

TEST_F(CustomViewLayoutsTest, TheChosenLayoutIsStoredAndALostOneFallsBackToTheDefault) {
  struct Case {
    const char* stored;  // null: nothing stored
    const char* shown;
  };
  // The stored text is the name, "#" and the index. With two layouts, #0 and #1 are found, while
  // #7, an unknown name, an empty text and no entry at all lead to the default "Narrow".
  const Case cases[] = {
      {nullptr, "Narrow"},       {"CvlMixer#0", "Wide"}, {"CvlMixer#1", "Narrow"},
      {"Gone", "Narrow"},        {"", "Narrow"},         {"CvlMixer#7", "Narrow"},
  };
  for (const Case& c : cases) {
    // Clears what the case before stored, without which the null case could pass or fail on an old
    // entry.
    forgetStored();
    if (c.stored) FDefaultPool::global().getGroup("CvlMixer", 0, true)->setString("Layout", c.stored);
    UCustomViewLayouts* layouts = makeLayouts();
    UExtCustomViewSettings* settings = layouts->currentLayout();
    ASSERT_NE(settings, nullptr) << (c.stored ? c.stored : "none");
    EXPECT_STREQ(layouts->getShownLayout()->title.text(), c.shown) << (c.stored ? c.stored : "none");
    // The settings made are the record's own: only "Wide" has the meter.
    EXPECT_EQ(settings->findItem("CvlMeter") != nullptr, std::string(c.shown) == "Wide");
    // currentLayout hands out a reference of its own, which is released apart from the layouts
    // object.
    settings->release();
    layouts->release();
  }
}

TEST_F(CustomViewLayoutsTest, TheViewStoresItsLayoutWhenItGoes) {
  UCustomViewLayouts* layouts = makeLayouts();
  showView(layouts);
  // Chooses the layout that is not the default, so finding it again later cannot be the fallback
  // at work.
  layouts->selectLayout(layouts->getLayout(0));
  EXPECT_STREQ(layouts->getShownLayout()->title.text(), "Wide");
  // The view holds its own reference to the layouts, so they last until closeView and can still be
  // stored then.
  layouts->release();
  closeView();
  const char* stored = FDefaultPool::global().getGroup("CvlMixer", 0, true)->getString("Layout");
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored, "CvlMixer#0");

  // A new layouts object knows nothing of the earlier choice, so "Wide" must come from the stored
  // "CvlMixer#0".
  UCustomViewLayouts* again = makeLayouts();
  UExtCustomViewSettings* settings = again->currentLayout();
  EXPECT_STREQ(again->getShownLayout()->title.text(), "Wide");
  settings->release();
  again->release();
}

TEST_F(CustomViewLayoutsTest, TheLayoutMenuTicksTheShownLayoutAndSelectsByTag) {
  UCustomViewLayouts* layouts = makeLayouts();
  UExtCustomView* view = showView(layouts);
  UMenu* menu = layouts->buildLayoutMenu();
  ASSERT_EQ(menu->countOwnItems(), 2);
  EXPECT_STREQ(menu->getTitle(), "Layout");
  EXPECT_STREQ(menu->getItem(0)->getTitle(), "Wide");
  // The tag is the layout's index, and it is what the "MenuSelect" message below sends back to
  // choose a layout.
  EXPECT_EQ(menu->getItem(0)->getTag(), 0);
  EXPECT_FALSE(menu->getItem(0)->isChecked());
  EXPECT_EQ(menu->getItem(1)->getTag(), 1);
  EXPECT_TRUE(menu->getItem(1)->isChecked());
  // buildLayoutMenu makes a menu for the caller, who releases it. Its ticks are those of the
  // moment it was built, so it is not reused after the switch.
  menu->release();

  FMessage select("MenuSelect");
  select.setInt64("Tag", 0);
  EXPECT_EQ(layouts->notify(select), 1);
  EXPECT_STREQ(layouts->getShownLayout()->title.text(), "Wide");
  // The switch reaches the view as well: its settings now hold the meter, which "Narrow" lacks.
  EXPECT_NE(view->getSettings()->findItem("CvlMeter"), nullptr);
  FMessage other("Other");
  EXPECT_EQ(layouts->notify(other), 0);
  layouts->release();
}

TEST_F(CustomViewLayoutsTest, ChoosingTheShownLayoutChangesNothing) {
  UCustomViewLayouts* layouts = makeLayouts();
  UExtCustomView* view = showView(layouts);
  UCustomViewSettings* before = view->getSettings();
  ASSERT_NE(before, nullptr);
  layouts->selectLayout(layouts->getShownLayout());
  // The same pointer means that the settings were kept rather than built anew, which would have
  // closed floating windows and lost unsaved item states. Null is ignored in the same way.
  EXPECT_EQ(view->getSettings(), before);
  layouts->selectLayout(nullptr);
  EXPECT_EQ(view->getSettings(), before);
  layouts->release();
}

TEST_F(CustomViewLayoutsTest, ALayoutSwitchClosesTheOldLayoutsFloatingWindow) {
  UCustomViewLayouts* layouts = makeLayouts();
  UExtCustomView* view = showView(layouts);
  auto* settings = static_cast<UExtCustomViewSettings*>(view->getSettings());
  ASSERT_TRUE(UFloatingItemController::floatItem(settings, extItem(settings, "CvlScope")));
  pump();
  ASSERT_EQ(floatingWindows().size(), 1u);

  // The floating window's context menu offers the layouts and the settings menu.
  auto* floating = static_cast<UFloatingItemController*>(floatingWindows()[0]->getController());
  auto* context = new UContextMenu;
  // The controller gets the context menu inside the message and adds its entries to it, so the
  // object must outlive the handleMessage call.
  FMessage ask("ContextMenu");
  ask.setObject("ContextMenu", context, false);
  floating->handleMessage(ask);
  ASSERT_EQ(context->getMenu()->countOwnItems(), 2);
  EXPECT_STREQ(context->getMenu()->getItem(0)->getTitle(), "Layout");
  EXPECT_STREQ(context->getMenu()->getItem(1)->getTitle(), "Customize View");
  context->release();

  // Both layouts have a "CvlScope", but the open window belongs to the item of "Narrow". It closes
  // with those settings and is not carried over to "Wide".
  layouts->selectLayout(layouts->getLayout(0));
  pump();
  EXPECT_TRUE(floatingWindows().empty());
  EXPECT_STREQ(layouts->getShownLayout()->title.text(), "Wide");
  EXPECT_NE(view->getSettings()->findItem("CvlMeter"), nullptr);
  layouts->release();
}

TEST_F(CustomViewLayoutsTest, AProxyBoundCheckBoxSurvivesTheSwitchAndShowsZeroWithoutTheItem) {
  UCustomViewLayouts* layouts = makeLayouts();
  showView(layouts);
  // A proxy is made only when some layout knows the item. An unknown name, an empty one and a
  // foreign prefix give null, while "CvlMeter" gets one although the shown "Narrow" lacks it.
  EXPECT_EQ(layouts->findValue("customview.visible.CvlNowhere"), nullptr);
  EXPECT_EQ(layouts->findValue("customview.visible."), nullptr);
  EXPECT_EQ(layouts->findValue("other.CvlMeter"), nullptr);
  UValue* proxy = layouts->findValue("customview.visible.CvlMeter");
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(layouts->findValue("customview.visible.CvlMeter"), proxy);  // one proxy a name
  EXPECT_TRUE(proxy->isKindOf("UValueProxy"));
  // The box is bound to the proxy and not to an item's value, so it can stay as it is while the
  // settings behind it are replaced.
  auto* box = new UCheckBox(URect(0, 0, 80, 20), proxy, "Meter");

  // "Narrow" lacks the meter: 0, and a click changes nothing.
  EXPECT_EQ(box->getValue()->getValue(), 0);
  // Sets the value as a click on the box would. Without a source there is nothing to store it in,
  // so it reads 0 again.
  box->getValue()->setValueUpdating(1, true);
  EXPECT_EQ(box->getValue()->getValue(), 0);

  layouts->selectLayout(layouts->getLayout(0));
  pump();
  auto* wide = static_cast<UExtCustomViewSettings*>(view_->getSettings());
  UExtCustomSettingsItem* meter = extItem(wide, "CvlMeter");
  ASSERT_NE(meter, nullptr);
  // After the switch the proxy points at the new item's value, which starts at 1 because the skin
  // does not hide the meter.
  EXPECT_EQ(static_cast<UValueProxy*>(proxy)->getSource(), &meter->visible);
  EXPECT_EQ(box->getValue()->getValue(), meter->visible.getValue());
  EXPECT_EQ(box->getValue()->getValue(), 1);

  // The box drives the item in the new layout.
  box->getValue()->setValueUpdating(0, true);
  pump();
  EXPECT_TRUE(meter->isHidden());

  // Going back to "Narrow" releases the settings that held meter, so that pointer is not used from
  // here on. The proxy must let go of its source and read 0.
  layouts->selectLayout(layouts->getLayout(1));
  pump();
  EXPECT_EQ(static_cast<UValueProxy*>(proxy)->getSource(), nullptr);
  EXPECT_EQ(box->getValue()->getValue(), 0);
  box->release();
  layouts->release();
}

}  // namespace custom_view_layout_tests

// Document windows with menu bars of their own: the window shows and serves its bar, and the
// MDI frame shows the active child's bar when the application has none.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/app/tests/MenuFixtures.h"
#include "framework/editing/DocWindow.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/KeyTranslation.h"

namespace doc_window_menu_tests {

using menu_fixtures::nativeText;
using Log = std::vector<std::string>;

class DocWindowMenus : public menu_fixtures::MenuTest {
 protected:
  DocWindowMenus() : MenuTest("RxDocWindowMenuTests") {}
};

TEST_F(DocWindowMenus, ADocumentWindowShowsAndServesItsOwnBar) {
  auto* bar = new UMenuBar();
  auto* menu = new UMenu("Window");
  UCommandMenuItem* item = menu->appendItem("Act", 4, &receiver_);
  item->setKey(UKeyCode('j', 0, UKeyCode::kCtrl));
  bar->appendMenu(CmRef<UMenu>::adopt(menu));
  {
    UDocWindow window(URect(), UWindow::kCaption, "Document");
    HWND native = window.getNativeWindow();
    ASSERT_NE(native, nullptr);
    window.setMenuBar(bar, bar);  // the window holds the bar
    ASSERT_NE(bar->getNative(), nullptr);
    EXPECT_EQ(GetMenu(native), bar->getNative()->handle());
    EXPECT_EQ(nativeText(GetMenu(native), 0), "&Window");
    SendMessageA(native, WM_COMMAND, item->getCommandId(), 0);
    EXPECT_EQ(log, (Log{"MenuSelect:4"}));
    // The front document window's own bar answers its key equivalents.
    window.open();
    UDesktop::get().bringToFront(&window);
    EXPECT_TRUE(controller_->dispatchKeyDown(UKeyCode('J', 0, UKeyCode::kCtrl)));
    EXPECT_EQ(log, (Log{"MenuSelect:4", "MenuSelect:4"}));
    // As a key message gives it: the character and the letter's key code.
    EXPECT_TRUE(controller_->dispatchKeyDown(
        UKeyCode('j', keyCodeFromVirtualKey('J', false), UKeyCode::kCtrl)));
    EXPECT_EQ(log, (Log{"MenuSelect:4", "MenuSelect:4", "MenuSelect:4"}));
  }
}

// In an MDI frame the frame shows the active child's own bar, the application's bar for a
// child without one, and the application's again when the child with the bar goes.
TEST_F(DocWindowMenus, TheMdiFrameShowsTheApplicationsBarFirstThenTheActiveChildsOwn) {
  controller_.reset();
  controller_.reset(new UController(UController::kMdiFrame));
  HWND frame = controller_->getFrameWindow();
  HWND client = controller_->getMDIClientWindow();
  ASSERT_NE(client, nullptr);
  UMenu* appMenu = nullptr;
  UMenuBar* appBar = barWith({"App"}, &appMenu);
  controller_->setMenuBar(appBar);
  auto* own = new UMenuBar();
  auto* menu = new UMenu("Doc");
  UCommandMenuItem* item = menu->appendItem("Act", 4, &receiver_);
  own->appendMenu(CmRef<UMenu>::adopt(menu));
  auto shown = [&]() -> std::string {
    if (appBar->getNative() && GetMenu(frame) == appBar->getNative()->handle()) return "app";
    if (own->getNative() && GetMenu(frame) == own->getNative()->handle()) return "own";
    return "other";
  };
  {
    UDocWindow withBar(URect(), UWindow::kCaption, "With bar");
    UDocWindow plain(URect(), UWindow::kCaption, "Plain");
    ASSERT_TRUE(GetWindowLongPtrA(withBar.getNativeWindow(), GWL_EXSTYLE) & WS_EX_MDICHILD);
    withBar.setMenuBar(own, own);
    withBar.open();
    plain.open();
    auto activate = [&](UDocWindow& window) {
      controller_->activateWindow(&window);
      ASSERT_EQ(HWND(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), window.getNativeWindow());
    };
    // With an application bar, every child shows it.
    for (UDocWindow* window : {&withBar, &plain}) {
      activate(*window);
      EXPECT_EQ(shown(), "app") << window->getName().text();
      EXPECT_EQ(own->getNative(), nullptr);
    }
    // Without one, the active child's own bar shows and takes the frame's commands.
    controller_->setMenuBar(nullptr);
    activate(withBar);
    EXPECT_EQ(shown(), "own");
    SendMessageA(frame, WM_COMMAND, item->getCommandId(), 0);
    EXPECT_EQ(log, (Log{"MenuSelect:4"}));
    // A new bar for the active child replaces the shown one.
    auto* other = new UMenuBar();
    other->appendMenu(CmRef<UMenu>::adopt(new UMenu("Other")));
    own->addRef();  // kept over the swap
    withBar.setMenuBar(other, other);
    ASSERT_NE(other->getNative(), nullptr);
    EXPECT_EQ(GetMenu(frame), other->getNative()->handle());
    withBar.setMenuBar(own, own);
    EXPECT_EQ(shown(), "own");
  }
  EXPECT_NE(shown(), "own");
  appBar->release();
}

}  // namespace doc_window_menu_tests

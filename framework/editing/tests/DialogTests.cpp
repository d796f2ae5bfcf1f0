// Dialog windows in the MDI-frame mode (0) and the single-frame mode (1): native styles, the
// front of the document plane, messages passed on to the owner, the focus after the last
// window, and base views windowized as kind 5 (Wine + Xvfb).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/editing/Dialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/Registration.h"
#include "framework/editing/tests/WindowModeRig.h"
#include "framework/io/Message.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace dialog_tests {

// Records the messages that reach it and answers with `answer`.
class Owner : public UWindow {
 public:
  Owner() : UWindow(URect(0, 0, 100, 100), "owner", kDocumentPlane) {}
  // Does not call the base class, so a message passed on by a dialog ends here and its result is
  // exactly `answer`.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return answer;
  }
  std::vector<std::string> names;
  // Differs from the 0 of a message nobody took and from the 3 a controller gives below, so the
  // result alone tells who answered.
  int answer = 7;
};

// Counts the activation notices a window's views get.
class ActiveView : public UView {
 public:
  ActiveView() : UView(URect(0, 0, 20, 20), "active") {}
  // Forwards to UView after recording, so the view still behaves as an ordinary one. Repeated
  // notices with the same state are recorded too.
  bool setActive(bool state) override {
    states.push_back(state);
    return UView::setActive(state);
  }
  std::vector<bool> states;
};

class CountingDoc : public UDocWindow {
 public:
  CountingDoc() : UDocWindow(URect(), UWindow::kCaption, "doc") {}
  void deactivate() override {
    ++deactivated;
    UDocWindow::deactivate();
  }
  int deactivated = 0;
};

class Dialogs : public editing_test_support::WindowModes {
 protected:
  Dialogs() : WindowModes("RxDialogTests") {}
  // The default frame is 200 by 150 (240 - 40 and 190 - 40). A test that follows a dialog to its
  // end creates one directly instead, and closes and releases it itself.
  UDialog* make(uint32_t style = UWindow::kCaption, const URect& frame = URect(40, 40, 240, 190)) {
    return keep(new UDialog(frame, style, "dialog"));
  }
};

// Each row is checked twice: against the computed styles, then against what Windows reports for a
// dialog really made with those flags.
TEST_P(Dialogs, StyleFlagsBecomeNativeStyles) {
  struct Case {
    const char* what;
    uint32_t flags;
    DWORD style;
    DWORD popupExtended;  // 0: the framed kinds' extended style of the mode
  };
  const DWORD sysMenu = WS_CAPTION | WS_SYSMENU;
  // A pop-up never gets WS_CAPTION. Its caption flag instead adds the system menu and moves it
  // from the tool window style to the taskbar one, while its sizable and caption-only flags have
  // no effect. For framed dialogs, caption only means a caption without the system menu.
  const Case cases[] = {
      {"tool pop-up", UDialog::kPopupDialog, WS_POPUP, WS_EX_TOOLWINDOW},
      {"taskbar pop-up", UDialog::kPopupDialog | UWindow::kCaption, WS_POPUP | WS_SYSMENU, WS_EX_APPWINDOW},
      {"pop-up ignores frames", UDialog::kPopupDialog | UWindow::kSizable | UWindow::kCaptionOnly | UWindow::kMaximizable,
       WS_POPUP | WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW},
      {"caption", UWindow::kCaption, WS_CLIPCHILDREN | sysMenu, 0},
      {"caption only, sizable", UWindow::kCaptionOnly | UWindow::kSizable, WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME, 0},
      {"system menu, boxes", UWindow::kCaptionSystemMenu | UWindow::kMaximizable | UWindow::kMinimizable,
       WS_CLIPCHILDREN | sysMenu | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 0},
  };
  // Windows sets further style bits of its own on a live window, so only the bits the table speaks
  // about are compared.
  const DWORD checked = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                        WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
  // Framed dialogs are MDI children in one mode and taskbar windows in the other, so this half of
  // the expectation depends on the parameter and not on the row.
  const DWORD framedExtended = GetParam() == UController::kMdiFrame
                                   ? DWORD(WS_EX_MDICHILD)
                                   : DWORD(WS_EX_APPWINDOW | WS_EX_OVERLAPPEDWINDOW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t style = 0, ex = 0;
    UDialog::getNativeStyles(c.flags, GetParam(), style, ex);
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(ex, c.popupExtended ? c.popupExtended : framedExtended);

    UDialog* dialog = make(c.flags);
    HWND native = dialog->getNativeWindow();
    ASSERT_NE(native, nullptr);
    // The constructor adds the mark to the flags it was given, so a stored value never equals the
    // bare request.
    EXPECT_EQ(dialog->getStyleFlags(), c.flags | UDialog::kDialogMark);
    EXPECT_EQ(DWORD(GetWindowLongPtrA(native, GWL_STYLE)) & checked, c.style);
    const DWORD actualEx = DWORD(GetWindowLongPtrA(native, GWL_EXSTYLE));
    if (c.popupExtended) {
      EXPECT_EQ(actualEx & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), c.popupExtended);
    } else {
      EXPECT_EQ((actualEx & WS_EX_MDICHILD) != 0, GetParam() == UController::kMdiFrame);
    }
    // The native window carries the address of its dialog, which is how a handle leads back to the
    // object.
    EXPECT_EQ(GetWindowLongPtrA(native, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(dialog));
    EXPECT_NE(dialog->getToolTipWindow(), nullptr);
    char title[16] = {};
    GetWindowTextA(native, title, sizeof title);
    EXPECT_STREQ(title, "dialog");
    // Construction alone files the dialog at the front of the plane; open() has not been called.
    EXPECT_EQ(documentPlane().front(), dialog);
    // The client area is the frame asked for.
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. The frame
    // and caption come on top of the 200 by 150 asked for.
    GetClientRect(native, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
  }
}

TEST_P(Dialogs, ANewDialogTakesTheFrontFromTheDocumentWindow) {
  auto* doc = keep(new CountingDoc);
  ASSERT_EQ(documentPlane().front(), doc);
  UScheme* application = UScheme::getApplicationScheme();
  auto* other = new UScheme;
  // Makes a foreign scheme current, so that the check below shows the new dialog bringing the
  // application's scheme back.
  UScheme::setCurrent(other);
  other->release();
  UDialog* dialog = make();
  EXPECT_EQ(doc->deactivated, 1) << "the old front lost the focus";
  EXPECT_EQ(documentPlane(), (std::vector<UWindow*>{dialog, doc}));
  EXPECT_EQ(UScheme::getCurrent(), application);
  EXPECT_EQ(dialog->getScheme(), application);

  // Activation brings it forward again and tells its views.
  auto* view = new ActiveView;
  // Added after the dialog took the front, so the view has recorded nothing yet.
  dialog->addSubView(view);
  // Reorders the plane without a notice to the dialog's view: the record below holds just the true
  // from activate(), with no false before it.
  UDesktop::get().bringToFront(doc);
  ASSERT_EQ(documentPlane().front(), doc);
  dialog->activate();
  EXPECT_EQ(documentPlane().front(), dialog);
  EXPECT_EQ(view->states, std::vector<bool>{true});
  // A second activation leaves the order alone but still tells the views, hence the two trues in
  // the final record.
  dialog->activate();
  EXPECT_EQ(documentPlane(), (std::vector<UWindow*>{dialog, doc})) << "already in front";
  dialog->deactivate();
  EXPECT_EQ(view->states, (std::vector<bool>{true, true, false}));
}

TEST_P(Dialogs, MessagesItDoesNotTakeGoToTheOwnerButNeverTheContextMenu) {
  UDialog* dialog = make();
  FMessage hello("Hello");
  EXPECT_EQ(dialog->notify(hello), 0) << "no owner";

  // Lives on the stack, so the dialog must be removed from it before the test ends.
  Owner owner;
  owner.addChildWindow(dialog);
  ASSERT_EQ(dialog->getParentWindow(), &owner);
  // The owner's answer comes back unchanged as the dialog's own result.
  EXPECT_EQ(dialog->notify(hello), 7);
  FMessage menu("ContextMenu");
  EXPECT_EQ(dialog->notify(menu), 0);
  EXPECT_EQ(owner.names, std::vector<std::string>{"Hello"});

  // A message the dialog's controller answers stays with the dialog.
  window_test_support::Recorder controller;
  // Answers only "Hello", with 3; 0 means not taken and would let the message travel on to the
  // owner.
  controller.handler = [](FMessage& m) { return m.isName("Hello") ? 3 : 0; };
  dialog->setController(&controller);
  EXPECT_EQ(dialog->notify(hello), 3);
  EXPECT_EQ(owner.names.size(), 1u);
  // The controller is a local too, so it is detached before it goes out of scope.
  dialog->setController(nullptr);
  owner.removeChildWindow(dialog);

  // The desktop is no owner to pass on to.
  UDesktop::get().addChildWindow(dialog);
  EXPECT_EQ(dialog->notify(hello), 0);
  UDesktop::get().removeChildWindow(dialog);
}

TEST_P(Dialogs, TheFrameTakesTheFocusAfterTheLastDialog) {
  ASSERT_NE(controller_->getFrameWindow(), nullptr);
  // Not handed to keep(), because closing and releasing this dialog is the point of the test.
  auto* dialog = new UDialog(URect(30, 30, 200, 120), UWindow::kCaption, "last");
  dialog->open();
  // Saved now: the dialog may not be asked for its handle after the release.
  HWND native = dialog->getNativeWindow();
  // The dialog must hold the focus, or its closing would have none to pass on.
  SetFocus(native);
  dialog->close();
  dialog->release();
  EXPECT_FALSE(IsWindow(native));
  // The MDI frame hands its focus on to its client window.
  HWND focus = GetFocus();
  EXPECT_TRUE(focus == controller_->getFrameWindow() ||
              (focus && focus == controller_->getMDIClientWindow()))
      << focus;
  EXPECT_TRUE(documentPlane().empty());

  // A copy has the class and none of the native windows.
  UDialog* original = make();
  CmObject* copy = original->clone();
  EXPECT_STREQ(copy->getClassName(), "UDialog");
  EXPECT_TRUE(copy->isKindOf("UWindow"));
  // The cast relies on the class name checked above. With no handle of its own, the copy can be
  // released without touching the original's window.
  EXPECT_EQ(static_cast<UDialog*>(copy)->getNativeWindow(), nullptr);
  copy->release();
}

TEST_P(Dialogs, AViewWindowizedAsKindFiveOpensInADialog) {
  registerFrameworkEditing();
  EXPECT_STREQ(UBaseView::getWindowCreatorName(UBaseView::kDialog), "UDialog");
  auto* view = new UBaseView(URect(10, 10, 170, 110), UWindow::kCaption, "Tool");
  view->setStateKey("RxDialogTestsTool");
  // The view becomes a child of the new window, which is already shown on return and takes its
  // title and caption style from the view.
  UWindow* window = view->windowize(UBaseView::kDialog, false, true);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->getClassName(), "UDialog");
  EXPECT_EQ(view->getWindowKind(), UBaseView::kDialog);
  EXPECT_EQ(view->getParent(), window);
  EXPECT_TRUE(IsWindowVisible(window->getNativeWindow()));
  EXPECT_EQ(window->getStyleFlags(), UWindow::kCaption | UDialog::kDialogMark);
  char title[16] = {};
  GetWindowTextA(window->getNativeWindow(), title, sizeof title);
  EXPECT_STREQ(title, "Tool");
  // Going back to the docked kind yields no window and leaves the view without a parent. The view
  // itself survives, and the test still has its reference to release.
  EXPECT_EQ(view->windowize(UBaseView::kDocked, false, false), nullptr);
  EXPECT_EQ(view->getParent(), nullptr);
  view->release();
}

// Runs every test above once per mode; 0 is the value compared with UController::kMdiFrame.
INSTANTIATE_TEST_SUITE_P(Modes, Dialogs, ::testing::Values(0, 1));

}  // namespace dialog_tests

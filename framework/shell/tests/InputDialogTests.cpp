/*
 * Tests the modal prompts for text, passwords, numbers, choices and HTTP logins, and the native
 * Win32 text dialog. The framework prompts run with a seam in place of the modal loop: each test's
 * answer function inspects the built dialog, edits its values and picks OK or Cancel, and once the
 * ask function returns, its result and out value are checked. The native dialog runs a message
 * loop of its own, so there a thread timer firing inside that loop carries out the steps. Answers
 * and steps copy what they see into locals of the test, since the dialog is not kept beyond the
 * call.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/ComboBox.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/FileSelector.h"
#include "framework/controls/PasswordDisplay.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/HttpHandler.h"
#include "framework/io/Messenger.h"
#include "framework/io/Url.h"
#include "framework/io/tests/LoopbackServer.h"
#include "framework/io/tests/OpenOffMainThread.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/DialogTestSupport.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace input_dialog_tests {

// SetUp writes these into the scheme, so the layout sums in the number test can be worked out from
// the same constants.
constexpr int32_t kMargin = 6, kButtonHeight = 22, kButtonWidth = 80, kControlHeight = 20;

using shell_test_support::dropQuit;
using shell_test_support::findOfClass;

// Answers the common dialogs: the test's answer sees the dialog and says OK (true) or Cancel,
// which then presses that button. Other objects go on to the installed modal runner.
class AnswerSeam : public FModalSeam {
 public:
  AnswerSeam() { FModalSeam::install(this); }
  // Takes this object out again, so that no later dialog is routed to a destroyed seam.
  ~AnswerSeam() { FModalSeam::install(nullptr); }
  int runModal(CmObject* object) override {
    if (!object || !object->isKindOf("UCommonDialog")) return FModalSeam::runModal(object);
    ++runs;
    auto* dialog = static_cast<UCommonDialog*>(object);
    // Without an answer the dialog is cancelled.
    const bool ok = answer ? answer(*dialog) : false;
    UControl* button = UModalDialog::findControlByTag(dialog, ok ? 1 : -1);
    EXPECT_NE(button, nullptr);
    // Setting the button's value to its maximum with an update stands for the click. The return
    // value is then read from the dialog and not from ok, so a button that does not set the
    // dialog's result shows up as a wrong answer.
    if (button) button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
    return dialog->getResult() ? kOk : kCancel;
  }
  std::function<bool(UCommonDialog&)> answer;
  // Counts the common dialogs only; other objects are passed on before the increment.
  int runs = 0;
};

// The dialog rig with an application scheme of known metrics.
class InputDialogs : public shell_test_support::DialogTest {
 protected:
  // The metrics go in before the base SetUp, so whatever that builds from the scheme already finds
  // them.
  void SetUp() override {
    scheme_->setMetric(UScheme::kMargin, kMargin);
    scheme_->setMetric(1, kButtonHeight);
    scheme_->setMetric(2, kButtonWidth);
    scheme_->setMetric(3, kControlHeight);
    DialogTest::SetUp();
  }
  // The count bounds the number of message steps; it does not wait for a particular event.
  void pumpSome(int steps = 20) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }

  // As a member it is installed before SetUp and taken out after TearDown, so it covers the whole
  // test.
  AnswerSeam seam_;
};

using shell_test_support::kCommonDialogSkin;

// Asks twice with the same out text: OK replaces it, then Cancel must leave that replacement
// alone.
TEST_F(InputDialogs, TheTemplateShowsTheUserInputFocusedAndItsTextIsReturned) {
  useSkin(kCommonDialogSkin);
  std::string shown, prompt, title;
  int32_t type = -1;
  uint32_t style = 0;
  bool focused = false, proxied = false;
  seam_.answer = [&](UCommonDialog& dialog) {
    UView* input = dialog.getUserInputView();
    EXPECT_NE(dialog.getTemplateView(), nullptr);
    EXPECT_NE(input, nullptr);
    // The ASSERT macros return void and cannot be used in a lambda that returns bool, so a missing
    // view is recorded by EXPECT and then ends the answer with Cancel.
    if (!input) return false;
    focused = dialog.getFocusView() == input;
    UValue* value = static_cast<UControl*>(input)->getValue();
    proxied = value->isKindOf("UValueProxy");
    CmText text;
    value->getText(text);
    shown = text.text();
    dialog.getValues().getTextByName("prompt", text);
    prompt = text.text();
    dialog.getValues().getTextByName("title", text);
    title = text.text();
    type = dialog.getValues().getIntByTag(UCommonDialog::kTypeTag);
    style = dialog.getStyleFlags();
    // Written to the view's value only; askText must hand this very text back through out.
    value->setText("typed in the template");
    return true;
  };
  CmText out("old");
  EXPECT_TRUE(askText("Name it", "New name:", "first", out));
  EXPECT_EQ(seam_.runs, 1);
  EXPECT_STREQ(out.text(), "typed in the template");
  EXPECT_EQ(shown, "first") << "the initial text through the proxy";
  EXPECT_TRUE(focused) << "the userinput view is the focus view";
  EXPECT_TRUE(proxied);
  EXPECT_EQ(prompt, "New name:");
  EXPECT_EQ(title, "Name it");
  EXPECT_EQ(type, UCommonDialog::kTextType);
  EXPECT_TRUE(style & 0x80000000u) << "the template's style with the own-caption bit";
  EXPECT_EQ(style & 0x2000u, 0u) << "not the built-in style";

  // The text is changed before Cancel, so writing through to out ahead of the confirmation would
  // fail the check below.
  seam_.answer = [](UCommonDialog& dialog) {
    if (UView* input = dialog.getUserInputView())
      static_cast<UControl*>(input)->getValue()->setText("dropped");
    return false;
  };
  EXPECT_FALSE(askText("Name it", "New name:", "first", out));
  EXPECT_STREQ(out.text(), "typed in the template") << "Cancel keeps the out text";
}

TEST_F(InputDialogs, WithoutATemplateATextEditIsBuiltAndCancelKeepsTheOutText) {
  struct Case {
    const char* what;
    bool ok;
    const char* typed;
    const char* out;
  };
  // The third row types nothing: OK alone must return the initial text, not the "before" that out
  // held.
  const Case cases[] = {{"OK returns the edit's text", true, "entered", "entered"},
                        {"Cancel keeps the out text", false, "entered", "before"},
                        {"OK with the initial text", true, nullptr, "initial"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string className, shown;
    bool focused = false;
    uint32_t attachment = 0;
    URect limits;
    UPoint size;
    // The answer refers to locals of this pass of the loop, so it has to be set anew for each case
    // before the dialog is asked.
    seam_.answer = [&](UCommonDialog& dialog) {
      EXPECT_EQ(dialog.getTemplateView(), nullptr);
      // Requires every bit of the mask and ignores the rest. The mask contains 0x2000, the bit
      // that must be clear when a template supplies the style.
      EXPECT_EQ(dialog.getStyleFlags() & 0x800420F2u, 0x800420F2u) << "the built-in style";
      UView* edit = findOfClass(&dialog, "UTextEdit");
      EXPECT_NE(edit, nullptr);
      if (!edit) return false;
      className = edit->getClassName();
      focused = dialog.getFocusView() == edit;
      attachment = edit->getAttachment();
      limits = dialog.getSizeLimits();
      size = dialog.getSize();
      CmText text;
      static_cast<UControl*>(edit)->getValue()->getText(text);
      shown = text.text();
      if (c.typed) static_cast<UControl*>(edit)->getValue()->setText(c.typed);
      return c.ok;
    };
    CmText out("before");
    EXPECT_EQ(askText("Title", "Prompt", "initial", out), c.ok);
    EXPECT_STREQ(out.text(), c.out);
    EXPECT_EQ(className, "UTextEdit");
    EXPECT_EQ(shown, "initial");
    EXPECT_TRUE(focused);
    EXPECT_EQ(attachment, uint32_t(UView::kAttachMask));
    // The limits are packed into a rectangle: left and right are the least and greatest width, top
    // and bottom the least and greatest height. Equal top and bottom therefore fix the height.
    EXPECT_EQ(limits.left, 300);
    EXPECT_EQ(limits.right, 1000);
    EXPECT_EQ(limits.top, size.y) << "the height is fixed";
    EXPECT_EQ(limits.bottom, size.y);
  }
}

TEST_F(InputDialogs, TheTextDialogWidensTo1000NarrowsTo300AndKeepsItsHeight) {
  struct Case {
    int32_t askedWidth, askedHeight, width;
  };
  // Width 2000 is cut to 1000, 100 is raised to 300 and 640 passes unchanged; the heights 400, 20
  // and 90 must all be ignored.
  const Case cases[] = {{2000, 400, 1000}, {100, 20, 300}, {640, 90, 640}};
  std::vector<UPoint> sizes;
  int32_t height = 0;
  seam_.answer = [&](UCommonDialog& dialog) {
    // The seam runs no modal loop, so the answer opens the dialog itself to get a native window
    // that can be resized.
    EXPECT_TRUE(dialog.open());
    pumpSome();
    height = dialog.getSize().y;
    HWND native = HWND(dialog.getNativeWindow());
    for (const Case& c : cases) {
      RECT outer, client;
      GetWindowRect(native, &outer);
      GetClientRect(native, &client);
      // SetWindowPos takes the outer size while the cases give client sizes, so the frame's share
      // is added. With a frame 16 wide, a client width of 640 is asked for as 656.
      const int dx = (outer.right - outer.left) - client.right;
      const int dy = (outer.bottom - outer.top) - client.bottom;
      SetWindowPos(native, nullptr, 0, 0, c.askedWidth + dx, c.askedHeight + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Lets the dialog handle what the resize left in the queue before the client area is
      // measured.
      pumpSome(5);
      GetClientRect(native, &client);
      sizes.push_back(UPoint(client.right, client.bottom));
    }
    return false;
  };
  CmText out;
  EXPECT_FALSE(askText("Title", "Prompt", "", out));
  // Has to stop the test on a mismatch, since the loop uses the same index for sizes and cases.
  ASSERT_EQ(sizes.size(), 3u);
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].x, cases[i].width) << i;
    EXPECT_EQ(sizes[i].y, height) << i;
  }
}

// Checks three places where the password could show: the cell's flag, the native edit's style and
// the texts actually drawn. The value itself must stay in clear, as the caller gets it back.
TEST_F(InputDialogs, APasswordEditHidesTypingAndDrawsOneStarPerCharacter) {
  bool password = false, hiddenStyle = false;
  int32_t type = -1;
  std::vector<std::string> drawn;
  seam_.answer = [&](UCommonDialog& dialog) {
    auto* edit = static_cast<UPasswordDisplay*>(findOfClass(&dialog, "UPasswordDisplay"));
    EXPECT_NE(edit, nullptr);
    if (!edit) return false;
    type = dialog.getValues().getIntByTag(UCommonDialog::kTypeTag);
    password = (edit->getCell().getFlags() & UTextEditCell::kPassword) != 0;
    EXPECT_TRUE(dialog.open());
    pumpSome();
    controller_->setFocusView(edit);
    // Without an edit window hiddenStyle stays false and the check after the dialog fails, so a
    // missing window is not passed over.
    if (HWND cell = edit->getCell().getEditWindow())
      hiddenStyle = (GetWindowLongA(cell, GWL_STYLE) & ES_PASSWORD) != 0;
    // Focus is taken away before drawing, so that the view's own drawing is what the device
    // records.
    edit->focusLost();
    DibCanvas canvas(400, 200);
    // The device keeps the texts it is asked to draw. It is taken off the dialog before it is
    // released, so the dialog is not left holding it, and both happen while the canvas it draws on
    // still exists.
    auto* device = new controls_test_support::FixedAdvanceDevice(canvas.dc());
    dialog.setDrawDevice(device);
    dialog.draw(URect(0, 0, 400, 200));
    for (auto& t : device->texts) drawn.push_back(t.text);
    dialog.setDrawDevice(nullptr);
    device->release();
    return true;
  };
  CmText out("before");
  EXPECT_TRUE(askPassword("Secret", "Password:", "abc", out));
  EXPECT_STREQ(out.text(), "abc") << "the real text comes back";
  EXPECT_EQ(type, UCommonDialog::kPasswordType);
  EXPECT_TRUE(password);
  EXPECT_TRUE(hiddenStyle) << "the native edit has ES_PASSWORD";
  // Three characters, "abc", must give exactly three stars in one drawn text.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "***"), drawn.end()) << ::testing::PrintToString(drawn);
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "abc"), drawn.end()) << "never drawn in clear";
}

// Whole numbers are asked within -5 to 100 and floats within -1 to 2. Both the initial value and
// typed text are held to the range, and Cancel leaves the caller's value as it was.
TEST_F(InputDialogs, NumbersAreHeldWithinTheirRanges) {
  struct Case {
    const char* what;
    int32_t initial;
    const char* typed;  // null: none
    bool ok;
    int32_t result;
  };
  // In the second row 500 comes back as 100 although nothing is typed. In the last row 63 is
  // within the range but is dropped by Cancel, which leaves 40.
  const Case cases[] = {{"kept", 40, nullptr, true, 40},
                        {"an initial value above the range", 500, nullptr, true, 100},
                        {"typed below", 40, "-7", true, -5},
                        {"typed above", 40, "250", true, 100},
                        {"typed inside", 40, "63", true, 63},
                        {"cancelled", 40, "63", false, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string label;
    seam_.answer = [&](UCommonDialog& dialog) {
      auto* box = static_cast<UValueBox*>(findOfClass(&dialog, "UValueBox"));
      EXPECT_NE(box, nullptr);
      if (!box) return false;
      label = box->getName().text();
      EXPECT_EQ(dialog.getFocusView(), box);
      if (c.typed) box->setValueFromText(c.typed);
      return c.ok;
    };
    // The same variable passes the initial value in and takes the result out.
    int32_t value = c.initial;
    EXPECT_EQ(askInteger("Count", "Steps", -5, 100, value), c.ok);
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(label, "Steps");
  }
  // 9 and a typed 7.5 both come back as 2, a typed -3 as -1, while 1.25 passes unchanged.
  const struct {
    float initial;
    const char* typed;
    float result;
  } floats[] = {{0.5f, nullptr, 0.5f}, {9.f, nullptr, 2.f}, {0.5f, "7.5", 2.f}, {0.5f, "-3", -1.f},
                {0.5f, "1.25", 1.25f}};
  for (const auto& f : floats) {
    seam_.answer = [&](UCommonDialog& dialog) {
      auto* box = static_cast<UValueBox*>(findOfClass(&dialog, "UValueBox"));
      EXPECT_NE(box, nullptr);
      if (!box) return false;
      EXPECT_TRUE(box->getValue()->isKindOf("UFloatValue"));
      // the frame fits the box, the dialog the frame and its button row
      // (the button row may widen the dialog and with it the frame)
      const URect frame = box->getParent()->getFrameRect();
      EXPECT_EQ(box->getFrameRect().top, kMargin);
      EXPECT_GE(box->getParent()->getBounds().getWidth(), box->getFrameRect().right + kMargin);
      // 6 + 20 + 6 = 32. The height is exact, unlike the width, which the button row may stretch.
      EXPECT_EQ(box->getParent()->getBounds().getHeight(), kMargin + kControlHeight + kMargin);
      // The dialog ends 3 * 6 + 22 = 40 below the frame's bottom edge.
      EXPECT_EQ(dialog.getSize().y, frame.bottom + 3 * kMargin + kButtonHeight);
      if (f.typed) box->setValueFromText(f.typed);
      return true;
    };
    float value = f.initial;
    // The argument order differs from askInteger: here the value comes before the range, there
    // after it.
    EXPECT_TRUE(askFloat("Gain", "Level", value, -1.f, 2.f));
    EXPECT_FLOAT_EQ(value, f.result) << (f.typed ? f.typed : "none");
  }
}

TEST_F(InputDialogs, AChoiceOffersItsTextsAndReturnsTheChosenOne) {
  std::vector<std::string> offered;
  std::string shown;
  seam_.answer = [&](UCommonDialog& dialog) {
    auto* combo = static_cast<UComboBox*>(findOfClass(&dialog, "UComboBox"));
    EXPECT_NE(combo, nullptr);
    if (!combo) return false;
    auto* list = static_cast<UStringListValue*>(combo->getListValue());
    // A missing list leaves offered empty, so the comparison after the dialog fails instead of the
    // loop reading through null.
    for (int32_t i = 0; list && i < list->getCount(); ++i) offered.push_back(list->getStringAt(i));
    CmText text;
    combo->getValue()->getText(text);
    shown = text.text();
    // The focus belongs to the edit control inside the combo box, not to the box itself.
    EXPECT_EQ(dialog.getFocusView(), combo->getEditControl());
    // The choice is made by its text, which must then be what out receives.
    combo->getValue()->setText("Beta");
    return true;
  };
  CmText out("none");
  EXPECT_TRUE(askChoice("Pick", "Kit", "Alpha", out, {"Alpha", "Beta", "Gamma"}));
  EXPECT_STREQ(out.text(), "Beta");
  EXPECT_EQ(offered, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(shown, "Alpha");
  seam_.answer = [](UCommonDialog&) { return false; };
  EXPECT_FALSE(askChoice("Pick", "Kit", "Alpha", out, {"Alpha"}));
  EXPECT_STREQ(out.text(), "Beta") << "Cancel keeps the out text";
}

using io_test_support::openOffMainThread;

// The first request is refused with a challenge, which brings up the login dialog; the request is
// then repeated with what was typed. The second half runs a login request directly and cancels it.
TEST_F(InputDialogs, AnHttpLoginAsksForNameAndPasswordAndSendsThem) {
  std::vector<std::string> titles;
  std::string shownUser, shownPassword;
  seam_.answer = [&](UCommonDialog& dialog) {
    CmText text;
    dialog.getValues().getTextByName("title", text);
    titles.push_back(text.text());
    auto* name = static_cast<UTextEdit*>(findOfClass(&dialog, "UTextEdit"));
    auto* password = static_cast<UTextEdit*>(findOfClass(&dialog, "UPasswordDisplay"));
    EXPECT_NE(name, nullptr);
    EXPECT_NE(password, nullptr);
    if (!name || !password) return false;
    EXPECT_EQ(dialog.getFocusView(), name);
    EXPECT_STREQ(name->getName().text(), "Name");
    EXPECT_STREQ(password->getName().text(), "Password");
    EXPECT_LT(name->getFrameRect().bottom, password->getFrameRect().top + 1) << "one above the other";
    name->getValue()->setText("user");
    password->getValue()->setText("pass");
    // Confirms the first login only. Should the credentials be refused, a second dialog would be
    // cancelled instead of the exchange going round again.
    return titles.size() == 1;
  };
  // Request 0 gets the challenge, any later one succeeds.
  loopback::Server server([](int index, const std::string&) -> std::string {
    if (index == 0) return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=r\r\n\r\n";
    return "HTTP/1.0 200 OK\r\n\r\n";
  });
  ASSERT_TRUE(server.isListening());
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/secret";
  FUrl url(address.c_str());
  ASSERT_TRUE(url.findHandler());
  EXPECT_TRUE(openOffMainThread(url.getHandler()));
  url.getHandler()->close();
  // The server is stopped before its requests are read, so the list is complete by then.
  server.stop();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Authentication needed");
  ASSERT_EQ(server.requests().size(), 2u);
  // Basic authentication sends the name and password joined by a colon in base64, so this header
  // ties the request to the values typed in the answer.
  EXPECT_NE(server.requests()[1].find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);

  // a cancelled login leaves the request as it was
  auto* request = new FLoginRequest;
  request->user.assign("kept");
  // The request is no common dialog, so the seam passes it on, and the login dialog that results
  // comes back to the seam. That dialog is the second in titles, so the answer types "user" and
  // then presses Cancel; runs ends at 2 because the request itself is not counted.
  EXPECT_EQ(FModalSeam::instance().runModal(request), FModalSeam::kCancel);
  EXPECT_STREQ(request->user.text(), "kept");
  request->release();
  EXPECT_EQ(seam_.runs, 2);
}

// ---- the native text dialog ----

HWND findNativeDialog();

// Runs one step per timer tick while the native dialog's loop runs, from the first tick that
// finds the dialog shown. A loop still running kDeadlineMs after the steps were made is ended
// with a quit message (timedOut then says so): a dialog that never shows or never closes fails
// its test instead of holding the program for ever.
class NativeSteps {
 public:
  static constexpr DWORD kDeadlineMs = 60000;
  explicit NativeSteps(std::vector<std::function<void()>> steps)
      : steps_(std::move(steps)), start_(GetTickCount()) {
    // A timer callback gets no pointer of the caller's, so the running instance is kept in a
    // static. Only one NativeSteps may exist at a time.
    current_ = this;
    // With no window the timer belongs to the thread and its callback runs from whatever loop
    // dispatches the thread's messages, here the dialog's own. The system picks the id, which
    // KillTimer needs later.
    timer_ = SetTimer(nullptr, 0, 30, &tick);
  }
  ~NativeSteps() {
    KillTimer(nullptr, timer_);
    // KillTimer does not remove a timer message already queued; such a late tick finds null here
    // and does nothing.
    current_ = nullptr;
  }
  // Counts the steps started, as the index moves on before a step runs.
  size_t done() const { return next_; }
  bool timedOut() const { return timedOut_; }

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    NativeSteps* self = current_;
    if (!self || self->timedOut_) return;
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (GetTickCount() - self->start_ > kDeadlineMs) {
      self->timedOut_ = true;
      PostQuitMessage(0);
      return;
    }
    // Only the first step waits for the dialog. Later ones run on the following ticks even if it
    // has gone, so they test their window handle themselves. The tests begin with an empty step,
    // which leaves one tick between the dialog's appearance and the first real work.
    if (self->next_ >= self->steps_.size() || (self->next_ == 0 && !findNativeDialog())) return;
    // The index is raised before the call, so a step that dispatches messages and so re-enters
    // tick does not start itself again.
    self->steps_[self->next_++]();
  }
  static NativeSteps* current_;
  std::vector<std::function<void()>> steps_;
  DWORD start_;
  UINT_PTR timer_ = 0;
  size_t next_ = 0;
  bool timedOut_ = false;
};
NativeSteps* NativeSteps::current_ = nullptr;

// Returning TRUE goes on to the next window, FALSE ends the search at the first visible one of the
// system's dialog class "#32770". A class name too long for the buffer is cut off and cannot
// match.
BOOL CALLBACK takeNativeDialog(HWND window, LPARAM user) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(user) = window;
  return FALSE;
}

// The enabled dialog-class window of this thread, or null.
HWND findNativeDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), takeNativeDialog, LPARAM(&found));
  return found;
}

// A copy of one control's state, taken while the dialog is up because its windows are gone when
// the checks run.
struct ItemRead {
  int id;
  std::string className, text;
  DWORD style = 0, exStyle = 0;
};

// Uses a real parent window and no seam, since the native dialog does not go through the
// framework's modal runner.
class NativeTextDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    parent_ = CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE | WS_CAPTION, 120, 90,
                              400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    controller_.reset();
    // A test that timed out may leave a quit message behind; it must not reach the loop of the
    // next test.
    dropQuit();
  }
  std::unique_ptr<UController> controller_;
  HWND parent_ = nullptr;
};

TEST_F(NativeTextDialog, ShowsItsItemsBesideTheParentAndOkReturnsTheText) {
  std::vector<ItemRead> items;
  std::string caption;
  RECT placed{}, owner{};
  GetWindowRect(parent_, &owner);
  HWND dialog = nullptr;
  NativeSteps steps({[] {},
                     [&] {
                       dialog = findNativeDialog();
                       if (!dialog) return;
                       char text[256] = {};
                       GetWindowTextA(dialog, text, sizeof text);
                       caption = text;
                       GetWindowRect(dialog, &placed);
                       // Item 100 is the prompt and 101 the edit; the expected table below follows
                       // this order.
                       for (int id : {100, 101, IDOK, IDCANCEL}) {
                         ItemRead read{id, "", "", 0, 0};
                         HWND item = GetDlgItem(dialog, id);
                         GetClassNameA(item, text, sizeof text);
                         read.className = text;
                         GetWindowTextA(item, text, sizeof text);
                         read.text = text;
                         read.style = DWORD(GetWindowLongA(item, GWL_STYLE));
                         read.exStyle = DWORD(GetWindowLongA(item, GWL_EXSTYLE));
                         items.push_back(read);
                       }
                       // Done after the items are read, so the edit is still recorded with
                       // "original".
                       SetDlgItemTextA(dialog, 101, "renamed");
                     },
                     [&] {
                       // Posted, not sent, so that this step returns to the timer before the
                       // dialog acts on the button.
                       if (dialog) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }});
  // The buffer carries the initial text in and the result out, and must hold kNativeTextSize
  // characters.
  char buffer[kNativeTextSize] = "original";
  EXPECT_TRUE(askTextNative(parent_, "Rename", "New name:", buffer));
  EXPECT_FALSE(steps.timedOut()) << "the dialog's loop ran past the deadline";
  EXPECT_EQ(steps.done(), 3u);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(buffer, "renamed");
  EXPECT_EQ(caption, "Rename");
  // The dialog is placed relative to the parent's outer corner: with the parent at 120, 90 it
  // stands at 140, 130.
  EXPECT_EQ(placed.left, owner.left + 20);
  EXPECT_EQ(placed.top, owner.top + 40);
  ASSERT_EQ(items.size(), 4u);
  const struct {
    const char* className;
    const char* text;
    DWORD style;  // bits that must be set
  } expected[] = {{"Static", "New name:", 0x50022080}, {"Edit", "original", 0x50010080},
                  {"Button", "OK", 0x50030000}, {"Button", "Cancel", 0x50030000}};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].id);
    // Compared without regard to case, as window class names are not case-sensitive.
    EXPECT_EQ(lstrcmpiA(items[i].className.c_str(), expected[i].className), 0) << items[i].className;
    EXPECT_EQ(items[i].text, expected[i].text);
    EXPECT_EQ(items[i].style & expected[i].style, expected[i].style) << std::hex << items[i].style;
    EXPECT_TRUE(items[i].exStyle & WS_EX_NOPARENTNOTIFY) << std::hex << items[i].exStyle;
  }
  EXPECT_TRUE(items[1].exStyle & WS_EX_CLIENTEDGE) << "the edit's sunken edge";
}

// Unlike the framework prompts, the native one hands back the edited text even when cancelled, so
// a caller must go by the return value and not by a change in the buffer.
TEST_F(NativeTextDialog, CancelAnswersFalseWithTheEditedTextInTheBuffer) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM command;
  };
  // Both ways out must behave alike: the button's command and the window's close message.
  const Case cases[] = {{"the Cancel button", WM_COMMAND, IDCANCEL}, {"the close box", WM_CLOSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dialog = nullptr;
    NativeSteps steps({[] {},
                       [&] {
                         dialog = findNativeDialog();
                         if (dialog) SetDlgItemTextA(dialog, 101, "edited");
                       },
                       [&] {
                         if (dialog) PostMessageA(dialog, c.message, c.command, 0);
                       }});
    char buffer[kNativeTextSize] = "original";
    EXPECT_FALSE(askTextNative(parent_, "Rename", "New name:", buffer));
    EXPECT_FALSE(steps.timedOut()) << "the dialog's loop ran past the deadline";
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(buffer, "edited");
  }
}

// A quit message meant for the program ends the dialog's loop too. That must count as a refusal,
// and the quit must be back in the queue for the outer loop.
TEST_F(NativeTextDialog, AQuitMessageEndingTheLoopIsNoConfirmation) {
  HWND dialog = nullptr;
  NativeSteps steps({[] {},
                     [&] {
                       dialog = findNativeDialog();
                       if (dialog) SetDlgItemTextA(dialog, 101, "half typed");
                     },
                     [] { PostQuitMessage(0); }});
  char buffer[kNativeTextSize] = "original";
  EXPECT_FALSE(askTextNative(parent_, "Rename", "New name:", buffer));
  EXPECT_FALSE(steps.timedOut()) << "the dialog's loop ran past the deadline";
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(buffer, "half typed");
  MSG message;
  // PM_REMOVE also takes the message away, so it does not outlive the test.
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit goes on";
}

TEST_F(NativeTextDialog, ThreeHundredTypedCharactersAreKeptTo254) {
  HWND dialog = nullptr;
  NativeSteps steps({[] {},
                     [&] {
                       dialog = findNativeDialog();
                       if (!dialog) return;
                       HWND edit = GetDlgItem(dialog, 101);
                       SetWindowTextA(edit, "");
                       // The characters are sent one by one because an edit control's length limit
                       // holds for typing, not for text set by the program.
                       for (int i = 0; i < 300; ++i) SendMessageA(edit, WM_CHAR, 'a' + i % 26, 1);
                     },
                     [&] {
                       if (dialog) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }});
  // Eight extra characters stand behind the official size to show a write past it, and the 'x'
  // filling makes a missing terminator visible as a longer string.
  std::vector<char> buffer(kNativeTextSize + 8, 'x');
  buffer[0] = 0;
  buffer[kNativeTextSize] = '#';  // beyond the buffer's size: never written
  EXPECT_TRUE(askTextNative(parent_, "Long", "Type:", buffer.data()));
  EXPECT_FALSE(steps.timedOut()) << "the dialog's loop ran past the deadline";
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(buffer.data()).size(), 254u);
  EXPECT_EQ(buffer[0], 'a');
  // The letters repeat every 26, and 253 % 26 = 19, so the last one kept is 't'. This shows that
  // the first 254 were kept and the last 46 dropped.
  EXPECT_EQ(buffer[253], char('a' + 253 % 26));
  EXPECT_EQ(buffer[kNativeTextSize], '#');
}

// Registering the shell installs the function that the file selector uses to ask for a folder
// name; the test calls it directly and finds the native dialog behind it.
TEST_F(NativeTextDialog, IsTheFileSelectorsFolderNameAsker) {
  registerFrameworkShell();
  // The setter returns the function installed before, so setting null is the way to read it; it is
  // put back below, before the dialog runs.
  UFolderNameAsker installed = setFolderNameAsker(nullptr);
  ASSERT_NE(installed, nullptr);
  setFolderNameAsker(installed);
  HWND dialog = nullptr;
  std::string prompt;
  NativeSteps steps({[] {},
                     [&] {
                       dialog = findNativeDialog();
                       if (!dialog) return;
                       char text[64] = {};
                       GetDlgItemTextA(dialog, 100, text, sizeof text);
                       prompt = text;
                       SetDlgItemTextA(dialog, 101, "New Folder");
                     },
                     [&] {
                       if (dialog) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }});
  CmText name;
  // This function returns the text in a CmText and not in a fixed buffer, and name starts empty.
  EXPECT_TRUE(installed(parent_, "Create", "In directory:", name));
  EXPECT_FALSE(steps.timedOut()) << "the dialog's loop ran past the deadline";
  EXPECT_STREQ(name.text(), "New Folder");
  EXPECT_EQ(prompt, "In directory:");
}

}  // namespace input_dialog_tests

/*
 * Exercises alerts by building them unshown and reading their layout, and by running them modally
 * while a scripted thread timer plays the user. A blocking call such as askAlert or the
 * controller's run spins its own message loop, so the Script must exist before the call, and its
 * steps record what they see in locals that are checked afterwards. AlertRig supplies the
 * controller, the scheme metrics and the cleanup that each alert-building test relies on. Template
 * hooks, the modal seam, the language override and the current script are process-wide state, so
 * whatever a test installs is put back before the next one starts.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Language.h"
#include "framework/base/String.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Alert.h"
#include "framework/controls/Control.h"
#include "framework/controls/Registration.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace alert_tests {

// Expected frames are calculated from these numbers, and AlertRig writes the same ones into the
// scheme, so both sides change together.
constexpr int32_t kMargin = 8, kButtonHeight = 22, kButtonWidth = 60, kCheckHeight = 18;

// A controller on the real loop, an application scheme with known metrics, the controls
// registered (text buttons, check boxes, the seam's alert runner) and no test seam.
struct AlertRig {
  // Members are destroyed after the destructor's body has run, so the controller is still alive
  // while the scheme is detached.
  std::unique_ptr<UController> controller;
  // Holds the reference from new until the destructor releases it.
  UScheme* scheme = new UScheme;
  AlertRig() {
    controller = window_test_support::makeController();
    registerFrameworkControls();
    FModalSeam::install(nullptr);
    scheme->setMetric(UScheme::kMargin, kMargin);
    scheme->setMetric(1, kButtonHeight);
    scheme->setMetric(2, kButtonWidth);
    scheme->setMetric(9, kCheckHeight);
    UScheme::setApplicationScheme(scheme);
  }
  // Also runs when an ASSERT leaves a test early. The language override is cleared here because
  // the test that sets it does not do so itself, and the global scheme pointers are cleared before
  // the rig gives up its reference.
  ~AlertRig() {
    setLanguageOverride(0);
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme->release();
  }
};

// The kind check makes the cast valid: another kind of window in front on the modal plane answers
// null, just as an empty plane does.
UAlert* frontAlert() {
  UWindow* front = UDesktop::get().getFront(UWindow::kModalPlane);
  return front && front->isKindOf("UAlert") ? static_cast<UAlert*>(front) : nullptr;
}

// Steps run on a thread timer inside whatever loop runs; a step that answers false runs again
// on the next tick. After 300 ticks the front alert is closed, so a failing test still ends.
class Script {
 public:
  // A thread timer's callback gets no user argument, so the static pointer tells tick which script
  // to run. It is set before the timer starts. The newest script wins: if an older one is still
  // alive, its timer drives the newer one's steps too.
  explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, &tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  size_t done() const { return next_; }

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* self = current_;
    // A step may itself pump messages, and a tick arriving then would run the same step a second
    // time; busy_ drops such ticks.
    if (!self || self->busy_) return;
    // Counted before the check for remaining steps, so an alert that stays open after the last
    // step is closed as well. At 20 ms a tick the limit is reached after about six seconds at the
    // earliest.
    if (++self->ticks_ > 300) {
      if (UAlert* alert = frontAlert()) alert->close();
      return;
    }
    if (self->next_ >= self->steps_.size()) return;
    self->busy_ = true;
    // The index moves only when the step answers true, so done() is the number of steps that
    // succeeded, not the number attempted.
    if (self->steps_[self->next_]()) ++self->next_;
    self->busy_ = false;
  }
  static Script* current_;
  std::vector<std::function<bool()>> steps_;
  UINT_PTR timer_ = 0;
  size_t next_ = 0;
  int ticks_ = 0;
  bool busy_ = false;
};
Script* Script::current_ = nullptr;

// False while no alert is up, which makes it usable directly as a script step that retries until
// the alert appears.
bool postKeyToAlert(WPARAM key) {
  UAlert* alert = frontAlert();
  if (!alert) return false;
  // Posted rather than sent, so the key passes through the alert's own loop after the step has
  // returned. The last argument imitates a real key press: the scan code from bit 16 up and a
  // repeat count of 1.
  PostMessageA(HWND(alert->getNativeWindow()), WM_KEYDOWN, key,
               LPARAM(MapVirtualKeyA(UINT(key), 0) << 16) | 1);
  return true;
}

// A click on the control with the tag: its value at the maximum, its target told.
bool pressTag(int tag) {
  UAlert* alert = frontAlert();
  UControl* control = alert ? UModalDialog::findControlByTag(alert, tag) : nullptr;
  if (!control) return false;
  // Serves buttons and check boxes alike, since the maximum means pressed for one and checked for
  // the other. The second argument asks for the target to be told; without it the alert would not
  // hear of the change.
  control->getValue()->setValueUpdating(control->getValue()->getMax(), true);
  return true;
}

// Text width plus 20, rounded up to a multiple of the margin, but never below the standard width.
// A 45 pixel text gives 65, then (65 + 7) / 8 * 8 = 72; a 30 pixel text gives 50, then 56, and
// ends at 60.
int32_t roundedButton(const UScheme* scheme, const char* text) {
  const int32_t width = measureTextWidth(scheme->getFont(1), text) + 20;
  return std::max((width + kMargin - 1) / kMargin * kMargin, kButtonWidth);
}

TEST(UAlert, OneToThreeButtonsLieFlushRightInArgumentOrderWithRoundedWidths) {
  AlertRig rig;
  struct Case {
    const char* texts[3];
    int count;
  };
  // The first case passes no texts at all and still expects one button, labelled OK.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr}, 1},
      {{"Replace", "Cancel", nullptr}, 2},
      {{"Save", "Don't Save", "A much longer third button text"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    int slot = 0;
    auto* alert = new UAlert(&slot, "Message", c.texts[0], c.texts[1], c.texts[2], nullptr, 0);
    const UPoint size = alert->getSize();
    // Carries the right edge of the previous button from one pass to the next; after the loop it
    // is the right edge of the last button, which the flush right check uses.
    int32_t left = 0;
    for (int tag = 1; tag <= c.count; ++tag) {
      UControl* button = UModalDialog::findControlByTag(alert, tag);
      ASSERT_NE(button, nullptr) << tag;
      const URect frame = button->getFrameRect();
      const char* text = c.texts[tag - 1] ? c.texts[tag - 1] : "OK";
      EXPECT_EQ(frame.getWidth(), roundedButton(rig.scheme, text)) << text;
      // The standard width of 60 is not a multiple of 8, so a button held at the minimum needs the
      // second alternative.
      EXPECT_TRUE(frame.getWidth() % kMargin == 0 || frame.getWidth() == kButtonWidth)
          << "rounded up to the margin, else the standard width";
      EXPECT_EQ(alert->getButtonWidth(tag - 1), frame.getWidth());
      EXPECT_EQ(frame.bottom, size.y - kMargin);
      EXPECT_EQ(frame.getHeight(), kButtonHeight);
      if (tag > 1) {
        EXPECT_EQ(frame.left, left + kMargin) << "left to right, a margin apart";
      }
      left = frame.right;
      EXPECT_EQ(button->getAttachment(), uint32_t(UView::kAttachRight | UView::kAttachBottom));
    }
    EXPECT_EQ(left, size.x - kMargin) << "flush right";
    EXPECT_EQ(UModalDialog::findControlByTag(alert, c.count + 1), nullptr);
    EXPECT_EQ(alert->getDefaultButton(), UModalDialog::findControlByTag(alert, 1));
    ASSERT_GT(alert->getSubViewCount(), 0);
    EXPECT_STREQ(alert->getSubView(0)->getClassName(), "UIconImage");
    EXPECT_EQ(alert->getSubView(0)->getFrameRect().left, kMargin);
    EXPECT_EQ(alert->getSubView(0)->getFrameRect().top, kMargin);
    EXPECT_NE(static_cast<UImage*>(alert->getSubView(0))->getBitmap(), nullptr);
    EXPECT_GE(UModalDialog::findControlByTag(alert, 1)->getFrameRect().left,
              kMargin + UAlert::kIconSize)
        << "the text area is at least as wide as the buttons: they clear the icon";
    // This alert is never run, so the test gives up the reference itself.
    alert->release();
  }
}

TEST(UAlert, MessageWidthsAbove450Become450InEveryLanguage) {
  const struct {
    int32_t width;
    bool doubleByte;
    int32_t limited;
  } cases[] = {{300, false, 300}, {450, false, 450}, {451, false, 450}, {500, false, 450},
               {599, false, 450}, {600, false, 450}, {1600, false, 450}, {500, true, 450},
               {700, true, 450}, {450, true, 450}, {200, true, 200}};
  // The rows surround the limit from both sides: 450 stays, 451 becomes 450. The double-byte rows
  // show that the language flag does not change the result.
  for (const auto& c : cases)
    EXPECT_EQ(UAlert::limitTextWidth(c.width, c.doubleByte), c.limited)
        << c.width << (c.doubleByte ? " double-byte" : "");
}

// A line of x that measures at least width pixels in the font.
std::string lineOfWidth(const UFont& font, int32_t width) {
  // Starts with one character, so the result is never empty, and may overshoot the requested width
  // because it grows by whole characters.
  std::string line = "x";
  while (measureTextWidth(font, line.c_str()) < width) line += "x";
  return line;
}

TEST(UAlert, TheMessageAreaFollowsItsWidestLineUpTo450) {
  AlertRig rig;
  const UFont& font = rig.scheme->getFont(0);
  // With a margin of 8 the two lines measure at least 476 and 676 pixels, so both exceed 450 and
  // are capped.
  const std::string medium = lineOfWidth(font, 500 - 3 * kMargin);
  const std::string wide = lineOfWidth(font, 700 - 3 * kMargin);
  const struct {
    std::string message;
    int32_t width;  // the area before its margin
  } cases[] = {
      {"short\n" + medium + "\nshort", 450},
      {wide, 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    int slot = 0;
    auto* alert = new UAlert(&slot, c.message.c_str(), nullptr, nullptr, nullptr, nullptr, 0);
    const URect area = alert->measureMessage(c.message.c_str(), font);
    EXPECT_EQ(area.getWidth(), c.width);
    EXPECT_EQ(area.left, 2 * kMargin + UAlert::kIconSize);
    EXPECT_GE(area.getHeight(), UAlert::kIconSize);
    // The area starts two margins and the icon from the left edge, so four margins in total leave
    // two of them, 16 pixels, to the right of the text area.
    EXPECT_EQ(alert->getSize().x, c.width + 4 * kMargin + UAlert::kIconSize);
    alert->release();
  }
  // Narrow text widens to the buttons.
  int slot = 0;
  auto* alert = new UAlert(&slot, "x", "First button", "Second button", "Third button", nullptr, 0);
  const URect area = alert->measureMessage("x", font);
  // The minimum is the plain sum of the button widths; the gaps between the buttons are not part
  // of it.
  EXPECT_EQ(area.getWidth(), alert->getButtonWidth(0) + alert->getButtonWidth(1) +
                                 alert->getButtonWidth(2));
  alert->release();
}

TEST(UAlert, DoubleByteLanguagesBreakLinesAtBackslashN) {
  AlertRig rig;
  const UFont& font = rig.scheme->getFont(0);
  const std::string wide = lineOfWidth(font, 700);
  int slot = 0;
  // The literal holds a backslash followed by the letter n, two characters, and without the
  // override both must survive.
  auto* plain = new UAlert(&slot, "one\\ntwo", nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_STREQ(plain->getMessage().text(), "one\\ntwo");
  plain->release();
  // Set before the alert is built, because the message is read straight after construction and
  // must already contain a real line break.
  setLanguageOverride(kLanguageJapanese);
  auto* alert = new UAlert(&slot, ("one\\n" + wide).c_str(), nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(alert->getMessage().text(), "one\n" + wide);
  EXPECT_EQ(alert->measureMessage(alert->getMessage().text(), font).getWidth(), 450)
      << "a double-byte language keeps any wider text at 450";
  alert->release();
}

TEST(UAlert, TheResultSlotPicksTheIconAndStartsAtZero) {
  AlertRig rig;
  // Starting from 5 as well as 0 shows that the slot is really written and not merely left at a
  // lucky value.
  for (int initial : {0, 5}) {
    int slot = initial;
    auto* alert = new UAlert(&slot, "Icon", nullptr, nullptr, nullptr, nullptr, 0);
    // The slot is cleared during construction, before any loop runs, so an alert that is never
    // answered reads as 0.
    EXPECT_EQ(slot, 0);
    auto* icon = static_cast<UIconImage*>(alert->getSubView(0));
    ASSERT_NE(icon->getBitmap(), nullptr);
    alert->release();
  }
}

TEST(UAlert, KeysAndButtonsInsideTheLoopGiveTheButtonsNumber) {
  AlertRig rig;
  const struct {
    std::function<bool()> press;
    int result;
    const char* what;
  } cases[] = {
      {[] { return postKeyToAlert(VK_RETURN); }, 1, "Return"},
      {[] { return postKeyToAlert(VK_ESCAPE); }, 0, "Escape"},
      {[] { return pressTag(3); }, 3, "third button"},
      {[] { return pressTag(2); }, 2, "second button"},
      {[] {
         // The null test comes first, so the step answers false and is retried while no alert is
         // up.
         UAlert* alert = frontAlert();
         return alert && PostMessageA(HWND(alert->getNativeWindow()), WM_CLOSE, 0, 0);
       },
       0, "close box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Waiting for the alert is a step of its own, so the press happens on a later tick, once the
    // loop is known to be running. askAlert blocks, hence the script is set up first.
    Script script({[] { return frontAlert() != nullptr; }, c.press});
    EXPECT_EQ(askAlert("Which one?", "One", "Two", "Three"), c.result);
    // Shows that the press really went out while an alert was in front, which the result alone
    // cannot tell for the cases expecting 0.
    EXPECT_EQ(script.done(), 2u);
    EXPECT_EQ(frontAlert(), nullptr);
  }
  // One step is enough here, because posting the key answers false until the alert exists.
  Script script({[] { return postKeyToAlert(VK_RETURN); }});
  EXPECT_EQ(showAlert("Shown"), 1);
}

TEST(UAlert, TheCheckBoxWritesItsStateThroughTheCallersFlag) {
  AlertRig rig;
  for (bool check : {true, false}) {
    SCOPED_TRACE(check);
    bool flag = true;  // set to false when the alert starts
    // Starts at true so that the check fails if the first step never gets to copy the flag.
    bool flagAtStart = true;
    bool boxShown = false;
    Script script({[&] {
                     // Capturing by reference is sound because the steps run inside askAlert,
                     // while these locals are still in scope.
                     UAlert* alert = frontAlert();
                     if (!alert) return false;
                     flagAtStart = flag;
                     UControl* box = UModalDialog::findControlByTag(alert, UAlert::kCheckTag);
                     boxShown = box && box->isKindOf("UCheckBox") &&
                                box->getAttachment() == UView::kAttachBottom;
                     return true;
                   },
                   [&] { return !check || pressTag(UAlert::kCheckTag); },
                   [] { return postKeyToAlert(VK_RETURN); }});
    // Passing a flag is what brings up the check box. When check is false the middle step succeeds
    // without pressing anything, so the flag must keep the false it was given at the start.
    EXPECT_EQ(askAlert("Again?", "OK", "Cancel", nullptr, &flag), 1);
    EXPECT_FALSE(flagAtStart);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(flag, check);
  }
}

// The "CustomAlert" template of a scripted skin: a body that records the "message" value.
struct CustomSkin {
  // The hooks are static functions and carry no instance, so what they record has to be static too
  // and outlives a single test.
  static int built;
  static std::string message;
  // Null for any other template name. The message value is read during the build, so the
  // controller must already offer it by then; without a controller or value the recorded text is
  // empty.
  static UView* build(const char* name, UHandlerBase* controller, CmObject*) {
    if (std::string(name) != UAlertController::kTemplateName) return nullptr;
    ++built;
    UValue* value = controller ? controller->findValue("message") : nullptr;
    CmText text;
    if (value) value->getText(text);
    message = text.text();
    return new UView(URect(0, 0, 100, 40), "CustomAlertBody");
  }
  // Answers false for a foreign name and leaves the output untouched.
  static bool describe(const char* name, CmObject*, UDialogTemplateInfo& out) {
    if (std::string(name) != UAlertController::kTemplateName) return false;
    out.style = 0;
    return true;
  }
};
int CustomSkin::built = 0;
std::string CustomSkin::message;

UView* findNamed(UView* root, const char* name) {
  // The callback captures nothing, so the name travels through the user pointer. The const_cast
  // only fits that parameter's type; the callback just reads the string.
  return root->findDeepFirst(
      [](UView* view, void* user) {
        return std::strcmp(view->getName().text(), static_cast<const char*>(user)) == 0;
      },
      const_cast<char*>(name));
}

// Installs a scripted skin's template hooks for its lifetime.
class ScriptedTemplates {
 public:
  ScriptedTemplates(decltype(UDialogTemplates::build) build,
                    decltype(UDialogTemplates::describe) describe)
      : saved_(getDialogTemplates()) {
    // The previous hooks were copied in the initializer list, before this replaces them, so the
    // destructor can restore them even when a test fails midway.
    UDialogTemplates skin;
    skin.build = build;
    skin.describe = describe;
    setDialogTemplates(skin);
  }
  ~ScriptedTemplates() { setDialogTemplates(saved_); }

 private:
  const UDialogTemplates saved_;
};

TEST(UAlert, TheSkinsCustomAlertIsTheBodyOnlyWithoutACheckBox) {
  AlertRig rig;
  ScriptedTemplates skin(&CustomSkin::build, &CustomSkin::describe);
  // The counter is static, so a repeated run of the test would otherwise start from the old count.
  CustomSkin::built = 0;
  // Each flag starts at the opposite of what is expected, so a step that never ran cannot pass
  // unnoticed.
  bool body = false, icon = true, buttonsInRow = false, widened = false;
  Script script({[&] {
                   UAlert* alert = frontAlert();
                   if (!alert) return false;
                   body = findNamed(alert, "CustomAlertBody") != nullptr;
                   icon = alert->getSubViewCount() > 0 &&
                          alert->getSubView(0)->isKindOf("UIconImage");
                   UControl* second = UModalDialog::findControlByTag(alert, 2);
                   buttonsInRow = second && second->getParent() &&
                                  second->getParent()->isKindOf("URowColumn") &&
                                  second->getParent()->getParent()->isKindOf("UAlignView");
                   UView* align = second ? second->getParent()->getParent() : nullptr;
                   // The aligning view must exceed the button row by at least four margins, 32
                   // pixels with this scheme.
                   widened = align && align->getFrameRect().getWidth() -
                                              second->getParent()->getFrameRect().getWidth() >=
                                          4 * kMargin;
                   // True as soon as the alert was seen, whatever was found: a wrong layout is
                   // reported by the expectations below instead of stalling the script.
                   return true;
                 },
                 [] { return pressTag(2); }});
  EXPECT_EQ(askAlert("Hello skin", "Yes", "No"), 2);
  EXPECT_EQ(CustomSkin::built, 1);
  EXPECT_EQ(CustomSkin::message, "Hello skin");
  EXPECT_TRUE(body);
  EXPECT_FALSE(icon) << "the skin's body replaces icon and text";
  EXPECT_TRUE(buttonsInRow);
  EXPECT_TRUE(widened);

  bool flag = false;
  bool checkShown = false;
  // The earlier script is still in scope and its timer keeps ticking, but tick follows the static
  // pointer, which now names this script.
  Script checked({[&] {
                    UAlert* alert = frontAlert();
                    if (!alert) return false;
                    checkShown = UModalDialog::findControlByTag(alert, UAlert::kCheckTag) != nullptr;
                    return true;
                  },
                  [] { return postKeyToAlert(VK_RETURN); }});
  EXPECT_EQ(askAlert("With a box", "Yes", "No", nullptr, &flag), 1);
  EXPECT_EQ(CustomSkin::built, 1) << "no template with a check box";
  EXPECT_TRUE(checkShown);
}

// Where the inserted view and the buttons lie in the running alert, read before it closes.
struct Placed {
  // These are copies because the alert is gone by the time they are compared. The defaults matter:
  // running and iconKept fail unless set, while frameShown stays true if no frame view is found.
  bool running = false;
  URect view, button1, button2;
  UPoint size;
  bool frameShown = true, iconKept = false;
};

// Runs the controller's alert with two buttons, reads the placement of the named view and
// presses the second button.
Placed runAndRead(UAlertController* runner, const char* message, const char* viewName) {
  Placed placed;
  Script script({[&] {
                   UAlert* alert = frontAlert();
                   if (!alert) return false;
                   // The controller must expose its alert while it runs, not only afterwards.
                   placed.running = runner->getAlert() == alert;
                   // If the view is missing, the rectangle keeps its default and the caller's
                   // comparison of coordinates fails.
                   if (UView* view = findNamed(alert, viewName)) placed.view = view->getFrameRect();
                   placed.button1 = UModalDialog::findControlByTag(alert, 1)->getFrameRect();
                   placed.button2 = UModalDialog::findControlByTag(alert, 2)->getFrameRect();
                   placed.size = alert->getSize();
                   placed.iconKept = alert->getSubView(0)->isKindOf("UIconImage");
                   for (int i = 0; i < alert->getSubViewCount(); ++i)
                     if (alert->getSubView(i)->isKindOf("UFrame"))
                       placed.frameShown = (alert->getSubView(i)->getFlags() & UView::kVisible) != 0;
                   return true;
                 },
                 [] { return pressTag(2); }});
  // Blocks until the script presses the second button. EXPECT is used because gtest's fatal
  // assertions cannot be used in a function that returns a value.
  EXPECT_EQ(runner->run(message, "Yes", "No", nullptr, nullptr), 2);
  EXPECT_EQ(script.done(), 2u);
  return placed;
}

// Comparing rectangles as text lets one expectation cover all four edges and print both sets of
// coordinates when it fails.
std::string shown(const URectCoords& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
// The rectangle is taken by value, so moving it leaves the caller's baseline unchanged.
std::string shifted(URect rect, int32_t dx, int32_t dy) {
  rect.offset(dx, dy);
  return shown(rect);
}

TEST(UAlertController, AContentViewGoesWhereTheButtonsWereAndTheAlertGrowsAroundIt) {
  AlertRig rig;
  const struct Case {
    const char* what;
    const char* message;
    int32_t extraWidth;  // the view's width beyond the message frame's
    int32_t height;
  } cases[] = {
      {"narrower view", "A message over the view", -100, 30},
      {"wider view", "A message over the view", 120, 40},
      {"no message text", "", 40, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The alert as built without a view, laid out by the same arguments.
    int slot = 0;
    // Supplies the baseline: frame, buttons and size are read from this alert, and the run with
    // the inserted view is then predicted as a shift of them.
    auto* plain = new UAlert(&slot, c.message, "Yes", "No", nullptr, nullptr, 0);
    URect frame;
    for (int i = 0; i < plain->getSubViewCount(); ++i)
      if (plain->getSubView(i)->isKindOf("UFrame")) frame = plain->getSubView(i)->getFrameRect();
    const URect button1 = UModalDialog::findControlByTag(plain, 1)->getFrameRect();
    const URect button2 = UModalDialog::findControlByTag(plain, 2)->getFrameRect();
    const UPoint size = plain->getSize();
    plain->release();
    // The narrower case takes 100 off the frame's width, which would leave no usable view if the
    // frame were not wider than that.
    ASSERT_GT(frame.getWidth(), 100);

    auto* view = new UView(URect(0, 0, frame.getWidth() + c.extraWidth, c.height), "Inserted");
    auto* runner = new UAlertController;
    runner->setContentView(view);
    EXPECT_EQ(view->getRefCount(), 2) << "the controller holds its own reference";
    const Placed placed = runAndRead(runner, c.message, "Inserted");
    EXPECT_TRUE(placed.running);
    EXPECT_TRUE(placed.iconKept);

    // Only a wider view makes the alert grow: 120 extra gives a shift of 120, while 100 less gives
    // 0 and the view is stretched to the frame's width.
    const int32_t dx = std::max(c.extraWidth, 0);
    const bool noText = c.message[0] == '\0';
    // With a text the view takes the place of the button row; without one it takes the place of
    // the hidden message frame.
    const int32_t top = noText ? frame.top : button1.top;
    EXPECT_EQ(shown(placed.view), shown(URect(frame.left, top, frame.right + dx, top + c.height)))
        << "at least as wide as the message frame";
    EXPECT_EQ(placed.frameShown, !noText);
    // With a text the buttons move down by the view and one margin, 40 + 8 = 48 in the wider case.
    // Without a text the view replaces the frame, so they move by the difference in height, 70
    // minus the frame's height.
    const int32_t dy = noText ? frame.top + c.height - frame.bottom : c.height + kMargin;
    EXPECT_EQ(shown(placed.button1), shifted(button1, dx, dy));
    EXPECT_EQ(shown(placed.button2), shifted(button2, dx, dy));
    EXPECT_EQ(placed.button1.top, placed.view.bottom + kMargin);
    EXPECT_EQ(placed.size.x, size.x + dx) << "fitted with margins";
    EXPECT_EQ(placed.size.y, size.y + dy);
    EXPECT_EQ(placed.size.x, placed.button2.right + kMargin);
    EXPECT_EQ(placed.size.y, placed.button2.bottom + kMargin);

    // The view must be detached and not destroyed with the alert: the controller's and the test's
    // references both remain, which the counts here and after the runner's release confirm.
    EXPECT_EQ(view->getParent(), nullptr) << "given back after the run";
    EXPECT_EQ(view->getRefCount(), 2);
    runner->release();
    EXPECT_EQ(view->getRefCount(), 1);
    view->release();
  }
}

// A skin whose templates are built from the description they are asked with.
struct DescribedSkin {
  static CmObject* askedWith;
  static std::string askedFor;
  static UView* build(const char* name, UHandlerBase*, CmObject* description) {
    // Recorded before the class check, so refused requests show up too, and each request
    // overwrites the one before.
    askedWith = description;
    askedFor = name;
    if (!description || !description->isKindOf("CmString")) return nullptr;
    // The description's text becomes the view's name, which is how the test finds the built view
    // inside the alert.
    return new UView(URect(0, 0, 90, 36), static_cast<CmString*>(description)->text());
  }
  static bool describe(const char*, CmObject*, UDialogTemplateInfo& out) {
    out.style = 0;
    return true;
  }
};
CmObject* DescribedSkin::askedWith = nullptr;
std::string DescribedSkin::askedFor;

TEST(UAlertController, ADescriptionSourceBuildsItsTemplateIntoTheAlert) {
  AlertRig rig;
  ScriptedTemplates skin(&DescribedSkin::build, &DescribedSkin::describe);
  auto* description = new CmString("BuiltFromDescription");
  auto* runner = new UAlertController;
  runner->setDescriptionSource(description, "ExtraPanel");
  // One reference belongs to the test and one to the controller.
  EXPECT_EQ(description->getRefCount(), 2);
  const Placed placed = runAndRead(runner, "Message with a panel", "BuiltFromDescription");
  EXPECT_EQ(DescribedSkin::askedWith, description);
  // Only the latest request is kept, so the extra panel was the last template asked for.
  EXPECT_EQ(DescribedSkin::askedFor, "ExtraPanel");
  EXPECT_TRUE(placed.iconKept) << "inserted, not the whole body";
  EXPECT_TRUE(placed.frameShown);
  EXPECT_EQ(placed.view.getHeight(), 36);
  EXPECT_GE(placed.view.left, UAlert::kIconSize + 2 * kMargin);
  EXPECT_EQ(placed.button1.top, placed.view.bottom + kMargin);
  EXPECT_EQ(placed.size.y, placed.button1.bottom + kMargin);

  // A description the skin cannot build from runs no alert.
  auto* unusable = new UView(URect(0, 0, 10, 10), "NotADescription");
  // Replacing the source must drop the reference to the old one. With a null template name, the
  // last name asked for is the alert's own template.
  runner->setDescriptionSource(unusable, nullptr);
  EXPECT_EQ(description->getRefCount(), 1) << "the replaced source is released";
  EXPECT_EQ(runner->run("x", "Yes", "No", nullptr, nullptr), 0);
  EXPECT_EQ(DescribedSkin::askedFor, UAlertController::kTemplateName);
  EXPECT_EQ(frontAlert(), nullptr);
  runner->release();
  EXPECT_EQ(unusable->getRefCount(), 1);
  unusable->release();
  description->release();
}

TEST(UAlert, AWorkersAlertRunsOnTheUIThreadAndWritesTheFlagBeforeItResumes) {
  AlertRig rig;
  const DWORD uiThread = GetCurrentThreadId();
  DWORD shownOn = 0;
  std::atomic<bool> finished{false};
  int result = -1;
  bool flag = false, flagWhenResumed = false;
  // A thread timer belongs to the thread that creates it, so building the script here makes its
  // steps run on the UI thread.
  Script script({[&] {
                   if (!frontAlert()) return false;
                   shownOn = GetCurrentThreadId();
                   return true;
                 },
                 [] { return pressTag(UAlert::kCheckTag); },
                 [] { return pressTag(2); }});
  std::thread worker([&] {
    // Blocks the worker until the UI thread has finished the alert. The flag is copied at once
    // afterwards, to show that it was already written when the worker resumed.
    result = showAlert("From a worker", "One", "Two", nullptr, &flag);
    flagWhenResumed = flag;
    // Set last, since it ends the loop below: by then the plain variables above it have been
    // written.
    finished = true;
  });
  while (!finished) rig.controller->processNextMessage();
  // Joining before the loop has ended would stop the messages the alert needs, and each thread
  // would wait for the other.
  worker.join();
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(flagWhenResumed);
  EXPECT_EQ(shownOn, uiThread);
}

TEST(UAlertWaiter, AnUnusableRequestShowsNothingAndStillWakesTheWorker) {
  AlertRig rig;
  // Starts at true because an alert that did start would clear it, so an unchanged value shows
  // that none did.
  bool checked = true;
  struct Case {
    const char* what;
    std::function<FMessage*()> make;
  } cases[] = {
      {"no params", [] { return new FMessage("alert"); }},
      {"params of another class",
       [] {
         auto* message = new FMessage("alert");
         message->setObject("params", new CmString("x"), true);
         return message;
       }},
      {"kind 7",
       [&] {
         auto* message = new FMessage("alert");
         message->setObject("params", new UAlertRequest(7, "x", "A", nullptr, nullptr, &checked),
                            true);
         return message;
       }},
      {"runModal without dialog", [] { return new FMessage("runModal"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UAlertWaiter waiter;
    FMessage* message = c.make();
    // Answers 1 although nothing is shown: the message counts as handled, and the worker must not
    // be left waiting.
    EXPECT_EQ(waiter.notify(*message), 1);
    message->release();
    // A timeout of 0 only polls, so the test cannot hang here if the event was not set.
    EXPECT_TRUE(waiter.waitFor(0)) << "the event is set";
    EXPECT_EQ(waiter.getResult(), 0);
    EXPECT_EQ(frontAlert(), nullptr);
  }
  EXPECT_TRUE(checked) << "nothing wrote the flag";
  UAlertWaiter waiter;
  FMessage other("other");
  // A message of another name is left unhandled and must not set the event, or a waiting worker
  // would resume too early.
  EXPECT_EQ(waiter.notify(other), 0);
  EXPECT_FALSE(waiter.waitFor(0));
}

// Records what reaches the seam's askAlert.
class AskRecorder : public FModalSeam {
 public:
  int askAlert(const char* message, const char* button1, const char* button2, const char* button3,
               bool* checked) override {
    // Joins the arguments into one string, with a dash for each null, so a whole call can be
    // compared at once.
    asked.push_back(std::string(message) + "|" + (button1 ? button1 : "-") + "|" +
                    (button2 ? button2 : "-") + "|" + (button3 ? button3 : "-") + "|" +
                    (checked ? "check" : "-"));
    // Answers the number of calls so far, so the first gives 1 and the second 2, and the service
    // must pass exactly that on.
    return int(asked.size());
  }
  std::vector<std::string> asked;
};

TEST(UAlertService, AnswersItsOwnIdAndTheBasicOneAndAsksThroughTheSeam) {
  AlertRig rig;
  IAlertService* service = getAlertService();
  // A recognizable non-null value, so that each query has to write the pointer, including the
  // failing one, which must clear it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(service->queryInterface(IAlertService::kIid, &object), kResultOk);
  EXPECT_EQ(object, service);
  EXPECT_EQ(service->queryInterface(kIUnknownId, &object), kResultOk);
  EXPECT_EQ(object, service);
  EXPECT_EQ(service->queryInterface(FUID(1, 2, 3, 4), &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
  // Still 1 after two successful queries, and 1 again after the release: the service does not
  // count references, so the pointers obtained above need no release.
  EXPECT_EQ(service->addRefThunk(), 1u);
  EXPECT_EQ(service->releaseThunk(), 1u);
  AskRecorder seam;
  FModalSeam::install(&seam);
  bool flag = false;
  EXPECT_EQ(service->showAlert("shown", "A", nullptr, nullptr), 1);
  EXPECT_EQ(service->askAlert("asked", "A", "B", "C", &flag), 2);
  // The seam is a local object, so it is uninstalled before it goes out of scope.
  FModalSeam::install(nullptr);
  // Both calls arrive at the seam's askAlert; the plain one comes without a flag and therefore
  // ends in a dash.
  EXPECT_EQ(seam.asked, (std::vector<std::string>{"shown|A|-|-|-", "asked|A|B|C|check"}));
}

}  // namespace alert_tests

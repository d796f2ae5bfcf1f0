/*
 * Exercises the progress dialogs from the outside in: their built-in and template layouts, the
 * abort flag, the remaining-time text, the service that wraps them and the controller's own busy
 * window. The fixture supplies a controller, a fake clock and a scheme with known metrics, so
 * expected rectangles and estimates can be worked out by hand. Views, values and dialog are tied
 * together by names such as "progress" and "abort", and the tests follow a change from one to the
 * other. An abort only sets the caller's flag; closing the dialog is a separate step.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/controls/Control.h"
#include "framework/controls/Label.h"
#include "framework/controls/Progress.h"
#include "framework/controls/ProgressDialog.h"
#include "framework/controls/Registration.h"
#include "framework/controls/tests/RectText.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace progress_dialog_tests {

// These go into the scheme in SetUp and also into the expected rectangles, so the two sides change
// together.
constexpr int32_t kMargin = 8, kButtonHeight = 22;

using controls_test_support::rectText;

// The fixture owns one reference to the scheme, made with the object itself and released in
// TearDown. The fake system is declared before the controller, so it is still alive whenever the
// controller goes.
class ProgressDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    registerFrameworkControls();
    // The metrics must be in place before a test constructs a dialog, because the expected layouts
    // are computed from them.
    scheme_->setMetric(UScheme::kMargin, kMargin);
    scheme_->setMetric(1, kButtonHeight);
    UScheme::setApplicationScheme(scheme_);
  }
  void TearDown() override {
    // Template hooks are set globally, so they are put back to empty ones here; otherwise a later
    // test for the built-in layouts would get the template of an earlier one.
    setDialogTemplates(UDialogTemplates());
    // Both scheme slots are cleared before the fixture drops its reference, so neither is left
    // naming a scheme that may be gone.
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // Runs loop turns until done or the bound.
  bool pumpUntil(const std::function<bool()>& done) {
    // Returns false when 400 turns pass without the condition coming true, so a missing reaction
    // fails a test instead of hanging it.
    return window_test_support::pumpUntil(*controller_, done, 400);
  }
  static void postEscape(UWindow* window) {
    // The LPARAM follows the WM_KEYDOWN layout: the scan code sits from bit 16 up and the low word
    // holds a repeat count of 1.
    PostMessageA(HWND(window->getNativeWindow()), WM_KEYDOWN, VK_ESCAPE,
                 LPARAM(MapVirtualKeyA(VK_ESCAPE, 0) << 16) | 1);
  }

  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
};

// The sub-views of a dialog by class: labels, bars and other controls, in order.
struct Layout {
  std::vector<URect> labels, bars, controls;
};
// The kinds are asked in a fixed order and the first match wins, so a bar or label that also
// answers to "UControl" is not counted a second time as a control. Only direct sub-views are
// looked at, and a view of none of the three kinds is skipped.
Layout layoutOf(UView* dialog) {
  Layout layout;
  for (int i = 0; i < dialog->getSubViewCount(); ++i) {
    UView* view = dialog->getSubView(i);
    if (view->isKindOf("UProgressBar"))
      layout.bars.push_back(view->getFrameRect());
    else if (view->isKindOf("ULabel"))
      layout.labels.push_back(view->getFrameRect());
    else if (view->isKindOf("UControl"))
      layout.controls.push_back(view->getFrameRect());
  }
  return layout;
}

TEST_F(ProgressDialogs, BuildTheBuiltInLayoutsWithTheirValues) {
  // Starts at a nonzero value so that the clearing by the constructor can be seen.
  volatile uint8_t flag = 7;
  auto* timed = new UProgressDialog("Copying", &flag, UProgressDialog::kShowTime);
  EXPECT_EQ(flag, 0) << "the constructor clears the caller's flag";
  EXPECT_STREQ(timed->getName().text(), "Copying");
  EXPECT_STREQ(timed->getText(UProgressDialog::kTitleTag), "Copying");
  for (const char* name : {"title", "info", "time", "progress", "abort"})
    EXPECT_NE(timed->findValue(name), nullptr) << name;
  EXPECT_EQ(timed->findValue("step"), nullptr);
  EXPECT_TRUE(timed->findValue("progress")->isKindOf("UProgressIntValue"));
  EXPECT_EQ(timed->findValue("abort")->getTargetObject(), timed);
  const int32_t w = timed->getSize().x, h = timed->getSize().y;
  Layout layout = layoutOf(timed);
  ASSERT_EQ(layout.labels.size(), 2u);
  // With a margin of 8 the lines share the span from 8 to w - 8 and stack downwards: info text
  // from 30 to 50, bar from 50 to 75, time line from 85 to 105.
  EXPECT_EQ(rectText(layout.labels[0]), rectText(URect(kMargin, 30, w - kMargin, 50)));
  EXPECT_EQ(rectText(layout.labels[1]), rectText(URect(kMargin, 85, w - kMargin, 105)));
  ASSERT_EQ(layout.bars.size(), 1u);
  EXPECT_EQ(rectText(layout.bars[0]), rectText(URect(kMargin, 50, w - kMargin, 75)));
  ASSERT_NE(timed->getProgressBar(), nullptr);
  EXPECT_EQ(timed->getProgressBar()->getStyle(), uint32_t(UProgressDialog::kShowTime | UProgressBar::kBorder));
  EXPECT_EQ(timed->getProgressBar()->getMaximum(), 100);
  ASSERT_NE(timed->getAbortControl(), nullptr);
  // The button is 100 wide and 22 high and sits one margin in from the bottom right corner, which
  // gives left w - 108, top h - 30, right w - 8 and bottom h - 8.
  EXPECT_EQ(rectText(timed->getAbortControl()->getFrameRect()),
            rectText(URect(w - kMargin - 100, h - kMargin - kButtonHeight, w - kMargin, h - kMargin)));
  EXPECT_TRUE(timed->testCondition("canCancel"));
  EXPECT_FALSE(timed->testCondition("other"));
  timed->setInfoText("a.wav");
  EXPECT_STREQ(timed->getText(UProgressDialog::kInfoTag), "a.wav");
  EXPECT_STREQ(timed->getSubView(0)->getName().text(), "a.wav") << "the info line follows its value";
  timed->release();

  auto* plain = new UProgressDialog(nullptr, nullptr, 0);
  EXPECT_STREQ(plain->getName().text(), "Progress");
  layout = layoutOf(plain);
  EXPECT_EQ(layout.labels.size(), 1u) << "no time line without 0x10";
  EXPECT_EQ(layout.controls.size(), 0u) << "no Abort without a flag";
  EXPECT_EQ(plain->getAbortControl(), nullptr);
  EXPECT_FALSE(plain->testCondition("canCancel"));
  volatile uint8_t late = 3;
  plain->setAbortFlag(&late);
  EXPECT_NE(plain->getAbortControl(), nullptr) << "a first flag brings the button";
  EXPECT_TRUE(plain->testCondition("canCancel"));
  plain->release();

  // Style 0 still creates the "time" value, but only two labels are expected, so the value exists
  // without a line to show it. The step label ends at 130, just where the second bar begins.
  auto* multi = new UMultiStepProgressDialog(nullptr, &flag, 0);
  EXPECT_STREQ(multi->getName().text(), "Progress");
  for (const char* name : {"progress", "step", "progressstepbar", "abort", "time", "info"})
    EXPECT_NE(multi->findValue(name), nullptr) << name;
  EXPECT_EQ(multi->findValue("title"), nullptr);
  layout = layoutOf(multi);
  ASSERT_EQ(layout.bars.size(), 2u);
  EXPECT_EQ(rectText(layout.bars[1]), rectText(URect(kMargin, 130, multi->getSize().x - kMargin, 155)));
  ASSERT_EQ(layout.labels.size(), 2u);
  EXPECT_EQ(rectText(layout.labels[1]), rectText(URect(kMargin, 110, multi->getSize().x - kMargin, 130)));
  EXPECT_NE(multi->getStepBar(), nullptr);
  EXPECT_NE(multi->getAbortControl(), nullptr);
  multi->setStepText("step 2");
  EXPECT_STREQ(multi->getText(UProgressDialog::kStepTag), "step 2");
  multi->release();
}

// ---- templates ----

// A stand-in skin: elements are their names; the template holds what its table says.
struct TemplateView {
  // Serves both as the element's name and as the key for looking up its value, so it has to match
  // a value name of the dialog for the view to be bound to one.
  const char* element;
  const char* kind;  // "bar", "control" or "label"
  bool onlyWhenCancelable;
};
// The build hook is a plain function pointer and cannot capture a table, so the table and the
// build counter live here. installTemplate replaces the one and zeroes the other.
std::vector<TemplateView> gTemplate;
int gBuilt = 0;

// Undoes the cast made in buildTemplate: the element pointer is really the address of the name's
// characters. It must not be dereferenced as a description element.
const char* nameOf(UIDescriptionElement* element) { return reinterpret_cast<const char*>(element); }

// Builds a root view from the table for the name "ProgressDialog" and answers null for other
// names. The handler passed in decides on conditional rows, supplies the values and is told of
// each view through viewCreated, which is how a dialog gets to know its bar and abort control.
UView* buildTemplate(const char* name, UHandlerBase* controller, CmObject*) {
  if (std::strcmp(name, "ProgressDialog") != 0) return nullptr;
  ++gBuilt;
  auto* root = new UView(URect(0, 0, 300, 120), nullptr);
  int y = 0;
  for (const TemplateView& t : gTemplate) {
    // A skipped row leaves before y moves on, so it makes no gap. Two kept rows lie at 0 to 20 and
    // 25 to 45.
    if (t.onlyWhenCancelable && !controller->testCondition("canCancel")) continue;
    const URect frame(10, y, 290, y + 20);
    y += 25;
    UValue* value = controller->findValue(t.element);
    // A kind other than "bar" or "control" falls through to a label, and a label is not given the
    // value.
    UView* view = std::strcmp(t.kind, "bar") == 0       ? static_cast<UView*>(new UProgressBar(frame, value, 0))
                  : std::strcmp(t.kind, "control") == 0 ? static_cast<UView*>(new UControl(frame, t.element, value))
                                                        : static_cast<UView*>(new ULabel(frame, t.element, 0, 0));
    auto* element = reinterpret_cast<UIDescriptionElement*>(const_cast<char*>(t.element));
    // The view that viewCreated returns is the one added, not necessarily the one passed in, so a
    // handler can put another in its place.
    root->addSubView(static_cast<UView*>(controller->viewCreated(view, element)));
  }
  return root;
}

bool describeTemplate(const char* name, CmObject*, UDialogTemplateInfo& out) {
  if (std::strcmp(name, "ProgressDialog") != 0) return false;
  out.style = 0;
  return true;
}

// Zeroing the counter with each new table lets a test check that one dialog asks for its template
// once. The hooks stay installed until they are replaced or TearDown clears them.
void installTemplate(std::vector<TemplateView> views) {
  gTemplate = std::move(views);
  gBuilt = 0;
  UDialogTemplates hooks;
  hooks.build = &buildTemplate;
  hooks.describe = &describeTemplate;
  hooks.elementName = &nameOf;
  setDialogTemplates(hooks);
}

TEST_F(ProgressDialogs, TakeTheirBarAndAbortFromTheTemplate) {
  struct Case {
    const char* name;
    std::vector<TemplateView> views;
    bool withFlag;
    bool takesBar, takesAbort;
  };
  // The second row has no flag, so "canCancel" is false and buildTemplate leaves its abort row
  // out. The last two rows carry an expected name on the wrong kind of view, which shows that a
  // name alone is not enough to be taken as bar or abort control.
  const Case cases[] = {
      {"bar and abort", {{"progress", "bar", false}, {"abort", "control", true}}, true, true, true},
      {"no flag leaves abort out", {{"progress", "bar", false}, {"abort", "control", true}}, false, true, false},
      {"a non-bar progress is not the bar", {{"progress", "control", false}}, false, false, false},
      {"a label named abort is no control", {{"abort", "label", false}}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installTemplate(c.views);
    volatile uint8_t flag = 1;
    auto* dialog = new UProgressDialog("T", c.withFlag ? &flag : nullptr, UProgressBar::kNoPercent);
    EXPECT_EQ(gBuilt, 1);
    EXPECT_EQ(dialog->getProgressBar() != nullptr, c.takesBar);
    if (dialog->getProgressBar()) {
      // buildTemplate makes the bar with style 0, so finding kNoPercent here means the dialog
      // passed its own style on to the bar it took.
      EXPECT_EQ(dialog->getProgressBar()->getStyle(), uint32_t(UProgressBar::kNoPercent));
    }
    EXPECT_EQ(dialog->getAbortControl() != nullptr, c.takesAbort);
    if (UControl* abort = dialog->getAbortControl()) {
      EXPECT_FALSE(abort->getFlags() & UView::kVisible) << "hidden until a flag shows it";
    }
    EXPECT_EQ(dialog->getSubViewCount(), 1) << "the template view only";
    EXPECT_EQ(dialog->getSize().x, 300);
    dialog->release();
  }
  // A flag given later shows the template's control instead of making a button.
  installTemplate({{"progress", "bar", false}, {"abort", "control", false}});
  // This abort row is unconditional, so the control is built and taken although there is no flag
  // yet. The unchanged pointer after setAbortFlag shows that no second button was made.
  auto* dialog = new UProgressDialog("T", nullptr, 0);
  ASSERT_NE(dialog->getAbortControl(), nullptr);
  UControl* abort = dialog->getAbortControl();
  volatile uint8_t flag = 0;
  dialog->setAbortFlag(&flag);
  EXPECT_EQ(dialog->getAbortControl(), abort);
  EXPECT_TRUE(abort->getFlags() & UView::kVisible);
  dialog->release();
}

// ---- abort ----

TEST_F(ProgressDialogs, AbortAndEscSetTheFlagAndTheCloseBoxIsRefused) {
  volatile uint8_t flag = 0;
  auto* dialog = new UProgressDialog("Work", &flag, 0);
  dialog->show();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(controller_->getModalWindow(), dialog);
  // The key goes through the queue and takes effect only while the loop runs, hence the wait for
  // the flag.
  postEscape(dialog);
  EXPECT_TRUE(pumpUntil([&] { return flag == 1; }));
  EXPECT_TRUE(dialog->isAborted());
  EXPECT_TRUE(dialog->isVisible()) << "Esc only asks; the operation closes";

  // Reset so that the check for 0 below can tell whether the close request set the flag again.
  flag = 0;
  PostMessageA(HWND(dialog->getNativeWindow()), WM_CLOSE, 0, 0);
  // The condition is never met, so the loop runs its full bound and the posted WM_CLOSE has its
  // chance to be handled.
  pumpUntil([] { return false; });
  EXPECT_TRUE(dialog->isVisible()) << "the close box does nothing";
  EXPECT_FALSE(dialog->requestClose());
  EXPECT_EQ(flag, 0);

  // The Abort button's press changes the abort value, which tells the dialog.
  ASSERT_NE(dialog->getAbortControl(), nullptr);
  UValue* abort = dialog->getAbortControl()->getValue();
  ASSERT_EQ(abort, dialog->findValue("abort"));
  // Moving the value to its maximum with an update does what a press would do. The value's target
  // is the dialog, which then sets the flag.
  abort->setValueUpdating(abort->getMax(), true);
  EXPECT_EQ(flag, 1);

  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(controller_->getModalWindow(), nullptr);
  // Unlike the popups, the dialog keeps its creator's reference through close(), so it can still
  // be read after closing and must be released here.
  dialog->release();

  // Without a flag Esc changes nothing and is still taken.
  auto* plain = new UProgressDialog("Work", nullptr, 0);
  EXPECT_TRUE(plain->onKeyDown(UKeyCode(0, UModalDialog::kEscapeKey, 0)));
  EXPECT_FALSE(plain->isAborted());
  plain->release();
}

// ---- remaining time ----

TEST_F(ProgressDialogs, EstimateTheRemainingTimeAndRewriteItOnlyWhenItFallsOrJumps) {
  struct Step {
    // Counted from the dialog's construction at tick 50000. Steps may go back in time, as from
    // 124000 to 119000, because the clock is set outright rather than advanced.
    uint32_t elapsedMs;
    double fraction;
    uint32_t estimate;  // kNoEstimate: none yet
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const uint32_t none = UProgressDialog::kNoEstimate;
  // The estimate is elapsed * (1 - fraction) / fraction: 120 s at 0.5 leaves 120 s. A rise of 4 to
  // 124 keeps the old text, a fall to 119 replaces it, and so does the jump of 11 to 130. Early
  // fractions are coarser: 10.037 s at 0.005 gives about 1997, cut to 1990, while 10.1 s at 0.02
  // gives 494.9 and shows 495. From an hour up the seconds are dropped, so 4000 s reads as 1 hour
  // 06 minutes.
  const Case cases[] = {
      {"too early", {{400, 0.5, none, ""}}},
      {"2 minutes, +4 s kept, -1 s rewritten",
       {{120000, 0.5, 120, "Estimated Time Remaining: 2minutes 00sec"},
        {124000, 0.5, 120, "Estimated Time Remaining: 2minutes 00sec"},
        {119000, 0.5, 119, "Estimated Time Remaining: 1minutes 59sec"},
        {130000, 0.5, 130, "Estimated Time Remaining: 2minutes 10sec"}}},
      {"0.005 rounds to tens", {{10037, 0.005, 1990, "Estimated Time Remaining: 33minutes 10sec"}}},
      {"0.02 rounds to fives", {{10100, 0.02, 495, "Estimated Time Remaining: 8minutes 15sec"}}},
      {"0.05 keeps seconds", {{10037, 0.05, 191, "Estimated Time Remaining: 3minutes 11sec"}}},
      {"seconds only", {{20000, 0.8, 5, "Estimated Time Remaining: 5sec"}}},
      {"hours", {{4000000, 0.5, 4000, "Estimated Time Remaining: 1hour 06minutes"}}},
      {"over 1 counts as 1", {{3000, 1.5, 0, "Estimated Time Remaining: 0sec"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before the constructor, which takes this tick as the start. The case before has
    // left the clock elsewhere.
    system_.ticks = 50000;
    auto* dialog = new UProgressDialog("Time", nullptr, UProgressDialog::kShowTime);
    for (const Step& s : c.steps) {
      system_.ticks = 50000 + s.elapsedMs;
      dialog->showTimeEstimate(s.fraction);
      EXPECT_EQ(dialog->getLastEstimate(), s.estimate) << s.elapsedMs;
      EXPECT_STREQ(dialog->getText(UProgressDialog::kTimeTag), s.text) << s.elapsedMs;
    }
    dialog->release();
  }
}

TEST_F(ProgressDialogs, AFractionOfZeroRestartsTheClock) {
  system_.ticks = 1000;
  auto* dialog = new UProgressDialog("Time", nullptr, UProgressDialog::kShowTime);
  system_.ticks = 61000;
  // Moves the start from 1000 to 61000. Without the restart the next call would see 70 s at one
  // half and estimate 70 instead of 10.
  dialog->showTimeEstimate(0.0);
  system_.ticks = 71000;
  dialog->showTimeEstimate(0.5);
  EXPECT_EQ(dialog->getLastEstimate(), 10u) << "10 s since the restart, half done";
  // setProgress turns its value into a fraction of this maximum, so 75 stands for 0.75.
  dialog->setProgressMaximum(100);
  system_.ticks = 95000;
  dialog->setProgress(75);  // 34 s for three quarters: 11 s left
  EXPECT_EQ(dialog->getLastEstimate(), 10u) << "a rise within 5 s keeps the shown estimate";
  // The clock is set back to 20 s after the restart. At 0.8 that leaves 20 * 0.2 / 0.8 = 5 s, a
  // fall from 10, so the estimate is rewritten.
  system_.ticks = 81000;
  dialog->setProgress(80);
  EXPECT_EQ(dialog->getLastEstimate(), 5u);
  dialog->release();
}

// ---- the service ----

TEST_F(ProgressDialogs, TheServiceAnswersItsResultsAndDrivesItsDialog) {
  // begin() refuses to work once the controller is quitting, so the checks below depend on this.
  ASSERT_FALSE(controller_->isQuitting()) << "frame " << controller_->getFrameWindow();
  UProgressService::registerHostClasses();
  FUnknown* made = createHostObject(FUID());
  ASSERT_NE(made, nullptr);
  void* object = nullptr;
  ASSERT_EQ(made->queryInterface(FUID(), &object), kResultOk);
  auto* service = static_cast<IProgressService*>(object);
  // Drops the reference from the creation; the one gained through queryInterface keeps the object
  // alive until the releaseThunk near the end.
  made->releaseThunk();

  EXPECT_EQ(service->setText("x"), FResult(E_UNEXPECTED));
  EXPECT_EQ(service->end(), FResult(E_UNEXPECTED));
  EXPECT_EQ(service->show(), FResult(E_UNEXPECTED));
  // An unknown kind is answered with kResultFalse rather than an error code, and no dialog is left
  // behind.
  EXPECT_EQ(service->begin(4, "Four", nullptr), kResultFalse);
  EXPECT_EQ(static_cast<UProgressService*>(service)->getDialog(), nullptr);

  uint8_t flag = 9;
  ASSERT_EQ(service->begin(IProgressService::kTimed, "Copy", &flag), kResultOk);
  EXPECT_EQ(flag, 0);
  // One service runs one dialog at a time: a second begin() fails until end() is called, and the
  // first dialog stays in use.
  EXPECT_EQ(service->begin(IProgressService::kBusy, "Again", nullptr), FResult(E_FAIL));
  UProgressDialog* dialog = static_cast<UProgressService*>(service)->getDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isVisible()) << "not shown by begin";
  EXPECT_EQ(dialog->getBarStyle(), UProgressDialog::kShowTime);
  // Step range and separate info text belong to the multi-step kind. On a single-bar dialog both
  // answer kResultFalse, and setText writes the info line instead.
  EXPECT_EQ(service->setStepRange(5), kResultFalse);
  EXPECT_EQ(service->setInfoText("i"), kResultFalse);
  EXPECT_EQ(service->setMaximum(200), kResultOk);
  EXPECT_EQ(service->setValue(50), kResultOk);
  // Adds to the current value, 50 + 10 = 60, as read back below.
  EXPECT_EQ(service->advance(10), kResultOk);
  EXPECT_EQ(dialog->findValue("progress")->getMax(), 200);
  EXPECT_EQ(dialog->findValue("progress")->getValue(), 60);
  EXPECT_EQ(service->setText("file"), kResultOk);
  EXPECT_STREQ(dialog->getText(UProgressDialog::kInfoTag), "file");
  EXPECT_EQ(service->show(), kResultOk);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(service->end(), kResultOk);
  EXPECT_EQ(static_cast<UProgressService*>(service)->getDialog(), nullptr);
  EXPECT_EQ(controller_->getModalWindow(), nullptr);

  ASSERT_EQ(service->begin(IProgressService::kMultiStep, "Steps", nullptr), kResultOk);
  // Fetched anew, since the earlier pointer belongs to the dialog that end() finished with.
  dialog = static_cast<UProgressService*>(service)->getDialog();
  ASSERT_TRUE(dialog->isKindOf("UMultiStepProgressDialog"));
  // For the multi-step kind, setMaximum and setValue drive the step bar, here 2 of 4, while
  // setStepRange sets the range of the "progress" value within a step. setText likewise goes to
  // the step line.
  EXPECT_EQ(service->setMaximum(4), kResultOk);
  EXPECT_EQ(service->setValue(2), kResultOk);
  EXPECT_EQ(service->setStepRange(300), kResultOk);
  EXPECT_EQ(service->setText("step"), kResultOk);
  EXPECT_EQ(service->setInfoText("info"), kResultOk);
  EXPECT_EQ(dialog->findValue("progressstepbar")->getMax(), 4);
  EXPECT_EQ(dialog->getStepValue(), 2);
  EXPECT_EQ(dialog->findValue("progress")->getMax(), 300);
  EXPECT_STREQ(dialog->getText(UProgressDialog::kStepTag), "step");
  EXPECT_STREQ(dialog->getText(UProgressDialog::kInfoTag), "info");
  // The service's destructor releases a dialog it still holds.
  service->releaseThunk();

  auto* quitting = new UProgressService;
  // Comes last because begin() is refused from here on.
  controller_->requestQuit();
  EXPECT_EQ(quitting->begin(IProgressService::kTimed, "Late", nullptr), FResult(E_FAIL));
  quitting->releaseThunk();
}

// ---- the controller's busy window ----

TEST_F(ProgressDialogs, OpenProgressShowsABusyDialogThatTheAbortFlagEnds) {
  ASSERT_EQ(controller_->openProgress("Saving kits"), kResultOk);
  UWindow* window = controller_->getProgressWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isKindOf("UProgressDialog"));
  auto* dialog = static_cast<UProgressDialog*>(window);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(controller_->getModalWindow(), dialog);
  EXPECT_STREQ(dialog->getName().text(), "Application Disabled");
  EXPECT_STREQ(dialog->getText(UProgressDialog::kInfoTag), "Saving kits");
  ASSERT_NE(dialog->getProgressBar(), nullptr);
  EXPECT_TRUE(dialog->getProgressBar()->getStyle() & UProgressBar::kBusy);
  EXPECT_NE(dialog->getAbortControl(), nullptr);
  // A second request fails and leaves the open window alone, so its text and flag still belong to
  // the first caller.
  EXPECT_EQ(controller_->openProgress("again"), FResult(E_FAIL));
  EXPECT_EQ(controller_->getProgressWindow(), window) << "the first stays";

  // Esc sets the controller's flag; its idle turn ends the window.
  postEscape(dialog);
  EXPECT_TRUE(pumpUntil([&] { return dialog->isAborted(); }));
  ASSERT_NE(controller_->getProgressWindow(), nullptr) << "open until the idle turn";
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);  // the turn the idle tick takes
  controller_->idleTick();
  EXPECT_EQ(controller_->getProgressWindow(), nullptr);
  EXPECT_EQ(controller_->getModalWindow(), nullptr);
  // Ending without an open window is an error, which also confirms that the idle turn had already
  // finished the job.
  EXPECT_EQ(controller_->endProgressWindow(), FResult(E_FAIL));

  ASSERT_EQ(controller_->openProgress(nullptr), kResultOk);
  dialog = static_cast<UProgressDialog*>(controller_->getProgressWindow());
  // With no text given, the info line falls back to the words used as the window's title.
  EXPECT_STREQ(dialog->getText(UProgressDialog::kInfoTag), "Application Disabled");
  EXPECT_EQ(controller_->endProgressWindow(), kResultOk);
  EXPECT_EQ(controller_->getProgressWindow(), nullptr);
  EXPECT_EQ(controller_->getModalWindow(), nullptr);
}

}  // namespace progress_dialog_tests

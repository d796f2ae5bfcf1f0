/*
 * Tests the about dialog in both of its uses: the about box run modally, and the start window that
 * fades in, shows start-up status texts and closes on a click. One fixture builds dialogs directly
 * under a controller of its own; the other goes through an application on which the about dialogs
 * are installed. Both replace the controller's system with a fake one that supplies clock, cursor
 * and mouse buttons, and both must detach it, and the scheme, before these are destroyed. In the
 * application tests a recording seam answers modal runs and alerts, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Image.h"
#include "framework/controls/Label.h"
#include "framework/io/ComponentRecords.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Message.h"
#include "framework/io/Module.h"
#include "framework/io/Path.h"
#include "framework/lists/WindowMover.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace about_dialog_tests {

using window_test_support::FakeSystem;

// No resource of the test program has this id.
constexpr int32_t kMissingBitmapId = 31999;

using shell_test_support::dropQuit;
using shell_test_support::findOfClass;

// Records each opacity with the clock's tick when it was set.
class RecordingAbout : public UAboutDialog {
 public:
  // The null bitmap used with it makes the application's name the content; the last argument, 0,
  // picks the skin-drawn style.
  RecordingAbout(bool isStart, UBitmap* bitmap) : UAboutDialog(isStart, "Start", bitmap, 0) {}
  // Notes the step before the base class applies it, so the tick is the moment the fade asked for
  // the change. Without a controller the tick is 0.
  void setOpacity(float opacity) override {
    UController* controller = UController::get();
    steps.push_back({opacity, controller ? controller->getTickCount() : 0u});
    UAboutDialog::setOpacity(opacity);
  }
  struct Step {
    float opacity;
    uint32_t tick;
  };
  std::vector<Step> steps;
};

// Fixture for dialogs made without an application. It holds one reference to the scheme and lends
// the controller its fake system; tests that need the fake install it themselves.
class AboutDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
  }
  // The explicit order matters. clock_ is declared after controller_, so the destructors alone
  // would destroy the clock first while the controller still pointed to it. The scheme is likewise
  // taken out of both places that refer to it before the fixture gives up its reference.
  void TearDown() override {
    controller_->setSystem(nullptr);
    destroyWindowMover();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    dropQuit();
  }
  void pumpSome(int steps = 20) {
    for (int i = 0; i < steps; ++i) controller_->processPendingMessage();
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  FakeSystem clock_;
};

// A resource that cannot be loaded must behave just like no bitmap: a 300 by 200 dialog whose only
// content is a label with the application's name. With a picture the dialog takes the picture's
// size, here 120 by 80. In each case the content fills the dialog.
TEST_F(AboutDialogs, ContentGivesTheSizeAndNoPictureGivesTheNameOnThreeHundredByTwoHundred) {
  UBitmap* picture = UBitmap::createDibSection(120, 80);
  struct Case {
    const char* what;
    bool resource;
    UBitmap* bitmap;
    int32_t width, height;
    const char* contentClass;
  } cases[] = {
      {"unloadable resource", true, nullptr, 300, 200, "ULabel"},
      {"no bitmap", false, nullptr, 300, 200, "ULabel"},
      {"a picture", false, picture, 120, 80, "UImage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The argument's type chooses the constructor: an integer is a resource id, a UBitmap pointer
    // is the picture itself, even when it is null. Hence the casts of nullptr in the other tests.
    UAboutDialog* dialog = c.resource ? new UAboutDialog(false, "About", kMissingBitmapId, 0)
                                      : new UAboutDialog(false, "About", c.bitmap, 0);
    const UPoint size = dialog->getSize();
    EXPECT_EQ(size.x, c.width);
    EXPECT_EQ(size.y, c.height);
    ASSERT_EQ(dialog->getSubViewCount(), 1);
    UView* content = dialog->getFirstSubView();
    EXPECT_TRUE(content->isEqualClass(c.contentClass));
    EXPECT_EQ(content->getFrameRect().getWidth(), c.width);
    EXPECT_EQ(content->getFrameRect().getHeight(), c.height);
    if (!c.bitmap) {
      EXPECT_STREQ(content->getName().text(), UController::getApplicationName());
    }
    EXPECT_FALSE(dialog->isStartWindow());
    EXPECT_TRUE(dialog->isKindOf("UModalDialog"));
    dialog->release();
  }
  // The test keeps its reference until after the loop, so the picture outlives the dialog that
  // shows it.
  picture->release();
}

// Style 0 gives the same skin-drawn style for both kinds. Another value, such as 5, is not passed
// through: the kind decides, -2 for a start window and 640 for an about box. The window keeps the
// style in its stored form, so the expectation goes through storedStyle too.
TEST_F(AboutDialogs, TheStyleIsSkinDrawnForZeroElseByTheKind) {
  EXPECT_EQ(UAboutDialog::dialogStyle(true, 0), int(0x10008200));
  EXPECT_EQ(UAboutDialog::dialogStyle(false, 0), int(0x10008200));
  EXPECT_EQ(UAboutDialog::dialogStyle(true, 5), -2);
  EXPECT_EQ(UAboutDialog::dialogStyle(false, 5), 640);
  auto* dialog = new UAboutDialog(true, "Start", static_cast<UBitmap*>(nullptr), 0);
  EXPECT_EQ(dialog->getStyleFlags(), UModalDialog::storedStyle(0x10008200));
  EXPECT_TRUE(dialog->isStartWindow());
  dialog->release();
}

// The fade runs from 0 to 1 in steps of 0.05, both ends included, which makes 21 values; the
// hiding call before it makes 22. Entry 1 is therefore 0.0, entry 2 is 0.05 and entry 21 is 20 *
// 0.05 = 1.0. show() returns only after the last step.
TEST_F(AboutDialogs, TheStartWindowFadesInTwentyOneStepsOfFortyMillisecondsAndStaysOpen) {
  clock_.advancePerRead = 1;
  controller_->setSystem(&clock_);
  auto* dialog = new RecordingAbout(true, nullptr);
  dialog->show();
  // The first opacity hides it before it shows; then the fade.
  ASSERT_EQ(dialog->steps.size(), 22u);
  EXPECT_EQ(dialog->steps[0].opacity, 0.0f);
  for (size_t i = 1; i < dialog->steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(dialog->steps[i].opacity, float(i - 1) * 0.05f, 1e-6);
    // The pause is checked from the second fade value on, since entries 0 and 1 are the hiding and
    // the fade's start. It is a lower bound because the clock may run past 40 before the next
    // step.
    if (i >= 2) {
      EXPECT_GE(dialog->steps[i].tick - dialog->steps[i - 1].tick, 40u);
    }
  }
  // Compared exactly, unlike the steps before: the fade must end on full opacity and not on a
  // rounded value just below it.
  EXPECT_EQ(dialog->steps.back().opacity, 1.0f);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FLOAT_EQ(dialog->getOpacity(), 1.0f);
  dialog->close();
  dialog->release();
}

// The click is posted to the native window, so it arrives through the controller's message
// handling as a user's click would. The point (150, 100) is the middle of the 300 by 200 client
// area.
TEST_F(AboutDialogs, APostedClickClosesTheStartWindow) {
  controller_->setSystem(&clock_);
  UAboutDialog* dialog = createStartWindow(kMissingBitmapId, "Start");
  ASSERT_TRUE(dialog->isVisible());
  HWND native = dialog->getNativeWindow();
  ASSERT_NE(native, nullptr);
  PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100));
  PostMessageA(native, WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
  // The limit of 200 rounds makes a dialog that fails to close a failed check instead of an
  // endless loop.
  for (int i = 0; i < 200 && dialog->isVisible(); ++i) controller_->processPendingMessage();
  EXPECT_FALSE(dialog->isVisible());
  // The application's close after the click does no harm.
  dialog->close();
  dialog->release();
}

// With a window mover present a press may begin a drag, so the dialog has to tell the two apart.
// If the button is already up it is a click and the dialog closes; if it is still down and the
// cursor has moved away, the mover takes over and the dialog stays open.
TEST_F(AboutDialogs, WithTheMoverAClickClosesAndADragMoves) {
  controller_->setSystem(&clock_);
  clock_.advancePerRead = 5;
  createWindowMover();
  struct Case {
    const char* what;
    int buttons;
    bool moved;
  } cases[] = {{"released at once", 0, false}, {"dragged away", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* dialog = new UAboutDialog(true, "Start", static_cast<UBitmap*>(nullptr), 0);
    dialog->show();
    const UPoint at = dialog->getPosition();
    // The press is recorded in screen coordinates, while onMouseDown gets the same point relative
    // to the dialog, (10, 10). The cursor then stands at +60, so a drag covers 60 - 10 = 50 in
    // each direction.
    controller_->setMouseDownPosition(UPoint(at.x + 10, at.y + 10), 0);
    controller_->setEventMouseButtons(1);
    clock_.buttons = c.buttons;
    clock_.cursor = UPoint(at.x + 60, at.y + 60);
    EXPECT_TRUE(dialog->onMouseDown(UPoint(10, 10)));
    EXPECT_EQ(dialog->isVisible(), c.moved);
    EXPECT_EQ((getWindowMover()->getState() & UWindowMover::kMoving) != 0, c.moved);
    if (c.moved) {
      // No real button is released here, so the test ends the move itself and gives back the mouse
      // capture before it reads the new position.
      getWindowMover()->endMove(dialog);
      ReleaseCapture();
      const UPoint now = dialog->getPosition();
      EXPECT_EQ(now.x - at.x, 50);
      EXPECT_EQ(now.y - at.y, 50);
    }
    clock_.buttons = 0;
    dialog->close();
    dialog->release();
  }
}

// A start window puts "Initializing: " before the text, an about box shows the text as it is, and
// a null text counts as empty. A dialog without a status label, a window of another class and a
// null window are accepted and nothing is shown.
TEST_F(AboutDialogs, StatusTextsShowOnTheStatusLabel) {
  controller_->setSystem(&clock_);
  // createStartWindow supplies the status label. A dialog made by its constructor alone has none
  // until setStatusLabel is called, as the bare one below shows.
  UAboutDialog* start = createStartWindow(kMissingBitmapId, "Start");
  ULabel* status = start->getStatusLabel();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->getParent(), start);

  auto* about = new UAboutDialog(false, "About", static_cast<UBitmap*>(nullptr), 0);
  auto* aboutStatus = new ULabel(URect(0, 0, 200, 20), "", 0, 0);
  about->addSubView(aboutStatus);
  about->setStatusLabel(aboutStatus);

  auto* bare = new UAboutDialog(true, "Bare", static_cast<UBitmap*>(nullptr), 0);
  auto* plain = new UWindow(URect(0, 0, 100, 100), "plain", UWindow::kDocumentPlane);

  struct Case {
    UWindow* window;
    const char* text;
    ULabel* label;
    const char* shown;
  } cases[] = {
      {start, "Audio", status, "Initializing: Audio"},
      {start, nullptr, status, "Initializing: "},
      {about, "Audio", aboutStatus, "Audio"},
      {bare, "Audio", nullptr, nullptr},
      {plain, "Audio", nullptr, nullptr},
      {nullptr, "Audio", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    showStartWindowStatus(c.window, c.text);
    if (c.label) {
      EXPECT_STREQ(c.label->getName().text(), c.shown);
    }
  }
  // Showing a text does not create a label where there was none.
  EXPECT_EQ(bare->getStatusLabel(), nullptr);
  plain->release();
  bare->release();
  about->release();
  start->close();
  start->release();
}

// Offsets count inwards from the edges named by the flags. In the 300 by 200 dialog, 30 and 40
// from the left and top give (30, 40); from the right and bottom they give 300 - 30 = 270 and 200
// - 40 = 160.
TEST_F(AboutDialogs, AddTextInsetsTheBoundsByTheFlags) {
  auto* dialog = new UAboutDialog(false, "About", static_cast<UBitmap*>(nullptr), 0);
  UFont font;
  // The inset bits are the label's alignment too: the text sits in the inset corner.
  struct Case {
    uint32_t flags;
    int32_t left, top, right, bottom;  // -1: not checked
  } cases[] = {
      {UAboutDialog::kInsetLeft | UAboutDialog::kInsetTop, 30, 40, -1, -1},
      {UAboutDialog::kInsetRight | UAboutDialog::kInsetBottom, -1, -1, 270, 160},
  };
  for (const Case& c : cases) {
    ULabel* label = dialog->addTextInset("Version 1", font, c.flags, 30, 40);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), dialog);
    EXPECT_STREQ(label->getName().text(), "Version 1");
    const URect& frame = label->getFrameRect();
    if (c.left >= 0) {
      EXPECT_EQ(frame.left, c.left);
      EXPECT_EQ(frame.top, c.top);
    } else {
      EXPECT_EQ(frame.right, c.right);
      EXPECT_EQ(frame.bottom, c.bottom);
    }
    // Sized to its text.
    EXPECT_GT(frame.getWidth(), 0);
    // 240 is the width left between insets of 30 on both sides, so a label stretched over that
    // whole space would fail.
    EXPECT_LT(frame.getWidth(), 240);
  }
  EXPECT_NE(findOfClass(dialog, "ULabel"), nullptr);
  dialog->release();
}

// Answers modal runs: records the class and kind of each dialog, answers OK.
class RecordingSeam : public FModalSeam {
 public:
  // Installed as soon as it is constructed. As a member of the fixture it is thus in place before
  // SetUp creates the application.
  RecordingSeam() { FModalSeam::install(this); }
  ~RecordingSeam() { FModalSeam::install(nullptr); }
  // The dialog is never really run: the caller gets the OK answer at once. A null object is
  // recorded as an empty class name.
  int runModal(CmObject* object) override {
    runs.push_back(object ? object->getClassName() : "");
    if (object && object->isKindOf("UAboutDialog"))
      startWindows += static_cast<UAboutDialog*>(object)->isStartWindow() ? 1 : 0;
    return kOk;
  }
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> runs, alerts;
  int startWindows = 0;
};

// The application makes its controller; the about dialogs are installed with a bitmap id that
// does not load.
class AboutApplication : public ::testing::Test {
 protected:
  // The fake system can be set only after the application exists, because the application makes
  // the controller.
  void SetUp() override {
    registerFrameworkShell();
    application_ = new UApplication(UController::kSingleFrame, "About App", false);
    application_->getController()->setSystem(&clock_);
    clock_.advancePerRead = 1;
    UScheme::setApplicationScheme(scheme_);
    installAboutDialogs(kMissingBitmapId);
  }
  // The start window is closed while the application and its controller still exist, and the fake
  // system is detached before the release, since clock_ is only a member of the fixture.
  void TearDown() override {
    uninstallAboutDialogs();
    application_->closeStartWindow();
    application_->getController()->setSystem(nullptr);
    application_->release();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    dropQuit();
  }
  // Null when there is no start window or when it is of another class, so the cast is made only
  // after the kind is known.
  UAboutDialog* startWindow() {
    UWindow* window = application_->getStartWindow();
    return window && window->isKindOf("UAboutDialog") ? static_cast<UAboutDialog*>(window) : nullptr;
  }

  UApplication* application_ = nullptr;
  UScheme* scheme_ = new UScheme;
  FakeSystem clock_;
  RecordingSeam seam_;
};

TEST_F(AboutApplication, TheStartWindowShowsTheNameAndInitializingStatusUntilClosed) {
  application_->showAboutBox(true);
  UAboutDialog* start = startWindow();
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->isStartWindow());
  EXPECT_TRUE(start->isVisible());
  EXPECT_EQ(start->getSize().x, 300);
  EXPECT_EQ(start->getSize().y, 200);
  EXPECT_STREQ(start->getFirstSubView()->getName().text(), "About App");
  application_->showStartupStatus("Audio Devices");
  ASSERT_NE(start->getStatusLabel(), nullptr);
  EXPECT_STREQ(start->getStatusLabel()->getName().text(), "Initializing: Audio Devices");
  application_->closeStartWindow();
  EXPECT_EQ(application_->getStartWindow(), nullptr);
  // Without a start window the status goes nowhere.
  application_->showStartupStatus("MIDI");
}

// A service that starts and stops whenever asked.
class ProbeService : public CmObject, public FServiceInterface {
 public:
  // The service interface is a second base with its own address, so the pointer is cast before it
  // is stored. The reference added here belongs to the caller.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == FServiceInterface::kInterfaceId) {
      addRef();
      *object = static_cast<FServiceInterface*>(this);
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }
  // Both thunks forward to the object's own counter, so references taken through the interface and
  // through CmObject are one count.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL initialize(FUnknown*) override { return kResultOk; }
  FResult FW_COMCALL terminate() override { return kResultOk; }
  static CmObject* make(int32_t, FComponentDescription&) { return new ProbeService; }
};

// Gives a readable marker when the window or its label is missing, so a comparison fails with a
// clear text instead of reading through null.
std::string statusText(UAboutDialog* start) {
  ULabel* label = start ? start->getStatusLabel() : nullptr;
  return label ? label->getName().text() : "(no label)";
}

// Texts of the component registry, the service manager and the libraries' start-up hooks reach
// the start window as soon as the application exists, long before its startup runs.
TEST_F(AboutApplication, ComponentTextsReachTheStartWindowBeforeStartup) {
  application_->showAboutBox(true);
  UAboutDialog* start = startWindow();
  ASSERT_NE(start, nullptr);
  // A component library, added the way a scan adds it: the io tests' one, built in
  // framework/io/tests beside this program's framework/shell/tests.
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string folder(program);
  // Each round cuts the last path part: the program's name, then "tests", then "shell". What
  // remains is the framework folder, from which the library's path goes down again.
  for (int up = 0; up < 3; ++up) folder.resize(folder.rfind('\\'));
  FNPath library((folder + "\\io\\tests\\fw_io_testcomponent.dll").c_str(), FPath::kFile);
  FComponentRegistry registry;
  // Each text replaces the one before, so the label is left with the last one reported while the
  // module was added.
  ASSERT_TRUE(registry.addModule(&library));
  EXPECT_EQ(statusText(start), "Initializing: Test Category -> Second Class");
  // A service being started.
  const FUID serviceId(0x5A17C0DE, 0x11, 0x22, 0x33);
  // Registered with the shared registry instance, not the local one above; the service manager is
  // given only the id and finds the description by it.
  FComponentRegistry::instance().registerDescription(FServiceManager::kServiceCategory, "Probe Service", 1,
                                                     &ProbeService::make, serviceId);
  FServiceManager services;
  ASSERT_TRUE(services.startService(serviceId));
  EXPECT_EQ(statusText(start), "Initializing: Probe Service");
  EXPECT_TRUE(services.stopService(serviceId));
  // Another thread's texts are not shown.
  std::thread worker([] { showComponentStatus("From A Worker"); });
  // Joined before the label is read, so the check cannot run ahead of the worker's call.
  worker.join();
  EXPECT_EQ(statusText(start), "Initializing: Probe Service");
  // Once the start window is closed the texts go nowhere.
  start->addRef();
  application_->closeStartWindow();
  showComponentStatus("MIDI");
  EXPECT_EQ(statusText(start), "Initializing: Probe Service");
  start->release();
}

// The click closes the window, yet the application still holds it. Its later closeStartWindow must
// drop exactly one reference: the final release returning 0 shows that only the test's own was
// left.
TEST_F(AboutApplication, AClickClosesTheStartWindowAndTheApplicationStillClosesItOnce) {
  application_->showAboutBox(true);
  UAboutDialog* start = startWindow();
  ASSERT_NE(start, nullptr);
  start->addRef();  // kept to look at after the application's release
  HWND native = start->getNativeWindow();
  PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  PostMessageA(native, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  for (int i = 0; i < 200 && start->isVisible(); ++i) application_->getController()->processPendingMessage();
  EXPECT_FALSE(start->isVisible());
  // Taken after the click, so the check holds whatever text was showing at that moment.
  const std::string shown = statusText(start);
  showComponentStatus("MIDI");
  EXPECT_EQ(statusText(start), shown) << "a closed start window shows no more texts";
  application_->closeStartWindow();
  EXPECT_EQ(application_->getStartWindow(), nullptr);
  EXPECT_EQ(start->release(), 0);
}

// The menu command must produce a modal about box, not a start window. After the hooks are
// uninstalled, asking for a start window creates none, and asking for the about box falls back to
// an alert with the application's name; the count of modal runs stays at 1.
TEST_F(AboutApplication, TheAboutCommandRunsTheModalAboutBoxAndWithoutHooksAnAlert) {
  FMessage select("MenuSelect");
  select.setInt64("Tag", UApplication::kAbout);
  EXPECT_EQ(application_->notify(select), 1);
  ASSERT_EQ(seam_.runs.size(), 1u);
  EXPECT_EQ(seam_.runs[0], "UAboutDialog");
  EXPECT_EQ(seam_.startWindows, 0);
  EXPECT_TRUE(seam_.alerts.empty());

  uninstallAboutDialogs();
  application_->showAboutBox(true);
  EXPECT_EQ(application_->getStartWindow(), nullptr);
  application_->showAboutBox(false);
  EXPECT_EQ(seam_.runs.size(), 1u);
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(seam_.alerts[0], "About App");
}

}  // namespace about_dialog_tests

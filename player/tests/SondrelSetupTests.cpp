// The setup dialog on a real panel: both variants, the routing matrix's cells, columns and
// pop-up against the ZEPO test driver and the test plug-in, a failing driver, tempo limits,
// what closing stores, the MIDI input's port and "Reset MIDI".
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/PortViews.h"
#include "framework/devices/Registration.h"
#include "framework/io/Defaults.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"
#include "player/SondrelSetup.h"
#include "player/ZepoAudioDevice.h"
#include "player/tests/PluginHostTestSupport.h"
#include "player/tests/ZepoTestSupport.h"

namespace sondrel_setup_tests {

using plugin_host_support::TestPluginDll;
using Texts = std::vector<std::string>;

// Answers alerts (recording them) and pop-up menus (recording their items and tick, choosing
// the item at `pick`, none when -1).
class Seam : public FModalSeam {
 public:
  Seam() { FModalSeam::install(this); }
  // Puts back no seam at all, not the one installed before, so two of these must not overlap.
  ~Seam() { FModalSeam::install(nullptr); }
  // Copying is ruled out because a copy's destructor would uninstall the seam while the first
  // object still counts on it.
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;
  // Every alert is answered with 1. The message is recorded before onAlert runs, and onAlert runs
  // before the caller gets its answer, so a test can change the world between a failure and what
  // the program does next.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    if (onAlert) onAlert();
    return 1;
  }
  // items and checked describe the latest menu, while popups counts all of them, so a test can
  // also tell that no menu was shown.
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    HMENU native = HMENU(menu);
    items.clear();
    checked = -1;
    for (int i = 0, n = GetMenuItemCount(native); i < n; ++i) {
      char text[64] = "";
      GetMenuStringA(native, UINT(i), text, sizeof text, MF_BYPOSITION);
      items.push_back(text);
      if (GetMenuState(native, UINT(i), MF_BYPOSITION) & MF_CHECKED) checked = i;
    }
    ++popups;
    // The caller expects the item's command id, not its position; 0 means that nothing was chosen,
    // as with a menu the user dismisses.
    return pick >= 0 && pick < int(items.size()) ? int(GetMenuItemID(native, pick)) : 0;
  }
  Texts alerts, items;
  int checked = -1, pick = -1, popups = 0;
  std::function<void()> onAlert;
};

// A port that draws nothing and records each cell's fill colour and texts.
class RecordingPort : public UDrawPort {
 public:
  explicit RecordingPort(UView* view) : UDrawPort(view) {}
  void setBrushColor(int predefined) override { brush = predefined; }
  // Records the brush set last, so a cell that sets its colour after filling would show up with
  // the wrong one.
  void fillRect(const URect&) override { fills.push_back(brush); }
  // Text, alignment and flags are joined with spaces into one string, so one comparison checks all
  // three.
  void drawStringInRect(const char* text, const URect&, int align, int flags) override {
    texts.push_back(std::string(text) + " " + std::to_string(align) + " " + std::to_string(flags));
  }
  int brush = -1;
  std::vector<int> fills;
  Texts texts;
};

// A device holding one MIDI output port, as a MIDI interface's input socket would.
class SourceDevice : public CmObject, public PPortOwner {
 public:
  // Registered at once, because the dialog's MIDI choice refers to a port by its number in the
  // registry.
  SourceDevice() : port(new PMidiOutput(this, "Setup Test Source", "system")) {
    PPortRegistry::instance().registerPort(port);
  }
  // Leaves the registry first, so the port cannot be looked up there while it is being taken
  // apart.
  ~SourceDevice() override {
    PPortRegistry::instance().unregisterPort(port);
    port->disconnectAll();
    port->release();
  }
  bool getOwnerName(CmString& name) const override {
    name.getText() = "Setup Test Device";
    return true;
  }
  int32_t countPorts(bool outputKind) const override { return outputKind ? 1 : 0; }
  PPort* getPort(bool outputKind, int32_t) const override { return outputKind ? port : nullptr; }
  PMidiOutput* port;
};

// Outputs of the test plug-in: a 5.1 output (L R C Lfe Ls Rs), a stereo pair and a mono one.
constexpr int32_t kOutputs = 9;
// Must stay below ten, since the expected column names put a literal "0" before the channel
// number. It is also one less than the plug-in's outputs, so rows and columns cannot be mixed up
// unnoticed.
constexpr int32_t kDriverOutputs = 8;

// Builds the dialog's surroundings: controller, skin, scheme, test plug-in and, on request, audio
// and MIDI. The dialog takes its variant from whether audio runs when it opens, so startAudio()
// and useMidiInput() come before openDialog().
class SetupDialog : public ::testing::Test {
 protected:
  // Copies of test programs side by side take turns with the driver entries.
  static void SetUpTestSuite() {
    registry_ = new zepo_test_support::RegistryHold;
    ASSERT_TRUE(registry_->registered());
  }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }
  static zepo_test_support::RegistryHold* registry_;
  void SetUp() override {
    controller_ = window_test_support::makeController();
    // The controller reads cursor and buttons from the test's clock instead of the real mouse,
    // which lets postClick() script them.
    controller_->setSystem(&clock_);
    registerFrameworkSkin();
    registerFrameworkShell();
    registerFrameworkDevices();
    UScheme::setApplicationScheme(scheme_);
    UScheme::setCurrent(scheme_);
    ASSERT_TRUE(loadSondrelSetupDescription());
    // Stored values and the static tempo both outlast a test; one test here ends with tempo 20 and
    // denominator 2. Both are put back before the next dialog reads them.
    FDefaultPool::global().removeGroup(SondrelSetup::kSettingsGroup, 0);
    SondrelSetup::setTempoAndSignature(120, 4, 4);
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    dll_->configure("outputs", kOutputs);
    // Bit 6 makes outputs 6 and 7 the stereo pair; outputs 0 to 5 belong to the arrangement set
    // below, and output 8 is left over as the mono one.
    dll_->configure("stereoMask", 0x40);
    dll_->configure("arrangement0", 16);  // type 15: six channels
    // switchCalls() counts its calls in this log.
    dll_->configure("logDispatch", 1);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
  }
  // Takes things down from the user to the used: the dialog before the audio it shows, the bridge
  // before the MIDI input it was given, the device before its driver module. Each step copes with
  // parts that the test did not start.
  void TearDown() override {
    closeDialog();
    // The setup keeps this pointer in static state, so it has to be cleared before midi_ is
    // destroyed.
    SondrelSetup::setMidiInput(nullptr);
    stopAudio();
    if (midi_) {
      midi_->disconnect();
      midi_.reset();
    }
    if (source_) source_->release();
    manager_.reset();
    if (driverModule_) FreeLibrary(driverModule_);
    dll_.reset();
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }

  // The bridge and the device on the test driver with eight outputs, started.
  void startAudio() {
    // The test loads the driver module itself to reach its control functions before the device
    // opens it. The module is freed in TearDown, not in stopAudio().
    driverModule_ = LoadLibraryA(zepo_test_support::driverPath().c_str());
    ASSERT_NE(driverModule_, nullptr);
    driver_ = zepo_test_support::Control::get();
    ASSERT_NE(driver_.configure, nullptr);
    const ZepoTestSetup driverSetup = zepo_test_support::setup(kDriverOutputs, 0);
    driver_.configure(&driverSetup);
    // Both driver entries lose their stored routing, so each starts from the defaults whatever an
    // earlier test saved.
    for (const char* name : {zepo_test_support::kDriverName, "Zepo Bare"}) {
      CmText group;
      SondrelRouting::groupName(plugin_->getName(), name, group);
      FDefaultPool::global().removeGroup(group.text(), 0);
    }
    bridge_ = new SondrelAudioBridge(plugin_);
    // The bridge is told of the MIDI input here and nowhere else in the fixture, so a test whose
    // events must reach the plug-in calls useMidiInput() first.
    if (midi_) bridge_->setMidiInput(midi_.get());
    device_ = new ZepoAudioDevice(bridge_, false);
    ASSERT_TRUE(device_->openDriver(device_->findDriver(zepo_test_support::kDriverName)));
    // Comes after the driver is open, as routings are kept per driver, and before the start, as
    // the routing decides which channels the device activates.
    bridge_->loadRouting();
    ASSERT_TRUE(device_->start());
  }
  // The device is stopped before the bridge it was built with is released. Cleared pointers make a
  // second call harmless, which TearDown relies on after a test that stopped the audio itself.
  void stopAudio() {
    if (device_) device_->stop();
    if (bridge_) bridge_->release();
    bridge_ = nullptr;
    delete device_;
    device_ = nullptr;
  }
  void useMidiInput() {
    midi_.reset(new SondrelMidiIn);
    SondrelSetup::setMidiInput(midi_.get());
    source_ = new SourceDevice;
  }

  // The dialog shown; the test holds the one reference (the desktop holds none).
  void openDialog() {
    dialog_ = new SondrelSetupDialog;
    ASSERT_NE(dialog_->getSetup(), nullptr);
    ASSERT_TRUE(dialog_->open());
    // A few turns of the loop let the messages that opening has queued take effect before a test
    // looks or clicks.
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  void closeDialog() {
    if (!dialog_) return;
    // A click on "close" may already have taken the dialog off the desktop; then only the test's
    // reference is left to give back.
    if (onDesktop()) dialog_->close();
    dialog_->release();
    dialog_ = nullptr;
  }
  bool onDesktop() {
    // Searches the panel plane by address alone, without looking into the dialog.
    const std::vector<UWindow*>& panels = UDesktop::get().plane(UWindow::kPanelPlane);
    return std::find(panels.begin(), panels.end(), dialog_) != panels.end();
  }
  SondrelSetup& setup() { return *dialog_->getSetup(); }
  // The screen rectangle of the dialog's native client area, as Win32 has it.
  RECT nativeClientOnScreen() {
    HWND native = HWND(dialog_->getNativeWindow());
    RECT client{};
    GetClientRect(native, &client);
    MapWindowPoints(native, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
  }
  // The screen rectangle a view covers.
  static RECT onScreen(UView* view) {
    // Both corners are converted, so the result has the exclusive right and bottom edges of a
    // Win32 RECT and can be compared with the client area directly.
    UPoint topLeft(0, 0), bottomRight(view->getWidth(), view->getHeight());
    view->localToScreen(topLeft);
    view->localToScreen(bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  }
  // The dialog's view with that name (a group frame's title), or null.
  UView* viewNamed(const char* name) {
    // The search takes a plain function and a data pointer, so the name travels through the
    // pointer; a lambda with captures would not convert.
    return dialog_->findDeepFirst(
        [](UView* view, void* data) {
          const char* text = view->getName().text();
          return text && std::strcmp(text, static_cast<const char*>(data)) == 0;
        },
        const_cast<char*>(name));
  }
  // Each view inside the native client area, none of them empty.
  void expectInsideTheWindow(const std::vector<std::pair<std::string, UView*>>& views) {
    // Taken once, after the window has settled; a missing view ends the check at that view, since
    // there is no rectangle to compare.
    const RECT client = nativeClientOnScreen();
    for (const auto& named : views) {
      ASSERT_NE(named.second, nullptr) << named.first;
      EXPECT_TRUE(named.second->isVisible()) << named.first;
      const RECT r = onScreen(named.second);
      EXPECT_LT(r.left, r.right) << named.first;
      EXPECT_LT(r.top, r.bottom) << named.first;
      EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                  r.bottom <= client.bottom)
          << named.first << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
          << " outside the client area " << client.left << "," << client.top << "-" << client.right
          << "," << client.bottom;
    }
  }
  UValue* value(const char* name) { return setup().getValues().findValue(name); }

  // The control of the dialog bound to the named value, or null.
  UControl* controlOf(const char* name) {
    // Carries the wanted value in and the control out through the search's single data pointer.
    // Controls are matched by the identity of their value, not by name, and the first match wins.
    struct Find {
      UValue* value;
      UControl* found;
    } find{value(name), nullptr};
    // Without this check, a misspelt name would match the first control that has no value.
    if (!find.value) return nullptr;
    dialog_->findDeepFirst(
        [](UView* view, void* data) {
          auto* f = static_cast<Find*>(data);
          if (!view->isKindOf("UControl") || static_cast<UControl*>(view)->getValue() != f->value)
            return false;
          f->found = static_cast<UControl*>(view);
          return true;
        },
        &find);
    return find.found;
  }

  // A click posted to the dialog at a screen point; the scripted button is held for three turns.
  void postClick(const UPoint& screen) {
    HWND native = HWND(dialog_->getNativeWindow());
    ASSERT_NE(native, nullptr);
    clock_.cursor = screen;
    clock_.buttons = 1;
    int turns = 0;
    // The counter lives inside the lambda, hence `mutable`; every click begins again at zero.
    clock_.onTurn = [turns](window_test_support::FakeSystem& s) mutable {
      if (++turns > 3) s.buttons = 0;
    };
    POINT client{screen.x, screen.y};
    // Button messages carry client coordinates, while the clock's cursor stays in screen
    // coordinates.
    ScreenToClient(native, &client);
    PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    MSG peek;
    // Peeks without removing, so the controller is the one to take the press; the wait ends once
    // it has left the queue.
    window_test_support::pumpUntil(*controller_, [&] {
      return !PeekMessageA(&peek, native, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE);
    });
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    // Cleared so that the next click, or a loop run by the test, does not find an old script or a
    // button still down.
    clock_.onTurn = nullptr;
    clock_.buttons = 0;
  }
  void clickControl(const char* name) {
    UControl* control = controlOf(name);
    ASSERT_NE(control, nullptr) << name;
    UPoint at(control->getWidth() / 2, control->getHeight() / 2);
    postClick(control->localToScreen(at));
  }
  void clickCell(int column, int row) {
    UMatrixView* matrix = setup().getMatrix();
    ASSERT_NE(matrix, nullptr);
    URect cell;
    // The cell's rectangle is relative to the matrix's cell area, not to the matrix, so that view
    // has to do the conversion to the screen.
    ASSERT_TRUE(matrix->getCellRect(column, row, cell)) << column << "," << row;
    UPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    postClick(matrix->getCellArea()->localToScreen(at));
  }
  // The plug-in's switch-on and switch-off calls since the last look.
  int switchCalls() {
    // The blank after the number keeps longer operation numbers with the same leading digits from
    // matching. Taking the lines removes them, so each call counts from the one before.
    return int(dll_->takeLines("op " + std::to_string(int(kzo::op::Switch)) + " ").size());
  }

  controls_test_support::TurnClock clock_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
  HMODULE driverModule_ = nullptr;
  zepo_test_support::Control driver_{};
  SondrelAudioBridge* bridge_ = nullptr;
  ZepoAudioDevice* device_ = nullptr;
  std::unique_ptr<SondrelMidiIn> midi_;
  SourceDevice* source_ = nullptr;
  SondrelSetupDialog* dialog_ = nullptr;
  Seam seam_;
};

zepo_test_support::RegistryHold* SetupDialog::registry_ = nullptr;

TEST_F(SetupDialog, WithAudioShowsTheDriverTheMatrixAndTempo) {
  startAudio();
  openDialog();
  EXPECT_STREQ(dialog_->getName().text(), "Preferences");
  EXPECT_TRUE(setup().testCondition("zepoMode"));
  EXPECT_FALSE(setup().testCondition("other"));
  ASSERT_NE(setup().getMatrix(), nullptr);
  EXPECT_EQ(setup().getMatrix()->getRowCount(), kOutputs);
  for (const char* name : {"zepoDevice", "zepoControlPanel", "hybridMode", "midiInput", "midiReset",
                           "tempo", "sigNumerator", "sigDenominator", "close"})
    EXPECT_NE(controlOf(name), nullptr) << name;
  for (const char* name : {"zepoDevice", "zepoControlPanel", "tempo", "sigNumerator", "sigDenominator"})
    EXPECT_TRUE(value(name)->isEnabled()) << name;
  // Both controls are shown, but their values are disabled because the test never called
  // useMidiInput().
  EXPECT_FALSE(value("midiInput")->isEnabled()) << "no MIDI input";
  EXPECT_FALSE(value("midiReset")->isEnabled());
}

TEST_F(SetupDialog, InRewireModeOnlyMidiAndCloseAndTempoDisabled) {
  openDialog();
  EXPECT_FALSE(setup().testCondition("zepoMode"));
  EXPECT_EQ(setup().getMatrix(), nullptr);
  for (const char* name : {"hybridMode", "midiInput", "midiReset", "close"})
    EXPECT_NE(controlOf(name), nullptr) << name;
  for (const char* name : {"zepoDevice", "zepoControlPanel", "tempo", "sigNumerator", "sigDenominator"})
    EXPECT_EQ(controlOf(name), nullptr) << name;
  // The values exist in this variant too, though no control shows them; they are disabled, not
  // missing.
  for (const char* name : {"zepoDevice", "zepoControlPanel", "tempo", "sigNumerator", "sigDenominator"})
    EXPECT_FALSE(value(name)->isEnabled()) << name;
}

TEST_F(SetupDialog, TheWindowShowsEveryGroupAndControlOfBothVariants) {
  struct Variant {
    bool audio;
    std::vector<const char*> groups, controls;
  };
  const Variant variants[] = {
      {true,
       {"AUDIO", "MIDI", "TEMPO"},
       {"zepoDevice", "zepoControlPanel", "hybridMode", "midiInput", "midiReset", "tempo",
        "sigNumerator", "sigDenominator", "close"}},
      {false, {"MIDI"}, {"hybridMode", "midiInput", "midiReset", "close"}},
  };
  // The order of the variants matters: the second dialog opens at the size that the first one
  // saved on closing.
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.audio ? "with audio" : "ReWire mode after a start with audio");
    if (variant.audio) startAudio();
    openDialog();
    std::vector<std::pair<std::string, UView*>> views;
    for (const char* group : variant.groups) views.emplace_back(group, viewNamed(group));
    for (const char* name : variant.controls) views.emplace_back(name, controlOf(name));
    if (variant.audio) views.emplace_back("routingMatrix", setup().getMatrix());
    expectInsideTheWindow(views);
    // The window may grow from the size it shows all of it at by 50 and 150; the ReWire
    // variant opens at the size the other one saved, as far as its limits let it.
    const RECT client = nativeClientOnScreen();
    // The rectangle holds sizes, not a place: left and top are the smallest width and height,
    // right and bottom the largest. A smallest size of 400 x 300 would allow up to 450 x 450.
    const URect& limits = dialog_->getSizeLimits();
    const URect& fitted = dialog_->getSubView(0)->getFrameRect();
    if (variant.audio) {
      EXPECT_EQ(limits.left, fitted.getWidth());
      EXPECT_EQ(limits.top, fitted.getHeight());
    }
    EXPECT_EQ(fitted.getWidth(), client.right - client.left) << "the view fills the window";
    EXPECT_EQ(fitted.getHeight(), client.bottom - client.top);
    EXPECT_EQ(limits.right, limits.left + 50);
    EXPECT_EQ(limits.bottom, limits.top + 150);
    // Closed before the audio goes, as in TearDown, and both are gone before the next variant
    // decides what to show.
    closeDialog();
    stopAudio();
  }
}

// The option menu's frame as the window shows it, row by row (0x00RRGGBB).
std::vector<uint32_t> captureFrame(HWND native, UView* view) {
  // The bounds are the value area, while the frame also takes in the arrow and the title beside
  // it, so the capture uses the frame's size.
  const URect& bounds = view->getBounds();
  UPoint origin(-bounds.left, -bounds.top);  // the frame's corner in the view's coordinates
  view->localToWindow(origin);
  return window_test_support::captureWindow(native, origin.x, origin.y, view->getFrameRect().getWidth(),
                                            view->getFrameRect().getHeight());
}

TEST_F(SetupDialog, OptionMenuTitlesShowWholeBesideTheirArrows) {
  scheme_->resetToSystem();  // the program's colours and fonts, as its start-up takes them
  startAudio();
  useMidiInput();
  openDialog();
  HWND native = HWND(dialog_->getNativeWindow());
  ASSERT_NE(native, nullptr);
  // Paints at once, since the capture reads what the window shows and not what is still waiting to
  // be drawn.
  RedrawWindow(native, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  constexpr int32_t kArrowWidth = 12;  // the drop-down arrow right of the value area
  for (const char* name : {"zepoDevice", "midiInput"}) {
    SCOPED_TRACE(name);
    UControl* control = controlOf(name);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isKindOf("UTextDisplay"));
    const int32_t title = static_cast<UTextDisplay*>(control)->titleWidth();
    ASSERT_GT(title, 30);
    const std::vector<uint32_t> pixels = captureFrame(native, control);
    const int32_t width = control->getFrameRect().getWidth(), height = control->getFrameRect().getHeight();
    // The scan below indexes by y * width + x and relies on the capture having exactly this size.
    ASSERT_EQ(pixels.size(), size_t(width * height));
    // Right of the arrow: the panel's background and the title's ink.
    const int32_t arrowEnd = control->getBounds().right + kArrowWidth;
    // The pixel at the frame's top right corner stands for the background; the last check of the
    // loop makes sure that no ink reaches that column.
    const uint32_t background = pixels[size_t(width - 1)];
    int32_t first = -1, last = -1;
    // Goes column by column and leaves a column at its first inked pixel, so `first` ends as the
    // leftmost inked column and `last` as the rightmost.
    for (int32_t x = arrowEnd; x < width; ++x)
      for (int32_t y = 0; y < height; ++y)
        if (pixels[size_t(y * width + x)] != background) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    ASSERT_GE(first, 0) << "no title right of the arrow";
    EXPECT_GE(first - arrowEnd, 3) << "the title runs on from under the arrow";
    // The ink of the whole title is as wide as the title, less the letters' side bearings.
    EXPECT_GE(last - first + 1, title - 3) << "title " << title << " wide, ink " << first << ".." << last;
    EXPECT_LT(last, width - 1) << "cut at the frame's edge";
  }
}

TEST_F(SetupDialog, CellColourFollowsTheSpeakerLabel) {
  struct Case {
    const char* label;
    int colour;
  };
  // "Lfe" shares its first letter with the left channels but has a colour of its own, so the first
  // letter alone does not decide. "S" and the empty label get the same colour as "M".
  const Case cases[] = {{"M", 1}, {"Lfe", 13}, {"L", 4}, {"Ls", 4}, {"R", 2}, {"Rs", 2},
                        {"C", 19}, {"S", 1},   {"", 1}};
  for (const Case& c : cases) EXPECT_EQ(SondrelRoutingDef::labelColor(c.label), c.colour) << c.label;

  startAudio();
  openDialog();
  UMatrixView* matrix = setup().getMatrix();
  ASSERT_NE(matrix, nullptr);
  SondrelRoutingDef* definition = setup().getRoutingDef();
  // Rows 0 to 5 are the 5.1 output, 6 and 7 the stereo pair, 8 the mono output.
  const Texts labels = {"L", "R", "C", "Lfe", "Ls", "Rs", "L", "R", "M"};
  const std::vector<int> colours = {4, 2, 19, 13, 4, 2, 4, 2, 1};
  RecordingPort port(matrix);
  for (int row = 0; row < kOutputs; ++row) {
    EXPECT_EQ(definition->cellText(1, row), labels[size_t(row)]) << row;
    definition->drawCell(port, URect(0, 0, 15, 16), 1, row);
  }
  // Compares the whole list, so a cell that fills twice or not at all fails as well as one in the
  // wrong colour.
  EXPECT_EQ(port.fills, colours);
  // Column 0 names the row counting from one, so row 3 reads "Out 4"; the port appends the
  // alignment and the flags.
  definition->drawCell(port, URect(0, 0, 100, 16), 0, 3);
  EXPECT_EQ(port.texts.back(), "Out 4 1 2") << "the row name with alignment 1 and flags 2";
}

TEST_F(SetupDialog, ColumnsNameEveryDriverChannel) {
  startAudio();
  openDialog();
  SondrelRoutingDef* definition = setup().getRoutingDef();
  ASSERT_NE(definition, nullptr);
  // The number counts from one and the driver's own name from zero: "01: Out0" up to "08: Out7".
  Texts expected;
  for (int i = 0; i < kDriverOutputs; ++i)
    expected.push_back("0" + std::to_string(i + 1) + ": Out" + std::to_string(i));
  ASSERT_EQ(definition->getColumnNameCount(), kDriverOutputs);
  // Nothing is chosen, so the routing stays as it was and the tick and the cell's text can be
  // compared with it afterwards.
  seam_.pick = -1;
  clickCell(2, 1);
  ASSERT_EQ(seam_.popups, 1) << "the routed column's pop-up";
  EXPECT_EQ(seam_.items, expected);
  EXPECT_EQ(seam_.checked, bridge_->getRouting()->getPort(1));
  EXPECT_EQ(definition->cellText(2, 1), expected[size_t(bridge_->getRouting()->getPort(1))]);
  clickCell(0, 1);
  EXPECT_EQ(seam_.popups, 1) << "other columns show no pop-up";
}

TEST_F(SetupDialog, AnInactiveChannelRestartsTheDeviceAnActiveOneNot) {
  startAudio();
  openDialog();
  SondrelRouting* routing = bridge_->getRouting();
  // Throws away the switch calls made by the start, so the counts below cover the clicks alone.
  switchCalls();
  // By default the outputs use the first driver pair, which leaves channel 4 without buffers until
  // something is routed there.
  ASSERT_FALSE(device_->isOutputActive(4));
  seam_.pick = 4;
  clickCell(2, 0);
  EXPECT_EQ(routing->getPort(0), 4);
  EXPECT_TRUE(device_->isOutputActive(4));
  EXPECT_TRUE(device_->isOutputActive(5)) << "the pair";
  EXPECT_TRUE(device_->isStarted());
  // One call switches the plug-in off and one switches it on again.
  EXPECT_EQ(switchCalls(), 2) << "stopped and started again";
  // Two pairs: channels 0 and 1, which other outputs still use, and the new 4 and 5.
  EXPECT_EQ(driver_.now().buffersCreated, 4);
  EXPECT_EQ(setup().getRoutingDef()->cellText(2, 0), std::string("05: Out4"));

  ASSERT_EQ(routing->getPort(1), 0);
  // Channel 1 already has a buffer as half of the first pair, so moving output 1 there changes the
  // routing table and nothing in the device.
  seam_.pick = 1;
  clickCell(2, 1);
  EXPECT_EQ(routing->getPort(1), 1);
  EXPECT_EQ(switchCalls(), 0) << "an active channel needs no restart";
  EXPECT_TRUE(device_->isStarted());
}

TEST_F(SetupDialog, AFailingDriverIsToldAndTheOldOneComesBack) {
  startAudio();
  openDialog();
  const int32_t good = device_->findDriver(zepo_test_support::kDriverName);
  const int32_t bare = device_->findDriver("Zepo Bare");
  ASSERT_GE(bare, 0);
  // The other entry's start fails; the driver works again once the failure was told.
  ZepoTestSetup failing = zepo_test_support::setup(kDriverOutputs, 0);
  failing.initSucceeds = 0;
  driver_.configure(&failing);
  // Both driver entries share the one test driver, so its failure would also stop the return to
  // the old entry. The alert comes between the two attempts, and that is where the driver is made
  // to work again.
  seam_.onAlert = [this] {
    const ZepoTestSetup working = zepo_test_support::setup(kDriverOutputs, 0);
    driver_.configure(&working);
  };
  // The change is carried out within this call, alert and return to the old driver included, so
  // the checks follow without any turn of the loop.
  value("zepoDevice")->setValueUpdating(bare, true);
  EXPECT_EQ(seam_.alerts, Texts{"Failed to open ZEPO Device \"Zepo Bare\"!"});
  EXPECT_EQ(device_->getCurrentDriverIndex(), good);
  // The menu's value has to go back as well, or it would name a driver that is not the one
  // playing.
  EXPECT_EQ(value("zepoDevice")->getValue(), good);
  EXPECT_TRUE(device_->isStarted());
  EXPECT_EQ(setup().getRoutingDef()->getColumnNameCount(), kDriverOutputs);
}

TEST_F(SetupDialog, TempoIsLimitedAndClosingStoresTempoAndSignature) {
  startAudio();
  openDialog();
  // 300 is cut to the upper limit of 240, and 5 below is raised to the lower limit of 20. The
  // value, the static tempo and the plug-in's transport must agree.
  value("tempo")->setValueUpdating(300, true);
  EXPECT_EQ(value("tempo")->getValue(), 240);
  EXPECT_EQ(SondrelSetup::getTempo(), 240);
  EXPECT_EQ(KzoPluginManager::timeInfo().tempoBpm, 240.0) << "the plug-in's transport";
  value("tempo")->setValueUpdating(5, true);
  EXPECT_EQ(SondrelSetup::getTempo(), 20);
  // The value is not the denominator itself: 1 stands for 2. The settings checked at the end hold
  // the denominator.
  value("sigDenominator")->setValueUpdating(1, true);
  EXPECT_EQ(SondrelSetup::getDenominator(), 2);

  ASSERT_TRUE(onDesktop());
  clickControl("close");
  // The click may not close the dialog in the same turn, so the loop runs until the desktop no
  // longer lists it.
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(); }))
      << "\"close\" closes the dialog";
  closeDialog();
  // Asks without creating the group, so null here means that closing stored nothing.
  FDefaults* stored = FDefaultPool::global().getGroup(SondrelSetup::kSettingsGroup, 0, false);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getIntValue("Tempo"), 20);
  EXPECT_EQ(stored->getIntValue("SigNumerator"), 4) << "stored though unchanged";
  EXPECT_EQ(stored->getIntValue("SigDenominator"), 2);
}

TEST_F(SetupDialog, TheStoredTransportIsWhatAnyChangeSendsToThePlugIn) {
  FDefaults* stored = FDefaultPool::global().getGroup(SondrelSetup::kSettingsGroup, 0, true);
  ASSERT_NE(stored, nullptr);
  // Differs from the 120 and 4/4 that SetUp put in place, so these numbers can reach the plug-in
  // from the settings alone.
  stored->setInt("Tempo", 90);
  stored->setInt("SigNumerator", 7);
  stored->setInt("SigDenominator", 8);
  startAudio();
  openDialog();
  EXPECT_EQ(SondrelSetup::getTempo(), 90);
  value("midiReset")->setValueUpdating(0, true);  // a release: no reset, but an update
  EXPECT_EQ(KzoPluginManager::timeInfo().tempoBpm, 90.0);
  EXPECT_EQ(KzoPluginManager::timeInfo().meterNumerator, 7);
  EXPECT_EQ(KzoPluginManager::timeInfo().meterDenominator, 8);
}

TEST_F(SetupDialog, MidiInputConnectsTheChosenPort) {
  useMidiInput();
  openDialog();
  UValue* input = value("midiInput");
  ASSERT_TRUE(input->isKindOf("PPortValue"));
  EXPECT_TRUE(input->isEnabled());
  PMidiInput* port = midi_->getInputPort();
  // The value is the port's number in the registry, and setting it makes the connection within the
  // call; kNotConnected below breaks it the same way.
  input->setValueUpdating(source_->port->getNumber(), true);
  ASSERT_EQ(port->countConnections(), 1);
  EXPECT_EQ(port->getConnection(0), source_->port);
  input->setValueUpdating(PPortValue::kNotConnected, true);
  EXPECT_EQ(port->countConnections(), 0);
}

TEST_F(SetupDialog, ResetMidiReachesThePlugin) {
  // Has to precede startAudio(), which hands the input to the bridge; otherwise the reset rows
  // would never be drained into the plug-in.
  useMidiInput();
  startAudio();
  dll_->configure("logEvents", 1);
  openDialog();
  ASSERT_TRUE(value("midiReset")->isEnabled());
  dll_->takeLog();
  clickControl("midiReset");
  // The count is read before the block is run, so the wait cannot be satisfied by an earlier
  // block. Once it has risen by one, the block is through and the log can be read.
  const int32_t before = driver_.now().outputReadyCalls;
  driver_.runSwitches(1);
  ASSERT_TRUE(driver_.waitOutputReady(before + 1));
  const Texts lines = dll_->takeLines("ev ");
  int allNotesOff = 0;
  for (const std::string& line : lines)
    if (line.find(" 123 0") != std::string::npos) ++allNotesOff;
  EXPECT_EQ(allNotesOff, 16) << "all notes off on every channel";
}

}  // namespace sondrel_setup_tests

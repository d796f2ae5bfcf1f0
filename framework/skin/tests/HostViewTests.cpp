/*
 * Drives a framework host view from the outside and checks, through the component's record, what
 * reaches the hosted view behind it. The fixture makes the two objects separately, and they are
 * linked only when a test calls setPlugView. For drawing, a test loads steps through the probe and
 * calls draw on the host; the steps then run inside the component, and the test reads their
 * results and the canvas pixels. Both sides are reference counted, so a test that puts the host
 * into a window takes it out again before that window is released, and the fixture ends by
 * checking that nobody still holds the component.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/Message.h"
#include "framework/skin/HostViews.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/HostViewProbe.h"
#include "framework/skin/tests/ViewDibRig.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace host_view_tests {

using namespace window_test_support;
using skin_test_support::ViewDibRig;

using ComponentEntry = FUnknown* (*)();

// The component library beside the test program, loaded once for the run.
ComponentEntry componentEntry() {
  // The lambda runs on the first call only, and its result is kept even when it is null, so a
  // failed load is not tried again. The library is never unloaded, which keeps the code of its
  // objects in place for the whole run.
  static ComponentEntry entry = [] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    // Adding 1 keeps the trailing separator. If the path had none, find_last_of gives npos, the
    // sum wraps to 0 and the folder is empty.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    HMODULE library = LoadLibraryA((folder + "fw_skin_hostview_component.dll").c_str());
    return library ? reinterpret_cast<ComponentEntry>(reinterpret_cast<void*>(
                         GetProcAddress(library, "hostViewComponentObject")))
                   : nullptr;
  }();
  return entry;
}

// The id must be the one that belongs to Interface, because the cast from void* checks nothing. A
// pointer that comes back carries a reference the caller has to release.
template <class Interface>
Interface* ask(FUnknown* object, const FUID& id) {
  void* found = nullptr;
  if (!object || object->queryInterface(id, &found) != kResultOk) return nullptr;
  return static_cast<Interface*>(found);
}

// The framework object behind an interface (borrowed).
CmObject* frameworkObject(FUnknown* object) {
  // A default FUID makes a framework object answer with its CmObject pointer, so the void* has to
  // be cast to exactly that type. Callers do not release the result.
  void* found = nullptr;
  if (!object || object->queryInterface(FUID(), &found) != kResultOk) return nullptr;
  return static_cast<CmObject*>(found);
}

// Both rectangle types become plain vectors, so they can be compared with one list and a failure
// prints the four numbers.
std::vector<int> ltrb(const URect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::vector<int> ltrb(const FPlugRect& r) { return {r.left, r.top, r.right, r.bottom}; }

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// A host view made by class id as a component makes it, and the component's hosted view with
// its probe. Both are released at the end.
class HostViewTest : public ::testing::Test {
 protected:
  // Registration has to come before createHostObject, which finds the class by its id. Each ASSERT
  // leaves SetUp at once, so later members may still be null when TearDown runs.
  void SetUp() override {
    registerFrameworkSkin();
    runDeferredRegistrations();
    ASSERT_NE(componentEntry(), nullptr) << "fw_skin_hostview_component.dll beside the program";
    FUnknown* made = createHostObject(FHostFrame::kIid);
    ASSERT_NE(made, nullptr);
    frame = static_cast<FHostFrame*>(made);
    // The interface pointer is not cast to UHostView directly; going through the CmObject gives
    // the object behind it first.
    host = static_cast<UHostView*>(frameworkObject(made));
    ASSERT_NE(host, nullptr);
    component = componentEntry()();
    probe = ask<FHostViewProbe>(component, FHostViewProbe::kIid);
    ASSERT_NE(probe, nullptr);
    probe->releaseThunk();  // lives as long as the component
    // Valid because the component's exported function converted the object through FHostedView
    // before returning it.
    hosted = static_cast<FHostedView*>(component);
  }
  // The frame goes first: its end makes the host drop its reference to the hosted view. Only then
  // can the component's last release return 0, and any reference a test forgot shows up here as a
  // failure.
  void TearDown() override {
    if (frame) frame->releaseThunk();
    if (component) {
      EXPECT_EQ(component->releaseThunk(), 0u);
    }
  }
  HostViewRecord& record() { return *probe->record(); }

  FHostFrame* frame = nullptr;
  UHostView* host = nullptr;
  FUnknown* component = nullptr;
  FHostedView* hosted = nullptr;
  FHostViewProbe* probe = nullptr;
};

TEST_F(HostViewTest, BothClassesAreMadeByClassIdWithTheirInterfaces) {
  EXPECT_STREQ(host->getClassName(), "UHostView");
  EXPECT_NE(host->getFlags() & UView::kRightClicks, 0u);
  EXPECT_EQ(host->getPlugView(), nullptr);
  // All three interfaces must lead back to the same object, not to helper objects of their own.
  // Each successful ask adds a reference, hence the release in the loop.
  for (const FUID& id : {FHostCoordinates::kIid, FHostScheme::kIid, FHostFrame::kIid}) {
    FUnknown* face = ask<FUnknown>(frame, id);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(frameworkObject(face), host);
    face->releaseThunk();
  }
  EXPECT_EQ(ask<FUnknown>(frame, FHostDrawing::kIid), nullptr);

  FUnknown* polygon = createHostObject(FHostPolygon::kIid);
  ASSERT_NE(polygon, nullptr);
  CmObject* object = frameworkObject(polygon);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->getClassName(), "UHostPolygon");
  auto* points = static_cast<FHostPolygon*>(polygon);
  const FHostPoint a{1, 2}, b{3, 4};
  EXPECT_EQ(points->addPoint(&a), kResultOk);
  EXPECT_EQ(points->addPoint(&b), kResultOk);
  // Two points of x and y each make 2 * 2 = 4 entries.
  EXPECT_EQ(static_cast<UHostPolygon*>(object)->getPolygon().getCount(), 4);  // coordinates
  EXPECT_EQ(points->clear(), kResultOk);
  EXPECT_EQ(static_cast<UHostPolygon*>(object)->getPolygon().getCount(), 0);
  EXPECT_EQ(polygon->releaseThunk(), 0u);
}

TEST_F(HostViewTest, ClipsTextWidthsAndBitmapsGoThroughThePort) {
  const FPlugRect size{0, 0, 24, 24};
  probe->setSize(&size);
  frame->setPlugView(hosted);
  host->addRef();  // the window's own; the frame's stays the fixture's
  ViewDibRig rig(host);  // taken out of the window before the window ends
  HostViewStep steps[5];
  // The first step limits drawing to x below 10, then a red fill covers the full 24 x 24 area. The
  // pixel at x 5 therefore turns red, while x 15 keeps the white background.
  steps[0].op = HostViewStep::kClip;
  steps[0].rect = FPlugRect{0, 0, 10, 24};
  steps[1].op = HostViewStep::kBrush;
  steps[1].colour = kRed;
  steps[2].op = HostViewStep::kRect;
  steps[2].rect = FPlugRect{0, 0, 24, 24};
  steps[2].mode = 1;
  steps[3].op = HostViewStep::kTextWidth;
  steps[4].op = HostViewStep::kBitmap;
  probe->setSteps(steps, 5, static_cast<FHostFrame*>(host));  // no bitmap: ignored
  rig.canvas.clear();
  host->draw(URect(0, 0, 24, 24));
  EXPECT_EQ(record().results[0], kResultOk);
  EXPECT_EQ(ltrb(record().clip), (std::vector<int>{0, 0, 10, 24}));
  EXPECT_EQ(rig.canvas.at(5, 12), kRed);
  EXPECT_EQ(rig.canvas.at(15, 12), kWhite) << "outside the clip";
  EXPECT_GT(record().textWidth, 0);
  // The width comes back twice, as the call's result and through the pointer, so this step's
  // result is not a plain success code.
  EXPECT_EQ(record().results[3], record().textWidth);
  EXPECT_EQ(record().results[4], kResultFalse);

  // A framework bitmap is drawn.
  UBitmap* picture = UBitmap::createDibSection(4, 4);
  // 4 x 4 pixels are 16 entries.
  std::fill(picture->bits(), picture->bits() + 16, kBlue);
  HostViewStep bitmap[1];
  bitmap[0].op = HostViewStep::kBitmap;
  // Only left and top count for a bitmap. The picture covers 16 to 19 in both directions, so (17,
  // 17) is inside and (12, 12) is not.
  bitmap[0].rect = FPlugRect{16, 16, 0, 0};
  probe->setSteps(bitmap, 1, picture);
  rig.canvas.clear();
  host->draw(URect(0, 0, 24, 24));
  EXPECT_EQ(record().results[0], kResultOk);
  EXPECT_EQ(rig.canvas.at(17, 17), kBlue);
  EXPECT_EQ(rig.canvas.at(12, 12), kWhite);
  picture->release();
  rig.window->removeSubView(host);
}

TEST_F(HostViewTest, SettingTheSameViewTwiceHoldsOneReferenceAndIdlesOnlyWhileHeld) {
  FakeSystem system;
  std::unique_ptr<UController> controller = makeController();
  controller->setSystem(&system);
  EXPECT_EQ(probe->references(), 1);
  EXPECT_EQ(frame->setPlugView(hosted), kResultOk);
  // Setting the view already held must not add a second reference: the count is the fixture's 1
  // plus the host's 1.
  EXPECT_EQ(frame->setPlugView(hosted), kResultOk);
  EXPECT_EQ(probe->references(), 2);
  EXPECT_EQ(host->getPlugView(), hosted);
  controller->idleTick();
  EXPECT_EQ(record().idles, 1);
  EXPECT_EQ(frame->setPlugView(nullptr), kResultOk);
  EXPECT_EQ(probe->references(), 1);
  controller->idleTick();
  EXPECT_EQ(record().idles, 1) << "no idle calls without a view";
  // The host view's end releases the view it holds.
  frame->setPlugView(hosted);
  EXPECT_EQ(probe->references(), 2);
  // This is the last reference to the host, so the host ends here. The pointer is cleared so that
  // TearDown does not release it again.
  frame->releaseThunk();
  frame = nullptr;
  EXPECT_EQ(probe->references(), 1);
  controller->setSystem(nullptr);
}

TEST_F(HostViewTest, AViewReportingItsSizeSizesTheHostView) {
  const FPlugRect size{0, 0, 200, 100};
  probe->setSize(&size);
  frame->setPlugView(hosted);
  // No setFrameRect call was made; the rectangle comes from getSize, asked while the view was
  // being set.
  EXPECT_EQ(ltrb(host->getFrameRect()), (std::vector<int>{0, 0, 200, 100}));
  EXPECT_EQ(host->getWidth(), 200);
  EXPECT_EQ(host->getHeight(), 100);

  // Without the size and focus interface nothing is asked.
  FUnknown* other = componentEntry()();
  auto* otherProbe = ask<FHostViewProbe>(other, FHostViewProbe::kIid);
  otherProbe->releaseThunk();
  // This must happen before setPlugView, since the host looks for the extended interface while it
  // takes the view.
  otherProbe->setAnswers(false, kResultOk, kResultOk);
  const FPlugRect small{0, 0, 30, 30};
  otherProbe->setSize(&small);
  frame->setPlugView(static_cast<FHostedView*>(other));
  // The second view would report 30 x 30, so a width still at 200 shows its size was not read.
  EXPECT_EQ(host->getWidth(), 200);
  // The host has to let go of the second view first, or the release below would return 1.
  frame->setPlugView(nullptr);
  EXPECT_EQ(other->releaseThunk(), 0u);
}

TEST_F(HostViewTest, EveryEventIsForwardedWithTheKeyWordsBytes) {
  UWindow* window = new UWindow(URect(0, 0, 300, 200), nullptr);
  frame->setPlugView(hosted);
  host->setFrameRect(URect(10, 20, 110, 70), false);
  // A count of exactly one also shows that setting the plug view sent no size change of its own.
  // The rectangle arrives in the parent's coordinates, not moved to (0, 0).
  EXPECT_EQ(record().sizeChanges, 1);
  EXPECT_EQ(ltrb(record().lastFrame), (std::vector<int>{10, 20, 110, 70}));

  const UKeyCode key('q', 33, UKeyCode::kShift | UKeyCode::kCtrl);
  EXPECT_TRUE(host->onKeyDown(key));
  EXPECT_EQ(record().keyDowns, 1);
  EXPECT_EQ(record().lastCharacter, 'q');
  EXPECT_EQ(record().lastKeyCode, 33);
  EXPECT_EQ(record().lastModifiers, UKeyCode::kShift | UKeyCode::kCtrl);
  EXPECT_TRUE(host->onKeyUp(UKeyCode('w', 40, UKeyCode::kAlt)));
  EXPECT_EQ(record().keyUps, 1);
  EXPECT_EQ(record().lastCharacter, 'w');
  EXPECT_EQ(record().lastKeyCode, 40);
  EXPECT_EQ(record().lastModifiers, UKeyCode::kAlt);

  host->focusGained();
  host->focusLost();
  // The second loss in a row is forwarded too; the host does not filter repeated focus calls.
  host->focusLost();
  EXPECT_EQ(record().focusGained, 1);
  EXPECT_EQ(record().focusLost, 2);
  host->onIdle(5);
  EXPECT_EQ(record().idles, 1);

  FMessage wheel("Wheel");
  // The message holds a double and the view receives a float; 2.5 is exact in both.
  wheel.setDouble("Distance", 2.5);
  EXPECT_EQ(host->notify(wheel), 1);
  EXPECT_EQ(record().wheels, 1);
  EXPECT_FLOAT_EQ(record().lastWheel, 2.5f);
  FMessage other("Other");
  EXPECT_EQ(host->notify(other), 0);
  EXPECT_EQ(record().wheels, 1);

  EXPECT_TRUE(host->onMouseDown(UPoint(5, 6)));
  EXPECT_EQ(record().mouseDowns, 1);
  // The host's frame starts at (10, 20), yet the view gets 5 and 6 as given, with no offset added
  // or taken away.
  EXPECT_EQ(record().lastX, 5);
  EXPECT_EQ(record().lastY, 6);

  window->addSubView(CmRef<UView>::retain(host));  // the window holds a reference of its own
  // Called by hand because this window is not open. The single count below shows that addSubView
  // alone did not report an attachment.
  host->attachedToWindow(window);
  EXPECT_EQ(record().attached, 1);
  // The record starts with a parent of 1, so null here proves that the call wrote it.
  EXPECT_EQ(record().parent, nullptr) << "a window without a native window gives 0";
  host->detachedFromWindow(window);
  EXPECT_EQ(record().removed, 1);

  // Answers other than 0 leave the events unhandled.
  probe->setAnswers(true, kResultFalse, kResultFalse);
  EXPECT_FALSE(host->onKeyDown(key));
  EXPECT_FALSE(host->onKeyUp(key));
  // A refused wheel message gives 0, the same answer as a message the host does not know.
  EXPECT_EQ(host->notify(wheel), 0);
  EXPECT_FALSE(host->onMouseDown(UPoint(1, 1)));

  // Without the size and focus interface: key-ups and focus are not offered.
  probe->setAnswers(false, kResultOk, kResultOk);
  EXPECT_FALSE(host->onKeyUp(key));
  host->focusGained();
  // Two key-ups were recorded before the interface was hidden, the accepted one and the refused
  // one, and this one adds none. Key-downs still arrive because they need only the basic view
  // interface, so their count goes on to 3.
  EXPECT_EQ(record().keyUps, 2);
  EXPECT_EQ(record().focusGained, 1);
  EXPECT_TRUE(host->onKeyDown(key));
  EXPECT_EQ(record().keyDowns, 3);

  window->removeSubView(host);
  window->release();
}

TEST_F(HostViewTest, DrawRectAndEllipseModesFillFrameBothOrNothing) {
  const FPlugRect size{0, 0, 24, 24};
  probe->setSize(&size);
  frame->setPlugView(hosted);
  host->addRef();  // the window's own; the frame's stays the fixture's
  ViewDibRig rig(host);  // taken out of the window before the window ends
  struct Case {
    int32_t op;
    int32_t mode;
    FResult result;
    uint32_t edge;    // pixel (4, 12): on the left edge of both shapes
    uint32_t centre;  // pixel (10, 12)
  };
  // In these rows mode 0 frames, 1 fills and 2 does both. Of the refused modes, 5 gives 3 and -1
  // gives -3, and neither may touch the canvas.
  const Case cases[] = {
      {HostViewStep::kRect, 0, kResultOk, kBlue, kWhite},
      {HostViewStep::kRect, 1, kResultOk, kRed, kRed},
      {HostViewStep::kRect, 2, kResultOk, kBlue, kRed},  // the frame comes after the fill
      {HostViewStep::kRect, 5, 3, kWhite, kWhite},
      {HostViewStep::kRect, -1, -3, kWhite, kWhite},
      {HostViewStep::kEllipse, 2, kResultOk, kBlue, kRed},
      {HostViewStep::kEllipse, 5, 3, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " mode " + std::to_string(c.mode));
    HostViewStep steps[3];
    steps[0].op = HostViewStep::kBrush;
    steps[0].colour = kRed;
    steps[1].op = HostViewStep::kPen;
    steps[1].colour = kBlue;
    steps[2].op = c.op;
    // Pixel (4, 12) lies on the left side, where the pen draws, and (10, 12) lies well inside,
    // where only the brush reaches. That is how the two colours tell the modes apart.
    steps[2].rect = FPlugRect{4, 4, 17, 21};
    steps[2].mode = c.mode;
    probe->setSteps(steps, 3, nullptr);
    rig.canvas.clear();
    host->draw(URect(0, 0, 24, 24));
    EXPECT_EQ(record().results[2], c.result);
    EXPECT_EQ(rig.canvas.at(4, 12), c.edge);
    EXPECT_EQ(rig.canvas.at(10, 12), c.centre);
    // Two white pixels alone would not rule out a stray mark elsewhere, so a refused mode is
    // checked over the whole canvas.
    if (c.result != kResultOk) {
      EXPECT_TRUE(rig.canvas.marked().empty());
    }
  }
  EXPECT_EQ(ltrb(record().lastUpdate), (std::vector<int>{0, 0, 24, 24}));
  rig.window->removeSubView(host);
}

TEST_F(HostViewTest, PolygonsAndLinesDrawOnlyFromTheirOwnClass) {
  const FPlugRect size{0, 0, 24, 24};
  probe->setSize(&size);
  frame->setPlugView(hosted);
  host->addRef();  // the window's own; the frame's stays the fixture's
  ViewDibRig rig(host);  // taken out of the window before the window ends
  FUnknown* polygon = createHostObject(FHostPolygon::kIid);
  ASSERT_NE(polygon, nullptr);
  // The four corners span 2 to 20 in both directions, so (10, 10) is well inside the filled
  // square.
  for (const FHostPoint& p : {FHostPoint{2, 2}, FHostPoint{20, 2}, FHostPoint{20, 20}, FHostPoint{2, 20}})
    static_cast<FHostPolygon*>(polygon)->addPoint(&p);
  HostViewStep steps[2];
  steps[0].op = HostViewStep::kBrush;
  steps[0].colour = kRed;
  steps[1].op = HostViewStep::kPolygon;
  steps[1].mode = 1;
  probe->setSteps(steps, 2, polygon);
  rig.canvas.clear();
  host->draw(URect(0, 0, 24, 24));
  EXPECT_EQ(record().results[1], kResultOk);
  EXPECT_EQ(rig.canvas.at(10, 10), kRed);

  // Another framework object in the polygon's place draws nothing.
  probe->setSteps(steps, 2, static_cast<FHostFrame*>(host));
  rig.canvas.clear();
  host->draw(URect(0, 0, 24, 24));
  // The brush step before it still runs, but it marks nothing by itself, so the canvas stays
  // empty.
  EXPECT_EQ(record().results[1], kResultFalse);
  EXPECT_TRUE(rig.canvas.marked().empty());

  HostViewStep line[2];
  line[0].op = HostViewStep::kPen;
  line[0].colour = kBlue;
  line[1].op = HostViewStep::kLine;
  // A level line at y 5 with a pen one unit wide: row 5 is blue and row 6 stays white.
  line[1].rect = FPlugRect{0, 5, 20, 5};
  probe->setSteps(line, 2, nullptr);
  rig.canvas.clear();
  host->draw(URect(0, 0, 24, 24));
  EXPECT_EQ(rig.canvas.at(10, 5), kBlue);
  EXPECT_EQ(rig.canvas.at(10, 6), kWhite);
  // By now setSteps has replaced the lent pointer, so no later draw can reach the polygon, and 0
  // shows that drawing it left no reference behind.
  EXPECT_EQ(polygon->releaseThunk(), 0u);
  rig.window->removeSubView(host);
}

TEST_F(HostViewTest, TheSchemeAnswersColoursMetricsAndFontsByName) {
  UScheme* scheme = new UScheme();
  // The names map to numbered slots: tabwidth reads 13, margin 0 and tabheight 12. The first two
  // get values of their own, so a lookup in the wrong slot would show.
  scheme->setMetric(13, 77);
  scheme->setMetric(0, 5);
  scheme->setNamedColor("accent", UColor::UColorFromRGB(0x123456));
  UScheme::setCurrent(scheme);
  FHostScheme* names = nullptr;
  EXPECT_EQ(frame->getSchemeInterface(&names), kResultOk);
  ASSERT_NE(names, nullptr);
  FHostScheme* asked = ask<FHostScheme>(frame, FHostScheme::kIid);
  // Both ways must give the same pointer. Only the one from ask is released here; the one from
  // getSchemeInterface is used on without a release.
  EXPECT_EQ(asked, names);
  asked->releaseThunk();

  struct MetricCase {
    const char* name;
    FResult result;
    int32_t value;
  };
  const MetricCase metrics[] = {
      {"tabwidth", kResultOk, 77}, {"margin", kResultOk, 5}, {"tabheight", kResultOk, scheme->getMetric(12)},
      {"TabWidth", kResultFalse, -1}, {"", kResultFalse, -1}, {nullptr, kResultFalse, -1}};
  for (const MetricCase& c : metrics) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // Starting at -1 shows that a failed lookup leaves the caller's value alone. Names are matched
    // with their case, and empty and null names fail without a crash.
    int32_t value = -1;
    EXPECT_EQ(names->getMetric(c.name, &value), c.result);
    EXPECT_EQ(value, c.value);
  }

  FUnknown* font = nullptr;
  EXPECT_EQ(names->getFont("songpos", &font), kResultOk);
  EXPECT_EQ(frameworkObject(font), &scheme->getFont(12));
  EXPECT_EQ(names->getFont("message", &font), kResultOk);
  EXPECT_EQ(frameworkObject(font), &scheme->getFont(0));
  // A recognisable non-null value shows that a failed font lookup writes null, unlike getMetric,
  // which leaves its output as it was.
  font = reinterpret_cast<FUnknown*>(uintptr_t(1));
  EXPECT_EQ(names->getFont("songposition", &font), kResultFalse);
  EXPECT_EQ(font, nullptr);

  uint32_t colour = 0;
  EXPECT_EQ(names->getColor("accent", &colour), kResultOk);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_EQ(names->getColor("missing", &colour), kResultFalse);
  // The global pointer is cleared before the test gives up its reference, so later tests do not
  // find this scheme as the current one.
  UScheme::setCurrent(nullptr);
  scheme->release();
}

TEST_F(HostViewTest, CoordinatesAndMouseReadTheView) {
  UWindow* window = new UWindow(URect(0, 0, 300, 200), nullptr);
  host->setFrameRect(URect(30, 40, 80, 90), false);
  window->addSubView(CmRef<UView>::retain(host));
  auto* coordinates = ask<FHostCoordinates>(frame, FHostCoordinates::kIid);
  ASSERT_NE(coordinates, nullptr);
  FHostPoint point{1, 2};
  EXPECT_EQ(coordinates->localToWindow(&point), kResultOk);
  UPoint expected(1, 2);
  // The expected point comes from the base class's own conversion, named explicitly, so the
  // interface is held to the same result as the framework instead of to fixed numbers.
  host->UView::localToWindow(expected);
  EXPECT_EQ(point.x, expected.x);
  EXPECT_EQ(point.y, expected.y);
  EXPECT_EQ(coordinates->localToWindow(nullptr), int32_t(0x80070057u));
  coordinates->releaseThunk();
  // Starts at -1 so that the 0 below must have been written by the call.
  int16_t buttons = -1;
  EXPECT_EQ(frame->getMouseButtons(&buttons), 0);
  EXPECT_EQ(buttons, 0) << "no controller: no buttons";
  window->removeSubView(host);
  window->release();
}

TEST_F(HostViewTest, InAnOpenPanelTheViewGetsItsNativeWindowAndPaintsOnUpdate) {
  FakeSystem system;
  std::unique_ptr<UController> controller = makeController();
  controller->setSystem(&system);
  const FPlugRect size{0, 0, 120, 80};
  // The size is set before the view is handed over, because the host asks for it during
  // setPlugView.
  probe->setSize(&size);
  frame->setPlugView(hosted);
  host->setFrameRect(URect(10, 10, 130, 90), false);
  auto* panel = new UPanel(URect(140, 140, 440, 340), UWindow::kCaption, "host view");
  panel->addSubView(CmRef<UView>::retain(host));
  ASSERT_TRUE(panel->open());
  // At least one, not exactly one: the test does not depend on how often opening a panel reports
  // the attachment.
  EXPECT_GE(record().attached, 1);
  EXPECT_EQ(record().parent, static_cast<void*>(panel->getNativeWindow()));
  // Opening may already have painted, so the count is taken now and only the increase caused by
  // update is checked.
  const int32_t draws = record().draws;
  const FPlugRect part{2, 3, 20, 30};
  EXPECT_EQ(frame->update(&part), kResultOk);
  EXPECT_GT(record().draws, draws) << "an update paints at once";
  // A null rectangle is accepted; the test checks only the answer, not a repaint.
  EXPECT_EQ(frame->invalidate(nullptr), kResultOk);
  panel->close();
  EXPECT_GE(record().removed, 1);
  // The panel gives up the host before it ends, and the fixture's own reference to the host
  // remains for TearDown.
  panel->removeSubView(host);
  panel->release();
  controller->setSystem(nullptr);
}

}  // namespace host_view_tests

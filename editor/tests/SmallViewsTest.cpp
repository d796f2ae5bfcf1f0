// The about button, the tooltip switch, the web link and the view-group pictures, made by
// the page builder of the real editor.
#include "editor/FileDialogs.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/SmallViews.h"
#include "editor/tests/EditorTestKit.h"
#include "editor/toolkit/KgTooltip.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"

namespace smallviewstest {
using namespace edtest;

// Lives outside the fixture because the hook captures nothing and could not reach a member. SetUp
// empties it for each test.
std::vector<std::string> opened;

// Tests add their descriptors to the root or to its view group first and call open() afterwards,
// since the views they look up are built from those descriptors.
class SmallViewsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    opened.clear();
    // Records the target instead of launching it, so no browser starts during a test run.
    previousHook = setShellOpenHook([](const char* target) { opened.push_back(target); });
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    group = new GraphicalBackground;
    group->setName("page-a.bmp");
    root->addViewGroup(group);
  }
  void TearDown() override {
    ShellTest::TearDown();
    setShellOpenHook(previousHook);
  }
  // The box is 20 by 10. Placed at (10, 10) it ends at (30, 20), so (15, 15) is inside and (100,
  // 100) outside.
  template <class D>
  D* place(D* d, int x, int y, const char* bitmap) {
    d->setPage(0);
    d->setX(x);
    d->setY(y);
    d->setWidth(20);
    d->setHeight(10);
    d->setBitmapName(bitmap);
    return d;
  }
  void open() { openEditor(root); }
  // Marks the whole frame as changed and has UpdateWindow paint at once instead of waiting for the
  // message queue. The pixels come from the back buffer, so windows lying over the editor do not
  // matter.
  Pixels paint() {
    editor->frame()->invalidate();
    UpdateWindow(editor->frame()->window());
    pumpMessages();
    return readPixels(editor->frame()->backBuffer());
  }
  // Links are numbered in the order of the addWebsite calls; at() throws for an index that has no
  // view.
  WebsiteJumper* link(size_t i) {
    return static_cast<WebSiteJumperView*>(rootView().builder()->viewsOf(PageBuilder::kWebsites).at(i))->control();
  }

  ShellOpenHook previousHook = nullptr;
  CompoundModule* root;
  GraphicalBackground* group;
};

TEST(WebAddress, OnlyHttpAndHttpsAddressesPass) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.org/", true},     {"HTTPS://example.org/a?b=1", true}, {"https://", false},
      {"ftp://example.org/", false},     {"C:\\RX3\\Manual.pdf", false},     {"file:///C:/x.exe", false},
      {"calc.exe", false},               {"http://a b", false},              {"http://a\"b", false},
      {"", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(isWebAddress(text), ok) << text;
}

TEST_F(SmallViewsTest, AWebLinkOpensOnlyWebAddressesAndNeverOutsideNormalMode) {
  for (const char* address : {"https://example.org/rhyvex", "C:/RX3/Manual.pdf"}) {
    // The first letter tells the two addresses apart: the web address goes to x 10 and the file
    // path to x 50.
    auto* d = place(new GraphicalWebsite, address[0] == 'h' ? 10 : 50, 10, "meter-002.bmp");
    d->setLink(address);
    root->addWebsite(d);
  }
  open();
  WebsiteJumper* web = link(0);
  EXPECT_EQ(web->mouseDown(ViewPoint(15, 15), kgmouse::right), kMouseNotHandled);
  web->mouseDown(ViewPoint(15, 15), kgmouse::left);
  EXPECT_FLOAT_EQ(web->value(), 1.0f);
  EXPECT_TRUE(opened.empty());  // the release opens
  web->mouseUp(ViewPoint(15, 15), kgmouse::left);
  EXPECT_FLOAT_EQ(web->value(), 0.0f);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/rhyvex"});

  // A full click on the link to the local file; the count stays at 1 from the first link.
  link(1)->mouseDown(ViewPoint(55, 15), kgmouse::left);
  link(1)->mouseUp(ViewPoint(55, 15), kgmouse::left);
  EXPECT_EQ(opened.size(), 1u);

  // Outside normal mode the same click that worked before must open nothing, and the link draws an
  // outline instead.
  rootView().setNormalMode(false);
  EXPECT_TRUE(web->outline());
  web->mouseDown(ViewPoint(15, 15), kgmouse::left);
  web->mouseUp(ViewPoint(15, 15), kgmouse::left);
  EXPECT_EQ(opened.size(), 1u);
  Pixels p = paint();
  EXPECT_EQ(p.at(10, 10), 0xFFFFFFu);  // white outline
  // The flag changes the colour of the outline, read at the same corner pixel.
  web->setFlag(true);
  EXPECT_EQ(paint().at(10, 10), 0xFF0000u);
}

TEST_F(SmallViewsTest, TheTooltipSwitchRemovesAndRestoresTheSameObserverAndTheEditorStoresIt) {
  root->addTooltipEnabler(place(new GraphicalImage, 10, 10, "meter-002.bmp"));
  open();
  auto* view = static_cast<TooltipEnablerView*>(rootView().builder()->tooltipEnablers().at(0));
  TooltipEnabler* enabler = view->enabler();
  // Kept to compare pointers later: switching the tooltips on again must bring back this very
  // observer, not a new one.
  IMouseObserver* tooltips = editor->frame()->mouseObserver();
  ASSERT_NE(tooltips, nullptr);
  EXPECT_EQ(tooltips, editor->tooltips());
  EXPECT_TRUE(enabler->isOn());
  // The press alone flips the switch; no release is sent.
  EXPECT_EQ(enabler->mouseDown(ViewPoint(15, 15), kgmouse::left), kMouseHandled);
  EXPECT_FALSE(enabler->isOn());
  EXPECT_EQ(editor->frame()->mouseObserver(), nullptr);
  editor->saveSettings();
  // Starts as true, so a read that finds nothing fails the check below.
  bool stored = true;
  RegistrySettings(kRhyvexSettingsKey, false).readBool("Tooltip", stored);
  EXPECT_FALSE(stored);
  // Switched on again without saving, so the registry keeps the "off" written above.
  enabler->mouseDown(ViewPoint(15, 15), kgmouse::left);
  EXPECT_EQ(editor->frame()->mouseObserver(), tooltips);

  enabler->setState(false);
  editor->loadSettings();  // "Tooltip" still reads off
  EXPECT_FALSE(enabler->isOn());
  EXPECT_EQ(editor->frame()->mouseObserver(), nullptr);
}

TEST_F(SmallViewsTest, AnAboutButtonReleasedOutsideStillTogglesAndShowsTheSplash) {
  auto* about = place(new GraphicalAboutScreen, 10, 10, "page-b.bmp");
  about->setOffset(5, 5);
  root->addAboutScreen(about);
  open();
  VtlSplashScreen* screen = nullptr;
  KgMyViewContainer* page = rootView().pageAt(0);
  // The test holds no pointer to the button that the builder made, so it is picked out of the
  // page's children by type.
  for (int32_t i = 0; i < page->viewCount(); ++i)
    if (auto* s = dynamic_cast<VtlSplashScreen*>(page->viewAt(i))) screen = s;
  ASSERT_NE(screen, nullptr);
  screen->mouseDown(ViewPoint(15, 15), kgmouse::left);
  EXPECT_TRUE(screen->isPressed());
  // Leaving the button drops the pressed look, yet the release at the same outside point still
  // turns the value from 0 to 1 and makes the splash view modal.
  screen->mouseMoved(ViewPoint(100, 100), kgmouse::left);
  EXPECT_FALSE(screen->isPressed());
  screen->mouseUp(ViewPoint(100, 100), kgmouse::left);
  EXPECT_FLOAT_EQ(screen->value(), 1.0f);
  EXPECT_EQ(editor->frame()->modalView(), screen->splashView());
  // Closing the splash also sets the value back to 0, ready for the next click.
  screen->unSplash();
  EXPECT_EQ(editor->frame()->modalView(), nullptr);
  EXPECT_FLOAT_EQ(screen->value(), 0.0f);
}

// The descriptor gives a position but no size. The expected 40 by 8 comes from the bitmap.
TEST_F(SmallViewsTest, AViewGroupObjectBecomesAPictureOnItsPage) {
  auto picture = std::make_unique<GraphicalImage>();
  picture->setPage(0);
  picture->setX(30);
  picture->setY(20);
  picture->setBitmapName("image-005.bmp");
  group->addImage(std::move(picture));
  open();
  ASSERT_EQ(rootView().genericViews().size(), 1u);
  auto* view = static_cast<VtlView*>(rootView().genericViews()[0]);
  EXPECT_EQ(view->control()->size(), ViewRect(30, 20, 70, 28));
  Pixels p = paint();
  EXPECT_EQ(p.at(31, 21), 0x000AC8u);  // frame 0 of the strip
  // x 60 is 30 pixels into the picture. Finding frame 3 there shows that the whole strip is drawn,
  // not just its first frame.
  EXPECT_EQ(p.at(60, 21), 0xC81600u);  // frame 3
  EXPECT_EQ(p.at(75, 21), 0x785028u);  // the page beside it
}

}  // namespace smallviewstest

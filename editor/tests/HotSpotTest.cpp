// Hot spots, page jumps, stoppers and resetters on a six-page panel opened by the real
// editor, driven through their controls.
#include "editor/HotSpots.h"
#include "editor/ModalDialog.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/tests/EditorTestKit.h"
#include "engine/Platform.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/presets/StringParam.h"
#include "modules/OutputRouters.h"
#include "plugin/RegistrySettings.h"

namespace hotspottest {
using namespace edtest;

// Six pages; a module with "Show", "Hide", "Mode" (Off/On) and a text; an output router.
struct PagesRig {
  // Builds the graph with plain pointers. HotSpotTest::open passes the root to the plug-in, which
  // owns it from then on, so these pointers hold only until TearDown. Tests add their descriptors
  // before opening, since the editor's views are made from them.
  PagesRig() {
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    module = new ADspModule(5, "panel", 44100, root, false);
    show = new ADspParam(module, "Show", 0.0f, 1.0f, 0.0f, true, false);
    hide = new ADspParam(module, "Hide", 0.0f, 1.0f, 0.0f, true, false);
    mode = new EnumParam(module, "Mode", std::vector<std::string>{"Off", "On", "Auto"}, true);
    text = new StringParam(module, "Name", "Kick");
    // The casts give the list a single element type; its order is also the order of the module's
    // parameters.
    for (ADspParam* p : {show, hide, static_cast<ADspParam*>(mode), static_cast<ADspParam*>(text)})
      module->addParam(p);
    root->addModule(module);
    router = new MultiChannelOut(167, "Audio Out", 44100, root, 8);
    root->addModule(router);
    for (int i = 0; i < 6; ++i) {
      auto* group = new GraphicalBackground;
      // Even pages use page-a and odd ones page-b. The outline test reads a page-a colour on page
      // 0, so changing this order changes its expected pixel.
      group->setName(i % 2 ? "page-b.bmp" : "page-a.bmp");
      root->addViewGroup(group);
    }
  }
  // Makes a 20 by 10 descriptor and does not attach it; the caller must add it to the root. For
  // hot spots the tag is the target page and the flag marks a return spot. One placed at 10, 10
  // reaches to 30, 20.
  template <class D = GraphicalHotSpot>
  D* descriptor(int page, int x, int y, int tag = 0, bool flag = false, const char* bitmap = "meter-002.bmp") {
    auto* d = new D;
    d->setPage(page);
    d->setX(x);
    d->setY(y);
    d->setWidth(20);
    d->setHeight(10);
    d->setTag(tag);
    d->setFlag(flag);
    d->setBitmapName(bitmap);
    return d;
  }
  // Attaches the spot as well. The order of these calls gives the index by which viewOf finds the
  // view later.
  GraphicalHotSpot* hotSpot(int page, int x, int y, int target, bool isReturn = false) {
    GraphicalHotSpot* d = descriptor(page, x, y, target, isReturn);
    root->addHotSpot(d);
    return d;
  }
  // Takes an entry's index in the list, not a number of outputs, and does nothing if no parameter
  // has that name.
  void selectOutputs(int entry) {
    for (ADspParam* p : router->getParamList())
      if (p->getName() == "Num Outs") static_cast<EnumParam*>(p)->setSelectedIndex(entry);
  }
  CompoundModule* root;
  ADspModule* module;
  ADspParam *show, *hide;
  EnumParam* mode;
  StringParam* text;
  MultiChannelOut* router;
};

class HotSpotTest : public ShellTest {
 protected:
  // Gives the rig's graph away, so call it once per test.
  void open() { openEditor(rig.root); }
  template <class V = HotSpotView>
  V* viewOf(PageBuilder::Kind kind, size_t i = 0) {
    // A missing view makes at() throw, which fails the test; a view of another class comes back as
    // null.
    return dynamic_cast<V*>(rootView().builder()->viewsOf(kind).at(i));
  }
  // Asks the frame which page it really holds. getCurrentPage gives only the recorded number, so
  // some tests check both.
  bool shows(int page) { return editor->frame()->containsView(rootView().pageAt(page)); }
  // Press at the first point, move to and release at the second.
  static void click(KgControl* c, ViewPoint down, ViewPoint up) {
    c->mouseDown(down, kgmouse::left);
    c->mouseMoved(up, kgmouse::left);
    c->mouseUp(up, kgmouse::left);
  }
  // Still sends a move between press and release, to the same point.
  static void click(KgControl* c, ViewPoint at) { click(c, at, at); }

  PagesRig rig;
};

TEST_F(HotSpotTest, AReleaseInsideSwitchesAndRecordsThePageAndADragOutSwitchesNothing) {
  rig.hotSpot(0, 10, 10, 1);
  open();
  HotSpot* spot = viewOf(PageBuilder::kHotSpots)->hotSpot();
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->tag(), 0);
  spot->mouseDown(ViewPoint(15, 15), kgmouse::left);
  EXPECT_FLOAT_EQ(spot->value(), 1.0f);
  // x = 50 lies outside the spot, which ends at 30, while the button is still held.
  spot->mouseMoved(ViewPoint(50, 15), kgmouse::left);
  EXPECT_FLOAT_EQ(spot->value(), 0.0f);  // the left frame again while outside
  spot->mouseUp(ViewPoint(50, 15), kgmouse::left);
  EXPECT_TRUE(shows(0));
  EXPECT_FALSE(spot->isPressed());
  EXPECT_EQ(rootView().getCurrentPage(), 0);

  EXPECT_EQ(spot->mouseDown(ViewPoint(15, 15), kgmouse::right), kMouseNotHandled);
  click(spot, ViewPoint(30, 20));  // the far corner counts
  EXPECT_TRUE(shows(1));
  EXPECT_FALSE(shows(0));
  EXPECT_EQ(rootView().getCurrentPage(), 1);
  // A page switch is no edit of a host parameter (the tag is a page, not an index).
  EXPECT_TRUE(plugin->edits.empty());
  EXPECT_TRUE(plugin->edited.empty());
}

TEST_F(HotSpotTest, AnExcludedSpanAndATargetOutsideThePanelSwitchNothing) {
  rig.hotSpot(0, 10, 10, 1);
  // The pages run from 0 to 5, so target 9 does not exist.
  rig.hotSpot(0, 100, 10, 9);
  open();
  HotSpotView* view = viewOf(PageBuilder::kHotSpots);
  // Both ends of the span are shut out: 12 + 4 = 16 misses and 17 hits. Only row 15 is affected,
  // as the check at 14, 16 shows.
  view->addArea(15, 12, 4);  // row 15, x 12 to 16
  HotSpot* spot = view->hotSpot();
  EXPECT_FALSE(spot->hitTest(ViewPoint(14, 15), kgmouse::left));
  EXPECT_FALSE(spot->hitTest(ViewPoint(16, 15), kgmouse::left));
  EXPECT_TRUE(spot->hitTest(ViewPoint(17, 15), kgmouse::left));
  EXPECT_TRUE(spot->hitTest(ViewPoint(14, 16), kgmouse::left));
  EXPECT_FALSE(spot->hitTest(ViewPoint(17, 15), kgmouse::right));
  click(spot, ViewPoint(14, 15));
  EXPECT_TRUE(shows(0));

  click(viewOf(PageBuilder::kHotSpots, 1)->hotSpot(), ViewPoint(105, 15));
  EXPECT_TRUE(shows(0));
  EXPECT_EQ(rootView().getCurrentPage(), 0);
}

TEST_F(HotSpotTest, GoingFromPageTwoToFiveRetargetsTheReturnSpotsOfFiveAndRunsThePageActions) {
  rig.hotSpot(2, 10, 10, 5);
  rig.hotSpot(5, 10, 10, 0, true);
  // This spot starts with target 3 and the one before it with 0; both must end at 2, so the result
  // cannot come from their starting values.
  rig.hotSpot(5, 50, 10, 3, true);
  rig.hotSpot(4, 10, 10, 0, true);  // a return spot of another page keeps its target
  open();
  // Each action sets its parameter to 1: "Hide" when page 2 is left and "Show" when page 5
  // appears.
  rootView().pageAt(2)->addPageAction(rig.hide, PageAction::kOnHide);
  rootView().pageAt(5)->addPageAction(rig.show, PageAction::kOnShow);
  // The panel opens on page 0, so page 2 has to be shown first to become the page that the return
  // spots lead back to.
  rootView().showPage(2);
  click(viewOf(PageBuilder::kHotSpots)->hotSpot(), ViewPoint(15, 15));
  EXPECT_TRUE(shows(5));
  EXPECT_EQ(viewOf(PageBuilder::kHotSpots, 1)->hotSpot()->targetPage(), 2);
  EXPECT_EQ(viewOf(PageBuilder::kHotSpots, 2)->hotSpot()->targetPage(), 2);
  EXPECT_EQ(viewOf(PageBuilder::kHotSpots, 3)->hotSpot()->targetPage(), 0);
  EXPECT_FLOAT_EQ(rig.hide->getValue(), 1.0f);
  EXPECT_FLOAT_EQ(rig.show->getValue(), 1.0f);
  EXPECT_TRUE(rootView().pageAt(5)->isActive());
  EXPECT_FALSE(rootView().pageAt(2)->isActive());

  click(viewOf(PageBuilder::kHotSpots, 1)->hotSpot(), ViewPoint(15, 15));
  EXPECT_TRUE(shows(2));
}

TEST_F(HotSpotTest, AnOutputGatedSpotReactsFromMinOutputsAndShowsItsFrameByCountAndParameter) {
  GraphicalHotSpot* d = rig.descriptor(0, 10, 10, 3, false, "knob-060.bmp");
  // The smallest number of outputs at which the spot reacts.
  d->setValue(4);
  rig.root->addHotSpotParam(d);
  open();
  auto* view = viewOf<HotSpotParamView>(PageBuilder::kHotSpotParams);
  ASSERT_NE(view, nullptr);
  view->addConnectable(rig.mode);
  auto* spot = static_cast<HotSpotParam*>(view->hotSpot());
  struct Case {
    int outputs;
    int modeEntry;
    int frame;
    bool reacts;
  };
  // With 2 outputs the spot is dead. With 4 it reacts but keeps frame 0. With 6 the parameter
  // picks the frame: entry 1 gives frame 2, entries 0 and 2 give frame 1.
  const Case cases[] = {{2, 1, 0, false}, {4, 1, 0, true}, {6, 0, 1, true}, {6, 1, 2, true}, {6, 2, 1, true}};
  for (const Case& c : cases) {
    rig.root->getHostTimeInfo()->setOutputCount(c.outputs);
    rig.mode->setSelectedIndex(c.modeEntry);
    EXPECT_EQ(spot->frameIndex(), c.frame) << c.outputs << " " << c.modeEntry;
    // A round that reacted has left page 3 showing, so each one starts again from page 0.
    rootView().showPage(0);
    spot->mouseDown(ViewPoint(15, 15), kgmouse::left);
    EXPECT_EQ(spot->isPressed(), c.reacts) << c.outputs;
    spot->mouseUp(ViewPoint(15, 15), kgmouse::left);
    EXPECT_EQ(shows(3), c.reacts) << c.outputs;
  }
  // A parameter change marks the three-frame view dirty.
  spot->setDirty(false);
  // The loop ended on entry 2, so choosing 0 is a real change.
  rig.mode->setSelectedIndex(0);
  EXPECT_TRUE(spot->isDirty());
}

TEST_F(HotSpotTest, AReturnStopperShowsTheNoticeAfterTheOutputCountChangedAndSwitchesWhenLeftAgain) {
  rig.root->addHotSpotStopper(rig.descriptor(1, 10, 10, 0, true));
  open();
  auto* view = viewOf<HotSpotStopperView>(PageBuilder::kHotSpotStoppers);
  ASSERT_NE(view, nullptr);
  view->addConnectable(rig.show);
  rootView().showPage(1);
  HotSpot* spot = view->hotSpot();
  click(spot, ViewPoint(15, 15));  // nothing changed yet
  EXPECT_TRUE(shows(0));
  EXPECT_EQ(view->notice(), nullptr);

  rootView().showPage(1);
  // The count is read while page 1 is already showing, and the assertion below makes sure that the
  // new entry really changes it. Otherwise the missing page switch would prove nothing.
  const int32_t before = routerOutputCount(rig.root);
  rig.selectOutputs(2);
  ASSERT_NE(routerOutputCount(rig.root), before);
  click(spot, ViewPoint(15, 15));
  EXPECT_TRUE(shows(1));
  ASSERT_NE(view->notice(), nullptr);
  EXPECT_EQ(editor->frame()->modalView(), view->notice()->panel());
  // The notice is the frame's modal view, so it is closed before the second click. That click
  // leaves the page although the output count is still the changed one.
  view->notice()->close();

  click(spot, ViewPoint(15, 15));
  EXPECT_TRUE(shows(0));
}

TEST_F(HotSpotTest, AForwardStopperSwitchesAndSetsItsParametersAtThePress) {
  rig.root->addHotSpotStopper(rig.descriptor(0, 10, 10, 4));
  open();
  auto* view = viewOf<HotSpotStopperView>(PageBuilder::kHotSpotStoppers);
  view->addConnectable(rig.show);
  HotSpot* spot = view->hotSpot();
  spot->mouseDown(ViewPoint(15, 15), kgmouse::left);
  // The bound parameter changes at the press, while the page waits for the release.
  EXPECT_FLOAT_EQ(rig.show->getValue(), 1.0f);
  EXPECT_TRUE(shows(0));
  spot->mouseUp(ViewPoint(15, 15), kgmouse::left);
  EXPECT_TRUE(shows(4));
}

TEST_F(HotSpotTest, APartnerStopperRetargetsOnlyTheHotSpotItIsPairedWith) {
  GraphicalHotSpot* paired = rig.hotSpot(3, 10, 10, 1);
  rig.hotSpot(4, 10, 10, 1);
  GraphicalHotSpot* partner = rig.descriptor(1, 10, 10, 0, true);
  // The link is made between descriptors, so the paired spot must exist before the partner.
  partner->setPartner(paired);
  rig.root->addHotSpotPartner(partner);
  open();
  auto* view = viewOf<HotSpotStopperPartnerView>(PageBuilder::kHotSpotPartners);
  ASSERT_NE(view, nullptr);
  HotSpot* first = viewOf(PageBuilder::kHotSpots, 0)->hotSpot();
  EXPECT_TRUE(first->isPartnered());
  EXPECT_FALSE(viewOf(PageBuilder::kHotSpots, 1)->hotSpot()->isPartnered());
  rootView().showPage(3);
  click(first, ViewPoint(15, 15));  // the partner now leads back to page 3
  EXPECT_TRUE(shows(1));
  EXPECT_EQ(view->hotSpot()->targetPage(), 3);
  // Moves the target away from 1 on purpose. The click on the partner must set it back to 1, the
  // partner's own page, and without this line that could not be seen.
  first->setTargetPage(5);
  click(view->hotSpot(), ViewPoint(15, 15));
  EXPECT_TRUE(shows(3));
  EXPECT_EQ(first->targetPage(), 1);
  EXPECT_EQ(viewOf(PageBuilder::kHotSpots, 1)->hotSpot()->targetPage(), 1);
}

TEST_F(HotSpotTest, AResetterEmptiesTextAndSelectsTheSecondEntry) {
  // At 40 apart the 20 wide areas do not overlap, so each press 5 inside reaches one resetter.
  for (int x : {10, 50, 90}) rig.root->addReseter(rig.descriptor<GraphicalImage>(0, x, 10));
  open();
  ReseterView* views[3];
  for (size_t i = 0; i < 3; ++i) views[i] = viewOf<ReseterView>(PageBuilder::kResetters, i);
  views[0]->addConnectable(rig.text);
  views[1]->addConnectable(rig.mode);
  // Starts on the third entry, so that the move to the second shows.
  rig.mode->setSelectedIndex(2);
  EXPECT_EQ(views[0]->control()->mouseDown(ViewPoint(15, 15), kgmouse::right), kMouseNotHandled);
  EXPECT_EQ(rig.text->getText(), "Kick");
  EXPECT_EQ(views[0]->control()->mouseDown(ViewPoint(15, 15), kgmouse::left), kMouseHandled);
  EXPECT_EQ(rig.text->getText(), "");
  views[1]->control()->mouseDown(ViewPoint(55, 15), kgmouse::left);
  EXPECT_EQ(rig.mode->getSelectedIndex(), 1);
  EXPECT_EQ(views[2]->control()->mouseDown(ViewPoint(95, 15), kgmouse::left), kMouseHandled);  // none bound
}

TEST_F(HotSpotTest, OutsideNormalModeTheSpotsDrawTheirOutline) {
  rig.hotSpot(0, 10, 10, 1);
  open();
  HotSpot* spot = viewOf(PageBuilder::kHotSpots)->hotSpot();
  rootView().setNormalMode(false);
  // The whole frame is marked for painting, and UpdateWindow then paints before it returns, so the
  // pixels read below belong to the new mode.
  editor->frame()->invalidate();
  UpdateWindow(editor->frame()->window());
  pumpMessages();
  // Reads the frame's own buffer, so other windows on the screen do not matter.
  Pixels p = readPixels(editor->frame()->backBuffer());
  EXPECT_EQ(p.at(10, 10), 0xFFFF00u);  // yellow outline
  EXPECT_EQ(p.at(15, 15), 0x785028u);  // the page shows through
  rootView().setNormalMode(true);
  editor->frame()->invalidate();
  UpdateWindow(editor->frame()->window());
  pumpMessages();
  // The same inner point as before: in normal mode it shows the spot's bitmap where the page was
  // visible.
  EXPECT_EQ(readPixels(editor->frame()->backBuffer()).at(15, 15), 0x000AC8u);  // the left frame
  (void)spot;
}

}  // namespace hotspottest

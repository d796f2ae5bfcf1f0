// Copy and paste buttons between compounds and editors, and overlays over the controls
// of a page, made by the page builder of the real editor.
#include "editor/PanelButtons.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/tests/EditorTestKit.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"

namespace panelbuttonstest {
using namespace edtest;

// A compound of three plain parameters named "<name> <suffix>", listed by the compound.
CompoundModule* soundCompound(CompoundModule* owner, const std::string& name, const std::string& suffix,
                              int count = 3) {
  // A null owner leaves the compound unattached, and the caller then has to own it.
  auto* compound = new CompoundModule(CompoundModule::kTypeId, name, 44100, owner);
  auto* module = new ADspModule(5, name + " params", 44100, compound, false);
  for (const char* p : {"Vol", "Pan", "Tune", "Decay"}) {
    // The count is tested before it drops: 3 adds Vol, Pan and Tune and stops at Decay, while 4
    // takes all four names.
    if (count-- == 0) break;
    // The space and a one-digit suffix are exactly two characters, so "Vol 1" and "Vol 2" agree
    // once their ends are cut off.
    module->addParam(new ADspParam(module, std::string(p) + " " + suffix, 0.0f, 1.0f, 0.0f, true, false));
  }
  compound->addModule(module);
  for (ADspParam* p : module->getParamList()) compound->setParamViews(p, true, {});
  if (owner) owner->addModule(compound);
  return compound;
}

std::vector<float> valuesOf(CompoundModule* c) {
  std::vector<float> out;
  for (ADspParam* p : c->getParamList()) out.push_back(p->getValue());
  return out;
}

void setValues(CompoundModule* c, std::vector<float> values) {
  // There must be at least as many parameters as values, since the index is not checked here.
  // Fewer values leave the remaining parameters as they are.
  for (size_t i = 0; i < values.size(); ++i) c->getParamList()[i]->setValue(values[i], NotifyCode::ValueChanged);
}

// The panel is described first and opened last: a test fills root with compounds and descriptors,
// and open() then hands it to the editor, whose page builder makes the views looked up below. A
// descriptor added after open() would come too late for that.
class PanelButtonsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    auto* group = new GraphicalBackground;
    group->setName("page-a.bmp");
    root->addViewGroup(group);
  }
  template <class D>
  D* place(D* d, int x, int y, int width, int height, const char* bitmap) {
    d->setPage(0);
    d->setX(x);
    d->setY(y);
    d->setWidth(width);
    d->setHeight(height);
    d->setBitmapName(bitmap);
    return d;
  }
  // A copy (flag) or paste button at x, over the memory slot of the compound.
  void button(CompoundModule* target, int x, bool isCopy) {
    auto* d = place(new GraphicalCopyPasteButton, x, 10, 20, 10, "meter-002.bmp");
    d->setFlag(isCopy);
    root->addCopyPasteButton(d);
    // The slot gets the page and corner of the descriptor, 0, x and 10. The tests expect the
    // button at that place to have this compound as its target.
    target->addMemorySlotObject(0, x, 10);
  }
  void open() { openEditor(root); }
  CopyPasteButton* buttonAt(size_t i) {
    // The index follows the order of the button() calls. The cast is unchecked and relies on this
    // kind holding nothing but copy and paste button views.
    return static_cast<CopyPasteButtonView*>(
               editor->rootView()->builder()->viewsOf(PageBuilder::kCopyPasteButtons).at(i))
        ->button();
  }
  static void click(KgControl* c, ViewPoint at) {
    c->mouseDown(at, kgmouse::left);
    // The release is sent only while the control still tracks the mouse, so a control that gave up
    // the press gets no mouseUp.
    if (c->mouseMoved(at, kgmouse::left) == kMouseTracking) c->mouseUp(at, kgmouse::left);
  }

  CompoundModule* root;
};

TEST_F(PanelButtonsTest, CopyAndPasteMatchNamesButTheirLastTwoCharactersAndNeedTheSameCount) {
  CompoundModule* one = soundCompound(root, "Sound 1", "1");
  CompoundModule* two = soundCompound(root, "Sound 2", "2");
  // Its first three names would match those of "Sound 1"; only the fourth parameter makes the
  // counts differ, so a refused paste here is due to the count.
  CompoundModule* other = soundCompound(root, "Sound 3", "3", 4);
  button(one, 10, true);
  button(two, 50, false);
  button(other, 90, false);
  open();
  ASSERT_EQ(buttonAt(0)->target(), one);
  ASSERT_EQ(buttonAt(1)->target(), two);
  setValues(one, {0.25f, 0.5f, 0.75f});
  // Values unlike both the copied ones and the initial 0, so that even a partial paste would show.
  setValues(other, {0.1f, 0.1f, 0.1f, 0.1f});

  // Pressed, moved out: dark again and no release follows.
  CopyPasteButton* copy = buttonAt(0);
  copy->mouseDown(ViewPoint(15, 15), kgmouse::left);
  EXPECT_FLOAT_EQ(copy->value(), 1.0f);
  EXPECT_EQ(copy->mouseMoved(ViewPoint(100, 100), kgmouse::left), kMouseHandled);
  EXPECT_FLOAT_EQ(copy->value(), 0.0f);
  click(buttonAt(1), ViewPoint(55, 15));
  // The abandoned press stored nothing, so this paste finds nothing to apply and the zeros stay.
  EXPECT_EQ(valuesOf(two), (std::vector<float>{0, 0, 0}));

  click(copy, ViewPoint(15, 15));
  EXPECT_FLOAT_EQ(copy->value(), 0.0f);
  click(buttonAt(1), ViewPoint(55, 15));
  EXPECT_EQ(valuesOf(two), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  click(buttonAt(2), ViewPoint(95, 15));
  EXPECT_EQ(valuesOf(other), (std::vector<float>{0.1f, 0.1f, 0.1f, 0.1f}));
}

TEST_F(PanelButtonsTest, ACopyInOneEnginePastesIntoAnotherOfTheProcess) {
  CompoundModule* one = soundCompound(root, "Sound 1", "1");
  button(one, 10, true);
  open();
  setValues(one, {0.5f, 0.25f, 1.0f});
  click(buttonAt(0), ViewPoint(15, 15));

  // This compound has no owner and shares no graph with root, so the values can reach it only
  // through storage outside both. It is declared before the paste view, which points at it, and is
  // therefore destroyed after it.
  std::unique_ptr<CompoundModule> elsewhere(soundCompound(nullptr, "Sound 4", "4"));
  Panel panel;
  // No page builder runs for this view, so the test takes its steps by hand: create the control,
  // then set the target, then click. The final false makes it a paste button.
  CopyPasteButtonView paste(nullptr, ViewRect(0, 0, 20, 10), nullptr, panel.page, nullptr, nullptr, false);
  paste.createControl();
  paste.setTarget(elsewhere.get());
  click(paste.button(), ViewPoint(5, 5));
  EXPECT_EQ(valuesOf(elsewhere.get()), (std::vector<float>{0.5f, 0.25f, 1.0f}));
}

TEST_F(PanelButtonsTest, AClosedOverlayKeepsTheControlsUnderItButTheExcludedOnesFromTheMouse) {
  // Three hot spots: one partly under the overlay, one under it and in the exclusion
  // rectangle, one beside it.
  for (int x : {5, 60, 150}) {
    // Each spot is 20 wide and the overlay spans x 20 to 120: the first spot, 5 to 25, crosses its
    // left edge, the second, 60 to 80, lies under it, and the third, 150 to 170, is clear of it.
    auto* spot = place(new GraphicalHotSpot, x, 20, 20, 10, "meter-002.bmp");
    spot->setTag(0);
    root->addHotSpot(spot);
  }
  auto* d = place(new OverlayImageInfo, 20, 10, 100, 40, "image-005.bmp");
  d->setArea(std::make_unique<MouseArea>(20, 10, 60, 50));
  // The numbers 55, 15 and 90 with the tag 35 enclose the second spot, which spans 60 to 80 by 20
  // to 30.
  d->setColour(VTLRGBColor(55, 15, 90));  // the exclusion rectangle, with the tag as its bottom
  d->setTag(35);
  root->addOverlay(d);
  open();
  auto* view = static_cast<OverlayView*>(editor->rootView()->builder()->viewsOf(PageBuilder::kOverlays).at(0));
  const auto& spots = editor->rootView()->builder()->viewsOf(PageBuilder::kHotSpots);
  KgView* partly = static_cast<VtlImageControlView*>(spots[0])->control();
  KgView* excluded = static_cast<VtlImageControlView*>(spots[1])->control();
  KgView* beside = static_cast<VtlImageControlView*>(spots[2])->control();
  // The excluded spot is not even listed as covered, so opening and closing the overlay leaves its
  // mouse state alone.
  EXPECT_EQ(view->covered(), std::vector<KgView*>{partly});
  EXPECT_FALSE(partly->isMouseEnabled());
  EXPECT_TRUE(excluded->isMouseEnabled());
  EXPECT_TRUE(beside->isMouseEnabled());
  OverlayImage* overlay = view->control();
  EXPECT_TRUE(overlay->isTransparent());

  EXPECT_FALSE(overlay->hitTest(ViewPoint(100, 20), kgmouse::left));  // drawn there, but no mouse area
  EXPECT_TRUE(overlay->hitTest(ViewPoint(60, 50), kgmouse::left));
  // If the right button toggled the overlay as well, the left press that follows would leave it
  // closed.
  EXPECT_EQ(overlay->mouseDown(ViewPoint(30, 20), kgmouse::right), kMouseNotHandled);
  EXPECT_EQ(overlay->mouseDown(ViewPoint(30, 20), kgmouse::left), kMouseHandled);
  EXPECT_TRUE(overlay->isOpen());
  EXPECT_TRUE(partly->isMouseEnabled());
  // A second press closes it again and must take the mouse away from the covered spot once more.
  overlay->mouseDown(ViewPoint(30, 20), kgmouse::left);
  EXPECT_FALSE(overlay->isOpen());
  EXPECT_FALSE(partly->isMouseEnabled());

  // A real click outside the mouse area does not reach the overlay.
  SendMessage(editor->frame()->window(), WM_LBUTTONDOWN, MK_LBUTTON, at(100, 20));
  SendMessage(editor->frame()->window(), WM_LBUTTONUP, 0, at(100, 20));
  EXPECT_FALSE(overlay->isOpen());
  // The overlay was closed before this click, so the press has to open it and the release must not
  // toggle it back.
  SendMessage(editor->frame()->window(), WM_LBUTTONDOWN, MK_LBUTTON, at(40, 40));
  SendMessage(editor->frame()->window(), WM_LBUTTONUP, 0, at(40, 40));
  EXPECT_TRUE(overlay->isOpen());
}

}  // namespace panelbuttonstest

/*
 * Exercises expandable sections, the rack that stacks them and the plus/minus box, first as bare
 * objects and then with posted clicks and pixels read back from a shown panel. Extensions come
 * from skin templates, so a TemplateWizard has to exist before a section is told its template
 * name, and a TemplateController counts what is built, retained and heard. Most checks rest on a
 * chain: a section opens, builds its extension, grows, writes its state value and notifies its
 * parent. The tests also follow reference counts, so releases stand in a deliberate order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/BitSet.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/lists/ExpandView.h"
#include "framework/lists/ExtensibleView.h"
#include "framework/lists/tests/ExpandRig.h"
#include "framework/skin/description/Description.h"
#include "framework/views/values/ValueKinds.h"

namespace expand_view_tests {

using expand_rig::TemplateController;
using expand_rig::TemplateWizard;

// Gives the frame as "left,top,right,bottom" in the parent's coordinates, so a failed comparison
// prints the whole rectangle at once.
std::string frameText(const UView* view) {
  const URect& f = view->getFrameRect();
  return std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) + "," +
         std::to_string(f.bottom);
}

// A parent that counts the "expandStateChanged" messages its sections send.
class Parent : public UView {
 public:
  Parent() : UView(URect(0, 0, 400, 400), "parent") {}
  // Answers 0 even to the message it counts, unlike a rack, which answers 1 to it. The count rises
  // once per real change of state, not once per call of setExpanded.
  int notify(FMessage& message) override {
    if (message.isName("expandStateChanged")) ++changes;
    return 0;
  }
  int changes = 0;
};

TEST(ExpandView, ExpandingTwiceBuildsOnceAndCollapsingReleasesTheExtension) {
  TemplateWizard wizard;
  TemplateController controller;
  auto* parent = new Parent;
  auto* state = new UIntValue(0, 1);
  // The checks after setValue further down run without a turn of the message loop, so the section
  // has to hear of the change inside the call itself.
  state->setImmediate(true);
  auto* section = new UExpandView(URect(10, 10, 90, 30), 0, nullptr, state);
  parent->addSubView(section);
  EXPECT_FALSE(section->setExpanded(false)) << "nothing to collapse";
  EXPECT_FALSE(section->setExpanded(true)) << "no template, no extension";
  section->setTemplate("ext", &controller);
  section->setTemplate("wide", nullptr);
  EXPECT_STREQ(section->getTemplateName().text(), "ext") << "the first template stays";
  // The ignored second setTemplate left the controller's count alone: 1 is the section's single
  // hold on it.
  EXPECT_EQ(controller.retained, 1);

  EXPECT_TRUE(section->setExpanded(true));
  // Opening an open section still returns true, whereas collapsing a closed one returned false
  // above. Nothing is built or announced again: built and changes both stay at 1.
  EXPECT_TRUE(section->setExpanded(true));
  EXPECT_EQ(controller.built, 1);
  EXPECT_TRUE(section->isExpanded());
  EXPECT_EQ(frameText(section), "10,10,90,60") << "header 20 and extension 30";
  EXPECT_EQ(frameText(section->getExtensionView()), "0,20,80,50") << "below the header, as wide";
  EXPECT_EQ(state->getValue(), 1);
  EXPECT_EQ(parent->changes, 1);

  // The extension growing makes the section grow.
  section->setSubViewFrame(section->getExtensionView(), URect(0, 20, 80, 70), false);
  // The header's 20 plus the extension's new height of 50 make 70, so from top 10 the bottom moves
  // to 80.
  EXPECT_EQ(frameText(section), "10,10,90,80");

  EXPECT_TRUE(section->setExpanded(false));
  EXPECT_EQ(section->getExtensionView(), nullptr);
  EXPECT_EQ(frameText(section), "10,10,90,30");
  // Collapsing sends this message to the controller given with the template, with the section
  // itself as "Parent".
  EXPECT_EQ(controller.heard, (std::vector<std::string>{"Reset State"}));
  EXPECT_EQ(controller.parents.back(), section);
  EXPECT_EQ(state->getValue(), 0);
  EXPECT_EQ(parent->changes, 2);

  // The state value drives the section.
  state->setValue(1);
  EXPECT_TRUE(section->isExpanded());
  EXPECT_EQ(controller.built, 2) << "built again after the release";
  state->setValue(0);
  EXPECT_FALSE(section->isExpanded());
  // Two changes came from setExpanded and two from the value; each is announced once, although the
  // section also writes its value when it opens or closes.
  EXPECT_EQ(parent->changes, 4);
  // Releasing the parent destroys the section too, which then lets go of the controller and the
  // value. The two counts below are only meaningful after this.
  parent->release();
  EXPECT_EQ(controller.retained, 0);
  // release returns the references that remain, so 0 means the test's own was the last one.
  EXPECT_EQ(state->release(), 0) << "the section gave its reference back";
}

TEST(ExpandView, StyleBitsLabelAutoExpandAndNoResetState) {
  TemplateWizard wizard;
  TemplateController controller;
  auto* section = new UExpandView(URect(0, 0, 100, 20), UExpandView::kLabel | UExpandView::kExpandWhenKnown |
                                                           UExpandView::kNoResetState,
                                  "Title", nullptr);
  // The title becomes a sub-view of the section, made in the constructor, and carries the text as
  // its name.
  ASSERT_EQ(section->getSubViewCount(), 1);
  EXPECT_STREQ(section->getSubView(0)->getName().text(), "Title");
  section->setTemplate("ext", &controller);
  EXPECT_TRUE(section->isExpanded()) << "expands once the template is known";
  EXPECT_TRUE(section->setExpanded(false));
  EXPECT_TRUE(controller.heard.empty()) << "no Reset State with 0x8";

  // An extension given before it is attached belongs to the section.
  auto* own = new UExpandView(URect(0, 0, 100, 20), 0, nullptr, nullptr);
  auto* extension = new UView(URect(0, 0, 100, 40), "extension");
  auto* inner = new UView(URect(0, 0, 10, 10), "inner");
  extension->addSubView(inner);
  own->setExtensionView(extension);
  // The extension is not attached yet, since the section is still closed, but the search already
  // goes into it.
  EXPECT_TRUE(own->containsView(inner));
  EXPECT_TRUE(own->setExpanded(true));
  EXPECT_EQ(extension->getParent(), own);
  EXPECT_TRUE(own->containsView(inner));
  extension->release();  // the caller's reference; the section keeps its own
  auto* copy = static_cast<UExpandView*>(own->clone());
  // The original is open and 60 high, header 20 plus extension 40. The copy starts closed and at
  // header height, not at the frame it was cloned from.
  EXPECT_FALSE(copy->isExpanded());
  EXPECT_EQ(copy->getFrameRect().getHeight(), 20);
  copy->release();
  own->release();
  section->release();
}

TEST(ExpandView, TheRackSeesTheSectionThroughItsInterface) {
  TemplateWizard wizard;
  TemplateController controller;
  // Declared last, the section is destroyed first, while the controller and wizard it uses are
  // still alive.
  UExpandView section(URect(0, 0, 50, 10), 0, nullptr, nullptr);
  section.setTemplate("ext", &controller);
  void* object = nullptr;
  ASSERT_EQ(section.queryInterface(IExpandState::kIid, &object), kResultOk);
  auto* state = static_cast<IExpandState*>(object);
  EXPECT_EQ(section.getRefCount(), 2);
  state->setExpanded(true);
  EXPECT_TRUE(state->isExpanded());
  EXPECT_TRUE(section.isExpanded());
  // queryInterface added a reference that has to be given back here. The remaining 1 is the count
  // from construction, which nobody releases because the section lives on the stack.
  state->releaseThunk();
  EXPECT_EQ(section.getRefCount(), 1);
  section.setExpanded(false);
}

TEST(ExpandView, TheSkinMakesSectionsAndExtensibleViewsByName) {
  TemplateWizard wizard;
  TemplateController controller;
  auto* state = new UIntValue(0, 1);
  // Set before the views are made, so both the section and the extensible view find their shared
  // value on and come up open.
  state->setValue(1);
  // The controller hands this pointer out for the name "state" without counting it; the test keeps
  // its own reference until the last line.
  controller.value = state;
  UView* made = wizard.get().createViewFromTemplate("made", &controller, nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->getSubViewCount(), 2);
  UView* first = made->getSubView(0);
  ASSERT_STREQ(first->getClassName(), "UExpandView");
  auto* section = static_cast<UExpandView*>(first);
  EXPECT_STREQ(section->getName().text(), "Section") << "named by its id";
  // Two style words give three bits, because "title-expand" sets the label bit as well as the
  // header one.
  EXPECT_EQ(section->getStyle(),
            uint32_t(UExpandView::kLabel | UExpandView::kExpandWhenKnown | UExpandView::kHeaderToggles))
      << "\"title-expand\" reads as the title word too";
  EXPECT_STREQ(section->getTemplateName().text(), "ext");
  EXPECT_EQ(section->getStateValue(), state);
  ASSERT_TRUE(section->isExpanded()) << "the factory's content, shown at once";
  EXPECT_EQ(section->getExtensionView()->getRefCount(), 1) << "only the sub-view list holds it";
  UView* second = made->getSubView(1);
  ASSERT_STREQ(second->getClassName(), "UExtensibleView");
  auto* extensible = static_cast<UExtensibleView*>(second);
  EXPECT_EQ(extensible->getExtensibleFlags(), uint32_t(UExtensibleView::kLeft));
  ASSERT_NE(extensible->getBaseView(), nullptr);
  EXPECT_EQ(extensible->getBaseView()->getRefCount(), 1);
  EXPECT_TRUE(extensible->isExtended()) << "its value is set";
  made->release();
  EXPECT_EQ(controller.retained, 0);
  EXPECT_EQ(state->release(), 0);
}

// Three sections "A", "B", "C" on the "ext" template and a plain view in a rack on a value.
struct RackRig {
  // Members are built in declaration order, so the wizard and controller exist before any section
  // names its template.
  RackRig() : value(new UIntValue(0, 10)), rack(new URackView(URect(0, 0, 100, 100), value)) {
    for (const char* name : {"A", "B", "C"}) {
      auto* section = new UExpandView(URect(0, 0, 50, 10), UExpandView::kHeaderToggles, nullptr, nullptr);
      section->setName(name);
      section->setTemplate("ext", &controller);
      views.push_back(section);
      rack->addSubView(section);
    }
    // A fourth sub-view that is no section, to show that the rack leaves it out of its count.
    rack->addSubView(new UView(URect(0, 0, 10, 10), "plain"));
  }
  // This body runs before the members are destroyed, so the sections can still release the
  // controller. The rack goes before the value it was built on.
  ~RackRig() {
    rack->release();
    value->release();
  }
  // One digit per section in the order A, B, C: "010" means that only B is open.
  std::string open() const {
    std::string out;
    for (auto* v : views) out += v->isExpanded() ? "1" : "0";
    return out;
  }
  TemplateWizard wizard;
  TemplateController controller;
  UIntValue* value;
  URackView* rack;
  // Plain pointers without a reference; the rack owns the sections, so they are valid only while
  // it lives.
  std::vector<UExpandView*> views;
};

TEST(RackView, OpensExclusivelyWrapsAroundAndRestoresByName) {
  RackRig rig;
  EXPECT_EQ(rig.rack->getExpandViewCount(), 3) << "only expand views are listed";
  EXPECT_TRUE(rig.rack->allCollapsed());
  rig.rack->setExpanded(rig.views[0], true);
  rig.rack->setExpanded(rig.views[1], true);
  EXPECT_EQ(rig.open(), "010");
  rig.rack->expandNext();
  EXPECT_EQ(rig.open(), "001");
  rig.rack->expandNext();
  EXPECT_EQ(rig.open(), "100") << "wraps to the first";
  rig.rack->expandPrevious();
  EXPECT_EQ(rig.open(), "001") << "wraps to the last";
  rig.rack->setExpanded(rig.views[2], false);
  EXPECT_EQ(rig.rack->indexOfExpanded(), -1);
  // With nothing open the index is -1, and stepping back from there lands on the last section.
  rig.rack->expandPrevious();
  EXPECT_EQ(rig.open(), "001");
  // The last argument, false, leaves the other sections as they are: C stays open, giving "101".
  EXPECT_TRUE(rig.rack->setExpandedByName("A", true, false));
  EXPECT_EQ(rig.open(), "101");
  EXPECT_FALSE(rig.rack->setExpandedByName("missing", true, false));
  EXPECT_FALSE(rig.rack->isExpandedByName("missing"));
  EXPECT_TRUE(rig.rack->isExpandedByName("C"));
  CmBitSet bits(3);
  bits.set(1);
  // The bits set every section, not just the marked one: bit 1 opens B and closes A and C.
  rig.rack->setExpandedByBits(bits);
  EXPECT_EQ(rig.open(), "010");

  FAttributes stored;
  rig.rack->storeState(stored);
  rig.rack->setAllExpanded(true);
  // All three were opened in between, so getting "010" back shows that restoring also closes
  // sections.
  rig.rack->restoreState(stored);
  EXPECT_EQ(rig.open(), "010");
  FAttributes partial;
  partial.setInt("A", 1);
  rig.rack->restoreState(partial);
  EXPECT_EQ(rig.open(), "100") << "a missing name closes its view";
}

TEST(RackView, TheRackFollowsItsSectionsAndResetsItsValueOnEveryChange) {
  RackRig rig;
  int updates = 0;
  struct Counter : CmObject {
    int* count;
    void update(CmObject*, int32_t) override { ++*count; }
  } counter;
  counter.count = &updates;
  rig.value->setValue(5);
  rig.value->setTarget(&counter, 1, false);
  FMessage aware("UExpandViewAware");
  EXPECT_EQ(rig.rack->notify(aware), 1);
  // A section finds its container through the "UExpandViewAware" question, which the rack has just
  // answered with 1.
  EXPECT_EQ(rig.views[0]->findAwareContainer(), rig.rack);
  EXPECT_TRUE(rig.views[0]->hasSiblings());

  EXPECT_TRUE(rig.views[1]->setExpanded(true));
  EXPECT_EQ(rig.value->getValue(), 0);
  EXPECT_EQ(updates, 1);
  // A takes 0 to 10, then B takes its header of 10 plus 30 of extension, up to 50. C moves down to
  // start there.
  EXPECT_EQ(frameText(rig.views[1]), "0,10,50,50");
  EXPECT_EQ(frameText(rig.views[2]), "0,50,50,60") << "the rack stacks the grown section";
  // Puts a non-zero value back so that the next reset shows. This call itself adds nothing to
  // updates, which goes from 1 to 2 through the rack's reset alone.
  rig.value->setValue(5);
  EXPECT_TRUE(rig.views[1]->setExpanded(false));
  EXPECT_EQ(rig.value->getValue(), 0);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(frameText(rig.views[2]), "0,20,50,30");

  FMessage other("Other");
  EXPECT_EQ(rig.rack->notify(other), 0);
  URackView bare(URect(0, 0, 10, 10), nullptr);
  FMessage changed("expandStateChanged");
  // A rack without a value still takes the message; there is just nothing to reset.
  EXPECT_EQ(bare.notify(changed), 1);
  UExpandView alone(URect(0, 0, 10, 10), 0, nullptr, nullptr);
  EXPECT_EQ(alone.findAwareContainer(), nullptr);
  EXPECT_FALSE(alone.hasSiblings());
}

class ExpandClicks : public control_rig::Rig {
 protected:
  void SetUp() override {
    // The base has to be set up first, since place needs what it prepares.
    control_rig::Rig::SetUp();
    rack_ = place(new URackView(URect(10, 10, 110, 200), nullptr));
    for (const char* name : {"A", "B", "C"}) {
      auto* section = new UExpandView(URect(0, 0, 60, 12), UExpandView::kHeaderToggles, nullptr, nullptr);
      section->setName(name);
      section->setTemplate("ext", &templates_);
      sections_.push_back(section);
      rack_->addSubView(section);
    }
  }
  std::string open() const {
    std::string out;
    for (auto* v : sections_) out += v->isExpanded() ? "1" : "0";
    return out;
  }
  // A click in the header of the section with the modifier bits held.
  void click(int index, int modifiers) {
    // The modifiers are read from the clock while the click is handled, so they are set before
    // posting and cleared afterwards, or later clicks would inherit them.
    clock_.modifiers = modifiers;
    postClick(sections_[size_t(index)], UPoint(5, 5));
    clock_.modifiers = 0;
  }
  TemplateWizard wizard_;
  TemplateController templates_;
  URackView* rack_ = nullptr;
  std::vector<UExpandView*> sections_;
};

TEST_F(ExpandClicks, AltOpensAllCtrlChangesOneAndAPlainClickOnlyOne) {
  struct Step {
    int index;
    int modifiers;
    const char* open;
  };
  // Each step starts from the state the one before it left, so rows cannot be reordered or removed
  // on their own.
  const Step steps[] = {
      {1, 0, "010"},  // a plain click opens one and closes the others
      {0, 0, "100"},
      {0, 2, "000"},  // Alt gives every section the clicked one's new state
      {2, 2, "111"},
      {1, 4, "101"},  // Ctrl changes the clicked one alone
      {1, 4, "111"},
      {2, 0, "110"},  // a plain click on an open section closes only it
      {1, 0, "100"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(&s - steps);
    click(s.index, s.modifiers);
    EXPECT_EQ(open(), s.open);
    // The rack stacks the sections: header 12, extension 30.
    int32_t top = 0;
    // For "101" the tops are 0, 42 and 54: an open section takes 12 + 30, a closed one 12.
    for (UExpandView* section : sections_) {
      EXPECT_EQ(section->getFrameRect().top, top);
      top += section->isExpanded() ? 42 : 12;
    }
  }
  // Below the header, or while an in-place edit runs, a click does not toggle.
  postClick(sections_[0], UPoint(5, 20));
  // Section A is open here and y = 20 lies in its extension, which spans 12 to 42. A toggle would
  // have given "000".
  EXPECT_EQ(open(), "100");
  auto* plain = new UExpandView(URect(200, 10, 260, 22), 0, nullptr, nullptr);
  place(plain);
  postClick(plain, UPoint(5, 5));
  EXPECT_FALSE(plain->isExpanded()) << "without 0x10 the header does not toggle";
}

TEST_F(ExpandClicks, TheBoxShowsPlusOrMinusAndAClickOpensTheSectionOnItsValue) {
  UValue* state = value(0, 1, 0);
  auto* section = new UExpandView(URect(150, 10, 250, 30), 0, nullptr, state);
  section->setTemplate("ext", &templates_);
  place(section);
  auto* box = place(new UExpansionBox(URect(150, 100, 165, 115), state, UExpansionBox::kFilledBox));
  auto* even = place(new UExpansionBox(URect(180, 100, 196, 116), state, UExpansionBox::kFilledBox));
  // A margin of 3 on each side leaves 9 of 15 pixels. Of 16 it would leave 10, which is cut to 9
  // so that the strokes have a middle pixel, here 7.
  EXPECT_TRUE(box->getBoxRect().equals(URect(3, 3, 12, 12)));
  EXPECT_TRUE(even->getBoxRect().equals(URect(3, 3, 12, 12))) << "an even size loses a pixel";
  const uint32_t black = 0x000000, white = 0xFFFFFF;
  // The pixels are copied from the window, so the view has to be repainted and the messages
  // handled before reading. For the 16-pixel box 15 x 15 is enough, as its drawing ends before 12.
  auto pixelsOf = [&](UView* view) {
    view->invalidate();
    panel_->paint(true);
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    return expand_rig::readPixels(view, URect(0, 0, 15, 15));
  };
  // The row length of 15 has to match the width of the rectangle read above.
  auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y * 15 + x)]; };
  std::vector<uint32_t> plus = pixelsOf(box);
  EXPECT_EQ(at(plus, 3, 7), black) << "frame";
  EXPECT_EQ(at(plus, 4, 4), white) << "filled";
  EXPECT_EQ(at(plus, 4, 7), white);
  // The strokes run from 5 to 9, centred on 7. Pixels 4 and 10 stay white as a gap to the frame at
  // 3 and 11.
  for (int i = 5; i <= 9; ++i) {
    EXPECT_EQ(at(plus, i, 7), black) << "minus stroke " << i;
    EXPECT_EQ(at(plus, 7, i), black) << "plus stroke " << i;
  }
  EXPECT_EQ(at(plus, 10, 7), white);
  EXPECT_EQ(at(plus, 7, 10), white);

  postClick(box, UPoint(7, 7));
  EXPECT_EQ(state->getValue(), 1);
  EXPECT_TRUE(section->isExpanded()) << "the section follows its value";
  // Read from the box that was not clicked: both boxes and the section share one value, so it has
  // to change along.
  std::vector<uint32_t> minus = pixelsOf(even);
  EXPECT_EQ(at(minus, 5, 7), black);
  EXPECT_EQ(at(minus, 7, 5), white) << "no vertical stroke";
  postClick(box, UPoint(7, 7));
  EXPECT_EQ(state->getValue(), 0);
  EXPECT_FALSE(section->isExpanded());
}

TEST_F(ExpandClicks, TheSkinClassReadsBoxStyleWordsAndColours) {
  UIDescription* description = wizard_.get().peekDescription();
  ASSERT_NE(description, nullptr);
  UIDescriptionElement* boxes = description->findTemplate("boxes");
  ASSERT_NE(boxes, nullptr);
  // The value starts at 1, so a box that follows it shows a minus; the always-plus box must show a
  // plus in spite of it.
  UValue* state = value(0, 1, 1);
  templates_.value = state;
  struct Case {
    uint32_t style;
    bool bound;
    bool minus;
  };
  // One row for each control of the "boxes" template, in its order. The last two have no name and
  // so no value, and the one styled "Plus|Minus" ends up as always plus.
  const Case cases[] = {
      {UExpansionBox::kFilledBox, true, true},
      {UExpansionBox::kTransparent | UExpansionBox::kAlwaysPlus, true, false},
      {UExpansionBox::kFilledBox | UExpansionBox::kAlwaysMinus, false, true},
      {UExpansionBox::kFilledBox | UExpansionBox::kAlwaysPlus, false, false},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Calls the factory directly, so the box has no parent and the test releases it at the end of
    // each pass.
    UView* made = makeExpansionBoxFromSkin(boxes->childAt(i), &templates_);
    ASSERT_NE(made, nullptr);
    auto* box = static_cast<UExpansionBox*>(made);
    EXPECT_STREQ(box->getClassName(), "UExpansionBox");
    EXPECT_EQ(box->getBoxStyle(), cases[i].style);
    EXPECT_EQ(box->getValue() == state, cases[i].bound);
    EXPECT_EQ(box->showsMinus(), cases[i].minus);
    EXPECT_EQ(box->getKind(), (cases[i].style & 0x18) ? USwitchBase::kPush : USwitchBase::kOnOff);
    EXPECT_TRUE(box->hasOption(USwitchBase::kImmediate));
    EXPECT_EQ(box->getFrameRect().getWidth(), 15);
    // A COLORREF keeps red in the lowest byte, so the skin's #102030 reads back as 0x302010, while
    // #00FF00 looks the same either way. Box 1 names a back colour too, but being transparent it
    // keeps the default.
    const uint32_t back = i == 2 ? 0x00FF00u : UColor::UColorPredefined(1).toColorRef();
    const uint32_t pen = i == 1 ? 0x302010u : UColor::UColorPredefined(0).toColorRef();
    EXPECT_EQ(box->getBackColor().toColorRef(), back) << "no back colour for a transparent box";
    EXPECT_EQ(box->getPenColor().toColorRef(), pen);
    made->release();
  }
  // The controller's pointer is not counted, so it is cleared before the fixture is taken down.
  templates_.value = nullptr;
}

}  // namespace expand_view_tests

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"

namespace form_tests {

using controls_test_support::FixedAdvanceDevice;

// Gives the edges as left, top, right, bottom, so a whole rectangle is compared in one
// expectation.
std::string text(const URect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Spacing 6, button 80 x 24, text lines 18, texts 6 pixels a character and 10 high.
class Forms : public ::testing::Test {
 protected:
  // The scheme and the measuring device must be current before a test builds a layouter or a
  // frame, because spacing, button sizes and text extents come from them.
  void SetUp() override {
    scheme_ = new UScheme;
    scheme_->setMetric(0, 6);
    scheme_->setMetric(1, 24);
    scheme_->setMetric(2, 80);
    scheme_->setMetric(3, 18);
    UScheme::setCurrent(scheme_);
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
    target_ = new UView(URect(0, 0, 400, 300), "form");
  }
  // The view tree goes first, while scheme and device are still installed. Both are then
  // uninstalled before the fixture gives up its reference, so the framework is not left with a
  // pointer to a deleted object.
  void TearDown() override {
    target_->release();
    setMeasuringDevice(nullptr);
    measure_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }
  UScheme* scheme_ = nullptr;
  FixedAdvanceDevice* measure_ = nullptr;
  UView* target_ = nullptr;
};

// Buttons start at the margin of 6 and follow each other at 80 plus 6: left edges 6, 92 and 178. A
// new line adds the button height and the spacing, 6 + 24 + 6 = 36.
TEST_F(Forms, AButtonRowABottomLineAndTheFreeAreaBetween) {
  UFormLayouter form(target_);
  EXPECT_EQ(form.getSpacing(), 6);
  UTextButton* ok = form.addButton("OK", 0, 0);
  UTextButton* cancel = form.addButton("Cancel", UView::kAttachRight, 0);
  UTextButton* help = form.addButton("Help", 0, 0);
  EXPECT_EQ(text(ok->getFrameRect()), "6,6,86,30");
  EXPECT_EQ(text(cancel->getFrameRect()), "92,6,172,30");
  EXPECT_EQ(text(help->getFrameRect()), "178,6,258,30");
  EXPECT_EQ(cancel->getAttachment(), uint32_t(UView::kAttachRight));
  EXPECT_EQ(target_->getSubViewCount(), 3);

  form.newLine();
  EXPECT_EQ(form.getCursorY(), 36);
  form.gotoBottomLine(-1);
  EXPECT_EQ(form.getCursorY(), 300 - 6 - 24);
  // The free area lies between the rows used at the top and the bottom line: it begins at the
  // cursor row 36 and ends one spacing above the bottom line, 270 - 6 = 264.
  URect free;
  form.getFreeArea(free);
  EXPECT_EQ(text(free), "6,36,394,264");
  // From the right, the first rectangle ends at 400 - 6 = 394 and starts at 314. The next ends one
  // spacing further left, at 308.
  form.setAlignment(UFormLayouter::kRightToLeft);
  URect r;
  form.nextRect(80, r);
  EXPECT_EQ(text(r), "314,270,394,294");
  form.nextRect(80, r);
  EXPECT_EQ(text(r), "228,270,308,294");
  // Going to the top gives the bottom line back to the free area, which now reaches down to 300 -
  // 6 = 294.
  form.gotoTop();
  form.getFreeArea(free);
  EXPECT_EQ(text(free), "6,6,394,294");

  // Spreading shares the leftover width between the gaps, the outer two included: 400 - 3 * 100
  // leaves 100 for four gaps of 25, so the rectangles start at 25, 150 and 275.
  std::vector<URect> spread(3);
  form.setAlignment(UFormLayouter::kSpread);
  form.placeRects(100, spread);
  EXPECT_EQ(spread[0].left, 25);
  EXPECT_EQ(spread[1].left, 150);
  EXPECT_EQ(spread[2].left, 275);
}

// The label is 4 * 6 = 24 wide plus 2, and its height of 10 is centred in the 18 high text line: 6
// + (18 - 10) / 2 = 10. The next line starts at 6 + 18 + 6 = 30.
TEST_F(Forms, LabelsEditsFramesAndSeparatorsGoWhereTheCursorIs) {
  UFormLayouter form(target_);
  ULabel* label = form.addLabel("Name", 0);
  EXPECT_EQ(text(label->getFrameRect()), "6,10,32,20") << "sized to its text, left-aligned";
  form.newLine();
  UTextEdit* edit = form.addTextEdit(200, 100, "abc", "", 0);
  EXPECT_EQ(edit->getFrameRect().top, 30);
  EXPECT_TRUE(edit->getDisplayStyle() & UTextDisplay::kBorder);
  EXPECT_EQ(form.getCursorY(), 30 + 18 + 6);
  // The separator ignores the side margins and spans the whole target. It sits half a spacing
  // below the cursor, 54 + 3 = 57, is 3 high, and leaves a full spacing after it.
  USeparator* separator = form.addSeparator();
  EXPECT_EQ(text(separator->getFrameRect()), "0,57,400,60");
  EXPECT_EQ(form.getCursorY(), 57 + 9);
  UFrame* frame = form.addFrame(120, 40, UFrame::kGroupFrame, "Group");
  EXPECT_EQ(text(frame->getFrameRect()), "6,66,126,106");
  EXPECT_EQ(form.getCursorY(), 66 + 46);
  URect reserved;
  form.reserveRect(30, reserved);
  EXPECT_EQ(text(reserved), "6,112,394,142");

  // Built from a rectangle instead of a view, the layouter has no parent to attach controls to, so
  // the caller must release what it gets.
  UFormLayouter plain(URect(0, 0, 200, 100));
  EXPECT_EQ(plain.getSpacing(), 6) << "the current scheme";
  ULabel* loose = plain.addLabel(50, "Loose", 0);
  EXPECT_EQ(loose->getParent(), nullptr);
  loose->release();
}

// Registered as "UStringList" while a test runs: it records the style it is given.
class StringListStandIn : public UView, public UStringListStyle {
 public:
  static CmObject* make() { return new StringListStandIn; }
  const char* getClassName() const override { return "UStringList"; }
  bool isEqualClass(const char* name) const override { return cmNameEquals(name, "UStringList"); }
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "UStringList") || UView::isKindOf(name);
  }
  void setStringListStyle(uint32_t value) override { style = value; }
  uint32_t style = 0;
};

CmMetaClass gStringListRecord("UStringList", &UView::kMetaClass, &StringListStandIn::make,
                              uint16_t(sizeof(StringListStandIn)), 0);

// Keeps the class record registered for the lifetime of one object. Removing it in the destructor
// matters, because the test also expects creation to fail once the scope has ended.
struct StringListRegistered {
  StringListRegistered() { registered = CmClassRegistry::registerClasses({&gStringListRecord}); }
  ~StringListRegistered() { CmClassRegistry::instance()->remove(&gStringListRecord); }
  bool registered;
};

// A failed creation still moves the cursor by height plus spacing, 6 + 50 + 6 = 62, so the
// controls that follow keep their places whether or not the class exists.
TEST_F(Forms, AStringListComesByClassNameAndTheCursorMovesEitherWay) {
  UFormLayouter form(target_);
  EXPECT_EQ(form.addStringList(120, 50), nullptr) << "no string list class";
  EXPECT_EQ(form.getCursorY(), 6 + 56);
  EXPECT_EQ(target_->getSubViewCount(), 0);
  {
    StringListRegistered record;
    ASSERT_TRUE(record.registered);
    UView* list = form.addStringList(120, 50);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(text(list->getFrameRect()), "6,62,126,112");
    EXPECT_EQ(static_cast<StringListStandIn*>(list)->style, 0x80010u);
    EXPECT_EQ(list->getParent(), target_);
    EXPECT_EQ(form.getCursorY(), 62 + 56);
    UView* wide = form.addStringList(30);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(text(wide->getFrameRect()), "6,118,394,148");
  }
  // The record is gone again, so nothing is added, yet the cursor moves from 154 to 190, where the
  // next frame is expected.
  EXPECT_EQ(form.addStringList(30), nullptr);
  EXPECT_EQ(target_->getSubViewCount(), 2);
  // The other full-width forms.
  EXPECT_EQ(text(form.addFrame(20, UFrame::kInvisible, "")->getFrameRect()), "6,190,394,210");
  EXPECT_EQ(form.addTextEdit(100, "abc", "", 0)->getFrameRect().getWidth(), 388);
}

// The widths are 40 and 90, so both views become 90 wide with their left edges kept. The result is
// the rightmost edge: 100 + 90 = 190, and 100 + 150 = 250 with the minimum of 150.
TEST_F(Forms, MakeSameWidthWidensToTheWidestOrTheMinimum) {
  std::vector<UView*> views = {new UView(URect(10, 0, 50, 20), "a"), new UView(URect(100, 30, 190, 50), "b")};
  EXPECT_EQ(UFormLayouter::makeSameWidth(0, views, target_), 190);
  EXPECT_EQ(views[0]->getFrameRect().getWidth(), 90);
  EXPECT_EQ(views[0]->getFrameRect().left, 10);
  EXPECT_EQ(views[0]->getParent(), target_);
  EXPECT_EQ(UFormLayouter::makeSameWidth(150, views, nullptr), 250);
  EXPECT_EQ(views[0]->getFrameRect().getWidth(), 150);
  EXPECT_EQ(views[1]->getFrameRect().getWidth(), 150);
}

// Bounds are in the frame's own coordinates, so the offset of 10 does not show. Only the group
// frame makes room for its title: the top inset is 14, the 10 high text plus 4, where the dialog
// frame has 2.
TEST_F(Forms, FrameBoundsClicksAndWheelsByStyleAndTheContentSize) {
  struct Case {
    int32_t style;
    const char* name;
    const char* bounds;
  };
  const Case cases[] = {
      {UFrame::kFrameRect, "", "0,0,100,50"},
      {UFrame::kSolidRect, "x", "0,0,100,50"},
      {UFrame::kGroupFrame, "Group", "2,14,98,48"},
      {UFrame::kDialogFrame, "", "2,2,98,48"},
      {UFrame::kInvisible, "x", "2,2,98,48"},
  };
  for (const Case& c : cases) {
    UFrame frame(URect(10, 10, 110, 60), c.style, c.name);
    EXPECT_EQ(text(frame.getBounds()), c.bounds) << c.style;
  }
  UFrame group(URect(0, 0, 100, 50), UFrame::kGroupFrame, "");
  group.setName("Group");
  EXPECT_EQ(group.getBounds().top, 14) << "renaming resets the bounds";
  // The frame grows around the content by its insets: 200 + 2 + 2 = 204 wide and 100 + 14 + 2 =
  // 116 high.
  group.setContentSize(URect(0, 0, 200, 100), false);
  EXPECT_EQ(text(group.getFrameRect()), "0,0,204,116");
  EXPECT_EQ(group.getBounds().getWidth(), 200);
  EXPECT_EQ(group.getBounds().getHeight(), 100);

  UFrame swallow(URect(0, 0, 10, 10), UFrame::kMouseDownTrue, "");
  UFrame wheel(URect(0, 0, 10, 10), UFrame::kWheelMoveTrue, "");
  EXPECT_TRUE(swallow.onMouseDown(UPoint(1, 1)));
  EXPECT_FALSE(wheel.onMouseDown(UPoint(1, 1)));
  FMessage message("Wheel");
  EXPECT_EQ(wheel.notify(message), 1);
  EXPECT_EQ(swallow.notify(message), 0);
  UFrame solid(URect(0, 0, 10, 10), UFrame::kSolidRect, 5, "");
  EXPECT_EQ(solid.getBackgroundBrush().getColor().toRGB(), scheme_->getBrush(5).getColor().toRGB());
}

}  // namespace form_tests

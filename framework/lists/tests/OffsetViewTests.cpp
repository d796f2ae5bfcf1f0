/*
 * Checks two kinds of container that place their content according to values: one shifts it within
 * the view, the other stretches it. The controls come from a small skin text, so the tests also
 * cover how class names, value names and style words are turned into views. Values plays the part
 * of the controller that the skin asks for values by name. make builds the control with a given
 * index in the template, adds one sub-view and lays it out, and contentOf then reads back the
 * rectangle that the tests compare.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/lists/OffsetViews.h"
#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace offset_view_tests {

// Owns the values by name: the map keeps the reference from creation and the destructor gives it
// back. Pointers returned by findValue and add are borrowed and end with this object.
class Values : public UHandlerBase {
 public:
  ~Values() override {
    for (auto& entry : values) entry.second->release();
  }
  UValue* findValue(const char* name) override {
    auto it = values.find(name);
    // An unknown name gives null, which is how the control that asks for "missing" ends up without
    // a value.
    return it == values.end() ? nullptr : it->second;
  }
  UIntValue* add(const char* name, int32_t minimum, int32_t maximum, int32_t value) {
    auto* made = new UIntValue(minimum, maximum);
    made->setValue(value);
    // A name must be added just once, since storing replaces the pointer without releasing it.
    values[name] = made;
    return made;
  }
  std::map<std::string, UValue*> values;
};

// The fixture skin: one template of offset and stretch controls on the values above.
const char kSkin[] =
    "<skin><templates><template name=\"t\">"
    "<control class=\"uoffsetview\" size=\"0,0,100,50\" xvalue=\"x\" yvalue=\"y\"/>"
    "<control class=\"uoffsetview\" size=\"0,0,100,50\" xvalue=\"x\" style=\"invert-xvalue\"/>"
    "<control class=\"ustretchview\" size=\"0,0,100,50\" xvalue=\"x\" style=\"stretch-all\" xminpercent=\"50\"/>"
    "<control class=\"ustretchview\" size=\"0,0,100,50\" xvalue=\"r\" style=\"stretch-right\"/>"
    "<control class=\"ustretchview\" size=\"0,0,100,50\" xvalue=\"x\" style=\"stretch-left\" xminpercent=\"50\"/>"
    "<control class=\"ustretchview\" size=\"0,0,100,50\" xvalue=\"missing\" style=\"stretch-all\"/>"
    "<control class=\"ustretchview\" size=\"0,0,100,50\" xvalue=\"zero\" style=\"stretch-right\"/>"
    "</template></templates></skin>";

class OffsetViews : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both registrations come before the skin text is used, so that its classes are known when
    // views are made from it.
    registerFrameworkSkin();
    registerFrameworkLists();
    x_ = values_.add("x", 0, 10, 0);
    y_ = values_.add("y", 0, 10, 0);
    r_ = values_.add("r", 10, 100, 10);
    values_.add("zero", 0, 0, 0);
    wizard_.loadDescriptionText(kSkin);
    ASSERT_NE(wizard_.peekDescription(), nullptr);
    template_ = wizard_.peekDescription()->findTemplate("t");
    ASSERT_NE(template_, nullptr);
    parent_ = new UView(URect(0, 0, 400, 400), "parent");
  }
  void TearDown() override { parent_->release(); }
  // The control of the template's child, with one sub-view on the rectangle, laid out.
  UValueLayoutView* make(int index, const URect& content) {
    UView* made = wizard_.createViewFromElement(parent_, template_->childAt(index), &values_);
    EXPECT_NE(made, nullptr);
    if (!made) return nullptr;
    // The cast is unchecked, so the index has to name one of the template's offset or stretch
    // controls.
    auto* view = static_cast<UValueLayoutView*>(made);
    view->addSubView(new UView(content, "content"));
    // Layout is run by hand, so the content rectangle is final when the view is returned.
    view->layOut();
    return view;
  }
  static URect contentOf(UView* view) { return view->getFirstSubView()->getFrameRect(); }

  Values values_;
  UIntValue* x_ = nullptr;
  UIntValue* y_ = nullptr;
  UIntValue* r_ = nullptr;
  UIWizard wizard_;
  UIDescriptionElement* template_ = nullptr;
  UView* parent_ = nullptr;
};

TEST_F(OffsetViews, TheSkinMakesBothClassesWithTheirValuesAndStyleWords) {
  UValueLayoutView* offset = make(0, URect(0, 0, 10, 10));
  ASSERT_NE(offset, nullptr);
  EXPECT_STREQ(offset->getClassName(), "UOffsetView");
  EXPECT_EQ(offset->getXValue(), x_);
  EXPECT_EQ(offset->getYValue(), y_);
  EXPECT_EQ(offset->getFrameRect().getWidth(), 100);
  UValueLayoutView* stretch = make(2, URect(0, 0, 10, 10));
  ASSERT_NE(stretch, nullptr);
  EXPECT_STREQ(stretch->getClassName(), "UStretchView");
  EXPECT_EQ(stretch->getStyle(), UStretchView::kStretchAll);
  EXPECT_EQ(make(5, URect(0, 0, 10, 10))->getXValue(), nullptr) << "a name not found gives no value";
}

TEST_F(OffsetViews, OffsetContentFollowsThePositions) {
  struct Case {
    int index;
    URect content;
    int32_t xValue;
    int32_t yValue;
    URect expected;
  };
  // The offset is the free room times the value's place in its range. Content 40 wide in a view of
  // 100 leaves 60, so x 10 of 10 puts its left edge at 60, and y does the same with 50 - 20 = 30.
  // The content's own origin does not count: 5, 5 moves to 0, 0. Wider content has negative room,
  // 100 - 150 = -50, so the maximum brings its right edge to the view's.
  const Case cases[] = {
      {0, URect(0, 0, 100, 50), 7, 3, URect(0, 0, 100, 50)},     // as large as the view
      {0, URect(0, 0, 40, 20), 10, 10, URect(60, 30, 100, 50)},  // ends at the far edges
      {0, URect(5, 5, 45, 25), 0, 0, URect(0, 0, 40, 20)},       // starts at the near edges
      {0, URect(0, 0, 150, 50), 10, 0, URect(-50, 0, 100, 50)},  // larger than the view
      {1, URect(0, 0, 40, 20), 10, 0, URect(0, 0, 40, 20)},      // inverted: maximum at the left
      {1, URect(0, 0, 40, 20), 0, 0, URect(60, 0, 100, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    x_->setValue(c.xValue);
    y_->setValue(c.yValue);
    UValueLayoutView* view = make(c.index, c.content);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(contentOf(view).equals(c.expected));
  }
  // A change of the value moves the content again.
  x_->setValue(0);
  UValueLayoutView* view = make(0, URect(0, 0, 40, 20));
  x_->setValue(5);
  view->update(x_, UValue::kHintChanged);
  // Half the range moves the content by half of the 60 pixels of room.
  EXPECT_EQ(contentOf(view).left, 30);
}

TEST_F(OffsetViews, StretchedContentRunsFromItsMinimumToTheFullSize) {
  struct Case {
    int index;
    URect content;
    int32_t value;
    int32_t left;
    int32_t right;
  };
  // A stretched size grows from the minimum fraction at the lowest value to the whole room at the
  // highest. With 50 percent and x at 5 of 10 the fraction is 0.5 + 0.5 * 0.5 = 0.75. Centred on
  // 50 this gives the edges 12.5 and 87.5, expected as 13 and 87. In stretch-right the room starts
  // at the content's left edge, so content at 20 ends at 100.
  const Case cases[] = {
      {2, URect(0, 0, 10, 10), 0, 25, 75},    // stretch-all, 50 %: centred at half the width
      {2, URect(0, 0, 10, 10), 10, 0, 100},   // full width
      {2, URect(0, 0, 10, 10), 5, 13, 87},   // trunc(50 + 25 x 0.5 + 25)
      {3, URect(0, 0, 10, 10), 10, 0, 10},    // 0 % on 10..100: a tenth of the room
      {3, URect(20, 0, 30, 10), 100, 20, 100},
      {4, URect(0, 0, 100, 10), 0, 50, 100},  // stretch-left keeps the right edge
      {4, URect(0, 0, 100, 10), 10, 0, 100},
      {5, URect(3, 0, 13, 10), 10, 3, 13},    // a missing value leaves the axis
      {6, URect(0, 0, 30, 10), 0, 0, 0},      // maximum 0: minimum fraction 0, no division by it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Both values are set in every case, but a control follows just the one its skin entry names.
    // Controls 5 and 6 follow neither.
    x_->setValue(c.value);
    r_->setValue(c.value);
    UValueLayoutView* view = make(c.index, c.content);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(contentOf(view).left, c.left);
    EXPECT_EQ(contentOf(view).right, c.right);
  }
  UStretchView zero(URect(0, 0, 100, 50), values_.findValue("zero"), nullptr, 0, 0.0f, 0.0f);
  EXPECT_EQ(zero.minFraction(values_.findValue("zero"), 0.0f), 0.0f);
  // Without a given percentage the fraction is minimum over maximum, here 10 / 100.
  EXPECT_FLOAT_EQ(zero.minFraction(r_, 0.0f), 0.1f);
}

TEST_F(OffsetViews, ACopyHoldsItsOwnValueReferences) {
  auto* view = new UOffsetView(URect(0, 0, 100, 50), x_, nullptr, 0);
  auto* copy = static_cast<UOffsetView*>(view->clone());
  // The copy must go on working once its source is gone, so its value has to be held by the copy
  // itself.
  view->release();
  copy->addSubView(new UView(URect(0, 0, 40, 20), "content"));
  x_->setValue(10);
  copy->update(x_, UValue::kHintChanged);
  EXPECT_EQ(contentOf(copy).left, 60);
  copy->release();
}

}  // namespace offset_view_tests

/*
 * Checks that the three forms of radio group keep one member on and an index value in step,
 * whichever side changes first. Each test builds values and views through the shared rig, acts
 * through a posted click, a member value or the index, runs the controller loop where changes may
 * arrive late, and then compares the values with the log. Further tests cover the group's maximum,
 * member layout, empty or null lists and lookup by name. Member values belong to the fixture,
 * which drops its references after the test body, so a group can be released while its members
 * still exist.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/RadioGroupControl.h"
#include "framework/app/Switch.h"
#include "framework/app/tests/SwitchRig.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/RadioGroup.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Bitmap.h"
#include "framework/views/values/StringListValue.h"

namespace radio_group_tests {

using switch_rig::Log;

class RadioGroups : public switch_rig::Rig {
 protected:
  void TearDown() override {
    for (UValue* member : members_) member->release();
    Rig::TearDown();
  }
  // Makes an on/off value in the range 0 to 1. It is not passed to logged(), so log_ shows what
  // the index value does and not the members' own changes. The fixture keeps the creation
  // reference until TearDown.
  UValue* member(int32_t start) {
    auto* made = new UIntValue(0, 1);
    made->setValue(start);
    made->setImmediate(true);
    members_.push_back(made);
    return made;
  }
  // A list value of the texts that logs to the target.
  UStringListValue* list(const std::vector<const char*>& texts, int32_t selected) {
    auto* made = new UStringListValue;
    for (const char* text : texts) made->addString(text);
    // The selection is set before the value goes to logged(), so this first change comes ahead of
    // the logging.
    made->setValue(selected);
    return logged(made);
  }
  // Runs the loop until the condition holds (queued member changes are delivered there).
  bool settle(const std::function<bool()>& done) { return window_test_support::pumpUntil(*controller_, done, 200); }
  std::vector<UValue*> members_;
};

// One form of radio group as the shared cases drive it.
struct Form {
  std::string name;
  UValue* index = nullptr;            // the value holding the index
  std::vector<UValue*> members;       // in order
  std::function<void(int)> pressMember;
  bool reportsIndex = true;           // a member press reports the index to its target
};

// Every form is brought to index 1 by a different route, then member 2 is pressed, then program
// code sets index 0. The expected on pattern therefore moves from {0, 1, 0} to {0, 0, 1} to {1, 0,
// 0}.
TEST_F(RadioGroups, EveryFormKeepsOneMemberOnAndTheIndexInStep) {
  std::vector<Form> forms;
  {
    Form form;
    form.name = "URadioGroup";
    form.index = value(0, 2, 1);
    // All three buttons start at 0, so the index value's 1 has to switch the middle one on.
    auto* group = place(new URadioGroup(URect(10, 10, 150, 100), "group", form.index, 0));
    for (int i = 0; i < 3; ++i) {
      auto* button = new URadioButton(URect(0, i * 30, 100, i * 30 + 30), member(0), "Item");
      group->addSubView(button);
      form.members.push_back(button->getValue());
    }
    form.pressMember = [this, group](int i) { postClick(group->getControl(i), UPoint(3, 5)); };
    forms.push_back(form);
  }
  {
    Form form;
    form.name = "URadioGroupControl";
    // The list starts at 0 so that setting it to 1 below is a real change, made after the control
    // has built its members.
    UStringListValue* texts = list({"One", "Two", "Three"}, 0);
    form.index = texts;
    auto* control = place(new URadioGroupControl(URect(170, 10, 290, 100), 0, texts, nullptr));
    for (int i = 0; i < control->getSubViewCount(); ++i)
      form.members.push_back(static_cast<UControl*>(control->getSubView(i))->getValue());
    texts->setValue(1);  // the members follow the selection
    form.pressMember = [this, control](int i) { postClick(control->getSubView(i), UPoint(3, 5)); };
    forms.push_back(form);
  }
  // Declared outside the block because its form's index and members are used by the loop below; it
  // is released after the loop.
  auto* valueGroup = new URadioValueGroup;
  {
    Form form;
    form.name = "URadioValueGroup";
    form.index = valueGroup->getIndexValue();
    // Here the direction is reversed: member 1 starts on and the index has to follow it. The form
    // keeps the pointers that addValue returns.
    for (int i = 0; i < 3; ++i) form.members.push_back(valueGroup->addValue(member(i == 1 ? 1 : 0), nullptr));
    const std::vector<UValue*> values = form.members;
    // A value group has no views to click, so a press is a member value going to 1. The lambda
    // holds its own copy of the pointers because the local form ends with this block.
    form.pressMember = [values](int i) { values[size_t(i)]->setValue(1); };
    form.reportsIndex = false;
    forms.push_back(form);
  }
  for (Form& form : forms) {
    SCOPED_TRACE(form.name);
    ASSERT_EQ(form.members.size(), 3u);
    auto onMembers = [&form] {
      std::vector<int32_t> on;
      // A member counts as on when it differs from its minimum, which turns each value into 0 or 1
      // for the comparison.
      for (UValue* m : form.members) on.push_back(m->getValue() != m->getMin());
      return on;
    };
    // The result of settle is ignored on purpose: if the wait runs out, the next check fails and
    // prints the actual pattern.
    settle([&] { return onMembers() == std::vector<int32_t>{0, 1, 0}; });
    EXPECT_EQ(onMembers(), (std::vector<int32_t>{0, 1, 0})) << "the index's member is on";

    log_.clear();
    form.pressMember(2);
    settle([&] { return form.index->getValue() == 2; });
    EXPECT_EQ(form.index->getValue(), 2);
    EXPECT_EQ(onMembers(), (std::vector<int32_t>{0, 0, 1}));
    if (form.reportsIndex) {
      EXPECT_EQ(log_, (Log{"BeginEdit", "set 2", "report 2", "EndEdit"})) << "inside the edit brackets";
    } else {
      EXPECT_TRUE(log_.empty()) << "the index is set silently";
    }

    form.index->setValueUpdating(0, true);  // program code
    settle([&] { return onMembers() == std::vector<int32_t>{1, 0, 0}; });
    EXPECT_EQ(onMembers(), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(form.index->getValue(), 0);
  }
  valueGroup->release();
}

// Four buttons have the indices 0 to 3, so the maximum becomes 3. With kMaximumAtAttach it reads
// 100 until the group joins the panel and 3 afterwards; without the option it is 3 both times.
TEST_F(RadioGroups, AGroupWithoutTargetGrowsItsMaximumWithEachMember) {
  struct Case {
    int32_t options;
    int32_t maximumBeforeAttach;
    int32_t maximumAfterAttach;
  };
  const Case cases[] = {{0, 3, 3}, {URadioGroup::kMaximumAtAttach, 100, 3}};
  for (const Case& c : cases) {
    auto* group = new URadioGroup(URect(10, 10, 150, 130), "group", nullptr, c.options);
    for (int i = 0; i < 4; ++i)
      group->addSubView(new URadioButton(URect(0, i * 30, 100, i * 30 + 30), member(i == 2), "Item"));
    EXPECT_EQ(group->getMaximum(), c.maximumBeforeAttach) << c.options;
    EXPECT_EQ(group->getIntValue(), 2) << "an on member sets the value";
    panel_->addSubView(group);
    EXPECT_EQ(group->getMaximum(), c.maximumAfterAttach) << c.options;
    // Index 3 is the last member, and one past it must answer null instead of reading beyond the
    // list.
    EXPECT_EQ(group->getControl(3), group->getSubView(3));
    EXPECT_EQ(group->getControl(4), nullptr);
    panel_->removeSubView(group);
  }
}

TEST_F(RadioGroups, AListControlLaysItsMembersOutAlongItsAxis) {
  struct Case {
    int16_t flags;
    URect rect;
    bool bitmaps;
    std::vector<UPoint> corners;
    int32_t extent;  // height (vertical) or width (horizontal) of a text member
  };
  // The control divides its rectangle evenly: 90 / 3 gives rows at 0, 30 and 60, and 300 / 3 gives
  // columns at 0, 100 and 200. With bitmaps the corners keep the 30 step, but each switch shrinks
  // to one frame, 40 / 4 = 10 high.
  const Case cases[] = {
      {0, URect(0, 0, 120, 90), false, {UPoint(0, 0), UPoint(0, 30), UPoint(0, 60)}, 30},
      {0x200, URect(0, 0, 300, 30), false, {UPoint(0, 0), UPoint(100, 0), UPoint(200, 0)}, 30},
      {0, URect(0, 0, 120, 90), true, {UPoint(0, 0), UPoint(0, 30), UPoint(0, 60)}, 10},
  };
  auto* collection = new UBitmapCollection;
  for (int i = 0; i < 3; ++i) {
    UBitmap* strip = UBitmap::createDibSection(20, 40);
    collection->add(strip);
    // The collection needs its own reference to each strip, since the test gives up its one here
    // and uses the strips later.
    strip->release();
  }
  for (const Case& c : cases) {
    UStringListValue* texts = list({"One", "Two", "Three"}, 2);
    // Cleared before construction, so anything the constructor reports by touching the selection
    // would show up below.
    log_.clear();
    auto* control = new URadioGroupControl(c.rect, c.flags, texts, c.bitmaps ? collection : nullptr);
    EXPECT_STREQ(control->getClassName(), "URadioGroupControl");
    EXPECT_FALSE(control->isKindOf("UControl"));
    ASSERT_EQ(control->getSubViewCount(), 3);
    for (int i = 0; i < 3; ++i) {
      UView* made = control->getSubView(i);
      const URect& frame = made->getFrameRect();
      EXPECT_EQ(frame.left, c.corners[size_t(i)].x) << i;
      EXPECT_EQ(frame.top, c.corners[size_t(i)].y) << i;
      EXPECT_EQ(frame.getHeight(), c.extent) << i;
      if (c.bitmaps) {
        EXPECT_TRUE(made->isKindOf("USwitch"));
        EXPECT_EQ(static_cast<USwitch*>(made)->getStyle(), USwitchBase::kOnOff);
        EXPECT_EQ(frame.getWidth(), 20);
      } else {
        EXPECT_TRUE(made->isKindOf("URadioButton"));
        EXPECT_STREQ(made->getName().text(), texts->getStringAt(i));
      }
    }
    EXPECT_EQ(texts->getValue(), 2) << "the selection is unchanged";
    EXPECT_TRUE(log_.empty()) << "and nothing was reported";
    control->release();
  }
  collection->release();
}

TEST_F(RadioGroups, AnEmptyListMakesNoMembers) {
  // Both axes are tried because sharing the rectangle among zero entries must work for rows and
  // columns alike.
  for (int16_t flags : {int16_t(0), int16_t(0x200)}) {
    UStringListValue* empty = list({}, 0);
    auto* control = new URadioGroupControl(URect(0, 0, 100, 90), flags, empty, nullptr);
    EXPECT_EQ(control->getSubViewCount(), 0);
    empty->setValue(0);
    control->release();
  }
  // Without a list, the control has to supply a list value itself, so getValue() can still be
  // used.
  auto* unbound = new URadioGroupControl(URect(0, 0, 100, 90), 0, nullptr, nullptr);
  EXPECT_EQ(unbound->getSubViewCount(), 0);
  EXPECT_TRUE(unbound->getValue()->isKindOf("UStringListValue"));
  unbound->release();
}

TEST_F(RadioGroups, AValueGroupAnswersItsIndexAndMembersByName) {
  auto* group = new URadioValueGroup;
  UValue* first = group->addValue(member(0), "first");
  UValue* second = group->addValue(member(0), nullptr);
  group->addValue(member(0), "");
  struct Case {
    const char* name;
    CmObject* expected;
  };
  // A position works as a name even for a member with a name of its own, so "0" finds "first".
  // Positions outside 0 to 2 and unknown names give null.
  const Case cases[] = {{"index", group->getIndexValue()}, {"1", second}, {"0", first},
                        {"7", nullptr}, {"-1", nullptr}, {"other", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(group->getObject(c.name), c.expected) << c.name;
  UStringListValue* index = group->getIndexValue();
  EXPECT_STREQ(index->getStringAt(0), "first");
  EXPECT_STREQ(index->getStringAt(1), "1") << "an unnamed member is named by its position";
  EXPECT_STREQ(index->getStringAt(2), "2");
  EXPECT_EQ(group->findValue("1"), second);
  EXPECT_EQ(index->getTargetObject(), group);
  EXPECT_EQ(index->getTag(), URadioValueGroup::kIndexTag);
  index->setValueUpdating(1, true);
  EXPECT_EQ(second->getValue(), 1) << "the index reaches its member through the target";
  // The fixture still holds a reference to the member, so its count can be read after the group is
  // gone.
  const int references = first->getRefCount();
  group->release();
  EXPECT_EQ(first->getRefCount(), references - 1) << "the group gives its references back";
}

}  // namespace radio_group_tests

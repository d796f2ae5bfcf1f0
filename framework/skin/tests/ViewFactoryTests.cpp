// The view factory through recording creators: which class each element makes and with which
// construction values, the settings every view shares and the cursor view. The binding through
// value references, which the lists library resolves, is tested there.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/DialogControl.h"
#include "framework/controls/Registration.h"
#include "framework/controls/TextEdit.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/tests/ViewFactoryFixtures.h"
#include "framework/views/Cursor.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace view_factory_tests {

using namespace view_factory_fixtures;

// The children are built by index, 0 to 8. They differ in title, icon, bitmap, blink and style,
// and each step checks the class chosen and the values that reached its creator.
TEST_F(ViewFactory, SwitchesPickTheirClassFromTitleIconBitmapBlinkAndScheme) {
  // The controller owns both values once they are added; the pointers kept here serve for
  // comparison.
  auto* textValue = new UStringValue;
  auto* blink = new UIntValue(0, 1);
  controller_.add("shown", textValue);
  controller_.add("blinker", blink);
  load(
      "<switch name=\"go\" title=\"Go\" style=\"push\"/>"
      "<switch name=\"go\" title=\"Go\" style=\"onoff\" bitmap=\"pic\" offset=\"2,3\" "
      "just=\"right\"/>"
      "<switch name=\"go\" title=\"Go\" style=\"push|scheme\" onSwitchon=\"spin\"/>"
      "<switch name=\"go\" icon=\"ico\" bitmap=\"pic\" offset=\"4,5\" onSwitchon=\"spin\"/>"
      "<switch name=\"go\" icon=\"ico\"/>"
      "<switch name=\"go\" bitmap=\"pic\" blink=\"blinker\"/>"
      "<switch name=\"go\" bitmap=\"pic\" style=\"push|action\">"
      "<property name=\"action\" value=\"Edit|Copy\"/></switch>"
      "<switch name=\"go\" bitmap=\"pic\" style=\"push|action\">"
      "<property name=\"action\" value=\"|Copy\"/></switch>"
      "<switch name=\"go\" title=\"shown\" style=\"push\" size=\"0,0,50,30\"/>");
  UBitmap* pic = bitmapNamed("pic");
  UBitmap* ico = bitmapNamed("ico");

  // Title, no value of that name, the scheme's height and "push": the standard push button.
  ASSERT_NE(make(0), nullptr);
  // Kind 0 is the scheme's push button; the recorder for the skin classes was not called, or
  // only() would count two.
  EXPECT_EQ(only().className, "standard0");
  EXPECT_EQ(only().style, 0);
  EXPECT_EQ(only().title, "Go");
  EXPECT_EQ(text(only().rect), "0,0,12,11") << "default size from metrics 2 and 1";

  make(1);  // "onoff": a text switch with its offset and alignment
  EXPECT_EQ(only().className, "UTextSwitch");
  EXPECT_EQ(only().bitmap, pic);
  EXPECT_EQ(only().title, "Go");
  EXPECT_EQ(text(only().offset), "2,3");
  // The value that just="right" arrives as.
  EXPECT_EQ(only().justification, 0x2);
  EXPECT_EQ(only().value2, nullptr);

  // "scheme": the scheme's switch, no handlers although the element has one.
  make(2);
  EXPECT_EQ(only().className, "standard7");
  // Checks this single bit and leaves the other style bits open.
  EXPECT_EQ(only().style & 0x8000, 0x8000);
  EXPECT_EQ(only().title, "(null)");
  // make does not clear gAttached, so this covers all three builds so far.
  EXPECT_TRUE(gAttached.empty());

  // With an event attribute the icon becomes an animated picture, the animations' target.
  UView* iconSwitch = make(3);
  EXPECT_EQ(only().className, "UIconSwitch");
  EXPECT_EQ(only().bitmap, pic);
  ASSERT_NE(only().bitmap2, nullptr);
  // The cast on the next line is unchecked and relies on this test of the kind.
  ASSERT_TRUE(only().bitmap2->isKindOf("UAnimatedBitmap"));
  EXPECT_EQ(static_cast<UAnimatedBitmap*>(only().bitmap2)->getDelegate(), ico);
  EXPECT_EQ(text(only().offset), "4,5");
  ASSERT_EQ(gAttached.size(), 1u) << "an event attribute attaches handlers";
  EXPECT_EQ(gAttached[0].view, iconSwitch);
  EXPECT_EQ(gAttached[0].element, child(3));
  EXPECT_EQ(gAttached[0].picture, only().bitmap2);

  make(4);
  EXPECT_EQ(only().className, "UTransparentButton");
  // Without an event attribute the icon is passed on as it is, with no animated picture around it,
  // and without a bitmap the class is the transparent button.
  EXPECT_EQ(only().bitmap2, ico);
  EXPECT_EQ(only().bitmap, nullptr);

  make(5);
  EXPECT_EQ(only().className, "UBlinkSwitch");
  // The blink attribute is looked up as a value through the controller and arrives as the second
  // value.
  EXPECT_EQ(only().value2, blink);

  make(6);
  EXPECT_EQ(only().className, "USwitch");
  // The bar in "Edit|Copy" separates category from name; the recorder joins them again with a
  // slash.
  EXPECT_EQ(only().command, "Edit/Copy");
  make(7);
  EXPECT_EQ(only().command, "") << "a bar first sets no command";

  // A title naming a text value: a text switch showing it.
  make(8);
  EXPECT_EQ(only().className, "UTextSwitch");
  // The controller knows "shown" but not "Go", which is why the first switch kept its title as
  // plain text and this one is bound to a value.
  EXPECT_EQ(only().value2, textValue);
  // Still the one entry from the icon switch: the builds since then had no event attributes.
  EXPECT_EQ(gAttached.size(), 1u);

  // The scheme supplies no push button: no view, nothing added.
  scheme_->failing[0] = true;
  const int before = parent_->getSubViewCount();
  EXPECT_EQ(make(0), nullptr);
  EXPECT_EQ(parent_->getSubViewCount(), before);
}

// Runs an element's event attributes through the real attacher and looks the results up in the
// event collection, which is keyed by view.
TEST_F(ViewFactory, ASwitchsEventAttributesBecomeItsHandlers) {
  // SetUp had put the recorder in its place. TearDown sets this same attacher again, which changes
  // nothing.
  setUIEventHandlerAttacher(previousAttacher_);  // the skin event handlers
  load(
      "<switch name=\"go\" bitmap=\"pic\" onSwitchon=\"spin\" onMouseover=\"inline:x\" "
      "onMouseout=\"nothing\"/>"
      "<switch name=\"go\" bitmap=\"pic\" style=\"push|scheme\" onSwitchon=\"spin\"/>");
  UView* made = make(0);
  ASSERT_NE(made, nullptr);
  UIEventRecord* record = UIEventCollection::instance().findRecord(made);
  ASSERT_NE(record, nullptr);
  // Of the three attributes only onSwitchon names an animation in the resources, so it is the only
  // one that gets a handler.
  UIEventHandler* handler = record->getHandler(kUIEventSwitchOn);
  ASSERT_NE(handler, nullptr);
  // Guards the unchecked cast below.
  ASSERT_TRUE(handler->isKindOf("UAnimationExecutor"));
  EXPECT_EQ(static_cast<UAnimationExecutor*>(handler)->getPicture(), only().bitmap)
      << "the animation plays on the switch's picture";
  EXPECT_EQ(record->getHandler(kUIEventMouseOver), nullptr) << "no script context";
  EXPECT_EQ(record->getHandler(kUIEventMouseOut), nullptr) << "no such animation";
  UView* schemed = make(1);
  ASSERT_NE(schemed, nullptr);
  // A switch left to the scheme gets no record at all, although it has the same onSwitchon
  // attribute.
  EXPECT_EQ(UIEventCollection::instance().findRecord(schemed), nullptr);
  // From here on made is only a key to look up and must not be dereferenced.
  parent_->removeSubView(made);
  EXPECT_EQ(UIEventCollection::instance().findRecord(made), nullptr) << "gone with the view";
}

// The bitmap attributes decide the class: one strip makes a ribbon slider or an animated knob, a
// handle makes a bitmap slider or knob, and with neither the scheme is asked.
TEST_F(ViewFactory, CheckBoxesSlidersAndKnobsByTheirBitmaps) {
  load(
      "<checkbox name=\"c\" bitmap=\"pic\" style=\"radio|push\"/>"
      "<checkbox name=\"c\" style=\"cross\" size=\"0,0,20,0\"/>"
      "<checkbox name=\"c\" title=\"Tick\"/>"
      "<slider name=\"s\" bitmap=\"strip\" style=\"vertical\" title=\"Level\"/>"
      "<slider name=\"s\" handle=\"ico\" background=\"nothing\" offset=\"1,2\" style=\"vertical\"/>"
      "<slider name=\"s\" handle=\"ico\" background=\"back\"/>"
      "<slider name=\"s\" style=\"vertical\"/>"
      "<knob name=\"k\" bitmap=\"strip\"/>"
      "<knob name=\"k\" handle=\"ico\" background=\"back\" offset=\"3,3\"/>"
      "<knob name=\"k\" title=\"Pan\"/>");
  // One expectation: the child's index in the template, the class it should make and the rectangle
  // the creator should get.
  struct Row {
    int index;
    const char* className;
    URect rect;
  };
  // Metric 9 is 19, hence the square of 19. A size is filled in per side: child 1 gives width 20
  // and height 0, so only the height becomes 19. The strip's frame is 30x8, and a handle does not
  // size the view, so those rectangles stay empty.
  const Row rows[] = {
      {0, "UBitmapCheckBox", URect(0, 0, 19, 19)},  // default size (9, 9)
      {1, "UCrossCheckBox", URect(0, 0, 20, 19)},
      {2, "standard2", URect(0, 0, 19, 19)},
      {3, "URibbonSlider", URect(0, 0, 30, 8)},  // an empty rectangle takes the frame size
      {4, "UBitmapSlider", URect(0, 0, 0, 0)},
      {5, "UBitmapSlider", URect(0, 0, 0, 0)},
      {6, "standard5", URect(0, 0, 0, 0)},
      {7, "UAnimatedKnob", URect(0, 0, 30, 8)},
      {8, "UBitmapKnob", URect(0, 0, 0, 0)},
      {9, "UKnob", URect(0, 0, 0, 0)},  // the scheme makes no knob
  };
  // Kind 6 is the knob. The refusal leaves no record, so the last row sees UKnob alone.
  scheme_->failing[6] = true;
  for (const Row& row : rows) {
    // Names the child's index in any failure message from this pass.
    SCOPED_TRACE(row.index);
    UView* view = make(row.index);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(only().className, row.className);
    EXPECT_EQ(text(only().rect), text(row.rect));
  }
  // Each make clears the records, so the children are built again for the checks on their other
  // values.
  make(0);
  EXPECT_EQ(only().bitmap, bitmapNamed("pic"));
  EXPECT_EQ(only().flags, 0x1 | 0x4) << "radio and push";
  make(2);
  EXPECT_EQ(only().title, "Tick");
  EXPECT_EQ(only().style, 0);
  UView* slider = make(3);
  // The strip arrives as the object, not as one of the two bitmaps.
  EXPECT_EQ(only().object, bitmapNamed("strip"));
  EXPECT_EQ(only().number, 16);
  EXPECT_STREQ(slider->getName().text(), "Level");
  make(4);
  EXPECT_EQ(only().bitmap, bitmapNamed("ico"));
  EXPECT_EQ(only().bitmap2, nullptr);
  // The background "nothing" names no picture, so bitmap2 is null and bit 0x4000 is set; 0x1 comes
  // from "vertical". The next slider has a background and the bit is clear.
  EXPECT_EQ(only().style, 0x1 | 0x4000) << "no background bitmap";
  EXPECT_EQ(text(only().offset), "1,2");
  make(5);
  EXPECT_EQ(only().bitmap2, bitmapNamed("back"));
  EXPECT_EQ(only().style & 0x4000, 0);
  make(6);
  // The same 0x1 that "vertical" gave the bitmap slider.
  EXPECT_EQ(only().style, 0x1) << "the scheme's slider gets the element's style";
  EXPECT_EQ(only().title, "(null)");
  make(8);
  EXPECT_EQ(only().bitmap, bitmapNamed("ico"));
  EXPECT_EQ(only().bitmap2, bitmapNamed("back"));
  EXPECT_EQ(text(only().offset), "3,3");
  UView* knob = make(9);
  EXPECT_STREQ(knob->getName().text(), "Pan");
}

// Covers how a missing attribute reaches the creator, which differs from class to class, and where
// a missing size comes from.
TEST_F(ViewFactory, PanesScalesWidthsAndDefaultSizes) {
  load(
      "<multipane name=\"m\" style=\"hideFrame\" tabwidth=\"40\"/>"
      "<multipane name=\"m\" style=\"tabsTop\"/>"
      "<bitmapscale name=\"b\" bitmap=\"pic\" background=\"nothing\"/>"
      "<bitmapscale name=\"b\" bitmap=\"pic\" background=\"back\" segmentsize=\"3\"/>"
      "<text name=\"t\" title=\"T\"/>"
      "<edit name=\"e\" title=\"E\"/>"
      "<text name=\"t\" displaywidth=\"25\" size=\"5,6,70,0\"/>"
      "<label title=\"L\"/>"
      "<image bitmap=\"pic\" title=\"img\">"
      "<property name=\"animation-mode\" value=\"backward|interrupt|repeat\"/></image>");
  make(0);
  // "hideFrame" selects the tab view; the second pane, with "tabsTop", becomes a multi pane.
  EXPECT_EQ(only().className, "UTabView");
  EXPECT_EQ(only().number, 40);
  make(1);
  EXPECT_EQ(only().className, "UMultiPane");
  // No tabwidth was given, and it is passed as 0.
  EXPECT_EQ(only().number, 0);

  const int before = parent_->getSubViewCount();
  EXPECT_EQ(make(2), nullptr) << "one of the two bitmaps";
  // The missing background is noticed before any creator is called, so there is no record as well
  // as no view.
  EXPECT_TRUE(gRecords.empty());
  EXPECT_EQ(parent_->getSubViewCount(), before);
  EXPECT_NE(make(3), nullptr);
  EXPECT_EQ(only().className, "UBitmapScale");
  // The segmentsize of the element.
  EXPECT_EQ(only().number, 3);

  make(4);
  EXPECT_EQ(only().className, "UTextDisplay");
  EXPECT_EQ(only().number, -1) << "text passes a missing width";
  EXPECT_EQ(text(only().rect), "0,0,14,13") << "default size from metrics 4 and 3";
  make(5);
  EXPECT_EQ(only().className, "UTextEdit");
  EXPECT_EQ(only().number, 0) << "edit counts a missing width as 0";
  make(6);
  EXPECT_EQ(only().number, 25);
  // The size is left, top, width and height: 5 + 70 gives the right edge 75. The height 0 is
  // replaced by metric 3, which is 13, and 6 + 13 gives 19.
  EXPECT_EQ(text(only().rect), "5,6,75,19");
  make(7);
  EXPECT_EQ(only().className, "ULabel");
  // A label takes the same default size as a text display, 14 by 13.
  EXPECT_EQ(text(only().rect), "0,0,14,13");
  EXPECT_EQ(only().title, "L");
  make(8);
  EXPECT_EQ(only().className, "UImage");
  EXPECT_EQ(only().bitmap, bitmapNamed("pic"));
  EXPECT_EQ(only().flags, 0x60) << "the direction bits of the animation mode";
}

// Checks two separate things: how a decor finds its background colour, and how a radio group
// builds and lays out its buttons when some stand inside variants.
TEST_F(ViewFactory, DecorColoursAndRadioGroupsWithVariants) {
  UColor named(0x1000, 0x2000, 0x3000);
  // A second scheme beside the fixture's current one; the name "panelColor" is known only here.
  auto* application = new UScheme;
  application->setNamedColor("panelColor", named);
  UScheme::setApplicationScheme(application);
  load(
      "<decor title=\"d\" mode=\"refresh-color\" bgcolor=\"panelColor\"/>"
      "<decor mode=\"refresh-color\" bgcolor=\"nothing\"/>"
      "<decor bgcolor=\"#102030\"/>"
      "<radiogroup name=\"r\" align=\"vert\" spacing=\"4\">"
      "<radiobutton title=\"a\" size=\"0,0,30,10\"/>"
      "<variant condition=\"SHOWN\"><radiobutton title=\"b\" size=\"0,0,30,12\"/></variant>"
      "<variant condition=\"HIDDEN\"><radiobutton title=\"c\" size=\"0,0,30,12\"/></variant>"
      "<radiobutton title=\"d\" size=\"0,0,30,10\"/></radiogroup>");
  UView* decor = make(0);
  EXPECT_EQ(only().className, "UFrame");
  EXPECT_TRUE(only().hasColor) << "a named colour of the application scheme";
  // Both sides go through toRGB, so the expectation does not depend on how the components are
  // reduced.
  EXPECT_EQ(only().rgb, named.toRGB());
  EXPECT_STREQ(decor->getName().text(), "d");
  make(1);
  // An unknown colour name gives the creator no colour at all instead of a default one.
  EXPECT_FALSE(only().hasColor);
  make(2);
  EXPECT_TRUE(only().hasColor);
  EXPECT_EQ(only().rgb, 0x102030u);
  // Taken out of use before its reference is dropped, so no released scheme stays installed.
  UScheme::setApplicationScheme(nullptr);
  application->release();

  // Set after load and still effective, since variants are decided when the view is built.
  // "HIDDEN" is not a key and so counts as false.
  controller_.conditions["SHOWN"] = true;
  UView* group = make(3);
  ASSERT_NE(group, nullptr);
  std::vector<std::string> made;
  for (const Record& r : gRecords) made.push_back(r.className + ":" + r.title);
  // The group is recorded before its buttons. A variant makes no view of its own: "b" follows "a"
  // as if written there, and "c" is left out.
  EXPECT_EQ(made, (std::vector<std::string>{"URadioGroup:", "standard3:a", "standard3:b", "standard3:d"}));
  ASSERT_EQ(group->getSubViewCount(), 3);
  // The buttons are stacked with the spacing of 4. The first ends at 10, so the second runs from
  // 14 to 26 with its height of 12, and the third from 30 to 40. The group is a plain view here,
  // so the layout does not come from a radio group class.
  EXPECT_EQ(text(group->getSubView(0)->getFrameRect()), "0,0,30,10");
  EXPECT_EQ(text(group->getSubView(1)->getFrameRect()), "0,14,30,26");
  EXPECT_EQ(text(group->getSubView(2)->getFrameRect()), "0,30,30,40");
}

// The settings that follow the making of a view whatever its class: font, tooltip, attachment,
// focus, and the extra view for a cursor.
TEST_F(ViewFactory, TheCommonTailAndTheCursorView) {
  load(
      "<font name=\"f\" face=\"Arial\" size=\"11\"><text name=\"x\" tip=\"Tip $n\" attach=\"all\" "
      "focus=\"no\" size=\"0,0,40,12\"/></font>"
      "<view name=\"inner\"/>"
      "<text name=\"x\" cursor=\"grab\" size=\"5,5,40,12\"/>"
      "<text name=\"x\" cursor=\"nothing\" size=\"5,5,40,12\"/>",
      "<template name=\"inner\" size=\"0,0,80,40\"><text size=\"1,1,20,10\"/></template>");
  // The variable has to exist while the view is built, because the tip is expanded then; it still
  // reads "Tip 3" after the pop.
  wizard_.pushVariable("$n", CmVariant(int32_t(3)));
  // Child 0 is the font element and the text is inside it. Building the text directly shows that
  // the font is found from the element's surroundings, not handed down by an outer build.
  UView* display = makeFrom(child(0)->childAt(0));
  wizard_.popVariable();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(only().hasFont) << "the enclosing font";
  CmText tip;
  display->getTooltip(tip);
  EXPECT_STREQ(tip.text(), "Tip 3");
  // "all" sets four bits at once; "left" alone is 0x100.
  EXPECT_EQ(display->getAttachment(), 0xF00u);
  EXPECT_FALSE(display->wantsFocus());
  EXPECT_EQ(display->getParent(), parent_);

  // A view named like a template builds it in place and, without a size, takes its size.
  UView* inner = make(1);
  ASSERT_NE(inner, nullptr);
  // The size of the template "inner", as the element itself gives none.
  EXPECT_EQ(text(inner->getFrameRect()), "0,0,80,40");
  EXPECT_EQ(inner->getSubViewCount(), 1);
  // The first record is the text inside the template, not a UView for the template's own view.
  EXPECT_EQ(gRecords.front().className, "UTextDisplay");

  const int before = parent_->getSubViewCount();
  UView* withCursor = make(2);
  ASSERT_EQ(parent_->getSubViewCount(), before + 2);
  UView* cursorView = parent_->getSubView(before);
  // The records have the order of making, text first. The parent's list has the opposite order,
  // because the cursor view is put in ahead of the text.
  EXPECT_EQ(gRecords.front().className, "UTextDisplay");
  EXPECT_EQ(gRecords.back().className, "UCursorView");
  // The same rectangle as the text's own: 5 + 40 and 5 + 12.
  EXPECT_EQ(text(cursorView->getFrameRect()), "5,5,45,17");
  EXPECT_EQ(parent_->getSubView(before + 1), withCursor) << "the cursor view comes first";
  make(3);
  EXPECT_EQ(parent_->getSubViewCount(), before + 3) << "an unknown cursor adds no cursor view";

  // viewCreated answering null: nothing added, no cursor view either.
  controller_.suppress = true;
  EXPECT_EQ(make(2), nullptr);
  EXPECT_EQ(parent_->getSubViewCount(), before + 3);
  // The controller was asked about the text element before its view was dropped.
  EXPECT_EQ(controller_.seen.back(), UITextElement::kType);
}

// The real classes: a template of text, edit, label, button, decor and rows in a panel.
class TemplatePanel : public ::testing::Test {
 protected:
  // Registers the skin's and the controls' creators with no recorders over them, so templates here
  // build the real control classes.
  void SetUp() override {
    registerFrameworkSkin();
    registerFrameworkControls();
    controller_ = window_test_support::makeController();
    // system_ must outlive the controller that is given it: it is declared first, and TearDown
    // resets the controller before any member is destroyed.
    controller_->setSystem(&system_);
    panel_ = new UPanel(URect(200, 200, 560, 420), UWindow::kCaption, "skin");
  }
  void TearDown() override {
    // The panel is closed and released while the controller still exists.
    panel_->close();
    panel_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // Searches depth first, the given view included, and returns the first match, or null when there
  // is none. The result may be cast to the class asked for.
  static UView* findOfClass(UView* view, const char* className) {
    if (view->isKindOf(className)) return view;
    for (int i = 0; i < view->getSubViewCount(); ++i)
      if (UView* found = findOfClass(view->getSubView(i), className)) return found;
    return nullptr;
  }

  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
};

// Takes one value all the way round: found by name for the edit, shown in a native window, changed
// there, and written back on Return.
TEST_F(TemplatePanel, BuildsNativeControlsAndReturnCommitsTheEdit) {
  UIWizard wizard;
  wizard.loadDescriptionText(
      "<skin><templates><template name=\"form\" size=\"0,0,340,200\">"
      "<row spacing=\"4\"><text name=\"amount\" title=\"Amount\" size=\"0,0,90,20\"/>"
      "<edit name=\"amount\" size=\"0,0,80,20\"/></row>"
      "<label title=\"Caption\" size=\"0,40,80,16\"/>"
      "<button name=\"press\" title=\"OK\" size=\"0,70,70,24\"/>"
      "<decor bgcolor=\"#C0C0C0\" size=\"100,70,60,24\"/>"
      "</template></templates></skin>");
  Controller handler;
  auto* amount = new UIntValue(0, 1000);
  // Starts at a number other than the one typed later, so a commit that did not happen would show.
  amount->setValue(5);
  // The text display and the edit share the name "amount", so both refer to this one value.
  handler.add("amount", amount);
  handler.add("press", new UIntValue(0, 1));
  // Built without a parent, so the test adds the view to the panel itself.
  UView* content = wizard.createViewFromTemplate("form", &handler, nullptr);
  ASSERT_NE(content, nullptr);
  panel_->addSubView(content);
  for (const char* className : {"UTextDisplay", "ULabel", "UFrame", "URowColumn"})
    EXPECT_NE(findOfClass(content, className), nullptr) << className;
  auto* edit = static_cast<UTextEdit*>(findOfClass(content, "UTextEdit"));
  auto* button = static_cast<UTextButton*>(findOfClass(content, "UTextButton"));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(button, nullptr);
  // The edit holds the very object the controller answered, not a copy of it.
  EXPECT_EQ(edit->getValue(), amount);

  ASSERT_TRUE(panel_->open());
  // Lets the messages that opening causes be handled before the native windows are looked at.
  for (int i = 0; i < 20; ++i) controller_->processNextMessage();
  EXPECT_TRUE(IsWindow(button->getNativeControl())) << "the native button";
  // The edit window asked for next is the one that is there once the edit has the focus.
  controller_->setFocusView(edit);
  HWND cell = edit->getCell().getEditWindow();
  ASSERT_TRUE(IsWindow(cell)) << "the native edit";
  // Changes only the native window's text; the value is written when the edit commits.
  SetWindowTextA(cell, "42");
  // Posted, not sent, so the key goes through the message queue that the controller works off
  // below.
  PostMessageA(cell, WM_KEYDOWN, VK_RETURN, 1);
  // The cell closing is the sign that Return was handled; only then is the value read.
  ASSERT_TRUE(window_test_support::pumpUntil(
      *controller_, [&] { return !edit->getCell().isOpen(); }, 500));
  EXPECT_EQ(amount->getValue(), 42);
}

// Ignores the element and gives a fixed name and size, so a view made here is recognised by its
// name.
UView* makeRegisteredKind(UIDescriptionElement*, UHandlerBase*) {
  return new UView(URect(0, 0, 7, 7), "registered");
}
// Its own rectangle is empty but it holds a view, which is the case where the size has to come
// from the content.
UView* makeFilledKind(UIDescriptionElement*, UHandlerBase*) {
  auto* view = new UView(URect(3, 4, 3, 4), "filled");
  view->addSubView(new UView(URect(5, 5, 25, 15), "inside"));
  return view;
}
// Names the view after the element, so the test can tell it from one made by a registered class.
UView* makeDefaultControl(UIDescriptionElement* element, UHandlerBase*) {
  return new UView(URect(0, 0, 9, 9), element->getName().text());
}

// Follows the ways a view or control element can be answered: by the controller, by a registered
// class, as a plain view, or by the application's default maker.
TEST_F(ViewFactory, ViewAndControlElementsByControllerTemplateAndRegisteredClass) {
  registerViewClass("factoryKind", &makeRegisteredKind);
  registerViewClass("factoryFilled", &makeFilledKind);
  registerControlClass("factoryControl", &makeRegisteredKind);
  load(
      "<view name=\"own\"/>"
      "<view name=\"factory$k\" attach=\"left\"/>"
      "<view name=\"nothing\" title=\"plain\" size=\"1,1,5,5\"/>"
      "<control name=\"c\" class=\"factoryControl\"/>"
      "<control name=\"c\" class=\"unknownControl\"/>"
      "<view name=\"factoryFilled\" size=\"3,4,0,0\"/>");
  UView* own = make(0);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->getName().text(), "controller's");
  // The controller's view was taken as it is, with no creator called for it.
  EXPECT_TRUE(gRecords.empty());

  // Turns the name "factory$k" into "factoryKind", which is the registered class.
  wizard_.pushVariable("$k", CmVariant("Kind"));
  UView* registered = make(1);
  wizard_.popVariable();
  ASSERT_NE(registered, nullptr);
  EXPECT_STREQ(registered->getName().text(), "registered");
  // The attach attribute also applies to a view that a registered maker returned.
  EXPECT_EQ(registered->getAttachment(), 0x100u);
  // The expansion lasts only for the build, so the same element can be built again with another
  // value of the variable.
  EXPECT_STREQ(child(1)->getName().text(), "factory$k") << "the name is restored";

  make(2);
  // "nothing" is unknown to the controller, the templates and the registered classes, so the plain
  // view's creator is called.
  EXPECT_EQ(only().className, "UView");
  EXPECT_EQ(only().title, "plain");
  // Width and height are added to the left and top: 1 + 5 gives 6.
  EXPECT_EQ(text(only().rect), "1,1,6,6");

  UView* control = make(3);
  ASSERT_NE(control, nullptr);
  EXPECT_STREQ(control->getName().text(), "registered");
  // Without a registered class: the application's default, none until it installs one.
  const int before = parent_->getSubViewCount();
  EXPECT_EQ(make(4), nullptr);
  EXPECT_EQ(parent_->getSubViewCount(), before);
  // Setting returns the maker in force before. It is put back straight after the build, ahead of
  // the ASSERT that could leave the test early.
  UIDefaultControlMaker previous = setUIDefaultControlMaker(&makeDefaultControl);
  UView* fallback = make(4);
  setUIDefaultControlMaker(previous);
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback->getName().text(), "c");

  // An empty rectangle: the view is fitted to what it holds, which stays in place.
  UView* filled = make(5);
  ASSERT_NE(filled, nullptr);
  // Measured from the view's origin to the far edges of the content: the inner view is 20 by 10
  // but starts at 5,5, which gives 25 by 15.
  EXPECT_EQ(filled->getFrameRect().getWidth(), 25);
  EXPECT_EQ(filled->getFrameRect().getHeight(), 15);
  EXPECT_EQ(text(filled->getSubView(0)->getFrameRect()), "5,5,25,15");
}

}  // namespace view_factory_tests

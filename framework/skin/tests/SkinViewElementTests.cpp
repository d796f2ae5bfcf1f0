/*
 * Checks how the elements of a skin description turn attribute text into fields and fields back
 * into text. Whole skins are read from a string with readText and their views fetched by name,
 * while single elements are fed a short attribute list directly. Many tests then write the element
 * and read the result into a fresh one, so that a word and its value must agree in both
 * directions. Sizes that refer to defines or other views get their numbers only in
 * resolveTemplates, so those tests call it between reading and checking. Some tests change
 * process-wide settings, such as the knob mode, the scheme, the case mode and the condition
 * evaluator, and set them back themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "framework/skin/description/Elements.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Geometry.h"

namespace skin_view_element_test {

using skin_fixtures::ReadResult;
using skin_fixtures::readText;

// Searches all templates to any depth and gives the first view of that name, so the names within
// one skin should differ unless a test wants the first match. The element belongs to the
// description and is valid only while read lives. The result is null when nothing is found.
UIViewElement* view(const ReadResult& read, const char* name) {
  UIDescriptionElement* found = read.root().getTemplates()->findChild(name, kUITagView, true);
  return found ? static_cast<UIViewElement*>(found) : nullptr;
}

// "(absent)" tells an attribute that was not written from one written as an empty string. The
// value is returned as a string because the attribute list it points into ends with this function.
std::string written(const UIViewElement& element, const char* name) {
  UIAttributeList attributes;
  element.writeAttributes(attributes);
  const char* value = attributes.getAttribute(name);
  return value ? value : "(absent)";
}

// Covers both ways of giving a place: "size" holds origin and extent, "rect" holds two corners. So
// size 1,2,3,4 gives the corners 1,2,4,6, and rect 10,10,110,60 is written back as size
// 10,10,100,50.
TEST(UIViewElement, GeometryAttachAndFocusTable) {
  ReadResult read;
  readText(
      "<skin><templates><template name=\"t\">"
      "<view name=\"both\" size=\"1,2,3,4\" rect=\"10,10,110,60\"/>"
      "<view name=\"rect\" rect=\"10,10,110,60\"/>"
      "<view name=\"expr\" size=\"0,0,def.W,20\"/>"
      "<view name=\"zero\"/>"
      "<view name=\"all\" attach=\"all\"/>"
      "<view name=\"words\" attach=\"left|top|right|bottom\" focus=\"nothing\"/>"
      "<view name=\"star\" size=\"10,0,*,*\" focus=\"yes\" cursor=\"hand\"/>"
      "</template></templates></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  struct Case {
    const char* name;
    int32_t rect[4];
    const char* expression;
    int32_t attach;
    bool noFocus;
    const char* sizeWritten;
    const char* attachWritten;
  };
  // With both attributes present, size wins. A size that holds a name can't be turned into numbers
  // yet, so the rect stays empty and the text waits in sizeExpression. Naming all four edges in
  // attach gives the same 0xF00 as "all" and is written in the short form.
  const Case cases[] = {
      {"both", {1, 2, 4, 6}, "", 0, false, "1,2,3,4", ""},
      {"rect", {10, 10, 110, 60}, "", 0, false, "10,10,100,50", ""},
      {"expr", {0, 0, 0, 0}, "0,0,def.W,20", 0, false, "", ""},
      {"zero", {0, 0, 0, 0}, "", 0, false, "", ""},
      {"all", {0, 0, 0, 0}, "", 0xF00, false, "", "all"},
      {"words", {0, 0, 0, 0}, "", 0xF00, true, "", "all"},
      {"star", {10, 0, INT32_MAX, INT32_MAX}, "", 0, false, "10,0,2147483647,2147483647", ""},
  };
  for (const Case& c : cases) {
    UIViewElement* element = view(read, c.name);
    ASSERT_NE(element, nullptr) << c.name;
    URect rect;
    // A star stands for the largest extent, so for "star" the right edge would be 10 + INT32_MAX.
    // It stops at INT32_MAX instead of wrapping to a negative number, while the written size still
    // shows the full extent.
    element->getRect(rect);
    EXPECT_EQ(rect.left, c.rect[0]) << c.name;
    EXPECT_EQ(rect.top, c.rect[1]) << c.name;
    EXPECT_EQ(rect.right, c.rect[2]) << c.name << " (saturated)";
    EXPECT_EQ(rect.bottom, c.rect[3]) << c.name;
    EXPECT_STREQ(element->sizeExpression.text() ? element->sizeExpression.text() : "",
                 c.expression)
        << c.name;
    EXPECT_EQ(element->attach, c.attach) << c.name;
    EXPECT_EQ(element->noFocus, c.noFocus) << c.name;
    // A view with no size, or with one not yet resolved, writes an empty "size" and does not leave
    // it out.
    EXPECT_EQ(written(*element, "size"), c.sizeWritten) << c.name;
    EXPECT_EQ(written(*element, "attach"), c.attachWritten) << c.name;
    // Focus differs from size and attach: it appears only when focus is refused, and then as "no",
    // whatever word was read.
    EXPECT_EQ(written(*element, "focus"), c.noFocus ? "no" : "(absent)") << c.name;
  }
  EXPECT_STREQ(view(read, "star")->cursorName.text(), "hand");
}

// Body stands before Title but uses its bottom and width, so resolving can't simply go down the
// list: Title has to be evaluated when Body asks for it.
TEST(UIViewElement, SizesResolveAgainstDefinesAndNeighboursOnce) {
  ReadResult read;
  readText(
      "<skin><definitions><define name=\"W\" value=\"300\"/></definitions>"
      "<templates><template name=\"t\">"
      "<view name=\"Body\" size=\"10,Title.bottom+4,Title.width,def.W\"/>"
      "<view name=\"Title\" size=\"5,5,def.W/2,20\"/>"
      "<view name=\"Loner\" size=\"Nobody.right+1,0,def.Missing+7,1\"/>"
      "</template>"
      "<template name=\"empty\"><view name=\"a\" size=\"10,10,5,5\"/>"
      "<view name=\"b\" size=\"-20,40,10,10\"/></template>"
      "</templates></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  read.description->resolveTemplates();
  struct Case {
    const char* name;
    int32_t rect[4];
  };
  // W is 300, so Title is 150 wide and ends at 155,25. Body then starts at 25 + 4 = 29, is 150
  // wide and 300 high, and ends at 160,329. Unknown views and defines count as 0, which makes
  // Loner 1,0 with a width of 0 + 7.
  const Case cases[] = {
      {"Title", {5, 5, 155, 25}},
      {"Body", {10, 29, 160, 329}},
      {"Loner", {1, 0, 8, 1}},
  };
  for (const Case& c : cases) {
    UIViewElement* element = view(read, c.name);
    ASSERT_NE(element, nullptr) << c.name;
    URect rect;
    element->getRect(rect);
    EXPECT_EQ(rect.left, c.rect[0]) << c.name;
    EXPECT_EQ(rect.top, c.rect[1]) << c.name;
    EXPECT_EQ(rect.right, c.rect[2]) << c.name;
    EXPECT_EQ(rect.bottom, c.rect[3]) << c.name;
    // The expression is cleared once its numbers are stored, which marks the view as done.
    EXPECT_TRUE(element->sizeExpression.isEmpty()) << c.name << ": evaluated once";
  }
  // An empty template answers the union of its views.
  auto* empty = static_cast<UIViewElement*>(read.description->findTemplate("empty"));
  ASSERT_NE(empty, nullptr);
  // A template counts as its own enclosing template, and a view inside it finds the same one.
  EXPECT_EQ(empty->findEnclosingTemplate(), empty);
  EXPECT_EQ(view(read, "a")->findEnclosingTemplate(), empty);
  URect bounds;
  empty->getBounds(bounds);
  // View a covers 10,10 to 15,15 and view b covers -20,40 to -10,50. Their union takes the
  // outermost edge on each side.
  EXPECT_EQ(bounds.left, -20);
  EXPECT_EQ(bounds.top, 10);
  EXPECT_EQ(bounds.right, 15);
  EXPECT_EQ(bounds.bottom, 50);
  UIViewElement lone;
  // The rect still holds the union from above, so this also checks that an element without views
  // overwrites it with an empty one.
  lone.getBounds(bounds);
  EXPECT_TRUE(bounds.isEmpty());
}

// Also shows that style words may be separated by a bar or by a space, as in "cancel ok".
TEST(UITemplateElement, StyleWordsButtonsAndLimits) {
  ReadResult read;
  readText(
      "<skin><templates>"
      "<template name=\"d\" style=\"dialogstyle|sizable\" buttons=\"cancel ok\""
      " background-style=\"hrepeat|keepaspect\" sizelimit=\"1,2,300,400\" shape=\"round\"/>"
      "<template name=\"bad\" sizelimit=\"1,2\"/>"
      "</templates></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  auto* dialog = static_cast<UITemplateElement*>(read.description->findTemplate("d"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowKind, 0x400F2);
  // The flags hold everything in the kind and one bit more, so both fields have to survive the
  // round trip below.
  EXPECT_EQ(dialog->windowFlags, 0x400F2 | 0x1);
  EXPECT_EQ(dialog->buttons, 0x3);
  EXPECT_EQ(dialog->backgroundStyle, 0x102);
  // A size limit is read as four edges and not as origin and extent: the third number is the right
  // edge itself, 300 and not 1 + 300.
  EXPECT_EQ(dialog->sizeLimit.right, 300);
  EXPECT_STREQ(dialog->shape.text(), "round");
  auto* bad = static_cast<UITemplateElement*>(read.description->findTemplate("bad"));
  EXPECT_TRUE(bad->sizeLimit.isEmpty()) << "a malformed limit leaves it unchanged";
  // Written and read again, the words give the same values.
  UIAttributeList attributes;
  dialog->writeAttributes(attributes);
  const std::string style = attributes.getAttribute("style");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // "dialogstyle|".
  EXPECT_EQ(style.rfind("dialogstyle|", 0), 0u) << style;
  UITemplateElement again;
  again.readAttributes(attributes);
  EXPECT_EQ(again.windowKind, dialog->windowKind);
  EXPECT_EQ(again.windowFlags, dialog->windowFlags);
  EXPECT_EQ(again.buttons, 0x3);
  EXPECT_STREQ(attributes.getAttribute("sizelimit"), "1,2,300,400");
}

// A control element keeps the attributes it was read from, known or not, so that the class named
// in "class" can ask for them later.
TEST(UIControlElement, KeepsItsAttributesForTheControlClass) {
  ReadResult read;
  readText(
      "<skin><templates><template name=\"t\">"
      "<control name=\"c\" class=\"Meter\" peak=\"hold\" just=\"right\""
      " style=\"border|led|immediate\" size=\"1,1,10,10\"/>"
      "</template></templates></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  auto* control = static_cast<UIControlElement*>(view(read, "c"));
  ASSERT_NE(control, nullptr);
  // No such view is in the skin, so the search gives null. The control without a class is
  // therefore filled from a hand-made list below.
  EXPECT_EQ(view(read, "bare"), nullptr);
  UIAttributeList bareAttributes;
  bareAttributes.setAttribute("name", "bare");
  bareAttributes.setAttribute("just", "");
  UIControlElement bareElement;
  bareElement.readAttributes(bareAttributes);
  UIControlElement* bare = &bareElement;
  EXPECT_TRUE(control->isComplete());
  EXPECT_FALSE(bare->isComplete()) << "no class: the reader drops it";
  CmText text;
  EXPECT_TRUE(control->getClassName(text));
  EXPECT_STREQ(text.text(), "Meter");
  EXPECT_STREQ(control->getAttribute("peak"), "hold");
  EXPECT_STREQ(control->getAttribute("missing"), "");
  EXPECT_FALSE(bare->getClassName(text));
  int32_t just = -1, style = -1;
  EXPECT_TRUE(control->getJustification(just));
  // The expected number comes from the parser that other elements use, so the test fixes the
  // agreement between the two and not a particular value.
  EXPECT_EQ(just, UIAttributeList::parseJustification("right", 0));
  // just still holds the value read from the first control, and the check that follows shows that
  // a failed call does not touch it.
  EXPECT_FALSE(bare->getJustification(just)) << "an empty just leaves it";
  EXPECT_EQ(just, UIAttributeList::parseJustification("right", 0));
  EXPECT_TRUE(control->getDisplayStyle(style));
  // The same style text is read by two tables: "immediate" means nothing to a display and is
  // passed over, while an edit field adds 0x8000 for it.
  EXPECT_EQ(style, 0x21);
  EXPECT_TRUE(control->getEditStyle(style));
  EXPECT_EQ(style, 0x8021);
  // Unlike the justification, a style that is not there sets the result to 0 as well as returning
  // false.
  EXPECT_FALSE(bare->getDisplayStyle(style));
  EXPECT_EQ(style, 0);
  // An element that has read no attributes must still answer: false for a style and an empty
  // string, not null, for an attribute.
  UIControlElement none;
  EXPECT_FALSE(none.getEditStyle(style));
  EXPECT_STREQ(none.getAttribute("class"), "");

  UIAttributeList attributes;
  bare->writeAttributes(attributes);
  // The class is written even when there is none, as an empty string.
  ASSERT_NE(attributes.getAttribute("class"), nullptr);
  EXPECT_STREQ(attributes.getAttribute("class"), "");
  UIAttributeList full;
  control->writeAttributes(full);
  EXPECT_STREQ(full.at(0)->getName().text(), "name") << "kept attributes in document order";
  EXPECT_STREQ(full.getAttribute("peak"), "hold");
  EXPECT_STREQ(full.getAttribute("size"), "1,1,10,10");
}

// One element of a tag read from its attributes alone.
template <class Element>
void readOne(Element& element, std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // Attributes not in the list are simply not there for the element, which lets tests check
  // defaults and what a second reading changes.
  UIAttributeList attributes;
  for (const auto& pair : pairs) attributes.setAttribute(pair.first, pair.second);
  element.readAttributes(attributes);
}

// Writes the style into a list and reads that into a new element, so nothing but the written words
// can carry the value across. Element needs a default constructor and a style field.
template <class Element>
int32_t readBack(const Element& element) {
  UIAttributeList attributes;
  element.writeAttributes(attributes);
  Element again;
  again.readAttributes(attributes);
  return again.style;
}

// Each lambda hides its element type behind one function signature, so switches, sliders, check
// boxes and up-down boxes can share a table.
TEST(UIValueControlElements, StyleWordsTable) {
  struct Case {
    const char* what;
    int32_t (*read)(const char* style);
    const char* style;  // null: no "style"
    int32_t value;
  };
  auto switchStyle = [](const char* style) {
    UISwitchElement element;
    // Without a style nothing is read at all, so that row shows the value the constructor gives.
    if (style) readOne(element, {{"style", style}});
    // The round trip runs for each row of this kind, on top of the number in the table. The
    // up-down box below has no such check.
    EXPECT_EQ(readBack(element), element.style) << "written and read back";
    return element.style;
  };
  auto sliderStyle = [](const char* style) {
    UISliderElement element;
    if (style) readOne(element, {{"style", style}});
    EXPECT_EQ(readBack(element), element.style) << "written and read back";
    return element.style;
  };
  auto checkStyle = [](const char* style) {
    UICheckBoxElement element;
    if (style) readOne(element, {{"style", style}});
    EXPECT_EQ(readBack(element), element.style) << "written and read back";
    return element.style;
  };
  auto upDownStyle = [](const char* style) {
    UIUpDownBoxElement element;
    if (style) readOne(element, {{"style", style}});
    return element.style;
  };
  // The unary plus turns a lambda without captures into the plain function pointer that the table
  // holds. "onoff|push" gives 0 because push is looked for before onoff, and "menu" next to
  // "commandmenu" doesn't change the 6.
  const Case cases[] = {
      {"switch default onoff", +switchStyle, nullptr, 1},
      {"commandmenu immediate", +switchStyle, "commandmenu|immediate", 6 | 0x100},
      {"push comes first", +switchStyle, "onoff|push", 0},
      {"menu inside commandmenu", +switchStyle, "commandmenu menu", 6},
      {"clickthrough", +switchStyle, "clickthrough", 0x2000},
      {"vertical-small-reversed", +sliderStyle, "vertical-small-reversed", 0x7},
      {"split-centered", +sliderStyle, "split-centered", 0xC00000},
      {"slider without style", +sliderStyle, nullptr, 0},
      {"cross radio", +checkStyle, "cross|radio", 0x3},
      {"updown left", +upDownStyle, "left|repeat", 0x90},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.style), c.value) << c.what;

  UISwitchElement clickThrough;
  readOne(clickThrough, {{"style", "clickthrough"}});
  UIAttributeList attributes;
  clickThrough.writeAttributes(attributes);
  // The writer spells out words that were not given: push for a kind of 0, and edit. Attributes
  // with nothing in them are written empty.
  EXPECT_STREQ(attributes.getAttribute("style"), "push|clickthrough|edit");
  EXPECT_STREQ(attributes.getAttribute("just"), "");
  EXPECT_STREQ(attributes.getAttribute("onSwitchoff"), "");
}

TEST(UIValueControlElements, KnobsRadioGroupsAndScrollBars) {
  UIKnobElement withBitmap;
  // All four attributes are given, but a bitmap takes over the knob's look, so handle, background
  // and offset stay unread. The next knob has no bitmap, and there the same attributes count.
  readOne(withBitmap,
          {{"bitmap", "strip"}, {"handle", "h"}, {"background", "b"}, {"offset", "3,4"}});
  EXPECT_STREQ(withBitmap.bitmap.text(), "strip");
  EXPECT_TRUE(withBitmap.handle.isEmpty()) << "the bitmap hides the handle";
  EXPECT_TRUE(withBitmap.background.isEmpty());
  EXPECT_EQ(withBitmap.offset.x, 0);
  UIKnobElement withHandle;
  readOne(withHandle, {{"handle", "h"}, {"offset", "3,4"}, {"style", "rotate-handle"}});
  EXPECT_STREQ(withHandle.handle.text(), "h");
  EXPECT_EQ(withHandle.offset.y, 4);
  EXPECT_EQ(withHandle.style, 0x1000);

  // The knob mode belongs to the process and not to an element. It starts as circular here so that
  // the change to linear can be seen, and is put back at the end for later tests.
  setKnobMode(kKnobCircular);
  UIKnobElement setter;
  readOne(setter, {{"knobmode", "linear"}});
  EXPECT_EQ(getKnobMode(), kKnobLinear) << "one knob sets the mode of all";
  UIAttributeList written;
  setter.writeAttributes(written);
  EXPECT_EQ(written.getAttribute("knobmode"), nullptr) << "the mode is not kept";
  readOne(setter, {{"knobmode", "relativ-circular"}});
  EXPECT_EQ(getKnobMode(), kKnobCircular) << "\"circular\" stands whole after the \"-\" and comes first";
  setKnobMode(kKnobCircular);

  UIRadioGroupElement group;
  // Text that is no number gives a spacing of 0 here, whereas the frame element further down keeps
  // its default.
  readOne(group, {{"align", "horiz"}, {"style", "respectValue"}, {"spacing", "x"}});
  EXPECT_EQ(group.alignment, 2);
  EXPECT_EQ(group.style, 1);
  EXPECT_EQ(group.spacing, 0);
  UIAttributeList groupWritten;
  group.writeAttributes(groupWritten);
  EXPECT_STREQ(groupWritten.getAttribute("spacing"), "0");
  EXPECT_STREQ(groupWritten.getAttribute("align"), "horiz");

  UIScrollBarElement bar;
  readOne(bar, {{"style", "vertical"}, {"bitmaps", "a,b"}});
  EXPECT_EQ(bar.style, 1);

  UISliderElement slider;
  readOne(slider, {{"bitmap", "s"}, {"stripcolor", "#FF0000"}});
  UIAttributeList sliderWritten;
  slider.writeAttributes(sliderWritten);
  EXPECT_EQ(sliderWritten.getAttribute("bitmap"), nullptr) << "a slider's bitmap is not written";
}

// The table holds pointers to the base class, so one loop checks how each kind of text element
// applies its own defaults and words.
TEST(UITextElements, JustificationPopDownStylesAndColours) {
  struct Case {
    const char* what;
    UITextElement* element;
    std::initializer_list<std::pair<const char*, const char*>> attributes;
    int32_t style;
    int32_t just;
    const char* styleWritten;
    const char* justWritten;
  };
  UITextElement centre, plain;
  // Each row has an element of its own, so no value read for one row can reach another.
  UIOptMenuElement menu, menuOff, menuOn, menuCentre;
  UIEditElement edit;
  UIValueBoxElement box;
  UIBitmapTextElement bitmapText;
  // Words must match in case, so "Center" is ignored. A justification of 0 is the default of a
  // text and written empty, but an option menu defaults to 1 and must write "center". Words come
  // out in a fixed order: "popdown|border" returns as "border|popdown". The bit 0x8000 is
  // "immediate" for an edit field and "rotate-90" for a bitmap text.
  const Case cases[] = {
      {"Center is no word", &centre, {{"just", "Center"}}, 0, 0, "", ""},
      {"text right", &plain, {{"just", "right|top"}}, 0, 0x12, "", "right|top"},
      {"optmenu defaults", &menu, {}, 0x10000, 1, "popdown", ""},
      {"nopopdown", &menuOff, {{"style", "nopopdown"}}, 0, 1, "nopopdown", ""},
      {"popdown", &menuOn, {{"style", "popdown|border"}}, 0x10001, 1, "border|popdown", ""},
      {"optmenu center", &menuCentre, {{"just", "center"}}, 0x10000, 0, "popdown", "center"},
      {"edit", &edit, {{"style", "border|immediate"}}, 0x8001, 0, "border|immediate", ""},
      {"valuebox", &box, {{"style", "no-slider"}}, 0x40000, 0, "no-slider", ""},
      {"bitmaptext", &bitmapText, {{"style", "border|rotate-90"}}, 0x8001, 0, "border|rotate-90",
       ""},
  };
  for (const Case& c : cases) {
    UIAttributeList attributes;
    for (const auto& pair : c.attributes) attributes.setAttribute(pair.first, pair.second);
    c.element->readAttributes(attributes);
    EXPECT_EQ(c.element->style, c.style) << c.what;
    EXPECT_EQ(c.element->justification, c.just) << c.what;
    UIAttributeList out;
    c.element->writeAttributes(out);
    EXPECT_STREQ(out.getAttribute("style"), c.styleWritten) << c.what;
    EXPECT_STREQ(out.getAttribute("just"), c.justWritten) << c.what;
    // newInstance makes an element of the same class, which matters because defaults and words
    // depend on the class. The caller owns it, so it is deleted at the end of the pass.
    UIDescriptionElement* again = c.element->newInstance();
    again->readAttributes(out);
    EXPECT_EQ(static_cast<UITextElement*>(again)->style, c.style) << c.what << " read back";
    EXPECT_EQ(static_cast<UITextElement*>(again)->justification, c.just) << c.what;
    delete again;
  }

  UITextElement coloured;
  readOne(coloured, {{"bgcolor", "#102030"}, {"displaywidth", "40"}, {"units", "dB"}});
  ASSERT_NE(coloured.background, nullptr);
  // The second reading names only a bad colour. The brush goes, since bgcolor is taken anew each
  // time, but the display width of 40 stays.
  readOne(coloured, {{"bgcolor", "not a colour"}});
  EXPECT_EQ(coloured.background, nullptr) << "reading again drops the brush";
  EXPECT_EQ(coloured.displayWidth, 40) << "displaywidth only when present";
  UIAttributeList out;
  coloured.writeAttributes(out);
  EXPECT_STREQ(out.getAttribute("bgcolor"), "");

  UIOptMenuElement sized;
  readOne(sized, {{"popup-size", "5,6,100,50"}});
  // Like "size", this is origin and extent, so the right edge is 5 + 100 = 105.
  EXPECT_EQ(sized.popupRect.right, 105);
  UIAttributeList sizedOut;
  sized.writeAttributes(sizedOut);
  EXPECT_STREQ(sizedOut.getAttribute("popup-size"), "5,6,100,50");
  // A malformed value empties the rect read before. The template's size limit behaves differently
  // and is left as it was.
  readOne(sized, {{"popup-size", "5,6"}});
  EXPECT_TRUE(sized.popupRect.isEmpty());
}

// Alignment, progress bar and frame are checked together. The first two start from built-in
// values, while a frame takes its default spacing from the scheme.
TEST(UILayoutElements, FramesAndWordSetViews) {
  UIAlignElement align, corner, none;
  readOne(align, {});
  readOne(corner, {{"style", "right|bottom"}});
  readOne(none, {{"style", "nothing"}});
  EXPECT_EQ(align.style, 3);
  EXPECT_EQ(corner.style, 0x0C);
  EXPECT_EQ(none.style, 3) << "no words give the default too";
  UIProgressBarElement bar;
  readOne(bar, {{"style", "nodigits animated"}});
  EXPECT_EQ(bar.style, 0x6);
  EXPECT_TRUE(bar.isType(kUITagView));

  // The frames are made and read while this scheme is installed, because their default margin and
  // spacing are its "margin" metric. It is taken out again before the test drops its reference, so
  // no dead scheme stays behind.
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  const int32_t margin = scheme->getMetric(UScheme::metricIndexByName("margin"));
  UIFrameElement frame, zero;
  readOne(frame, {{"style", "vertical|clip"}, {"spacing", "x"}});
  readOne(zero, {{"margin", "0"}});
  UScheme::setApplicationScheme(nullptr);
  scheme->release();
  EXPECT_EQ(frame.style, 0x20) << "orientation comes from the tag";
  EXPECT_EQ(frame.margin, margin);
  EXPECT_EQ(frame.spacing, margin) << "no number leaves the default";
  // A margin of "0" is a valid number and replaces the default. Only a missing or unreadable value
  // falls back to the scheme.
  EXPECT_EQ(zero.margin, 0);
  EXPECT_FALSE(frame.isType(kUITagView));
  // The orientation bits are set by hand to show that the writer leaves them out: only "clip" may
  // appear, as the tag already tells the direction.
  frame.style |= 0x3;
  UIAttributeList out;
  frame.writeAttributes(out);
  EXPECT_STREQ(out.getAttribute("style"), "clip");
}

TEST(UILayoutElements, SeparatedEditorsAndLinks) {
  UISeparatedElement separated;
  // One bad and one good number in the same element show that each is judged alone: the first
  // keeps its default of 35 and the second becomes 50.
  readOne(separated, {{"style", "vertical|keep-br"}, {"min-topleft", "x"}, {"min-bottomright", "50"}});
  EXPECT_EQ(separated.style, 0x11);
  EXPECT_EQ(separated.minTopLeft, 35) << "no number keeps the default";
  EXPECT_EQ(separated.minBottomRight, 50);

  UITextEditorElement editor;
  readOne(editor, {{"style", "wordwrap"}, {"bgcolor", "#FFFFFF"}});
  ASSERT_NE(editor.background, nullptr);
  EXPECT_EQ(editor.style, 0x2);
  // As with the text element, a colour that can't be read removes the brush left from the first
  // reading, and an empty bgcolor is written.
  readOne(editor, {{"bgcolor", "no colour"}});
  EXPECT_EQ(editor.background, nullptr);
  UIAttributeList out;
  editor.writeAttributes(out);
  EXPECT_STREQ(out.getAttribute("bgcolor"), "");

  UIPathSelectorElement selector;
  readOne(selector, {{"style", "dirs-only|hide-inactive"}});
  EXPECT_EQ(selector.style, 0x22);

  UIAnchorElement link, target;
  readOne(link, {});
  readOne(target, {{"href", "https://example.invalid/"}});
  // A link without a target counts as incomplete, just like a control without a class.
  EXPECT_FALSE(link.isComplete());
  EXPECT_TRUE(target.isComplete());
}

// Makes conditions predictable: "on" holds and any other text is false. The condition must not be
// null, because strcmp reads it.
struct OnlyOnHolds : UIConditionEvaluator {
  bool evaluateCondition(const char* condition) override { return strcmp(condition, "on") == 0; }
};

// Which view or define a name picks while templates resolve: the first view of a depth-first
// search (a view before those inside it), passing over variants whose condition is false; the
// first define; names compared in the process's case mode.
TEST(UIViewElement, ReferencesPickTheFirstMatchOfTheSearch) {
  // Several names appear twice with different left edges, so the number a reference ends up with
  // tells which of them was picked.
  const char* const skin =
      "<skin><definitions><define name=\"D\" value=\"7\"/><define name=\"D\" value=\"8\"/>"
      "</definitions><templates><template name=\"t\">"
      "<view name=\"box\" size=\"0,0,50,50\"><view name=\"dup\" size=\"1,0,10,10\"/></view>"
      "<view name=\"dup\" size=\"2,0,20,20\"><view name=\"dup\" size=\"9,0,9,9\"/></view>"
      "<view name=\"outer\" size=\"3,0,30,30\"><view name=\"outer\" size=\"9,0,9,9\"/></view>"
      "<variant condition=\"off\"><view name=\"hid\" size=\"4,0,40,40\"/></variant>"
      "<variant condition=\"on\"><view name=\"hid\" size=\"5,0,50,50\"/></variant>"
      "<view name=\"Case\" size=\"6,0,60,60\"/>"
      "<view name=\"r1\" size=\"dup.left,dup.width,1,1\"/>"
      "<view name=\"r2\" size=\"outer.left,hid.left,1,1\"/>"
      "<view name=\"r3\" size=\"case.left,def.D,1,1\"/>"
      "</template></templates></skin>";
  struct Case {
    bool caseSensitive;
    const char* name;
    int32_t x, y;
  };
  // The first "dup" sits inside "box", so r1 gets 1 and its width 10. "outer" is met before the
  // one inside it, giving 3, and "hid" under the false condition is skipped, giving 5. "case"
  // finds "Case" only when case is ignored, so r3 gets 6, or 0 for an unknown view. The first D
  // gives 7.
  const Case cases[] = {
      {true, "r1", 1, 10},  {true, "r2", 3, 5},  {true, "r3", 0, 7},
      {false, "r1", 1, 10}, {false, "r2", 3, 5}, {false, "r3", 6, 7},
  };
  OnlyOnHolds conditions;
  for (bool caseSensitive : {true, false}) {
    // The skin is read again for each mode, because resolving clears the expressions and a second
    // pass would have nothing left to evaluate.
    ReadResult read;
    readText(skin, read);
    ASSERT_EQ(read.error, 0);
    // Both settings reach the whole process, so they are changed just for the resolving and put
    // back at once. The evaluator is a local object and must not stay installed past this test.
    CmTextBase::setCaseSensitiveDefault(caseSensitive);
    UIConditionEvaluator::install(&conditions);
    read.description->resolveTemplates();
    UIConditionEvaluator::install(nullptr);
    CmTextBase::setCaseSensitiveDefault(true);
    for (const Case& c : cases) {
      if (c.caseSensitive != caseSensitive) continue;
      const UIViewElement* element = view(read, c.name);
      ASSERT_NE(element, nullptr) << c.name;
      EXPECT_EQ(element->position.x, c.x) << c.name << (caseSensitive ? "" : " ignoring case");
      EXPECT_EQ(element->position.y, c.y) << c.name << (caseSensitive ? "" : " ignoring case");
    }
  }
}

TEST(UIViewElement, ACycleOfManyReferencesResolvesEachViewOnce) {
  // Eight references each way: a walk that followed every one to the depth limit would take
  // 8^10 evaluations.
  const std::string refsToB = "B.left+B.top,B.width*B.height,B.right-B.bottom,B.left+B.top+B.width+B.height";
  const std::string refsToA = "A.left+A.top,A.width*A.height,A.right-A.bottom,A.left+A.top+A.width+A.height";
  ReadResult read;
  readText("<skin><templates><template name=\"t\"><view name=\"A\" size=\"" + refsToB +
               "\"/><view name=\"B\" size=\"" + refsToA + "\"/></template></templates></skin>",
           read);
  ASSERT_EQ(read.error, 0);
  // A and B need each other, so the numbers they end with are not checked. What counts is that the
  // call returns promptly and that both expressions are cleared, meaning that each view was
  // finished despite the cycle.
  read.description->resolveTemplates();
  EXPECT_TRUE(view(read, "A")->sizeExpression.isEmpty());
  EXPECT_TRUE(view(read, "B")->sizeExpression.isEmpty());
}

}  // namespace skin_view_element_test

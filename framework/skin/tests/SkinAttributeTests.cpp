/*
 * Checks how skin elements turn attribute text into fields and back, and how the element tree is
 * searched. Most tests fill a UIAttributeList, let an element read it and look at the fields;
 * written() goes the other way by having the element write into a new list. The number, colour and
 * word parsers are tested on the list itself, before the elements that build on them. The skin
 * options, the application scheme and the condition evaluator are global, so a test that changes
 * one puts it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>
#include <memory>
#include <string>

#include "framework/skin/description/Elements.h"
#include "framework/views/Scheme.h"

namespace skin_attribute_test {

// Puts the pairs through a real attribute list, so the element parses text just as it would from a
// skin. An empty pair list still calls readAttributes, which is how the defaults are tested. A
// name given twice keeps its last value, because setAttribute replaces it.
template <class T>
std::unique_ptr<T> readElement(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  UIAttributeList list;
  for (const auto& pair : pairs) list.setAttribute(pair.first, pair.second);
  auto element = std::make_unique<T>();
  element->readAttributes(list);
  return element;
}

// Tells an attribute that was written empty from one that was not written: a default column gives
// "" for "just" but "<absent>" for "bitmap". The result is a std::string because the list that
// owns the text ends with the function.
std::string written(const UIDescriptionElement& element, const char* name) {
  UIAttributeList list;
  element.writeAttributes(list);
  const char* value = list.getAttribute(name);
  return value ? value : "<absent>";
}

// The options outlast a test, so TearDown sets them back even when an ASSERT has left the test
// early.
class SkinOptions : public ::testing::Test {
 protected:
  void TearDown() override { setUISkinOptions(0x1D); }
};

// Going from id to tag and back must give the same id, so two ids sharing one tag would fail. Type
// 0 is matched by every element that can be made.
TEST(UITagTable, EveryIdAndTagMapBothWaysAndMakesItsClass) {
  for (int id = 0; id < kUITagCount; ++id) {
    SCOPED_TRACE(id);
    ASSERT_NE(tagOfType(id), nullptr);
    EXPECT_EQ(typeOfTag(tagOfType(id)), id);
    std::unique_ptr<UIDescriptionElement> element(createElement(id));
    // These three ids have a tag but no class, so the factory must return null and there is
    // nothing more to ask of them.
    if (id == 16 || id == 24 || id == 25) {
      EXPECT_EQ(element, nullptr);
      continue;
    }
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeId(), id);
    EXPECT_TRUE(element->isType(0));
    EXPECT_TRUE(element->isType(id));
    // newInstance() has to give the same class again, not some base element.
    std::unique_ptr<UIDescriptionElement> fresh(element->newInstance());
    EXPECT_EQ(fresh->typeId(), id);
  }
  EXPECT_EQ(typeOfTag("sizehandle"), 91);
  EXPECT_EQ(typeOfTag("hoverpad"), 92);
  EXPECT_STREQ(tagOfType(91), "sizehandle");
  EXPECT_STREQ(tagOfType(92), "hoverpad");
  EXPECT_EQ(typeOfTag("Knob"), -1) << "tags are exact";
  // Ids outside the table give null at either end instead of reading past it.
  EXPECT_EQ(createElement(93), nullptr);
  EXPECT_EQ(createElement(-1), nullptr);
}

// Each row lists the further types an element answers to besides 0 and its own id. For 61 that is
// 60 and 46, so isType() must be true for 0, 46, 60 and 61.
TEST(UITagTable, KindsFollowTheClassChain) {
  struct Case {
    int id;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {0, {}},           {8, {7}},           {9, {8, 7}},    {10, {8, 7}}, {11, {8, 7}},
      {13, {8, 7}},      {14, {7}},          {20, {7}},      {26, {5}},    {36, {35}},
      {37, {35}},        {41, {46}},         {47, {46}},     {59, {46}},   {61, {60, 46}},
      {65, {60, 46}},    {73, {72, 46}},     {87, {78, 46}}, {92, {46}},   {88, {}},
      {38, {}},          {39, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::unique_ptr<UIDescriptionElement> element(createElement(c.id));
    // Goes through the whole id range, so a type that matches by mistake fails as surely as one
    // that is missing.
    for (int t = 0; t < kUITagCount; ++t) {
      bool expected = t == 0 || t == c.id ||
                      std::find(c.kinds.begin(), c.kinds.end(), t) != c.kinds.end();
      EXPECT_EQ(element->isType(t), expected) << "type " << t;
    }
  }
}

// The fallback is -7, which none of the valid texts yields, so a rejected text cannot pass for a
// parsed one.
TEST(UIAttributeList, IntegersAreCheckedAndHexAfterAHash) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Digits are read up to the first other character, so "12ab" gives 12, while a text with no
  // digits gives the fallback. A value too large is refused, not clamped. Hex may use the full 32
  // bits, so "#ffffffff" is the bit pattern of -1, but a ninth digit as in "#1ffffffff" is too
  // much.
  const Case cases[] = {
      {"#ff", 255},         {"12ab", 12},         {"abc", -7},         {"", -7},
      {"-42", -42},         {" 8", 8},            {"#", -7},           {"#zz", -7},
      {"2147483647", INT32_MAX}, {"2147483648", -7}, {"-2147483648", INT32_MIN},
      {"99999999999999999999", -7}, {"#7fffffff", INT32_MAX}, {"#ffffffff", -1},
      {"#1ffffffff", -7},   {"#10", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UIAttributeList list;
    list.setAttribute("v", c.text);
    EXPECT_EQ(list.getIntAttribute("v", -7), c.expected);
  }
  UIAttributeList empty;
  EXPECT_EQ(empty.getIntAttribute("missing", 3), 3);
}

// A star stands for INT32_MAX, meaning as far as possible. A list with too few numbers or with one
// out of range is refused as a whole.
TEST(UIAttributeList, StarsInRectanglesAndSizesAndMalformedLists) {
  UIAttributeList list;
  list.setAttribute("rect", "1,2,*,*");
  list.setAttribute("size", "5,6,*,7");
  list.setAttribute("short", "1,2,3");
  list.setAttribute("point", "3,-4");
  list.setAttribute("spaced", "1, 2");
  list.setAttribute("huge", "1,2,3,99999999999");
  URect rect;
  ASSERT_TRUE(list.getRectAttribute("rect", rect));
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, 2);
  EXPECT_EQ(rect.right, INT32_MAX);
  EXPECT_EQ(rect.bottom, INT32_MAX);
  UPoint origin;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(list.getSizeAttribute("size", origin, width, height));
  EXPECT_EQ(origin.x, 5);
  EXPECT_EQ(origin.y, 6);
  EXPECT_EQ(width, INT32_MAX);
  EXPECT_EQ(height, 7);
  // The "huge" text has three good numbers before the bad one, so this also shows that nothing is
  // stored until the whole list has been accepted.
  URect unchanged(9, 9, 19, 19);
  EXPECT_FALSE(list.getRectAttribute("short", unchanged));
  EXPECT_FALSE(list.getRectAttribute("huge", unchanged));
  EXPECT_EQ(unchanged.left, 9);
  EXPECT_EQ(unchanged.right, 19);
  UPoint point;
  ASSERT_TRUE(list.getPointAttribute("point", point));
  EXPECT_EQ(point.x, 3);
  EXPECT_EQ(point.y, -4);
  EXPECT_TRUE(list.getPointAttribute("spaced", point)) << "blanks before a number are skipped";
  // No attribute of this name was set; a missing one is reported like a malformed one.
  EXPECT_FALSE(list.getPointAttribute("short2", point));
  list.setRectAttribute("out", URect(1, 2, 3, 4));
  EXPECT_STREQ(list.getAttribute("out"), "1,2,3,4");
  // A size is written as origin, width and height, not as right and bottom: the 7 and 8 go out as
  // they are.
  list.setSizeAttribute("outSize", UPoint(5, 6), 7, 8);
  EXPECT_STREQ(list.getAttribute("outSize"), "5,6,7,8");
}

// The same call resolves a hex number, a predefined name, a colour of the scheme found by its
// index and a colour the scheme holds by name.
TEST(UIAttributeList, TheFourColourForms) {
  auto* scheme = new UScheme;
  // Colour 0 of the scheme is the one "buttonface" must find below.
  scheme->setColor(0, UColor::UColorFromRGB(0x123456));
  scheme->setNamedColor("rolloverButton", UColor::UColorFromRGB(0x654321));
  UScheme::setApplicationScheme(scheme);
  // Gives back the test's own reference. The scheme has been installed by then and keeps working
  // through the application, so the release must not come before the installation.
  scheme->release();
  UIAttributeList list;
  list.setAttribute("hex", "#102030");
  list.setAttribute("named", "red");
  list.setAttribute("scheme", "buttonface");
  list.setAttribute("skin", "rolloverButton");
  list.setAttribute("unknown", "nocolour");
  UColor colour;
  ASSERT_TRUE(list.getColorAttribute("hex", colour));
  EXPECT_EQ(colour.toRGB(), 0x102030u);
  ASSERT_TRUE(list.getColorAttribute("named", colour));
  EXPECT_EQ(colour.toRGB(), UColor::UColorPredefined(12).toRGB());
  ASSERT_TRUE(list.getColorAttribute("scheme", colour));
  EXPECT_EQ(colour.toRGB(), 0x123456u);
  ASSERT_TRUE(list.getColorAttribute("skin", colour));
  EXPECT_EQ(colour.toRGB(), 0x654321u);
  // Serves as a marker: a failed lookup must leave the caller's colour alone.
  UColor kept = UColor::UColorFromRGB(0x0A0B0C);
  EXPECT_FALSE(list.getColorAttribute("unknown", kept));
  EXPECT_FALSE(list.getColorAttribute("missing", kept));
  EXPECT_EQ(kept.toRGB(), 0x0A0B0Cu);
  // Takes the scheme out again, which both tests the lookup without one and leaves none behind for
  // later tests.
  UScheme::setApplicationScheme(nullptr);
  EXPECT_FALSE(list.getColorAttribute("scheme", kept)) << "no scheme, no scheme colours";
  // Compares the colour after reading it back, not the text, so the written form may be any that
  // the parser understands.
  list.setColorAttribute("written", UColor::UColorFromRGB(0x102030));
  ASSERT_TRUE(list.getColorAttribute("written", colour));
  EXPECT_EQ(colour.toRGB(), 0x102030u);
}

// A table is an array of words and values closed by a row with a null word, so no length is passed
// and the last row must not be dropped.
TEST(UIAttributeList, WordTablesAndJustification) {
  const UIWordRow edges[] = {
      {"left", 0x100}, {"top", 0x200}, {"right", 0x400}, {"bottom", 0x800}, {nullptr, 0}};
  // The values of the words found are combined: 0x100 for left and 0x400 for right give 0x500.
  EXPECT_EQ(UIAttributeList::parseFlagWords("left|right", edges), 0x500);
  // A table word counts only when it stands alone; "left" is not found inside "leftover".
  EXPECT_EQ(UIAttributeList::parseFlagWords("leftover", edges), 0);
  EXPECT_EQ(UIAttributeList::parseFlagWords(nullptr, edges), 0);
  // A hyphen or a blank ends a word too, so "bottom-2 top" yields 0x800 and 0x200, together 0xA00.
  EXPECT_EQ(UIAttributeList::parseFlagWords("bottom-2 top", edges), 0xA00);
  const UIWordRow orientation[] = {{"horizontal", 1}, {"vertical", 2}, {nullptr, 0}};
  EXPECT_EQ(UIAttributeList::parseFlagWords("vertical-small", orientation), 2);
  EXPECT_EQ(UIAttributeList::parseEnumWord("vertical horizontal", orientation), 1)
      << "the first row that matches, in table order";
  EXPECT_EQ(UIAttributeList::parseEnumWord("diagonal", orientation), 0);
  CmText words;
  UIAttributeList::writeFlagWords(0x500, edges, words);
  EXPECT_STREQ(words.text(), "left|right");
  // Uses the same text object again, so the empty result shows that the earlier "left|right" is
  // replaced and not added to.
  UIAttributeList::writeFlagWords(0, edges, words);
  EXPECT_STREQ(words.text(), "");
  EXPECT_STREQ(UIAttributeList::writeEnumWord(2, orientation), "vertical");
  // A value without a row gives an empty string, not null, so the result can be used as text
  // directly.
  EXPECT_STREQ(UIAttributeList::writeEnumWord(7, orientation), "");
  EXPECT_EQ(UIAttributeList::parseJustification(nullptr, 5), 5);
  EXPECT_EQ(UIAttributeList::parseJustification("center", 5), 0);
  EXPECT_EQ(UIAttributeList::parseJustification("right|bottom", 5), 0x22);
  // An unknown word gives the caller's default. It cannot give 0, because 0 is what "center"
  // means.
  EXPECT_EQ(UIAttributeList::parseJustification("middle", 5), 5);
  EXPECT_EQ(UIAttributeList::parseJustification("centered", 5), 5) << "only exactly center";
}

TEST(FXmlAttributeInLists, SetInPlaceOrAppendedAndClonesAreIndependent) {
  UIAttributeList list;
  list.setAttribute("a", "1");
  list.setAttribute("b", "2");
  // Kept to show that setting an existing name changes this very object, so a pointer to it stays
  // good.
  FXmlAttribute* first = list.at(0);
  list.setAttribute("a", "3");
  EXPECT_EQ(list.at(0), first) << "changed in place";
  EXPECT_STREQ(first->getValue().text(), "3");
  list.setAttribute("c", "4");
  ASSERT_EQ(list.getCount(), 3);
  EXPECT_STREQ(list.at(2)->getName().text(), "c");
  // The separator goes in only when there is already a value: "2" becomes "2|x", while the new
  // attribute "d" is just "y".
  list.appendToAttribute("b", "x", '|');
  list.appendToAttribute("d", "y", '|');
  EXPECT_STREQ(list.getAttribute("b"), "2|x");
  EXPECT_STREQ(list.getAttribute("d"), "y");

  auto* copy = static_cast<FXmlAttribute*>(first->clone());
  copy->setValue("changed");
  EXPECT_STREQ(first->getValue().text(), "3");
  EXPECT_STREQ(copy->getName().text(), "a");
  copy->release();

  // clone() copies the attributes themselves, so a change in the clone does not reach the original
  // list.
  std::unique_ptr<UIAttributeList> cloned(list.clone());
  cloned->setAttribute("a", "other");
  EXPECT_STREQ(list.getAttribute("a"), "3");
  // The copy constructor is different: the new list has its own entries but points to the same
  // attribute objects. An attribute added to the copy therefore does not appear in the original.
  UIAttributeList referring(list);
  EXPECT_EQ(referring.at(0), list.at(0)) << "a copy refers to the same attributes";
  referring.setAttribute("new", "v");
  EXPECT_EQ(list.getAttribute("new"), nullptr);
  EXPECT_STREQ(list.getAttribute("a"), "3");
}

// Covers elements whose stored form differs from the text: numbers in hex, words turned into bits
// and slashes turned into backslashes.
TEST(UIElements, DefinesColumnsAndPaths) {
  EXPECT_EQ(readElement<UIDefineElement>({{"value", "#10"}})->value, 16);
  EXPECT_EQ(readElement<UIDefineElement>({{"value", "12"}})->value, 12);
  EXPECT_EQ(readElement<UIDefineElement>({})->value, 0);

  auto plain = readElement<UIColumnElement>({{"name", "c"}});
  EXPECT_EQ(plain->justification, 1);
  // The default justification, 1, is written as an empty attribute, while 0 has to be spelled out
  // as "center".
  EXPECT_EQ(written(*plain, "just"), "");
  auto centred = readElement<UIColumnElement>({{"just", "center"}});
  EXPECT_EQ(centred->justification, 0);
  EXPECT_EQ(written(*centred, "just"), "center");
  auto edit = readElement<UIColumnElement>({{"style", "checkbox|edit"}, {"width", "x"}});
  // Two style words are combined into one value, and writing splits it into the same words again.
  EXPECT_EQ(edit->style, 0x10004);
  EXPECT_EQ(written(*edit, "style"), "checkbox|edit");
  EXPECT_EQ(edit->width, 0) << "a width that is no number leaves the field";
  auto bitmap = readElement<UIColumnElement>({{"style", "bitmap"}, {"bitmap", "icons"}});
  // A column keeps the name of its bitmap in its data text, and the attribute is written back from
  // there.
  EXPECT_STREQ(bitmap->getData().text(), "icons");
  EXPECT_EQ(written(*bitmap, "bitmap"), "icons");
  EXPECT_EQ(written(*plain, "bitmap"), "<absent>");

  auto include = readElement<UIIncludeElement>({{"file", "skins/a.xml"}});
  // Forward slashes become backslashes on reading, so writing returns the changed path and not the
  // original text.
  EXPECT_STREQ(include->getName().text(), "skins\\a.xml");
  EXPECT_EQ(written(*include, "file"), "skins\\a.xml");
  auto res = readElement<UIBitmapElement>({{"path", "a/b/c.bmp"}});
  EXPECT_STREQ(res->path.text(), "a\\b\\c.bmp");
  UITranslationsElement translations;
  EXPECT_TRUE(translations.isType(5));
}

// Looks at the defaults, at what makes an element complete and at values that are corrected or
// kept as they were read.
TEST(UIElements, BitmapKindsAndLogicElements) {
  auto strip = readElement<UIFilmStripElement>({{"path", "s.bmp"}, {"framecount", "4"}, {"interval", "0"}});
  // An interval of 0 or less is replaced by 100, so a strip never asks for a timer without a
  // delay.
  EXPECT_EQ(strip->interval, 100);
  EXPECT_TRUE(strip->isComplete());
  EXPECT_EQ(readElement<UIFilmStripElement>({{"path", "s.bmp"}, {"interval", "-3"}})->interval, 100);
  // A film strip needs a frame count as well as a path; an ordinary bitmap needs just the path.
  EXPECT_FALSE(readElement<UIFilmStripElement>({{"path", "s.bmp"}})->isComplete());
  EXPECT_FALSE(readElement<UIBitmapElement>({{"name", "b"}})->isComplete());
  auto plainBitmap = readElement<UIBitmapElement>({{"path", "b.bmp"}});
  EXPECT_EQ(plainBitmap->alpha, -1);
  EXPECT_EQ(written(*plainBitmap, "alpha"), "");
  EXPECT_EQ(written(*plainBitmap, "mask"), "");
  auto alpha = readElement<UIBitmapElement>({{"path", "b.bmp"}, {"alpha", "128"}, {"mask", "#FF00FF"}});
  // Alpha is written in hex, so 128 returns as "#80"; the default of -1 is written as an empty
  // attribute.
  EXPECT_EQ(written(*alpha, "alpha"), "#80");
  ASSERT_NE(alpha->getMask(), nullptr);
  EXPECT_EQ(alpha->getMask()->toRGB(), 0xFF00FFu);

  UIDBitmapElement derived;
  UIAttributeList first;
  first.setAttribute("path", "d.bmp");
  first.setAttribute("center", "1,2,3,4");
  derived.readAttributes(first);
  // The last two numbers are a width and a height: right is 1 + 3 = 4 and bottom is 2 + 4 = 6.
  EXPECT_EQ(derived.center.right, 4);
  EXPECT_EQ(derived.center.bottom, 6);
  UIAttributeList three;
  three.setAttribute("path", "d.bmp");
  three.setAttribute("center", "7,8,9");
  // Reads into the same element on purpose, so that the values left from the first list show
  // whether a bad centre is ignored.
  derived.readAttributes(three);
  EXPECT_EQ(derived.center.left, 1) << "a three-number centre keeps the old one";
  EXPECT_EQ(derived.center.right, 4);
  UIAttributeList stars;
  stars.setAttribute("path", "d.bmp");
  stars.setAttribute("center", "5,5,*,*");
  derived.readAttributes(stars);
  // The star makes the width INT32_MAX, and adding the left edge of 5 would pass the largest
  // value.
  EXPECT_EQ(derived.center.right, INT32_MAX) << "saturates instead of overflowing";
  EXPECT_EQ(derived.center.bottom, INT32_MAX);

  auto loop = readElement<UIForElement>({{"variable", "i"}, {"range", "3"}, {"step", "#10"}});
  // A range needs two numbers; the single "3" is not taken as an end, and both bounds stay 0.
  EXPECT_EQ(loop->range.x, 0);
  EXPECT_EQ(loop->range.y, 0);
  EXPECT_EQ(loop->step, 16);
  EXPECT_STREQ(loop->getName().text(), "i");
  auto counted = readElement<UIForElement>({{"range", "1,10"}, {"step", "3"}, {"style", "failspace"}});
  // Both ends belong to the range, so 1 to 10 holds ten values, and the division rounds down to 3
  // passes.
  EXPECT_EQ(counted->passCount(), 3) << "(9 + 1) / 3";
  EXPECT_EQ(counted->style, UIForElement::kFailSpace);
  EXPECT_EQ(written(*counted, "style"), "<absent>") << "the style is not written";
  // A step of 0 would divide by zero and a negative one would never reach the end, so the count
  // has to be settled before the division.
  for (const char* step : {"0", "-2"}) {
    auto stopped = readElement<UIForElement>({{"range", "1,10"}, {"step", step}});
    EXPECT_EQ(stopped->step, atoi(step)) << "kept as read";
    EXPECT_EQ(stopped->passCount(), 0) << "and the walk makes no pass";
  }
  EXPECT_EQ(readElement<UIForElement>({})->step, 1);
  auto variant = readElement<UIVariantElement>({{"condition", "big"}});
  // A variant keeps its condition as its name, which is the text an evaluator is later asked
  // about.
  EXPECT_STREQ(variant->getName().text(), "big");
  auto property = readElement<UIPropertyElement>({{"name", "p"}, {"value", "v"}});
  EXPECT_STREQ(property->getData().text(), "v");
  EXPECT_EQ(written(*property, "value"), "v");
}

// The getter of a section creates it when it is missing and afterwards returns the same one. When
// a skin has two of a kind, the first is used and the second stays in the tree.
TEST(UIElements, RootSectionsAreMadeOnceAndTheFirstWins) {
  UISkinElement root;
  UITemplatesElement* templates = root.getTemplates();
  EXPECT_EQ(root.getTemplates(), templates);
  EXPECT_EQ(root.countChildren(), 1);
  UISkinElement twice;
  auto* first = new UIResourcesElement;
  twice.addChild(first);
  twice.addChild(new UIResourcesElement);
  EXPECT_EQ(twice.getResources(), first);
  EXPECT_EQ(twice.countChildren(), 2);
  UIHeaderElement* header = twice.getHeader();
  EXPECT_EQ(header, twice.childAt(2)) << "a new section goes after the children";
}

// The template holds a row with a label inside, then a knob, then four properties. That is enough
// to tell searches of direct children from deep ones and type matches from exact ids.
TEST(UIElements, TreeLookupsAndProperties) {
  UITemplateElement templ;
  auto* knob = new UIKnobElement;
  knob->setName("k");
  auto* frame = new UIRowElement;
  auto* inner = new UILabelElement;
  inner->setName("deep");
  frame->addChild(inner);
  templ.addChild(frame);
  templ.addChild(knob);
  // "flag" comes twice with opposite values, so the later check can tell which of the two is used.
  for (auto [name, value] : {std::pair<const char*, const char*>{"flag", "TRUE"},
                             {"zero", "0"}, {"count", "12px"}, {"flag", "0"}}) {
    auto* property = new UIPropertyElement;
    property->setName(name);
    property->setData(value);
    templ.addChild(property);
  }
  EXPECT_EQ(templ.findChild("k", kUITagView, false), knob);
  EXPECT_EQ(templ.findChild("k", 0, false), knob);
  // The name fits but the knob is not of type 53, so both conditions must hold.
  EXPECT_EQ(templ.findChild("k", 53, false), nullptr);
  EXPECT_EQ(templ.findChild("deep", kUITagView, false), nullptr);
  EXPECT_EQ(templ.findChild("deep", kUITagView, true), inner);
  EXPECT_EQ(templ.findViewElement("deep"), inner);
  EXPECT_EQ(inner->findAncestor(kUITagTemplate), &templ);
  // Searching downwards accepts related types, as with the knob found as a view above, but
  // searching upwards compares the id itself.
  EXPECT_EQ(inner->findAncestor(kUITagView), nullptr) << "exact ids";
  std::vector<UIDescriptionElement*> views;
  EXPECT_TRUE(templ.collectViewElements(views));
  ASSERT_EQ(views.size(), 2u);
  // The label comes first although it is nested: the walk goes into the row without listing the
  // row ahead of it.
  EXPECT_EQ(views[0], inner);
  EXPECT_EQ(templ.countProperties(), 4);
  EXPECT_STREQ(templ.propertyName(2), "count");
  EXPECT_STREQ(templ.propertyValue(0), "TRUE");
  EXPECT_EQ(templ.propertyName(4), nullptr);
  EXPECT_TRUE(templ.getBoolProperty("flag", false)) << "the first of that name";
  EXPECT_FALSE(templ.getBoolProperty("zero", true));
  EXPECT_TRUE(templ.getBoolProperty("missing", true));
  // Properties are read like integer attributes, so the digits before "px" count.
  EXPECT_EQ(templ.getIntProperty("count", 5), 12);
  EXPECT_EQ(templ.getIntProperty("missing", 5), 5);
  // Returns how many children were removed; the row and the knob are left.
  EXPECT_EQ(templ.removeChildrenOfType(kUITagProperty), 4);
  EXPECT_EQ(templ.countChildren(), 2);
}

// Answers false to every condition, so a variant that has one is closed whatever it asks.
struct NoneHold : UIConditionEvaluator {
  bool evaluateCondition(const char*) override { return false; }
};

// The knob sits in a variant with a condition and the slider in one without, so installing an
// evaluator that refuses everything hides just the knob.
TEST(UIElements, ViewLookupsPassOverFalseVariantsAndPrefixesCollect) {
  UITemplateElement templ;
  auto* variant = new UIVariantElement;
  variant->setName("wide");
  auto* hidden = new UIKnobElement;
  hidden->setName("k");
  variant->addChild(hidden);
  auto* open = new UIVariantElement;  // no condition: always holds
  auto* shown = new UISliderElement;
  shown->setName("s");
  open->addChild(shown);
  templ.addChild(variant);
  templ.addChild(open);
  EXPECT_EQ(templ.findViewElement("k"), hidden) << "without an evaluator every variant holds";
  NoneHold none;
  // Installs a pointer to a local object, so it must be taken out again before the test ends. The
  // checks in between are EXPECTs, which do not leave the function early.
  UIConditionEvaluator::install(&none);
  EXPECT_EQ(templ.findViewElement("k"), nullptr);
  EXPECT_EQ(templ.findViewElement("s"), shown);
  UIConditionEvaluator::install(nullptr);

  UIResourcesElement resources;
  for (const char* name : {"knob-a", "knob-b", "slider", "knob"})
    resources.addChild(new UIBitmapElement(name, "x.bmp"));
  auto* cursor = new UICursorElement;
  cursor->setName("knob-cursor");
  resources.addChild(cursor);
  std::vector<UIDescriptionElement*> found;
  // The cursor is left out by its type and "knob" by the missing hyphen, which leaves two bitmaps
  // in the order in which they were added.
  resources.collectByPrefix(found, kUITagBitmap, "knob-");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_STREQ(found[1]->getName().text(), "knob-b");
  found.clear();
  // Type 0 matches any element, so the cursor now counts and so does the plain "knob": four in
  // all, without "slider".
  resources.collectByPrefix(found, 0, "knob");
  EXPECT_EQ(found.size(), 4u);
}

// With the option set, children are kept in order of name and looked up by that order. Several may
// share a name with different types, so finding the name is not yet finding the element.
TEST_F(SkinOptions, SortedInsertionKeepsEqualNamesInOrderAndLookupsTryNeighbours) {
  // Adds the one bit and keeps the other options; the fixture restores them afterwards.
  setUISkinOptions(getUISkinOptions() | kUISortedSections);
  UIResourcesElement resources;
  auto* b1 = new UIBitmapElement("b", "1.bmp");
  auto* a = new UIBitmapElement("a", "a.bmp");
  auto* b2 = new UICursorElement;
  b2->setName("b");
  resources.insertChildByName(b1);
  resources.insertChildByName(a);
  // An equal name goes in after those already there, so the order becomes a, b1, b2.
  resources.insertChildByName(b2);
  ASSERT_EQ(resources.countChildren(), 3);
  EXPECT_EQ(resources.childAt(0), a);
  EXPECT_EQ(resources.childAt(1), b1);
  EXPECT_EQ(resources.childAt(2), b2);
  EXPECT_EQ(resources.findChildSorted("b", kUITagCursor), b2) << "the neighbour after";
  EXPECT_EQ(resources.findChildSorted("b", kUITagBitmap), b1);
  EXPECT_EQ(resources.findChildSorted("c", 0), nullptr);
  for (const char* name : {"c", "d", "e", "f"}) resources.insertChildByName(new UIBitmapElement(name, "x.bmp"));
  auto* cursorB = new UICursorElement;
  cursorB->setName("b");
  // The names are now a, b, b, b, c, d, e, f, with the bitmap first among the three called b. A
  // search that lands on one of the cursors has to step back to reach it.
  resources.insertChildByName(cursorB);
  EXPECT_EQ(resources.findChildSorted("b", kUITagBitmap), b1) << "the neighbour before";
  EXPECT_EQ(resources.findChildSorted("f", kUITagBitmap), resources.childAt(7));

  // Without the option the same call simply appends, so "b" stays ahead of "a".
  setUISkinOptions(getUISkinOptions() & ~kUISortedSections);
  UIResourcesElement unsorted;
  unsorted.insertChildByName(new UIBitmapElement("b", "1.bmp"));
  unsorted.insertChildByName(new UIBitmapElement("a", "1.bmp"));
  EXPECT_STREQ(unsorted.childAt(0)->getName().text(), "b");
}

}  // namespace skin_attribute_test

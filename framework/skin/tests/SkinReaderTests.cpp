/*
 * Checks how skin text becomes an element tree and how that tree is written back. A test feeds a
 * text to readText and looks at the error, the line, the printed form from dump or single
 * elements; the larger ones use the all-tags fixture, which is expected beside the tests in the
 * current folder. Covered are the placing of elements in sections, errors against silently dropped
 * tags, variants, sorting, script and comment text, nesting depth and translated titles. The skin
 * options are process-wide and change what a reading keeps, so they are set before the text is
 * read and restored after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace skin_reader_test {

using skin_fixtures::ReadResult;
using skin_fixtures::dump;
using skin_fixtures::readText;
using skin_fixtures::writeToText;

// Only conditions listed in holding are true. Each question is also logged, repeats included, so a
// test can see which conditions the reader evaluated at all.
struct Conditions : UIConditionEvaluator {
  std::set<std::string> holding;
  std::vector<std::string> asked;
  bool evaluateCondition(const char* condition) override {
    asked.push_back(condition);
    return holding.count(condition) > 0;
  }
};

// The first differing line, instead of two whole trees.
void expectSameLines(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string lineA, lineE;
  for (int line = 1;; ++line) {
    // Both streams are read in every round, so they stay in step even after one has ended. A text
    // that stops early is reported with "<end>" on its side.
    bool moreA = bool(std::getline(a, lineA)), moreE = bool(std::getline(e, lineE));
    if (!moreA && !moreE) return;
    if (moreA != moreE || lineA != lineE) {
      ADD_FAILURE() << "line " << line << ": " << (moreA ? lineA : "<end>") << "\nexpected: "
                    << (moreE ? lineE : "<end>");
      // Stops at the first difference, because one inserted line would shift everything after it
      // and report each later line as well.
      return;
    }
  }
}

class SkinReader : public ::testing::Test {
 protected:
  // Several tests switch comments on or translation off. Without this reset the next test would
  // read under their options.
  void TearDown() override { setUISkinOptions(0x1D); }
  // A missing file yields an empty string and no error, which is why the round trip test checks
  // the size before it relies on the content.
  static std::string allTags() {
    return skin_fixtures::readFileText(skin_fixtures::currentFolder() + "skins\\all-tags\\skin.xml");
  }
};

// Looks at direct children only and accepts an element of whatever type. A null parent gives null,
// so lookups can be chained without a check at each step.
UIDescriptionElement* childNamed(UIDescriptionElement* parent, const char* name) {
  return parent ? parent->findChild(name, 0, false) : nullptr;
}

// Counts the element itself as well as everything below it, at any depth.
int countOfType(const UIDescriptionElement& element, int type) {
  int n = element.typeId() == type ? 1 : 0;
  for (int i = 0; i < element.countChildren(); ++i) n += countOfType(*element.childAt(i), type);
  return n;
}

// Reads, writes and reads again. Comparing the two trees shows that writing loses nothing the
// reader keeps; comparing the two written texts shows that the output is stable. Either check
// alone would miss cases, such as an attribute that dump prints alike but the writer spells
// differently the second time.
TEST_F(SkinReader, AllTagsReadsWritesAndReadsBackTheSameTree) {
  // Has to come before the reading: without the option comments never enter the tree, and the
  // round trip would not cover them.
  setUISkinOptions(getUISkinOptions() | kUIKeepComments);
  std::string source = allTags();
  ASSERT_GT(source.size(), 10000u);
  ReadResult first;
  readText(source, first);
  ASSERT_EQ(first.error, 0) << "line " << first.line;
  std::string written = writeToText(*first.description);

  // The output starts directly with the sections. The second reading below therefore also shows
  // that the reader accepts a text without the enclosing skin tag.
  EXPECT_EQ(written.find("<skin"), std::string::npos) << "no skin wrapper";
  EXPECT_EQ(written.find("\n\n"), std::string::npos);
  // Counts all line feeds and those that follow a carriage return. Equal numbers mean that no bare
  // line feed was written.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i] == '\n') {
      ++lf;
      if (i > 0 && written[i - 1] == '\r') ++crlf;
    }
  EXPECT_EQ(lf, crlf) << "every line ends in CR LF";
  EXPECT_NE(written.find("\r\n<template name=\"all-views\""), std::string::npos)
      << "templates in place, at the top level";
  EXPECT_NE(written.find("\r\n\t\t<view name=\"level1\""), std::string::npos) << "tab indent";
  EXPECT_NE(written.find("<hoverpad name=\"hoverpad1\""), std::string::npos);
  EXPECT_NE(written.find("<sizehandle name=\"sizehandle1\""), std::string::npos);
  // Resource elements: alpha as "#" and two digits, sections always as a rectangle.
  for (const char* resource :
       {"<bitmap name=\"knob\" data=\"\" path=\"pictures\\knob.bmp\" mask=\"magenta\" alpha=\"#80\"/>",
        "<section name=\"strip\" data=\"\" path=\"knob\" mask=\"\" alpha=\"\" rect=\"0,0,8,8\">",
        "<section name=\"sized\" data=\"reference\" path=\"pictures\\knob.bmp\" mask=\"black\" "
        "alpha=\"\" rect=\"10,20,40,60\"/>",
        "group=\"accent\"/>",
        "<bitmapfont name=\"digits\" data=\"\" bitmap=\"knob\" chars=\"0123456789\" "
        "charwidth=\"1=4;.=0.5;\" columns=\"10\" givenwidth=\"8\" fallback=\"face:Arial|size:10\"/>",
        "<preset name=\"init\" data=\"Synth\" path=\"presets\\init.pxml\" flags=\"temporary\"/>"})
    EXPECT_NE(written.find(resource), std::string::npos) << resource;

  // The line in the failure message refers to the written text, not to the fixture file.
  ReadResult second;
  readText(written, second);
  ASSERT_EQ(second.error, 0) << "line " << second.line;
  expectSameLines(dump(second.root()), dump(first.root()));
  EXPECT_EQ(writeToText(*second.description), written) << "a second write is byte-identical";
}

// Follows elements from where they stand in the fixture to the section they must end up in. The
// second argument of childNamed is matched against direct children, so finding a name there also
// proves that it is not nested deeper.
TEST_F(SkinReader, AllTagsPlacesEveryElementInItsSection) {
  setUISkinOptions(getUISkinOptions() | kUIKeepComments);
  ReadResult read;
  readText(allTags(), read);
  ASSERT_EQ(read.error, 0) << "line " << read.line;
  UISkinElement& root = read.root();
  UIDescriptionElement* resources = root.getResources();
  UIDescriptionElement* strip = childNamed(resources, "strip");
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->countChildren(), 1);
  EXPECT_STREQ(strip->childAt(0)->getName().text(), "inner") << "a bitmap in a section is its child";
  EXPECT_NE(childNamed(resources, "sectioncursor"), nullptr) << "a cursor goes to the resources";
  EXPECT_NE(childNamed(resources, "floating"), nullptr) << "top-level customsettings";
  EXPECT_NE(childNamed(resources, "varianted"), nullptr) << "a holding variant's content";
  EXPECT_NE(childNamed(root.getDefinitions(), "wide"), nullptr);
  // The name must not stand directly in the resources; an element that belongs inside another one
  // may not be lifted out of it.
  EXPECT_EQ(childNamed(resources, "up"), nullptr);
  ASSERT_NE(childNamed(resources, "buttons"), nullptr);
  EXPECT_EQ(childNamed(resources, "buttons")->countChildren(), 2);
  UIDescriptionElement* settings = childNamed(resources, "toolbar");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->countChildren(), 2);
  UIDescriptionElement* templates = root.getTemplates();
  EXPECT_NE(childNamed(templates, "direct"), nullptr) << "a template directly in skin";
  EXPECT_STREQ(templates->childAt(0)->getName().text(), "all-views") << "kept sorted";
  UIDescriptionElement* deep = childNamed(templates, "deep");
  // Walks down along the first child until an element has none. 41 steps mean a chain of 42
  // elements, counting "deep" itself.
  int depth = 0;
  for (UIDescriptionElement* e = deep; e && e->countChildren() > 0; e = e->childAt(0)) ++depth;
  EXPECT_EQ(depth, 41);
  EXPECT_NE(deep->findViewElement("bottom"), nullptr);
  EXPECT_EQ(root.getHeader()->countChildren(), 6) << "info x2, bitmap, include x2, translations";
  UIDescriptionElement* headerComment = root.findChild(" header comment ", kUITagComment, false);
  ASSERT_NE(headerComment, nullptr) << "comments without a parent in the header go to the root";
  EXPECT_EQ(root.getScheme()->countChildren(), 5);
  UIDescriptionElement* comment = root.findChild(" resources comment ", kUITagComment, true);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->getParent(), resources);
  UIDescriptionElement* templateComment = root.findChild(" template comment ", kUITagComment, true);
  ASSERT_NE(templateComment, nullptr);
  EXPECT_EQ(templateComment->getParent(), childNamed(templates, "all-views"));
  // Counted over the whole tree, so a comment that was kept twice or attached in two places would
  // show up here even though the lookups above succeed.
  EXPECT_EQ(countOfType(root, kUITagComment), 4);

  auto* script = static_cast<UIScriptElement*>(root.getScripts()->findChild("onLoad", kUITagScript, false));
  ASSERT_NE(script, nullptr);
  std::string text = script->getText();
  // A search backwards from position 0 can only match at the very start, so this tests the
  // beginning of the text. Line i of the script assigns i * 7: value1 is 7 and value699 is 4893,
  // which shows that a long script arrives complete to its end.
  EXPECT_EQ(text.rfind("value0=0;\nvalue1=7;\n", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("\nvalue699=4893;\nif(a&&b<c)go();\nkeep(a&b);\n"), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(SkinReader, MisplacedTagsEndTheReadWithTheirLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"<skin>\n\t<resources/>\n\t<color name=\"x\" value=\"red\"/>\n</skin>", 3},
      {"<skin>\n<templates>\n<template name=\"t\">\n\n\t<frame name=\"f\"/>\n</template>\n</templates>\n</skin>", 5},
      {"<skin><header><define name=\"d\" value=\"1\"/></header></skin>", 1},
      {"<skin><scheme>\n<bitmap name=\"b\" path=\"b.bmp\"/></scheme></skin>", 2},
      {"<skin><scripts>\n\n<define name=\"d\"/></scripts></skin>", 3},
      {"<skin><definitions><script name=\"s\"/></definitions></skin>", 1},
      {"<skin><resources><info name=\"i\"/></resources></skin>", 1},
      {"<skin><header><variant condition=\"\"/></header></skin>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReadResult read;
    readText(c.text, read);
    EXPECT_EQ(read.error, 5);
    EXPECT_EQ(read.line, c.line);
  }
  // Uses the reader directly, since readText passes on the error number but not its text. The
  // length has to match the literal: 6 characters for the opening tag, 17 for the colour and 7 for
  // the closing tag make 30.
  UIDescriptionReader reader("<skin><color name=\"x\"/></skin>", 30);
  EXPECT_FALSE(reader.parse(nullptr));
  EXPECT_STREQ(reader.getErrorText(), "Unexpected Tag!");
}

// Collects what is dropped without an error: an unknown tag with all its content, elements that
// lack a required attribute, and parts that stand outside their owner, such as an area without a
// shape. The content of a skipped tag is not judged either, so the misplaced color inside the
// gadget does not end the reading.
TEST_F(SkinReader, DroppedAndSkippedElementsLeaveTheRestLoading) {
  ReadResult read;
  readText(
      "<skin><resources>"
      "<gadget name=\"g\"><bitmap name=\"hidden\" path=\"h.bmp\"/><gadget><color/></gadget></gadget>"
      "<fontresource name=\"f\"><bitmap name=\"hidden2\" path=\"h.bmp\"/></fontresource>"
      "<bitmap name=\"nopath\"/>"
      "<filmstrip name=\"noframes\" path=\"f.bmp\"/>"
      "<area bitmap=\"b\"/>"
      "<customitem name=\"lost\"/>"
      "<shape name=\"s\"><area bitmap=\"b\"/></shape>"
      "<bitmap name=\"kept\" path=\"k.bmp\"/>"
      "</resources>"
      "<templates><template name=\"t\"><unknowntag><frame/></unknowntag><row/></template></templates>"
      "</skin>",
      read);
  ASSERT_EQ(read.error, 0);
  UIDescriptionElement* resources = read.root().getResources();
  // Comparing the printed section proves that nothing else was left behind. "kept" comes before
  // "s" although it stands later in the text, because the section is sorted by name.
  EXPECT_EQ(dump(*resources),
            "resources name='' data=''\n"
            " bitmap name='kept' data='' path='k.bmp' mask='' alpha=''\n"
            " shape name='s' data=''\n"
            "  area name='' data='' bitmap='b' offset='0,0' attach=''\n");
  // The frame would be an error directly in a template, but here it lies inside an unknown tag.
  // Only the row remains, as the single child.
  UIDescriptionElement* templ = read.description->findTemplate("t");
  ASSERT_NE(templ, nullptr);
  ASSERT_EQ(templ->countChildren(), 1);
  EXPECT_EQ(templ->childAt(0)->typeId(), 36);
}

// Outside templates a variant leaves no element of its own: its content goes to where the variant
// stands, or is dropped. Inside a template it stays in the tree as a child, even when its
// condition does not hold at reading time.
TEST_F(SkinReader, VariantsPlaceTheirContentOrNothing) {
  const std::string text =
      "<skin><resources>"
      "<variant condition=\"yes\"><bitmap name=\"a\" path=\"a.bmp\"/>"
      "<variant condition=\"no\"><bitmap name=\"b\" path=\"b.bmp\"/></variant></variant>"
      "<collection name=\"c\"><variant condition=\"yes\"><bitmap name=\"d\" path=\"d.bmp\"/></variant></collection>"
      "<variant condition=\"no\"><bitmap name=\"e\" path=\"e.bmp\"/><variant condition=\"yes\">"
      "<bitmap name=\"f\" path=\"f.bmp\"/></variant></variant>"
      "</resources>"
      "<variant condition=\"no\"><template name=\"t\"/></variant>"
      "<templates><template name=\"u\"><variant condition=\"no\"><knob name=\"k\"/></variant></template></templates>"
      "</skin>";
  Conditions conditions;
  conditions.holding = {"yes"};
  ReadResult read;
  readText(text, read, &conditions);
  ASSERT_EQ(read.error, 0);
  UIDescriptionElement* resources = read.root().getResources();
  EXPECT_NE(resources->findChild("a", 0, false), nullptr);
  EXPECT_EQ(resources->findChild("b", 0, true), nullptr);
  EXPECT_EQ(resources->findChild("e", 0, true), nullptr);
  // The inner condition "yes" holds, but the variant around it does not, and an outer refusal
  // covers everything inside.
  EXPECT_EQ(resources->findChild("f", 0, true), nullptr) << "nothing of a false variant";
  ASSERT_NE(resources->findChild("c", 0, false), nullptr);
  EXPECT_NE(resources->findChild("c", 0, false)->findChild("d", 0, false), nullptr)
      << "content lands where the variant stands";
  EXPECT_EQ(read.description->findTemplate("t"), nullptr);
  UIDescriptionElement* templ = read.description->findTemplate("u");
  ASSERT_NE(templ, nullptr);
  ASSERT_EQ(templ->countChildren(), 1) << "in a template a variant is an ordinary child";
  EXPECT_EQ(templ->childAt(0)->typeId(), kUITagVariant);
  // Compared as sets, so the test does not fix how often or in which order the reader asks.
  EXPECT_EQ(std::set<std::string>(conditions.asked.begin(), conditions.asked.end()),
            (std::set<std::string>{"yes", "no"}));

  // Without an evaluator every variant counts as holding, so the elements missing above are all
  // present here.
  ReadResult all;
  readText(text, all, nullptr);
  ASSERT_EQ(all.error, 0);
  for (const char* name : {"a", "b", "e", "f"})
    EXPECT_NE(all.root().getResources()->findChild(name, 0, false), nullptr) << name;
  EXPECT_NE(all.description->findTemplate("t"), nullptr);
}

// Builds the expected section by inserting the same elements one at a time and compares it with
// what the reader produced. The index in the path tells equal names apart: without comments the
// order is a4, b1, b3, c7, m0, m5, x2, z6, so both "b" and both "m" stay in reading order.
TEST_F(SkinReader, SortedSectionsGetTheOrderOfOneByOneInsertion) {
  // Same names keep their reading order; a comment in between (kept) leaves the children out
  // of order, and what follows still goes where one-by-one insertion puts it.
  const char* names[] = {"m", "b", "x", "b", "a", "m", "z", "c"};
  for (bool comments : {false, true}) {
    SCOPED_TRACE(comments);
    // The two values differ only in bit 0x02, the one that keeps comments.
    setUISkinOptions(comments ? 0x1F : 0x1D);
    std::string text = "<skin><resources>";
    UIResourcesElement expected;
    for (int i = 0; i < 8; ++i) {
      std::string path = std::to_string(i) + ".bmp";
      text += std::string("<bitmap name=\"") + names[i] + "\" path=\"" + path + "\"/>";
      expected.insertChildByName(new UIBitmapElement(names[i], path.c_str()));
      // The comment follows the fourth bitmap in both rounds, but enters the expected tree only
      // when comments are kept. It is appended and not sorted in, just as it stands in the text.
      if (i == 3) {
        text += "<!--k-->";
        if (comments) expected.addChild(new UICommentElement("k"));
      }
    }
    // Templates directly in the skin and those of the templates section end up in one sorted list.
    // "t2" is read first but comes last, and the two "t1" keep their order, "first" before
    // "second".
    text += "</resources><template name=\"t2\"/><template name=\"t1\" data=\"first\"/>"
            "<templates><template name=\"t1\" data=\"second\"/></templates></skin>";
    ReadResult read;
    readText(text, read);
    ASSERT_EQ(read.error, 0);
    expectSameLines(dump(*read.root().getResources()), dump(expected));
    UIDescriptionElement* templates = read.root().getTemplates();
    ASSERT_EQ(templates->countChildren(), 3);
    EXPECT_STREQ(templates->childAt(0)->getData().text(), "first");
    EXPECT_STREQ(templates->childAt(1)->getData().text(), "second");
    EXPECT_STREQ(templates->childAt(2)->getName().text(), "t2");
  }
}

// Indentation and empty lines disappear, and each kind of line end becomes one line feed, so the
// two carriage returns at the end give a single one. Spaces inside a line stay. Known entities and
// character numbers are decoded (&#65; becomes A), while unknown names, an overlong name and a
// lone ampersand are kept as written.
TEST_F(SkinReader, ScriptTextIsNormalised) {
  ReadResult read;
  readText(
      "<skin><scripts><script name=\"s\">\r\n\t\tfirst  line;\r\n\t   second &amp; &lt;x&gt;\n\n"
      "\t third &unknown; &  &abcdefghijklmn; &#65;\r\r</script></scripts></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  auto* script = read.description->findScript("s");
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script->getText(),
               "first  line;\nsecond & <x>\nthird &unknown; &  &abcdefghijklmn; A\n");
  UIScriptElement fresh;
  EXPECT_STREQ(fresh.getText(), "") << "never null";
}

// The long texts have 8205 and 8188 characters: two blocks of 4094 with a rest of 17, and two
// blocks with no rest. Both must come back as one comment each, neither split nor cut off nor
// followed by an empty one.
TEST_F(SkinReader, CommentsAreKeptOnlyWithTheOptionAndLongOnesStayWhole) {
  std::string longText(4094 * 2 + 17, 'c');
  std::string exact(4094 * 2, 'e');
  std::string text = "<skin><!--" + longText + "--><!--" + exact + "--><!--short--><resources>"
                     "<!--in resources--></resources></skin>";
  ReadResult without;
  readText(text, without);
  ASSERT_EQ(without.error, 0);
  EXPECT_EQ(countOfType(without.root(), kUITagComment), 0);
  // A comment that is not kept leaves no placeholder, so the section is really empty.
  EXPECT_EQ(without.root().getResources()->countChildren(), 0);

  setUISkinOptions(getUISkinOptions() | kUIKeepComments);
  ReadResult with;
  readText(text, with);
  ASSERT_EQ(with.error, 0);
  UISkinElement& root = with.root();
  ASSERT_GE(root.countChildren(), 3);
  // The root's first children are the comments in reading order, ahead of the resources that
  // follow them in the text.
  EXPECT_EQ(root.childAt(0)->typeId(), kUITagComment);
  EXPECT_EQ(std::string(root.childAt(0)->getName().text()), longText);
  EXPECT_EQ(std::string(root.childAt(1)->getName().text()), exact);
  EXPECT_STREQ(root.childAt(2)->getName().text(), "short");
  EXPECT_NE(root.getResources()->findChild("in resources", kUITagComment, false), nullptr);
}

// Counting skin, templates and template, the failing texts open 403 elements and the accepted one
// 253, so the limit lies between the two. The unknown tag is included because skipped elements
// count towards the depth as well.
TEST_F(SkinReader, DeepNestingEndsWithTheParsersDepthError) {
  for (const char* tag : {"view", "unknowntag"}) {
    SCOPED_TRACE(tag);
    std::string text = "<skin><templates><template name=\"t\">";
    for (int i = 0; i < 400; ++i) text += std::string("<") + tag + ">";
    for (int i = 0; i < 400; ++i) text += std::string("</") + tag + ">";
    text += "</template></templates></skin>";
    ReadResult read;
    readText(text, read);
    EXPECT_EQ(read.error, 1);
  }
  std::string fits = "<skin><templates><template name=\"t\">";
  for (int i = 0; i < 250; ++i) fits += "<view>";
  for (int i = 0; i < 250; ++i) fits += "</view>";
  fits += "</template></templates></skin>";
  ReadResult read;
  readText(fits, read);
  EXPECT_EQ(read.error, 0);
}

// Gives back the text itself when it has no translation, so names and titles outside this small
// table pass through unchanged.
const char* toGerman(const char* text) {
  if (strcmp(text, "Play") == 0) return "Abspielen";
  if (strcmp(text, "Stop") == 0) return "Halt";
  return text;
}

// The reverse of toGerman, used when a skin is written. Null says that no original is known, in
// contrast to toGerman, which answers its argument.
const char* toEnglish(const char* text) {
  if (strcmp(text, "Abspielen") == 0) return "Play";
  if (strcmp(text, "Halt") == 0) return "Stop";
  return nullptr;
}

// The tree holds the translated titles, while the written text has the English ones again, so
// saving a skin under a German interface does not change its language. The column shows that
// nested elements are translated too, not only the template itself.
TEST_F(SkinReader, TitlesAreTranslatedOnReadingAndWrittenInEnglish) {
  setTranslator(&toGerman);
  UITranslationHooks hooks;
  hooks.findOriginal = &toEnglish;
  setUITranslationHooks(hooks);
  const std::string text =
      "<skin><templates><template name=\"t\" title=\"Play\" tip=\"Stop\">"
      "<listbox><columns><column title=\"Play\"/></columns></listbox></template></templates></skin>";
  ReadResult read;
  readText(text, read);
  ASSERT_EQ(read.error, 0);
  auto* templ = static_cast<UITemplateElement*>(read.description->findTemplate("t"));
  ASSERT_NE(templ, nullptr);
  EXPECT_STREQ(templ->title.text(), "Abspielen");
  EXPECT_STREQ(templ->tip.text(), "Halt");
  // The column has no name attribute, so it is searched by an empty name and its type number,
  // through all levels below the template.
  auto* column = static_cast<UIColumnElement*>(templ->findChild("", 89, true));
  ASSERT_NE(column, nullptr);
  EXPECT_STREQ(column->title.text(), "Abspielen");
  std::string written = writeToText(*read.description);
  EXPECT_NE(written.find("title=\"Play\" tip=\"Stop\""), std::string::npos) << written;

  // The translator stays installed here, which shows that the option alone is enough to leave
  // titles as they are in the text.
  setUISkinOptions(getUISkinOptions() & ~kUITranslateTexts);
  ReadResult untranslated;
  readText(text, untranslated);
  EXPECT_STREQ(static_cast<UITemplateElement*>(untranslated.description->findTemplate("t"))->title.text(),
               "Play");
  // Translator and hooks are process-wide and TearDown restores only the options, so the test has
  // to remove both itself.
  setTranslator(nullptr);
  setUITranslationHooks(UITranslationHooks());
}

}  // namespace skin_reader_test

/*
 * Checks skin display and shape elements by giving them attributes, directly or through skin
 * texts, and comparing what they store with what they write back. In the table test a created
 * element goes through read, write and a second read into a fresh instance, while small probe
 * functions cast the base reference to the concrete type so that one table can cover many types.
 * The other tests parse a skin into a ReadResult, look elements up by name and check what happens
 * after reading: spacing and size texts turn into numbers on resolveTemplates, and shapes get a
 * region from whichever maker is installed at the time getShape is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/skin/DIBitmap.h"
#include "framework/skin/description/DisplayElements.h"
#include "framework/skin/description/ShapeElements.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace display_element_test {

using skin_fixtures::ReadResult;
using skin_fixtures::readText;

using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

// Each instantiation is a plain function, so it fits the probe pointer in the table. The cast is
// unchecked: a row must name a tag whose element really is a T, otherwise the read is undefined
// behaviour and not a failed expectation.
template <class T>
int32_t styleOf(const UIDescriptionElement& e) {
  return static_cast<const T&>(e).style;
}
template <class T>
int32_t justOf(const UIDescriptionElement& e) {
  return static_cast<const T&>(e).justification;
}
// Gives 1 when a background is set and 0 when it is null, so the probe proves presence alone. The
// colour itself is compared through the written bgcolor text.
int32_t decorBrush(const UIDescriptionElement& e) {
  return static_cast<const UIDecorElement&>(e).background != nullptr;
}
int32_t textBrush(const UIDescriptionElement& e) {
  return static_cast<const UITextElement&>(e).background != nullptr;
}
int32_t decorMode(const UIDescriptionElement& e) { return static_cast<const UIDecorElement&>(e).mode; }
int32_t areaOffsetX(const UIDescriptionElement& e) {
  return static_cast<const UIAreaElement&>(e).offset.x;
}
int32_t areaAttach(const UIDescriptionElement& e) {
  return static_cast<const UIAreaElement&>(e).attach;
}
int32_t animationMode(const UIDescriptionElement& e) {
  return static_cast<const UIAnimationElement&>(e).mode;
}
// The rack row uses this probe as well. That works because a rack is also a row-column element,
// which the spacing test confirms with isType.
int32_t lineSize(const UIDescriptionElement& e) {
  return static_cast<const UIRowColElement&>(e).lineSize;
}
int32_t tabWidth(const UIDescriptionElement& e) {
  return static_cast<const UIMultiPaneElement&>(e).tabWidth;
}
int32_t segmentSize(const UIDescriptionElement& e) {
  return static_cast<const UIBitmapScaleElement&>(e).segmentSize;
}
int32_t scrollStep(const UIDescriptionElement& e) {
  return static_cast<const UIScrollDisplayElement&>(e).step;
}

// Writes into a fresh list and looks up one name there. A missing attribute comes back as null,
// which must not reach the std::string constructor; it becomes "(absent)" so that it stays
// distinct from an attribute written with an empty value, which several rows expect.
std::string written(const UIDescriptionElement& element, const char* name) {
  UIAttributeList attributes;
  element.writeAttributes(attributes);
  const char* value = attributes.getAttribute(name);
  return value ? value : "(absent)";
}

// A row checks three things about one element: the parsed field, the text it writes and its
// completeness. Reading the written text back then shows that the field survives even when the
// text changes, as with "bottom|top|resize", which is written as "top|resize".
TEST(UIDisplayElements, WordsNumbersColoursAndCompletenessTable) {
  struct Case {
    const char* what;
    const char* tag;
    // An initializer_list only refers to its pairs. They live as long as the table because the
    // rows are braced in place; copying rows into a container that outlives the table would copy
    // the reference and not the pairs.
    Pairs attributes;
    int32_t (*probe)(const UIDescriptionElement&);  // null: no field to compare
    // Expected after the first read and again after the read back, so a row whose text is
    // normalised must still give the same number.
    int32_t value;
    const char* writtenName;
    const char* writtenValue;  // "(absent)": not written, so not read back either
    // Follows from which attributes are present: an area with just attach is incomplete and one
    // with a bitmap is complete, while a bitmapscale needs its background besides its bitmap.
    bool complete;
  };
  // Flag words add up, as in "left|separator" giving 0x21, but extensible sides exclude one
  // another and table order wins over text order, so "bottom|top" keeps top. An unknown decor
  // style falls back to 0 and is written as workarea. Animation mode text is kept as given:
  // "Repeat" matches no word and yields 0, yet is written unchanged. A number may be given in hex,
  // so colwidth "#10" is 16, and an offset needs both numbers or stays 0,0.
  const Case cases[] = {
      {"multipane words", "multipane", {{"style", "tabsTop|hideFrame"}}, styleOf<UIMultiPaneElement>,
       0x9, "style", "tabsTop|hideFrame", true},
      {"multipane without style", "multipane", {}, styleOf<UIMultiPaneElement>, 0, "style", "", true},
      {"multipane tab width default", "multipane", {{"tabwidth", "x"}}, tabWidth, -1, "tabwidth",
       "-1", true},
      {"extensible side and flag", "extensible",
       {{"style", "left|separator"}, {"base", "b"}, {"extension", "e"}},
       styleOf<UIExtensibleElement>, 0x21, "style", "left|separator", true},
      {"extensible: first side of the table", "extensible",
       {{"style", "bottom|top|resize"}, {"base", "b"}, {"extension", "e"}},
       styleOf<UIExtensibleElement>, 0xC, "style", "top|resize", true},
      {"extensible flags only", "extensible", {{"style", "inv"}, {"base", "b"}, {"extension", "e"}},
       styleOf<UIExtensibleElement>, 0x2, "style", "inv", true},
      {"extensible without style", "extensible", {{"base", "b"}, {"extension", "e"}},
       styleOf<UIExtensibleElement>, 0, "style", "", false},
      {"decor without a colour", "decor", {{"bgcolor", "no such colour"}}, decorBrush, 0,
       "bgcolor", "", true},
      {"decor colour", "decor", {{"bgcolor", "#102030"}}, decorBrush, 1, "bgcolor", "#102030",
       true},
      {"decor style word", "decor", {{"style", "solidroundrect"}}, styleOf<UIDecorElement>, -2,
       "style", "solidroundrect", true},
      {"decor unknown style", "decor", {{"style", "bogus"}}, styleOf<UIDecorElement>, 0, "style",
       "workarea", true},
      {"decor mode is not written", "decor", {{"mode", "refresh-color"}}, decorMode, 1, "mode",
       "(absent)", true},
      {"text without a colour", "text", {{"bgcolor", "no such colour"}}, textBrush, 0, "bgcolor",
       "", true},
      {"label Center is no word", "label", {{"just", "Center"}}, justOf<UILabelElement>, 1,
       "just", "", true},
      {"label center", "label", {{"just", "center"}}, justOf<UILabelElement>, 0, "just", "center",
       true},
      {"label without just", "label", {{"style", "autowidth"}}, justOf<UILabelElement>, 1, "just",
       "", true},
      {"textview words", "textview", {{"just", "right|wordwrap"}}, justOf<UITextViewElement>,
       0x42, "just", "right|wordwrap", true},
      {"area offset of one number", "area", {{"bitmap", "b"}, {"offset", "5"}}, areaOffsetX, 0,
       "offset", "0,0", true},
      {"area offset", "area", {{"bitmap", "b"}, {"offset", "3,4"}}, areaOffsetX, 3, "offset",
       "3,4", true},
      {"area four words", "area", {{"attach", "left|top|right|bottom"}}, areaAttach, 0xF00,
       "attach", "all", false},
      {"animation once", "animation", {{"mode", "once"}}, animationMode, 0, "mode", "once", true},
      {"animation repeat", "animation", {{"mode", "repeat"}}, animationMode, 0x1, "mode", "repeat",
       true},
      {"animation directions", "animation", {{"mode", "forward|backward|interrupt"}},
       animationMode, 0x70, "mode", "forward|backward|interrupt", true},
      {"animation done words", "animation", {{"mode", "done-draw-nothing done-draw-disable"}},
       animationMode, 0x300, "mode", "done-draw-nothing done-draw-disable", true},
      {"animation words are exact", "animation", {{"mode", "Repeat"}}, animationMode, 0, "mode",
       "Repeat", true},
      {"animation without mode", "animation", {}, animationMode, 0, "mode", "", true},
      {"rowcol vertical takes rowheight", "rowcol",
       {{"style", "vertical"}, {"rowheight", "18"}, {"colwidth", "7"}}, lineSize, 18, "rowheight",
       "18", true},
      {"rowcol horizontal takes colwidth", "rowcol",
       {{"style", "horizontal"}, {"rowheight", "18"}, {"colwidth", "#10"}}, lineSize, 16,
       "colwidth", "16", true},
      {"rack without a line size", "rack", {}, lineSize, -1, "colwidth", "-1", true},
      {"listbox both tables", "listbox", {{"style", "vscroll|hlines|close"}},
       styleOf<UIListBoxElement>, 0x4040002, "style", "vscroll|hlines|close", true},
      {"matrix second table only", "matrix", {{"style", "selectAlways"}}, styleOf<UIMatrixElement>,
       0x200000, "style", "selectAlways", true},
      {"bitmapscale", "bitmapscale", {{"style", "vertical|manipulate"}, {"bitmap", "b"}},
       styleOf<UIBitmapScaleElement>, 0x3, "style", "vertical|manipulate", false},
      {"bitmapscale segment default", "bitmapscale",
       {{"bitmap", "b"}, {"background", "g"}, {"offset", "1"}}, segmentSize, 1, "offset", "0,0",
       true},
      {"image words", "image", {{"style", "tiledborder|keepaspect"}}, styleOf<UIImageElement>,
       0x140, "style", "tiledborder|keepaspect", false},
      {"bitmapdisplay", "bitmapdisplay", {{"style", "inactive-nodraw"}, {"bitmap", "b"}},
       styleOf<UIBitmapDisplayElement>, 0x2, "bitmap", "b", true},
      {"expandable: title stands whole before -", "expandable", {{"style", "title-expand"}},
       styleOf<UIExpandableElement>, 0x11, "style", "title|title-expand", true},
      {"hoverpad", "hoverpad", {{"style", "modified|hesitate"}}, styleOf<UIHoverPadElement>, 0x3,
       "style", "hesitate|modified", true},
      {"scrolldisplay step default", "scrolldisplay", {{"rate", "x"}}, scrollStep, 1, "rate", "0",
       true},
      {"graphics without script", "graphics", {}, nullptr, 0, "script", "", false},
  };
  for (const Case& c : cases) {
    UIAttributeList attributes;
    for (const auto& pair : c.attributes) attributes.setAttribute(pair.first, pair.second);
    UIDescriptionElement* element = createElement(typeOfTag(c.tag));
    // Stops the test here, since the following lines dereference the element.
    ASSERT_NE(element, nullptr) << c.what;
    element->readAttributes(attributes);
    // The graphics row has no probe; it is checked through its written text and completeness
    // alone.
    if (c.probe) {
      EXPECT_EQ(c.probe(*element), c.value) << c.what;
    }
    EXPECT_EQ(written(*element, c.writtenName), c.writtenValue) << c.what;
    EXPECT_EQ(element->isComplete(), c.complete) << c.what;
    UIAttributeList out;
    element->writeAttributes(out);
    // A new element of the same kind starts from its defaults, so a matching value can only have
    // come from the written attributes and not from state left in the first element.
    UIDescriptionElement* again = element->newInstance();
    again->readAttributes(out);
    // A value that is not written cannot come back. The decor mode row reads 1, but its output has
    // no mode, so comparing the second element would test nothing useful.
    if (c.probe && std::string(c.writtenValue) != "(absent)") {
      EXPECT_EQ(c.probe(*again), c.value) << c.what << ", read back";
    }
    // Both elements belong to the test: neither was added to a parent that would delete it.
    delete again;
    delete element;
  }
}

// Searches below the templates element by name and by the general view type, so it also finds
// derived kinds such as a rack or a label. It returns null when nothing matches, and callers must
// check that before using a cast result.
UIViewElement* view(const ReadResult& read, const char* name) {
  UIDescriptionElement* found = read.root().getTemplates()->findChild(name, kUITagView, true);
  return found ? static_cast<UIViewElement*>(found) : nullptr;
}

// The texts mix defines, neighbours and plain numbers. The view Title comes last in the template
// although rc and rk refer to it, so resolution must not depend on declaration order.
TEST(UIDisplayElements, SpacingTextsResolveOnceBeforeTheSize) {
  ReadResult read;
  readText(
      "<skin><definitions><define name=\"Gap\" value=\"8\"/></definitions>"
      "<templates><template name=\"t\">"
      "<rowcol name=\"rc\" spacing=\"def.Gap,def.Gap,4,4\" size=\"0,0,Title.width,20\"/>"
      "<rack name=\"rk\" style=\"vertical\" spacing=\"Title.left,1,Title.width*2,2\"/>"
      "<customview name=\"cv\" spacing=\"rc.right,,2\" size=\"1,2,def.Gap*3,def.Gap\"/>"
      "<rowcol name=\"plain\" spacing=\"1,2,3,4\"/>"
      "<view name=\"Title\" size=\"5,5,100,20\"/>"
      "</template></templates></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  // These casts rely on the tags in the text above. A null result stays null through static_cast,
  // so one check after the three lookups is enough.
  auto* rowcol = static_cast<UIRowColElement*>(view(read, "rc"));
  auto* rack = static_cast<UIRackElement*>(view(read, "rk"));
  auto* custom = static_cast<UICustomViewElement*>(view(read, "cv"));
  ASSERT_TRUE(rowcol && rack && custom);
  EXPECT_STREQ(rowcol->spacing.text.text(), "def.Gap,def.Gap,4,4") << "kept until resolved";
  // Before resolution the numbers still hold their defaults; nothing is evaluated while reading.
  EXPECT_EQ(rowcol->spacing.position.x, 0);
  EXPECT_TRUE(rack->isType(UIRowColElement::kType) && rack->isType(kUITagView));
  // A spacing made of plain numbers leaves no text behind, so there is nothing to evaluate later.
  EXPECT_TRUE(view(read, "plain") && static_cast<UIRowColElement*>(view(read, "plain"))->spacing.text.isEmpty());

  read.description->resolveTemplates();
  struct Case {
    const char* name;
    // Refers to the field inside the element and not to a copy, so the rows show the element's
    // present state. The elements must stay alive while the table is used.
    const UISpacing& spacing;
    int32_t x, y, w, h;
  };
  // With Gap at 8, rc gets 8,8,4,4. Title starts at 5 and is 100 wide, so rk gets 5, 1, 100*2 =
  // 200 and 2. For cv, rc.right is 0+100 = 100; the empty second item is dropped, so the 2 moves
  // up to y and width and height stay 0.
  const Case cases[] = {
      {"rowcol", rowcol->spacing, 8, 8, 4, 4},
      {"rack", rack->spacing, 5, 1, 200, 2},
      {"customview: the empty item is dropped", custom->spacing, 100, 2, 0, 0},
  };
  for (const Case& c : cases) {
    // The emptied text is the sign that the spacing now consists of numbers.
    EXPECT_TRUE(c.spacing.text.isEmpty()) << c.name << ": evaluated once";
    EXPECT_EQ(c.spacing.position.x, c.x) << c.name;
    EXPECT_EQ(c.spacing.position.y, c.y) << c.name;
    EXPECT_EQ(c.spacing.width, c.w) << c.name;
    EXPECT_EQ(c.spacing.height, c.h) << c.name;
  }
  EXPECT_EQ(rowcol->width, 100) << "the size resolves too";
  // def.Gap*3 is 8*3 = 24, and the height is def.Gap alone.
  EXPECT_EQ(custom->width, 24);
  EXPECT_EQ(custom->height, 8);
  // The original expression is gone by now, so writing a resolved element no longer mentions the
  // define.
  EXPECT_EQ(written(*rowcol, "spacing"), "8,8,4,4") << "four numbers after resolution";
  // The rack is vertical, so its line size is written as rowheight, and -1 is the value when none
  // was given.
  EXPECT_EQ(written(*rack, "rowheight"), "-1");
  EXPECT_EQ(written(*custom, "spacing"), "(absent)") << "a custom view writes its view attributes";
}

// Records what the description asks of the region maker.
struct RecordingShapeMaker : UIShapeMaker {
  int regions = 0;
  // Colour and offset arrive as references and are copied into plain numbers. The bitmap is kept
  // as a bare pointer for comparison, without a reference of its own.
  struct Mask {
    UBitmap* bitmap;
    uint32_t mask;
    int16_t attach;
    int32_t x, y;
  };
  std::vector<Mask> masks;
  // The new object carries one reference, which passes to the shape element. The reference count
  // check at the end of the test depends on this.
  CmObject* makeRegion() override {
    ++regions;
    return new CmObject;
  }
  void addMask(CmObject*, UBitmap* bitmap, const UColor& mask, int16_t attach,
               const UPoint& offset) override {
    // Calls are stored in order, so the indexes in the test follow the order of the areas in the
    // skin. The region argument is ignored because a single shape builds one here.
    masks.push_back({bitmap, mask.toRGB(), attach, offset.x, offset.y});
  }
};

// Of the five areas in "s", three drop out: "plain" has no mask colour, "missing" names no bitmap
// element and "unloaded" has a colour but no bitmap set. The two "masked" areas remain.
TEST(UIShapeElements, ShapesBuildTheirRegionOnceFromMaskedAreas) {
  ReadResult read;
  readText(
      "<skin><resources>"
      "<bitmap name=\"masked\" path=\"m.bmp\" mask=\"#FF00FF\"/>"
      "<bitmap name=\"plain\" path=\"p.bmp\"/>"
      "<bitmap name=\"unloaded\" path=\"u.bmp\" mask=\"#00FF00\"/>"
      "<shape name=\"s\">"
      "<area bitmap=\"plain\"/><area bitmap=\"missing\"/><area bitmap=\"unloaded\"/>"
      "<area bitmap=\"masked\" attach=\"right|bottom\" offset=\"3,-4\"/>"
      "<area bitmap=\"masked\" attach=\"all\" offset=\"7\"/>"
      "</shape>"
      "<shape name=\"empty\"/>"
      "</resources></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  UDIBitmap* bitmap = new UDIBitmap(UPoint(4, 4), 24, nullptr);
  read.description->findBitmapElement("masked")->setBitmap(bitmap);
  // The element holds its own reference after setBitmap, so the test can give up the first one and
  // still pass the same pointer to the second element below.
  bitmap->release();
  read.description->findBitmapElement("plain")->setBitmap(bitmap);

  // This failure is not remembered: the same shape is built once a maker is installed.
  EXPECT_EQ(read.description->getShape("s"), nullptr) << "no maker installed";
  RecordingShapeMaker maker;
  UIShapeMaker::install(&maker);
  CmObject* region = read.description->getShape("s");
  EXPECT_EQ(read.description->getShape("empty"), nullptr);
  EXPECT_EQ(read.description->getShape("nothing"), nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(read.description->getShape("s"), region) << "kept in the element";
  EXPECT_EQ(maker.regions, 1) << "built once; a shape without areas builds nothing";
  // Must stop the test on failure, because the entries are indexed right after.
  ASSERT_EQ(maker.masks.size(), 2u) << "areas without a mask colour or bitmap are skipped";
  EXPECT_EQ(maker.masks[0].bitmap, bitmap);
  EXPECT_EQ(maker.masks[0].mask, 0xFF00FFu);
  EXPECT_EQ(maker.masks[0].attach, 0xC00);
  EXPECT_EQ(maker.masks[0].x, 3);
  EXPECT_EQ(maker.masks[0].y, -4);
  EXPECT_EQ(maker.masks[1].attach, 0xF00);
  EXPECT_EQ(maker.masks[1].x, 0) << "an offset of one number stays 0,0";
  // Keeps the region alive past the description. The count goes from 2 to 1 when the element lets
  // go, and the last release below destroys the region.
  region->addRef();
  read.description->release();
  // Cleared so that the released description is not reached through read again.
  read.description = nullptr;
  EXPECT_EQ(region->getRefCount(), 1) << "the shape element released its region";
  region->release();
  // The maker is a local object, so its pointer must not stay installed after the test.
  UIShapeMaker::install(nullptr);
}

// The element keeps a copy of the list it read and answers later questions from that copy; a
// second read replaces the copy as a whole and does not merge.
TEST(UIShapeElements, AnimationsKeepTheirAttributes) {
  UIAnimationElement animation;
  CmText bitmap("before");
  // The output text is emptied even when the answer is false, so the earlier "before" must be
  // gone.
  EXPECT_FALSE(animation.getBitmapName(bitmap)) << "nothing kept";
  EXPECT_TRUE(bitmap.isEmpty());
  UIAttributeList attributes;
  attributes.setAttribute("name", "spin");
  attributes.setAttribute("frames", "0,11");
  attributes.setAttribute("mode", "repeat|backward");
  animation.readAttributes(attributes);
  EXPECT_EQ(animation.mode, 0x21);
  // The free function must agree with the element: repeat is 0x1, and with backward the result is
  // 0x21.
  EXPECT_EQ(parseAnimationMode("repeat|backward"), 0x21);
  EXPECT_FALSE(animation.getBitmapName(bitmap));
  UIAttributeList out;
  animation.writeAttributes(out);
  // Three attributes went in and five come out: data and bitmap are added empty, and the order is
  // fixed by the writer and not by the order of setting.
  ASSERT_EQ(out.getCount(), 5);
  const char* const names[] = {"name", "data", "frames", "mode", "bitmap"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(out.at(i)->getName().text(), names[i]);
  EXPECT_STREQ(out.getAttribute("frames"), "0,11");
  EXPECT_STREQ(out.getAttribute("bitmap"), "") << "added empty";

  UIAttributeList second;
  second.setAttribute("bitmap", "meter");
  animation.readAttributes(second);
  EXPECT_TRUE(animation.getBitmapName(bitmap));
  EXPECT_STREQ(bitmap.text(), "meter");
  // The second list has no mode, so the earlier 0x21 must not linger.
  EXPECT_EQ(animation.mode, 0);
  EXPECT_EQ(animation.getAttributes()->getAttribute("frames"), nullptr) << "the copy is replaced";
}

TEST(UIDisplayElements, TheAllTagsSkinCarriesEveryKindComplete) {
  ReadResult read;
  // The path starts at the current folder, so the test has to be run from the folder that contains
  // skins.
  readText(skin_fixtures::readFileText(skin_fixtures::currentFolder() + "skins\\all-tags\\skin.xml"),
           read);
  ASSERT_EQ(read.error, 0) << "line " << read.line;
  const char* const views[] = {"image1",     "label1",     "textview1",      "expandable1",
                               "rowcol1",    "rack1",      "bitmapscale1",   "bitmapdisplay1",
                               "decor1",     "multipane1", "listbox1",       "matrix1",
                               "graphics1",  "customview1", "scrolldisplay1", "extensible1",
                               "sizehandle1", "hoverpad1"};
  // Looking views up by name after a full parse shows that the reader kept their tags and did not
  // drop them as incomplete or unknown.
  for (const char* name : views) EXPECT_NE(view(read, name), nullptr) << name << " kept";
  UIDescriptionElement* resources = read.root().getResources();
  auto* pulse = resources->findChild("pulse", kUITagAnimation, false);
  ASSERT_NE(pulse, nullptr);
  EXPECT_EQ(static_cast<UIAnimationElement*>(pulse)->mode, 0x150);
  UIDescriptionElement* corners = resources->findChild("corners", kUITagShape, false);
  ASSERT_NE(corners, nullptr);
  EXPECT_EQ(corners->countChildren(), 2);
}

}  // namespace display_element_test

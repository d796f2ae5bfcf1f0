/*
 * Checks how a font element turns its face list, or failing that its name, into a concrete font,
 * and how a view finds the font element around it. The fixture installs a table of two faces and a
 * fresh scheme for the whole process, so installed faces are matched against those two and not
 * against the machine's fonts.
 */
#include <gtest/gtest.h>

#include "framework/skin/FontTable.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Colors.h"
#include "framework/views/Scheme.h"

namespace font_element_test {

class FontElement : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* const faces[] = {"Arial", "Verdana"};
    UFontTable::setInstance(new UFontTable(faces, 2));
    scheme_ = new UScheme;
    UScheme::setCurrent(scheme_);
  }
  void TearDown() override {
    // The scheme stops being current before its reference is dropped, so the global pointer does
    // not outlast it.
    UScheme::setCurrent(nullptr);
    scheme_->release();
    UFontTable::setInstance(nullptr);
  }
  UScheme* scheme_ = nullptr;
};

TEST_F(FontElement, ResolvesByInstalledFaceThenFamilyThenSchemeFont) {
  UIFontElement installed;
  installed.face.assign("Nowhere Sans, verdana ,Arial");
  installed.size = 17;
  installed.style = UFont::kItalic;
  installed.mode = 1;
  UFont out;
  // The first entry is not in the table; the second matches once its spaces and case are ignored,
  // and the font takes the table's spelling.
  ASSERT_TRUE(installed.resolveFont(out));
  EXPECT_STREQ(out.getFaceName(), "Verdana") << "the first installed face of the list";
  EXPECT_EQ(out.getSize(), 17);
  EXPECT_EQ(out.getStyle(), UFont::kItalic);
  EXPECT_EQ(out.getTextMode(), 1);

  UIFontElement family;
  family.face.assign(UFont::getTableFace(2));
  family.size = 9;
  UFont byFamily;
  // This face is not among the two installed ones, so it has to come from the family step.
  EXPECT_FALSE(family.resolveByInstalledFont(byFamily));
  ASSERT_TRUE(family.resolveFont(byFamily));
  EXPECT_STREQ(byFamily.getFaceName(), UFont::getTableFace(2));
  EXPECT_EQ(byFamily.getSize(), 9);

  // A scheme font keeps its size, and its colour against the element's black.
  const UFont& schemeFont = scheme_->getFont(0);
  // No face is set here, so the element's name leads to the scheme font; the element's style still
  // wins over the scheme's.
  UIFontElement named(UScheme::fontName(0));
  named.size = 99;
  named.style = UFont::kBold;
  UFont byScheme;
  ASSERT_TRUE(named.resolveFont(byScheme));
  EXPECT_EQ(byScheme.getSize(), schemeFont.getSize());
  EXPECT_EQ(byScheme.getStyle(), UFont::kBold);
  EXPECT_FALSE(byScheme.getColor().differs(schemeFont.getColor()));

  UIFontElement nothing("not a scheme font");
  nothing.face.assign("Nowhere");
  UFont none;
  EXPECT_FALSE(nothing.resolveFont(none));
}

TEST_F(FontElement, AViewTakesTheInnerOfTwoFonts) {
  UIFontElement outer;
  outer.face.assign("Arial");
  outer.size = 20;
  auto* inner = new UIFontElement;
  inner->face.assign("Verdana");
  inner->size = 10;
  auto* view = new UIViewElement;
  // The search runs upwards from the view and meets inner before outer.
  inner->addChild(view);
  outer.addChild(inner);
  UFont font;
  ASSERT_TRUE(view->getEnclosingFont(font));
  EXPECT_STREQ(font.getFaceName(), "Verdana");
  EXPECT_EQ(font.getSize(), 10);
  UIViewElement lone;
  EXPECT_FALSE(lone.getEnclosingFont(font));
}

}  // namespace font_element_test

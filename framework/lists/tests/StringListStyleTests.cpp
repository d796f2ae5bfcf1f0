// Setting a string list's style after construction: a list made by class name, given a style,
// matches one constructed with that style (flags, bars, header, type-ahead, focus, current cell).
#include <gtest/gtest.h>

#include <string>

#include "framework/base/MetaClass.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/StringList.h"
#include "framework/lists/tests/ListSchemeRig.h"

namespace string_list_style_tests {

using list_scheme_rig::kRowHeight;

// What a style shows of a list, in one comparable line.
std::string shape(UStringList& list) {
  UMatrixClient* cells = list.getCellArea();
  // The height enters the line only as whole or part rows, so a mismatch here means the rounding
  // to rows differs, not the exact size.
  const int32_t clientHeight = list.getClientHeight();
  return "flags " + std::to_string(list.getMatrixFlags()) +
         " scroll " + std::to_string(list.getStyle()) +
         (list.getHorizontalBar() ? " hbar" : "") + (list.getVerticalBar() ? " vbar" : "") +
         (list.getHeaderView() ? " header" : "") +
         (cells->getKeySelector() ? " typeahead" : "") +
         (cells->wantsFocus() ? " focus" : "") +
         " current " + std::to_string(cells->getCurrentRow()) +
         (clientHeight % kRowHeight == 0 ? " whole rows" : " part row");
}

class StringListStyle : public list_scheme_rig::SchemeRig {
 protected:
  // The registry hands back a plain object, so its kind is checked before the cast. Null tells the
  // test that no string list was made.
  static UStringList* byName() {
    CmObject* made = CmClassRegistry::createObject("UStringList");
    return made && made->isKindOf("UStringList") ? static_cast<UStringList*>(made) : nullptr;
  }
};

TEST_F(StringListStyle, AListMadeByNameTakesTheStyleItIsGiven) {
  const URect frame(0, 0, 160, 130);
  struct Case {
    const char* what;
    uint32_t style;
  };
  // Each style goes through both routes, set afterwards and passed to the constructor, and the two
  // lists must give the same line.
  const Case cases[] = {
      {"the form layouter's", 0x80010},
      {"an option menu's pop-up", 0x8000012},
      {"bars both ways, a current cell", UMatrixView::kCurrentCell | 0x3},
      {"definition selection and drops left out", 0x80000 | 0x400000 | 0x2000000},
      {"passive", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UStringList* made = byName();
    ASSERT_NE(made, nullptr);
    // A list made by name has no frame of its own yet. It gets the other list's frame before the
    // style, so bars and row rounding are worked out for equal sizes.
    made->setFrameRect(frame, false);
    made->setStringListStyle(c.style);
    auto* built = new UStringList(frame, c.style, 0, 0, nullptr);
    EXPECT_EQ(shape(*made), shape(*built));
    // The style reads back exactly as given, even where some of its bits don't reach the matrix
    // flags. For 0x2480000 the list reports all three bits, yet its flags hold neither 0x400000
    // nor 0x2000000, which together make the mask 0x2400000 below.
    EXPECT_EQ(made->getStringListStyle(), c.style);
    EXPECT_EQ(made->getMatrixFlags() & 0x2400000u, 0u);
    built->release();
    made->release();
  }
}

TEST_F(StringListStyle, ASecondStyleUndoesTheFirst) {
  auto* list = new UStringList(URect(0, 0, 160, 130), 0x8000012, 0, 0, nullptr);
  // These two checks make sure the first style really gave a bar and a key selector; otherwise
  // their absence later would prove nothing.
  ASSERT_TRUE(list->getStyle() & UScrollView::kVerticalBar);
  ASSERT_NE(list->getCellArea()->getKeySelector(), nullptr);
  list->setStringListStyle(0x80000);
  auto* plain = new UStringList(URect(0, 0, 160, 130), 0x80000, 0, 0, nullptr);
  EXPECT_EQ(shape(*list), shape(*plain));
  EXPECT_FALSE(list->getStyle() & (UScrollView::kVerticalBar | UScrollView::kSunkenFrame));
  EXPECT_EQ(list->getCellArea()->getKeySelector(), nullptr);
  plain->release();
  list->release();
}

TEST_F(StringListStyle, ATitledListKeepsItsHeaderThroughAStyle) {
  auto* list = new UStringList(URect(0, 0, 160, 130), 0x80010, 0, 0, "Name");
  ASSERT_NE(list->getHeaderView(), nullptr);
  // Style 0 doesn't ask for a header. The header came from the title, so setting a style has to
  // carry the header flag over instead of replacing the flags outright.
  list->setStringListStyle(0);
  auto* built = new UStringList(URect(0, 0, 160, 130), 0, 0, 0, "Name");
  EXPECT_EQ(shape(*list), shape(*built));
  EXPECT_NE(list->getHeaderView(), nullptr);
  EXPECT_TRUE(list->hasFlag(UMatrixView::kHeader));
  built->release();
  list->release();
}

TEST_F(StringListStyle, TheHeaderComesAndGoesWithItsFlag) {
  UStringList* list = byName();
  ASSERT_NE(list, nullptr);
  list->setFrameRect(URect(0, 0, 160, 130), false);
  // Measured before the header exists, as the base for both comparisons below: the header takes
  // exactly its own height from the client area and gives it back when its flag is cleared.
  const int32_t without = list->getClientHeight();
  list->setMatrixFlags(list->getMatrixFlags() | UMatrixView::kHeader);
  ASSERT_NE(list->getHeaderView(), nullptr);
  EXPECT_EQ(list->getClientHeight(), without - list->getHeaderHeight());
  // The cast comes before the complement so that the mask is an unsigned 32-bit value like the
  // flags.
  list->setMatrixFlags(list->getMatrixFlags() & ~uint32_t(UMatrixView::kHeader));
  EXPECT_EQ(list->getHeaderView(), nullptr);
  EXPECT_EQ(list->getClientHeight(), without);
  list->release();
}

}  // namespace string_list_style_tests

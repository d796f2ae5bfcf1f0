/*
 * Checks line wrapping, layout drawing, size measuring and ellipsis fitting with a device on which
 * each byte is 6 pixels wide, so that expected results can be worked out by hand. The fixture
 * installs that device as the global one for measuring, while drawing and fitting tests use a
 * separate port that records the texts. The last test repeats the essentials under Japanese
 * settings, where two bytes may form one character.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Language.h"
#include "framework/base/String.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"

namespace text_measure_tests {

using controls_test_support::FixedAdvanceDevice;

class Measuring : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = new FixedAdvanceDevice;
    setMeasuringDevice(device_);
  }
  void TearDown() override {
    // The global pointer is cleared before the device is released, so nothing can measure through
    // a freed object.
    setMeasuringDevice(nullptr);
    device_->release();
  }
  static std::vector<std::string> lines(const char* text, int32_t width) {
    // The height of 10 is less than one line, yet lines below it are still counted: only the width
    // affects wrapping.
    UTextLayout layout(text, URect(0, 0, width, 10), UFont());
    std::vector<std::string> out;
    for (int i = 0; i < layout.lineCount(); ++i) out.push_back(layout.line(i));
    return out;
  }
  FixedAdvanceDevice* device_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(Measuring, WrappingBreaksAtWordsOverlongWordsWhereTheyOverflowAndCountsLineBreaks) {
  struct Case {
    const char* text;
    int32_t width;
    Lines expected;
  };
  // At 60 pixels ten characters fit. "aaaa bbbb" takes 54, and adding " cccc" would make 84, so
  // the break falls at the space, which is dropped. CR LF and LF CR each count as one break, and a
  // final break adds no empty line. Leading tabs become five spaces each, while a tab inside the
  // text stays.
  const Case cases[] = {
      {"aaaa bbbb cccc", 60, {"aaaa bbbb", "cccc"}},
      {"abcdefghijklmnop", 60, {"abcdefghij", "klmnop"}},
      {"aa abcdefghijklmnop", 60, {"aa", "abcdefghij", "klmnop"}},
      {"a\r\n\r\nb", 600, {"a", "", "b"}},
      {"a\n\rb", 600, {"a", "b"}},
      {"a\n\nb\n", 600, {"a", "", "b"}},
      {"\t\tx\ty", 600, {"          x\ty"}},
      {"one two", 600, {"one two"}},
      {"\tab", 0, {"", "a", "b"}},  // nothing fits: every line still moves on
      {"", 600, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.text, c.width), c.expected) << c.text;
  EXPECT_EQ(UTextLayout(nullptr, URect(0, 0, 60, 10), UFont()).lineCount(), 0);
}

TEST_F(Measuring, TheLayoutDrawsFromTheTopCentredOrFromTheBottomAndSkipsEmptyLines) {
  UTextLayout layout("first\n\nthird", URect(10, 0, 110, 100), UFont());
  ASSERT_EQ(layout.getLineHeight(), FixedAdvanceDevice::kHeight + 1);
  FixedAdvanceDevice port;
  struct Case {
    int flags;
    int32_t firstTop, lastTop;
    int align;
  };
  // Three lines of 11 make 33 of the 100 pixels. Centred, the first starts at (100 - 33) / 2 = 33
  // and the third at 33 + 22 = 55; from the bottom they start at 67 and 89. The low bits of the
  // flags select the alignment.
  const Case cases[] = {
      {1, (100 - 33) / 2, (100 - 33) / 2 + 22, 1},  // no vertical bit: centred
      {0x12, 0, 22, 2},                               // top
      {0x20, 100 - 33, 100 - 11, 0},                  // bottom, drawn upwards
  };
  for (const Case& c : cases) {
    port.texts.clear();
    layout.draw(port, c.flags);
    // The empty middle line uses up its height but is not sent to the port, so two texts arrive
    // for three lines.
    ASSERT_EQ(port.texts.size(), 2u) << c.flags;
    // From the bottom the last line is drawn first, so the recorded order is reversed.
    const auto& first = c.flags & 0x20 ? port.texts[1] : port.texts[0];
    const auto& last = c.flags & 0x20 ? port.texts[0] : port.texts[1];
    EXPECT_EQ(first.text, "first");
    EXPECT_EQ(first.rect.top, c.firstTop) << c.flags;
    EXPECT_EQ(last.rect.top, c.lastTop) << c.flags;
    EXPECT_EQ(last.rect.getHeight(), 11);
    EXPECT_EQ(first.rect.left, 10);
    EXPECT_EQ(first.rect.right, 110);
    EXPECT_EQ(first.align, c.align);
  }
  UPoint size;
  EXPECT_TRUE(measureWrappedTextSize("ab\nabcd", UFont(), size));
  // The widest line counts: "abcd" is 4 x 6 = 24, and two lines of 11 give 22.
  EXPECT_EQ(size.x, 24);
  EXPECT_EQ(size.y, 22);
  EXPECT_FALSE(measureWrappedTextSize("", UFont(), size));
  EXPECT_EQ(measureWrappedTextHeight("aaaa bbbb cccc", 60, UFont()), 22);
  EXPECT_EQ(measureTextWidth(UFont(), nullptr), 0);
  EXPECT_EQ(measureTextWidth(UFont(), "abc"), 18);
}

TEST_F(Measuring, EllipsisKeepsTheEndOrBothEnds) {
  struct Case {
    const char* text;
    int32_t width;
    int mode;
    bool answer;
    const char* result;
  };
  // At 50 pixels eight characters fit, so "abc...kl" with 48 is the result. The dots alone need
  // 18: they fit into 20, but at 10 the text stays whole and the answer is still true. False comes
  // back for the seven-character text, which is left alone although it is too wide.
  const Case cases[] = {
      {"abcdefg", 10, 1, false, "abcdefg"},          // 7 characters stay
      {"abcdefghijkl", 100, 0, true, "abcdefghijkl"},  // fits
      {"abcdefghijkl", 50, 0, true, "abc...kl"},
      {"abcdefghijkl", 60, 1, true, "abc...jkl"},
      {"abcdefghi", 20, 1, true, "..."},
      {"abcdefghi", 10, 1, true, "abcdefghi"},  // not even "..." fits
      {"abcdefghi", 10, 5, true, "abcdefghi"},
  };
  FixedAdvanceDevice port;
  for (const Case& c : cases) {
    CmText text(c.text);
    EXPECT_EQ(fitTextWithEllipsis(port, text, URect(0, 0, c.width, 10), c.mode), c.answer) << c.text;
    EXPECT_STREQ(text.text(), c.result) << c.text << " at " << c.width;
  }
}

TEST_F(Measuring, DoubleByteTextsBreakPerCharacterAndAtEscapedBreaks) {
  FLanguageSettings settings;
  // The settings object below lives on the stack, so the earlier one is remembered and put back
  // before the test returns.
  FLanguageSettings* previous = FLanguageSettings::instance();
  FLanguageSettings::install(&settings);
  setLanguageOverride(kLanguageJapanese);
  // Each two-byte character is 12 pixels wide here.
  const std::string k = "\x82\xa0";
  EXPECT_EQ(lines((k + k + k).c_str(), 30), (Lines{k + k, k}));
  // The text holds a backslash and an n as two ordinary characters, and they break the line like a
  // real line feed. In the next case the escaped pair counts as one break, while a real CR LF
  // followed by an escaped one makes two and leaves an empty line.
  EXPECT_EQ(lines("ab\\ncd", 600), (Lines{"ab", "cd"}));
  EXPECT_EQ(lines("ab\\r\\ncd\r\n\\ne", 600), (Lines{"ab", "cd", "", "e"}));
  // A lead byte at the very end is taken alone.
  EXPECT_EQ(lines("ab\x82", 600), (Lines{"ab\x82"}));
  UTextLayout layout(k.c_str(), URect(0, 0, 100, 10), UFont());
  EXPECT_EQ(layout.getLineHeight(), FixedAdvanceDevice::kHeight + 2);

  CmText text((k + k + k + k + k + k + k + k + k).c_str());  // nine characters
  FixedAdvanceDevice port;
  EXPECT_TRUE(fitTextWithEllipsis(port, text, URect(0, 0, 50, 10), 1));
  // "..." and one character take 18 + 12 = 30 pixels. The kept part starts on a lead byte, never
  // on the second half of a pair.
  EXPECT_EQ(std::string(text.text()), "..." + k) << "cut between characters";
  CmText odd("abcdefgh\x82");
  EXPECT_TRUE(fitTextWithEllipsis(port, odd, URect(0, 0, 50, 10), 0));
  EXPECT_EQ(std::string(odd.text()), "abc...h\x82");
  FLanguageSettings::install(previous);
}

}  // namespace text_measure_tests

/*
 * Checks how text is cut into lines and where a draw device puts those lines in a rectangle. The
 * breakTextLines tests measure with a fixed width per byte, so the expected breaks follow from
 * byte counts alone. The device tests draw into a bitmap canvas through a recording subclass,
 * which keeps the strings and positions and still paints. Expected positions are computed from the
 * metrics of the rig's own font, and the wrap test also compares the painted pixels with the box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Language.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace text_block_tests {

using Lines = std::vector<std::string>;

// Every byte 10 pixels wide.
int32_t tenPerByte(const char* text) { return int32_t(std::strlen(text)) * 10; }

TEST(BreakTextLines, BreaksAtLineBreaksAndWrapsAtBlanksAndInsideLongWords) {
  const struct Case {
    const char* name;
    const char* text;
    int32_t width;
    bool wrap;
    Lines lines;
  } cases[] = {
      {"every kind of line break", "a\nb\r\nc\n\rd\re", 1000, false, {"a", "b", "c", "d", "e"}},
      {"a break after a break is an empty line", "a\n\nb\n", 1000, false, {"a", "", "b"}},
      {"without wrap a long line stays", "one two three", 50, false, {"one two three"}},
      {"wrap at the last blank that fits", "one two three four", 75, true,
       {"one two", "three", "four"}},
      {"blanks at a wrap are dropped", "one    two", 40, true, {"one", "two"}},
      {"a paragraph keeps its indent", "  one two", 60, true, {"  one", "two"}},
      {"a word wider than the line breaks where it overflows", "abcdefghij", 35, true,
       {"abc", "def", "ghi", "j"}},
      {"a long word after a short one starts its own line", "ab cdefghij", 55, true,
       {"ab", "cdefg", "hij"}},
      {"a path breaks after a separator", "C:\\users\\someone\\p0.fxp", 120, true,
       {"C:\\users\\", "someone\\", "p0.fxp"}},
      {"a separator early in the line is not used", "a\\bcdefghijkl", 60, true,
       {"a\\bcde", "fghijk", "l"}},
      {"line breaks inside wrapped text", "one two\nthree four five", 100, true,
       {"one two", "three four", "five"}},
      {"a blank paragraph is an empty line", "a\n   \nb", 100, true, {"a", "", "b"}},
      {"narrower than one character still moves on", "abc", 5, true, {"a", "b", "c"}},
      {"nothing", "", 100, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breakTextLines(c.text, c.width, c.wrap, &tenPerByte), c.lines) << c.name;
    for (const std::string& line : breakTextLines(c.text, c.width, c.wrap, &tenPerByte)) {
      // A single character is exempt from the width check: at width 5 even one byte is too wide,
      // yet it has to be taken as a line or the breaking would make no progress.
      if (c.wrap && line.size() > 1) {
        EXPECT_LE(tenPerByte(line.c_str()), c.width) << c.name;
      }
    }
  }
  // A null text gives no lines, just like the empty text in the table.
  EXPECT_TRUE(breakTextLines(nullptr, 100, true, &tenPerByte).empty());
}

TEST(BreakTextLines, NeverSplitsADoubleByteCharacter) {
  // The width of 35 holds three bytes, so a break counted in bytes would cut the second character
  // in half. Two characters need 40, which leaves one character of 20 pixels on each line.
  setLanguageOverride(kLanguageJapanese);
  // Three two-byte characters; the second trails with a backslash's byte, which is no separator.
  const std::string text = "\x82\xA0\x83\x5C\x82\xA0";
  const Lines lines = breakTextLines(text.c_str(), 35, true, &tenPerByte);
  // The override is not bound to this test's scope, so it is taken back before the comparison and
  // does not reach later tests.
  setLanguageOverride(0);
  EXPECT_EQ(lines, (Lines{"\x82\xA0", "\x83\x5C", "\x82\xA0"}));
}

// Records every string the text operations place.
class RecordingDevice : public UPhysicalDrawDevice {
 public:
  using UPhysicalDrawDevice::UPhysicalDrawDevice;
  // Records first, then passes the call on, so that pixels and GDI calls still come out as they
  // would without the recorder. The text is copied into a std::string, because the caller's buffer
  // need not outlive the call.
  void drawString(const char* text, const UPoint& point) override {
    drawn.push_back({text, point});
    UPhysicalDrawDevice::drawString(text, point);
  }
  struct Drawn {
    std::string text;
    UPoint at;
  };
  // In call order. It grows until a test clears it, which is needed before a second drawing with
  // the same rig.
  std::vector<Drawn> drawn;
};

// Member order matters: the canvas has to exist before the device is built on its dc. The
// destructor body releases the device while the canvas is still alive.
struct DeviceRig {
  DibCanvas canvas{240, 200};
  RecordingDevice* device = new RecordingDevice(canvas.dc());
  UFontMetrics metrics;
  DeviceRig() {
    device->setFont(UFont(1, 12, 0, 0, 1.0f));
    device->getFontMetrics(metrics);
  }
  ~DeviceRig() { device->release(); }
  int32_t width(const std::string& text) { return device->getStringWidth(text.c_str()); }
};

TEST(UPhysicalDrawDevice, ABlockOfLinesIsPlacedByItsFlags) {
  DeviceRig rig;
  const UFontMetrics& m = rig.metrics;
  // Without a real ascent the expected base lines below would prove nothing.
  ASSERT_GT(m.ascent, 0);
  const int32_t step = m.height + m.externalLeading;
  const URect box(10, 20, 210, 180);
  const std::string text = "first\nsecond line\nthird";
  const Lines lines = {"first", "second line", "third"};
  // Three lines span two steps between the first and last base line, plus one ascent and one
  // descent. With a step of 15, an ascent of 12 and a descent of 3, (160 - 30 - 3 - 12) / 2 = 57
  // pixels stay free above, and the first base line is 57 + 20 + 12 = 89.
  const int32_t centredTop = (160 - 2 * step - m.descent - m.ascent) / 2 + 20 + m.ascent;
  // The 0x40 bit asks for wrapping and must not change the placement, so flags are tested with and
  // without it. Bottom alignment puts the last base line on the box's bottom edge, 180, with no
  // room taken off for the descent.
  const struct Case {
    int align;
    int32_t firstBaseLine;
  } cases[] = {
      {0x11, 20 + m.ascent},
      {0x51, 20 + m.ascent},  // wrap does not undo top
      {0x21, 180 - 2 * step},
      {0x61, 180 - 2 * step},
      {0x01, centredTop},
      {0x41, centredTop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    rig.device->drawn.clear();
    rig.device->drawStringInRect(text.c_str(), box, c.align, 4);
    // Stops here on a wrong count, since the loop indexes drawn by the expected lines.
    ASSERT_EQ(rig.device->drawn.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(rig.device->drawn[i].text, lines[i]);
      EXPECT_EQ(rig.device->drawn[i].at.x, 14) << "left, the margin in";
      EXPECT_EQ(rig.device->drawn[i].at.y, c.firstBaseLine + int32_t(i) * step) << i;
    }
  }
  // Each line is aligned on its own.
  rig.device->drawn.clear();
  rig.device->drawStringInRect(text.c_str(), box, 0x12, 4);
  ASSERT_EQ(rig.device->drawn.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(rig.device->drawn[i].at.x, 210 - rig.width(lines[i]) - 4 - 1) << lines[i];
  rig.device->drawn.clear();
  rig.device->drawStringInRect(text.c_str(), box, 0x10, 4);
  ASSERT_EQ(rig.device->drawn.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(rig.device->drawn[i].at.x, (200 - rig.width(lines[i])) / 2 + 10) << lines[i];
}

TEST(UPhysicalDrawDevice, WordWrapKeepsEveryLineInsideTheRectangle) {
  DeviceRig rig;
  const std::string words = "The earlier file is unchanged. Choose another file or folder, or cancel.";
  const std::string noSpaces(60, 'W');
  const std::string path = "C:\\users\\someone\\AppData\\Roaming\\Rhyvex3\\Programs\\p0.fxp";
  const URect box(10, 10, 130, 190);
  // The three texts cover the different break places: blanks, no break place at all, and path
  // separators.
  for (const std::string& text : {words, noSpaces, path}) {
    SCOPED_TRACE(text);
    ASSERT_GT(rig.width(text), box.getWidth()) << "the test needs a text wider than the box";
    // Ink and records of the previous text would otherwise be counted for this one.
    rig.canvas.clear();
    rig.device->drawn.clear();
    rig.device->drawStringInRect(text.c_str(), box, 0x51, 0);
    ASSERT_GT(rig.device->drawn.size(), 1u);
    std::string joined;
    for (const auto& line : rig.device->drawn) {
      EXPECT_LE(rig.width(line.text), box.getWidth()) << line.text;
      joined += line.text;
    }
    // Wrapping drops the blanks at a break, so blanks are removed from both sides before
    // comparing. What remains shows a lost, doubled or reordered character.
    std::string unspaced = text;
    unspaced.erase(std::remove(unspaced.begin(), unspaced.end(), ' '), unspaced.end());
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, unspaced) << "every character is drawn, in order";
    // Points are column first, row second. The ASSERT checks stop at the first stray pixel instead
    // of reporting a whole line of them.
    for (const auto& p : rig.canvas.marked()) {
      ASSERT_GE(p.second, box.top) << "ink above the box: a clip there would cut the first line";
      EXPECT_GE(p.first, box.left);
      ASSERT_LT(p.first, box.right) << "ink right of the box at row " << p.second;
    }
    // The last line's ink lies inside the box too.
    bool lastLineInked = false;
    // Looks for ink in the band from the ascent down to the last base line, which catches a last
    // line that was recorded but not painted.
    const int32_t lastBase = rig.device->drawn.back().at.y;
    for (const auto& p : rig.canvas.marked())
      lastLineInked |= p.second > lastBase - rig.metrics.ascent && p.second <= lastBase;
    EXPECT_TRUE(lastLineInked);
    EXPECT_LE(lastBase + rig.metrics.descent, box.bottom);
  }
}

TEST(UPhysicalDrawDevice, AOneLineTextIsDrawnInOneCallAsBefore) {
  DeviceRig rig;
  // Made after the rig, so that the calls of the font setup are not in the count.
  GdiDelta delta;
  rig.device->drawStringInRect("Hello", URect(10, 5, 150, 45), 0x41, 3);
  EXPECT_EQ(delta.drawCalls(), 1);
  ASSERT_EQ(rig.device->drawn.size(), 1u);
  EXPECT_EQ(rig.device->drawn[0].at.x, 13);
  // The block formula with no further steps: one line is centred in the height of 40, then moved
  // down by the box top of 5.
  EXPECT_EQ(rig.device->drawn[0].at.y,
            (40 - rig.metrics.descent - rig.metrics.ascent) / 2 + 5 + rig.metrics.ascent);
}

}  // namespace text_block_tests

// The effect text's lines and the sscanf-like field scanner.
#include "engine/effects/EffectText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <string>
#include <vector>

namespace effect_text_test {

// Blank lines stay in the result as empty strings, so a test can tell an empty line from the end
// of the text.
std::vector<std::string> allLines(const std::string& text) {
  EffectLines lines(text);
  std::vector<std::string> out;
  std::string line;
  while (lines.next(line)) out.push_back(line);
  return out;
}

TEST(EffectLines, SplitAtLineFeedsDroppingOneCarriageReturn) {
  // Only the carriage return next to the line feed goes, so "c\r\r\n" gives "c\r". The last line
  // counts without a line feed after it.
  EXPECT_EQ(allLines("a\nb\r\nc\r\r\n\nd"), (std::vector<std::string>{"a", "b", "c\r", "", "d"}));
  EXPECT_TRUE(allLines("").empty());
  EXPECT_EQ(allLines("\n"), std::vector<std::string>{""});
}

TEST(EffectLines, TextEndsAtItsFirstNulByte) {
  // The length is passed because a plain C string would already stop at the zero byte, and the
  // lines after it would never reach the reader.
  const std::string text("V|9\nN|x\0hidden\nmore\n", 20);
  EXPECT_EQ(allLines(text), (std::vector<std::string>{"V|9", "N|x"}));
}

TEST(EffectLines, CountLinesAndFlagThoseTooLong) {
  const std::string longLine(EffectLines::kMaxLineLength + 1, 'x');
  const std::string maxLine(EffectLines::kMaxLineLength, 'y');
  const std::string text = maxLine + "\n" + longLine + "\nz";
  EffectLines lines(text);
  std::string_view line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_FALSE(lines.lastTooLong());
  ASSERT_TRUE(lines.next(line));
  EXPECT_TRUE(lines.lastTooLong());
  EXPECT_EQ(lines.lineNumber(), 2);
  const auto at = lines.position();
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "z");
  EXPECT_FALSE(lines.next(line));
  lines.seek(at, 2);
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "z");
  EXPECT_EQ(lines.lineNumber(), 3);
}

TEST(ScanEffectLine, FillsFieldsUntilOneDoesNotMatch) {
  int a = -1, b = -1, c = -1;
  std::string s = "unchanged", t = "unchanged";
  float f = -1.0f;
  // name, value fields, what the scan returns
  EXPECT_EQ(scanEffectLine("12|-3|name|9", "%d|%d|%[^|\n]|%d", a, b, s, c), 4);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(s, "name");
  EXPECT_EQ(c, 9);

  a = b = -1;
  s = "unchanged";
  EXPECT_EQ(scanEffectLine("7|x|", "%d|%d|%[^|\n]", a, b, s), 1) << "a field that does not scan ends it";
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(s, "unchanged");

  // A bracket field needs at least one character, so the empty third field stops the scan at 2 and
  // the "x" after it is never reached.
  EXPECT_EQ(scanEffectLine("1|2||x", "%d|%d|%[^|\n]|%[^|\n]", a, b, s, t), 2) << "empty text fails";
  EXPECT_EQ(scanEffectLine("", "%d", a), 0);
  EXPECT_EQ(scanEffectLine("FP|x", "FP|%d", a), 0);
  EXPECT_EQ(scanEffectLine("FP|4", "FP|%d", a), 1);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(scanEffectLine(" V|9", "%[^|\n]|%d", s, a), 2);
  EXPECT_EQ(s, " V") << "a text field keeps leading blanks";
  EXPECT_EQ(scanEffectLine("M|1\n", "M|%d\n", a), 1);

  // Both float fields write to f, so the second one's 0.5 is what remains; the next scan checks
  // -25 by itself.
  EXPECT_EQ(scanEffectLine("  -2.5e1|+.5|3", "%f|%f|%d", f, f, a), 3);
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_EQ(scanEffectLine("-2.5e1", "%f", f), 1);
  EXPECT_FLOAT_EQ(f, -25.0f);
  EXPECT_EQ(scanEffectLine("nan|inf", "%f", f), 0) << "no NaN or infinity from text";
  // Overflow still counts as a match and gives infinity, while the word "inf" above does not scan.
  EXPECT_EQ(scanEffectLine("1e999", "%f", f), 1);
  EXPECT_TRUE(std::isinf(f));
  EXPECT_EQ(scanEffectLine("1e-999", "%f", f), 1);
  EXPECT_EQ(f, 0.0f);

  // Numbers outside the int range are clamped to its limits and still count as scanned.
  EXPECT_EQ(scanEffectLine("99999999999|-99999999999", "%d|%d", a, b), 2);
  EXPECT_EQ(a, INT_MAX);
  EXPECT_EQ(b, INT_MIN);

  char flag = 0;
  EXPECT_EQ(scanEffectLine("Vol|0.5|\xff", "%[^|\n]|%f|%c", s, f, flag), 3);
  EXPECT_EQ(flag, '\xff');
  // %s stops at the blank, so only "knob" is kept; a bracket field would take the whole name.
  EXPECT_EQ(scanEffectLine("a|1|knob one.bmp", "%[^|\n]|%d|%s", s, a, t), 3);
  EXPECT_EQ(t, "knob");
  EXPECT_EQ(scanEffectLine("5|tip|with|bars", "%d|%[^\n]", a, t), 2);
  EXPECT_EQ(t, "tip|with|bars");
}

TEST(ScanEffectLine, TargetOfTheWrongKindEndsTheScan) {
  int a = 0;
  float f = 0.0f;
  // The 2 would scan as an integer, but its target is a float, so only the first field counts.
  EXPECT_EQ(scanEffectLine("1|2", "%d|%d", a, f), 1);
  EXPECT_EQ(scanEffectLine("1", "%d|%d", a), 1) << "fewer targets than conversions";
}

}  // namespace effect_text_test

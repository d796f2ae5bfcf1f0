/*
 * The tests follow a usage record from a single text line up to a whole settings file. The line
 * tests call the parser and the formatter directly, while the reader tests pass documents in
 * memory to readUsageProfileBytes and check its result code, the kept records and the count of
 * skipped ones. The file test saves a profiler over a list of records, compares the file byte for
 * byte, then loads it both as plain content and into a second profiler. Each test that reads or
 * writes a document calls registerFrameworkShell first; the line tests do without it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/base/Lists.h"
#include "framework/io/Attributes.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/Registration.h"
#include "framework/shell/UsageProfile.h"

namespace usage_profile_tests {

TEST(UsageProfileLine, SeparatorsOldAndNewFormsAndBadLinesTable) {
  struct Case {
    const char* line;
    bool ok;
    const char* label;
    const char* group;
    int32_t count;
  };
  // Each separator is recognised on its own, so a line may mix an old "///" with a new one in
  // either place. The count runs up to 2147483647; one more is refused instead of wrapping. In the
  // row ending in "--1" the separator takes the first dash, which leaves -1, and a negative count
  // is refused.
  const Case cases[] = {
      {"GCommandFire-Open-//A//-File-//B//-12", true, "GCommandFire-Open", "File", 12},
      {"Open///File///3", true, "Open", "File", 3},
      {"Open-//A//-File///4", true, "Open", "File", 4},
      {"Open///File-//B//-5", true, "Open", "File", 5},
      {"Open-//A//-File-//B//-2147483647", true, "Open", "File", 2147483647},
      {"Open-//A//-File", false, "", "", 0},
      {"Open File 3", false, "", "", 0},
      {"-//A//-File-//B//-3", false, "", "", 0},
      {"Open-//A//--//B//-3", false, "", "", 0},
      {"Open-//A//-File-//B//-2147483648", false, "", "", 0},
      {"Open-//A//-File-//B//--1", false, "", "", 0},
      {"Open-//A//-File-//B//-", false, "", "", 0},
      {"Open-//A//-File-//B//-3x", false, "", "", 0},
  };
  for (const Case& c : cases) {
    std::string label;
    std::string group;
    int32_t count = 0;
    EXPECT_EQ(parseUsageProfileLine(c.line, label, group, count, 1024), c.ok) << c.line;
    // A refused line is checked for its result alone, so the empty texts and zero in those rows
    // say nothing about what the outputs hold after a failure.
    if (!c.ok) continue;
    EXPECT_EQ(label, c.label) << c.line;
    EXPECT_EQ(group, c.group) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
  }
  std::string label;
  std::string group;
  int32_t count = 0;
  // The last argument is an inclusive length limit: with 4, the five letters of "abcde" are
  // refused and the four of "abcd" pass.
  EXPECT_FALSE(parseUsageProfileLine("abcde///g///1", label, group, count, 4));
  EXPECT_TRUE(parseUsageProfileLine("abcd///g///1", label, group, count, 4));
}

TEST(UsageProfileLine, WritesBothNewSeparators) {
  CmText out;
  formatUsageProfileLine("GCommandFire-Save", "File", 7, out);
  EXPECT_STREQ(out.text(), "GCommandFire-Save-//A//-File-//B//-7");
}

TEST(UsageProfileReader, ReadsNamesAndRecordsAndDropsBadLines) {
  registerFrameworkShell();
  // The document has no "Total Actions" entry, and the read still succeeds without it.
  const std::string text =
      "<UsageProfile>\r\n"
      "   <string name=\"Application Name\" value=\"Player\"/>\r\n"
      "   <string name=\"Application Version\" value=\"3.1\"/>\r\n"
      "   <list name=\"Profiles\" type=\"string\">\r\n"
      "      <item value=\"Open///File///3\"/>\r\n"
      "      <item value=\"no separators\"/>\r\n"
      "      <item value=\"Save-//A//-File-//B//-9\"/>\r\n"
      "   </list>\r\n"
      "</UsageProfile>\r\n";
  UsageProfileContent content;
  ASSERT_EQ(readUsageProfileBytes(text.data(), text.size(), content), kUsageProfileRead);
  EXPECT_EQ(content.applicationName, "Player");
  EXPECT_EQ(content.applicationVersion, "3.1");
  ASSERT_EQ(content.records.size(), 2u);
  EXPECT_EQ(content.records[0].label, "Open");
  EXPECT_EQ(content.records[0].count, 3);
  EXPECT_EQ(content.records[1].group, "File");
  EXPECT_EQ(content.records[1].count, 9);
  // Three items went in: two became records and the one without separators is counted here. A bad
  // line costs only itself, not the document.
  EXPECT_EQ(content.skipped, 1);
}

TEST(UsageProfileReader, LimitsHoldBeforeAnythingIsKept) {
  registerFrameworkShell();
  std::string many = "<UsageProfile>\r\n   <list name=\"Profiles\" type=\"string\">\r\n";
  // Fifty valid lines against a limit of 10 records: the first check below expects 10 kept and the
  // other 40 counted as skipped, with the read still a success.
  for (int i = 0; i < 50; ++i)
    many += "      <item value=\"a" + std::to_string(i) + "///g///1\"/>\r\n";
  many += "   </list>\r\n</UsageProfile>\r\n";
  UsageProfileLimits limits;
  limits.maxRecords = 10;
  UsageProfileContent content;
  ASSERT_EQ(readUsageProfileBytes(many.data(), many.size(), content, limits), kUsageProfileRead);
  EXPECT_EQ(content.records.size(), 10u);
  EXPECT_EQ(content.skipped, 40);

  // Fresh limits take the record limit out of play, and maxBytes is one byte short of the
  // document. The content still holds the 10 records of the read before, so finding it empty
  // afterwards shows that a refused read clears old results.
  limits = UsageProfileLimits();
  limits.maxBytes = int64_t(many.size()) - 1;
  EXPECT_EQ(readUsageProfileBytes(many.data(), many.size(), content, limits),
            kUsageProfileTooLarge);
  EXPECT_TRUE(content.records.empty());

  const std::string other = "<Other/>\r\n";
  EXPECT_EQ(readUsageProfileBytes(other.data(), other.size(), content), kUsageProfileUnparsed);
  // An empty document is an empty profile.
  EXPECT_EQ(readUsageProfileBytes("", 0, content), kUsageProfileRead);
  EXPECT_TRUE(content.records.empty());
  EXPECT_EQ(readUsageProfileFile("Z:\\no\\such\\file.xml", content), kUsageProfileMissing);
  EXPECT_EQ(readUsageProfileFile(nullptr, content), kUsageProfileMissing);
}

// The profiler's document, saved as the settings file, byte for byte; read back through the
// file reader.
TEST(UsageProfileFile, SavedDocumentIsExactAndReadsBack) {
  registerFrameworkShell();
  test_files::TempSettingsFolders folders("rx_usage_");
  CmLinkedList list;
  // The list owns the records made with new below, so the test deletes none of them. It is
  // declared before the profiler, which is given its address, and so outlives it.
  list.setOwnership(CmContainer::kOwning);
  list.append(new UsageProfile("GCommandFire-Open", "File", 3));
  list.append(new UsageProfile("GCommandFire-Undo", "Edit", 17));
  UsageProfiler profiler(&list, "Sondrel", "1.0");
  ASSERT_TRUE(saveSettingsFile(kUsageProfileFile, kUsageProfileRoot, &profiler, false));
  const std::string path = folders.user + "Usage Profile.xml";
  // "Total Actions" is not set anywhere above; it is the sum of the two counts, 3 + 17 = 20.
  const std::string expected =
      "<UsageProfile>\r\n"
      "   <string name=\"Application Name\" value=\"Sondrel\"/>\r\n"
      "   <string name=\"Application Version\" value=\"1.0\"/>\r\n"
      "   <list name=\"Profiles\" type=\"string\">\r\n"
      "      <item value=\"GCommandFire-Open-//A//-File-//B//-3\"/>\r\n"
      "      <item value=\"GCommandFire-Undo-//A//-Edit-//B//-17\"/>\r\n"
      "   </list>\r\n"
      "   <int name=\"Total Actions\" value=\"20\"/>\r\n"
      "</UsageProfile>\r\n";
  EXPECT_EQ(test_files::readAll(path), expected);

  UsageProfileContent content;
  ASSERT_EQ(readUsageProfileFile(path.c_str(), content), kUsageProfileRead);
  ASSERT_EQ(content.records.size(), 2u);
  EXPECT_EQ(content.records[1].label, "GCommandFire-Undo");
  EXPECT_EQ(content.records[1].count, 17);

  CmLinkedList back;
  back.setOwnership(CmContainer::kOwning);
  // The second profiler starts with an empty list and null names, so the two records and the name
  // checked below can only have come from the file.
  UsageProfiler reader(&back, nullptr, nullptr);
  ASSERT_TRUE(loadSettingsFile(kUsageProfileFile, kUsageProfileRoot, &reader));
  EXPECT_EQ(back.getCount(), 2);
  EXPECT_STREQ(reader.getApplicationName().text(), "Sondrel");
}

}  // namespace usage_profile_tests

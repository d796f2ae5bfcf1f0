// User preset folders: which files load, the check that keeps broken files out, names that
// may become folders, and presets given to every compound that takes them.
#include "engine/tests/ContentTestFiles.h"
#include "engine/tests/EffectTestKit.h"

#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/Platform.h"
#include "engine/effects/UserPresetFolders.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace user_preset_folder_test {

namespace fs = std::filesystem;

// The NUL is added as a char, because appending the literal "\0" would stop at its terminator and
// add nothing.
std::string withNul(std::string text) {
  text += '\0';
  return text;
}

// One row of the table below. The expected line counts from 1 and is compared when complete is
// false, so the 0 in the passing rows is a filler.
struct TextCase {
  const char* what;
  std::string bytes;
  bool complete;
  int line;
};

TEST(UserPresetText, OnlyCompletePresetBlocksPass) {
  const std::string head = "fx\nOwner\nName\n";
  const TextCase cases[] = {
      {"written block", withNul(head + "1\nGain\n0.5\n\xff\n1\nText\nvalue\n"), true, 0},
      {"no texts section", head + "1\nGain\n-2\n\n\n", true, 0},  // controller 10
      {"CR LF lines", "fx\r\nOwner\r\nName\r\n1\r\nGain\r\n1e-3\r\n\x05\r\n0\r\n", true, 0},
      {"too short", "fx\nO\nN\n", false, 1},
      {"count not a number", head + "many\n", false, 4},
      {"negative count", head + "-1\nmore text\n", false, 4},
      {"value not a number", head + "1\nGain\nloud\n\xff\n", false, 6},
      {"value cut off", withNul(head + "2\nGain\n0.5\n\xff\nPan\n"), false, 9},
      {"controller line too long", head + "1\nGain\n0.5\n12\n", false, 7},
      {"texts cut off", head + "0\n2\nA\na\nB\n", false, 9},
      {"text count bad", head + "0\nsome\n", false, 5},
      {"line too long", head + "1\n" + std::string(100000, 'x') + "\n0.5\n\xff\n", false, 5},
  };
  for (const TextCase& c : cases) {
    int line = 0;
    std::string why;
    EXPECT_EQ(checkPresetText(c.bytes, line, why), c.complete) << c.what;
    if (!c.complete) {
      EXPECT_EQ(line, c.line) << c.what << ": " << why;
    }
  }
}

// Both slashes separate folders, and a trailing one or a leading dot in a name is accepted.
TEST(UserPresetFolders, NamesBelowTheInstallFolderOnly) {
  for (const char* good : {"Kits", "User Kits/Rock", "Kits\\Rock", "Memory/", ".hidden"})
    EXPECT_TRUE(isSafeContentName(good)) << good;
  // Rejected are names that climb out, absolute and drive paths, empty parts, parts made of dots
  // and blanks, wildcards and control characters.
  for (const char* bad : {"", "..", "../x", "a/../../b", "a//b", "/abs", "\\abs", "C:\\Windows", "C:x",
                          "a/...", "a/. .", "k*", "a?b", "tab\tname"})
    EXPECT_FALSE(isSafeContentName(bad)) << bad;
  // An extension may hold a dot inside, as in "tar.gz", but no separator, colon or wildcard.
  for (const char* good : {"kit", "rx3p", "tar.gz"}) EXPECT_TRUE(isSafeExtension(good)) << good;
  for (const char* bad : {"", "k/x", "..", "*", "a:b", "a\\b"}) EXPECT_FALSE(isSafeExtension(bad)) << bad;
}

// EXPECT_TRUE is used because ASSERT_TRUE cannot return from a function with a result. After a
// failed read the root is therefore still returned, and the caller's own assertions have to catch
// it.
std::unique_ptr<CompoundModule> readGraph(const std::string& text) {
  registerAllModules();
  auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "t", 44100, nullptr);
  EffectReaderV9 reader(*root);
  std::string error;
  EXPECT_TRUE(reader.read(text, "t", error)) << error;
  return root;
}

// The text of one module with a single parameter, so the number of volumes in a compound is also
// its number of parameters.
std::string volume(const std::string& name, const std::string& param) {
  return "2|50|10|" + name + "\n1\n-3|-30|30|0|1|" + param +
         "|0|0.5|0|1|255|0|0|0\nIM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n";
}

// Root "t": a volume ("Level") and the compound "Inner" with two volumes.
const std::string kGraph = "V|9\nN|t\nM|0\n2\n" + volume("Vol", "Level") +
                           "20002|0|0|Inner\nInner\n0\nIM|0\nIS|0\nOM|0\nOS|0\n0\n0\n"
                           "N|Inner\nM|0\n2\n" +
                           volume("A", "A Level") + volume("B", "B Level") + "0\n0\n";

// A complete preset with exactly one entry and no texts. The owner is free, so a test can name a
// compound that does not exist in the graph.
std::string presetFile(const std::string& owner, const std::string& name, const std::string& entry,
                       const std::string& value) {
  return withNul("fx\n" + owner + "\n" + name + "\n1\n" + entry + "\n" + value + "\n\xff\n0\n");
}

// The folder holds one file that loads after adapting, one that ends early and one with another
// extension.
TEST(UserPresetFolders, PresetsLoadAdaptedAndBrokenFilesAreSkipped) {
  const std::string install = freshFolder("preset_folder_scratch", "adapt");
  fs::create_directories(install + "/Kits");
  // Two entries for a graph of one parameter: adapted to "Level", "Gone" dropped.
  writeFileBytes(install + "/Kits/a.kit", withNul("fx\nt\nBright\n2\nGone\n9\n\xff\nLevel\n4\n\xff\n0\n"));
  writeFileBytes(install + "/Kits/b.kit", "fx\nt\nHalf\n3\nLevel\n2\n\xff\n");
  // Well formed and owned by "t", so the extension alone keeps it out. It must raise no problem
  // either, which the count of one problem below checks.
  writeFileBytes(install + "/Kits/d.txt", presetFile("t", "Other", "Level", "1"));
  auto root = readGraph(kGraph);
  // The parameters of "Inner" are not counted for the root, although the graph holds three
  // volumes.
  ASSERT_EQ(root->collectParams(true).size(), 1u);

  std::vector<std::string> problems;
  // One broken file does not turn the result false as long as another preset loaded.
  ASSERT_TRUE(loadUserPresets(*root, install, "Kits", "kit", false, problems));
  ASSERT_EQ(root->getPresetCount(), 1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("b.kit] line 8: the text ends early; file skipped"), std::string::npos)
      << problems[0];
  CmPreset* bright = root->getPreset(0);
  EXPECT_EQ(bright->getName(), "Bright");
  ASSERT_EQ(bright->getParamEntries().size(), 1u);
  EXPECT_EQ(bright->getParamEntries()[0].getName(), "Level");
  EXPECT_EQ(bright->getParamEntries()[0].getValue(), 4.0f);
  EXPECT_TRUE(bright->getParamEntries()[0].getApplies());

  // A missing folder is made, and nothing is found in it.
  problems.clear();
  // False here means that no preset was loaded, not that something went wrong: the problem list
  // stays empty.
  EXPECT_FALSE(loadUserPresets(*root, install, "Fresh", "kit", false, problems));
  EXPECT_TRUE(platform::isDirectory(install + "/Fresh"));
  EXPECT_TRUE(problems.empty());
  fs::remove_all("preset_folder_scratch");
}

TEST(UserPresetFolders, ApplyToAllGivesThePresetToEveryCompoundThatTranslatesIt) {
  const std::string install = freshFolder("preset_folder_scratch", "all");
  fs::create_directories(install + "/Shared");
  // No compound is called "Elsewhere", so the preset can reach the root only through the
  // apply-to-all argument.
  writeFileBytes(install + "/Shared/one.kit", presetFile("Elsewhere", "One", "Level", "-6"));
  auto root = readGraph(kGraph);
  auto* inner = dynamic_cast<CompoundModule*>(root->findModule("Inner"));
  ASSERT_NE(inner, nullptr);
  int rootNotices = 0;
  struct Counter : Observer {
    int* count;
    explicit Counter(int* c) : count(c) {}
    void update(Observable*, int code) override {
      if (code == NotifyCode::PresetsApplied) ++*count;
    }
  } counter(&rootNotices);
  // Attached after the graph was read, so notices sent while reading are not counted.
  root->addObserver(&counter);

  std::vector<std::string> problems;
  ASSERT_TRUE(loadUserPresets(*root, install, "Shared", "kit", true, problems));
  // The counter is declared after the root and is destroyed before it, so it has to be detached
  // first.
  root->removeObserver(&counter);
  // The root's one parameter takes the one entry; "Inner" has two and takes nothing.
  ASSERT_EQ(root->getPresetCount(), 1);
  EXPECT_EQ(root->getPreset(0)->getName(), "One");
  ASSERT_EQ(root->getPreset(0)->getParamEntries().size(), 1u);
  EXPECT_EQ(root->getPreset(0)->getParamEntries()[0].getName(), "Level");
  EXPECT_EQ(root->getPreset(0)->getParamEntries()[0].getValue(), -6.0f);
  EXPECT_EQ(inner->getPresetCount(), 0);
  EXPECT_GE(rootNotices, 1);
  fs::remove_all("preset_folder_scratch");
}

}  // namespace user_preset_folder_test

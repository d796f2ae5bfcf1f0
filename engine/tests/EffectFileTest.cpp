// Opening effect files: entries, unscrambling, the version line, what happens to the old
// content, the default effect, busy flag and the effect-loaded notification.
#include "engine/tests/EffectTestKit.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace effect_file_test {

using et::MemorySource;
using et::UseSource;

// A version-3 section with one mono volume.
std::string oneVolume(const std::string& section, const std::string& version = "V|3") {
  // The last four characters, "0\n0\n", are the mono and stereo connection counts; the NUL test
  // below cuts the text just before them. Another version string changes the first line alone, so
  // the rest keeps its version-3 layout.
  return version + "\nN|" + section +
         "\n1\n2|5|6|Vol\n1\n-6|-30|30|0|0|Gain|x\nIM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n0\n0\n";
}

// Registers with the compound on construction and unregisters on destruction, so the compound has
// to outlive the log. The tests declare the log after makeRoot() in the same scope: it goes at the
// end of a pass, before the next makeRoot() replaces the compound.
class CodeLog : public Observer {
 public:
  explicit CodeLog(CompoundModule& compound) : compound_(compound) { compound.addObserver(this); }
  ~CodeLog() override { compound_.removeObserver(this); }
  void update(Observable*, int code) override {
    codes.push_back(code);
    busyWhenNotified = compound_.isBusy();
  }
  std::vector<int> codes;
  // Starts as true, so a false read later proves that update() ran; it holds the state at the
  // latest notification.
  bool busyWhenNotified = true;

 private:
  CompoundModule& compound_;
};

class EffectFileTest : public ::testing::Test {
 protected:
  void SetUp() override { registerAllModules(); }
  // Replaces root_ and so destroys the compound of an earlier call; pointers into that compound
  // are dead afterwards.
  CompoundModule* makeRoot() {
    root_ = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    return root_.get();
  }
  MemorySource source_;
  // Takes source_ in its initialiser, so it must stay declared after it. Members are destroyed in
  // reverse order, so root_ goes while both still exist.
  UseSource use_{source_};
  std::unique_ptr<CompoundModule> root_;
};

struct NameCase {
  const char* path;
  bool enciphered;
  const char* compoundName;
};

TEST_F(EffectFileTest, NameDecidesCipherAndCompoundName) {
  // The third row shows that ".enc" counts inside the path and not just at its end. The compound
  // name loses the folders, split at either kind of slash, and the last extension alone:
  // "a.enc.txt" gives "a.enc".
  const NameCase cases[] = {
      {"CommonFiles/Rhyvex3.enc", true, "Rhyvex3"},
      {"sub\\dir\\Kit.txt", false, "Kit"},
      {"a.enc.txt", true, "a.enc"},
      {"Plain/graph.ENC", false, "graph"},  // the test is case-sensitive
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = oneVolume(c.compoundName);
    if (c.enciphered) source_.addEnciphered(c.path, text);
    else source_.add(c.path, text);
    CompoundModule* root = makeRoot();
    std::string error;
    ASSERT_TRUE(root->openEffect(c.path, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(root->getName(), c.compoundName);
    EXPECT_EQ(root->getEffectName(), c.path);
    ASSERT_EQ(root->getModuleCount(), 1);
    EXPECT_EQ(root->getChildren()[0]->getName(), "Vol");
    EXPECT_EQ(root->getFileVersion(), 3);
  }
}

TEST_F(EffectFileTest, VersionLineIsTestedBeforeTheOldContentGoes) {
  struct Case {
    const char* first;  // the version line with its end
    bool opens;
  };
  const Case cases[] = {
      {"V|9\r\n", true}, {"V|9|anything\n", true}, {"V|4\n", true}, {"V|6\n", true},
      {" V|9\n", false}, {"v|9\n", false},         {"V9\n", false}, {"X|9\n", false},
      {"V|\n", false},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    CompoundModule* root = makeRoot();
    source_.add("old.txt", oneVolume("old"));
    std::string error;
    ASSERT_TRUE(root->openEffect("old.txt", error));
    const std::string v = c.first;
    // A version-9 section has an "M|" line after its name line, so the body must follow the
    // version. rfind at position 0 is a starts-with test, which makes "V|9|anything" count as 9
    // too.
    const bool nine = v.rfind("V|9", 0) == 0;
    std::string body = "N|new\n" + std::string(nine ? "M|0\n" : "") + "0\n0\n0\n";
    source_.add("new.txt", v.empty() ? "" : v + body);
    // Attached after the first open, whose own notification would otherwise end up in codes.
    CodeLog log(*root);
    EXPECT_EQ(root->openEffect("new.txt", error), c.opens);
    EXPECT_EQ(error, "") << "no message either way";
    EXPECT_FALSE(root->isBusy());
    if (c.opens) {
      EXPECT_EQ(root->getModuleCount(), 0);
      EXPECT_EQ(log.codes, std::vector<int>{NotifyCode::EffectLoaded});
      EXPECT_FALSE(log.busyWhenNotified);
    } else {
      EXPECT_EQ(root->getModuleCount(), 1) << "the old graph stays";
      EXPECT_TRUE(log.codes.empty());
    }
  }
}

TEST_F(EffectFileTest, UnsupportedVersionEmptiesTheCompoundWithoutNotifying) {
  // These lines have the right form but a number that is refused. Unlike the malformed lines of
  // the test above, they are rejected after the old graph and presets have been cleared.
  for (const char* version : {"V|2", "V|10", "V|-1"}) {
    SCOPED_TRACE(version);
    CompoundModule* root = makeRoot();
    source_.add("old.txt", oneVolume("old"));
    source_.add("new.txt", oneVolume("new", version));
    std::string error;
    ASSERT_TRUE(root->openEffect("old.txt", error));
    root->addPreset(CmPreset("Stored"));
    CodeLog log(*root);
    // Shows that the message replaces what the caller's string held instead of being appended to
    // it.
    error = "earlier text";
    EXPECT_FALSE(root->openEffect("new.txt", error));
    EXPECT_EQ(error,
              "Sorry, cannot open that effect - unsupported version.\n"
              "You need to upgrade to the latest version of Rhyvex 3");
    EXPECT_EQ(root->getModuleCount(), 0);
    EXPECT_EQ(root->getPresetCount(), 0) << "stored presets go with the graph";
    EXPECT_TRUE(log.codes.empty());
    EXPECT_FALSE(root->isBusy());
  }
}

TEST_F(EffectFileTest, MissingEntryFallsBackToTheDefaultEffectOnce) {
  CompoundModule* root = makeRoot();
  std::string error;
  EXPECT_FALSE(root->openEffect("missing.txt", error));
  EXPECT_EQ(error, "Could not find default algorithm\n[install/default.pub]\nPlease reinstall Rhyvex 3.");
  EXPECT_FALSE(root->isBusy());

  // The default is read as plain text whatever the first name was.
  source_.add(MemorySource::kDefault, oneVolume("default"));
  error.clear();
  ASSERT_TRUE(root->openEffect("missing.enc", error)) << error;
  // The effect name becomes the path that was opened in the end, not the one asked for.
  EXPECT_EQ(root->getEffectName(), MemorySource::kDefault);
  EXPECT_EQ(root->getName(), "default");
  EXPECT_EQ(root->getModuleCount(), 1);

  error.clear();
  ASSERT_TRUE(makeRoot()->openEffect("", error)) << "an empty name opens the default";
  EXPECT_EQ(root_->getModuleCount(), 1);
}

TEST_F(EffectFileTest, ArchivesThatCannotBeHadFailWithTheirMessage) {
  source_.add("a.txt", oneVolume("a"));
  source_.storeFails = true;
  std::string error;
  // The entry has been added, so the failure comes from the archives themselves; the caller gets
  // that message and not the one about the default algorithm.
  EXPECT_FALSE(makeRoot()->openEffect("a.txt", error));
  EXPECT_EQ(error, "no content folder");
  EXPECT_FALSE(root_->isBusy());
}

TEST_F(EffectFileTest, NulByteEndsTheDecipheredText) {
  std::string text = oneVolume("nul");
  // Inserted before the two counts, so the text stops after the module's last pin line. The
  // explicit length 1 is needed because a string built from a plain literal would stop at the NUL
  // and be empty.
  text.insert(text.size() - 4, std::string("\0", 1));  // the connection counts are lost
  source_.addEnciphered("nul.enc", text);
  std::string error;
  EXPECT_FALSE(makeRoot()->openEffect("nul.enc", error));
  EXPECT_NE(error.find("ends inside module [nul]"), std::string::npos) << error;
  EXPECT_EQ(root_->getModuleCount(), 1) << "what was read stays";

  // A NUL after the complete section does no harm. The length 9 is the NUL, the seven letters of
  // "garbage" and the line feed.
  source_.addEnciphered("nul2.enc", oneVolume("nul2") + std::string("\0garbage\n", 9));
  error.clear();
  EXPECT_TRUE(makeRoot()->openEffect("nul2.enc", error)) << error;
}

TEST_F(EffectFileTest, PlainFileIsReadLineByLineWhateverItsLineEnds) {
  std::string crlf;
  for (char c : oneVolume("crlf")) {
    if (c == '\n') crlf += "\r\n";
    else crlf += c;
  }
  source_.add("crlf.txt", crlf);
  std::string mixed = oneVolume("mixed");
  mixed.pop_back();  // no line end after the last line
  source_.add("mixed.txt", mixed);
  for (const char* name : {"crlf.txt", "mixed.txt"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(makeRoot()->openEffect(name, error)) << error;
    ASSERT_EQ(root_->getModuleCount(), 1);
    ADspModule* vol = root_->getChildren()[0];
    EXPECT_EQ(vol->getParamList()[0]->getName(), "Gain");
    // The pin name is the last field of its line, so a carriage return left on the line would show
    // up here; "Gain" has another field after it.
    EXPECT_EQ(vol->getMonoOutputs()[0]->getName(), "Out");
  }
}

TEST_F(EffectFileTest, ReaderThatFailsLeavesItsWorkAndStillNotifies) {
  // The first of the two modules is complete; the second is a nested compound whose section
  // "Nowhere" is not in the text. The compound keeps the first module, and observers are told
  // although openEffect returns false.
  source_.add("broken.txt",
              "V|3\nN|broken\n2\n2|0|0|Vol\n0\nIM|0\nIS|0\nOM|0\nOS|0\n20002|0|0|Sub\nNowhere\n");
  CompoundModule* root = makeRoot();
  CodeLog log(*root);
  std::string error;
  EXPECT_FALSE(root->openEffect("broken.txt", error));
  EXPECT_EQ(error, "Could not find module [Nowhere] in file");
  EXPECT_EQ(root->getModuleCount(), 1);
  EXPECT_EQ(log.codes, std::vector<int>{NotifyCode::EffectLoaded});
  EXPECT_FALSE(root->isBusy());
}

TEST_F(EffectFileTest, OverlongNameIsRefused) {
  std::string error;
  // The path has 10004 characters, over the limit of 9999, and opens staying 0 shows that it is
  // refused before the source is asked for anything.
  EXPECT_FALSE(makeRoot()->openEffect(std::string(10000, 'a') + ".txt", error));
  EXPECT_NE(error.find("longer than 9999"), std::string::npos);
  EXPECT_EQ(source_.opens, 0);
}

}  // namespace effect_file_test

/*
 * Tests the wizard that reads skins from XML files, archives, resources and built-in text, and
 * that evaluates conditions and substitutes variables. A typical test writes small skins into a
 * folder of its own, loads one and looks for template names in the resulting description; since
 * each file carries its own name, a name found tells which file was read. A load that fails must
 * leave the previous description in place, which many tests check by pointer or by name. The
 * global wizard, the alert seam, the application scheme and the skin options are shared by the
 * process, so TearDown resets them after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"
#include "framework/io/ResourceArchive.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"

namespace wizard_test {

using skin_fixtures::writeFileText;

// Keeps the alert texts so that their exact wording can be compared, and answers without showing a
// box. A null text is recorded as an empty one.
struct AlertRecorder : FModalSeam {
  std::vector<std::string> alerts;
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    alerts.emplace_back(text ? text : "");
    return 1;
  }
};

// Builds a skin with a single template and, when asked, one include in its header. Both strings go
// into the XML unescaped, so they must not contain quotes or markup.
std::string templateSkin(const char* name, const char* include = nullptr) {
  std::string text = "<skin><header>";
  if (include) text += std::string("<include file=\"") + include + "\"/>";
  return text + "</header><templates><template name=\"" + name + "\"/></templates></skin>";
}

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and the test name keep test runs that go on at the same time out of each
    // other's files. GetTempPathA ends its result with a backslash, and folder_ ends with one too,
    // so names can simply be appended.
    folder_ = std::string(temp) + "wizard_" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    FModalSeam::install(&alerts_);
  }
  // Runs even when a failed ASSERT has left the test body early, which is why global state is
  // reset here and not at the end of the tests.
  void TearDown() override {
    FModalSeam::install(nullptr);
    // Some tests have released the global wizard already, so this call must also work when there
    // is none.
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    // 0x1D includes option 0x01, the scheme reset, and option 0x04, following includes, which
    // tests below switch off one at a time.
    setUISkinOptions(0x1D);
    skin_fixtures::removeTree(folder_);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = folder_ + name;
    size_t slash = name.rfind('\\');
    // Creates just the last folder in the name, because CreateDirectoryA makes one level at a
    // time. For "tree\\parts\\part.xml" the folder "tree" must exist already, so the tests write
    // "tree\\skin.xml" first. The failure for a folder that is already there is ignored.
    if (slash != std::string::npos) CreateDirectoryA((folder_ + name.substr(0, slash)).c_str(), nullptr);
    EXPECT_TRUE(writeFileText(path, text));
    return path;
  }
  bool load(UIWizard& wizard, const std::string& path) {
    FNPath file(path.c_str(), FPath::kFile);
    return wizard.loadSkinFile(&file);
  }
  // An archive of the folder; compressed when asked.
  std::string buildArchive(const std::string& name, bool compress) {
    std::string path = folder_ + name;
    FNPath archiveFile(path.c_str(), FPath::kFile);
    // Packs the "tree" subfolder rather than folder_ itself, so the archive being written is not
    // part of its own source.
    FNPath source((folder_ + "tree\\").c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(&archiveFile);
    // Without kRecurse the "parts" subfolder, which the main skin includes from, would be left
    // out.
    int32_t flags = FResourceArchive::kRecurse | (compress ? FResourceArchive::kCompress : 0);
    EXPECT_TRUE(archive->build(&source, flags, nullptr, nullptr));
    archive->release();
    return path;
  }

  std::string folder_;
  AlertRecorder alerts_;
};

// A wizard with nothing loaded counts as not having the template, so tests can ask before or after
// a failed load.
bool hasTemplate(UIWizard& wizard, const char* name) {
  return wizard.peekDescription() && wizard.peekDescription()->findTemplate(name) != nullptr;
}

TEST_F(Wizard, IncludesReadTwoLevelsDeepAndAThirdFailsTheWholeRead) {
  // The chain is top.xml at depth 0, one.xml at depth 1 and sub\\two.xml at depth 2, the deepest
  // level that is read.
  write("top.xml", templateSkin("top", "one.xml"));
  write("one.xml", templateSkin("one", "sub\\two.xml"));
  write("sub\\two.xml", templateSkin("two"));
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, folder_ + "top.xml"));
  for (const char* name : {"top", "one", "two"}) EXPECT_TRUE(hasTemplate(wizard, name)) << name;
  // Kept to compare pointers: the failed load below must leave this very object in place, not an
  // equal one built again.
  UIDescription* loaded = wizard.peekDescription();

  write("sub\\two.xml", templateSkin("two", "three.xml"));
  write("three.xml", templateSkin("three"));
  EXPECT_FALSE(load(wizard, folder_ + "top.xml")) << "three.xml would be read at depth 3";
  EXPECT_EQ(wizard.peekDescription(), loaded) << "the old skin stays";

  // Clearing 0x04 from 0x1D leaves 0x19. The chain on disk is still too deep, yet the load
  // succeeds because the include in top.xml is not looked at.
  setUISkinOptions(0x1D & ~kUIFollowIncludes);
  ASSERT_TRUE(load(wizard, folder_ + "top.xml"));
  EXPECT_TRUE(hasTemplate(wizard, "top"));
  EXPECT_FALSE(hasTemplate(wizard, "one")) << "includes are followed only with option 0x04";
}

TEST_F(Wizard, AMissingIncludeKeepsTheOldSkinAndTheAlertNamesTheTopFile) {
  // Loaded first, so that the failing loads have a skin to keep.
  write("good.xml", templateSkin("good"));
  write("top.xml", templateSkin("top", "one.xml"));
  write("one.xml", templateSkin("one", "missing.xml"));
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, folder_ + "good.xml"));
  EXPECT_FALSE(load(wizard, folder_ + "top.xml"));
  EXPECT_TRUE(hasTemplate(wizard, "good"));
  EXPECT_FALSE(hasTemplate(wizard, "top"));
  // The load itself shows nothing; the alert comes from this separate call, which is why exactly
  // one is recorded after it.
  wizard.showValidationAlert();
  ASSERT_EQ(alerts_.alerts.size(), 1u);
  EXPECT_EQ(alerts_.alerts[0], "Skin validation failed: " + folder_ + "top.xml\n")
      << "the top file's own read went well: its error text is empty";

  // The template is not closed before the skin ends. This time the top file itself fails to parse,
  // so the error text is filled and gives a line.
  write("broken.xml", "<skin><templates><template name=\"x\"></skin>");
  EXPECT_FALSE(load(wizard, folder_ + "broken.xml"));
  EXPECT_NE(wizard.getErrorText().find("Line"), -1) << wizard.getErrorText().text();
  EXPECT_TRUE(hasTemplate(wizard, "good"));
}

// A minimal controller: it has no values and answers true to the single condition "ctl". It also
// serves as the controller when a view is built from a template.
struct Answers : UHandlerBase {
  UValue* findValue(const char*) override { return nullptr; }
  bool testCondition(const char* condition) override { return std::strcmp(condition, "ctl") == 0; }
};

TEST_F(Wizard, ConditionsReadLeftToRightOverDefinesControllerAndVariables) {
  UIWizard wizard;
  wizard.addDefine("X");
  // Belongs to the "itemn" case: with n = 3 the word becomes "item3" before it is looked up, and
  // so it is true.
  wizard.addDefine("item3");
  wizard.pushVariable("n", CmVariant(int32_t(3)));
  Answers controller;
  struct Case {
    const char* condition;
    bool withController;
    bool expected;
  };
  // AND and OR have equal rank and are applied as they come. For "X OR WINDOWS AND Y" the running
  // result is true after X, true after WINDOWS and false after Y; if AND bound tighter, the answer
  // would be true. WINDOWS holds without being defined, and an empty condition or a lone operator
  // is false.
  const Case cases[] = {
      {"NOT WINDOWS", false, false},
      {"WINDOWS AND NOT Y", false, true},
      {"Y OR WINDOWS", false, true},
      {"", false, false},
      {"AND", false, false},
      {"NOT", false, false},
      {"X OR WINDOWS AND Y", false, false},  // (X or WINDOWS) and Y
      {"Y AND X OR WINDOWS", false, true},   // (Y and X) or WINDOWS
      {"  X \t AND\nWINDOWS ", false, true},
      {"NOT NOT X", false, true},
      {"windows", false, false},  // WINDOWS is exact
      {"ctl", false, false},
      {"ctl", true, true},
      {"NOT ctl AND X", true, false},
      {"itemn", false, true},  // the word is substituted first
  };
  for (const Case& c : cases)
    EXPECT_EQ(wizard.evaluateCondition(c.condition, c.withController ? &controller : nullptr),
              c.expected)
        << '"' << c.condition << '"';
  // Removing one define must leave the others alone.
  wizard.removeDefine("X");
  EXPECT_FALSE(wizard.isDefined("X"));
  EXPECT_TRUE(wizard.isDefined("item3"));
}

TEST_F(Wizard, SubstitutionIsOneLeftToRightPassOverTheGivenText) {
  UIWizard wizard;
  const char* plain = "row.name";
  // EXPECT_EQ on two char pointers compares addresses, so this demands the same pointer back and
  // not merely equal text.
  EXPECT_EQ(wizard.substituteVariables(plain), plain) << "no variables: the text itself";
  wizard.pushVariable("row", CmVariant(int32_t(3)));
  EXPECT_STREQ(wizard.substituteVariables("row.name"), "3.name");
  // Names match anywhere in the text, not just as whole words: "row" is found at position 2 of
  // "arrow".
  EXPECT_STREQ(wizard.substituteVariables("arrow"), "ar3");
  EXPECT_STREQ(wizard.substituteVariables("rowrow"), "33");
  wizard.pushVariable("self", CmVariant("[self]"));
  // Searching the inserted text again would find "self" in every result and go on without end.
  EXPECT_STREQ(wizard.substituteVariables("self-self"), "[self]-[self]")
      << "a value naming its own variable ends";
  // Variables form a stack: this removes "self", the last one pushed, and leaves "row" for the
  // lines below.
  wizard.popVariable();
  wizard.pushVariable("top", CmVariant("row"));
  EXPECT_STREQ(wizard.substituteVariables("top"), "row") << "an inserted value is not searched again";
  // The "row" that came from "top" stays as it is, while the "row" written in the given text
  // becomes 3.
  EXPECT_STREQ(wizard.substituteVariables("top row"), "row 3");
  wizard.pushVariable("ro", CmVariant("R"));
  // Both "ro" and "row" match at position 0. The later push wins although its name is shorter, so
  // "ro" turns into "R" and the "w" remains.
  EXPECT_STREQ(wizard.substituteVariables("row"), "Rw") << "at one place the top variable wins";
  wizard.popVariable();
  wizard.popVariable();
  wizard.popVariable();
  // The three pops took off "ro", "top" and "row", so the stack is empty and the text comes back
  // unchanged.
  EXPECT_EQ(wizard.countVariables(), 0);
  EXPECT_STREQ(wizard.substituteVariables("row"), "row");
  EXPECT_EQ(wizard.countCutSubstitutions(), 0);
}

// Variables of a "mutable" element whose values name the variable below them: applied one
// after the other each would double the text (2^19 bytes from one letter here); one pass gives
// the top value. A text that still grows past the cap is cut there, and the error names the
// element.
TEST_F(Wizard, MutableVariablesCannotMultiplyATextPastTheCap) {
  std::string names, settings;
  for (char c = 'a'; c <= 't'; ++c) {
    // Names and settings are lists separated by "|" that pair up by position: "va|vb|vc" goes with
    // "x|vava|vbvb". The letters a to t give 20 variables.
    names += std::string(names.empty() ? "" : "|") + "v" + c;
    // va = "x", vb = "vava", vc = "vbvb"...: each value names the variable below it twice
    settings += std::string(settings.empty() ? "" : "|") +
                (c == 'a' ? std::string("x") : "v" + std::string(1, char(c - 1)) + "v" +
                                                   std::string(1, char(c - 1)));
  }
  // Used both as the value of "w" and as the tooltip: each of the 300 letters would become 300,
  // which makes 90000 bytes and passes the cap.
  const std::string wide(300, 'w');
  const std::string text =
      "<skin><templates><template name=\"grow\" size=\"0,0,100,100\">"
      "<mutable variable=\"" + names + "\" setting=\"" + settings + "\">"
      "<view name=\"doubling\" tip=\"vt\" size=\"0,0,10,10\"/></mutable>"
      "<mutable variable=\"w\" setting=\"" + wide + "\">"
      "<view name=\"capped\" tip=\"" + wide + "\" size=\"0,10,10,10\"/></mutable>"
      "</template></templates></skin>";
  write("grow.xml", text);
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, folder_ + "grow.xml"));
  Answers controller;
  UView* view = wizard.createViewFromTemplate("grow", &controller, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->getSubViewCount(), 2);
  CmText tip;
  view->getSubView(0)->getTooltip(tip);
  EXPECT_STREQ(tip.text(), "vsvs") << "the top value, not searched again";
  view->getSubView(1)->getTooltip(tip);
  EXPECT_EQ(size_t(tip.length()), UIWizard::kMaxSubstitutedText) << "300 x 300 bytes, cut";
  // Counts just the "capped" tooltip; the doubling variables end at "vsvs" and come nowhere near
  // the cap.
  EXPECT_EQ(wizard.countCutSubstitutions(), 1);
  EXPECT_NE(wizard.getErrorText().find("<view name=\"capped\">"), -1)
      << wizard.getErrorText().text();
  view->release();
  // The variables of both mutable elements must be popped again once the view is built, including
  // those of the element whose text was cut.
  EXPECT_EQ(wizard.countVariables(), 0);
}

// A file included many times, that includes another many times, is read once each; more than
// the cap of distinct files fails the load with an error naming the file; a path out of the
// skin's folder fails it too.
TEST_F(Wizard, IncludesAreReadOncePerLoadAndAtMostSixtyFour) {
  std::string fan = "<skin><header>";
  // Without the rule of reading a file once, 200 includes of mid.xml with 200 of leaf.xml each
  // would mean 40000 reads of the leaf. With it, two included files are read.
  for (int i = 0; i < 200; ++i) fan += "<include file=\"mid.xml\"/>";
  write("top.xml", fan + "</header><templates><template name=\"top\"/></templates></skin>");
  std::string mid = "<skin><header>";
  for (int i = 0; i < 200; ++i) mid += "<include file=\"leaf.xml\"/>";
  write("mid.xml", mid + "</header><templates><template name=\"mid\"/></templates></skin>");
  write("leaf.xml", templateSkin("leaf"));
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, folder_ + "top.xml")) << wizard.getErrorText().text();
  for (const char* name : {"top", "mid", "leaf"}) EXPECT_TRUE(hasTemplate(wizard, name)) << name;
  UIDescription* loaded = wizard.peekDescription();

  // 65 distinct files, each naming the next two; the 65th is one too many.
  for (int i = 0; i <= UIWizard::kMaxIncludedFiles; ++i) {
    // The loop writes f0.xml to f64.xml. Only f0.xml has includes and it names f1.xml to f65.xml,
    // so the included files all sit at depth 1 and the depth limit plays no part in the failure.
    const std::string name = "f" + std::to_string(i) + ".xml";
    std::string own = "<skin><header>";
    if (i == 0)
      for (int j = 1; j <= UIWizard::kMaxIncludedFiles + 1; ++j)
        own += "<include file=\"f" + std::to_string(j) + ".xml\"/>";
    write(name, own + "</header><templates><template name=\"t" + std::to_string(i) +
                    "\"/></templates></skin>");
  }
  // Written so that the file exists: the load then fails because f65.xml is one past the cap of
  // 64, and not because it is missing.
  write("f65.xml", templateSkin("t65"));
  EXPECT_FALSE(load(wizard, folder_ + "f0.xml"));
  EXPECT_EQ(wizard.peekDescription(), loaded) << "the old skin stays";
  EXPECT_NE(wizard.getErrorText().find("f65.xml"), -1) << wizard.getErrorText().text();
  EXPECT_NE(wizard.getErrorText().find("64"), -1) << wizard.getErrorText().text();

  // Exists as well, so the failure comes from the include leaving "inner", the folder of the top
  // file.
  write("secret.xml", templateSkin("secret"));
  write("inner\\out.xml", templateSkin("out", "..\\secret.xml"));
  EXPECT_FALSE(load(wizard, folder_ + "inner\\out.xml"));
  EXPECT_NE(wizard.getErrorText().find("secret.xml"), -1) << wizard.getErrorText().text();
  EXPECT_EQ(wizard.peekDescription(), loaded);
}

// Joins the global wizard's client list through its base class and leaves it on destruction. It
// appends its id to a vector shared with the test, so the order of the calls can be checked; the
// vector must outlive it.
struct Listener : UIWizardClient {
  Listener(std::vector<int>& told, int id) : told(told), id(id) {}
  void descriptionReloaded() override { told.push_back(id); }
  std::vector<int>& told;
  int id;
};

TEST_F(Wizard, ReloadReadsTheSkinAgainAndTellsTheClientsInOrder) {
  std::vector<int> told;
  // A wizard of its own, apart from the global one that the client below brings into being.
  UIWizard fresh;
  Listener first(told, 1);
  EXPECT_FALSE(fresh.reloadDescription()) << "nothing loaded";
  UIWizard* global = UIWizard::existingInstance();
  ASSERT_NE(global, nullptr) << "the client made the global wizard";
  EXPECT_FALSE(global->reloadDescription());
  EXPECT_TRUE(told.empty());
  {
    Listener second(told, 2);
    Listener third(told, 3);
    write("skin.xml", templateSkin("before"));
    ASSERT_TRUE(load(*global, folder_ + "skin.xml"));
    // The file changes on disk between load and reload, so finding "after" proves that it was read
    // again. The list is {1, 2, 3} at the end, which also shows that the first load told nobody.
    write("skin.xml", templateSkin("after"));
    ASSERT_TRUE(global->reloadDescription());
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(hasTemplate(*global, "after"));
    EXPECT_FALSE(hasTemplate(*global, "before"));
    EXPECT_EQ(UIDescription::getLoaded(), global->peekDescription());
  }
  told.clear();
  write("skin.xml", templateSkin("again"));
  // The same reload asked for by message; a non-zero answer means that the message was handled.
  FMessage reload("ReloadDescription");
  EXPECT_NE(global->notify(reload), 0);
  EXPECT_TRUE(hasTemplate(*global, "again"));
  EXPECT_EQ(told, (std::vector<int>{1})) << "clients gone leave the list";

  // A skin read straight through the native file system reloads from its native path.
  {
    FNPath file((folder_ + "skin.xml").c_str(), FPath::kFile);
    UIDescription* native = global->loadDescription(&FNFileSystem::instance(), &file, 0);
    ASSERT_NE(native, nullptr);
    global->setDescription(native);
    // The test owns a reference from loadDescription and gives it back; the description stays
    // alive through the wizard's own hold.
    native->release();
    write("skin.xml", templateSkin("native"));
    ASSERT_TRUE(global->reloadDescription());
    EXPECT_TRUE(hasTemplate(*global, "native"));
    // One entry from the reload by message and one from this reload: setting a description by hand
    // does not call the clients.
    EXPECT_EQ(told, (std::vector<int>{1, 1}));
  }

  write("skin.xml", "<skin><templates><template name=\"x\"></skin>");
  EXPECT_FALSE(global->reloadDescription());
  EXPECT_TRUE(hasTemplate(*global, "native"));
  EXPECT_EQ(told, (std::vector<int>{1, 1})) << "a failed reload tells nobody";
  // Releases the wizard while a client is still alive, which is the order that matters at program
  // end.
  UIWizard::releaseInstance();
  EXPECT_EQ(UIWizard::existingInstance(), nullptr);
  EXPECT_EQ(UIDescription::getLoaded(), nullptr);
}  // first's destructor meets no wizard

// Order decides the outcome: a skin file replaces whatever description is there, while built-in
// text is merged into it. A program that wants both has to give the text after the skin.
TEST_F(Wizard, BuiltInTextBecomesTheDescriptionOrIsMergedIntoIt) {
  UIWizard wizard;
  wizard.loadDescriptionText("<skin><templates><template name=\"builtin\"></skin>");  // silent
  // Malformed text does not even leave an empty description behind.
  EXPECT_EQ(wizard.peekDescription(), nullptr);
  wizard.loadDescriptionText(templateSkin("builtin").c_str());
  EXPECT_TRUE(hasTemplate(wizard, "builtin"));
  write("skin.xml", templateSkin("skin"));
  ASSERT_TRUE(load(wizard, folder_ + "skin.xml"));
  EXPECT_FALSE(hasTemplate(wizard, "builtin")) << "a skin replaces";
  wizard.loadDescriptionText(templateSkin("builtin").c_str());
  EXPECT_TRUE(hasTemplate(wizard, "builtin"));
  EXPECT_TRUE(hasTemplate(wizard, "skin")) << "merged afterwards";
}

TEST_F(Wizard, SkinsLoadFromFoldersXmlFilesAndArchivesWithIncludesInside) {
  // Kept in a variable because its length is the true unpacked size that patchUnpackedSize is
  // given further down.
  const std::string skin = templateSkin("main", "parts\\part.xml");
  write("tree\\skin.xml", skin);
  write("tree\\parts\\part.xml", templateSkin("part"));
  write("tree\\parts\\other.xml", templateSkin("other"));
  // Built after the files are written, since an archive holds what is in the folder at that
  // moment.
  std::string plain = buildArchive("plain.qrf", false);
  std::string packed = buildArchive("packed.qrf", true);
  struct Case {
    std::string path;
    const char* first;
  };
  const Case cases[] = {
      {folder_ + "tree\\skin.xml", "main"},        // a folder's skin.xml
      {folder_ + "tree\\parts\\other.xml", "other"},  // any XML file
      {plain, "main"},
      {packed, "main"},
  };
  for (const Case& c : cases) {
    UIWizard wizard;
    ASSERT_TRUE(load(wizard, c.path)) << c.path << ": " << wizard.getErrorText().text();
    EXPECT_TRUE(hasTemplate(wizard, c.first)) << c.path;
    // Only the main skin has an include; other.xml stands alone and must load without "part".
    if (std::strcmp(c.first, "main") == 0) {
      EXPECT_TRUE(hasTemplate(wizard, "part")) << c.path;
    }
  }

  // A compressed entry whose recorded size lies: larger than the cap fails as too large, a
  // smaller lie that the data does not reach fails as damaged.
  std::string liar = folder_ + "liar.qrf";
  std::string huge = folder_ + "huge.qrf";
  // The patches go into copies, because the intact archive is loaded first to supply the skin that
  // the failures must keep.
  CopyFileA(packed.c_str(), liar.c_str(), FALSE);
  CopyFileA(packed.c_str(), huge.c_str(), FALSE);
  // 200000 passes the size check, so the lie shows only when the data runs out before that many
  // bytes.
  ASSERT_TRUE(skin_fixtures::patchUnpackedSize(liar, "skin.xml", int64_t(skin.size()), 200000));
  // One past the cap, the smallest size that has to be refused. It is reported as too large, not
  // as damaged.
  ASSERT_TRUE(skin_fixtures::patchUnpackedSize(huge, "skin.xml", int64_t(skin.size()),
                                UIWizard::kMaxCompressedSize + 1));
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, packed));
  EXPECT_FALSE(load(wizard, liar)) << "data that ends before its recorded size is damaged";
  EXPECT_STREQ(wizard.getErrorText().text(), "The file is damaged.");
  EXPECT_TRUE(hasTemplate(wizard, "main")) << "the old skin stays";
  EXPECT_FALSE(load(wizard, huge));
  EXPECT_STREQ(wizard.getErrorText().text(), "The file is too large.");
  EXPECT_TRUE(hasTemplate(wizard, "main"));
}

// The source name doubles as the label of the failure. A wrong file type and an archive with bad
// content both give the general text, while an XML file that is absent gives its own name.
TEST_F(Wizard, AnotherFileTypeIsNoSkin) {
  UIWizard wizard;
  std::string picture = write("picture.bmp", "BM not really");
  EXPECT_FALSE(load(wizard, picture));
  EXPECT_STREQ(wizard.getSourceName().text(), "Invalid Skin File!");
  std::string fake = write("fake.qrf", "no archive at all");
  EXPECT_FALSE(load(wizard, fake));
  EXPECT_STREQ(wizard.getSourceName().text(), "Invalid Skin File!");
  EXPECT_FALSE(load(wizard, folder_ + "absent.xml"));
  EXPECT_NE(wizard.getSourceName().find("absent.xml"), -1);
  EXPECT_EQ(wizard.peekDescription(), nullptr);
}

TEST_F(Wizard, OptionOneResetsTheApplicationSchemeBeforeATopLevelRead) {
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  // The pointer is used until the end of the test, kept alive by the application scheme's own
  // hold, which TearDown drops.
  scheme->release();
  const std::string coloured =
      "<skin><scheme><color name=\"buttonface\" value=\"#102030\"/></scheme></skin>";
  write("plain.xml", templateSkin("plain"));
  write("coloured.xml", coloured);
  UIWizard wizard;
  ASSERT_TRUE(load(wizard, folder_ + "coloured.xml"));
  ASSERT_TRUE(scheme->areColorsFromSkin());
  // plain.xml sets no colours, so what the scheme holds after loading it comes from the earlier
  // skin. With option 0x01 cleared those colours survive the load, and with it set they do not.
  setUISkinOptions(0x1D & ~kUIResetScheme);
  ASSERT_TRUE(load(wizard, folder_ + "plain.xml"));
  EXPECT_TRUE(scheme->areColorsFromSkin()) << "kept without option 0x01";
  setUISkinOptions(0x1D);
  ASSERT_TRUE(load(wizard, folder_ + "plain.xml"));
  EXPECT_FALSE(scheme->areColorsFromSkin());
  // Looks at a colour as well as at the flag: the reset must drop the value #102030 too.
  EXPECT_NE(scheme->getPen(0).color.toRGB(), 0x102030u);
}

TEST_F(Wizard, ResourceSkinsFromTheProgramAndFromAnotherModule) {
  UIWizard wizard;
  FResourceRef text("WIZARDXML", FResourceRef::kData);
  ASSERT_TRUE(wizard.loadResourceDescription(text, false));
  EXPECT_TRUE(hasTemplate(wizard, "fromResource"));
  // Added between two loads of the same resource. It survives the second one only because that
  // call passes true and merges; passing false replaces, as in the first.
  wizard.loadDescriptionText(templateSkin("builtin").c_str());
  FResourceRef again("WIZARDXML", FResourceRef::kData);
  ASSERT_TRUE(wizard.loadResourceDescription(again, true));
  EXPECT_TRUE(hasTemplate(wizard, "builtin")) << "merged";
  FResourceRef missing("NOSUCHSKIN", FResourceRef::kData);
  EXPECT_FALSE(wizard.loadResourceDescription(missing, false));
  EXPECT_FALSE(wizard.loadResourceSkin(missing));

  // A .qrf put into a copy of a project DLL as raw data.
  write("tree\\skin.xml", templateSkin("main", "parts\\part.xml"));
  write("tree\\parts\\part.xml", templateSkin("part"));
  std::string archive = skin_fixtures::readFileText(buildArchive("skin.qrf", true));
  std::string dll = folder_ + "skinmodule.dll";
  // Works on a copy so that the project's own DLL stays unchanged.
  ASSERT_TRUE(CopyFileA((skin_fixtures::currentFolder() + "fw_io_testlib.dll").c_str(), dll.c_str(),
                        FALSE));
  // FALSE keeps the resources the DLL already has and adds the new one to them.
  HANDLE update = BeginUpdateResourceA(dll.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(10), "SKINQRF",
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), &archive[0],
                              DWORD(archive.size())));
  // The file is not changed until this call, so it must succeed before the module is loaded. FALSE
  // here means that the changes are written, not discarded.
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
  HMODULE module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr);
  {
    // The inner scope ends this wizard before FreeLibrary takes away the module whose resource it
    // reads.
    UIWizard fromModule;
    FResourceRef skin("SKINQRF", FResourceRef::kData, module);
    ASSERT_TRUE(fromModule.loadResourceSkin(skin)) << fromModule.getErrorText().text();
    EXPECT_TRUE(hasTemplate(fromModule, "main"));
    EXPECT_TRUE(hasTemplate(fromModule, "part")) << "an include inside the archive";
  }
  // Windows does not delete a DLL that is loaded, so TearDown could not remove the folder without
  // this.
  FreeLibrary(module);
}

TEST_F(Wizard, TheGlobalWizardEvaluatesSkinConditionsAndEndsWithTheShutDownHook) {
  EXPECT_EQ(UIWizard::existingInstance(), nullptr);
  // Creating the global wizard also installs it as the evaluator for conditions met while a
  // description is read.
  UIWizard* global = UIWizard::instance();
  EXPECT_EQ(UIConditionEvaluator::getInstalled(), global);
  EXPECT_FALSE(global->evaluateCondition("Language:Asia"));
  // Must come before the text is loaded: which variant is kept is settled during the read, so
  // "asia" exists afterwards and "west" does not.
  UIWizard::defineAsianLanguage();
  EXPECT_TRUE(global->evaluateCondition("Language:Asia"));
  EXPECT_TRUE(global->evaluateCondition("Language:Asia AND WINDOWS"));

  global->loadDescriptionText(
      "<skin><templates><variant condition=\"Language:Asia\"><template name=\"asia\"/></variant>"
      "<variant condition=\"NOT Language:Asia\"><template name=\"west\"/></variant></templates>"
      "</skin>");
  EXPECT_TRUE(hasTemplate(*global, "asia"));
  EXPECT_FALSE(hasTemplate(*global, "west"));
  EXPECT_EQ(global->getDescription(), UIDescription::getLoaded());

  FTerminator* hook = nullptr;
  CmLinkedList* terminators = getTerminatorList();
  ASSERT_NE(terminators, nullptr);
  for (auto* node = terminators->getHead(); node; node = node->next) {
    auto* terminator = static_cast<FTerminator*>(node->element);
    // A terminator may have no name, so the pointer is tested before strcmp.
    if (terminator->name && std::strcmp(terminator->name, "UIWizard") == 0) hook = terminator;
  }
  ASSERT_NE(hook, nullptr);
  // Calls the hook by hand, as the shut-down would. The evaluator and the loaded description must
  // go with the wizard, or both would point at freed objects.
  hook->callback();
  EXPECT_EQ(UIWizard::existingInstance(), nullptr);
  EXPECT_EQ(UIConditionEvaluator::getInstalled(), nullptr);
  EXPECT_EQ(UIDescription::getLoaded(), nullptr);
}

TEST_F(Wizard, TheFirstWizardIsTheDefaultAndACloneSharesTheDescription) {
  // An earlier default may exist, so becoming the default on creation is checked only when there
  // was none; setDefault then makes the rest of the test independent of that.
  UIWizard* before = UIWizard::getDefault();
  auto* first = new UIWizard;
  if (!before) {
    EXPECT_EQ(UIWizard::getDefault(), first);
  }
  UIWizard::setDefault(first);
  first->addDefine("D");
  first->pushVariable("v", CmVariant(int32_t(7)));
  first->loadDescriptionText(templateSkin("t").c_str());
  auto* copy = static_cast<UIWizard*>(first->clone());
  // The same pointer, not a copy: both wizards hold the one description, which is why the clone
  // still has its template after the first wizard is released.
  EXPECT_EQ(copy->peekDescription(), first->peekDescription());
  EXPECT_TRUE(copy->isDefined("D"));
  EXPECT_STREQ(copy->substituteVariables("v"), "7");
  first->release();
  // The default is not handed on to the clone; it becomes null, so no pointer to the released
  // wizard remains.
  EXPECT_EQ(UIWizard::getDefault(), nullptr) << "cleared with its wizard";
  EXPECT_TRUE(hasTemplate(*copy, "t"));
  copy->release();
  UIWizard::setDefault(before);
}

}  // namespace wizard_test

/*
 * Exercises a skin description as an object after it was built by hand or parsed from text:
 * lookups, merging, include and translation lists, cursors, the colour scheme and custom settings.
 * Tests that parse go through the fixtures' readText or readThrough and then question the
 * resulting UIDescription and its element tree. Much of what they touch is process-wide
 * (translation hooks, condition evaluator, current and application scheme, loaded skin, settings
 * builder), so a test installs what it needs and either it or the test fixture takes it out again.
 * Files on disk go to the temporary folder under names that contain the process id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/ResourceArchive.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"

namespace skin_document_test {

using skin_fixtures::ReadResult;
using skin_fixtures::readText;
using skin_fixtures::readThrough;

// Every condition holds except the literal text "never", so a test can switch off a single element
// by writing that word in its condition attribute.
struct Conditions : UIConditionEvaluator {
  bool evaluateCondition(const char* condition) override { return strcmp(condition, "never") != 0; }
};

// Filled by the translation hook while a skin is being parsed. It is shared by the whole program,
// so it must be emptied before each reading whose texts are to be compared on their own.
std::vector<std::string> translationTexts;
// Copies exactly length characters, so the recorded string does not depend on a terminating zero
// and stays valid after the caller's buffer is gone.
bool recordTranslationText(const char* text, int length) {
  translationTexts.emplace_back(text, size_t(length));
  return true;
}

// Puts the process-wide skin state into a known condition around each test. TearDown also runs
// after a failed ASSERT has left the test body early, which is why shared pointers are reset there
// and not only at the end of a test.
class SkinDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    translationTexts.clear();
    UITranslationHooks hooks;
    hooks.parseTranslationText = &recordTranslationText;
    setUITranslationHooks(hooks);
  }
  void TearDown() override {
    setUITranslationHooks(UITranslationHooks());
    // The evaluator a test installs is a local variable of its body and is already destroyed here,
    // so the installed pointer has to be cleared before anything evaluates a condition again.
    UIConditionEvaluator::install(nullptr);
    UScheme::setCurrent(nullptr);
    UScheme::setApplicationScheme(nullptr);
    setUISkinOptions(0x1D);
  }
};

// GetTempPathA answers a path that ends in a backslash, so the file name can follow directly. The
// process id keeps parallel test runs apart: process 1234 asking for "all-tags.qrf" gets
// "1234-all-tags.qrf".
std::string tempFile(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// Flattens a list of paths into strings that can be compared in one step. The cast is unchecked,
// so the list may hold nothing but FPath objects.
std::vector<std::string> pathNames(const CmContainer& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.getCount(); ++i) {
    CmText name;
    static_cast<FPath*>(list.at(i))->getFullPath(name);
    names.push_back(name.text());
  }
  return names;
}

// The lookup goes by name first and checks the type afterwards. With a knob and a template both
// called "x", the knob stands first and the answer is null; the search does not go on to the
// template behind it.
TEST_F(SkinDocument, FindTemplateIsExactToTheTemplateType) {
  auto* description = new UIDescription;
  UITemplatesElement* templates = description->getRoot()->getTemplates();
  auto* knob = new UIKnobElement;
  knob->setName("x");
  auto* templ = new UITemplateElement;
  templ->setName("x");
  templates->insertChildByName(knob);
  templates->insertChildByName(templ);
  EXPECT_EQ(description->findTemplate("x"), nullptr) << "the knob is found first";
  auto* other = new UITemplateElement;
  other->setName("y");
  templates->insertChildByName(other);
  EXPECT_EQ(description->findTemplate("y"), other);
  EXPECT_EQ(description->findTemplate("z"), nullptr);
  description->release();
}

// Covers the difference between asking and creating. The last argument of setInfo decides whether
// a missing entry may be made: false fails on an empty description and leaves no header behind,
// true makes header and entry. Once "Author" exists, false is enough to change its value.
TEST_F(SkinDocument, InfoPreviewAndBitmapLookups) {
  auto* description = new UIDescription;
  CmText value;
  EXPECT_FALSE(description->getInfo("Author", value)) << "no header yet";
  EXPECT_FALSE(description->setInfo("Author", "x", false));
  EXPECT_EQ(description->getRoot()->peekSection(kUITagHeader), nullptr) << "lookups make no section";
  EXPECT_TRUE(description->setInfo("Author", "Someone", true));
  ASSERT_TRUE(description->getInfo("Author", value));
  EXPECT_STREQ(value.text(), "Someone");
  // The path is given with a forward slash and comes back with a backslash, so the element
  // converts separators when it takes the path.
  description->getRoot()->getHeader()->addChild(new UIBitmapElement("Preview-Bitmap", "pics/p.bmp"));
  ASSERT_TRUE(description->getInfo("Preview-Bitmap", value)) << "falls back to a header bitmap";
  EXPECT_STREQ(value.text(), "pics\\p.bmp");
  EXPECT_FALSE(description->getInfo("Missing", value));
  EXPECT_TRUE(description->setInfo("Author", "Other", false));
  EXPECT_STREQ(description->findInfo("Author")->value.text(), "Other");

  // Follows the references of one bitmap with two holders. The test has one from new and each
  // setBitmap adds one, which makes three. forgetBitmap clears the first holder's pointer without
  // giving its reference back, so the test releases twice, and the last one goes with the
  // description that still contains "named".
  auto* bitmap = new UDIBitmap(UPoint(4, 4), 32, nullptr);
  auto* unnamed = new UIBitmapElement("", "u.bmp");
  unnamed->setBitmap(bitmap);
  auto* named = new UIBitmapElement("named", "n.bmp");
  named->setBitmap(bitmap);
  description->getRoot()->getResources()->insertChildByName(unnamed);
  description->getRoot()->getResources()->insertChildByName(named);
  // An element with an empty name does exist and holds a bitmap at this point, so null shows that
  // the empty name is refused and not merely unmatched.
  EXPECT_EQ(description->getBitmap("", true), nullptr) << "an empty name makes no lookup";
  EXPECT_EQ(description->getBitmap(nullptr, true), nullptr);
  EXPECT_EQ(description->getBitmap("named", true), bitmap);
  EXPECT_EQ(description->findBitmapElement("named"), named);
  EXPECT_TRUE(description->forgetBitmap(bitmap));
  EXPECT_EQ(unnamed->getBitmap(), nullptr) << "the first holder (empty names sort first) forgets it";
  EXPECT_EQ(named->getBitmap(), bitmap);
  bitmap->release();  // the forgotten holder's reference
  bitmap->release();
  description->release();
}

// Both skins define a template "t". After merging, the section holds "s", then "t" with data
// "mine", then "t" with data "theirs": sorted by name, with the receiving skin's entry ahead of
// the merged one. A lookup by name therefore keeps finding the receiver's template.
TEST_F(SkinDocument, MergingKeepsSameNamedTemplatesAndSkipsScripts) {
  const char* mine =
      "<skin><header><info name=\"a\" value=\"1\"/></header>"
      "<resources><bitmap name=\"m\" path=\"m.bmp\"/></resources>"
      "<templates><template name=\"t\" data=\"mine\"/></templates>"
      "<scripts><script name=\"mine\">1</script></scripts></skin>";
  const char* theirs =
      "<skin><header><info name=\"b\" value=\"2\"/></header>"
      "<resources><bitmap name=\"a\" path=\"a.bmp\"/></resources>"
      "<scheme><size name=\"margin\" value=\"3\"/></scheme>"
      "<definitions><define name=\"d\" value=\"4\"/></definitions>"
      "<templates><template name=\"t\" data=\"theirs\"/><template name=\"s\"/></templates>"
      "<scripts><script name=\"theirs\">2</script></scripts></skin>";
  ReadResult first, second;
  readText(mine, first);
  readText(theirs, second);
  ASSERT_EQ(first.error, 0);
  ASSERT_EQ(second.error, 0);
  UIDescription* description = first.description;
  description->merge(second.description);
  // merge takes over the reference to the second description. Without this line the destructor of
  // ReadResult would release it a second time.
  second.description = nullptr;
  UIDescriptionElement* templates = description->getRoot()->getTemplates();
  ASSERT_EQ(templates->countChildren(), 3);
  EXPECT_STREQ(templates->childAt(0)->getName().text(), "s");
  EXPECT_STREQ(templates->childAt(1)->getData().text(), "mine");
  EXPECT_STREQ(templates->childAt(2)->getData().text(), "theirs");
  // The merged bitmap "a" stands before the receiver's own "m", so merging inserts by name and
  // does not append.
  EXPECT_STREQ(description->getRoot()->getResources()->childAt(0)->getName().text(), "a");
  EXPECT_NE(description->findInfo("b"), nullptr);
  int32_t value = 0;
  EXPECT_TRUE(description->getDefine("d", value));
  EXPECT_EQ(value, 4);
  EXPECT_NE(description->findScript("mine"), nullptr);
  EXPECT_EQ(description->findScript("theirs"), nullptr) << "scripts are not merged";
  EXPECT_EQ(description->getRoot()->getScheme()->countChildren(), 1);
}

// The header has three includes, one of them with an empty file name, which is never listed. That
// leaves two without an evaluator and one when "never" fails. The translation carries the same
// failing condition and is listed all the same.
TEST_F(SkinDocument, IncludesHonourConditionsAndTranslationsDoNot) {
  ReadResult read;
  readText(
      "<skin><header><include file=\"a/one.xml\"/><include file=\"two.xml\" condition=\"never\"/>"
      "<include file=\"\"/><translations file=\"lang/de.txt\" condition=\"never\"/></header></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  CmArray all(0, 10);
  // The listed paths are new objects that belong to the list, which frees them when it goes out of
  // scope.
  all.setOwnership(CmContainer::kOwning);
  EXPECT_EQ(read.description->listIncludes(all), 2) << "without an evaluator every include holds";
  Conditions conditions;
  UIConditionEvaluator::install(&conditions);
  CmArray some(0, 10);
  some.setOwnership(CmContainer::kOwning);
  EXPECT_EQ(read.description->listIncludes(some), 1);
  EXPECT_EQ(pathNames(some), (std::vector<std::string>{"a\\one.xml"}));
  CmArray translations(0, 10);
  translations.setOwnership(CmContainer::kOwning);
  EXPECT_EQ(read.description->listTranslations(translations), 1);
  UIDescription empty;
  // The list passed in still holds the two paths from the first call. The answer is therefore the
  // number of entries in the list afterwards, not the number this call added, which is zero.
  EXPECT_EQ(empty.listIncludes(all), 2) << "nothing added without a header";
}


// Runs the same skin twice, once from a plain folder and once from an archive built out of that
// folder. Both have to deliver the same translation text and working cursors, which shows that
// relative names are resolved through the file system the description was told about.
TEST_F(SkinDocument, TranslationsAndCursorsLoadFromAFolderAndFromAnArchive) {
  std::string folder = skin_fixtures::copyFixture("all-tags", "skin_doc_");
  std::string german = skin_fixtures::readFileText(folder + "lang\\de.txt");
  ASSERT_FALSE(german.empty());

  FNPath skinPath((folder + "skin.xml").c_str(), FPath::kFile);
  UIDescription* fromFolder = readThrough(&FNFileSystem::instance(), &skinPath);
  ASSERT_NE(fromFolder, nullptr);
  // Checked before loadCursors, because the translation text reaches the hook during parsing
  // itself, while the scheme's cursors need a call of their own.
  EXPECT_EQ(translationTexts, (std::vector<std::string>{german})) << "at the end of the header";
  fromFolder->loadCursors();
  auto* cursor = static_cast<UICursorElement*>(
      fromFolder->getRoot()->getScheme()->findChild("hand", kUITagCursor, false));
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(cursor->getCursor(), nullptr);
  EXPECT_NE(cursor->getCursor()->getHandle(), nullptr);
  fromFolder->release();

  std::string archivePath = tempFile("all-tags.qrf");
  FNPath archiveFile(archivePath.c_str(), FPath::kFile);
  FNPath source(folder.c_str(), FPath::kFolder);
  auto* archive = new FResourceArchive(&archiveFile);
  // The archive is built from the whole copied folder including its subfolders, so "lang\de.txt"
  // and the cursor files are inside it and the skin is found at the archive's root as "\skin.xml".
  ASSERT_TRUE(archive->build(&source, FResourceArchive::kRecurse, nullptr, nullptr));
  ASSERT_TRUE(archive->open());
  // Drops the text recorded from the folder. Otherwise the comparison below would see two entries
  // and could not tell which reading delivered them.
  translationTexts.clear();
  FPath inner("\\skin.xml", FPath::kFile);
  UIDescription* fromArchive = readThrough(archive, &inner);
  ASSERT_NE(fromArchive, nullptr);
  EXPECT_EQ(translationTexts, (std::vector<std::string>{german}));
  fromArchive->loadCursors();
  cursor = static_cast<UICursorElement*>(
      fromArchive->getRoot()->getScheme()->findChild("hand", kUITagCursor, false));
  ASSERT_NE(cursor->getCursor(), nullptr);
  EXPECT_NE(cursor->getCursor()->getHandle(), nullptr);
  // The same name leads to two separate cursors: the one loadCursors made for the scheme element
  // and the one the description makes for its resources when first asked.
  UCursor* resourceCursor = fromArchive->getCursor("hand");
  ASSERT_NE(resourceCursor, nullptr) << "the resources' cursor, made on first use";
  EXPECT_NE(resourceCursor, cursor->getCursor()) << "not the scheme's";
  EXPECT_NE(fromArchive->getCursor("arrow"), nullptr) << "a keyword from the cursor cache";
  fromArchive->release();
  // The archive goes before its file is deleted, since Windows does not delete a file that is
  // still open without delete sharing.
  archive->release();
  DeleteFileA(archivePath.c_str());

  skin_fixtures::removeTree(folder);
}

TEST_F(SkinDocument, TheSchemeSectionLoadsIntoTheCurrentScheme) {
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  // The application scheme keeps its own reference, and the raw pointer is used below on the
  // strength of it. TearDown ends that reference by setting the application scheme to null.
  scheme->release();
  ReadResult read;
  // Parsing alone fills the scheme; no further call is needed. Known names land in numbered slots
  // ("buttonface" in pen and brush 0, "margin" in metric 0, "label" in font 1), other colour names
  // are kept by name, and the unknown size "nometric" causes no error. The face list is tried in
  // order, so "Arial" is taken after "Nothing".
  readText(
      "<skin><scheme><color name=\"buttonface\" value=\"#102030\"/>"
      "<color name=\"rolloverButton\" value=\"#405060\"/><size name=\"margin\" value=\"6\"/>"
      "<size name=\"nometric\" value=\"9\"/>"
      "<font name=\"label\" face=\"Nothing, Arial\" size=\"13\" style=\"bold\"/></scheme></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  EXPECT_TRUE(scheme->areColorsFromSkin());
  EXPECT_EQ(scheme->getPen(0).color.toRGB(), 0x102030u);
  EXPECT_EQ(scheme->getBrush(0).color.toRGB(), 0x102030u);
  UColor colour;
  ASSERT_TRUE(scheme->getColorByName("rolloverButton", colour));
  EXPECT_EQ(colour.toRGB(), 0x405060u);
  EXPECT_FALSE(scheme->getColorByName("buttonface", colour)) << "a table name is no skin colour";
  EXPECT_EQ(scheme->getMetric(0), 6);
  EXPECT_STREQ(scheme->getFont(1).getFaceName(), "Arial");
  EXPECT_EQ(scheme->getFont(1).getSize(), 13);
  EXPECT_EQ(scheme->getFont(1).getStyle(), 1);
  EXPECT_TRUE(read.description->getColor("rolloverButton", colour));

  EXPECT_EQ(UColor("rolloverButton", 12).toRGB(), 0xFF0000u) << "no skin loaded: the fallback";
  UIDescription::setLoaded(read.description);
  EXPECT_EQ(UColor("rolloverButton", 12).toRGB(), 0x405060u) << "a name asks the loaded skin first";
  // 0x405060 has a hue of 210 on the usual 360-degree wheel, so asking for hue 0 forces a visible
  // change. The new colour must show up in the scheme and in the loaded description alike, or
  // later lookups by name would disagree.
  const UColor& adjusted = UScheme::adjustNamedColorHue("rolloverButton", 0, *scheme);
  ASSERT_TRUE(scheme->getColorByName("rolloverButton", colour));
  EXPECT_TRUE(colour.equals(adjusted));
  int hue, saturation, value;
  colour.getHSV(hue, saturation, value);
  EXPECT_EQ(hue, 0);
  UColor inSkin;
  ASSERT_TRUE(read.description->getColor("rolloverButton", inSkin));
  EXPECT_TRUE(inSkin.equals(colour)) << "told to the loaded skin";
  EXPECT_TRUE(UScheme::adjustNamedColorHue("missing", 120, *scheme).equals(adjusted))
      << "the last colour when the name is missing";
  // The loaded description belongs to the local ReadResult, which releases it at the end of this
  // test. The global pointer has to be cleared before that.
  UIDescription::setLoaded(nullptr);
}

// Writes a scheme to a file and reads it into a fresh one. Colour 5 and metric 3 are set to
// unusual values first, so the comparison cannot succeed just because both schemes carry the
// system's settings.
TEST_F(SkinDocument, StoredSchemesSaveAndReadBack) {
  auto* scheme = new UScheme;
  scheme->resetToSystem();
  scheme->setColor(5, UColor::UColorFromRGB(0x0A0B0C));
  scheme->setMetric(3, 33);
  UIDescription description;
  description.getRoot()->getScheme()->addChild(new UIColorElement("stale"));
  description.storeScheme(*scheme);
  UIDescriptionElement* section = description.getRoot()->getScheme();
  // Storing replaces the old colour entries instead of adding to them: the section ends with 39 +
  // 16 + 14 = 69 children, and "stale" is not among them.
  EXPECT_EQ(section->countChildren(), 39 + 16 + 14);
  EXPECT_EQ(section->findChild("stale", 0, false), nullptr) << "colours replaced";

  std::string path = tempFile("stored-scheme.xml");
  FNPath file(path.c_str(), FPath::kFile);
  ASSERT_TRUE(description.saveToFile(&file, nullptr));
  std::string text = skin_fixtures::readFileText(path);
  DeleteFileA(path.c_str());
  ASSERT_NE(text.find("<scheme name=\"\" data=\"\">"), std::string::npos);

  auto* loaded = new UScheme;
  UScheme::setApplicationScheme(loaded);
  loaded->release();
  ReadResult read;
  readText(text, read);
  ASSERT_EQ(read.error, 0);
  for (int i = 0; i < UScheme::kColorCount; ++i)
    EXPECT_EQ(loaded->getBrush(i).color.toRGB(), scheme->getBrush(i).color.toRGB()) << i;
  for (int i = 0; i < UScheme::kMetricCount; ++i)
    EXPECT_EQ(loaded->getMetric(i), scheme->getMetric(i)) << i;
  EXPECT_EQ(loaded->getFont(2).getSize(), scheme->getFont(2).getSize());
  EXPECT_STREQ(loaded->getFont(2).getFaceName(), "Arial");
  scheme->release();
  // A file name of 304 characters exceeds the 255 that Windows file systems allow for one path
  // component, so the file cannot be created and saving has to answer false.
  FNPath nowhere((skin_fixtures::currentFolder() + std::string(300, 'n') + ".xml").c_str(),
                 FPath::kFile);
  EXPECT_FALSE(description.saveToFile(&nowhere, nullptr));
}

// Turns each callback into one line of text, so a test can compare the order of calls and their
// arguments in a single step. Empty arguments stay visible as neighbouring slashes. The objects it
// makes are plain strings that carry the name; the caller receives the reference and must release
// it.
struct RecordingBuilder : UICustomSettingsBuilder {
  std::vector<std::string> calls;
  CmObject* makeSettings(const char* name, const char* title, bool extended, const char* category,
                         int32_t options) override {
    calls.push_back(std::string("settings ") + name + "/" + title + "/" + (extended ? "x" : "-") +
                    "/" + category + "/" + std::to_string(options));
    return new CmString(name);
  }
  void addItem(CmObject*, const UICustomItemValues& item, bool variant) override {
    CmText key;
    item.key.toString(key, false, false);
    calls.push_back(std::string("item ") + item.name + "/" + item.title + "/" + item.condition +
                    "/" + std::to_string(item.style) + "/" + std::to_string(item.group) + "/" +
                    item.groupName + "/" + item.command + "/" + key.text() + "/" +
                    item.alternative + (variant ? " variant" : ""));
  }
  void addGroup(CmObject*, const char* name, const char* parent, int16_t style,
                int32_t attach) override {
    calls.push_back(std::string("group ") + name + "/" + parent + "/" + std::to_string(style) +
                    "/" + std::to_string(attach));
  }
  void complete(CmObject*) override { calls.push_back("complete"); }
  CmObject* makeLayout(const char* name) override {
    calls.push_back(std::string("layout ") + name);
    return new CmString(name);
  }
  void addLayoutItem(CmObject*, UCustomLayoutItem* item) override {
    calls.push_back(std::string("entry ") + item->name.text() + "/" + item->title.text() + "/" +
                    std::to_string(item->flags));
  }
};

// The style decides how a group is understood. In the plain settings "3" becomes group number 3,
// "x" is no number and becomes 0, and the customgroup is not reported at all. In the extended
// settings "grp" is passed on as a group name with number 0, and the customgroup is reported.
// Combined styles arrive as sums of bits: 257 is 256 + 1, 40 is 32 + 8, and the attach value 2304
// is 2048 + 256.
TEST_F(SkinDocument, CustomSettingsReachTheRegisteredBuilder) {
  ReadResult read;
  readText(
      "<skin><resources>"
      "<customsettings name=\"plain\" title=\"Plain\" style=\"grouping|default\">"
      "<customitem name=\"i1\" title=\"One\" group=\"3\" style=\"fixed\" condition=\"c\" alternative=\"alt\"/>"
      "<customitem name=\"i2\" group=\"x\" style=\"variant\"/>"
      "<customgroup name=\"g\" parent=\"p\" style=\"vertical\" attach=\"all\"/></customsettings>"
      "<customsettings name=\"ext\" title=\"Ext\" style=\"extended|vertical\" category=\"Cat\">"
      "<customitem name=\"i3\" group=\"grp\" command=\"File|Save\" shortcut=\"Ctrl+S\"/>"
      "<customgroup name=\"g2\" parent=\"root\" attach=\"left|bottom\"/></customsettings>"
      "</resources></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  EXPECT_EQ(read.description->getCustomSettings("plain"), nullptr) << "no builder, no settings";
  RecordingBuilder builder;
  UICustomSettingsBuilder::install(&builder);
  CmObject* plain = read.description->getCustomSettings("plain");
  ASSERT_NE(plain, nullptr);
  plain->release();
  CmObject* ext = read.description->getCustomSettings("ext");
  ASSERT_NE(ext, nullptr);
  ext->release();
  // The expected key texts are produced by the same toString call the builder uses, so the test
  // does not depend on how an empty key or Ctrl+S is spelled.
  CmText none;
  UKeyCode().toString(none, false, false);
  CmText ctrlS;
  UKeyCode key;
  key.parse("Ctrl+S", false);
  key.toString(ctrlS, false, false);
  EXPECT_EQ(builder.calls,
            (std::vector<std::string>{
                "settings plain/Plain/-//257",
                std::string("item i1/One/c/1/3///") + none.text() + "/alt",
                std::string("item i2///8/0///") + none.text() + "/ variant",
                "complete",
                "settings ext/Ext/x/Cat/40",
                std::string("item i3///0/0/grp/File|Save/") + ctrlS.text() + "/",
                "group g2/root/0/2304",
                "complete",
            }));
  // Empties the log so that the layout calls are compared alone. A layout is built from the same
  // customsettings element but reports the settings as one entry, without their items.
  builder.calls.clear();
  CmObject* layout = read.description->buildCustomLayout("plain");
  ASSERT_NE(layout, nullptr);
  layout->release();
  EXPECT_EQ(builder.calls, (std::vector<std::string>{"layout plain", "entry plain/Plain/2"}));
  EXPECT_EQ(read.description->buildCustomLayout("none"), nullptr);
  // The builder is a local variable, so it has to be uninstalled before the test returns.
  UICustomSettingsBuilder::install(nullptr);
}

}  // namespace skin_document_test

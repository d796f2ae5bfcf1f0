/*
 * Tests how the elements of a skin's resources section read and write their attributes, and how
 * the bitmaps, collections, fonts and cursors they name come into being. The first tests work on
 * single elements, filled from an attribute list or a line of markup, and compare their fields and
 * what they write back. The later ones copy a fixture skin into a folder, read it into a
 * UIDescription and ask that for objects by name. Objects are made on the first request and then
 * kept, so the order of requests within a test matters. The font table, the theme bitmap maker and
 * the wizard are set through static calls, so a test that uses one has to clear it again.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/io/FVFileSystem.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/ResourceArchive.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/Registration.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Cursor.h"
#include "framework/views/DynamicBitmap.h"

namespace resource_element_test {

using skin_fixtures::ReadResult;
using skin_fixtures::readText;
using skin_fixtures::readThrough;

// The first element of the resources section read from one element's text.
struct OneElement {
  // get() and written() both look into the tree reached through this result, so an element pointer
  // from get() is to be used only while the OneElement lives.
  ReadResult read;
  explicit OneElement(const std::string& element) {
    readText("<skin><resources>" + element + "</resources></skin>", read);
  }
  // Gives null when the read failed, when the section has no first child or when that child is of
  // another type. The type id is compared before the cast, so a wrong T ends in null and not in a
  // pointer of the wrong class.
  template <class T>
  T* get() const {
    if (read.error != 0 || !read.description) return nullptr;
    UIDescriptionElement* first = read.root().getResources()->childAt(0);
    return first && first->typeId() == T::kType ? static_cast<T*>(first) : nullptr;
  }
  std::string written(const char* name) const {
    UIAttributeList attributes;
    read.root().getResources()->childAt(0)->writeAttributes(attributes);
    const char* value = attributes.getAttribute(name);
    return value ? value : "<none>";
  }
};

// A rect of four numbers wins over size. A size holds left, top, width and height: "10,20,30,40"
// ends at 10 + 30 = 40 and 20 + 40 = 60. "1,2,3" is one number short, so the size beside it
// counts. 2147483000 + 5000 would pass the 32-bit range and stops at INT32_MAX. A rectangle with
// its edges the wrong way round is kept as read, but the section is not complete.
TEST(ResourceElements, SectionRectanglesComeFromRectOrElseSize) {
  struct Case {
    const char* rect;
    const char* size;
    URect expected;
    bool complete;
  } cases[] = {
      {"10,20,30,40", nullptr, URect(10, 20, 30, 40), true},
      {nullptr, "10,20,30,40", URect(10, 20, 40, 60), true},
      {"1,2,3", "10,20,30,40", URect(10, 20, 40, 60), true},
      {"1,2,3,4", "10,20,30,40", URect(1, 2, 3, 4), true},
      {nullptr, "2147483000,0,5000,5", URect(2147483000, 0, INT32_MAX, 5), true},
      {"30,40,10,20", nullptr, URect(30, 40, 10, 20), false},
      {nullptr, nullptr, URect(0, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    std::string trace = std::string(c.rect ? c.rect : "-") + " / " + (c.size ? c.size : "-");
    UIAttributeList attributes;
    // The path is the same in every case, so isComplete() can differ only through the rectangle.
    attributes.setAttribute("path", "p");
    if (c.rect) attributes.setAttribute("rect", c.rect);
    if (c.size) attributes.setAttribute("size", c.size);
    UISectionElement section;
    section.readAttributes(attributes);
    EXPECT_EQ(section.rect.left, c.expected.left) << trace;
    EXPECT_EQ(section.rect.top, c.expected.top) << trace;
    EXPECT_EQ(section.rect.right, c.expected.right) << trace;
    EXPECT_EQ(section.rect.bottom, c.expected.bottom) << trace;
    EXPECT_EQ(section.isComplete(), c.complete) << trace;
    UIAttributeList written;
    // The list is new, so a size found in it could only have come from writeAttributes. Whichever
    // attribute the rectangle was read from, four edges go out as rect.
    section.writeAttributes(written);
    char expected[64];
    snprintf(expected, sizeof expected, "%d,%d,%d,%d", int(c.expected.left), int(c.expected.top),
             int(c.expected.right), int(c.expected.bottom));
    ASSERT_NE(written.getAttribute("rect"), nullptr);
    EXPECT_STREQ(written.getAttribute("rect"), expected) << "written as a rectangle";
    EXPECT_EQ(written.getAttribute("size"), nullptr);
  }
  // The word "reference" may follow other words in data, but it has to be there in full:
  // "referenc" leaves the section a copy.
  OneElement reference("<section name=\"s\" path=\"p\" rect=\"0,0,1,1\" data=\"keep reference\"/>");
  EXPECT_TRUE(reference.get<UISectionElement>()->isReference());
  OneElement copy("<section name=\"s\" path=\"p\" rect=\"0,0,1,1\" data=\"referenc\"/>");
  EXPECT_FALSE(copy.get<UISectionElement>()->isReference());
}

TEST(ResourceElements, ThemePresetAndBitmapFontAttributes) {
  // Reading and writing need not give the same text back: slashes become backslashes, and the
  // alpha 128, given in decimal, is written as a # number, 8 * 16 = #80.
  OneElement theme("<themebitmap name=\"t\" path=\"a/b.bmp\" alpha=\"128\" group=\"accent\"/>");
  ASSERT_NE(theme.get<UIThemeBitmapElement>(), nullptr);
  EXPECT_STREQ(theme.get<UIThemeBitmapElement>()->group.text(), "accent");
  EXPECT_EQ(theme.written("path"), "a\\b.bmp");
  EXPECT_EQ(theme.written("alpha"), "#80");
  EXPECT_EQ(theme.written("group"), "accent");

  // An unknown flag is passed over without spoiling the known one, and it is gone when the flags
  // are written.
  OneElement preset("<preset name=\"p\" path=\"x.pxml\" flags=\"temporary|other\"/>");
  ASSERT_NE(preset.get<UIPresetElement>(), nullptr);
  EXPECT_EQ(preset.get<UIPresetElement>()->flags, UIPresetElement::kTemporary);
  EXPECT_EQ(preset.written("flags"), "temporary");
  OneElement plainPreset("<preset name=\"p\" path=\"x.pxml\"/>");
  EXPECT_EQ(plainPreset.written("flags"), "");

  // With nothing but a name the font has one column, not zero, and no given width. Its empty width
  // list is written as an empty attribute.
  OneElement bare("<bitmapfont name=\"f\"/>");
  auto* font = bare.get<UIBitmapFontElement>();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->columns, 1);
  EXPECT_EQ(font->givenWidth, 0);
  EXPECT_EQ(bare.written("columns"), "1");
  EXPECT_EQ(bare.written("charwidth"), "");
  // The columns "#D" are read as 13 and written in decimal, unlike an alpha, which is written with
  // the #. The fallback goes back out as the text it came in.
  OneElement full(
      "<bitmapfont name=\"f\" bitmap=\"glyphs\" chars=\"ABC\" charwidth=\"A=7;\" columns=\"#D\" "
      "givenwidth=\"9\" fallback=\"face:Arial|size:10\"/>");
  font = full.get<UIBitmapFontElement>();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->bitmapName.text(), "glyphs");
  EXPECT_STREQ(font->chars.text(), "ABC");
  EXPECT_EQ(font->columns, 13) << "a # number is hexadecimal";
  EXPECT_EQ(font->givenWidth, 9);
  EXPECT_EQ(full.written("columns"), "13");
  EXPECT_EQ(full.written("fallback"), "face:Arial|size:10");
}

// An entry counts once a ';' or ',' closes it, so "Z=9" at the end of a list sets nothing. A value
// written with a point and not above 1 is a fraction of the cell: 0.5 is half and 1.0 the whole of
// it, while 1.5 and "12." are plain widths.
TEST(ResourceElements, WidthListsSetClosedEntriesOnly) {
  using Width = UIBitmapFontElement::CharWidth;
  // The odd lists show how far the parser bends. In "Ax y=3px;" only the first character of the
  // key and the digits of the value count, giving A = 3. "A=;" and "B=.;" have no digits and give
  // no entry. In ";=4,==5;" a separator in the place of the key is itself the character being set.
  struct Case {
    const char* list;
    std::vector<Width> expected;
  } cases[] = {
      {"A=7;B=0.5;Z=9", {{'A', 7, false}, {'B', 0.5, true}}},
      {"A=1.0,B=1.5;C=12.;", {{'A', 1, true}, {'B', 1.5, false}, {'C', 12, false}}},
      {"Ax y=3px;", {{'A', 3, false}}},
      {"A=;B=.;C=2;", {{'C', 2, false}}},
      {";=4,==5;", {{';', 4, false}, {'=', 5, false}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<Width> got = UIBitmapFontElement::parseCharWidths(c.list);
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test here.
    ASSERT_EQ(got.size(), c.expected.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].character, c.expected[i].character) << c.list << " #" << i;
      EXPECT_FLOAT_EQ(float(got[i].value), float(c.expected[i].value)) << c.list << " #" << i;
      EXPECT_EQ(got[i].fraction, c.expected[i].fraction) << c.list << " #" << i;
    }
  }
}

// Puts a font table with two fixed faces in place for each test, so whether a face is found does
// not depend on the fonts of the machine.
class BitmapFontFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    static const char* const kFaces[] = {"Table Face", "Arial"};
    // "No Such Face" is missing from this list on purpose: that is what sends one of the cases
    // below to the default font.
    UFontTable::setInstance(new UFontTable(kFaces, 2));
  }
  void TearDown() override { UFontTable::setInstance(nullptr); }
};

// One element is used for all cases. Assigning new text does not change the font by itself; each
// makeFallbackFont() call replaces or drops the font made from the text before.
TEST_F(BitmapFontFallback, PiecesResolveAnInstalledFaceOrFamilyZeroAtTwelve) {
  UIBitmapFontElement element;
  element.makeFallbackFont();
  EXPECT_EQ(element.getFallbackFont(), nullptr) << "an empty fallback gives none";

  // Blanks around pieces, keys and values are dropped and the empty piece between the two bars is
  // skipped, while the blank inside "Table Face" stays.
  element.fallback.assign(" face: Table Face || size:10 | style:bold ");
  element.makeFallbackFont();
  ASSERT_NE(element.getFallbackFont(), nullptr);
  EXPECT_STREQ(element.getFallbackFont()->getFaceName(), "Table Face");
  EXPECT_EQ(element.getFallbackFont()->getSize(), 10);
  EXPECT_EQ(element.getFallbackFont()->getStyle(), int(UFont::kBold));

  // A face that is not in the table discards the whole text and not just its face piece: the size
  // 30 is lost too, and the font gets 12.
  element.fallback.assign("face:No Such Face|size:30");
  element.makeFallbackFont();
  ASSERT_NE(element.getFallbackFont(), nullptr);
  // The default is built here directly, so the comparison does not need to know which face family
  // zero stands for.
  const UFont familyZero(0, 12, 0, 0, 1.0f);
  EXPECT_EQ(element.getFallbackFont()->getFamilyWord(), familyZero.getFamilyWord());
  EXPECT_STREQ(element.getFallbackFont()->getFaceName(), familyZero.getFaceName());
  EXPECT_EQ(element.getFallbackFont()->getSize(), 12) << "the fixed default, not the piece";

  element.fallback.assign("size");
  element.makeFallbackFont();
  ASSERT_NE(element.getFallbackFont(), nullptr) << "a piece without ':' is its own key and value";
  EXPECT_EQ(element.getFallbackFont()->getSize(), 12);

  element.fallback.assign("");
  element.makeFallbackFont();
  EXPECT_EQ(element.getFallbackFont(), nullptr) << "an emptied fallback drops the font";
}

// The slashes are converted before the paths are compared, so "cursors/a.cur" and "cursors\a.cur"
// are one path and the cursor stays. A different path has to drop it, or the element would go on
// giving out the cursor of the old file.
TEST(ResourceElements, CursorElementsKeepTheirCursorForTheSamePathOnly) {
  OneElement one("<cursor name=\"c\" path=\"cursors/a.cur\"/>");
  auto* element = one.get<UICursorElement>();
  ASSERT_NE(element, nullptr);
  auto* cursor = new UCursor;
  element->setCursor(cursor);
  UIAttributeList same;
  same.setAttribute("name", "c");
  same.setAttribute("path", "cursors\\a.cur");
  element->readAttributes(same);
  EXPECT_EQ(element->getCursor(), cursor) << "the same path (in either slash) keeps it";
  UIAttributeList other;
  other.setAttribute("path", "cursors/b.cur");
  element->readAttributes(other);
  EXPECT_EQ(element->getCursor(), nullptr);
  EXPECT_STREQ(element->path.text(), "cursors\\b.cur");
}

// --- bitmaps made from a fixture skin ---


// Red, green, blue of a DIB pixel, counted from the top.
uint32_t pixelAt(UBitmap* bitmap, int x, int y) {
  // The cast is unchecked: callers make sure with isKindOf("UDIBitmap") first, since a section or
  // a film strip is a UBitmap too.
  auto* dib = static_cast<UDIBitmap*>(bitmap);
  // The step between pixels comes from the depth, 3 bytes at 24 bits and 4 at 32. The bytes lie in
  // the order blue, green, red, so face.bmp's pixel (2, 3) is stored as 200, 180, 80 and returned
  // as 0x50B4C8.
  const uint8_t* p = dib->rowAt(y) + x * (dib->getBitsPerPixel() / 8);
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// face.bmp's pixel (x, y) as read: red 40 * x, green 60 * y, blue 200.
uint32_t faceRGB(int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 200; }

// An ASSERT macro can only stand in a function returning void, so a missing name is reported here
// and null is still returned. The callers use the result without a check, so they have to name
// elements the fixture has.
UIBitmapElement* bitmapElement(UIDescription& description, const char* name) {
  UIBitmapElement* element = description.findBitmapElement(name);
  EXPECT_NE(element, nullptr) << name;
  return element;
}

// Runs on a freshly read description, once for the folder and once for the archive. A failed
// ASSERT leaves only this function; the calling test goes on and still releases its objects.
void checkResourceBitmaps(UIDescription& d) {
  // Names the file system in each failure, as both runs fail on the same lines.
  SCOPED_TRACE(d.getFileSystem()->getClassName());
  // A file bitmap: its alpha, and its mask as per-pixel transparency.
  UBitmap* face = d.getBitmap("face", false);
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(face->isKindOf("UDIBitmap"));
  EXPECT_EQ(face->getWidth(), 6);
  EXPECT_EQ(face->getHeight(), 4);
  EXPECT_EQ(static_cast<UDIBitmap*>(face)->getAlpha(), 128);
  ASSERT_NE(face->getKeyColor(), nullptr) << "a plain bitmap applies its mask even so";
  // 0x2800C8 is red 40, green 0, blue 200, the colour of face.bmp's pixel (1, 0).
  EXPECT_EQ(face->getKeyColor()->toRGB(), 0x2800C8u);
  EXPECT_EQ(pixelAt(face, 2, 3), faceRGB(2, 3));
  // The second request asks for the mask and the first did not, yet both get the same object: the
  // flag has no say once the bitmap is made.
  EXPECT_EQ(d.getBitmap("face", true), face) << "made once";
  UBitmap* plain = d.getBitmap("plain", true);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(static_cast<UDIBitmap*>(plain)->getAlpha(), -1) << "no alpha given";
  EXPECT_EQ(plain->getKeyColor(), nullptr);

  // A section of its own file: a copy of the rectangle with its own mask and alpha.
  UBitmap* own = d.getBitmap("ownpart", true);
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(own->isKindOf("UDIBitmap"));
  EXPECT_EQ(own->getWidth(), 3);
  EXPECT_EQ(own->getHeight(), 2);
  EXPECT_EQ(static_cast<UDIBitmap*>(own)->getAlpha(), 0x40);
  // The two corners fix the rectangle: the section's (0, 0) is the picture's (1, 1), and its last
  // pixel (2, 1) is the picture's (3, 2), which makes it 3 x 2.
  EXPECT_EQ(pixelAt(own, 0, 0), faceRGB(1, 1));
  EXPECT_EQ(pixelAt(own, 2, 1), faceRGB(3, 2));
  ASSERT_NE(own->getKeyColor(), nullptr);
  EXPECT_EQ(own->getKeyColor()->toRGB(), 0x2800C8u);

  // A section of a named bitmap: a copy with its own mask and alpha...
  UBitmap* copy = d.getBitmap("namedcopy", true);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->isKindOf("UDIBitmap"));
  EXPECT_NE(copy, face);
  EXPECT_EQ(copy->getWidth(), 3);
  EXPECT_EQ(copy->getHeight(), 2);
  // Here the section starts at (2, 1), so its last pixel (2, 1) is the picture's (4, 2). The mask
  // checked below, 0x7878C8, is red 120 and green 120, the colour of the picture's pixel (3, 2),
  // inside the section.
  EXPECT_EQ(pixelAt(copy, 0, 0), faceRGB(2, 1));
  EXPECT_EQ(pixelAt(copy, 2, 1), faceRGB(4, 2));
  ASSERT_NE(copy->getKeyColor(), nullptr);
  EXPECT_EQ(copy->getKeyColor()->toRGB(), 0x7878C8u) << "its own mask";
  EXPECT_EQ(static_cast<UDIBitmap*>(copy)->getAlpha(), 0x20);
  // ...or with "reference" a section of it that leaves its mask and alpha alone.
  UBitmap* reference = d.getBitmap("namedref", true);
  ASSERT_NE(reference, nullptr);
  ASSERT_TRUE(reference->isKindOf("UBitmapSection"));
  EXPECT_EQ(static_cast<UBitmapSection*>(reference)->getDelegate(), face);
  EXPECT_EQ(reference->getWidth(), 3);
  EXPECT_EQ(reference->getHeight(), 2);
  // Asked again now that both a copy and a reference have been made from face: had either put its
  // own alpha or mask on the shared bitmap, these values would have changed.
  EXPECT_EQ(static_cast<UDIBitmap*>(face)->getAlpha(), 128);
  EXPECT_EQ(face->getKeyColor()->toRGB(), 0x2800C8u);
  EXPECT_EQ(d.getBitmap("nosource", true), nullptr) << "no file and no bitmap of that name";
  // The lookup has to notice that it has come back to a section it is already making; following
  // the names alone would never end.
  EXPECT_EQ(d.getBitmap("loop", true), nullptr) << "two sections naming each other";

  // Film strips over a file and over a named bitmap.
  UBitmap* frames = d.getBitmap("frames", true);
  ASSERT_NE(frames, nullptr);
  ASSERT_TRUE(frames->isKindOf("UFilmStrip"));
  auto* strip = static_cast<UFilmStrip*>(frames);
  EXPECT_EQ(strip->getFrameCount(), 3);
  EXPECT_EQ(strip->isHorizontal(), 1);
  EXPECT_EQ(strip->getInterval(), 40);
  EXPECT_EQ(strip->getFrame(), 1);
  // The 6 pixels of the picture's width shared by 3 horizontal frames give 2 each, at the full
  // height of 4.
  EXPECT_EQ(strip->getWidth(), 2);
  EXPECT_EQ(strip->getHeight(), 4);
  EXPECT_NE(strip->getSource(), face) << "its own copy of the file";
  UBitmap* named = d.getBitmap("namedframes", true);
  ASSERT_NE(named, nullptr);
  ASSERT_TRUE(named->isKindOf("UFilmStrip"));
  // A strip over a named bitmap uses that very object, where the strip over a file above holds one
  // of its own.
  EXPECT_EQ(static_cast<UFilmStrip*>(named)->getSource(), plain);
  EXPECT_EQ(static_cast<UFilmStrip*>(named)->getInterval(), 100) << "an interval of 0 is 100";
  EXPECT_EQ(named->getHeight(), 1) << "vertical frames";

  // A derived bitmap over its own file: "hrepeat" tiles across.
  UBitmap* panel = d.getBitmap("panel", true);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isKindOf("UDynamicBitmap"));
  auto* dynamic = static_cast<UDynamicBitmap*>(panel);
  EXPECT_TRUE(dynamic->tilesHorizontally());
  EXPECT_FALSE(dynamic->tilesVertically());
  EXPECT_EQ(dynamic->getCenter().left, 10);
  EXPECT_EQ(dynamic->getCenter().top, 10);
  EXPECT_EQ(dynamic->getCenter().right, 20);
  EXPECT_EQ(dynamic->getCenter().bottom, 20);
  EXPECT_EQ(panel->getWidth(), 30);
  ASSERT_NE(dynamic->getDelegate(), nullptr);
  EXPECT_TRUE(dynamic->getDelegate()->isKindOf("UDIBitmap"));

  // This holds only while no maker is installed, so the test that installs one must take it out
  // again.
  EXPECT_EQ(d.getBitmap("themed", true), nullptr) << "no theme bitmap maker installed";
  EXPECT_EQ(d.getBitmap("missing", true), nullptr);
  // The element itself exists; only its bitmap could not be made.
  EXPECT_EQ(bitmapElement(d, "missing")->getBitmap(), nullptr);
}

// Gives each test a copy of the fixture skin, so it can rewrite skin.xml or add files without
// touching the fixture or the other tests.
class ResourceSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    // folder_ ends with a backslash: the tests append file names to it directly.
    folder_ = skin_fixtures::copyFixture("resources", "skin_res_");
  }
  void TearDown() override {
    // Runs after every test, also after those that never used the wizard or have released it
    // already. It comes before the folder is removed, so the wizard no longer works with files
    // that are about to go.
    UIWizard::releaseInstance();
    skin_fixtures::removeTree(folder_);
  }
  // Each call reads the skin anew, so no bitmap made by an earlier description is met again. The
  // caller releases the result, which is null when the skin cannot be read.
  UIDescription* readFolder() {
    FNPath skinPath((folder_ + "skin.xml").c_str(), FPath::kFile);
    return readThrough(&FNFileSystem::instance(), &skinPath);
  }
  std::string folder_;
};

TEST_F(ResourceSkin, BitmapsComeFromAFolderAndFromAnArchive) {
  UIDescription* fromFolder = readFolder();
  ASSERT_NE(fromFolder, nullptr);
  checkResourceBitmaps(*fromFolder);
  fromFolder->release();

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test runs that go on at the same time from writing the same file in the
  // temporary folder.
  std::string archivePath = std::string(temp) + std::to_string(GetCurrentProcessId()) + "-resources.qrf";
  FNPath archiveFile(archivePath.c_str(), FPath::kFile);
  FNPath source(folder_.c_str(), FPath::kFolder);
  auto* archive = new FResourceArchive(&archiveFile);
  // The pictures and cursors lie in folders below the skin file, so the archive has to be built
  // with them included.
  ASSERT_TRUE(archive->build(&source, FResourceArchive::kRecurse, nullptr, nullptr));
  ASSERT_TRUE(archive->open());
  FPath inner("\\skin.xml", FPath::kFile);
  UIDescription* fromArchive = readThrough(archive, &inner);
  ASSERT_NE(fromArchive, nullptr);
  checkResourceBitmaps(*fromArchive);
  // The order matters: the description reads its bitmaps through the archive, and the archive must
  // let go of its file before that can be deleted.
  fromArchive->release();
  archive->release();
  DeleteFileA(archivePath.c_str());
}

// Bitmap and cursor paths stay inside the skin, read from its folder natively or through a
// folder mount: "..", drive and UNC forms name nothing.
TEST_F(ResourceSkin, BitmapAndCursorPathsStayInsideTheSkin) {
  // The search starts at size - 2 to step over the closing backslash. For "C:\t\skin\", 10
  // characters long, it starts at index 8 and finds the backslash at 4, and the first 5 characters
  // give "C:\t\".
  const std::string parent = folder_.substr(0, folder_.rfind('\\', folder_.size() - 2) + 1);
  const std::string outside = "outside_" + std::to_string(GetCurrentProcessId()) + ".bmp";
  // The files outside really exist, so a null bitmap below means that the path was refused and not
  // that there was nothing to read.
  ASSERT_TRUE(CopyFileA((folder_ + "pictures\\small.bmp").c_str(), (parent + outside).c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((folder_ + "cursors\\hand.cur").c_str(),
                        (parent + outside + ".cur").c_str(), FALSE));
  // "pictures/../../" goes one folder down and two up, so it ends beside the skin folder like the
  // plain "../", though it begins with a folder of the skin.
  const std::vector<std::string> escaping = {
      "../" + outside, "..\\" + outside, "pictures/../../" + outside,
      "pictures\\..\\..\\" + outside, parent + outside, "\\\\?\\" + parent + outside,
  };
  // "inside" is the control: if it loads, the description and its file system work, and the nulls
  // of the others mean something.
  std::string text = "<skin><resources><bitmap name=\"inside\" path=\"pictures/small.bmp\"/>"
                     "<cursor name=\"outcursor\" path=\"../" + outside + ".cur\"/>";
  for (size_t i = 0; i < escaping.size(); ++i)
    text += "<bitmap name=\"out" + std::to_string(i) + "\" path=\"" + escaping[i] + "\"/>";
  text += "</resources></skin>";
  ASSERT_TRUE(skin_fixtures::writeFileText(folder_ + "escape.xml", text));

  FNPath skinPath((folder_ + "escape.xml").c_str(), FPath::kFile);
  FNPath folder(folder_.c_str(), FPath::kFolder);
  // The mount shows the same folder as a file system of its own, where the skin file lies at the
  // root.
  auto* mount = new FVFileSystem(&folder, true);
  FPath inner("\\escape.xml", FPath::kFile);
  UIDescription* descriptions[] = {readThrough(&FNFileSystem::instance(), &skinPath),
                                   readThrough(mount, &inner)};
  for (UIDescription* d : descriptions) {
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->getBitmap("inside", true), nullptr) << "a path inside still reads";
    for (size_t i = 0; i < escaping.size(); ++i)
      EXPECT_EQ(d->getBitmap(("out" + std::to_string(i)).c_str(), true), nullptr) << escaping[i];
    auto* cursor = static_cast<UICursorElement*>(
        d->getRoot()->getResources()->findChild("outcursor", kUITagCursor, false));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(d->getElementCursor(cursor), nullptr);
    d->release();
  }
  // Both descriptions were released in the loop, so nothing reads through the mount any more.
  mount->release();
  DeleteFileA((parent + outside).c_str());
  DeleteFileA((parent + outside + ".cur").c_str());
}

// Stands in for a maker that recolours: it returns the source itself. The added reference makes
// the result count as one of its own, as a newly made bitmap would. For groups other than "accent"
// it returns null, meaning that nothing was made.
UBitmap* keepRecoloured(UDIBitmap* source, const char* group) {
  if (strcmp(group, "accent") != 0) return nullptr;
  source->addRef();
  return source;
}

TEST_F(ResourceSkin, ThemeBitmapsGoThroughTheInstalledMaker) {
  UIDescription::setThemeBitmapMaker(&keepRecoloured);
  UIDescription* d = readFolder();
  ASSERT_NE(d, nullptr);
  UBitmap* themed = d->getBitmap("themed", true);
  ASSERT_NE(themed, nullptr) << "the maker's bitmap";
  EXPECT_TRUE(themed->isKindOf("UDIBitmap"));
  EXPECT_EQ(themed->getWidth(), 6);
  // Drops the bitmap kept by the element; otherwise the next request would return it without
  // asking the maker about the new group.
  bitmapElement(*d, "themed")->setBitmap(nullptr);
  static_cast<UIThemeBitmapElement*>(bitmapElement(*d, "themed"))->group.assign("other");
  EXPECT_EQ(d->getBitmap("themed", true), nullptr) << "the maker made nothing";
  // The maker is set for all descriptions, and checkResourceBitmaps counts on there being none.
  UIDescription::setThemeBitmapMaker(nullptr);
  d->release();
}

TEST_F(ResourceSkin, ASectionMadeWithoutTheMaskKeepsItsPixelsAsTheyAre) {
  UIDescription* d = readFolder();
  ASSERT_NE(d, nullptr);
  // This has to be the first request for the section, because the bitmap is kept as it was first
  // made. Only the mask is left off; the alpha is applied all the same.
  UBitmap* own = d->getBitmap("ownpart", false);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->getKeyColor(), nullptr) << "for shapes taken from the mask colour";
  EXPECT_EQ(static_cast<UDIBitmap*>(own)->getAlpha(), 0x40);
  EXPECT_NE(d->getBitmap("face", false)->getKeyColor(), nullptr) << "other kinds apply it always";
  d->release();
}

// The widths 5, 2 and 6 tell the children apart, and their names are not in alphabetical order, so
// a sorted collection would fail.
TEST_F(ResourceSkin, CollectionsHoldTheBitmapsOfTheirChildrenInOrder) {
  UIDescription* d = readFolder();
  ASSERT_NE(d, nullptr);
  UBitmapCollection* pair = d->getBitmapCollection("pair");
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(pair->getCount(), 3) << "a child whose file is missing is left out";
  auto* element = static_cast<UICollectionElement*>(
      d->getRoot()->getResources()->findChild("pair", kUITagCollection, false));
  // The collection holds the very bitmap its child element keeps, not a second one.
  EXPECT_EQ(pair->getAt(0), static_cast<UIBitmapElement*>(element->childAt(0))->getBitmap());
  EXPECT_EQ(pair->getAt(0)->getWidth(), 5) << "zeta";
  EXPECT_TRUE(pair->getAt(1)->isKindOf("UDIBitmap"));
  EXPECT_EQ(pair->getAt(1)->getWidth(), 2) << "alpha, a section";
  EXPECT_EQ(pair->getAt(2)->getWidth(), 6) << "mid";
  EXPECT_EQ(pair->getCurrent(), pair->getAt(0));
  EXPECT_EQ(d->getBitmapCollection("pair"), pair) << "built once";
  EXPECT_EQ(d->getBitmapCollection("face"), nullptr) << "a bitmap is no collection";
  EXPECT_EQ(d->getBitmapCollection("none"), nullptr);
  d->release();
}

TEST_F(ResourceSkin, SkinBitmapsAndCollectionsFollowAReloadOfTheSkinFile) {
  // The fixture as an archive too, for the wizard's mounted archives.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string archivePath =
      std::string(temp) + std::to_string(GetCurrentProcessId()) + "-wizard-resources.qrf";
  FNPath archiveFile(archivePath.c_str(), FPath::kFile);
  {
    // The archive is built before skin.xml is rewritten below, so it keeps the old names; loading
    // it at the end brings them back.
    FNPath source(folder_.c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(&archiveFile);
    ASSERT_TRUE(archive->build(&source, FResourceArchive::kRecurse, nullptr, nullptr));
    archive->release();
  }
  UIWizard* wizard = UIWizard::instance();
  FNPath file((folder_ + "skin.xml").c_str(), FPath::kFile);
  ASSERT_TRUE(wizard->loadSkinFile(&file));
  // Both objects know their bitmaps by name only, and live on through the reload and the change to
  // the archive.
  USkinBitmapCollection pair("pair");
  USkinBitmap face("face");
  ASSERT_TRUE(pair.isAvailable());
  EXPECT_EQ(pair.getCount(), 3);
  EXPECT_EQ(pair.getAt(2)->getWidth(), 6);
  EXPECT_EQ(face.getWidth(), 6);

  // The same skin with the collection and the bitmap renamed.
  std::string text = skin_fixtures::readFileText(folder_ + "skin.xml");
  for (const char* from : {"name=\"pair\"", "name=\"face\""}) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Inserts just before the closing quote: name="pair" has 11 characters, so at + 10 is the
    // quote and the result is name="pair-renamed". Only the first match in the text is changed.
    text.insert(at + strlen(from) - 1, "-renamed");
  }
  ASSERT_TRUE(skin_fixtures::writeFileText(folder_ + "skin.xml", text));
  ASSERT_TRUE(wizard->reloadDescription());
  // The names are gone from the new description, so both objects must answer as empty and not go
  // on using what they found before the reload.
  EXPECT_FALSE(pair.isAvailable());
  EXPECT_EQ(pair.getCount(), 0);
  EXPECT_EQ(pair.getAt(0), nullptr);
  EXPECT_FALSE(face.isAvailable());
  EXPECT_EQ(face.getWidth(), 0);
  EXPECT_EQ(face.getHeight(), 0);

  ASSERT_TRUE(wizard->loadSkinFile(&archiveFile));
  // The reload above needed no such call; after loadSkinFile the existing objects are told here,
  // and then find their names again.
  wizard->notifyClients();
  EXPECT_EQ(pair.getCount(), 3) << "from the archive";
  EXPECT_EQ(face.getWidth(), 6);
  // TearDown would release the wizard too late: it has to give up the archive before the file can
  // be deleted.
  UIWizard::releaseInstance();
  DeleteFileA(archivePath.c_str());
}

TEST_F(ResourceSkin, BitmapFontsTakeTheirWidthListAndFallback) {
  // The private test face, added for this process, in a font table that lists it.
  const std::string fontFile = skin_fixtures::currentFolder() + "testfonts\\QuorvanixFixture.ttf";
  // The result is the number of fonts added, 0 on failure. The face has to be added before the
  // font table is made, or the table would not list it.
  ASSERT_GT(AddFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr), 0);
  UFontTable::setInstance(new UFontTable());
  UIDescription* d = readFolder();
  ASSERT_NE(d, nullptr);
  UBitmapFont* font = d->getBitmapFont("letters");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getPicture(), d->getBitmap("glyphs", true));
  EXPECT_EQ(font->getColumns(), 13);
  EXPECT_EQ(font->getCellWidth(), 20);
  // Counting from A = 0, N is 13, and with 13 columns it is the first glyph of the second row.
  EXPECT_EQ(font->getGlyphIndex('N'), 13) << "the capitals set";
  EXPECT_EQ(font->getCharWidth('A'), 7);
  // The cell is 20 wide, so the fraction 0.5 gives 10. Z falls back to the whole cell, as its
  // entry was never closed.
  EXPECT_EQ(font->getCharWidth('B'), 10) << "half the cell";
  EXPECT_EQ(font->getCharWidth('Z'), 20) << "no closing ';'";
  ASSERT_NE(font->getFallbackFont(), nullptr);
  EXPECT_STREQ(font->getFallbackFont()->getFaceName(), "Quorvanix Fixture Sans");
  EXPECT_EQ(font->getFallbackFont()->getSize(), 10);
  EXPECT_EQ(d->getBitmapFont("letters"), font) << "built once";
  EXPECT_EQ(d->getBitmapFont("nopicture"), nullptr) << "its bitmap does not exist";
  EXPECT_EQ(d->getBitmapFont("face"), nullptr);
  // Taken down in the reverse order of the setup: first the description with its fonts, then the
  // table, then the face. Removing the face needs the same FR_PRIVATE flag it was added with.
  d->release();
  UFontTable::setInstance(nullptr);
  RemoveFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr);
}

TEST_F(ResourceSkin, CursorsAndPreloading) {
  UIDescription* d = readFolder();
  ASSERT_NE(d, nullptr);
  UCursor* hand = d->getCursor("hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(hand->getHandle(), nullptr);
  EXPECT_EQ(d->getCursor("hand"), hand) << "made once";
  EXPECT_EQ(d->getCursor("absent"), nullptr) << "a missing file makes no cursor";

  auto* resources = d->getRoot()->getResources();
  auto* absent = static_cast<UICursorElement*>(resources->findChild("absent", kUITagCursor, false));
  UIAttributeList moved;
  moved.setAttribute("name", "absent");
  moved.setAttribute("path", "cursors/other.cur");
  // A failed read must not be held against the element for good: with another path it gets a new
  // try.
  absent->readAttributes(moved);
  EXPECT_NE(d->getElementCursor(absent), nullptr) << "the new path is read on the next use";

  d->preloadBitmaps();
  // These checks ask the elements and not d->getBitmap(), which would make a missing bitmap itself
  // and so prove nothing about preloading.
  EXPECT_NE(bitmapElement(*d, "plain")->getBitmap(), nullptr);
  EXPECT_NE(bitmapElement(*d, "panel")->getBitmap(), nullptr);
  EXPECT_NE(bitmapElement(*d, "ownpart")->getBitmap(), nullptr);
  EXPECT_EQ(bitmapElement(*d, "once")->getBitmap(), nullptr) << "a temporary bitmap is dropped";
  auto* pair = static_cast<UICollectionElement*>(resources->findChild("pair", kUITagCollection, false));
  EXPECT_NE(pair->getCollection(), nullptr);
  auto* letters = static_cast<UIBitmapFontElement*>(resources->findChild("letters", kUITagBitmapFont, false));
  EXPECT_NE(letters->getBitmapFont(), nullptr);
  auto* handElement = static_cast<UICursorElement*>(resources->findChild("hand", kUITagCursor, false));
  // The cursor was already made by getCursor() above, so it is cleared first; only then does
  // finding one show that preloading made it.
  handElement->setCursor(nullptr);
  d->preloadBitmaps();
  EXPECT_NE(handElement->getCursor(), nullptr) << "preloading makes cursors";
  EXPECT_NE(d->getPreviewBitmap(), nullptr);
  EXPECT_EQ(d->getPreviewBitmap()->getWidth(), 5);
  d->release();
}

}  // namespace resource_element_test

/*
 * Checks looking up faces by name, the font description that holds a face, its binary form, and
 * adding a program's own font files to the process. Most lookups run against tables built from
 * given faces, so their answers are fixed, and random ones are compared with a slow, plain version
 * of the same rule. The private-font tests first install a temporary folder as the program
 * location, and ask GDI itself whether the face is available.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/ProgramLocation.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/BinaryArchive.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace font_table_test {

// Given out of order; sorted by bytes they become Arial, Arial Narrow, Courier, Times, arial
// black.
const char* const kFaces[] = {"Times", "Arial Narrow", "Courier", "Arial", "arial black"};

void expectFinds(const UFontTable& table, const char* name, const char* face) {
  const UFontDesc* found = table.findFont(name);
  const char* label = name ? name : "(null)";
  if (!face) {
    EXPECT_EQ(found, nullptr) << label;
  } else {
    ASSERT_NE(found, nullptr) << label;
    EXPECT_STREQ(found->getOwnFace(), face) << label;
  }
}

// The same answers from a few faces and from many that overlap (faces inside faces, faces equal
// but for case).
TEST(UFontTable, FindsFacesExactlyThenInsideTheName) {
  std::vector<std::string> many(kFaces, kFaces + 5);
  for (int i = 0; i < 200; ++i) many.push_back("Filler " + std::to_string(i));
  many.push_back("times");
  many.push_back("TIMES");
  // The pointers are taken once the vector is complete, because growing it can move the strings
  // they point into.
  std::vector<const char*> manyFaces;
  for (const std::string& face : many) manyFaces.push_back(face.c_str());
  UFontTable few(kFaces, 5), large(manyFaces.data(), int(manyFaces.size()));
  ASSERT_EQ(few.countFonts(), 5);
  EXPECT_STREQ(few.at(0)->getOwnFace(), "Arial");  // byte order: upper case first
  ASSERT_NE(few.getDefaultFont(), nullptr);
  EXPECT_STREQ(few.getDefaultFont()->getOwnFace(), "Arial");
  struct Case {
    const char* name;
    const char* face;  // null: nothing found
  };
  // A whole match beats a partial one wherever it sorts: "Arial Black" finds "arial black"
  // although "Arial" comes earlier and lies inside the name.
  const Case cases[] = {
      {"arial", "Arial"},
      {"ARIAL NARROW", "Arial Narrow"},
      {"Arial Narrow Bold", "Arial"},  // the shorter face sorts first
      {"Arial Black", "arial black"},
      {"New Courier Std", "Courier"},
      {"Helvetica", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const UFontTable* table : {&few, &large})
    for (const Case& c : cases) expectFinds(*table, c.name, c.face);
  // Of faces equal but for case, the first in byte order, found whole or inside a name.
  expectFinds(large, "Times", "TIMES");
  expectFinds(large, "Times New Roman", "TIMES");
  // Both "Filler 1" and "Filler 12" lie inside this name, and the shorter sorts first.
  expectFinds(large, "Filler 12 Bold", "Filler 1");
}

// The rule written plainly: the first face (sorted) equal to the name ignoring case, else the
// first non-empty face inside the name ignoring case.
const UFontDesc* plainFind(const UFontTable& table, const std::string& name) {
  auto lower = [](std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // become, hence the cast.
    for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string wanted = lower(name);
  if (wanted.empty()) return nullptr;
  for (int32_t i = 0; i < table.countFonts(); ++i)
    if (lower(table.at(i)->getOwnFace()) == wanted) return table.at(i);
  for (int32_t i = 0; i < table.countFonts(); ++i) {
    const std::string face = lower(table.at(i)->getOwnFace());
    // An empty face would be found inside any name at position 0, so it is skipped.
    if (!face.empty() && wanted.find(face) != std::string::npos) return table.at(i);
  }
  return nullptr;
}

// Faces and names over a few letters, so that faces overlap, repeat and nest inside each other.
TEST(UFontTable, FindsWhatThePlainRuleFindsAmongOverlappingFaces) {
  // A fixed seed repeats the same faces and names on each run, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after few steps (bit 0 just alternates), so the
    // low eight are dropped.
    return (seed >> 8) % below;
  };
  auto text = [&next](uint32_t shortest, uint32_t longest) {
    const char letters[] = "abAB";
    std::string out(shortest + next(longest - shortest + 1), ' ');
    for (char& c : out) c = letters[next(4)];
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> faces;
    for (int i = 0; i < 12; ++i) faces.push_back(text(2, 6));
    std::vector<const char*> pointers;
    for (const std::string& face : faces) pointers.push_back(face.c_str());
    UFontTable table(pointers.data(), int(pointers.size()));
    for (int i = 0; i < 100; ++i) {
      const std::string name = text(0, 14);
      // Compares entries, not texts, so of two faces that differ only in case the same one must be
      // chosen.
      ASSERT_EQ(table.findFont(name.c_str()), plainFind(table, name)) << "'" << name << "'";
    }
  }
}

TEST(UFontTable, TheProcessTableServesFontsSetFromLogFonts) {
  const char* const faces[] = {"Arial", "Zeta Sans"};
  UFontTable::setInstance(new UFontTable(faces, 2));
  LOGFONTA description = {};
  strcpy(description.lfFaceName, "zeta sans");
  description.lfCharSet = 2;
  // A negative height in a LOGFONT asks for character height, so -15 becomes size 15.
  description.lfHeight = -15;
  UFont font;
  font.fromLogFont(description);
  EXPECT_STREQ(font.getFaceName(), "Zeta Sans");
  EXPECT_EQ(font.getSize(), 15);
  strcpy(description.lfFaceName, "Nowhere");
  // The font already holds "Zeta Sans"; an unknown face must replace it with the fallback instead
  // of leaving it.
  font.fromLogFont(description);
  EXPECT_STREQ(font.getFaceName(), UFont::getTableFace(0));
  UFontTable::setInstance(nullptr);
}

TEST(UFontDesc, ComparesCaseSensitivelyAndCreatesByName) {
  registerFrameworkSkin();
  UFontDesc upper(0x0022, "Arial"), lower(0x0022, "arial"), same(0x0100, "Arial");
  // Equality rests on the exact face: the third description has another family word and is still
  // equal to the first.
  EXPECT_FALSE(upper.isEqual(&lower));
  EXPECT_TRUE(upper.isEqual(&same));
  EXPECT_EQ(upper.compare(&lower), -1);
  EXPECT_EQ(lower.compare(&upper), 1);
  UFont plain(0x0022, "Arial", 10, 0, 0, 1.0f);
  EXPECT_TRUE(upper.isEqual(&plain));
  CmString text("Arial");
  EXPECT_FALSE(upper.isEqual(&text));
  EXPECT_EQ(upper.compare(&text), -1);
  EXPECT_EQ(upper.getSize(), 12);

  UFontDesc copy(upper);
  EXPECT_NE(copy.getFaceName(), upper.getFaceName());  // owns its own text
  EXPECT_STREQ(copy.getFaceName(), "Arial");

  CmObject* made = CmClassRegistry::createObject("UFontDesc");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UFont"));
  EXPECT_STREQ(static_cast<UFont*>(made)->getFaceName(), "");
  made->release();
}

TEST(UFontDesc, BinaryFormRenamesTheOldNotationFace) {
  struct Case {
    const char* written;
    const char* read;
  };
  const Case cases[] = {
      {"Quorvanix Notation", "Quorvanix Notat Legacy"},
      {"Quorvanix Notat Legacy", "Quorvanix Notat Legacy"},
      {"Arial", "Arial"},
  };
  for (const Case& c : cases) {
    FMemoryStream io;
    FBinaryArchive writer(&io, true);
    UFontDesc written(0x02FF, c.written);
    ASSERT_TRUE(written.writeBinary(writer));
    // Four bytes for the family word, four for the length, then the text with its terminator:
    // "Arial" takes 4 + 4 + 5 + 1 = 14. The old name is written unchanged, taking 27, so the
    // renaming happens on reading.
    EXPECT_EQ(io.getSize(), int64_t(4 + 4 + strlen(c.written) + 1)) << c.written;
    io.seek(0, FBinaryIO::seekFromStart);
    FBinaryArchive reader(&io, false);
    UFontDesc read;
    ASSERT_TRUE(read.readBinary(reader));
    EXPECT_STREQ(read.getFaceName(), c.read);
    EXPECT_EQ(read.getFamilyWord(), 0x02FF);
  }
}

// A program folder in the temporary folder; with a font, its "Fonts" holds the generated one.
class ProgramFolder : public FProgramLocation {
 public:
  explicit ProgramFolder(bool withFont) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running at the same time out of each other's folders.
    folder_ = std::string(temp) + "font-table-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    if (withFont) {
      CreateDirectoryA(fonts().c_str(), nullptr);
      // A constructor cannot use a fatal assertion, so the outcome is kept for the test to check.
      copied_ = CopyFileA((skin_fixtures::currentFolder() + "testfonts\\QuorvanixFixture.ttf").c_str(),
                          (fonts() + "QuorvanixFixture.ttf").c_str(), FALSE) != 0;
    }
    FProgramLocation::install(this);
  }
  // Uninstalls itself first, so that no pointer to a dying object remains, then works from the
  // inside out, because RemoveDirectory takes empty folders only. Without a font the calls for the
  // absent file and folder just fail.
  ~ProgramFolder() {
    FProgramLocation::install(nullptr);
    DeleteFileA((fonts() + "QuorvanixFixture.ttf").c_str());
    RemoveDirectoryA(fonts().c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  bool getProgramFileName(CmTextBase& out) override { return out.assign("Sondrel.exe"), true; }
  bool getProgramFolder(CmTextBase& out) override { return out.assign(folder_.c_str()), true; }
  bool copied() const { return copied_; }

 private:
  std::string fonts() const { return folder_ + "Fonts\\"; }
  std::string folder_;
  bool copied_ = false;
};

// The face a DC reports for a font asked for by name. Each call asks for a new height: Wine keeps
// the font it matched for a description and would answer it again after fonts came or went.
std::string selectedFace(const char* face) {
  static int height = 10;
  // When the face is absent GDI substitutes another, so a different answer means it is not
  // available.
  HFONT font = CreateFontA(-++height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  char answer[LF_FACESIZE] = {};
  GetTextFaceA(dc, LF_FACESIZE, answer);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return answer;
}

const char kFixtureFace[] = "Quorvanix Fixture Sans";

TEST(UFontTable, WithoutAFontsFolderNothingIsAddedOrRemoved) {
  ProgramFolder program(false);
  EXPECT_EQ(UFontTable::addPrivateFonts(true), 0);
  EXPECT_EQ(UFontTable::addPrivateFonts(false), 0);
}

TEST(UFontTable, AddsTheProgramsOwnFontsForItsLifetime) {
  ProgramFolder program(true);
  ASSERT_TRUE(program.copied()) << "testfonts/QuorvanixFixture.ttf beside the test";
  // If the face were already on the machine, the later checks would prove nothing.
  EXPECT_NE(selectedFace(kFixtureFace), kFixtureFace);
  EXPECT_EQ(UFontTable::addPrivateFonts(true), 1);
  EXPECT_EQ(selectedFace(kFixtureFace), kFixtureFace);
  EXPECT_EQ(UFontTable::addPrivateFonts(false), 1);
  EXPECT_EQ(UFontTable::addPrivateFonts(false), 0) << "removed once only";
  EXPECT_NE(selectedFace(kFixtureFace), kFixtureFace);

  // The private font has just been removed, so finding it now shows that this constructor adds the
  // program's fonts itself before it lists the faces.
  auto* table = new UFontTable();
  const UFontDesc* found = table->findFont("quorvanix fixture sans");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->getOwnFace(), kFixtureFace);
  EXPECT_EQ(selectedFace(found->getOwnFace()), kFixtureFace);
  table->release();
  EXPECT_NE(selectedFace(kFixtureFace), kFixtureFace) << "the table removes what it added";
}

}  // namespace font_table_test

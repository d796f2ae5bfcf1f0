#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/BinaryArchive.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/Registration.h"

namespace font_table_test {

const char* const kFaces[] = {"Times", "Arial Narrow", "Courier", "Arial", "arial black"};

TEST(UFontTable, FindsFacesExactlyThenInsideTheName) {
  UFontTable table(kFaces, 5);
  ASSERT_EQ(table.countFonts(), 5);
  EXPECT_STREQ(table.at(0)->getOwnFace(), "Arial");  // byte order: upper case first
  ASSERT_NE(table.getDefaultFont(), nullptr);
  EXPECT_STREQ(table.getDefaultFont()->getOwnFace(), "Arial");
  struct Case {
    const char* name;
    const char* face;  // null: nothing found
  };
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
  for (const Case& c : cases) {
    const UFontDesc* found = table.findFont(c.name);
    const char* label = c.name ? c.name : "(null)";
    if (!c.face) {
      EXPECT_EQ(found, nullptr) << label;
    } else {
      ASSERT_NE(found, nullptr) << label;
      EXPECT_STREQ(found->getOwnFace(), c.face) << label;
    }
  }
}

TEST(UFontTable, TheProcessTableServesFontsSetFromLogFonts) {
  const char* const faces[] = {"Arial", "Zeta Sans"};
  UFontTable::setInstance(new UFontTable(faces, 2));
  LOGFONTA description = {};
  strcpy(description.lfFaceName, "zeta sans");
  description.lfCharSet = 2;
  description.lfHeight = -15;
  UFont font;
  font.fromLogFont(description);
  EXPECT_STREQ(font.getFaceName(), "Zeta Sans");
  EXPECT_EQ(font.getSize(), 15);
  strcpy(description.lfFaceName, "Nowhere");
  font.fromLogFont(description);
  EXPECT_STREQ(font.getFaceName(), UFont::getTableFace(0));
  UFontTable::setInstance(nullptr);
}

TEST(UFontDesc, ComparesCaseSensitivelyAndCreatesByName) {
  registerFrameworkSkin();
  UFontDesc upper(0x0022, "Arial"), lower(0x0022, "arial"), same(0x0100, "Arial");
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
    EXPECT_EQ(io.getSize(), int64_t(4 + 4 + strlen(c.written) + 1)) << c.written;
    io.seek(0, FBinaryIO::seekFromStart);
    FBinaryArchive reader(&io, false);
    UFontDesc read;
    ASSERT_TRUE(read.readBinary(reader));
    EXPECT_STREQ(read.getFaceName(), c.read);
    EXPECT_EQ(read.getFamilyWord(), 0x02FF);
  }
}

TEST(UFontTable, WithoutAFontsFolderNothingIsAddedOrRemoved) {
  EXPECT_EQ(UFontTable::addPrivateFonts(true), 0);
  EXPECT_EQ(UFontTable::addPrivateFonts(false), 0);
}

}  // namespace font_table_test

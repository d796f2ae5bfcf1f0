/*
 * Drives a path through FPathInterface, whose methods answer result codes and copy texts into the
 * caller's buffers. The view and the path are one object with one reference count, so changes made
 * through the view are changes to the path. The second test passes fixed-size file type records
 * both ways and checks where their texts are cut.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/io/Path.h"

namespace path_access_test {

TEST(PathInterface, ReadsAndChangesThePathThroughTheComponentView) {
  auto* path = new FNPath(FPath::kFile);
  void* object = nullptr;
  ASSERT_EQ(path->queryInterface(FPathInterface::kSecondInterfaceId, &object), kResultOk);
  auto* access = static_cast<FPathInterface*>(object);
  // The query added a reference of its own, which the releaseThunk near the end gives back.
  EXPECT_EQ(path->getRefCount(), 2);

  char text[FPath::kMaxPath];
  ASSERT_EQ(access->setFullPath("C:\\Data\\Song.Mid", 0), kResultOk);
  ASSERT_EQ(access->getName(text), kResultOk);
  EXPECT_STREQ(text, "Song.Mid");
  ASSERT_EQ(access->getFolder(text), kResultOk);
  EXPECT_STREQ(text, "C:\\Data\\");
  ASSERT_EQ(access->getExtension(text), kResultOk);
  EXPECT_STREQ(text, "Mid");
  ASSERT_EQ(access->getBaseName(text), kResultOk);
  EXPECT_STREQ(text, "Song");
  int32_t kind = -1;
  ASSERT_EQ(access->getKind(&kind), kResultOk);
  EXPECT_EQ(kind, 0);

  // Ascending drops Song.Mid and leaves C:\Data as a folder, so Kits is added below it as
  // C:\Data\Kits.
  ASSERT_EQ(access->ascend(), kResultOk);
  ASSERT_EQ(access->descend("Kits", 1), kResultOk);
  access->getKind(&kind);
  EXPECT_EQ(kind, 1);
  ASSERT_EQ(access->getFullPath(text), kResultOk);
  EXPECT_STREQ(text, "C:\\Data\\Kits");

  FPathInterface* copy = nullptr;
  ASSERT_EQ(access->clone(&copy), kResultOk);
  copy->setName("Other");
  access->getName(text);
  EXPECT_STREQ(text, "Kits") << "the clone is a copy";
  ASSERT_EQ(copy->queryInterface(FUID(), &object), kResultOk);
  EXPECT_TRUE(static_cast<CmObject*>(object)->isKindOf("FNPath"));
  copy->releaseThunk();

  // Over-long texts are refused before the path changes.
  const std::string longName(FPath::kMaxPath, 'x');
  EXPECT_EQ(access->setFullPath(longName.c_str(), 0), kResultFalse);
  EXPECT_EQ(access->setName(longName.c_str()), kResultFalse);
  // The extension limit is 31 characters: 32 are refused and 31 pass.
  access->setFullPath(("C:\\a." + std::string(32, 'e')).c_str(), 0);
  EXPECT_EQ(access->getExtension(text), kResultFalse);
  access->setFullPath(("C:\\a." + std::string(31, 'e')).c_str(), 0);
  EXPECT_EQ(access->getExtension(text), kResultOk);

  access->releaseThunk();
  EXPECT_EQ(path->getRefCount(), 1);
  path->release();
}

TEST(PathInterface, FileTypeRecordsAreBoundedAndTerminated) {
  FNPath path("C:\\x.bin", FPath::kFile);
  FileTypeRecord record;
  // With no zero byte in any text field, the reader must stop at the field's size, giving 7 and 63
  // characters. The fill also covers macType, so that is set afterwards.
  std::memset(&record, 'z', sizeof record);  // nothing terminated
  record.macType = 0x4D696469;
  ASSERT_EQ(path.getAccessor()->setFileType(&record), kResultOk);
  EXPECT_EQ(path.fileType().getMacType(), 0x4D696469);
  EXPECT_EQ(std::string(path.fileType().getDosType().text()), std::string(7, 'z'));
  EXPECT_EQ(std::string(path.fileType().getDescription().text()), std::string(63, 'z'));

  FFileType type("A description that is longer than the record can hold, by some margin ..",
                 "Midi", "midifile", "mid");
  path.setFileType(type);
  FileTypeRecord out;
  ASSERT_EQ(path.getAccessor()->getFileType(&out), kResultOk);
  // The eight characters of "midifile" lose their last one, because the field keeps one byte for
  // the terminator.
  EXPECT_STREQ(out.dosExtension, "midifil");
  EXPECT_EQ(std::strlen(out.description), 63u);
  EXPECT_EQ(out.macType, 0x4D696469);
}

}  // namespace path_access_test

/*
 * Tests the bitmap access interface the way a component uses it: an object is made by class id, a
 * file is loaded through a path object, and the result is read back as an info record, row
 * pointers and a shared bitmap. Reference counts are checked along the way, since the face and its
 * callers hold the same bitmap. The fixtures are read from the folder bmps below the current
 * directory.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/Path.h"
#include "framework/io/PathInterface.h"
#include "framework/skin/BitmapAccess.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/Registration.h"

namespace bitmap_access_test {

using Face = UBitmapAccessInterface;

// A component's view: the interface of a new object made by class id.
Face* makeAccess(const FUID& classId) {
  // The class and the bitmap file handler have to be registered before createHostObject() is asked
  // for the class id; the calls are repeated for each face made.
  registerFrameworkSkin();
  runDeferredRegistrations();
  ensureBitmapFileHandler();
  FUnknown* made = createHostObject(classId);
  if (!made) return nullptr;
  void* face = nullptr;
  EXPECT_EQ(made->queryInterface(Face::kIid, &face), kResultOk);
  // Drops the creation reference, so the one gained through queryInterface is the only one left
  // and a single releaseThunk() by the test ends the object.
  made->releaseThunk();
  return static_cast<Face*>(face);
}

std::string fixturePath(const char* name) {
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  return std::string(folder) + "\\bmps\\" + name;
}

FResult loadInto(Face* face, const std::string& fullPath) {
  FNPath path(fullPath.c_str(), FPath::kFile);
  return face->loadFile(path.getAccessor(), 0);
}

// A path object of another component that fills the whole buffer it may use, unterminated.
class LongPath : public FPathInterface {
 public:
  // The object lives on the stack of the test, so the counting methods return a constant and
  // nothing is ever deleted through them.
  FResult FW_COMCALL queryInterface(const FUID&, void**) override { return kNoInterface; }
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL getFullPath(char* out) override {
    // Writes kMaxPath characters and no terminating zero, yet reports success, so the reader has
    // to bound the text itself.
    std::memset(out, 'a', FPath::kMaxPath);
    return kResultOk;
  }
  FResult FW_COMCALL setFullPath(const char*, int32_t) override { return kResultFalse; }
  FResult FW_COMCALL setName(const char*) override { return kResultFalse; }
  FResult FW_COMCALL getName(char*) override { return kResultFalse; }
  FResult FW_COMCALL getFolder(char*) override { return kResultFalse; }
  FResult FW_COMCALL getKind(int32_t*) override { return kResultFalse; }
  FResult FW_COMCALL descend(const char*, int32_t) override { return kResultFalse; }
  FResult FW_COMCALL ascend() override { return kResultFalse; }
  FResult FW_COMCALL getFileType(FileTypeRecord*) override { return kResultFalse; }
  FResult FW_COMCALL setFileType(const FileTypeRecord*) override { return kResultFalse; }
  FResult FW_COMCALL makeUnique() override { return kResultFalse; }
  FResult FW_COMCALL clone(FPathInterface**) override { return kResultFalse; }
  FResult FW_COMCALL applyFileTypeExtension(bool) override { return kResultFalse; }
  FResult FW_COMCALL getExtension(char*) override { return kResultFalse; }
  FResult FW_COMCALL getBaseName(char*) override { return kResultFalse; }
};

TEST(UBitmapAccess, BothIdsMakeItAndTheInterfaceAnswersItsOwnId) {
  for (const FUID& id : {Face::kIid, Face::kSecondId}) {
    Face* face = makeAccess(id);
    ASSERT_NE(face, nullptr);
    void* object = nullptr;
    ASSERT_EQ(face->queryInterface(FUID(), &object), kResultOk);
    auto* access = static_cast<CmObject*>(object);
    EXPECT_STREQ(access->getClassName(), "UBitmapAccess");
    // Still 1 although a query came before: asking with the default id hands out the object
    // without adding a reference, unlike the query for kIid below, which raises the count to 2.
    EXPECT_EQ(access->getRefCount(), 1);
    void* again = nullptr;
    ASSERT_EQ(face->queryInterface(Face::kIid, &again), kResultOk);
    EXPECT_EQ(again, face);
    EXPECT_EQ(access->getRefCount(), 2);
    face->releaseThunk();
    EXPECT_EQ(face->reserved(), Face::kNotImplemented);
    face->releaseThunk();
  }
}

TEST(UBitmapAccess, LoadsReadsRowsFromTheTopAndKeepsTheOldBitmapOnAFailedLoad) {
  Face* face = makeAccess(Face::kIid);
  ASSERT_NE(face, nullptr);

  // Nothing held yet.
  UBitmapInfoRecord info;
  // Filled with a pattern first, so a field that getInfo() left untouched would differ from the
  // zero record in the comparison.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(face->getInfo(&info), kResultOk);
  const UBitmapInfoRecord zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_EQ(face->getRow(0), nullptr);
  // Starts as a non-null marker to show that the failing call really writes null. It is never
  // dereferenced.
  UBitmap* out = reinterpret_cast<UBitmap*>(1);
  EXPECT_EQ(face->getBitmap(&out), kResultFalse);
  EXPECT_EQ(out, nullptr);

  // Wrong arguments.
  EXPECT_EQ(face->loadFile(nullptr, 0), Face::kInvalidArgument);
  EXPECT_EQ(face->getInfo(nullptr), Face::kInvalidArgument);
  EXPECT_EQ(face->getBitmap(nullptr), Face::kInvalidArgument);

  ASSERT_EQ(loadInto(face, fixturePath("nine30.bmp")), kResultOk);
  ASSERT_EQ(face->getInfo(&info), kResultOk);
  EXPECT_EQ(info.width, 30);
  EXPECT_EQ(info.height, 30);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(info.unused, 0);
  EXPECT_NE(info.handle, nullptr);
  ASSERT_NE(info.bits, nullptr);
  // 30 pixels of 3 bytes are 90 bytes, and bitmap rows are padded to a multiple of four, which
  // gives 92.
  EXPECT_EQ(info.rowBytes, 92);
  // Stored bottom-up: row 0 is the top row (green 30), row 29 the bottom one (green 210).
  uint8_t* top = face->getRow(0);
  // Row y lies at bits + 92 * (29 - y), so the top row is the last one in memory and row 29 is the
  // first. The bytes of a pixel are in the order blue, green, red.
  ASSERT_EQ(top, static_cast<uint8_t*>(info.bits) + 92 * 29);
  EXPECT_EQ(top[0], 0x40);
  EXPECT_EQ(top[1], 30);
  EXPECT_EQ(top[2], 30);
  EXPECT_EQ(face->getRow(29), info.bits);
  EXPECT_EQ(face->getRow(29)[1], 210);
  // One below and one above the valid range 0 to 29, then the extremes, where a row computed
  // before the range check would overflow.
  for (int32_t y : {-1, 30, INT32_MIN, INT32_MAX}) EXPECT_EQ(face->getRow(y), nullptr) << y;

  ASSERT_EQ(face->getBitmap(&out), kResultOk);
  ASSERT_NE(out, nullptr);
  // One reference belongs to the face and one to the caller, who has to release it.
  EXPECT_EQ(out->getRefCount(), 2);
  UBitmap* held = out;

  // A missing file, a file that is no picture, a path that fills its buffer unterminated: 1,
  // and the bitmap stays.
  LongPath longPath;
  const FResult failed[] = {loadInto(face, fixturePath("missing.bmp")),
                            loadInto(face, fixturePath("../Bitmaps.rc")),
                            face->loadFile(&longPath, 0)};
  for (FResult result : failed) EXPECT_EQ(result, kResultFalse);
  UBitmap* still = nullptr;
  ASSERT_EQ(face->getBitmap(&still), kResultOk);
  // The same pointer proves that the failed loads neither replaced nor reloaded the bitmap. The
  // extra reference is returned at once, so the count is back to 2 for the check after the next
  // load.
  EXPECT_EQ(still, held);
  still->release();

  // A good load replaces it; the caller's reference keeps the old one alive.
  ASSERT_EQ(loadInto(face, fixturePath("depth24.bmp")), kResultOk);
  ASSERT_EQ(face->getInfo(&info), kResultOk);
  EXPECT_EQ(info.width, 5);
  // The face gave up its reference when the new picture came in, which leaves only the one taken
  // by the test.
  EXPECT_EQ(held->getRefCount(), 1);
  held->release();
  face->releaseThunk();
}

}  // namespace bitmap_access_test

/*
 * Checks registry access through FRegistry and the reading of resources linked into the test
 * program. The registry tests address values by paths built from one test key, write and read them
 * back under numbered roots, and delete the whole tree after each test, so no test sees another's
 * values. One of them stores a value through the Windows API directly, to get a form the wrapper's
 * own writer is not asked for. The resource tests depend on data with fixed numbers, names, sizes
 * and bits being linked in; they read it as raw bytes or as a cursor and look at the cursor's
 * bitmap pixel by pixel.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"

namespace registry_tests {

// Lies under the RhyvexTests key, which TearDown deletes whole; a test key placed elsewhere would
// stay behind.
const char kKey[] = "Software\\RhyvexTests\\Registry";

// The folder part of a path is the key and the name part is the value.
FNPath value(const char* name) {
  FNPath path(FPath::kFile);
  path.setFolder(kKey);
  path.setName(name);
  return path;
}

class Registry : public ::testing::Test {
 protected:
  // Runs after a failed test too. The result is ignored, since a test may have written nothing
  // under one of the roots.
  void TearDown() override {
    FNPath key("Software\\RhyvexTests", FPath::kFolder);
    for (int root : {0, 1}) FRegistry::instance().deleteKey(root, key);
  }
  FRegistry& registry_ = FRegistry::instance();
};

// Runs the same steps under roots 0 and 1, then tries root 2 apart because writing there may be
// refused.
TEST_F(Registry, ValuesRoundTripPerRoot) {
  for (int root : {0, 1}) {
    SCOPED_TRACE(root);
    EXPECT_TRUE(registry_.writeRegistryString(root, value("Text"), "hello"));
    CmText text;
    EXPECT_TRUE(registry_.readRegistryString(root, value("Text"), text));
    EXPECT_STREQ(text.text(), "hello");

    EXPECT_TRUE(registry_.writeRegistryDword(root, value("Number"), 0xDEADBEEF));
    uint32_t number = 0;
    EXPECT_TRUE(registry_.readRegistryDword(root, value("Number"), number));
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_FALSE(registry_.readRegistryString(root, value("Number"), text))
        << "a DWORD is no string";

    // Zeros at the start and the end show that the length comes from the stored size and not from
    // a terminator. The buffer for reading back has 8 bytes, so the result 5 is the value's size
    // and not the buffer's.
    const uint8_t bytes[] = {0, 1, 2, 255, 0};
    EXPECT_EQ(registry_.writeRegistryBinary(root, value("Blob"), bytes, sizeof bytes), 5);
    uint8_t back[8] = {};
    EXPECT_EQ(registry_.readRegistryBinary(root, value("Blob"), back, sizeof back), 5);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);

    FNPath key(kKey, FPath::kFolder);
    // A path with a folder and no name addresses the key's default value.
    EXPECT_TRUE(registry_.writeRegistryString(root, key, "default"));
    EXPECT_TRUE(registry_.readRegistryString(root, key, text));
    EXPECT_STREQ(text.text(), "default");
    // Text, Number, Blob and the default value. The last argument chooses values here; false in
    // the call below chooses sub-keys.
    EXPECT_EQ(registry_.registryCountEntries(root, key, true), 4);
    FNPath found;
    EXPECT_TRUE(registry_.registryEnumEntry(found, root, FNPath("Software\\RhyvexTests",
                                                                FPath::kFolder), 0, false));
    EXPECT_STREQ(found.getName(), "Registry");
    EXPECT_TRUE(registry_.deleteValue(root, value("Blob")));
    EXPECT_EQ(registry_.readRegistryBinary(root, value("Blob"), back, sizeof back), 0);
  }
  FNPath classes("RhyvexTests.Document", FPath::kFolder);
  // Where the account may not write to this root the check is skipped instead of failing. TearDown
  // covers roots 0 and 1 alone, so the key is deleted here.
  if (registry_.writeRegistryString(2, classes, "doc")) {
    CmText text;
    EXPECT_TRUE(registry_.readRegistryString(2, classes, text));
    EXPECT_STREQ(text.text(), "doc");
    EXPECT_TRUE(registry_.deleteKey(2, classes));
  }
}

// 3 is the first number past the valid roots 0 to 2. Failed reads must leave their output as it
// was, which "keep" and 7 show afterwards.
TEST_F(Registry, OtherRootsAndEmptyKeysAreRefused) {
  CmText text("keep");
  uint32_t number = 7;
  for (int root : {3, -1, 99}) {
    EXPECT_FALSE(registry_.writeRegistryString(root, value("Text"), "x"));
    EXPECT_FALSE(registry_.readRegistryString(root, value("Text"), text));
    EXPECT_FALSE(registry_.writeRegistryDword(root, value("N"), 1));
    EXPECT_FALSE(registry_.readRegistryDword(root, value("N"), number));
    EXPECT_EQ(registry_.registryCountEntries(root, FNPath(kKey, FPath::kFolder), true), 0);
  }
  EXPECT_STREQ(text.text(), "keep");
  EXPECT_EQ(number, 7u);
  // A bare name has no folder part, so there is no key to write the value into.
  FNPath noKey("bare", FPath::kFile);
  EXPECT_FALSE(registry_.writeRegistryString(1, noKey, "x"));
}

TEST_F(Registry, UnterminatedStringIsReadSafely) {
  // A REG_SZ stored without its terminator, filling the largest value exactly.
  HKEY key = nullptr;
  // HKEY_CURRENT_USER is what root 1 stands for: the value is read back through root 1 below.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const char raw[] = {'a', 'b', 'c', 'd'};
  // The size 4 leaves out a terminator, which the API stores as given.
  ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  CmText text;
  ASSERT_TRUE(registry_.readRegistryString(1, value("Raw"), text));
  // The reader may give up the last character to make room for a terminator, but must not run past
  // the four stored bytes. The next line compares just as many characters as came back: with 3,
  // "abc" against "abc".
  EXPECT_LE(text.length(), 4);
  EXPECT_EQ(std::string("abcd").compare(0, size_t(text.length()), text.text()), 0);
}

TEST(Resources, RawDataByNumberAndName) {
  FResourceRef numbered(101, FResourceRef::kData);
  EXPECT_EQ(numbered.getSize(), 17);
  FMemoryStream* stream = numbered.openStream();
  ASSERT_NE(stream, nullptr);
  // Zero-filled and longer than the 17 bytes read, so the text is terminated for the string
  // comparison.
  char bytes[32] = {};
  EXPECT_EQ(stream->read(bytes, sizeof bytes), 17);
  EXPECT_STREQ(bytes, "numbered resource");
  stream->release();

  FResourceRef named("SKINDATA", FResourceRef::kData);
  stream = named.openStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->getSize(), 20);
  EXPECT_EQ(named.getSize(), 20);
  stream->release();

  FResourceRef missing(999, FResourceRef::kData);
  EXPECT_EQ(missing.getSize(), 0);
  EXPECT_EQ(missing.openStream(), nullptr);
  EXPECT_EQ(numbered.loadCursor(), nullptr) << "raw data is no cursor";
  FResourceRef noCursor(555, FResourceRef::kCursor);
  EXPECT_EQ(noCursor.loadCursor(), nullptr);
  // 32512 is the number of the Windows arrow cursor, which the system holds and this module does
  // not.
  FResourceRef arrow(32512, FResourceRef::kCursor, nullptr);  // not in this program
  EXPECT_EQ(arrow.getSize(), 0);
}

// The cursor that rxcursor writes: 32 x 32, hot spot (5, 9), opaque in the top-left 16 x 16
// square of its AND mask, white on the diagonal of its XOR image.
TEST(Resources, CursorIsLoadedWithItsHotSpotAndBits) {
  FResourceRef cursorRef(102, FResourceRef::kCursor);
  auto* cursor = static_cast<HCURSOR>(cursorRef.loadCursor());
  ASSERT_NE(cursor, nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 9u);
  // Windows describes a monochrome cursor by a single bitmap of double height, with no colour
  // bitmap.
  EXPECT_EQ(info.hbmColor, nullptr) << "monochrome";
  ASSERT_NE(info.hbmMask, nullptr);
  BITMAP bitmap = {};
  ASSERT_EQ(GetObjectA(info.hbmMask, sizeof bitmap, &bitmap), int(sizeof bitmap));
  ASSERT_EQ(bitmap.bmWidth, 32);
  ASSERT_EQ(bitmap.bmHeight, 64) << "AND mask over XOR image";
  // 32 pixels at one bit each make 4 bytes a row; 64 rows make the 256 bytes read below.
  ASSERT_EQ(bitmap.bmWidthBytes, 4);
  unsigned char bits[4 * 64] = {};
  ASSERT_EQ(GetBitmapBits(info.hbmMask, sizeof bits, bits), LONG(sizeof bits));
  // Top-down rows: the AND mask first, then the XOR image.
  auto bit = [&](int x, int row) { return (bits[row * 4 + x / 8] >> (7 - x % 8)) & 1; };
  struct Pixel {
    int x, y, andBit, xorBit;
  };
  // AND 0 with XOR 1 is white, 0 with 0 black, 1 with 0 transparent and 1 with 1 inverts the
  // screen. Pixel (5, 9) is in row 9, byte 36, bit 2 of the AND mask, and in row 41, byte 164 of
  // the XOR image. The points sit on both sides of the square's edge and of the diagonal.
  for (const Pixel& p : {Pixel{0, 0, 0, 1}, Pixel{15, 15, 0, 1}, Pixel{16, 15, 1, 0},
                         Pixel{5, 9, 0, 0}, Pixel{20, 20, 1, 1}, Pixel{31, 0, 1, 0},
                         Pixel{0, 31, 1, 0}, Pixel{31, 31, 1, 1}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(bit(p.x, p.y), p.andBit);
    EXPECT_EQ(bit(p.x, 32 + p.y), p.xorBit);
  }
  // GetIconInfo makes a new bitmap that the caller has to delete.
  DeleteObject(info.hbmMask);

  FResourceRef named("NOSUCHCURSOR", FResourceRef::kCursor);
  EXPECT_EQ(named.loadCursor(), nullptr);
  // The number 102 exists as a cursor; resources are looked up by type as well as by number.
  FResourceRef asData(102, FResourceRef::kData);
  EXPECT_EQ(asData.getSize(), 0) << "a cursor is no raw data";
}

}  // namespace registry_tests

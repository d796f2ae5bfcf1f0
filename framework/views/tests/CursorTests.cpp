/*
 * Checks cursor loading from file bytes, the mapping between keywords and ids, and the sharing of
 * cached resource cursors. The file tests read a fixture into a byte vector, wrap it in a memory
 * stream and look at the handle of the resulting cursor object. A null handle, the system arrow
 * and a handle of its own are three different outcomes here. The cache is shared state, so the
 * test that fills it also balances its references and empties it at the end.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/views/Cursor.h"

namespace cursor_tests {

// The path is relative to the working directory. A file that cannot be opened gives an empty
// vector, which callers turn into a failed assertion.
std::vector<uint8_t> readFixture(const char* name) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen((std::string("cursors/") + name).c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

UCursor* cursorFrom(std::vector<uint8_t>& bytes) {
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return createCursorFromStream(stream);
}

HCURSOR arrow() { return LoadCursor(nullptr, IDC_ARROW); }

TEST(CursorFiles, TheThirtyTwoPixelImageIsTakenWithItsHotSpot) {
  std::vector<uint8_t> bytes = readFixture("two-sizes.cur");
  ASSERT_FALSE(bytes.empty());
  UCursor* cursor = cursorFrom(bytes);
  ASSERT_NE(cursor->getHandle(), nullptr);
  // The arrow is what a file without a 32-pixel image falls back to, so a non-null handle alone
  // would not prove that the image was read.
  EXPECT_NE(reinterpret_cast<HCURSOR>(cursor->getHandle()), arrow());
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(cursor->getHandle()), &info));
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 7u);
  // GetIconInfo creates copies of both bitmaps, and the caller has to delete them.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  cursor->release();
}

TEST(CursorFiles, BadOrShortDataGivesNoHandleAndNoThirtyTwoImageTheArrow) {
  struct Case {
    const char* file;
    bool arrowExpected;
  } cases[] = {{"only16.cur", true}, {"short-masks.cur", false}, {"short-directory.cur", false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = readFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    UCursor* cursor = cursorFrom(bytes);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(cursor->getHandle()), c.arrowExpected ? arrow() : nullptr)
        << c.file;
    cursor->release();
  }
  std::vector<uint8_t> icon = readFixture("two-sizes.cur");
  // Bytes 2 and 3 hold the little-endian file type, 2 for cursors and 1 for icons. Everything else
  // stays valid, so the type alone causes the refusal.
  icon[2] = 1;  // type 1: an icon file
  UCursor* cursor = cursorFrom(icon);
  EXPECT_EQ(cursor->getHandle(), nullptr);
  cursor->release();
}

TEST(CursorKeywords, MapToIdsExactly) {
  const char* const keywords[] = {"arrow", "thin-cross", "beam", "cross", "pointhand", "movehand",
                                  "size-horizontal", "size-vertical", "split-horizontal",
                                  "split-vertical", "wait", "pencil", "erasor", "scissor", "brush",
                                  "magnifier", "paint", "mute", "speaker"};
  // The position in the array is the id, so inserting a keyword in the middle shifts the ids after
  // it. "paint", at index 16, is the id registered further down.
  for (int id = 0; id < 19; ++id) {
    EXPECT_EQ(getCursorId(keywords[id]), id);
    EXPECT_STREQ(getCursorKeyword(id), keywords[id]);
  }
  EXPECT_EQ(getCursorId("Arrow"), -1);
  EXPECT_EQ(getNamedCursor("Arrow"), nullptr);
}

TEST(ResourceCursors, AreSharedFromTheCacheAndComeFromTheProgram) {
  UCursor* first = getResourceCursor(5);
  UCursor* second = getResourceCursor(5);
  EXPECT_EQ(first, second);
  // One reference belongs to the cache and one to each of the two calls, 1 + 2 = 3.
  EXPECT_EQ(first->getRefCount(), 3);  // the cache's and ours
  EXPECT_NE(first->getHandle(), nullptr);
  first->release();
  second->release();
  // Id 0 is left out because it is the system arrow, compared by handle below.
  for (int id = 1; id <= 18; ++id) {
    UCursor* cursor = getResourceCursor(id);
    EXPECT_NE(cursor->getHandle(), nullptr) << "cursor " << id;
    cursor->release();
  }
  UCursor* arrowCursor = getNamedCursor("arrow");
  EXPECT_EQ(reinterpret_cast<HCURSOR>(arrowCursor->getHandle()), arrow());
  arrowCursor->release();
  // A registered cursor replaces the cached one.
  UCursor* own = createSystemCursor(4);
  registerCursor(16, own);
  UCursor* paint = getNamedCursor("paint");
  EXPECT_EQ(paint, own);
  paint->release();
  own->release();
  // Drops the replaced entry for 16 too, so that it does not stay in the cache for later tests.
  releaseCursorCache();
}

}  // namespace cursor_tests

/*
 * Exercises the shared bitmap cache: how a film strip's frame count is read from its file name,
 * what an unusable name reports, how long an entry keeps being served, and that failed loads leave
 * no entry. The fixture runs on the content store set up by EditorTest and redirects message boxes
 * into a list that the tests compare. The hook goes in after the base set-up and comes out before
 * the base tear-down, so it covers just the test itself.
 */
#include "editor/tests/EditorTestKit.h"

#include "engine/Platform.h"

namespace bitmapcachetest {
using namespace edtest;

// Filled as "caption: text". SetUp empties it, so one test's messages do not reach the next.
std::vector<std::string> boxes;
int recordBox(const char* text, const char* caption, unsigned) {
  boxes.push_back(std::string(caption) + ": " + text);
  return 1;
}

class BitmapCacheTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    boxes.clear();
    previous_ = platform::setMessageBoxHook(recordBox);
  }
  void TearDown() override {
    platform::setMessageBoxHook(previous_);
    EditorTest::TearDown();
  }
  platform::MessageBoxHook previous_ = nullptr;
};

TEST_F(BitmapCacheTest, FrameCountComesFromTheNameAndGeometryFromTheBitmap) {
  struct Case {
    const char* name;
    int count, width, height;
  } cases[] = {
      {"knob-060.bmp", 60, 50, 40},
      {"count-1a2.bmp", 1, 10, 4},   // reading stops at the letter
      {"third-003.bmp", 3, 33, 4},   // 100 / 3 drops the remainder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 is no valid result, so an output the call leaves alone fails the comparisons below.
    int32_t count = -1, width = -1, height = -1;
    KgBitmapEx* strip = getBitmapCache()->getFilmStrip(c.name, count, width, height);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(strip->frameCount(), c.count);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BitmapCacheTest, UnreadableNamesGiveOneMessageAndNoBitmap) {
  // None of these gives a count above zero: letters where the digits belong, no dash, a thousand
  // characters without one, a count of zero, a second dash before the digits. Unlike
  // "count-1a2.bmp" above, "count-abc.bmp" has no leading digit to stop after.
  const std::string names[] = {"count-abc.bmp", "a.bmp", std::string(1000, 'x'), "knob-000.bmp", "knob--01.bmp"};
  for (const std::string& name : names) {
    boxes.clear();
    int32_t count = 7, width = 7, height = 7;
    EXPECT_EQ(getBitmapCache()->getFilmStrip(name, count, width, height), nullptr) << name.substr(0, 20);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Missing Image: " + name});
    EXPECT_EQ(width, 7);
  }
  EXPECT_EQ(getBitmapCache()->size(), 0u);
}

TEST_F(BitmapCacheTest, SameNameIsServedFromTheCacheUntilItIsDestroyed) {
  int32_t count, width, height;
  KgBitmapEx* first = getBitmapCache()->getFilmStrip("knob-060.bmp", count, width, height);
  ASSERT_NE(first, nullptr);
  first->retain();  // a control holding it
  // Without archives the cached name still answers: no second load.
  KgBitmap::setContentStore(nullptr);
  DiskImageStore empty{"no-such-folder"};
  KgBitmap::setContentStore(&empty);
  EXPECT_EQ(getBitmapCache()->getFilmStrip("knob-060.bmp", count, width, height), first);
  EXPECT_EQ(getBitmapCache()->getBitmap("knob-060.bmp"), first);
  EXPECT_EQ(count, 60);

  destroyBitmapCache(true);
  EXPECT_EQ(first->refCount(), 1);  // the cache let go; the holder keeps it
  // The store on this test's stack must not stay installed, and the reload below needs the real
  // images.
  KgBitmap::setContentStore(&store_);
  KgBitmapEx* again = getBitmapCache()->getFilmStrip("knob-060.bmp", count, width, height);
  ASSERT_NE(again, nullptr);
  // first is still held here, so its address cannot be reused and a different pointer proves a new
  // load.
  EXPECT_NE(again, first);
  first->release();
}

TEST_F(BitmapCacheTest, MissingFilesAreNotEntered) {
  int32_t count = 0, width = 0, height = 0;
  EXPECT_EQ(getBitmapCache()->getFilmStrip("absent-010.bmp", count, width, height), nullptr);
  // The name is read before the file is looked for, so the count arrives although nothing loads.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(getBitmapCache()->getBitmap("absent.bmp"), nullptr);
  EXPECT_EQ(getBitmapCache()->size(), 0u);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace bitmapcachetest

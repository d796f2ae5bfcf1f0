/*
 * Loads PNG and BMP fixtures through the bitmap classes and compares size, flags and pixels with
 * known values, then draws a film strip and a colour-keyed bitmap into offscreen contexts and
 * reads those back. The content store and the TransparentBlt switch are class-wide settings, so
 * the fixture sets the store before a test and resets both afterwards.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "editor/toolkit/PngDecode.h"
#include "engine/content/DiskImage.h"

namespace bitmaptest {
using namespace kgtest;

// The archive of test bitmaps as the content store; a frame loads the blend functions.
class BitmapTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The static setting points at a member of this fixture, so TearDown has to clear it before
    // the member is gone.
    KgBitmap::setContentStore(&store_);
    frame_ = new KgFrame(ViewRect(0, 0, 10, 10), nullptr, nullptr);
  }
  void TearDown() override {
    delete frame_;
    KgBitmap::setContentStore(nullptr);
    // The keyed drawing test leaves this switch on after its second round.
    KgBitmap::setTransparentBltHidden(false);
  }
  DiskImageStore store_{"fixtures"};
  KgFrame* frame_ = nullptr;
};

struct PngCase {
  const char* name;
  int width;
  std::vector<uint32_t> argb;  // bottom-up section read back top row first
};

TEST_F(BitmapTest, PngsDecodeToPremultipliedBgra) {
  // For an opaque colour c from 1 to 255 the premultiplying gives c * 255 >> 8 = c - 1, which is
  // why 0x54 stands for a stored 0x55.
  const PngCase cases[] = {
      // alpha 128: 200 -> 100, 100 -> 50, 50 -> 25; opaque 255 -> 254; alpha 0 -> zero pixel
      {"rgba.png", 4, {0x80643219, 0xFFFEFEFE, 0x00000000, 0xFF0000FE}},
      {"palette.png", 4, {0xFFFE0000, 0xFF00FE00, 0xFF0000FE, 0xFFFEFEFE}},
      {"grey4.png", 4, {0xFF000000, 0xFF545454, 0xFFA9A9A9, 0xFFFEFEFE}},
      {"trns.png", 2, {0x00000000, 0xFFC70000}},
      {"rgb16.png", 1, {0xFFAA11FE}},
  };
  for (const PngCase& c : cases) {
    KgBitmap bitmap;
    ASSERT_TRUE(bitmap.loadPngByName(c.name)) << c.name;
    EXPECT_FALSE(bitmap.isPlain()) << c.name;
    ASSERT_EQ(bitmap.width(), c.width) << c.name;
    ASSERT_EQ(bitmap.height(), 1) << c.name;
    const Pixels p = readPixels(bitmap.image());
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(p.argb(x, 0), c.argb[x]) << c.name << " pixel " << x;
  }
}

TEST_F(BitmapTest, UndecodablePngsAndMissingEntriesAnswerFalse) {
  for (const char* name : {"truncated.png", "corrupt.png", "wide.png", "missing.png"}) {
    KgBitmap bitmap;
    EXPECT_FALSE(bitmap.loadPngByName(name)) << name;
    EXPECT_EQ(bitmap.image(), nullptr) << name;
    EXPECT_EQ(bitmap.width(), 0) << name;
  }
  KgBitmapEx missing;
  EXPECT_FALSE(missing.loadByName("missing.bmp"));
  EXPECT_STRNE(kgPngVersion(), "1.2.8");
}

TEST_F(BitmapTest, BmpsReadFromMemoryBothRowOrders) {
  struct BmpCase {
    const char* name;
    int width, height;
    uint32_t topLeft, bottomRight;
  } const cases[] = {
      {"pal8.bmp", 3, 2, 0xFF0000, 0xFF0000},
      {"rgb24.bmp", 3, 2, 0xFF0000, 0x1E140A},
      {"rgb32.bmp", 2, 2, 0xFF0000, 0x030201},
  };
  for (const BmpCase& c : cases) {
    KgBitmapEx bitmap;
    ASSERT_TRUE(bitmap.loadByName(c.name)) << c.name;
    EXPECT_TRUE(bitmap.isPlain()) << c.name;
    EXPECT_EQ(bitmap.width(), c.width) << c.name;
    EXPECT_EQ(bitmap.height(), c.height) << c.name;
    const Pixels p = readPixels(bitmap.image());
    // Opposite corners help to catch a flipped row order, which would bring the bottom row to y =
    // 0.
    EXPECT_EQ(p.at(0, 0), c.topLeft) << c.name;
    EXPECT_EQ(p.at(c.width - 1, c.height - 1), c.bottomRight) << c.name;
  }
  KgBitmapEx cut;
  EXPECT_FALSE(cut.loadByName("short.bmp"));
  EXPECT_EQ(cut.image(), nullptr);
}

TEST_F(BitmapTest, NamesWithPngAnywhereAreDecodedAsPng) {
  KgBitmapEx bitmap;
  // The .png in the middle decides, not the ending: a BMP load would leave isPlain() true.
  ASSERT_TRUE(bitmap.loadNamed("name.png.bmp", false));
  EXPECT_FALSE(bitmap.isPlain());
  EXPECT_EQ(bitmap.width(), 4);
  KgBitmapEx fromDisk;
  ASSERT_TRUE(fromDisk.loadNamed(fixturePath("rgb24.bmp").c_str(), true));
  EXPECT_TRUE(fromDisk.isLoadedFromFile());
  EXPECT_EQ(fromDisk.transparentColor(), kgcolor::black);
}

TEST_F(BitmapTest, OffsetSelectsTheFilmStripFrame) {
  KgBitmap strip;
  ASSERT_TRUE(strip.loadPngByName("strip.png"));
  auto* context = new KgOffscreenContext(nullptr, 60, 20, kgcolor::black);
  context->setOffset(ViewPoint(5, 5));
  // The context offset moves the target to x 5 to 54 and y 5 to 14, and the source starts at x 50,
  // one frame in. So (54, 14) is the last pixel drawn and (55, 5) is still black.
  strip.drawBitmap(context, ViewRect(0, 0, 50, 10), ViewPoint(50, 0));
  const Pixels p = readPixels(context);
  // Frame 1 of the strip is (90, 170, 70), premultiplied by 255.
  EXPECT_EQ(p.at(5, 5), 0x59A945u);
  EXPECT_EQ(p.at(54, 14), 0x59A945u);
  EXPECT_EQ(p.at(55, 5), 0u);
  context->release();
}

TEST_F(BitmapTest, TransparentDrawingLeavesTheKeyColourOutWithAndWithoutTransparentBlt) {
  KgBitmapEx keyed;
  ASSERT_TRUE(keyed.loadByName("keyed.bmp"));
  keyed.setTransparentColor(kgcolor::black);
  Pixels results[2];
  for (int hidden = 0; hidden < 2; ++hidden) {
    KgBitmap::setTransparentBltHidden(hidden != 0);
    auto* context = new KgOffscreenContext(nullptr, 4, 2, ViewColor{0, 100, 0, 255});
    keyed.drawTransparent(context, ViewRect(0, 0, 4, 2), ViewPoint());
    results[hidden] = readPixels(context);
    context->release();
  }
  // Round 0 draws with TransparentBlt available and round 1 with it hidden; the pixel copies
  // outlive their released contexts.
  EXPECT_EQ(results[0].data, results[1].data);
  EXPECT_EQ(results[1].at(0, 0), 0x006400u);
  EXPECT_EQ(results[1].at(1, 0), 0xFF0000u);
  // Near-black is not the key: 0x090909 is drawn, while exact black lets the green 0x006400 show
  // through.
  EXPECT_EQ(results[1].at(2, 1), 0x090909u);
  EXPECT_EQ(results[1].at(3, 1), 0x006400u);
}

}  // namespace bitmaptest

/*
 * Checks the use-counted screen palette and the plain colour table for bitmaps. In the screen
 * palette allocateColor first shares or takes an entry that already has the colour, then takes the
 * first free one, and with none left answers the nearest used entry. A change marks the palette
 * dirty, and the next getHandle writes it to the same Win32 palette. The plain table only stores
 * colours by index: it allocates nothing and has no handle.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/views/Palette.h"
#include "framework/views/Colors.h"

namespace palette_test {

// A screen palette filled the way the colour space fills it: entry i holds grey i; the static
// entries have one use.
UPalette* greyPalette() {
  auto* palette = new UPalette(256);
  for (int32_t i = 0; i < 256; ++i) {
    const bool reserved = i < UPalette::kFirstFree || i > UPalette::kLastFree;
    // The multiplication repeats i in all three channels: 3 gives 0x030303.
    palette->setColorAndUse(uint32_t(i) * 0x010101u, i, reserved ? 1 : 0);
  }
  return palette;
}

TEST(UPalette, AllocationTable) {
  UPalette* palette = greyPalette();
  // The reserved entries are the ten below index 10 and the ten above 245.
  EXPECT_EQ(palette->getUsedCount(), 20);
  struct Case {
    const char* name;
    uint32_t value;
    int32_t index;
    int32_t uses;
  };
  // The rows share one palette and depend on their order: 0xABCDEF gets entry 10 in the third row,
  // which is why the last finds it there with a second use. Grey 0x14 is 20 in decimal and takes
  // its own entry, although entry 10 is free as well.
  const Case cases[] = {
      {"a colour in a reserved entry is shared", 0x030303, 3, 2},
      {"a free entry holding the colour is taken as it is", 0x141414, 20, 1},
      {"a new colour takes the first free entry", 0xABCDEF, 10, 1},
      {"the next one the next entry", 0x00FF00, 11, 1},
      {"a colour already handed out", 0xABCDEF, 10, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette->allocateColor(c.value), c.index) << c.name;
    EXPECT_EQ(palette->getUseCount(c.index), c.uses) << c.name;
    EXPECT_EQ(palette->getColorValue(c.index), c.value) << c.name;
  }
  // Fill every free entry, then a new colour gets the nearest used entry (ties: lower index).
  for (int32_t i = 12; i <= UPalette::kLastFree; ++i)
    if (palette->getUseCount(i) == 0) palette->allocateColor(0x800000u + uint32_t(i));
  EXPECT_EQ(palette->getUsedCount(), 256);
  // Green went to entry 11 earlier and differs from this colour by one step in one channel.
  EXPECT_EQ(palette->allocateColor(0x00FE00), 11) << "nearest to green";
  EXPECT_EQ(palette->getUseCount(11), 1) << "the nearest entry's count is not raised";
  EXPECT_EQ(palette->allocateColor(0x010102), 1) << "grey 1 and grey 2 tie: the lower wins";
  // Indexes outside the 256 entries are answered with 0 instead of reading past the table.
  EXPECT_EQ(palette->getUseCount(-1), 0);
  EXPECT_EQ(palette->addUse(256), 0);
  EXPECT_EQ(palette->getColorValue(300), 0u);
  palette->release();
}

TEST(UPalette, ReleasingTheLastUseRewritesTheWin32PaletteAtTheNextHandle) {
  UPalette* palette = greyPalette();
  HPALETTE handle = palette->getHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(palette->isDirty());
  const int32_t index = palette->allocateColor(0x102030);
  EXPECT_TRUE(palette->isDirty());
  // Called for its effect: it writes the pending change and clears the dirty mark.
  palette->getHandle();
  EXPECT_FALSE(palette->isDirty());
  // The result is the number of uses left; at 0 the entry is free for another colour.
  EXPECT_EQ(palette->releaseColor(0x102030), 0);
  EXPECT_TRUE(palette->isDirty()) << "the entry became free";
  // A different colour goes into the freed entry, so reading it back from Windows shows that the
  // palette really was rewritten.
  palette->setColorAndUse(0x405060, index, 0);
  EXPECT_EQ(palette->getHandle(), handle) << "the same Win32 palette, rewritten";
  PALETTEENTRY entry = {};
  ASSERT_EQ(GetPaletteEntries(handle, UINT(index), 1, &entry), 1u);
  EXPECT_EQ(entry.peRed, 0x40);
  EXPECT_EQ(entry.peGreen, 0x50);
  EXPECT_EQ(entry.peBlue, 0x60);
  // The count stays at 0 and doesn't go negative.
  EXPECT_EQ(palette->releaseUse(index), 0) << "no use to release";
  palette->release();
}

TEST(UDibPalette, PlainColourTable) {
  UDibPalette table(4);
  EXPECT_EQ(table.setColorValue(2, 0x336699), 2);
  // The answer is the index passed in, even beyond the four entries, so it doesn't show whether a
  // colour was stored.
  EXPECT_EQ(table.setColorValue(9, 0x111111), 9);
  UColor colour(1, 2, 3);
  EXPECT_FALSE(table.getColor(-1, colour));
  EXPECT_FALSE(table.getColor(4, colour));
  // A refused index leaves the caller's colour as it was.
  EXPECT_EQ(colour.getRed(), 1) << "untouched";
  ASSERT_TRUE(table.getColor(2, colour));
  EXPECT_EQ(colour.toRGB(), 0x336699u);
  EXPECT_EQ(table.findColor(0x336699), 2);
  // -1 even for a colour the table holds: looking up is left to findColor.
  EXPECT_EQ(table.allocateColor(0x336699), -1);
  // Each of the four entries counts as used, whether or not it was set.
  EXPECT_EQ(table.getUsedCount(), 4);
  EXPECT_EQ(table.getHandle(), nullptr);
  auto* copy = static_cast<UDibPalette*>(table.clone());
  // The original changes after the copy was made, which would show in the copy if they shared one
  // table.
  table.setColorValue(2, 0);
  EXPECT_EQ(copy->getColorValue(2), 0x336699u) << "the copy has its own colours";
  copy->release();
  // A table without entries is valid, and reading from it gives 0.
  UDibPalette empty(0);
  EXPECT_EQ(empty.getColorCount(), 0);
  EXPECT_EQ(empty.getColorValue(0), 0u);
}

}  // namespace palette_test

// The GDI holders: each object made for one drawing is gone when its holder goes, a moved
// holder hands it on, a selection puts back what it replaced, a paint scope validates what it
// painted and keeps the region it found.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "framework/views/GdiHandles.h"

namespace gdi_handle_tests {

// GetObjectType returns 0 for a handle that no longer names an object, so this tells a live region
// from a deleted one.
bool isRegion(HRGN region) { return GetObjectType(region) == OBJ_REGION; }

TEST(GdiHandle, DeletesItsObjectOnDestructionAndOnReset) {
  HRGN first = CreateRectRgn(0, 0, 10, 10);
  // Both regions exist before either is deleted, so the second cannot be given the first one's
  // handle value, which would make the check after reset meaningless.
  HRGN second = CreateRectRgn(0, 0, 20, 20);
  {
    URegionHandle held(first);
    held.reset(second);
    EXPECT_FALSE(isRegion(first)) << "reset deletes the old region";
    EXPECT_TRUE(isRegion(second));
  }
  EXPECT_FALSE(isRegion(second)) << "destruction deletes the held region";
}

TEST(GdiHandle, AMoveHandsTheObjectOnAndADetachHandsItOut) {
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  URegionHandle target;
  {
    URegionHandle source(region);
    target = std::move(source);
    EXPECT_EQ(source.get(), nullptr);
  }
  // Two holders have had this region, but only target still owns it when source is destroyed;
  // deleting it there would leave target with a dead handle.
  EXPECT_TRUE(isRegion(region)) << "the moved-from holder deleted nothing";
  URegionHandle moved(std::move(target));
  EXPECT_EQ(moved.get(), region);
  HRGN out = moved.detach();
  EXPECT_EQ(moved.get(), nullptr);
  EXPECT_TRUE(isRegion(out));
  // After detach no holder deletes the region, so the test has to.
  DeleteObject(out);
}

TEST(OwnedDC, DeletesItsContext) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  { const UOwnedDC held(dc); }
  EXPECT_EQ(GetObjectType(dc), 0u) << "the context is gone with its holder";
}

TEST(Selection, PutsBackThePreviousObjectSoTheSelectedOneCanBeDeleted) {
  const UOwnedDC dc(CreateCompatibleDC(nullptr));
  ASSERT_NE(dc.get(), nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc.get(), 4, 4);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
  HGDIOBJ pen = GetCurrentObject(dc.get(), OBJ_PEN);
  {
    const USelection selected(dc.get(), bitmap);
    const USelection none(dc.get(), nullptr);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), pen) << "selecting nothing changes nothing";
  }
  // The selections end in reverse order, first the empty one and then the bitmap's. The bitmap the
  // context started with has to be back before the delete below can succeed.
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
  EXPECT_TRUE(DeleteObject(bitmap)) << "no longer selected";
}

// A popup without a border has a client area as large as the window, and it must be visible to
// have an update region at all.
HWND makeWindow() {
  return CreateWindowExA(0, "STATIC", "paint", WS_POPUP | WS_VISIBLE, 10, 10, 120, 80, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

TEST(PaintScope, KeepsTheUpdateRegionUntilItEndsAndValidatesTheWindow) {
  HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  // A new visible window may be waiting to be painted as a whole. Clearing that first leaves the
  // small rectangle below as the only dirty part.
  ValidateRect(window, nullptr);
  RECT dirty{5, 6, 25, 36};
  InvalidateRect(window, &dirty, FALSE);
  HRGN region = nullptr;
  {
    UPaintScope paint(window);
    EXPECT_NE(paint.dc(), nullptr);
    region = paint.region();
    // BeginPaint empties the window's update region, so the scope has to fetch the region before
    // it calls BeginPaint. The bounds checked below would be empty if the order were reversed.
    ASSERT_TRUE(isRegion(region));
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 25);
    EXPECT_EQ(box.bottom, 36);
    EXPECT_EQ(paint.updateRect().left, 5);
    EXPECT_EQ(paint.updateRect().bottom, 36);
  }
  EXPECT_FALSE(isRegion(region)) << "the region goes with the scope";
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "EndPaint ran: nothing left to paint";
  DestroyWindow(window);
}

TEST(WindowDcAndPalette, PutBackThePaletteAndGiveBackTheContext) {
  HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  // LOGPALETTE has room for one entry; the extra member behind it supplies the second one that
  // palNumEntries = 2 promises to CreatePalette.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[1];
  } entries{};
  entries.head.palVersion = 0x300;
  entries.head.palNumEntries = 2;
  HPALETTE palette = CreatePalette(&entries.head);
  ASSERT_NE(palette, nullptr);
  {
    UWindowDC dc(window);
    ASSERT_NE(dc.get(), nullptr);
    HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_PAL);
    {
      UPaletteSelection selection(dc.get(), palette, true);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PAL), palette);
    }
    // The palette must be out of the context before DeleteObject below, and the context is given
    // back before its window is destroyed.
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PAL), before);
  }
  DeleteObject(palette);
  DestroyWindow(window);
}

}  // namespace gdi_handle_tests

// The toolkit's GDI holders: a memory context is deleted, a window's context given back and a
// selection undone when the holder goes; a handle handed out is no longer the holder's.
#include "editor/toolkit/KgGdi.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace gditest {

// The handle is copied out so it can be looked at after the holder has gone; GetObjectType answers
// 0 for a handle that no longer exists.
TEST(KgGdi, AMemoryContextIsDeletedWithItsHolder) {
  HDC dc = nullptr;
  {
    const KgMemoryDC held(nullptr);
    dc = held.get();
    ASSERT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  }
  EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(KgGdi, AWindowsContextIsGivenBackOnce) {
  HWND window = CreateWindowExA(0, "STATIC", "gdi", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  HDC dc = nullptr;
  {
    const KgWindowDC held(window);
    dc = held.get();
    ASSERT_NE(dc, nullptr);
  }
  // ReleaseDC answers 0 when it had nothing to release, which is how the test sees that the holder
  // had already done it.
  EXPECT_EQ(ReleaseDC(window, dc), 0) << "the holder gave it back already";
  DestroyWindow(window);
}

TEST(KgGdi, ASelectionPutsBackWhatItReplaced) {
  const KgMemoryDC dc(nullptr);
  const KgGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
  ASSERT_NE(bitmap.get(), nullptr);
  HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    // The inner scope ends the selection before the bitmap's holder goes, since GDI will not
    // delete a bitmap properly while it is selected in a context.
    const KgSelection selected(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
}

TEST(KgGdi, AnObjectIsDeletedUnlessHandedOut) {
  HBRUSH kept = nullptr, dropped = nullptr;
  {
    KgGdiObject<HBRUSH> first(CreateSolidBrush(RGB(1, 2, 3)));
    const KgGdiObject<HBRUSH> second(CreateSolidBrush(RGB(4, 5, 6)));
    dropped = second.get();
    // After detach the holder is empty and the test owns the brush, so it must delete it itself at
    // the end. The second brush, only looked at with get, dies with its holder.
    kept = first.detach();
    EXPECT_EQ(first.get(), nullptr);
  }
  EXPECT_EQ(GetObjectType(dropped), 0u);
  EXPECT_EQ(GetObjectType(kept), DWORD(OBJ_BRUSH));
  DeleteObject(kept);
}

}  // namespace gditest

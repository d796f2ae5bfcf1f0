// Native window binding, layered opacity, colour keys and the opacity menu.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/views/Colors.h"
#include "framework/views/Window.h"

namespace window_tests {

struct Layered {
  bool layered;
  BYTE alpha;
  COLORREF key;
  DWORD flags;
};

class NativeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    native_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_SYSMENU | WS_VISIBLE, 0, 0, 100,
                              100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(native_, nullptr);
    window_ = new UWindow(URect(0, 0, 100, 100), "window");
    window_->bindNativeWindow(native_);
  }
  void TearDown() override {
    window_->release();
    DestroyWindow(native_);
  }
  Layered read() const {
    Layered l{(GetWindowLongPtrA(native_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, 0, 0, 0};
    if (l.layered) GetLayeredWindowAttributes(native_, &l.key, &l.alpha, &l.flags);
    return l;
  }
  HWND native_ = nullptr;
  UWindow* window_ = nullptr;
};

TEST_F(NativeWindow, OpacityIsClampedAndSetsTheLayeredAlpha) {
  ASSERT_TRUE(UWindow::layeredWindowsAvailable());
  struct Case {
    float in;
    float stored;
    bool layered;
    int alpha;
  };
  const Case cases[] = {
      {0.5f, 0.5f, true, 127}, {1.0f, 1.0f, false, 0},       {0.1f, 0.1f, true, 25},
      {2.0f, 1.0f, false, 0},  {0.0f, 0.0f, true, 0},        {-3.0f, 0.0f, true, 0},
      {NAN, 1.0f, false, 0},   {INFINITY, 1.0f, false, 0},   {0.999f, 0.999f, true, 254},
  };
  for (const Case& c : cases) {
    window_->setOpacity(0.5f);  // start layered, so removal is seen too
    window_->setOpacity(c.in);
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(window_->getOpacity(), c.stored);
    const Layered l = read();
    EXPECT_EQ(l.layered, c.layered);
    if (c.layered) {
      EXPECT_EQ(l.alpha, c.alpha);
      EXPECT_EQ(l.flags & LWA_ALPHA, DWORD(LWA_ALPHA));
    }
  }
}

TEST_F(NativeWindow, ColourKeyOnlyOnAWindowNotYetLayered) {
  // White on a plain window leaves it alone.
  window_->setTransparentColor(UColor(0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_FALSE(read().layered);
  window_->setTransparentColor(UColor(0xFFFF, 0, 0));
  Layered l = read();
  ASSERT_TRUE(l.layered);
  EXPECT_EQ(l.flags & LWA_COLORKEY, DWORD(LWA_COLORKEY));
  EXPECT_EQ(l.key, RGB(255, 0, 0));
  // Already layered: another colour changes nothing.
  window_->setTransparentColor(UColor(0, 0xFFFF, 0));
  EXPECT_EQ(read().key, RGB(255, 0, 0));
  // White removes the key.
  window_->setTransparentColor(UColor(0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_FALSE(read().layered);
}

TEST_F(NativeWindow, OpacityMenuAndItsCommands) {
  window_->addOpacityMenu();
  HMENU system = GetSystemMenu(native_, FALSE);
  ASSERT_NE(system, nullptr);
  const int count = GetMenuItemCount(system);
  ASSERT_GE(count, 2);
  char title[32] = {};
  GetMenuStringA(system, UINT(count - 1), title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "Opacity");
  HMENU popup = GetSubMenu(system, count - 1);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 10);
  for (int i = 0; i < 10; ++i) {
    char text[16] = {};
    GetMenuStringA(popup, UINT(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), std::to_string(100 - 10 * i) + " %");
    EXPECT_EQ(GetMenuItemID(popup, i), UINT(100 + i));
  }
  struct Case {
    int id;
    bool taken;
    float opacity;
  };
  const Case cases[] = {{105, true, 0.5f}, {100, true, 1.0f}, {109, true, 0.1f},
                        {99, false, 0.1f}, {110, false, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(window_->doOpacityCommand(c.id), c.taken);
    EXPECT_FLOAT_EQ(window_->getOpacity(), c.opacity);
  }
  EXPECT_EQ(read().alpha, 25);
}

TEST_F(NativeWindow, OnlyFrameworkWindowsAreTakenFromTheirUserData) {
  EXPECT_EQ(UWindow::fromNative(native_), window_);
  EXPECT_EQ(UWindow::fromNative(nullptr), nullptr);
  // A foreign child whose user data happens to hold a window pointer is never cast.
  HWND foreign = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, native_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window_));
  EXPECT_EQ(UWindow::fromNative(foreign), nullptr);
  // The mark must agree with the user data a component may have overwritten.
  SetWindowLongPtrA(native_, GWLP_USERDATA, 12345);
  EXPECT_EQ(UWindow::fromNative(native_), nullptr);
  // Rebinding to another native window takes the mark off the old one.
  window_->bindNativeWindow(foreign);
  EXPECT_EQ(UWindow::fromNative(foreign), window_);
  SetWindowLongPtrA(native_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window_));
  EXPECT_EQ(UWindow::fromNative(native_), nullptr);
  window_->bindNativeWindow(native_);
  DestroyWindow(foreign);
}

}  // namespace window_tests

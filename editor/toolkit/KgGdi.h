// KgGdiObject: a GDI object made for one drawing, deleted by its holder. KgSelection: an object
// selected into a context until the holder goes. KgPaintScope: one WM_PAINT, BeginPaint to
// EndPaint, begun only when the window has something to paint.
#pragma once

#include <windows.h>

template <typename Handle>
class KgGdiObject {
 public:
  explicit KgGdiObject(Handle handle) : handle_(handle) {}  // takes over the handle
  KgGdiObject(const KgGdiObject&) = delete;
  KgGdiObject& operator=(const KgGdiObject&) = delete;
  ~KgGdiObject() {
    if (handle_) DeleteObject(handle_);
  }
  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

class KgSelection {
 public:
  KgSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  KgSelection(const KgSelection&) = delete;
  KgSelection& operator=(const KgSelection&) = delete;
  ~KgSelection() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

class KgPaintScope {
 public:
  // An empty update region begins no painting (and validates nothing).
  explicit KgPaintScope(HWND window) : window_(window), region_(CreateRectRgn(0, 0, 0, 0)) {
    painting_ = GetUpdateRgn(window_, region_.get(), FALSE) != NULLREGION;
    if (painting_) dc_ = BeginPaint(window_, &paint_);
  }
  KgPaintScope(const KgPaintScope&) = delete;
  KgPaintScope& operator=(const KgPaintScope&) = delete;
  ~KgPaintScope() {
    if (painting_) EndPaint(window_, &paint_);
  }

  bool isPainting() const { return painting_; }
  HDC dc() const { return dc_; }
  const RECT& updateRect() const { return paint_.rcPaint; }

 private:
  HWND window_;
  KgGdiObject<HRGN> region_;  // the update region as it was, deleted after EndPaint
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
  bool painting_ = false;
};

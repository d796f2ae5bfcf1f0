// UGdiHandle: a GDI object (region, brush, pen, font, bitmap) made for one drawing, deleted by
// its holder. UWindowDC: a window's device context from GetDC or GetWindowDC, given back on
// destruction. UOwnedDC: a context of our own (CreateCompatibleDC, CreateDC), deleted on
// destruction. USelection: an object selected into a context, the previous one put back on
// destruction. UPaletteSelection: a palette selected into a context until destruction.
// UPaintScope: one WM_PAINT, BeginPaint to EndPaint, with the update region read before it.
#pragma once

#include <windows.h>

template <typename Handle>
class UGdiHandle {
 public:
  UGdiHandle() = default;
  explicit UGdiHandle(Handle handle) : handle_(handle) {}  // takes over the handle
  UGdiHandle(const UGdiHandle&) = delete;
  UGdiHandle& operator=(const UGdiHandle&) = delete;
  UGdiHandle(UGdiHandle&& other) noexcept : handle_(other.detach()) {}
  UGdiHandle& operator=(UGdiHandle&& other) noexcept {
    reset(other.detach());
    return *this;
  }
  ~UGdiHandle() { reset(); }

  Handle get() const { return handle_; }
  // Hands the handle to the caller, who deletes it.
  Handle detach() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  // Deletes the held handle and takes over the new one.
  void reset(Handle handle = nullptr) {
    if (handle_ && handle_ != handle) DeleteObject(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

using URegionHandle = UGdiHandle<HRGN>;

class UWindowDC {
 public:
  enum Area { kClient, kWholeWindow };
  explicit UWindowDC(HWND window, Area area = kClient)
      : window_(window), dc_(area == kClient ? GetDC(window) : GetWindowDC(window)) {}
  UWindowDC(const UWindowDC&) = delete;
  UWindowDC& operator=(const UWindowDC&) = delete;
  ~UWindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  // Null when the window gave none.
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

class UOwnedDC {
 public:
  explicit UOwnedDC(HDC dc) : dc_(dc) {}  // takes over the context
  UOwnedDC(const UOwnedDC&) = delete;
  UOwnedDC& operator=(const UOwnedDC&) = delete;
  ~UOwnedDC() {
    if (dc_) DeleteDC(dc_);
  }
  // Null when none was made.
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Declared after the object it selects, so that the object is put out before it is deleted.
class USelection {
 public:
  USelection(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  USelection(const USelection&) = delete;
  USelection& operator=(const USelection&) = delete;
  ~USelection() {
    if (previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

class UPaletteSelection {
 public:
  UPaletteSelection(HDC dc, HPALETTE palette, bool background)
      : dc_(dc), background_(background ? TRUE : FALSE),
        previous_(SelectPalette(dc, palette, background_)) {}
  UPaletteSelection(const UPaletteSelection&) = delete;
  UPaletteSelection& operator=(const UPaletteSelection&) = delete;
  // Puts the previous palette back; realized again when asked for.
  ~UPaletteSelection() {
    if (!previous_) return;
    SelectPalette(dc_, previous_, background_);
    if (realizeOnRestore_) RealizePalette(dc_);
  }
  void realizeOnRestore() { realizeOnRestore_ = true; }

 private:
  HDC dc_;
  BOOL background_;
  HPALETTE previous_;
  bool realizeOnRestore_ = false;
};

class UPaintScope {
 public:
  // The update region is read first: BeginPaint validates it.
  explicit UPaintScope(HWND window) : window_(window), region_(CreateRectRgn(0, 0, 1, 1)) {
    if (region_.get() && GetUpdateRgn(window_, region_.get(), FALSE) == ERROR) region_.reset();
    dc_ = BeginPaint(window_, &paint_);
  }
  UPaintScope(const UPaintScope&) = delete;
  UPaintScope& operator=(const UPaintScope&) = delete;
  ~UPaintScope() { EndPaint(window_, &paint_); }

  HDC dc() const { return dc_; }
  const RECT& updateRect() const { return paint_.rcPaint; }
  // The update region as it was before painting began (lent), or null.
  HRGN region() const { return region_.get(); }

 private:
  HWND window_;
  URegionHandle region_;  // deleted after EndPaint (members go after the body)
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
};

// KgGdiObject: a GDI object made for one drawing, deleted by its holder. KgMemoryDC: a memory
// context like another, deleted by its holder. KgWindowDC: a window's context, given back by its
// holder. KgSelection: an object selected into a context until the holder goes. KgPaintScope: one
// WM_PAINT, BeginPaint to EndPaint, begun only when the window has something to paint.
#pragma once

#include <windows.h>

#include <vector>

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
  // Hands the handle to the caller, who deletes it.
  Handle detach() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  Handle handle_;
};

class KgMemoryDC {
 public:
  explicit KgMemoryDC(HDC like) : dc_(CreateCompatibleDC(like)) {}
  KgMemoryDC(const KgMemoryDC&) = delete;
  KgMemoryDC& operator=(const KgMemoryDC&) = delete;
  ~KgMemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  // Null when none was made.
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class KgWindowDC {
 public:
  explicit KgWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}  // null: the screen
  KgWindowDC(const KgWindowDC&) = delete;
  KgWindowDC& operator=(const KgWindowDC&) = delete;
  ~KgWindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Declared after the object it selects, so that the object is put out before it is deleted.
class KgSelection {
 public:
  KgSelection(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  KgSelection(const KgSelection&) = delete;
  KgSelection& operator=(const KgSelection&) = delete;
  ~KgSelection() {
    if (previous_) SelectObject(dc_, previous_);
  }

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
  // The rectangles of the update region (its bounding rectangle when it has more than
  // `most`), so that the few small areas invalidated apart are drawn apart, not the span
  // between them.
  std::vector<RECT> updateRects(size_t most) const {
    std::vector<RECT> rects;
    const DWORD size = painting_ ? GetRegionData(region_.get(), 0, nullptr) : 0;
    if (size >= sizeof(RGNDATAHEADER)) {
      std::vector<unsigned char> bytes(size);
      auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
      if (GetRegionData(region_.get(), size, data) == size && data->rdh.nCount <= most) {
        const RECT* first = reinterpret_cast<const RECT*>(data->Buffer);
        rects.assign(first, first + data->rdh.nCount);
      }
    }
    if (rects.empty()) rects.push_back(paint_.rcPaint);
    return rects;
  }

 private:
  HWND window_;
  KgGdiObject<HRGN> region_;  // the update region as it was, deleted after EndPaint
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
  bool painting_ = false;
};

#include "framework/views/Bitmap.h"

#include "framework/base/MetaClass.h"
#include "framework/views/DrawDevice.h"

CM_REGISTER_CLASS(UBitmap, CmObject, 0);

UBitmap::UBitmap(HBITMAP handle) : handle_(handle) {
  BITMAP info;
  if (handle && GetObjectA(handle, sizeof info, &info) == sizeof info) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

UBitmap::~UBitmap() {
  if (handle_) DeleteObject(handle_);
}

UBitmap* UBitmap::createDibSection(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) return nullptr;
  auto* bitmap = new UBitmap(handle);
  bitmap->bits_ = static_cast<uint32_t*>(bits);
  return bitmap;
}

namespace {

// A memory context holding the bitmap for one transfer.
class SourceContext {
 public:
  SourceContext(HDC target, HBITMAP bitmap) : dc_(CreateCompatibleDC(target)) {
    if (dc_) old_ = SelectObject(dc_, bitmap);
  }
  ~SourceContext() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  SourceContext(const SourceContext&) = delete;
  SourceContext& operator=(const SourceContext&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

bool UBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int /*mode*/) {
  HDC target = device.getDC();
  if (!target || !handle_) return false;
  SourceContext source(target, handle_);
  if (!source.get()) return false;
  if (src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight())
    return BitBlt(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source.get(),
                  src.left, src.top, SRCCOPY) != 0;
  SetStretchBltMode(target, COLORONCOLOR);
  return StretchBlt(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source.get(),
                    src.left, src.top, src.getWidth(), src.getHeight(), SRCCOPY) != 0;
}

bool UBitmap::drawAlpha(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                        int alpha) {
  HDC target = device.getDC();
  if (!target || !handle_) return false;
  SourceContext source(target, handle_);
  if (!source.get()) return false;
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, BYTE(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), 0};
  return GdiAlphaBlend(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source.get(),
                       src.left, src.top, src.getWidth(), src.getHeight(), blend) != 0;
}

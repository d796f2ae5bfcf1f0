/*
 * Builds window outlines from regions and bitmap masks and gives them to the system. makeRunRegion
 * scans a bitmap into a region, URegion owns such a handle, and UWindowShape places regions as
 * views in a container so that attachment can position them. On applying, makeOutline sizes the
 * container to the window and cuts the transparent part of each area out of a full rectangle.
 * installWindowShapeMakers connects this to the skin, whose masks arrive through ShapeMaker and
 * whose finished shapes reach a window through shapeWindow. Raw handles returned by the make
 * functions belong to the caller.
 */
#include "framework/lists/WindowShape.h"

#include <windows.h>

#include <vector>

#include "framework/skin/TemplateShape.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/ShapeElements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

namespace window_shape {

// An area: the region in its box, the box as the view's frame.
class URegionView : public UView {
  CM_CLASS_NAME(URegionView, UView)
 public:
  // The view shares the region by reference count; the destructor gives this reference back, and
  // copying is deleted because a copy would release it twice.
  URegionView(URegion* region, const URect& box) : UView(box, nullptr), region_(region), box_(box) {
    region_->addRef();
  }
  URegionView(const URegionView&) = delete;
  URegionView& operator=(const URegionView&) = delete;
  ~URegionView() override { region_->release(); }
  // The box's pixels outside the region, placed where the view now is.
  HRGN makeTransparentPart() const {
    HRGN part = CreateRectRgn(box_.left, box_.top, box_.right, box_.bottom);
    if (!part) return nullptr;
    // The region's own handle is borrowed here and must not be deleted. Without one, the whole box
    // counts as transparent.
    if (HRGN own = region_->getHandle(false)) CombineRgn(part, part, own, RGN_DIFF);
    const URect& frame = getFrameRect();
    // The region's coordinates never change, only the view's frame does: a box at left 0 whose
    // frame now starts at 80 shifts the part by 80.
    OffsetRgn(part, frame.left - box_.left, frame.top - box_.top);
    return part;
  }

 private:
  URegion* region_;
  URect box_;  // where the region lies in its own coordinates
};

constexpr int kRectsPerBlock = 2000;

// Rows of 32-bit pixels of the bitmap, top row first; false when they cannot be read.
bool readPixels(UBitmap* bitmap, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  if (!bitmap) return false;
  HBITMAP handle = bitmap->getHandle();
  width = bitmap->getWidth();
  height = bitmap->getHeight();
  // The size bounds are tested before the buffer is allocated from them.
  if (!handle || width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  pixels.assign(size_t(width) * size_t(height), 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down, so that row 0 of the buffer is y = 0 of the
  // region.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const UWindowDC screen(nullptr);
  const UOwnedDC memory(CreateCompatibleDC(screen.get()));
  const int rows = memory.get() ? GetDIBits(memory.get(), handle, 0, UINT(height), pixels.data(),
                                            &info, DIB_RGB_COLORS)
                                : 0;
  return rows == height;
}

// The union of runs of pixels that equal (or differ from) the colour, one rectangle a run.
HRGN makeRunRegion(UBitmap* bitmap, const UColor& colour, bool equal) {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!readPixels(bitmap, pixels, width, height)) return nullptr;
  const COLORREF ref = colour.toColorRef();
  // COLORREF keeps red in the low byte, while the pixels keep blue there. Red 255, green 128, blue
  // 0 is 0x0080FF as a COLORREF and 0xFF8000 as the key.
  const uint32_t key = (uint32_t(GetRValue(ref)) << 16) | (uint32_t(GetGValue(ref)) << 8) | GetBValue(ref);
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  if (!result) return nullptr;
  std::vector<char> block(sizeof(RGNDATAHEADER) + sizeof(RECT) * kRectsPerBlock);
  auto* data = reinterpret_cast<RGNDATA*>(block.data());
  auto* rects = reinterpret_cast<RECT*>(data->Buffer);
  DWORD count = 0;
  // Merges the collected rectangles into the result in one call, which avoids a region operation
  // for each run, then empties the block for reuse.
  auto flush = [&]() {
    if (count == 0) return;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = 0;
    SetRect(&data->rdh.rcBound, 0, 0, width, height);
    const URegionHandle part(
        ExtCreateRegion(nullptr, DWORD(sizeof(RGNDATAHEADER) + sizeof(RECT) * count), data));
    if (part.get()) CombineRgn(result, result, part.get(), RGN_OR);
    count = 0;
  };
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels.data() + size_t(y) * size_t(width);
    // The first inner loop skips unwanted pixels, the second measures the run. Looking for pixels
    // that differ from K, the row K K A B K gives start 2 and x 4, hence the rectangle from 2 to
    // 4, right edge excluded. If the row ends while skipping, x equals start and nothing is added.
    int32_t x = 0;
    while (x < width) {
      while (x < width && ((row[x] & 0xFFFFFF) == key) != equal) ++x;
      const int32_t start = x;
      while (x < width && ((row[x] & 0xFFFFFF) == key) == equal) ++x;
      if (x > start) {
        SetRect(&rects[count], start, y, x, y + 1);
        // Flushing as soon as the block is full keeps rects[count] inside the buffer for the next
        // run.
        if (++count == kRectsPerBlock) flush();
      }
    }
  }
  // The last block is usually only partly filled and would be lost without this.
  flush();
  return result;
}

// The skin's maker: regions are window shapes, masks their areas.
class ShapeMaker final : public UIShapeMaker {
 public:
  CmObject* makeRegion() override { return new UWindowShape; }
  void addMask(CmObject* region, UBitmap* bitmap, const UColor& mask, int16_t attach,
               const UPoint& offset) override {
    auto* shape = dynamic_cast<UWindowShape*>(region);
    if (!shape || !bitmap) return;
    auto* opaque = new URegion(bitmap, mask);
    const URect box(0, 0, bitmap->getWidth(), bitmap->getHeight());
    // The step through uint16_t stops a negative attach from spreading its sign into the upper 16
    // bits. The full bitmap box is passed because the opaque region's bounds may be smaller, and
    // the margin around them must be cut away too.
    shape->addArea(opaque, uint32_t(uint16_t(attach)), offset, &box);
    // The area's view holds its own reference, so the creation reference can go.
    opaque->release();
  }
};

// The template's shape becomes the window's region (kept by the window); the base view gets no
// handle of its own to apply.
void* shapeWindow(UIDescription* description, const char* shapeName, UWindow* window) {
  if (!description || !window) return nullptr;
  auto* shape = dynamic_cast<UWindowRegion*>(description->getShape(shapeName));
  if (shape) window->setWindowRegion(shape);
  return nullptr;
}

}  // namespace window_shape

// ---- URegion ----

URegion::URegion(const URect& rect) : handle_(CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom)) {}

URegion::URegion(UBitmap* bitmap, const UColor& transparent)
    : handle_(makeOpaqueRegion(bitmap, transparent)) {}

URegion::~URegion() {
  if (handle_) DeleteObject(handle_);
}

UNativeRegion URegion::getHandle(bool copy) const {
  // Without copy the handle stays the property of this object; with copy the caller must delete
  // the result. A null handle comes back as null either way.
  if (!copy || !handle_) return handle_;
  URegionHandle made(CreateRectRgn(0, 0, 0, 0));
  if (made.get() && CombineRgn(made.get(), handle_, nullptr, RGN_COPY) == ERROR) return nullptr;
  return made.detach();
}

void URegion::combine(const URegion& other, int mode) {
  static const int kModes[] = {RGN_OR, RGN_AND, RGN_XOR, RGN_DIFF};
  // The mode indexes the table: 0 unites, 1 intersects, 2 keeps what lies in exactly one, 3
  // subtracts the other. Other modes, or a missing handle on either side, change nothing.
  if (mode < 0 || mode > 3 || !handle_ || !other.handle_) return;
  CombineRgn(handle_, handle_, other.handle_, kModes[mode]);
}

void URegion::offset(int32_t dx, int32_t dy) {
  if (handle_) OffsetRgn(handle_, dx, dy);
}

bool URegion::contains(const UPoint& point) const {
  return handle_ && PtInRegion(handle_, point.x, point.y);
}

URect URegion::getBounds() const {
  RECT box{};
  if (!handle_ || GetRgnBox(handle_, &box) == ERROR) return URect();
  return URect(box.left, box.top, box.right, box.bottom);
}

void URegion::applyToWindow(UWindow* window) {
  HWND native = window ? window->getNativeWindow() : nullptr;
  if (!native) return;
  // A copy is handed over because the system owns a region after SetWindowRgn succeeds; this
  // object keeps its own handle and can be applied again.
  URegionHandle copy(getHandle(true));
  // The window keeps the region it takes.
  if (SetWindowRgn(native, copy.get(), TRUE)) copy.detach();
}

// ---- UWindowShape ----

UWindowShape::UWindowShape() : container_(new UView(URect(0, 0, 100, 100), nullptr)) {}

UWindowShape::~UWindowShape() { container_->release(); }

void UWindowShape::addArea(URegion* region, uint32_t attachment, const UPoint& position,
                           const URect* box) {
  if (!region) return;
  const URect placedBox = box ? *box : region->getBounds();
  auto* area = new window_shape::URegionView(region, placedBox);
  URect frame(placedBox);
  const URect& all = container_->getFrameRect();
  // The container's present size is the reference: at 100 wide, a box from 0 to 20 attached right
  // moves by 80 to end at 100. The position is added afterwards, so it counts from that edge.
  if (attachment & UView::kAttachRight) frame.offset(all.getWidth() - frame.right, 0);
  if (attachment & UView::kAttachBottom) frame.offset(0, all.getHeight() - frame.bottom);
  frame.offset(position.x, position.y);
  area->setFrameRect(frame, false);
  area->setAttachment(attachment & UView::kAttachMask);
  container_->addSubView(area);
}

URect UWindowShape::getAreaFrame(int index) const {
  UView* area = container_->getSubView(index);
  return area ? area->getFrameRect() : URect();
}

UNativeRegion UWindowShape::makeOutline(int32_t width, int32_t height) {
  // Comes before the loop, since makeTransparentPart reads the frames the areas have after this
  // resize.
  container_->setFrameRect(URect(0, 0, width, height), false);
  HRGN outline = CreateRectRgn(0, 0, width, height);
  if (!outline) return nullptr;
  for (int i = 0; i < container_->getSubViewCount(); ++i) {
    // The cast relies on addArea, which puts nothing but URegionView objects into the container.
    auto* area = static_cast<window_shape::URegionView*>(container_->getSubView(i));
    const URegionHandle part(area->makeTransparentPart());
    // Only what areas declare transparent is removed, so pixels that no area covers stay part of
    // the window.
    if (part.get()) CombineRgn(outline, outline, part.get(), RGN_DIFF);
  }
  return outline;
}

void UWindowShape::applyToWindow(UWindow* window) {
  HWND native = window ? window->getNativeWindow() : nullptr;
  if (!native) return;
  RECT client{};
  // The outer rectangle is used for its size alone, as a window region is measured from the
  // window's own top left corner.
  GetWindowRect(native, &client);
  URegionHandle outline(makeOutline(client.right - client.left, client.bottom - client.top));
  // Ownership passes to the system on success; otherwise the wrapper still holds the handle and
  // frees it.
  if (outline.get() && SetWindowRgn(native, outline.get(), TRUE)) outline.detach();
}

UNativeRegion makeOpaqueRegion(UBitmap* bitmap, const UColor& colour) {
  // Opaque means different from the given colour, hence false; makeColorRegion selects the
  // matching pixels instead.
  return window_shape::makeRunRegion(bitmap, colour, false);
}

UNativeRegion makeColorRegion(UBitmap* bitmap, const UColor& colour) {
  return window_shape::makeRunRegion(bitmap, colour, true);
}

void installWindowShapeMakers() {
  // Static because the maker is installed by address and has to outlive this call.
  static window_shape::ShapeMaker maker;
  UIShapeMaker::install(&maker);
  setWindowShapeMaker(&window_shape::shapeWindow);
}

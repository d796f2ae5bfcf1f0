/*
 * Provides drawing devices over Windows device contexts: those of a window or the display, and
 * memory contexts that hold either a shared bitmap or a given one. For double buffering the shared
 * bitmap must exist first; a window offscreen is then built for an area, attachSharedBitmap gives
 * it a context, and copyTo brings the painted area to the target. The bitmap, its size, the
 * reference window and the number of live window offscreens are globals of this file.
 */
#include "framework/views/Offscreen.h"

#include <algorithm>

#include "framework/views/Bitmap.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Window.h"

namespace {

HWND gReferenceWindow = nullptr;
HBITMAP gSharedBitmap = nullptr;
int32_t gSharedWidth = 0;
int32_t gSharedHeight = 0;
// Counts only offscreens built from a view and a rectangle; clones and bitmap offscreens leave it
// alone.
int32_t gLiveOffscreens = 0;

HDC createCompatibleContext() {
  const UWindowDC reference(gReferenceWindow);
  HDC dc = CreateCompatibleDC(reference.get());
  if (dc) ++gdiCounts().created;
  return dc;
}

void deleteContext(HDC dc) {
  DeleteDC(dc);
  ++gdiCounts().deleted;
}

}  // namespace

void setDrawingReferenceWindow(HWND window) { gReferenceWindow = window; }
HWND getDrawingReferenceWindow() { return gReferenceWindow; }

bool createSharedOffscreenBitmap(int32_t width, int32_t height) {
  deleteSharedOffscreenBitmap();
  if (width <= 0 || height <= 0) return false;
  // Made from a window's context, because a new memory context holds a monochrome bitmap and would
  // yield another monochrome one.
  gSharedBitmap = CreateCompatibleBitmap(UWindowDC(gReferenceWindow).get(), width, height);
  if (!gSharedBitmap) return false;
  gSharedWidth = width;
  gSharedHeight = height;
  return true;
}

bool createSharedOffscreenBitmap() {
  // Origin plus size gives the right and bottom edges of the virtual screen: an origin of -1920
  // and a width of 3840 give 1920.
  if (GetSystemMetrics(SM_CMONITORS) > 1)
    return createSharedOffscreenBitmap(
        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN));
  return createSharedOffscreenBitmap(GetSystemMetrics(SM_CXSCREEN),
                                     GetSystemMetrics(SM_CYSCREEN));
}

void deleteSharedOffscreenBitmap() {
  if (gSharedBitmap) DeleteObject(gSharedBitmap);
  gSharedBitmap = nullptr;
  gSharedWidth = gSharedHeight = 0;
}

HBITMAP getSharedOffscreenBitmap() { return gSharedBitmap; }

// --- screens ---

UScreen::UScreen(UWindow* window, HDC dc) {
  setWindow(window);
  if (!dc && window && window->getNativeWindow()) {
    dc = GetDC(window->getNativeWindow());
    // Ownership is noted only when GetDC succeeded, so the destructor releases nothing it did not
    // obtain.
    if (dc) owned_ = Owned::window;
  }
  setDC(dc);
  if (window) window->setServingDevice(this);
}

UScreen::UScreen(UDesktop*) {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (dc) owned_ = Owned::display;
  setDC(dc);
}

UScreen::~UScreen() {
  releaseSelection();
  HDC dc = getDC();
  UView* view = getWindow();
  if (owned_ == Owned::display) {
    DeleteDC(dc);
  } else if (owned_ == Owned::window) {
    UWindow* window = view ? view->getWindow() : nullptr;
    // ReleaseDC takes the window the context came from, so that window must still be reachable
    // through the view here.
    ReleaseDC(window ? window->getNativeWindow() : nullptr, dc);
  }
  // Another device may have taken over the view since, and its entry must stay.
  if (view && view->getServingDevice() == this) view->setServingDevice(nullptr);
}

CmObject* UScreen::clone() const {
  // The copy's owned_ stays none, so only the original frees the context.
  auto* copy = new UScreen;
  copy->copyDrawingState(*this);
  return copy;
}

// --- offscreens ---

int32_t UOffscreen::getLiveCount() { return gLiveOffscreens; }

UOffscreen::UOffscreen(UView* view, const URect& rect) : area_(rect), live_(true) {
  setWindow(view);
  if (view) {
    UPoint offset;
    view->getWindowOffset(offset);
    // From view to window coordinates: with an offset of (20, 30), a left edge of 5 becomes 25.
    area_.offset(offset.x, offset.y);
  }
  ++gLiveOffscreens;
}

UOffscreen::UOffscreen(UBitmap* bitmap) : target_(bitmap) {
  if (!bitmap) return;
  bitmap->getRect(area_);
  HDC dc = createCompatibleContext();
  if (!dc) return;
  // The context's first bitmap is kept for the destructor. A bitmap can be selected into only one
  // memory context at a time.
  originalBitmap_ = SelectObject(dc, bitmap->getHandle());
  ownsContext_ = true;
  setDC(dc);
}

UOffscreen::~UOffscreen() {
  releaseSelection();
  if (live_) --gLiveOffscreens;
  if (ownsContext_) {
    // Putting the first bitmap back frees the shared or target bitmap before the context goes; a
    // selected bitmap could not be deleted.
    SelectObject(getDC(), originalBitmap_);
    deleteContext(getDC());
    setDC(nullptr);
  }
  UView* view = getWindow();
  if (view && view->getServingDevice() == this) view->setServingDevice(nullptr);
  // A clone carries the target too, so its destruction also reports a change.
  if (target_) {
    target_->setChanged(true);
    target_->changed(1);
  }
}

CmObject* UOffscreen::clone() const {
  auto* copy = new UOffscreen;
  copy->copyDrawingState(*this);
  copy->area_ = area_;
  copy->target_ = target_;
  return copy;
}

bool UOffscreen::attachSharedBitmap() {
  // The count includes this offscreen, so more than 1 means that another one lives.
  if (gLiveOffscreens > 1 || !gSharedBitmap) return false;
  // The area keeps its window position inside the bitmap, so its edges count, not its size: an
  // area from 900 to 1100 needs a width of 1100.
  if (area_.right > gSharedWidth || area_.bottom > gSharedHeight) return false;
  // A repeated call keeps the context it already has.
  if (getDC()) return true;
  HDC dc = createCompatibleContext();
  if (!dc) return false;
  originalBitmap_ = SelectObject(dc, gSharedBitmap);
  ownsContext_ = true;
  setDC(dc);
  if (UView* view = getWindow()) view->setServingDevice(this);
  return true;
}

bool UOffscreen::copyTo(UPhysicalDrawDevice* target, const URect* clip, int mode) {
  if (!target) return false;
  if (area_.isEmpty()) return true;
  HDC to = target->getDC();
  if (!to || !getDC()) return false;
  URegionHandle region;
  if (clip) {
    region.reset(CreateRectRgn(clip->left, clip->top, clip->right, clip->bottom));
    if (region.get()) {
      ++gdiCounts().created;
      SelectClipRgn(to, region.get());
      ++gdiCounts().selected;
      // The region went straight into the context, so the clip the device remembers no longer
      // holds. SelectClipRgn works on a copy, which lets the holder delete the region while the
      // clip stays in force after the return.
      target->forgetAppliedClip();
    }
  }
  const bool copied = BitBlt(to, area_.left, area_.top, area_.getWidth(), area_.getHeight(),
                             getDC(), area_.left, area_.top, mode == 2 ? 0x00990066 : SRCCOPY) != 0;
  ++gdiCounts().drawCalls;
  if (region.get()) ++gdiCounts().deleted;  // by its holder, on return
  return copied;
}

bool UOffscreen::grabFromWindow() {
  UView* view = getWindow();
  UWindow* window = view ? view->getWindow() : nullptr;
  if (!window || !window->getNativeWindow() || !getDC()) return false;
  const UWindowDC source(window->getNativeWindow());
  if (!source.get()) return false;
  return BitBlt(getDC(), area_.left, area_.top, area_.getWidth(), area_.getHeight(), source.get(),
                area_.left, area_.top, SRCCOPY) != 0;
}

int32_t UOffscreen::getMaxCoordinate() const { return std::max(area_.right, area_.bottom) + 10; }

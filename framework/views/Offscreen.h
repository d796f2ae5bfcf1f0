// UScreen: a device on a window's (or the whole display's) context. UOffscreen: a device on a
// memory context, drawing either into the one screen-sized bitmap the program shares for
// double buffering, or into a given bitmap. The shared bitmap's management functions.
#pragma once

#include <windows.h>

#include "framework/views/DrawDevice.h"

class UBitmap;
class UDesktop;
class UView;
class UWindow;

class UScreen : public UPhysicalDrawDevice {
  CM_CLASS_NAME(UScreen, UPhysicalDrawDevice)
 public:
  // With a context: draws into it, not owned. With null: the window's own context, owned.
  UScreen(UWindow* window, HDC dc);
  // The whole display's context, owned.
  explicit UScreen(UDesktop* desktop);
  ~UScreen() override;
  // The same context, not owned.
  CmObject* clone() const override;

 private:
  UScreen() = default;
  enum class Owned { none, window, display };
  Owned owned_ = Owned::none;
};

class UOffscreen : public UPhysicalDrawDevice {
  CM_CLASS_NAME(UOffscreen, UPhysicalDrawDevice)
 public:
  UOffscreen() = default;
  // A window offscreen for a rectangle in the view's coordinates; no context until attached.
  UOffscreen(UView* view, const URect& rect);
  // Draws into the bitmap (a memory context holding it).
  explicit UOffscreen(UBitmap* bitmap);
  // Deletes its own context (an attached one included) and clears its view's device when that
  // still names it; a bitmap target records the change.
  ~UOffscreen() override;
  // Draws into the same context; not live, does not delete it.
  CmObject* clone() const override;

  // False when another window offscreen lives, there is no shared bitmap, or the area does not
  // fit it; true once the offscreen has a context holding the shared bitmap.
  bool attachSharedBitmap();
  // Copies the area to the same position of the target (mode 2: not-xor), within clip if given.
  bool copyTo(UPhysicalDrawDevice* target, const URect* clip, int mode);
  // The area's current pixels from the view's window.
  bool grabFromWindow();

  int32_t getMinCoordinate() const override { return -5; }
  int32_t getMaxCoordinate() const override;

  const URect& getArea() const { return area_; }
  UBitmap* getTargetBitmap() const { return target_; }

  // Window offscreens that exist now.
  static int32_t getLiveCount();

 private:
  URect area_;
  UBitmap* target_ = nullptr;
  bool live_ = false;
  bool ownsContext_ = false;
  HGDIOBJ originalBitmap_ = nullptr;
};

// The window whose context bitmaps and offscreens are made compatible with (the MDI client);
// null: the screen.
void setDrawingReferenceWindow(HWND window);
HWND getDrawingReferenceWindow();

// The shared bitmap: as large as the screen (the virtual screen with several monitors).
bool createSharedOffscreenBitmap();
// An explicit size (tests).
bool createSharedOffscreenBitmap(int32_t width, int32_t height);
void deleteSharedOffscreenBitmap();
HBITMAP getSharedOffscreenBitmap();

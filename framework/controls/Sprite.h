// USprite: a rectangle drawn over a window during a drag. It keeps the pixels under it in an
// offscreen bitmap, paints its face through a callback and puts the pixels back when it moves
// or hides; with flag 0x1 a move touches only the strips that change (two buffers).
#pragma once

#include <cstdint>

#include "framework/views/Geometry.h"

class UBitmap;
class UDrawPort;
class UView;

class USprite : public CmObject {
  CM_CLASS(USprite, CmObject)
 public:
  enum Flags : int32_t { kIncremental = 0x1 };
  using DrawCallback = void (*)(UDrawPort* port, USprite* sprite);

  USprite() = default;
  // The view is not kept; grabPoint is where the pointer holds the sprite, in rect's coordinates.
  USprite(UView* view, const URect& rect, int32_t spriteFlags, DrawCallback drawCallback,
          const UPoint& grabPoint, int32_t userData);
  USprite(const USprite&) = delete;
  USprite& operator=(const USprite&) = delete;
  ~USprite() override;

  virtual void moveTo(UDrawPort* port, const UPoint& point);
  virtual void show(UDrawPort* port, const URect& clip);
  virtual void hide(UDrawPort* port);

  void setPosition(const UPoint& point);
  // x = width, y = height; a saved background is lost.
  void setSize(const UPoint& size);
  void makeBuffers();
  URect* getRect() { return &rect_; }
  void setDrawCallback(DrawCallback callback) { drawCallback_ = callback; }
  void setUserData(int32_t data) { userData_ = data; }
  int32_t getUserData() const { return userData_; }
  UBitmap* getBackground() const { return background_; }  // lent
  bool isShown() const { return shown_; }

  // Splits a against b (equal sizes): the row strip of a across its full width, the column strip
  // beside b, and the overlap. Without overlap or with equal corners: empty strips, overlap = a.
  static void splitRect(const URect& a, const URect& b, URect& row, URect& column, URect& overlap);

 private:
  bool moveIncrementally(UDrawPort* port, const UPoint& point);
  URect local(const URect& r) const;  // r relative to the sprite's top-left corner
  void saveFromDevice(UDrawPort* port, UBitmap* into, const URect& area, const URect& origin);
  void drawFace(UDrawPort* port, const URect& clip);

  DrawCallback drawCallback_ = nullptr;
  URect rect_;
  UPoint grabOffset_;
  UPoint position_;
  bool shown_ = false;
  UBitmap* background_ = nullptr;       // owned
  UBitmap* spareBackground_ = nullptr;  // owned
  int32_t userData_ = 0;
  int32_t spriteFlags_ = 0;
};

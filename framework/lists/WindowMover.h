// The application's window mover: drags skinned windows by any untaken click and resizes them
// by their edges with the resize cursors. USizeHandle starts a resize from its corner.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/views/View.h"
#include "framework/views/WindowSnapper.h"

class UWindowMover : public CmObject, public UWindowSnapper {
 public:
  static constexpr uint32_t kEnabled = 0x1;
  static constexpr uint32_t kMoving = 0x2;
  // Style bits: resizable by the mover (both), movable.
  static constexpr uint32_t kResizableStyle = 0x10000000 | 0x00000001;
  static constexpr uint32_t kMovableStyle = 0x8000;

  UWindowMover() = default;
  UWindowMover(const UWindowMover&) = delete;
  UWindowMover& operator=(const UWindowMover&) = delete;

  bool setCursorFor(UWindow* window, const UPoint& point) override;
  bool mouseDown(UWindow* window) override;
  virtual void beginMove(UWindow* window);
  void moveWindow(UWindow* window) override;
  void endMove(UWindow* window) override;
  // Follows the mouse while a button is held (Esc restores the start); false for zones (0, 0).
  virtual bool resizeLoop(UWindow* window, int zoneX, int zoneY);
  // Both answer the previous enabled state.
  virtual bool disable();
  virtual bool enable();

  // Zones of a point in window coordinates: -1, 0 or 1 on each axis.
  void getZones(UWindow* window, const UPoint& point, int& zoneX, int& zoneY) const;
  // The standard cursor id of a zone pair (5 to 8), or 0 for none.
  static int cursorIdFor(int zoneX, int zoneY);
  static bool isResizable(UWindow* window);
  static bool isMovable(UWindow* window);
  uint32_t getState() const { return state_; }
  const UPoint& getEdgeSize() const { return edgeSize_; }

 private:
  UPoint dragOffset_;
  UPoint edgeSize_{5, 5};
  uint32_t state_ = kEnabled;
};

// The program's mover: made and installed as the windows' snapper on the first call (the
// application's start); destroyWindowMover uninstalls and releases it.
UWindowMover* createWindowMover();
UWindowMover* getWindowMover();
void destroyWindowMover();

// The skin's "sizehandle": a resize from its zones (bottom-right: 1, 1). Reports "UView".
class USizeHandle : public UView {
 public:
  USizeHandle(const URect& frame, int zoneX, int zoneY)
      : UView(frame, nullptr), zoneX_(zoneX), zoneY_(zoneY) {}
  USizeHandle(const USizeHandle& other) = default;
  CmObject* clone() const override { return new USizeHandle(*this); }
  bool onMouseDown(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;

 private:
  int32_t zoneX_;
  int32_t zoneY_;
};

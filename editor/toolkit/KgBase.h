// Toolkit basics: ViewRect, ViewPoint, ViewColor, mouse bits and results, the
// toolkit's messages and KgBaseObject, the reference-counted base of every object.
#pragma once

#include <atomic>
#include <cstdint>

struct ViewPoint {
  int32_t x = 0;
  int32_t y = 0;
  ViewPoint() = default;
  ViewPoint(int32_t px, int32_t py) : x(px), y(py) {}
  bool operator==(const ViewPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const ViewPoint& o) const { return !(*this == o); }
};

// Right and bottom are exclusive when filling, inclusive for containment and overlap.
struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  ViewRect() = default;
  ViewRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool isEmpty() const { return left >= right || top >= bottom; }
  bool contains(const ViewPoint& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  ViewRect& offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  // Intersection, normalised so that right >= left and bottom >= top.
  ViewRect& bound(const ViewRect& r);
  bool operator==(const ViewRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const ViewRect& o) const { return !(*this == o); }
};

struct ViewColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const ViewColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const ViewColor& o) const { return !(*this == o); }
};

namespace kgcolor {
constexpr ViewColor transparent{255, 255, 255, 0};
constexpr ViewColor black{0, 0, 0, 255};
constexpr ViewColor white{255, 255, 255, 255};
constexpr ViewColor grey{127, 127, 127, 255};
constexpr ViewColor red{255, 0, 0, 255};
constexpr ViewColor green{0, 255, 0, 255};
constexpr ViewColor blue{0, 0, 255, 255};
constexpr ViewColor yellow{255, 255, 0, 255};
constexpr ViewColor magenta{255, 0, 255, 255};
constexpr ViewColor cyan{0, 255, 255, 255};
}  // namespace kgcolor

using MouseButtons = int32_t;
namespace kgmouse {
constexpr MouseButtons left = 0x2, middle = 0x4, right = 0x8, shift = 0x10, control = 0x20, alt = 0x40,
                       button4 = 0x100, button5 = 0x200, doubleClick = 0x400;
}

enum MouseResult : int32_t {
  kMouseNotImplemented = 0,
  kMouseTracking = 1,  // handled; the view wants the following moves and the release
  kMouseNotHandled = 2,
  kMouseHandled = 3,
};

// Messages are compared by pointer identity.
extern const char* const kMsgCheckIfViewContainer;
extern const char* const kMsgLooseFocus;
extern const char* const kMsgTimerFired;

// Four-character attribute keys, first character in the highest byte.
constexpr int32_t kgFourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                              (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}
constexpr int32_t kAttrTooltip = kgFourCC('c', 'v', 't', 't');

class KgBaseObject {
 public:
  KgBaseObject();
  virtual ~KgBaseObject();
  KgBaseObject(const KgBaseObject&) = delete;
  KgBaseObject& operator=(const KgBaseObject&) = delete;

  // Deletes the object on the step from 1 to 0. Any thread: objects shared by editors on
  // several threads (the built-in fonts) are counted by all of them.
  virtual void release();
  virtual void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
  virtual int notify(KgBaseObject* sender, const char* message);

  int32_t refCount() const { return count_.load(std::memory_order_acquire); }
  // Toolkit objects alive in the process (made and not yet deleted).
  static int liveCount();

 private:
  std::atomic<int32_t> count_{1};
};

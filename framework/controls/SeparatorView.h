// USeparatorView: the draggable bar between two neighbouring views of one parent. Dragging it
// moves the first views' far edges and the second views' near edges within minimum sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/views/View.h"

class UBitmap;
class UDrawPort;

class USeparatorView : public UView {
  CM_CLASS(USeparatorView, UView)
 public:
  enum Flags : uint32_t {
    kHorizontal = 0x1,       // views stacked top to bottom, drag along y
    kSecondFromFirst = 0x2,  // the drag's upper bound is lower bound + second limit
    kFirstFromSecond = 0x4,  // the drag's lower bound is upper bound - first limit
    kKeepFirst = 0x8,        // the constructor opens the gap by moving the second view
    kKeepSecond = 0x10,      // ... by moving the first view
    kSecondSticks = 0x20,    // the second view keeps its size when the parent resizes
    kLiveDrag = 0x40,
    kLinked = 0x80,          // horizontal separators above this one move with it
    kThin = 0x100,
    kTiledGrip = 0x200,
    kLocked = 0x400,
    kResetOnDoubleClick = 0x800,
    kDragging = 0x1000,
  };
  static constexpr int32_t kDefaultLimit = 35;
  // Draws the grip bitmap over the bar (rect: the bar in local coordinates).
  using GripDrawer = void (*)(UDrawPort& port, UBitmap* bitmap, const URect& rect,
                              const URect& updateRect);

  // Empty lists; view flag kSaveState.
  USeparatorView();
  // Places the bar between first and second (both stay owned by their parent and must live as
  // long as the separator) and opens the gap; the grip bitmap may be null (one reference kept).
  USeparatorView(UView* first, UView* second, uint32_t flags, UBitmap* gripBitmap);
  USeparatorView(const USeparatorView& other);
  ~USeparatorView() override;
  CmObject* clone() const override { return new USeparatorView(*this); }

  // Ignored while kFirstFromSecond (kSecondFromFirst) fixes the limit.
  void setFirstLimit(int32_t limit);
  void setSecondLimit(int32_t limit);
  int32_t getFirstLimit() const { return firstLimit_; }
  int32_t getSecondLimit() const { return secondLimit_; }
  // Appends to the lists (not counted); align first lines the view up with the list's first.
  void addFirstView(UView* view, bool align);
  void addSecondView(UView* view, bool align);
  // Views moved by the whole delta of each move.
  void addMovedView(UView* view) { moved_.push_back(view); }
  uint32_t getSeparatorFlags() const { return flags_; }
  bool isHorizontal() const { return (flags_ & kHorizontal) != 0; }
  // The bar's leading edge in its parent: top when horizontal, else left.
  int32_t getPosition() const;
  int32_t getHomePosition() const { return home_; }
  // The range of positions a drag may reach, in the parent's coordinates; false without views.
  bool getDragRange(int32_t& lo, int32_t& hi) const;
  // Moves the edges of the listed views and the bar by delta along the axis; painting is held
  // until all moved and the window paints once.
  bool moveBy(int32_t delta, bool redraw);
  void resetPosition();
  void setGripDrawer(GripDrawer drawer) { gripDrawer_ = drawer; }

  // "Position"; a restored one is kept within the drag range.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool draw(const URect& updateRect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;
  void resizeSubViews(const URect& oldBounds) override;
  bool attachedToWindow(UView* parent) override;

  // The horizontal separators of the parent above this one, top to bottom (not counted).
  std::vector<USeparatorView*> getLinkedGroup() const;

 private:
  void addTo(std::vector<UView*>& list, UView* view, bool align, bool farEdge);
  // Leading and trailing edge of a view along the axis, in this view's parent's coordinates.
  int32_t leadingEdge(const UView* view) const;
  int32_t trailingEdge(const UView* view) const;
  int32_t sizeAlong(const UView* view) const;
  void moveGroup(int32_t delta, bool redraw);
  // Positions along the axis from the mouse as the drag follows it.
  void dragLoop(const UPoint& grab, int32_t lo, int32_t hi);

  std::vector<UView*> first_;
  std::vector<UView*> second_;
  std::vector<UView*> moved_;
  uint32_t flags_ = 0;
  int32_t firstLimit_ = kDefaultLimit;
  int32_t secondLimit_ = kDefaultLimit;
  int32_t home_ = -1;
  UBitmap* grip_ = nullptr;
  GripDrawer gripDrawer_ = nullptr;
  bool moving_ = false;  // moveBy runs
};

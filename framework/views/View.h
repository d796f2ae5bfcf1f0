// UView: a node of the view tree (frame, bounds, flags, sub-views) with drawing, invalidation,
// layout by attachment, mouse and key routing, searching and view state.
// USubView: a rectangle and a value.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Container.h"
#include "framework/base/Ref.h"
#include "framework/base/String.h"
#include "framework/views/Brushes.h"
#include "framework/views/Geometry.h"

struct UKeyCode;
class UWindow;
class UScheme;
class FAttributes;
class UPhysicalDrawDevice;

class UValue;

// What the view tree asks of a scroll view; the scroll views themselves come with the
// windows layer and answer it from asScrollTarget.
class UScrollTarget {
 public:
  // Pages on the vertical axis (-2 up, +2 down); true when it moved.
  virtual bool scrollPage(int32_t direction) = 0;
  // The axis's position value, or null.
  virtual UValue* getScrollValue(bool vertical) = 0;
  // Pixels per position step; 0 or less: the position counts pixels.
  virtual int32_t getScrollUnit(bool vertical) = 0;
  // A value with a position filter first asks leave to scroll (fraction d / 50), then adjusts
  // the target (direction 2 forwards, 1 backwards); false refuses the scroll.
  virtual bool filterScroll(bool /*vertical*/, float /*fraction*/, int32_t& /*target*/,
                            int /*direction*/) {
    return true;
  }

 protected:
  ~UScrollTarget() = default;
};

class UView : public CmObject {
  CM_CLASS(UView, CmObject)
 public:
  enum Flags : uint32_t {
    kVisible = 0x1,
    kFocusable = 0x4,
    kRightClicks = 0x8,
    kActiveLook = 0x10,
    kNoSubViewResize = 0x20,
    kAlwaysResizeSubViews = 0x40,
    kDisabled = 0x80,
    kAttachLeft = 0x100,
    kAttachTop = 0x200,
    kAttachRight = 0x400,
    kAttachBottom = 0x800,
    kAttachMask = 0xF00,
    kSaveState = 0x1000,
    kRollover = 0x4000,
  };
  static constexpr int32_t kHintSubViewsResized = 11;

  using Predicate = bool (*)(UView* view, void* user);
  using Collector = std::vector<UView*>;

  UView();
  UView(const URect& frame, const char* name);
  // Flags, frame, bounds, name and tooltip; no parent, sub-views or draw port.
  UView(const UView& other);
  ~UView() override;
  CmObject* clone() const override { return new UView(*this); }

  virtual bool draw(const URect& updateRect);
  virtual bool drawFrame(const URect& rect);
  virtual void setActiveLook(bool on);
  virtual void setRollover(bool on);
  virtual bool setActive(bool state);
  virtual int invalidateRect(const URect& rect);
  virtual int validateRect(const URect& rect);
  virtual bool update(const URect& rect);
  virtual bool isPaintSuspended() const;
  virtual bool isVisible() const;
  virtual bool show();
  virtual bool hide();
  virtual UScheme* getScheme() const;
  virtual bool onMouseDown(const UPoint& point);
  virtual bool onMouseUp(const UPoint& point);
  virtual bool onMouseMove(const UPoint& /*point*/) { return false; }
  virtual bool onMouseEnter(const UPoint& /*point*/) { return false; }
  virtual bool onMouseLeave(const UPoint& /*point*/) { return true; }
  virtual void setEnabled(bool enabled);
  virtual bool onKeyDown(const UKeyCode& key);
  virtual bool onKeyUp(const UKeyCode& /*key*/) { return false; }
  virtual bool wantsFocus() const { return (flags_ & kFocusable) != 0; }
  virtual void focusGained() {}
  virtual void focusLost() {}
  virtual void showFocus(bool hasFocus);
  virtual void onIdle(uint32_t /*ticks*/) {}
  // The tree holds one reference to each sub-view. These take the holder's reference; when
  // the view is refused, the holder releases it. They call the raw forms below, which classes
  // override, so a class's own code that must skip its override calls UView's raw form.
  bool addSubView(CmRef<UView> view);
  bool insertSubView(int index, CmRef<UView> view);
  // Deprecated (new code passes a CmRef): takes over the caller's reference, which stays the
  // caller's when the view is refused. Classes override these to follow additions.
  virtual bool addSubView(UView* view);
  virtual bool insertSubView(int index, UView* view);
  // Removes the view and hands the tree's reference back; null when it is no sub-view.
  // Classes override this to follow removals, calling UView::takeSubView to unlink.
  virtual CmRef<UView> takeSubView(UView* view);
  // Removes the view and releases the tree's reference (the view may go with it).
  virtual bool removeSubView(UView* view);
  virtual void removeAllSubViews();
  virtual bool containsView(const UView* view) const;
  virtual bool bringToFront(UView* view);
  virtual bool sendToBack(UView* view);
  virtual void setName(const char* text) { name_.getText().assign(text ? text : ""); }
  virtual void getTooltip(CmTextBase& out) const { out.assign(tooltip_.getText()); }
  virtual bool hasTooltip() const { return tooltip_.getText().length() > 0; }
  virtual bool setFrameRect(const URect& rect, bool redraw);
  virtual bool moved();
  virtual void resizeSubViews(const URect& oldBounds);
  virtual bool setSubViewFrame(UView* subView, const URect& rect, bool redraw);
  virtual void fitToSubViews(int32_t rightMargin, int32_t bottomMargin);
  virtual void updateFrameFromWindow() {}
  virtual void resetBounds();
  virtual UView* findView(const UPoint& point, bool deep);
  virtual void collectViewsOfClass(const char* className, Collector& collector, bool deep);
  virtual bool hitTest(const UPoint& point) const;
  virtual UWindow* getWindow() const;
  virtual bool isInShownWindow() const;
  virtual void enableControls(bool enabled);
  virtual bool onFrameClick(const UPoint& /*point*/) { return false; }
  virtual bool getWindowOffset(UPoint& point) const;
  virtual bool detachedFromWindow(UView* parent);
  virtual bool attachedToWindow(UView* parent);
  // A drag entering, leaving and moving over the view (package: the dragged data). A plain
  // view accepts no drag, ignores the leave, would take a drop and drops nothing.
  virtual bool acceptDrag(const UPoint& /*point*/, CmObject* /*package*/) { return false; }
  virtual bool dragLeave(const UPoint& /*point*/, CmObject* /*package*/) { return false; }
  virtual bool dragOver(const UPoint& /*point*/, CmObject* /*package*/) { return true; }
  // A drop on the view: 0 nothing dropped, 1 moved, 2 copied.
  virtual int drop(const UPoint& /*point*/, CmObject* /*package*/) { return 0; }
  // A scroll view answers its scrolling; other views null.
  virtual UScrollTarget* asScrollTarget() { return nullptr; }
  // Scrolls the nearest scroll view so that the rectangle (local) shows; true when it moved.
  bool scrollRectVisible(const URect& rect);
  bool scrollPointVisible(const UPoint& point);

  // The device to draw with, one reference for the caller: the view's own, else its parent's
  // with the view's frame and bounds origins added to offset. A window makes a screen device
  // on first use.
  virtual UPhysicalDrawDevice* getDrawDevice(UPoint& offset);
  // The view's own device, counted.
  void setDrawDevice(UPhysicalDrawDevice* device);
  // Screens and offscreens name themselves here while they serve the view (not counted).
  UPhysicalDrawDevice* getServingDevice() const { return serving_; }
  void setServingDevice(UPhysicalDrawDevice* device) { serving_ = device; }
  // The parent's; at the root white until schemes come.
  virtual const UBrush& getBackgroundBrush() const;

  UView* getParent() const { return parent_; }
  const CmTextBase& getName() const { return name_.getText(); }
  void setTooltip(const char* text) { tooltip_.getText().assign(text ? text : ""); }
  const URect& getBounds() const { return bounds_; }
  const URect& getFrameRect() const { return frame_; }
  // Views with a border or a scrolled content place their bounds themselves.
  void setBounds(const URect& bounds) { bounds_ = bounds; }
  uint32_t getFlags() const { return flags_; }
  int32_t getWidth() const { return bounds_.getWidth(); }
  int32_t getHeight() const { return bounds_.getHeight(); }
  void getSizeRect(URect& out) const { out.set(0, 0, getWidth(), getHeight()); }
  void getFrameSizeRect(URect& out) const { out.set(0, 0, frame_.getWidth(), frame_.getHeight()); }
  void setFocusable(bool on) { setFlag(kFocusable, on); }
  void setNoSubViewResize(bool on) { setFlag(kNoSubViewResize, on); }
  void setAlwaysResizeSubViews(bool on) { setFlag(kAlwaysResizeSubViews, on); }
  void setSaveState(bool on) { setFlag(kSaveState, on); }
  void setAttachment(uint32_t bits) { flags_ = (flags_ & ~uint32_t(kAttachMask)) | bits; }
  uint32_t getAttachment() const { return flags_ & kAttachMask; }
  bool isEnabled() const { return (flags_ & kDisabled) == 0; }
  int invalidate();
  bool invalidateFrame();
  bool hasFocus() const;
  bool acceptsFocus() const { return wantsFocus() && isEnabled(); }
  bool canTakeFocusNow() const;
  int indexOfSubView(const UView* view) const;
  int getSubViewCount() const { return subViews_ ? int(subViews_->size()) : 0; }
  bool hasSubViewList() const { return subViews_ != nullptr; }
  UView* getSubView(int index) const;
  // A new iterator over the sub-views (the caller deletes it); null without a list.
  CmIterator* getSubViewIterator() const;
  UView* getFirstSubView() const;
  UView* getLastSubView() const;
  UView* getNextSubView(const UView* view) const;
  UView* getPreviousSubView(const UView* view) const;
  bool isSubViewOf(const UView* view) const;
  int getDepth() const;
  UView* findAncestorOfClass(const char* className) const;
  UView* findScrollView() const;
  bool getVisibleRect(URect& out) const;
  bool getVisibleFrameRect(URect& out) const;
  bool updateVisible();
  bool drawSubView(UView* subView, const URect& rect);
  bool setCursorShape(class UCursor* cursor);
  bool setIdleEnabled(bool on);
  int isMouseButtonDown() const;
  void getMousePosition(UPoint& point) const;
  bool collectViewsAt(const UPoint& point, Collector& collector, bool deep);
  // Remove the view, closing the gap it leaves: the first releases the tree's reference, the
  // second hands it back.
  bool removeSubViewClosingGap(UView* view, int reserved, int flags);
  CmRef<UView> takeSubViewClosingGap(UView* view, int reserved, int flags);
  // As addSubView: the holder releases a view refused.
  bool insertSubViewMakingRoom(CmRef<UView> view, int32_t size, int flags);
  bool storeViewState(FAttributes& attributes);
  bool restoreViewState(FAttributes& attributes);

  UPoint& parentToLocal(UPoint& p) const;
  UPoint& localToParent(UPoint& p) const;
  UPoint& parentToFrame(UPoint& p) const;
  UPoint& frameToParent(UPoint& p) const;
  UPoint& localToWindow(UPoint& p) const;
  UPoint& windowToLocal(UPoint& p) const;
  // Subtracts the window offset of the content origin.
  UPoint& windowToContent(UPoint& p) const;
  UPoint& frameToWindow(UPoint& p) const;
  UPoint& windowToFrame(UPoint& p) const;
  UPoint& localToScreen(UPoint& p) const;
  UPoint& screenToLocal(UPoint& p) const;
  UPoint& frameToScreen(UPoint& p) const;
  UPoint& screenToFrame(UPoint& p) const;

  static UView* findViewWhere(UView* view, Predicate predicate, void* user, Collector* collector,
                              bool deep);
  UView* findSubView(Predicate predicate, void* user, bool deep);
  UView* findSubViewIf(Predicate predicate, void* user) const;
  UView* findLastSubViewIf(Predicate predicate, void* user) const;
  UView* findNextSubViewIf(Predicate predicate, void* user, const UView* after) const;
  UView* findPreviousSubViewIf(Predicate predicate, void* user, const UView* before) const;
  UView* findDeepFirst(Predicate predicate, void* user);
  UView* findDeepLast(Predicate predicate, void* user);
  UView* findDeepAfter(Predicate predicate, void* user, const UView* after);
  UView* findDeepBefore(Predicate predicate, void* user, const UView* before);
  UView* findFirstFocusable();
  UView* findLastFocusable();
  bool isSameView(const UView* view) const { return view == this; }
  static bool canTakeFocusNowPredicate(UView* view, void* user);

 protected:
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  void setFrameOnly(const URect& rect) { frame_ = rect; }

 private:
  // Depth-first in list order (children before their parent), or reverse; visits until the
  // callback answers true. The starting view itself is not visited.
  template <typename Visit>
  bool walkDeep(bool reverse, Visit& visit);
  // The first match after from (null: from the start) in depth-first or reverse order.
  UView* findDeepFrom(Predicate predicate, void* user, const UView* from, bool reverse);
  URect clipByAncestors(URect rect) const;
  void collectFlaggedViews(std::vector<UView*>& out) const;
  // Other sub-views along one axis for stacking; notes whether any touches the view.
  void collectStacked(UView* view, int flags, std::vector<UView*>& out, bool& touching) const;

  UView* parent_ = nullptr;
  std::vector<UView*>* subViews_ = nullptr;  // drawing order, one reference each
  uint32_t flags_ = kVisible;
  UPhysicalDrawDevice* own_ = nullptr;
  UPhysicalDrawDevice* serving_ = nullptr;
  URect bounds_;
  URect frame_;
  CmString name_;
  CmString tooltip_;
};

class USubView : public CmObject {
  CM_CLASS(USubView, CmObject)
 public:
  USubView() = default;
  USubView(int32_t value, const URect& rect) : rect_(rect), value_(value) {}
  USubView(const USubView& other) : CmObject(), rect_(other.rect_), value_(other.value_) {}
  CmObject* clone() const override { return new USubView(*this); }
  URect& getRect() { return rect_; }
  void setRect(const URect& rect) { rect_.assign(rect); }
  int32_t getValue() const { return value_; }
  void setValue(int32_t value) { value_ = value; }

 private:
  URect rect_;
  int32_t value_ = 0;
};

// Follows the view under the mouse with its tooltip (the controls install one).
class UToolTipTracker {
 public:
  // point: in the window view's coordinates.
  virtual bool mouseOver(UView* windowView, const UPoint& point) = 0;
  virtual bool hideCurrentTip() = 0;
  virtual void viewGone(UView* view) = 0;
  static void install(UToolTipTracker* tracker);  // null uninstalls
  static UToolTipTracker* get();

 protected:
  ~UToolTipTracker() = default;
};

// The skin's event handlers of views (the skin installs them): told first when a view is
// destroyed, and, while they take pointer events, of the mouse in windows (point: the window
// view's coordinates).
class UViewEventSink {
 public:
  virtual void viewGone(UView* view) = 0;
  virtual bool takesPointerEvents() const = 0;
  virtual void mouseMoved(UWindow* window, const UPoint& point) = 0;
  virtual void mouseDown(UWindow* window, const UPoint& point) = 0;
  virtual void mouseUp(UWindow* window, const UPoint& point) = 0;
  static void install(UViewEventSink* sink);  // null uninstalls
  static UViewEventSink* get();
  // The installed sink when it takes pointer events, else null.
  static UViewEventSink* forPointer();

 protected:
  ~UViewEventSink() = default;
};

// UScrollView: a content view shown through a clipping client (UScrollClient) with bars that
// come and go with the content's size, an optional header, scrolling by bar, keys, wheel and
// hand dragging. UScroller: edge scrolling while a drag is over a scroll view.
#pragma once

#include <cstdint>

#include "framework/views/View.h"

class UScrollValue;

class UScrollClient : public UView {
  CM_CLASS(UScrollClient, UView)
 public:
  UScrollClient() = default;
  explicit UScrollClient(const URect& frame);
  UScrollClient(const UScrollClient& other) : UView(other), brush_(other.brush_) {}
  CmObject* clone() const override { return new UScrollClient(*this); }

  bool draw(const URect& rect) override;
  bool update(const URect& rect) override;
  void resizeSubViews(const URect& oldBounds) override;
  int notify(FMessage& message) override;
  bool setSubViewFrame(UView* subView, const URect& rect, bool redraw) override;
  const UBrush& getBackgroundBrush() const override { return brush_; }
  void setBrush(const UBrush& brush) { brush_ = brush; }

 private:
  class UScrollView* scrollView() const;
  UBrush brush_{UColor(255, 255, 255)};
};

class UScrollView : public UView, public UScrollTarget {
  CM_CLASS(UScrollView, UView)
 public:
  enum Style : uint32_t {
    kHorizontalBar = 0x1,
    kVerticalBar = 0x2,
    kHasHeader = 0x8,
    kSunkenFrame = 0x10,
    kPlainFrame = 0x20,
    kHeaderScrolls = 0x40,
    kNoBackground = 0x80,
    kFillAroundContent = 0x100,
    kFixedVerticalRange = 0x200,
    kFixedHorizontalRange = 0x400,
    kAlwaysInvalidate = 0x800,
    kWheelHorizontal = 0x1000,
    kMarginViews = 0x2000,
    kKeepEditOnScroll = 0x4000,
    kAutoHorizontalBar = 0x8000,
    kAutoVerticalBar = 0x10000,
  };

  UScrollView();
  // content: taken over (null: none); headerHeight -1: the scheme's header height.
  UScrollView(const URect& frame, uint32_t style, uint32_t barStyle, UView* content,
              int32_t headerHeight = -1);
  UScrollView(const UScrollView& other);
  ~UScrollView() override;
  CmObject* clone() const override { return new UScrollView(*this); }

  UView* getContentView() const { return content_; }
  // The old content's reference comes back to the caller.
  CmRef<UView> setContentView(CmRef<UView> view);
  UView* getHeaderView() const { return header_; }
  // False (the view released) without a header in the style.
  bool setHeaderView(CmRef<UView> view);
  void setHeaderHeight(int32_t height);
  int32_t getHeaderHeight() const { return headerHeight_; }
  UScrollClient* getClient() const { return client_; }
  UView* getHorizontalBar() const { return hBar_; }
  UView* getVerticalBar() const { return vBar_; }
  uint32_t getStyle() const { return style_; }
  uint32_t getBarStyle() const { return barStyle_; }

  UValue* getHorizontalValue() const { return hValue_; }
  UValue* getVerticalValue() const { return vValue_; }
  void setHorizontalValue(UValue* value) { replaceValue(hValue_, hBar_, value); }
  void setVerticalValue(UValue* value) { replaceValue(vValue_, vBar_, value); }
  int32_t getHorizontalPosition() const;
  int32_t getVerticalPosition() const;
  void setHorizontalPosition(int32_t units);
  void setVerticalPosition(int32_t units);
  bool setScrollSteps(int32_t horizontal, int32_t vertical);
  void setWheelSteps(int32_t horizontal, int32_t vertical);
  void setHorizontalMargins(int32_t left, int32_t right);
  void setVerticalMargins(int32_t top, int32_t bottom);
  int32_t getStep(bool vertical) const { return vertical ? vStep_ : hStep_; }
  // +1/-1 horizontal, +2/-2 vertical; false unless the axis's value is a scroll value.
  bool scrollByPage(int direction);
  bool scrollByLine(int direction);

  bool showBars(uint32_t style, uint32_t barStyle);
  bool hideBars(uint32_t style, uint32_t barStyle);
  void updateBarVisibility();
  void updateScrollRanges();
  void getClientRect(URect& out) const;
  void getHorizontalBarRect(URect& out);
  void getVerticalBarRect(URect& out);
  int32_t getClientWidth() const { return client_ ? client_->getFrameRect().getWidth() : 0; }
  int32_t getClientHeight() const { return client_ ? client_->getFrameRect().getHeight() : 0; }
  bool hitTestContent(const UPoint& point) const;
  void setClientBrush(const UBrush& brush);
  const UBrush& getBackgroundBrush() const override;

  void resetBounds() override;
  bool drawFrame(const URect& rect) override;
  using UView::update;
  bool update(const URect& rect) override;
  void resizeSubViews(const URect& oldBounds) override;
  bool onMouseDown(const UPoint& point) override;
  int notify(FMessage& message) override;
  // A value it depends on moved: the content follows.
  void update(CmObject* sender, int32_t hint) override;

  // The view tree's paging and scrolling into view.
  UScrollTarget* asScrollTarget() override { return this; }
  bool scrollPage(int32_t direction) override { return scrollByPage(direction); }
  UValue* getScrollValue(bool vertical) override { return vertical ? vValue_ : hValue_; }
  int32_t getScrollUnit(bool vertical) override { return getStep(vertical); }
  bool filterScroll(bool vertical, float fraction, int32_t& target, int direction) override;

 private:
  void construct(UView* content);
  void replaceValue(UValue*& slot, UView* bar, UValue* value);
  bool createBar(bool vertical);
  void placeBar(bool vertical);
  void updateCorner();
  void applyMarginViews(bool vertical, URect& rect);
  void scrollContent();
  bool wheel(FMessage& message);
  int32_t barThickness() const;

  uint32_t style_ = 0;
  uint32_t barStyle_ = 0;
  bool cornerCovered_ = false;
  UView* content_ = nullptr;
  UScrollClient* client_ = nullptr;
  UView* header_ = nullptr;
  int32_t headerHeight_ = 0;
  URect margins_{-1, -1, -1, -1};
  UView* hBar_ = nullptr;
  UView* vBar_ = nullptr;
  UValue* hValue_ = nullptr;
  UValue* vValue_ = nullptr;
  int32_t lastHOffset_ = 0;
  int32_t lastVOffset_ = 0;
  int32_t hStep_ = -1;
  int32_t vStep_ = -1;
  int32_t hWheelStep_ = -1;
  int32_t vWheelStep_ = -1;
};

class UScroller : public CmObject {
  CM_CLASS(UScroller, CmObject)
 public:
  explicit UScroller(int32_t edgeWidth = 0) : edge_(edgeWidth) {}
  UScroller(const UScroller& other) = default;
  CmObject* clone() const override { return new UScroller(*this); }

  void reset();
  // The view under the mouse (at the controller's cursor); true when a step is pending.
  bool prepare(UView* view);
  // The same with the mouse given in the view's coordinates.
  bool prepare(UView* view, const UPoint& mouse);
  void scrollNow();
  void finishScroll() {}
  UScrollView* getScrollView() const { return view_; }
  int32_t getPendingStep(bool vertical) const { return vertical ? vPending_ : hPending_; }

 private:
  int32_t pendingFor(bool vertical, int32_t low, int32_t high, int32_t visibleLow,
                     int32_t visibleHigh);

  UScrollView* view_ = nullptr;  // not counted
  int32_t edge_;
  int32_t hPending_ = 0;
  int32_t vPending_ = 0;
  int32_t hStart_ = -1;
  int32_t vStart_ = -1;
};

// UMultiPane shows one of several panes at a time under a strip of tabs that name them, with
// Ctrl+Tab switching and an optional value holding the active index. UTabView is the strip
// alone: choosing a tab sets its index and value, so that a pane view on the same value follows.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/views/View.h"

class UDrawPort;
class UValue;

// What both views share: the panes, the tab strip and the bound value.
class UPaneStrip : public UView {
  CM_CLASS_NAME(UPaneStrip, UView)
 public:
  enum Style : int32_t {
    kTabsTop = 0x1,
    kTabsBottom = 0x2,
    kHideTabs = 0x4,
    kHideFrame = 0x8,
    kSkipResize = 0x10,
    kRespectValue = 0x20,
  };
  enum Option : uint16_t { kOptSkipResize = 0x1, kOptHideTabs = 0x2, kOptHideFrame = 0x4,
                           kOptRespectValue = 0x8 };

  // A copy holds its own references to the panes and the value, and depends on the value.
  UPaneStrip(const UPaneStrip& other);
  UPaneStrip& operator=(const UPaneStrip&) = delete;
  ~UPaneStrip() override;

  // The bound value changed: its index is activated.
  void update(CmObject* sender, int32_t hint) override;
  bool attachedToWindow(UView* parent) override;
  void fitToSubViews(int32_t rightMargin, int32_t bottomMargin) override;

  virtual void setActivePane(int index) = 0;

  // Keeps one reference to the value (null unbinds) and depends on it.
  void setValue(UValue* value);
  UValue* getValue() const { return value_; }
  void setFixedTabWidth(int32_t width) { fixedTabWidth_ = width; }
  int getActivePane() const { return activeIndex_; }
  int getPaneCount() const { return int(panes_.size()); }
  UView* getPane(int index) const;
  int32_t getTabWidth() const { return tabWidth_; }
  const URect& getTabStrip() const { return tabStrip_; }
  URect getTabRect(int index) const;
  int32_t getStyle() const { return style_; }
  uint16_t getOptions() const { return options_; }

 protected:
  UPaneStrip(const URect& frame, int32_t style, uint16_t options, int activeIndex, bool attached);

  // Appends the pane (the caller's reference passes to the view).
  void appendPane(UView* view);
  // Takes the pane out of the list and answers the reference it held (null: not a pane).
  UView* takePane(UView* view);
  // activeIndex and the value take the index.
  void storeActive(int index);
  // Raises the value's maximum to cover every pane.
  void coverPanes();
  // Width of one tab and the strip; only in a shown window.
  void layOutTabs();
  virtual int32_t availableTabWidth() const = 0;
  virtual URect stripFor(int32_t tabWidth) const = 0;
  // The tab under the point (view coordinates), or -1.
  int tabAt(const UPoint& point) const;
  // The clicked tab is activated; false beside every tab.
  bool clickTabs(const UPoint& point);
  void drawTabs(UDrawPort& port, const UPoint& origin, bool bottom, bool bottomParts);

  std::vector<UView*> panes_;  // one reference each
  int32_t style_ = 0;
  uint16_t options_ = 0;
  int32_t tabWidth_ = 0;
  int32_t fixedTabWidth_ = 0;
  URect tabStrip_;
  int activeIndex_ = -1;
  UValue* value_ = nullptr;
  uint8_t attached_ = 0;
};

class UMultiPane : public UPaneStrip {
  CM_CLASS(UMultiPane, UPaneStrip)
 public:
  UMultiPane() : UMultiPane(URect(), 0) {}
  UMultiPane(const URect& frame, int32_t style);
  UMultiPane(const UMultiPane& other) = default;
  ~UMultiPane() override;
  CmObject* clone() const override { return new UMultiPane(*this); }

  bool drawFrame(const URect& rect) override;
  bool onKeyDown(const UKeyCode& key) override;
  // The caller's reference passes to the view; the pane shows when nothing does.
  using UView::addSubView;
  bool addSubView(UView* view) override;
  // Takes the pane out and hands its reference back; the first pane shows if it was shown.
  CmRef<UView> takeSubView(UView* view) override;
  void resizeSubViews(const URect& oldBounds) override;
  void resetBounds() override;
  bool onFrameClick(const UPoint& point) override;
  void setActivePane(int index) override;

 protected:
  int32_t availableTabWidth() const override;
  URect stripFor(int32_t tabWidth) const override;
};

class UTabView : public UPaneStrip {
  CM_CLASS(UTabView, UPaneStrip)
 public:
  UTabView() : UTabView(URect(), 0) {}
  UTabView(const URect& frame, int32_t style);
  UTabView(const UTabView& other) = default;
  CmObject* clone() const override { return new UTabView(*this); }

  bool draw(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  // The added views only name tabs; the caller's reference passes to the view.
  using UView::addSubView;
  bool addSubView(UView* view) override;
  // Takes the view out of the names and hands its reference back.
  CmRef<UView> takeSubView(UView* view) override;
  void setActivePane(int index) override;

 protected:
  int32_t availableTabWidth() const override { return getWidth(); }
  URect stripFor(int32_t tabWidth) const override;
};

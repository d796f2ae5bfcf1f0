// UCustomView: the panel of a custom view's settings (its items in a row or column, the stored
// arrangement loaded on first show and saved when it goes, the settings menu on a right click).
// UExtCustomView: the panel of extended settings switching between layouts. UCustomGroupView:
// one group's row or column inside an extended view (space handed between sizable items, gap
// drags, the window's size limits kept in step).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/RowColumn.h"
#include "framework/views/View.h"

class FMessage;
class UHandlerBase;
class UCursor;
class UCustomViewSettings;
class UCustomSettingsGroup;
class UExtCustomSettingsItem;

// Size limits of a view: minimum and maximum width and height.
struct UCustomSizeLimits {
  static constexpr int32_t kNoLimit = 2147483647;
  int32_t minWidth = 0, minHeight = 0;
  int32_t maxWidth = 0, maxHeight = 0;
  bool allZero() const { return !minWidth && !minHeight && !maxWidth && !maxHeight; }
};

// a + b held at the int32 limits.
int32_t customLimitSum(int32_t a, int32_t b);

class UCustomView : public UView {
  CM_CLASS(UCustomView, UView)
 public:
  static constexpr uint16_t kStateToLoad = 0x1;
  static constexpr int32_t kHandled = 2;

  UCustomView() = default;
  // Takes its own reference on the settings and the controller (the settings' next handler).
  UCustomView(UCustomViewSettings* settings, UHandlerBase* controller, const URect& frame);
  ~UCustomView() override;
  UCustomView(const UCustomView&) = delete;
  UCustomView& operator=(const UCustomView&) = delete;
  CmObject* clone() const override { return nullptr; }

  // "ContextMenu": the settings menu appended for extended settings without "nomenu" (2);
  // "UExpandViewAware": 1.
  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool setSubViewFrame(UView* view, const URect& rect, bool redraw) override;
  bool attachedToWindow(UView* parent) override;

  UCustomViewSettings* getSettings() const { return settings_; }  // lent
  URowColumnLayout& getLayout() { return layout_; }
  uint16_t getStateBits() const { return stateBits_; }
  // Margins (x, y) and spacings (width, height) of the layout.
  void setSpacing(const URect& spacing);
  // Re-arranges the item views.
  void arrange();

 protected:
  // Detaches and releases the settings (saving their state first).
  void dropSettings();
  void takeSettings(UCustomViewSettings* settings, UHandlerBase* controller);

  UCustomViewSettings* settings_ = nullptr;  // one reference
  URowColumnLayout layout_;
  uint16_t stateBits_ = 0;
};

class UExtCustomView : public UCustomView {
  CM_CLASS(UExtCustomView, UCustomView)
 public:
  UExtCustomView() = default;
  // layouts: a UCustomViewLayouts (one reference taken), may be null.
  UExtCustomView(CmObject* layouts, UHandlerBase* controller, const URect& frame);
  ~UExtCustomView() override;
  CmObject* clone() const override { return nullptr; }

  int notify(FMessage& message) override;
  CmObject* getLayouts() const { return layouts_; }  // lent

 private:
  friend class UCustomViewLayouts;  // switches the settings
  CmObject* layouts_ = nullptr;
};

class UCustomGroupView : public URowColumn {
  CM_CLASS(UCustomGroupView, URowColumn)
 public:
  static constexpr int kSplitterCursorVertical = 7;
  static constexpr int kSplitterCursorHorizontal = 6;

  UCustomGroupView() = default;
  // group: a UCustomSettingsGroup (one reference taken; its view becomes this view), may be null.
  UCustomGroupView(UCustomSettingsGroup* group, bool separators);
  ~UCustomGroupView() override;
  UCustomGroupView(const UCustomGroupView&) = delete;
  UCustomGroupView& operator=(const UCustomGroupView&) = delete;
  CmObject* clone() const override { return nullptr; }

  bool isVertical() const;
  bool hasSeparators() const { return separators_ != 0; }
  UCustomSettingsGroup* getGroup() const { return group_; }  // lent
  const std::vector<UExtCustomSettingsItem*>& getItems() const { return items_; }

  // Both retain the item and take over the reference to its view.
  // Appends an item whose view is made, without making space (building).
  void addItem(UExtCustomSettingsItem* item);
  // The item joins at the position (appended past the end); space is made for its view.
  void insertItem(UExtCustomSettingsItem* item, int position);
  // The item's view goes; its length goes to a sizable item, else the group shrinks.
  void removeItem(UExtCustomSettingsItem* item);
  // Hands delta along the axis to (or, negative, takes it from) the first sizable item view
  // that can take it whole; false when none can.
  bool resizeSizable(int32_t delta);
  // The limits of a sub-view (an item view or a nested group view).
  bool getViewLimits(UView* view, UCustomSizeLimits& out) const;
  // The combined limits of this group's sub-views.
  UCustomSizeLimits getLimits() const;

  int notify(FMessage& message) override;
  bool setSubViewFrame(UView* view, const URect& rect, bool redraw) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;
  bool onMouseDown(const UPoint& point) override;

  // The two neighbours of a gap at the point, ordered along the axis; sets or clears the cursor.
  bool hitGap(const UPoint& point, UView*& first, UView*& second);
  // One step of a gap drag: moves the gap by delta along the axis, each side held in its limits.
  bool dragGapBy(UView* first, UView* second, int32_t delta);

 private:
  UExtCustomSettingsItem* itemOfView(const UView* view) const;
  int32_t lengthOf(const URect& r) const;
  int32_t depthOf(const URect& r) const;

  UCustomSettingsGroup* group_ = nullptr;  // one reference
  std::vector<UExtCustomSettingsItem*> items_;  // one reference each
  uint8_t separators_ = 0;
};

// Grows the view and its enclosing views by (dx, dy), their sub-views kept from following.
void growCustomEnclosingViews(UView* view, int32_t dx, int32_t dy);
// The outermost custom view's limits around the view become its window's size limits.
void updateCustomWindowSizeLimits(UView* view);

// Registers the classes and the view creator "UCustomView" (settings in making.object,
// spacing in making.spacing; a layouts object gives an extended view).
void registerCustomViewClasses();

// URowColumnLayout: arranges a container's sub-views in a row or column (stacking, flow with
// wrapping, even spread, table alignment, clipping) and sizes the container to them.
// URowColumn: the container view that re-arranges after every change. URackView: a column of
// expand views, one open at a time when asked, with its open states stored by name.
// USlotColumn: one sub-view per slot of a model, up to the last used slot and one free slot.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Uid.h"
#include "framework/views/View.h"

class CmBitSet;
class FMessage;
class UValue;

class URowColumnLayout {
 public:
  enum Style : uint32_t {
    kHorizontal = 0x001,
    kVertical = 0x002,
    kNoAutoSize = 0x008,
    kWordWrap = 0x010,
    kClip = 0x020,
    kClipFirst = 0x040,
    kEqualSize = 0x100,
    kSpread = 0x200,
    kTable = 0x400,
  };

  explicit URowColumnLayout(uint32_t style = 0) : style(style) {}

  void init(uint32_t flags) { *this = URowColumnLayout(flags); }
  void setSpacing(int32_t x, int32_t y) { marginX = spacingX = x, marginY = spacingY = y; }
  void setAll(int32_t mx, int32_t my, int32_t sx, int32_t sy) {
    marginX = mx, marginY = my, spacingX = sx, spacingY = sy;
  }
  void layout(UView* container);
  void resized(UView* container, const URect& oldFrame);
  void fit(UView* container, int32_t dx, int32_t dy);
  void flow(UView* container);
  void fitToContent(UView* container);
  void clipOverflow(UView* container);
  void alignTable(UView* container);

  int32_t marginX = 0, marginY = 0, spacingX = 0, spacingY = 0;
  int32_t cellSize = -1;
  uint32_t style = 0;
  bool suspended = false;

 private:
  bool has(uint32_t bit) const { return (style & bit) != 0; }
  // The container's frame with right and bottom as given, no sub-view resizing in between
  // when "noautosize" is set (or always, for fitToContent).
  void setContainerSize(UView* container, int32_t right, int32_t bottom, bool freeze);
  void spread(UView* container);
  void stack(UView* container);
};

class URowColumn : public UView {
  CM_CLASS(URowColumn, UView)
 public:
  URowColumn() = default;
  URowColumn(const URect& frame, uint32_t layoutFlags);
  URowColumn(const URowColumn& other) : UView(other), layout_(other.layout_) {}
  CmObject* clone() const override { return new URowColumn(*this); }

  using UView::addSubView;
  bool addSubView(UView* view) override;
  CmRef<UView> takeSubView(UView* view) override;
  void resizeSubViews(const URect& oldBounds) override;
  bool setSubViewFrame(UView* view, const URect& rect, bool redraw) override;
  void fitToSubViews(int32_t right, int32_t bottom) override;
  bool attachedToWindow(UView* parent) override;

  // Both take over the caller's reference on success, as the raw addSubView does.
  bool insertSubViewAfter(UView* view, UView* after);
  bool insertSubViewAt(UView* view, int index);
  void setSpacing(int32_t x, int32_t y);
  void setMargins(int32_t marginX, int32_t marginY, int32_t spacingX, int32_t spacingY);
  void relayout();
  // The parent takes this view's size, keeping its top-left corner.
  void fitParentToContent();
  URowColumnLayout& getLayout() { return layout_; }

 private:
  URowColumnLayout layout_;
  URect lastFrame_;
  bool busy_ = false;
};

// What the rack asks of an expandable view (its name is the view's name).
class IExpandState : public FUnknown {
 public:
  static const FUID kIid;
  virtual bool FW_COMCALL isExpanded() = 0;
  virtual void FW_COMCALL setExpanded(bool open) = 0;

 protected:
  ~IExpandState() = default;
};

class URackView : public URowColumn {
  CM_CLASS(URackView, URowColumn)
 public:
  URackView() : URackView(URect(), nullptr) {}
  URackView(const URect& frame, UValue* value);
  URackView(const URackView& other);
  ~URackView() override;
  CmObject* clone() const override { return new URackView(*this); }

  using UView::addSubView;
  bool addSubView(UView* view) override;
  CmRef<UView> takeSubView(UView* view) override;
  int notify(FMessage& message) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  int indexOfExpanded();
  bool allCollapsed() { return indexOfExpanded() < 0; }
  void setExpanded(UView* view, bool exclusive);
  void setAllExpanded(bool open);
  void expandNext();
  void expandPrevious();
  void expandFirst();
  UView* findByName(const char* name) const;
  bool setExpandedByName(const char* name, bool open, bool exclusive);
  bool isExpandedByName(const char* name);
  void setExpandedByBits(const CmBitSet& bits);
  int getExpandViewCount() const { return int(expandViews_.size()); }

 private:
  static bool isOpen(UView* view);
  static void setOpen(UView* view, bool open);
  void openOnly(int index);

  std::vector<UView*> expandViews_;  // sub-views, not counted
  UValue* value_ = nullptr;
};

class USlotProvider {
 public:
  virtual int slotCount(CmObject* model) = 0;
  virtual bool isSlotEmpty(int index, CmObject* model) = 0;
  // A new view (one reference for the column) or null.
  virtual UView* createSlotView(int index, CmObject* model) = 0;

 protected:
  ~USlotProvider() = default;
};

// Reports the class name "URowColumn".
class USlotColumn : public URowColumn {
 public:
  USlotColumn(const URect& frame, CmObject* model, USlotProvider* provider);
  USlotColumn(const USlotColumn&) = delete;
  int notify(FMessage& message) override;
  bool updateSlot(int index);

 private:
  void addSlotView(int index, bool atFront);

  CmObject* model_;
  USlotProvider* provider_;
};

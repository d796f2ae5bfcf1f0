#include "framework/shell/CustomView.h"

#include <climits>

#include "framework/base/MetaClass.h"
#include "framework/skin/ViewFactory.h"

int32_t customLimitSum(int32_t a, int32_t b) {
  int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

UCustomView::UCustomView(UCustomViewSettings* /*settings*/, UHandlerBase* /*controller*/,
                         const URect& frame)
    : UView(frame, nullptr) {}

UCustomView::~UCustomView() = default;

int UCustomView::notify(FMessage& message) { return UView::notify(message); }
bool UCustomView::onMouseDown(const UPoint& point) { return UView::onMouseDown(point); }
bool UCustomView::setSubViewFrame(UView* view, const URect& rect, bool redraw) {
  return UView::setSubViewFrame(view, rect, redraw);
}
bool UCustomView::attachedToWindow(UView* parent) { return UView::attachedToWindow(parent); }
void UCustomView::setSpacing(const URect& spacing) {
  layout_.setAll(spacing.left, spacing.top, spacing.right, spacing.bottom);
}
void UCustomView::arrange() { layout_.layout(this); }
void UCustomView::dropSettings() {}
void UCustomView::takeSettings(UCustomViewSettings*, UHandlerBase*) {}

UExtCustomView::UExtCustomView(CmObject* /*layouts*/, UHandlerBase* /*controller*/,
                               const URect& frame)
    : UCustomView(nullptr, nullptr, frame) {}
UExtCustomView::~UExtCustomView() = default;
int UExtCustomView::notify(FMessage& message) { return UCustomView::notify(message); }

UCustomGroupView::UCustomGroupView(UCustomSettingsGroup* /*group*/, bool separators)
    : URowColumn(URect(), 0x108 | URowColumnLayout::kHorizontal), separators_(separators ? 1 : 0) {}
UCustomGroupView::~UCustomGroupView() = default;
bool UCustomGroupView::isVertical() const { return false; }
void UCustomGroupView::addItem(UExtCustomSettingsItem*) {}
void UCustomGroupView::insertItem(UExtCustomSettingsItem*, int) {}
void UCustomGroupView::removeItem(UExtCustomSettingsItem*) {}
bool UCustomGroupView::resizeSizable(int32_t) { return false; }
bool UCustomGroupView::getViewLimits(UView*, UCustomSizeLimits&) const { return false; }
UCustomSizeLimits UCustomGroupView::getLimits() const { return {}; }
int UCustomGroupView::notify(FMessage& message) { return URowColumn::notify(message); }
bool UCustomGroupView::setSubViewFrame(UView* view, const URect& rect, bool redraw) {
  return URowColumn::setSubViewFrame(view, rect, redraw);
}
bool UCustomGroupView::onMouseMove(const UPoint&) { return false; }
bool UCustomGroupView::onMouseEnter(const UPoint&) { return false; }
bool UCustomGroupView::onMouseLeave(const UPoint&) { return true; }
bool UCustomGroupView::onMouseDown(const UPoint& point) { return URowColumn::onMouseDown(point); }
bool UCustomGroupView::hitGap(const UPoint&, UView*& first, UView*& second) {
  first = second = nullptr;
  return false;
}
bool UCustomGroupView::dragGapBy(UView*, UView*, int32_t) { return false; }
UExtCustomSettingsItem* UCustomGroupView::itemOfView(const UView*) const { return nullptr; }
int32_t UCustomGroupView::lengthOf(const URect& r) const { return r.getWidth(); }
int32_t UCustomGroupView::depthOf(const URect& r) const { return r.getHeight(); }

void growCustomEnclosingViews(UView*, int32_t, int32_t) {}
void updateCustomWindowSizeLimits(UView*) {}

void registerCustomViewClasses() {
  CmClassRegistry::registerClasses(
      {&UCustomView::kMetaClass, &UExtCustomView::kMetaClass, &UCustomGroupView::kMetaClass});
}

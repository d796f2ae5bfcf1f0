/*
 * Places sub-views according to up to two bound values, one for each axis. Each value is turned
 * into a position from its minimum to its maximum; UOffsetView uses it to slide all its sub-views
 * as one group, UStretchView to move the edges of its first sub-view. Both recompute in layOut,
 * which runs on construction, on attaching and detaching, and when a value reports a change. An
 * axis without a value is left as it is. The two functions at the end build the views from a skin
 * element.
 */
#include "framework/lists/OffsetViews.h"

#include <algorithm>
#include <cmath>

#include "framework/base/MetaClass.h"
#include "framework/skin/description/AttributeList.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UOffsetView, UControl, 0);
CM_REGISTER_CLASS(UStretchView, UControl, 0);

namespace offset_views {

const UIWordRow kStyleWords[] = {{"invert-xvalue", UValueLayoutView::kInvertX},
                                 {"invert-yvalue", UValueLayoutView::kInvertY},
                                 {"stretch-left", UStretchView::kStretchLeft},
                                 {"stretch-top", UStretchView::kStretchTop},
                                 {"stretch-right", UStretchView::kStretchRight},
                                 {"stretch-bottom", UStretchView::kStretchBottom},
                                 {"stretch-all", UStretchView::kStretchAll},
                                 {nullptr, 0}};

void hold(UValue* value, CmObject* dependant) {
  if (!value) return;
  value->addRef();
  value->addDependent(dependant);
}

// Unregisters before releasing, since the release may be the last one, and clears the caller's
// pointer.
void drop(UValue*& value, CmObject* dependant) {
  if (!value) return;
  value->removeDependent(dependant);
  value->release();
  value = nullptr;
}

// One axis of the stretch: low and high edges, the room (own extent), position, fraction.
void stretchAxis(int32_t& low, int32_t& high, int32_t room, float p, float f, bool fromLow,
                 bool fromHigh) {
  // Grows evenly about the middle, from the fraction f of the room up to all of it. Room 200, f
  // 0.5 and p 0.5 give half 100, m 50, high 100 + 25 + 50 = 175 and low 25. An odd room loses one
  // unit to the halving.
  if (fromLow && fromHigh) {
    const int32_t half = room / 2;
    const int32_t m = int32_t(f * float(half));
    high = int32_t(float(half) + float(half - m) * p + float(m));
    low = 2 * half - high;
  } else if (fromLow) {
    // The high edge stays and m is the least size: high 200 with f 0.25 gives m 50, so low runs
    // from 150 at p 0 to 0 at p 1.
    const int32_t m = int32_t(f * float(high));
    low = int32_t(float(high - m) - float(high - m) * p);
  } else if (fromHigh) {
    // The low edge stays: room 200, low 40 and f 0.25 give space 160 and m 40, so high runs from
    // 80 at p 0 to 200 at p 1.
    const int32_t space = room - low;
    const int32_t m = int32_t(f * float(space));
    high = int32_t(float(space - m) * p + float(low + m));
  }
}

struct SkinReading {
  URect frame;
  UValue* x = nullptr;
  UValue* y = nullptr;
  int32_t style = 0;
  float xMin = 0.0f;
  float yMin = 0.0f;
};

// Answers false for a missing element or one that is not a control, and the callers then return
// null. Without a controller or a name the value stays null, which switches that axis off.
// Percentages become fractions, so 25 is stored as 0.25.
bool readSkin(UIDescriptionElement* element, UHandlerBase* controller, SkinReading& out) {
  if (!element || !element->isType(UIControlElement::kType)) return false;
  auto* control = static_cast<UIControlElement*>(element);
  control->getRect(out.frame);
  auto find = [controller](const char* name) -> UValue* {
    return controller && name && *name ? controller->findValue(name) : nullptr;
  };
  out.x = find(control->getAttribute("xvalue"));
  out.y = find(control->getAttribute("yvalue"));
  out.style = UIAttributeList::parseFlagWords(control->getAttribute("style"), kStyleWords);
  const UIAttributeList* kept = control->getAttributes();
  if (kept) {
    out.xMin = float(kept->getIntAttribute("xminpercent", 0)) / 100.0f;
    out.yMin = float(kept->getIntAttribute("yminpercent", 0)) / 100.0f;
  }
  return true;
}

}  // namespace offset_views

// ---- UValueLayoutView ----

UValueLayoutView::UValueLayoutView(const URect& frame, UValue* xValue, UValue* yValue,
                                   int32_t style)
    : UControl(frame, nullptr, nullptr), xValue_(xValue), yValue_(yValue), style_(style) {
  offset_views::hold(xValue_, this);
  offset_views::hold(yValue_, this);
}

UValueLayoutView::UValueLayoutView(const UValueLayoutView& other)
    : UControl(other), xValue_(other.xValue_), yValue_(other.yValue_), style_(other.style_) {
  offset_views::hold(xValue_, this);
  offset_views::hold(yValue_, this);
}

UValueLayoutView::~UValueLayoutView() {
  offset_views::drop(xValue_, this);
  offset_views::drop(yValue_, this);
}

// For a range of 10 to 50, the value 20 gives 0.25, or 0.75 inverted. An empty range or a result
// that is not finite counts as 0 before the inversion, so inverted it gives 1.
float UValueLayoutView::position(UValue* value, bool invert) const {
  if (!value) return 0.0f;
  const float minimum = value->getFloatMin(), maximum = value->getFloatMax();
  float p = 0.0f;
  if (maximum != minimum) p = (value->getFloat() - minimum) / (maximum - minimum);
  if (!std::isfinite(p)) p = 0.0f;
  return invert ? 1.0f - p : p;
}

// Notices from the two bound values end here, and only kHintChanged moves anything; other senders
// go to the base class.
void UValueLayoutView::update(CmObject* sender, int32_t hint) {
  if (sender && (sender == xValue_ || sender == yValue_)) {
    if (hint == UValue::kHintChanged) layOut();
    return;
  }
  UControl::update(sender, hint);
}

bool UValueLayoutView::attachedToWindow(UView* parent) {
  const bool result = UControl::attachedToWindow(parent);
  layOut();
  return result;
}

bool UValueLayoutView::detachedFromWindow(UView* parent) {
  const bool result = UControl::detachedFromWindow(parent);
  layOut();
  return result;
}

// ---- UOffsetView ----

UOffsetView::UOffsetView(const URect& frame, UValue* xValue, UValue* yValue, int32_t style)
    : UValueLayoutView(frame, xValue, yValue, style) {
  UOffsetView::layOut();
}

// The shift is the target place minus the group's present one, so repeated calls do not add up. In
// a width of 300, a group from 20 to 120 at position 0.5 moves by 200 * 0.5 - 20 = 80; the next
// call finds 0. A group larger than the view gives negative room and slides the other way.
void UOffsetView::layOut() {
  const int count = getSubViewCount();
  if (count == 0) return;
  URect all;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const URect& f = getSubView(i)->getFrameRect();
    // The first frame seeds the union; starting from an empty rectangle could draw the origin into
    // it.
    if (first) {
      all = f;
      first = false;
      continue;
    }
    all.left = std::min(all.left, f.left);
    all.top = std::min(all.top, f.top);
    all.right = std::max(all.right, f.right);
    all.bottom = std::max(all.bottom, f.bottom);
  }
  int32_t dx = 0, dy = 0;
  if (xValue_)
    dx = int32_t(float(getWidth() - all.getWidth()) * position(xValue_, style_ & kInvertX) -
                 float(all.left));
  if (yValue_)
    dy = int32_t(float(getHeight() - all.getHeight()) * position(yValue_, style_ & kInvertY) -
                 float(all.top));
  if (dx == 0 && dy == 0) return;
  for (int i = 0; i < count; ++i) {
    UView* sub = getSubView(i);
    URect r(sub->getFrameRect());
    r.offset(dx, dy);
    setSubViewFrame(sub, r, isVisible());
  }
}

// ---- UStretchView ----

UStretchView::UStretchView(const URect& frame, UValue* xValue, UValue* yValue, int32_t style,
                           float xMinFraction, float yMinFraction)
    : UValueLayoutView(frame, xValue, yValue, style),
      xMinFraction_(xMinFraction),
      yMinFraction_(yMinFraction) {
  UStretchView::layOut();
}

// A given fraction of 0 means that it is derived from the value's range: 20 to 80 gives 0.25. A
// maximum of 0 gives no minimum size.
float UStretchView::minFraction(UValue* value, float given) const {
  if (given != 0.0f || !value) return given;
  const float maximum = value->getFloatMax();
  if (maximum == 0.0f) return 0.0f;
  const float f = value->getFloatMin() / maximum;
  return std::isfinite(f) ? f : 0.0f;
}

// The edge that is not stretched is read from the sub-view's present frame and serves as the
// anchor, so moving the sub-view elsewhere changes later results.
void UStretchView::layOut() {
  UView* sub = getFirstSubView();
  if (!sub) return;
  URect r(sub->getFrameRect());
  if (xValue_)
    offset_views::stretchAxis(r.left, r.right, getWidth(), position(xValue_, style_ & kInvertX),
                              minFraction(xValue_, xMinFraction_), style_ & kStretchLeft,
                              style_ & kStretchRight);
  if (yValue_)
    offset_views::stretchAxis(r.top, r.bottom, getHeight(), position(yValue_, style_ & kInvertY),
                              minFraction(yValue_, yMinFraction_), style_ & kStretchTop,
                              style_ & kStretchBottom);
  if (r.differs(sub->getFrameRect())) setSubViewFrame(sub, r, isVisible());
}

UView* makeOffsetViewFromSkin(UIDescriptionElement* element, UHandlerBase* controller) {
  offset_views::SkinReading read;
  if (!offset_views::readSkin(element, controller, read)) return nullptr;
  return new UOffsetView(read.frame, read.x, read.y, read.style);
}

// Only the stretch view takes the minimum fractions; a percentage missing from the skin arrives as
// 0 and so falls back to the value's range in minFraction.
UView* makeStretchViewFromSkin(UIDescriptionElement* element, UHandlerBase* controller) {
  offset_views::SkinReading read;
  if (!offset_views::readSkin(element, controller, read)) return nullptr;
  return new UStretchView(read.frame, read.x, read.y, read.style, read.xMin, read.yMin);
}

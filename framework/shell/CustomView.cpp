/*
 * Shows the items of a settings object as views in a row or column, and lets groups of such views
 * share space and limit the window's size. A panel retains its settings, registers itself as their
 * view and layout target, and puts off loading the stored arrangement until it is attached to a
 * shown window; letting the settings go saves them first. Group views stack item views and nested
 * groups; inserting and removing items trades length along the stacking axis, then the window
 * limits are worked out afresh from the root group of the outermost panel. The creator function
 * picks the panel class by the kind of object it is handed.
 */
#include "framework/shell/CustomView.h"

#include <algorithm>
#include <climits>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/shell/CustomViewLayouts.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UCustomView, UView, 0);
CM_REGISTER_CLASS(UExtCustomView, UCustomView, 0);
CM_REGISTER_CLASS(UCustomGroupView, URowColumn, 0);

// Formed in 64 bits and then clamped, because kNoLimit is INT32_MAX and adding a window border to
// it would overflow: customLimitSum(2147483647, 40) stays 2147483647.
int32_t customLimitSum(int32_t a, int32_t b) {
  const int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

namespace cview_detail {

bool isGroupView(const UView* view) { return view && view->isKindOf("UCustomGroupView"); }
bool isCustomView(const UView* view) { return view && view->isKindOf("UCustomView"); }

bool isExtended(const UCustomViewSettings* settings) {
  return settings && (settings->getFlags() & UCustomViewSettings::kExtended) != 0;
}

// The template of the item's view: its name, else its alternative.
UITemplateElement* itemTemplate(const UCustomSettingsItem* item) {
  UIWizard* wizard = UIWizard::existingInstance();
  UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
  // Null is a normal result here, with no wizard, no description or no item, so callers have to
  // cope without a template as getViewLimits() does.
  if (!description || !item) return nullptr;
  UIDescriptionElement* found = description->findTemplate(item->name.text());
  if (!found && !item->alternative.isEmpty()) found = description->findTemplate(item->alternative.text());
  return static_cast<UITemplateElement*>(found);
}

// Paint suspension of the view's window for a scope; repaints at the end when it was not
// suspended before.
class PaintHold {
 public:
  explicit PaintHold(UView* view) : window_(view ? view->getWindow() : nullptr) {
    if (!window_) return;
    // The earlier state is kept so that holds can nest: an inner hold finds painting suspended
    // already, leaves it suspended and leaves the repaint to the outer one.
    was_ = window_->isPaintSuspended();
    window_->setPaintSuspended(true);
  }
  ~PaintHold() {
    if (!window_) return;
    window_->setPaintSuspended(was_);
    if (!was_) window_->invalidate();
  }
  PaintHold(const PaintHold&) = delete;
  PaintHold& operator=(const PaintHold&) = delete;

 private:
  UWindow* window_;
  bool was_ = false;
};

// A view's frame changed with its sub-views kept in place.
void setFrameFrozen(UView* view, const URect& rect) {
  // The flag is restored to what it was rather than cleared, so a view that was frozen before the
  // call stays frozen after it.
  const bool frozen = (view->getFlags() & UView::kNoSubViewResize) != 0;
  view->setNoSubViewResize(true);
  view->setFrameRect(rect, true);
  view->setNoSubViewResize(frozen);
}

// The outermost custom view around the view (itself included), or null.
UCustomView* outermostCustomView(UView* view) {
  UCustomView* found = nullptr;
  // The walk goes on to the top instead of stopping at the first hit; the last match wins, which
  // is the outermost one.
  for (UView* v = view; v; v = v->getParent())
    if (isCustomView(v)) found = static_cast<UCustomView*>(v);
  return found;
}

// Appends the menu (taking over its reference) to a context menu or a menu; false (the menu
// released) for anything else.
bool appendToContextMenu(CmObject* target, UMenu* menu) {
  if (!menu) return false;
  if (target && target->isKindOf("UContextMenu")) {
    static_cast<UContextMenu*>(target)->appendItem(CmRef<UMenuItem>::adopt(menu));
    return true;
  }
  if (target && target->isKindOf("UMenu")) {
    static_cast<UMenu*>(target)->appendSubItem(CmRef<UMenuItem>::adopt(menu));
    return true;
  }
  menu->release();
  return false;
}

// Looks at direct sub-views and returns the first group view; null means the panel has no group,
// as when it stacks item views directly.
UCustomGroupView* rootGroupOf(const UView* view) {
  for (int i = 0; i < view->getSubViewCount(); ++i)
    if (isGroupView(view->getSubView(i))) return static_cast<UCustomGroupView*>(view->getSubView(i));
  return nullptr;
}

}  // namespace cview_detail

using namespace cview_detail;

// ---- UCustomView ----

UCustomView::UCustomView(UCustomViewSettings* settings, UHandlerBase* controller, const URect& frame)
    : UView(frame, nullptr) {
  takeSettings(settings, controller);
}

// Expects that no settings are held: settings_ is overwritten without a release, so dropSettings()
// has to run first when a panel changes its settings. Null settings leave the panel empty.
void UCustomView::takeSettings(UCustomViewSettings* settings, UHandlerBase* controller) {
  settings_ = settings;
  if (!settings_) return;
  settings_->addRef();
  settings_->setView(this);
  settings_->setLayout(this);  // "Layout" arranges the item views
  settings_->setNextHandler(controller);
  const bool vertical = (settings_->getFlags() & UCustomViewSettings::kVertical) != 0;
  layout_.init((vertical ? URowColumnLayout::kVertical : URowColumnLayout::kHorizontal) |
               URowColumnLayout::kEqualSize);
  // Panels with plain settings ask for right clicks, and onMouseDown() of an enclosing panel looks
  // for this flag to pass a click down. Extended settings offer their menu through the
  // "ContextMenu" message instead.
  setFlag(kRightClicks, !isExtended(settings_));
  // Nothing is loaded yet; attachedToWindow() sees this bit and does it once the panel is in a
  // shown window.
  stateBits_ |= kStateToLoad;
}

void UCustomView::dropSettings() {
  if (!settings_) return;
  UCustomViewSettings* settings = settings_;
  // The state is saved while the settings still point at this panel; after the links below are cut
  // they could no longer reach it.
  settings->saveState();
  // The links are cut if they still lead here. Settings that have been given to another view keep
  // that view.
  if (settings->getView() == this) {
    settings->setView(nullptr);
    settings->setLayout(nullptr);
  }
  // Cleared before the release, so that whatever the release sets off finds no settings here.
  settings_ = nullptr;
  settings->release();
}

UCustomView::~UCustomView() { dropSettings(); }

int UCustomView::notify(FMessage& message) {
  if (message.isName("UExpandViewAware")) return 1;
  if (message.isName("Layout")) {
    arrange();
    return 1;
  }
  if (message.isName("ContextMenu")) {
    // Plain settings are left out because onMouseDown() shows their menu itself.
    if (!isExtended(settings_) || (settings_->getFlags() & UCustomViewSettings::kNoMenu)) return 0;
    return appendToContextMenu(message.getObject("ContextMenu"), settings_->buildMenu()) ? kHandled : 0;
  }
  return 0;
}

bool UCustomView::onMouseDown(const UPoint& point) {
  UController* controller = UController::get();
  const int buttons = controller ? controller->getEventMouseButtons() : 0;
  const int modifiers = controller ? controller->getModifiers() : 0;
  const bool altCtrl = (modifiers & 6) == 6;
  // The button value must be exactly 4; combined with another bit, as in 5, the click goes to the
  // base class. The modifier test needs both bits of 6, so 2 or 4 alone does not count.
  if (buttons != 4 || altCtrl || !settings_ || isExtended(settings_)) return UView::onMouseDown(point);
  // A sub-view that wants right clicks, such as a nested plain panel, gets the first go, with the
  // point turned into its own coordinates. If it declines, the search below decides.
  if (UView* sub = findView(point, false); sub && sub != this && (sub->getFlags() & kRightClicks)) {
    UPoint p(point);
    sub->parentToLocal(p);
    if (sub->onMouseDown(p)) return true;
  }
  // The nearest custom view above the deepest hit owns the menu, so a click inside a nested panel
  // shows that panel's settings and not this one's. Without a nested panel the owner remains this
  // view.
  UView* deepest = findView(point, true);
  UCustomView* owner = this;
  for (UView* v = deepest; v && v != this; v = v->getParent())
    if (isCustomView(v)) {
      owner = static_cast<UCustomView*>(v);
      break;
    }
  // An owner without settings has no menu to show, yet the click counts as handled.
  if (!owner->settings_) return true;
  // Converted by this view even when a nested panel owns the menu, because the point is in this
  // view's coordinates.
  UPoint screen(point);
  localToScreen(screen);
  owner->settings_->showMenu(screen);
  return true;
}

// A sub-view that changes its size shifts its neighbours, so the whole row or column is stacked
// again. The result is still that of the base call.
bool UCustomView::setSubViewFrame(UView* view, const URect& rect, bool redraw) {
  const bool done = UView::setSubViewFrame(view, rect, redraw);
  arrange();
  return done;
}

bool UCustomView::attachedToWindow(UView* parent) {
  const bool result = UView::attachedToWindow(parent);
  // If the window is not shown yet, the bit stays set and a later attach tries again. It is
  // cleared before loading, so an attach reached from loadState() or rebuild() cannot start a
  // second load.
  if ((stateBits_ & kStateToLoad) && settings_ && isInShownWindow()) {
    stateBits_ &= uint16_t(~kStateToLoad);
    settings_->loadState();
    settings_->rebuild();
  }
  // A panel nested in a group adds to that group's limits, so the window limits are refreshed when
  // it arrives.
  if (isGroupView(getParent())) updateCustomWindowSizeLimits(this);
  return result;
}

// The rectangle merely carries four numbers. No views move here; the values count from the next
// arrange().
void UCustomView::setSpacing(const URect& spacing) {
  layout_.setAll(spacing.left, spacing.top, spacing.right, spacing.bottom);
}

void UCustomView::arrange() { layout_.layout(this); }

// ---- UExtCustomView ----

UExtCustomView::UExtCustomView(CmObject* layouts, UHandlerBase* controller, const URect& frame)
    : UCustomView(nullptr, nullptr, frame) {
  // The base was built without settings, so an object of another kind leaves a panel with neither
  // layouts nor settings, which the other methods accept.
  if (!layouts || !layouts->isKindOf("UCustomViewLayouts")) return;
  layouts_ = layouts;
  layouts_->addRef();
  auto* owner = static_cast<UCustomViewLayouts*>(layouts_);
  owner->setView(this);
  owner->setViewController(controller);
  // currentLayout() hands over a reference and takeSettings() adds the panel's own, hence the
  // release that follows.
  if (UExtCustomViewSettings* current = owner->currentLayout()) {
    takeSettings(current, controller);
    current->release();  // the view holds its own
  }
}

// Runs before the base destructor, so the layouts are let go while settings_ is still held. If
// that ends the layouts object, its destructor can still unbind from those settings.
UExtCustomView::~UExtCustomView() {
  if (!layouts_) return;
  auto* owner = static_cast<UCustomViewLayouts*>(layouts_);
  owner->storeChoice();
  if (owner->getView() == this) {
    owner->setView(nullptr);
    owner->setViewController(nullptr);
  }
  layouts_->release();
  layouts_ = nullptr;
}

// The layout menu is added ahead of the settings menu. Adding it is enough for kHandled, even when
// the settings suppress their own menu and the base returns 0.
int UExtCustomView::notify(FMessage& message) {
  if (message.isName("ContextMenu") && layouts_) {
    const bool added = appendToContextMenu(message.getObject("ContextMenu"),
                                           static_cast<UCustomViewLayouts*>(layouts_)->buildLayoutMenu());
    const int own = UCustomView::notify(message);
    return added ? kHandled : own;
  }
  return UCustomView::notify(message);
}

// ---- UCustomGroupView ----

UCustomGroupView::UCustomGroupView(UCustomSettingsGroup* group, bool separators)
    : URowColumn(URect(), 0x108 | ((group && group->style == UCustomSettingsGroup::kVertical)
                                       ? URowColumnLayout::kVertical
                                       : URowColumnLayout::kHorizontal)),
      group_(group),
      separators_(separators ? 1 : 0) {}

// Items can outlive this view, so each forgets a view that is a child here and goes with it. A
// view that sits elsewhere, for instance in a floating window, stays known to its item.
UCustomGroupView::~UCustomGroupView() {
  for (UExtCustomSettingsItem* item : items_) {
    if (item->view && item->view->getParent() == this) item->view = nullptr;
    item->release();
  }
}

bool UCustomGroupView::isVertical() const {
  return (const_cast<UCustomGroupView*>(this)->getLayout().style & URowColumnLayout::kVertical) != 0;
}

// Length runs along the stacking axis and depth across it: a frame 200 wide and 30 high has length
// 200 in a horizontal group and 30 in a vertical one.
int32_t UCustomGroupView::lengthOf(const URect& r) const {
  return isVertical() ? r.getHeight() : r.getWidth();
}
int32_t UCustomGroupView::depthOf(const URect& r) const {
  return isVertical() ? r.getWidth() : r.getHeight();
}

// Null tells that the view is a nested group or something that is no item; getViewLimits() and
// hitGap() rely on that difference.
UExtCustomSettingsItem* UCustomGroupView::itemOfView(const UView* view) const {
  for (UExtCustomSettingsItem* item : items_)
    if (item->view == view) return item;
  return nullptr;
}

void UCustomGroupView::addItem(UExtCustomSettingsItem* item) {
  if (!item || !item->view) return;
  item->addRef();
  items_.push_back(item);
  URowColumn::addSubView(item->view);  // takes over the reference to the item's view
}

// Works out the new view's size first, grows the surroundings if nothing else helps, and then
// inserts the view, so that the space exists when it joins.
void UCustomGroupView::insertItem(UExtCustomSettingsItem* item, int position) {
  if (!item || !item->view) return;
  UView* view = item->view;
  item->addRef();
  const int at = position < 0 || position > int(items_.size()) ? int(items_.size()) : position;
  items_.insert(items_.begin() + at, item);

  const bool sizable = (item->flags & UCustomSettingsItem::kSizable) != 0;
  const bool vertical = isVertical();
  URect frame(view->getFrameRect());
  const int32_t length = lengthOf(frame);
  int32_t used = 0;
  for (int i = 0; i < getSubViewCount(); ++i) used += lengthOf(getSubView(i)->getFrameRect());
  const int32_t free = lengthOf(getFrameRect()) - used;
  int32_t grow = 0;
  // With a group of 300 and sub-views of 100 and 120, free is 80. For a new length of 100, a
  // sizable neighbour is first asked to give up the full 100. Failing that, a sizable new item
  // shrinks to 80, and a fixed one makes the group grow by the missing 20. When free is negative,
  // the growth is the whole 100.
  if (free < length) {
    // The new item is already in items_, but its view has no parent here yet, so resizeSizable()
    // passes over it and cannot shrink the very view being added.
    if (!resizeSizable(-length)) {
      if (free >= 1 && sizable) {
        if (vertical) frame.bottom = frame.top + free;
        else frame.right = frame.left + free;
      } else {
        grow = length - std::max<int32_t>(free, 0);
      }
    }
  } else if (free > length && sizable) {
    if (vertical) frame.bottom = frame.top + free;
    else frame.right = frame.left + free;
  }
  if (sizable) {
    const int32_t depth = depthOf(getFrameRect());
    // A shallower sizable view is stretched to the group's depth; a deeper one is not cut.
    if (depthOf(frame) < depth) {
      if (vertical) frame.right = frame.left + depth;
      else frame.bottom = frame.top + depth;
    }
  }
  view->setFrameRect(frame, false);
  if (grow > 0) growCustomEnclosingViews(this, vertical ? 0 : grow, vertical ? grow : 0);
  // The sub-view index: after the views of the items before it.
  int index = 0;
  // Positions in items_ and among the sub-views can differ, since nested groups are sub-views
  // without an item. If the items before sit at sub-view indices 0 and 2, the new view goes to 3;
  // with none before it, to 0.
  for (int i = 0; i < at; ++i)
    if (items_[size_t(i)]->view && items_[size_t(i)]->view->getParent() == this)
      index = std::max(index, indexOfSubView(items_[size_t(i)]->view) + 1);
  insertSubViewAt(view, index);
  updateCustomWindowSizeLimits(this);
}

void UCustomGroupView::removeItem(UExtCustomSettingsItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  // An item that is not in this group is ignored, and no reference is dropped.
  if (it == items_.end()) return;
  UView* view = item->view;
  items_.erase(it);
  if (view && view->getParent() == this) {
    // Measured before the view is taken out, as it may be destroyed by that.
    const int32_t length = lengthOf(view->getFrameRect());
    item->view = nullptr;
    UView::takeSubView(view);  // the reference this view held goes
    // Given to a sizable item; else the stacking shrinks this view by it.
    resizeSizable(length);
  } else {
    // The view is not a child of this group, so it took up no length here and there is nothing to
    // hand on.
    item->view = nullptr;
  }
  relayout();
  updateCustomWindowSizeLimits(this);
  // Comes last, because this may be the final reference and the item is used up to here.
  item->release();
}

bool UCustomGroupView::resizeSizable(int32_t delta) {
  if (delta == 0) return true;
  const bool vertical = isVertical();
  for (UExtCustomSettingsItem* item : items_) {
    UView* view = item->view;
    if (!view || view->getParent() != this || !(item->flags & UCustomSettingsItem::kSizable)) continue;
    URect frame(view->getFrameRect());
    const int32_t length = lengthOf(frame);
    if (delta < 0) {
      UCustomSizeLimits limits;
      getViewLimits(view, limits);
      const int32_t minimum = vertical ? limits.minHeight : limits.minWidth;
      // The change goes to one view whole and is not split. For delta -50, a view of 80 with
      // minimum 40 would drop to 30 and is skipped; the next, 200 with minimum 100, becomes 150
      // and ends the search.
      if (length + delta < minimum) continue;
    }
    if (vertical) frame.bottom += delta;
    else frame.right += delta;
    view->setFrameRect(frame, true);
    return true;
  }
  return false;
}

// A nested group reports its combined limits, a fixed or unknown view is pinned to its present
// size, and a sizable item follows its template. False is returned for a null view alone.
bool UCustomGroupView::getViewLimits(UView* view, UCustomSizeLimits& out) const {
  out = UCustomSizeLimits();
  if (!view) return false;
  if (isGroupView(view)) {
    out = static_cast<UCustomGroupView*>(view)->getLimits();
    return true;
  }
  const URect& frame = view->getFrameRect();
  UExtCustomSettingsItem* item = itemOfView(view);
  if (!item || !(item->flags & UCustomSettingsItem::kSizable)) {
    out.minWidth = out.maxWidth = frame.getWidth();
    out.minHeight = out.maxHeight = frame.getHeight();
    return true;
  }
  UITemplateElement* element = itemTemplate(item);
  // One non-zero side is enough for the template's limits to apply. Left and top are minimums,
  // right and bottom maximums, with zero as no maximum: (50, 20, 0, 0) gives at least 50 by 20 and
  // no upper end.
  if (element && (element->sizeLimit.left || element->sizeLimit.top || element->sizeLimit.right ||
                  element->sizeLimit.bottom)) {
    out.minWidth = element->sizeLimit.left;
    out.minHeight = element->sizeLimit.top;
    out.maxWidth = element->sizeLimit.right > 0 ? element->sizeLimit.right : UCustomSizeLimits::kNoLimit;
    out.maxHeight = element->sizeLimit.bottom > 0 ? element->sizeLimit.bottom : UCustomSizeLimits::kNoLimit;
    return true;
  }
  // The smaller of template and present size, so the present size never falls below its own
  // minimum. With a template width of 80 and a frame of 120, the width may go from 80 to 120, or
  // without end when the view is attached to the right.
  out.minWidth = element ? std::min(element->width, frame.getWidth()) : frame.getWidth();
  out.minHeight = element ? std::min(element->height, frame.getHeight()) : frame.getHeight();
  out.maxWidth = (view->getAttachment() & kAttachRight) ? UCustomSizeLimits::kNoLimit : frame.getWidth();
  out.maxHeight = (view->getAttachment() & kAttachBottom) ? UCustomSizeLimits::kNoLimit : frame.getHeight();
  return true;
}

UCustomSizeLimits UCustomGroupView::getLimits() const {
  const bool vertical = isVertical();
  int32_t minAlong = 0, maxAlong = 0;
  int32_t minDepth = 0, maxDepth = 0;
  bool any = false;
  for (int i = 0; i < getSubViewCount(); ++i) {
    UCustomSizeLimits sub;
    if (!getViewLimits(getSubView(i), sub) || sub.allZero()) continue;
    const int32_t subMinAlong = vertical ? sub.minHeight : sub.minWidth;
    const int32_t subMaxAlong = vertical ? sub.maxHeight : sub.maxWidth;
    const int32_t subMinDepth = vertical ? sub.minWidth : sub.minHeight;
    const int32_t subMaxDepth = vertical ? sub.maxWidth : sub.maxHeight;
    minAlong = customLimitSum(minAlong, subMinAlong);
    maxAlong = std::max(maxAlong, subMaxAlong);
    // The flag lets the first counted sub-view set the depth, since the starting zeros would
    // otherwise win every std::min.
    minDepth = any ? std::min(minDepth, subMinDepth) : subMinDepth;
    maxDepth = any ? std::min(maxDepth, subMaxDepth) : subMaxDepth;
    any = true;
  }
  // Keeps the maximum from falling below the minimum: fixed views of 100 and 150 give a minimum of
  // 250 and a largest single maximum of 150, which is raised to 250.
  maxAlong = std::max(maxAlong, minAlong);
  UCustomSizeLimits out;
  if (vertical) {
    out.minHeight = minAlong, out.maxHeight = maxAlong, out.minWidth = minDepth, out.maxWidth = maxDepth;
  } else {
    out.minWidth = minAlong, out.maxWidth = maxAlong, out.minHeight = minDepth, out.maxHeight = maxDepth;
  }
  return out;
}

int UCustomGroupView::notify(FMessage& message) {
  if (message.isName("updateSizeLimits")) {
    updateCustomWindowSizeLimits(this);
    return 1;
  }
  return URowColumn::notify(message);
}

bool UCustomGroupView::setSubViewFrame(UView* view, const URect& rect, bool redraw) {
  // The depth matching below is meant for nested groups while the layout is active; other cases
  // take the usual row and column path.
  if (!isGroupView(view) || getLayout().suspended) return URowColumn::setSubViewFrame(view, rect, redraw);
  auto* nested = static_cast<UCustomGroupView*>(view);
  const bool empty = rect.isEmpty();
  URect target(rect);
  // An empty rectangle may still have one side, such as (10, 0, 10, 30) with height 30. Collapsing
  // it to its corner makes length and depth both zero.
  if (empty) target.set(rect.left, rect.top, rect.left, rect.top);
  const int32_t oldLength = nested->lengthOf(view->getFrameRect());
  UView::setSubViewFrame(view, target, redraw);
  const bool grew = empty || nested->lengthOf(target) >= oldLength;
  int32_t depth = 0;
  bool first = true;
  for (int i = 0; i < getSubViewCount(); ++i) {
    const int32_t d = depthOf(getSubView(i)->getFrameRect());
    // All sub-views are to share one depth, and the direction of the change picks it: with depths
    // 40 and 60, a group that grew or kept its length leads to 60, one that shrank to 40.
    depth = first ? d : (grew ? std::max(depth, d) : std::min(depth, d));
    first = false;
  }
  if (!empty) {
    const bool vertical = isVertical();
    for (int i = 0; i < getSubViewCount(); ++i) {
      UView* sub = getSubView(i);
      URect r(sub->getFrameRect());
      if (depthOf(r) == depth) continue;
      if (vertical) r.right = r.left + depth;
      else r.bottom = r.top + depth;
      sub->setFrameRect(r, redraw);
    }
  }
  relayout();
  return true;
}

bool UCustomGroupView::hitGap(const UPoint& point, UView*& first, UView*& second) {
  first = second = nullptr;
  if (separators_) {
    // A box of 11 by 11 around the point gives the narrow gap a wider grip. Exactly two sub-views
    // must touch it; one, or three at a crossing, is no gap.
    const URect box(point.x - 5, point.y - 5, point.x + 6, point.y + 6);
    std::vector<UView*> found;
    for (int i = 0; i < getSubViewCount(); ++i) {
      UView* sub = getSubView(i);
      if (!sub->getFrameRect().overlaps(box)) continue;
      // A sub-view that is neither group nor item rules out a drag here, even if two others were
      // found already.
      if (!isGroupView(sub) && !itemOfView(sub)) {
        found.clear();
        break;
      }
      found.push_back(sub);
    }
    if (found.size() == 2) {
      const bool vertical = isVertical();
      first = found[0], second = found[1];
      const int32_t a = vertical ? first->getFrameRect().top : first->getFrameRect().left;
      const int32_t b = vertical ? second->getFrameRect().top : second->getFrameRect().left;
      // Sub-view order need not follow the screen, but dragGapBy() expects the left or upper
      // neighbour first.
      if (b < a) std::swap(first, second);
      setCursorShape(getResourceCursor(vertical ? kSplitterCursorVertical : kSplitterCursorHorizontal));
      return true;
    }
  }
  first = second = nullptr;
  setCursorShape(nullptr);
  return false;
}

bool UCustomGroupView::onMouseMove(const UPoint& point) {
  if (!separators_) return false;
  UView* a;
  UView* b;
  // Called for its effect on the cursor; the two views found are not used.
  return hitGap(point, a, b);
}

bool UCustomGroupView::onMouseEnter(const UPoint& point) {
  if (!separators_) return false;
  UView* a;
  UView* b;
  return hitGap(point, a, b);
}

bool UCustomGroupView::onMouseLeave(const UPoint& /*point*/) {
  if (separators_) setCursorShape(nullptr);
  return true;
}

bool UCustomGroupView::onMouseDown(const UPoint& point) {
  if (URowColumn::onMouseDown(point)) return true;
  if (!separators_) return false;
  UView* first;
  UView* second;
  if (!hitGap(point, first, second)) return false;
  UController* controller = UController::get();
  const bool vertical = isVertical();
  UPoint last(point);
  // The drag is tracked inside this call until the button is up or trackMouseStep() ends it. Each
  // step hands on the movement since the previous one, not since the click.
  while (controller && isMouseButtonDown()) {
    if (!controller->trackMouseStep()) break;
    UPoint now;
    getMousePosition(now);
    const int32_t delta = vertical ? now.y - last.y : now.x - last.x;
    if (delta) dragGapBy(first, second, delta);
    last = now;
  }
  return true;
}

bool UCustomGroupView::dragGapBy(UView* first, UView* second, int32_t delta) {
  if (!first || !second || delta == 0) return false;
  const bool vertical = isVertical();
  UCustomSizeLimits a, b;
  getViewLimits(first, a);
  getViewLimits(second, b);
  // The far edge of the first and the near edge of the second move; each size stays in its
  // limits (a fixed neighbour keeps its size and moves).
  auto clampLength = [](int64_t length, int32_t minimum, int32_t maximum) {
    // The maximum is applied first and the minimum last, so the minimum wins if they conflict; a
    // negative minimum counts as 0.
    return int32_t(std::max<int64_t>(std::min<int64_t>(length, maximum), std::max(minimum, 0)));
  };
  URect ra(first->getFrameRect()), rb(second->getFrameRect());
  // Each side is clamped by itself, so the two lengths need not add up to the old sum. A sizable
  // first of 100 and a fixed second of 80, dragged by 20, become 120 and 80, and the second moves
  // along.
  const int32_t lenA = clampLength(int64_t(lengthOf(ra)) + delta, vertical ? a.minHeight : a.minWidth,
                                   vertical ? a.maxHeight : a.maxWidth);
  const int32_t lenB = clampLength(int64_t(lengthOf(rb)) - delta, vertical ? b.minHeight : b.minWidth,
                                   vertical ? b.maxHeight : b.maxWidth);
  if (lenA == lengthOf(ra) && lenB == lengthOf(rb)) return false;
  if (vertical) {
    ra.bottom = ra.top + lenA;
    rb.set(rb.left, ra.bottom, rb.right, ra.bottom + lenB);
  } else {
    ra.right = ra.left + lenA;
    rb.set(ra.right, rb.top, ra.right + lenB, rb.bottom);
  }
  {
    // Holds painting over both frame changes and the relayout, so that the half-moved state is not
    // drawn.
    PaintHold hold(this);
    // Calls UView directly, since this class's own setSubViewFrame() would match depths and
    // relayout after the first view, before the second has its frame.
    UView::setSubViewFrame(first, ra, false);
    UView::setSubViewFrame(second, rb, false);
    relayout();
  }
  return true;
}

// ---- window limits and growth ----

void growCustomEnclosingViews(UView* view, int32_t dx, int32_t dy) {
  if (!view || (dx == 0 && dy == 0)) return;
  for (UView* v = view; v; v = v->getParent()) {
    if (v->isKindOf("UWindow")) {
      auto* window = static_cast<UWindow*>(v);
      // The limits are opened first, because the present maximum could stop the window from
      // growing. The caller has to set proper limits afterwards, as insertItem() does.
      window->setSizeLimits(URect(1, 1, UCustomSizeLimits::kNoLimit, UCustomSizeLimits::kNoLimit));
      const UPoint size = window->getSize();
      const bool frozen = (v->getFlags() & UView::kNoSubViewResize) != 0;
      // The views on the way up have each been grown already; if the window resized its sub-views
      // as well, they would grow twice.
      v->setNoSubViewResize(true);
      window->setSize(UPoint(customLimitSum(size.x, dx), customLimitSum(size.y, dy)));
      v->setNoSubViewResize(frozen);
      break;
    }
    URect r(v->getFrameRect());
    r.right = customLimitSum(r.right, dx);
    r.bottom = customLimitSum(r.bottom, dy);
    setFrameFrozen(v, r);
  }
}

void updateCustomWindowSizeLimits(UView* view) {
  // Starting from the outermost panel makes a change deep in nested panels count towards the
  // limits of the whole window.
  UCustomView* outer = outermostCustomView(view);
  if (!outer) return;
  UWindow* window = outer->getWindow();
  UCustomGroupView* root = rootGroupOf(outer);
  if (!window || !root) return;
  const UCustomSizeLimits limits = root->getLimits();
  const UPoint size = window->getSize();
  // What the window needs besides the root group. With a window of 500 and a root of 460 the extra
  // is 40, so a minimum of 200 becomes 240, while an unlimited maximum stays unlimited through the
  // clamped sum.
  const int32_t extraX = size.x - root->getFrameRect().getWidth();
  const int32_t extraY = size.y - root->getFrameRect().getHeight();
  URect wanted(customLimitSum(limits.minWidth, extraX), customLimitSum(limits.minHeight, extraY),
               customLimitSum(limits.maxWidth, extraX), customLimitSum(limits.maxHeight, extraY));
  window->setSizeLimits(wanted);
}

// ---- the view creator ----

namespace cview_detail {

// The kind of object decides between a plain and an extended panel; a null or other object gives
// null. The spacing is set before the panel is returned, so its first arrangement can use it.
UView* makeCustomViewByName(const UIViewMaking& making) {
  CmObject* object = making.object;
  UCustomView* view = nullptr;
  if (object && object->isKindOf("UCustomViewSettings")) {
    view = new UCustomView(static_cast<UCustomViewSettings*>(object), making.controller, making.rect);
  } else if (object && object->isKindOf("UCustomViewLayouts")) {
    view = new UExtCustomView(object, making.controller, making.rect);
  }
  if (view) view->setSpacing(making.spacing);
  return view;
}

}  // namespace cview_detail

void registerCustomViewClasses() {
  CmClassRegistry::registerClasses(
      {&UCustomView::kMetaClass, &UExtCustomView::kMetaClass, &UCustomGroupView::kMetaClass});
  registerViewCreator("UCustomView", &makeCustomViewByName);
}

/*
 * Turns a held mouse button into a finished edit. The track loops of the direct, select, size and
 * line manipulators poll the viewer for the pointer, adjust the point, and pass it to the hooks
 * through notifyStep with phase 1 at the start, 2 for steps and 3 at the end. What they collect
 * stays in members (a band, a new rectangle, an end point), and apply reads it afterwards, so
 * track has to run first. In the select, size and line classes apply offers the result to the
 * handler and acts itself only when that declines: it edits the selection or sends an "Interpret"
 * message carrying a GAction.
 */
#include "framework/editing/Manipulator.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/MetaClass.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/ManipHooks.h"
#include "framework/editing/RubberBand.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Viewer.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"

namespace manipulator_detail {

int currentModifiers() {
  UController* controller = UController::get();
  return controller ? controller->getModifiers() : 0;
}

bool escapeHeld() {
  UController* controller = UController::get();
  return controller && controller->isEscapePressed();
}

// Without a controller this is false, which ends the mouse loops instead of letting them spin on
// the button state.
bool trackStep() {
  UController* controller = UController::get();
  return controller && controller->trackMouseStep();
}

// The "Size Objects" mask of the entry, 0 without the set.
int32_t sizeObjectsKeys(const char* entry) {
  return GEditModifierPool::get().getModifiers("Size Objects", entry);
}

// The match is exact: an extra modifier held besides the entry's keys makes it false. A mask of 0
// means the entry has no keys, and the test keeps it from matching when no modifier is pressed.
bool sizeKeysHeld(const char* entry) {
  const int32_t keys = sizeObjectsKeys(entry);
  return keys != 0 && keys == currentModifiers();
}

// Both borders are inside: with left 10 and right 50, x = 50 stays and x = 53 becomes 50.
void clampInto(UPoint& p, const URectCoords& r) {
  if (p.x < r.left) p.x = r.left;
  if (p.x > r.right) p.x = r.right;
  if (p.y < r.top) p.y = r.top;
  if (p.y > r.bottom) p.y = r.bottom;
}

// New minus old of the moving edge on one axis (left before right, top before bottom); 0 when
// neither edge of the axis moves.
int32_t edgeDelta(int32_t edges, const URectCoords& now, const URectCoords& old, bool vertical) {
  // Left is tested before right and top before bottom, the same precedence as in moveEdges. A left
  // edge going from 50 to 40 gives -10, although the object grows.
  if (edges & (vertical ? GSizeManipulator::kTop : GSizeManipulator::kLeft))
    return vertical ? now.top - old.top : now.left - old.left;
  if (edges & (vertical ? GSizeManipulator::kBottom : GSizeManipulator::kRight))
    return vertical ? now.bottom - old.bottom : now.right - old.right;
  return 0;
}

// Sends "Interpret" with the action to the view; 0 without view.
int interpret(UView* view, GAction* action) {
  // The message only borrows the action (the false argument), so the caller keeps its reference
  // and releases it after this returns.
  if (!view) return 0;
  FMessage message("Interpret");
  message.setObject("Action", action, false);
  return view->notify(message);
}

}  // namespace manipulator_detail

CM_REGISTER_CLASS(GManipulator, CmObject, 0);
CM_REGISTER_CLASS(GNullManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GDirectManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GSelectManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GSizeManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GLineManipulator, GManipulator, 0);

// GManipulator ------------------------------------------------------------------------------

GManipulator::GManipulator() { hooks_.setOwnership(CmContainer::kOwning); }

// A manipulator made for a view starts in phase 1 with kTracking set, while the default
// constructor leaves phase and flags at 0.
GManipulator::GManipulator(GViewer* view, const UPoint& point, GSelection* selection)
    : view_(view), selection_(selection), start_(point), phase_(1), flags_(kTracking) {
  hooks_.setOwnership(CmContainer::kOwning);
}

// The hook list is owning, so its copy clones every hook.
GManipulator::GManipulator(const GManipulator& other)
    : CmObject(),
      view_(other.view_),
      handler_(other.handler_),
      selection_(other.selection_),
      start_(other.start_),
      hooks_(other.hooks_),
      phase_(other.phase_),
      flags_(other.flags_),
      overlay_(other.overlay_) {
  // attributes_ is still null here, so getAttributes makes a new table for the copy. Sharing the
  // pointer would have both destructors delete the same table.
  if (other.attributes_) getAttributes().copyFrom(*other.attributes_);
}

GManipulator::~GManipulator() { delete attributes_; }

FAttributeTable& GManipulator::getAttributes() {
  if (!attributes_) attributes_ = new FAttributeTable;
  return *attributes_;
}

// The base class has no mouse loop and reports success at once. Its apply then depends wholly on
// the handler and is false without one.
bool GManipulator::track() { return true; }
bool GManipulator::apply() { return handler_ ? handler_->perform(this) : false; }
GViewer* GManipulator::getView() const { return view_; }
void GManipulator::setView(GViewer* view) { view_ = view; }
bool GManipulator::isSnappingEnabled() { return true; }

// The owning list takes over the reference held by the CmRef, which is detached only when the add
// succeeded. Otherwise the CmRef still holds it and drops it on return.
void GManipulator::addHook(CmRef<GManipulationHook> hook) {
  if (hook && hooks_.add(hook.get())) hook.detach();
}

// The phase is stored first because the viewer and the hooks get only the manipulator and the
// point and read the phase from getPhase. The viewer is told before the hooks. The next node is
// read after each update returns, so a hook must not take itself out of the list during the call.
void GManipulator::notifyStep(const UPoint& point, int32_t phase, bool tellViewer) {
  phase_ = phase;
  if (tellViewer && view_) view_->manipulationStep(this, point);
  for (CmLinkedListNode* node = hooks_.getHead(); node; node = node->next)
    static_cast<GManipulationHook*>(node->element)->update(this, point);
}

// Shows or hides just the text boxes around a scroll by pretending a step (2) or an end (3). The
// real phase is put back afterwards, so the gesture does not look finished to later readers.
void GManipulator::notifyTextHooks(bool visible, const UPoint& point) {
  const int32_t kept = phase_;
  phase_ = visible ? 2 : 3;
  for (CmLinkedListNode* node = hooks_.getHead(); node; node = node->next) {
    if (node->element->isKindOf("GStringFeedbackManipHook"))
      static_cast<GManipulationHook*>(node->element)->update(this, point);
  }
  phase_ = kept;
}

UDrawPort* GManipulator::getOverlayPort(UView* view) { return overlay_.getDrawPort(view ? view : view_); }

// A null view falls back to the manipulator's own, and the erase is requested as immediate.
void GManipulator::eraseOverlay(const URect& rect, UView* view) {
  overlay_.erase(rect, view ? view : view_, true);
}

// GNullManipulator --------------------------------------------------------------------------

GNullManipulator::GNullManipulator(bool result) {
  // The wanted result is kept in the phase: 1 for true, 0 for false. ResultHandler reads it back,
  // so a later setPhase also changes what apply returns.
  handler_ = &result_;
  flags_ = kTracking;
  phase_ = result ? 1 : 0;
}

GNullManipulator::GNullManipulator(const GNullManipulator& other) : GManipulator(other) {
  // The base copy has just taken the other object's handler_, which points into that object.
  // Without this line the pointer would dangle once the original is gone.
  handler_ = &result_;
}

bool GNullManipulator::track() { return true; }
bool GNullManipulator::apply() { return result_.perform(this); }

bool GNullManipulator::ResultHandler::perform(GManipulator* manipulator) {
  return manipulator && manipulator->getPhase() > 0;
}

// GDirectManipulator ------------------------------------------------------------------------

GDirectManipulator::GDirectManipulator(GViewer* view, const UPoint& point, int32_t options,
                                       CmObject* feedback)
    : GManipulator(view, point, nullptr), feedback_(feedback), options_(options) {}

// Reports to the viewer through directManipulationStep, which is why notifyStep is called with
// tellViewer false. The order within a step matters: offset, snap, axis lock, scroll, clamp, and
// only then the comparison with the last point.
bool GDirectManipulator::track() {
  if (!view_) return false;
  const bool constrains = (options_ & kCtrlAxis) != 0;
  // Ctrl already held at the start makes the axis be chosen anew at every step. Ctrl pressed later
  // chooses it once and keeps it until the key is released.
  const bool latched = constrains && (manipulator_detail::currentModifiers() & 4) != 0;
  UPoint last(start_.x + offset_.x, start_.y + offset_.y);
  if (options_ & kSnap) view_->snapPoint(last, this);
  URect visible;
  view_->getVisibleRect(visible);
  notifyStep(last, 1, false);
  view_->directManipulationStep(this, last);
  bool scrollAllowed = true;
  int axis = 0;  // 1 vertical, 2 horizontal, chosen while Ctrl is held
  while (view_->isMouseButtonDown() && manipulator_detail::trackStep()) {
    UPoint p;
    view_->getMousePosition(p);
    p.x += offset_.x;
    p.y += offset_.y;
    if (options_ & kSnap) view_->snapPoint(p, this);
    if (constrains) {
      const bool ctrl = (manipulator_detail::currentModifiers() & 4) != 0;
      if (latched || !ctrl) axis = 0;
      if (latched || (ctrl && axis == 0)) {
        const int32_t dx = std::abs(start_.x - p.x);
        const int32_t dy = std::abs(start_.y - p.y);
        // The larger distance wins and a tie goes to vertical. From a start of (100, 100), a point
        // at (130, 110) gives dx 30 and dy 10, so the axis is 2 and y is held at 100.
        axis = dy >= dx ? 1 : 2;
      }
      if (axis == 1) p.x = start_.x;
      if (axis == 2) p.y = start_.y;
    }
    // After a scroll that failed, no further one is tried until the clamped point has moved, so a
    // pointer resting outside the view does not flicker the text boxes on every pass.
    if ((options_ & kAutoScroll) && scrollAllowed && !visible.containsPoint(p)) {
      notifyTextHooks(false, p);
      if (view_->scrollPointVisible(p))
        view_->getVisibleRect(visible);
      else
        scrollAllowed = false;
      notifyTextHooks(true, p);
    }
    // This must follow the scroll test, since a clamped point would never lie outside. With
    // visible.right at 400, x = 430 becomes 400 unless the option turns the clamp off.
    if (!(options_ & kNoHorizontalClamp))
      p.x = p.x < visible.left ? visible.left : (p.x > visible.right ? visible.right : p.x);
    if (!(options_ & kNoVerticalClamp))
      p.y = p.y < visible.top ? visible.top : (p.y > visible.bottom ? visible.bottom : p.y);
    if (p.x == last.x && p.y == last.y) continue;
    notifyStep(p, 2, false);
    view_->directManipulationStep(this, p);
    last = p;
    scrollAllowed = true;
  }
  notifyStep(last, 3, false);
  view_->directManipulationStep(this, last);
  return true;
}

// GSelectManipulator ------------------------------------------------------------------------

namespace manipulator_detail {

URubberBand* newSelectBand(UView* view, const UPoint& point) {
  // The band starts with no width or height at the press, which is also its tracking point.
  return new URubberBand(view, URect(point.x, point.y, point.x, point.y), point, 0x8028);
}

}  // namespace manipulator_detail

GSelectManipulator::GSelectManipulator(GViewer* view, const UPoint& point, GSelection* selection)
    : GManipulator(view, point, selection), band_(manipulator_detail::newSelectBand(view, point)) {}

GSelectManipulator::GSelectManipulator(const GSelectManipulator& other) : GManipulator(other) {
  // A band of its own: the band is owned, so sharing it would free it twice.
  if (other.band_) band_ = static_cast<URubberBand*>(other.band_->clone());
}

GSelectManipulator::~GSelectManipulator() {
  // The band is reference counted, so it is released and not deleted.
  if (band_) band_->release();
}

bool GSelectManipulator::getRubberBandRect(URect& rect) {
  if (!band_) return false;
  band_->getRect(rect);
  return true;
}

// Escape ends the loop before the new position is read, so the final step repeats the last tracked
// point. Phase 3 is sent even then, which lets the viewer and hooks finish, and the false result
// tells the caller not to apply.
bool GSelectManipulator::track() {
  if (!band_ || !view_) return false;
  band_->show();
  notifyStep(start_, 1, true);
  URect visible;
  view_->getVisibleRect(visible);
  UPoint p(start_);
  bool cancelled = false;
  while (view_->isMouseButtonDown()) {
    if (!manipulator_detail::trackStep()) break;
    if (manipulator_detail::escapeHeld()) {
      cancelled = true;
      break;
    }
    view_->getMousePosition(p);
    if (!visible.containsPoint(p)) {
      // The band is off the screen while the view scrolls and comes back afterwards; the visible
      // rectangle is read again only when the scroll happened.
      band_->hide();
      if (view_->scrollPointVisible(p)) view_->getVisibleRect(visible);
      band_->show();
    }
    band_->track(p);
    notifyStep(p, 2, true);
  }
  band_->hide();
  notifyStep(p, 3, true);
  return !cancelled;
}

bool GSelectManipulator::apply() {
  if (handler_ && handler_->perform(this)) return true;
  if (!view_) return false;
  GSelection* selection = view_->getSelection();
  URect rect;
  getRubberBandRect(rect);
  CmLinkedList found;
  if (!selection || !view_->collectObjectsInRect(rect, found)) return false;
  std::unique_ptr<CmIterator> it(found.newIterator());
  // The modifiers are read now, after the mouse loop, so Ctrl counts if it is held at the release.
  // It toggles: with A and B selected and B and C found, A and C remain. Walking the separate
  // found list keeps the iteration independent of these changes.
  if (manipulator_detail::currentModifiers() & 4) {
    UWindow* window = view_->getWindow();
    // Painting stays suspended if the caller had already suspended it; only the outermost
    // suspension ends with a paint.
    const bool wasSuspended = window && window->isPaintSuspended();
    if (window) window->setPaintSuspended(true);
    view_->selectionWillChange(selection);
    while (CmObject* object = it->next()) {
      if (selection->contains(object))
        selection->remove(object);
      else
        selection->add(object);
    }
    view_->selectionChanged(selection);
    if (window) {
      window->setPaintSuspended(wasSuspended);
      if (!wasSuspended) window->paint(true);
    }
  } else {
    while (CmObject* object = it->next()) selection->add(object);
    view_->selectionChanged(selection);
  }
  // With several objects found there is no single candidate, so the current object is left alone.
  if (found.getCount() == 1) view_->setCurrentObject(found.at(0), false);
  return true;
}

// GSizeManipulator --------------------------------------------------------------------------

GSizeManipulator::GSizeManipulator() { additional_.setOwnership(CmContainer::kOwning); }

// The new rectangle starts equal to the old one, so apply without any movement sends no action.
// Both limits start the same, until setCommonPositionLimit gives the second its own value.
GSizeManipulator::GSizeManipulator(GViewer* view, const UPoint& point, int32_t edges, const URect& objectRect,
                                   const URect& limit, CmObject* object)
    : GManipulator(view, point, nullptr),
      edgeFlags_(edges),
      press_(point),
      oldRect_(objectRect),
      newRect_(objectRect),
      limit_(limit),
      commonLimit_(limit),
      object_(object) {
  additional_.setOwnership(CmContainer::kOwning);
  if (view && view->isCrossHairEnabled())
    addHook(CmRef<GManipulationHook>::adopt(new GCrossHairCursorManipHook));
}

bool GSizeManipulator::getNewRect(URect& rect) {
  rect = newRect_;
  return true;
}

bool GSizeManipulator::getOldRect(URect& rect) {
  rect = oldRect_;
  return true;
}

void GSizeManipulator::addAdditionalObject(CmRef<CmObject> object) {
  if (object && additional_.add(object.get())) object.detach();
}

void GSizeManipulator::setCommonPositionLimit(const URect& rect) { commonLimit_ = rect; }

int32_t GSizeManipulator::getHorizontalDelta() {
  URect now;
  getNewRect(now);
  return manipulator_detail::edgeDelta(edgeFlags_, now, oldRect_, false);
}

int32_t GSizeManipulator::getVerticalDelta() {
  URect now;
  getNewRect(now);
  return manipulator_detail::edgeDelta(edgeFlags_, now, oldRect_, true);
}

// The flag holds for the whole gesture, while the keys are asked for at each call. They can
// therefore switch snapping on and off during the drag, and apply asks once more for the action.
bool GSizeManipulator::isSnappingEnabled() {
  if (edgeFlags_ & kNoSnapping) return false;
  return !manipulator_detail::sizeKeysHeld("Disable Snapping");
}

namespace manipulator_detail {

// One band of a size gesture with its horizontal distance to the main object's band.
struct SizeBand {
  URubberBand* band;
  int32_t distance;
};

}  // namespace manipulator_detail

bool GSizeManipulator::track() {
  if (!view_) return false;
  const bool horizontal = (edgeFlags_ & (kLeft | kRight)) != 0;
  const bool vertical = (edgeFlags_ & (kTop | kBottom)) != 0;
  // The band's mode bits differ from the edge flags: left and top together are 0x3 as flags and
  // 0x14 as a mode.
  int16_t mode = 0;
  if (edgeFlags_ & kLeft)
    mode |= 0x4;
  else if (edgeFlags_ & kRight)
    mode |= 0x8;
  if (edgeFlags_ & kTop)
    mode |= 0x10;
  else if (edgeFlags_ & kBottom)
    mode |= 0x20;
  const bool twoDimensional = horizontal && vertical;
  // Tracked points get the same offset, so the press must be shifted too or the atPress comparison
  // would not match. The shift stays in press_, so one manipulator serves one gesture.
  press_.x += offset_.x;
  press_.y += offset_.y;

  std::vector<manipulator_detail::SizeBand> bands;
  auto addBand = [&](const URect& rect, int32_t distance) {
    bands.push_back({new URubberBand(view_, rect, press_, mode), distance});
  };
  if (edgeFlags_ & kSizeSelection) {
    URect objectRect;
    const bool hasObject = object_ && view_->getObjectRect(object_, objectRect);
    // The main object's band goes in first because newRect_ is later read from the front band.
    if (hasObject) addBand(objectRect, 0);
    if (GSelection* selection = view_->getSelection()) {
      std::unique_ptr<CmIterator> it(selection->newIterator());
      while (CmObject* other = it ? it->next() : nullptr) {
        URect rect;
        if (other == object_ || !view_->getObjectRect(other, rect)) continue;
        int32_t distance = 0;
        // The distance keeps the bands in step. With main left at 50 and another at 80 it is 30,
        // so moving the main edge to 60 puts the other at 90. While the "Common Position" keys are
        // held the distance is dropped and both go to 60.
        if (hasObject && (edgeFlags_ & kLeft))
          distance = rect.left - objectRect.left;
        else if (hasObject && (edgeFlags_ & kRight))
          distance = rect.right - objectRect.right;
        addBand(rect, distance);
      }
    }
  } else {
    addBand(oldRect_, 0);
  }
  auto releaseBands = [&] {
    for (manipulator_detail::SizeBand& b : bands) b.band->release();
  };
  // Nothing to size: no band to follow the mouse.
  if (bands.empty()) return false;
  bands.front().band->getRect(newRect_);

  URect visible;
  view_->getVisibleRect(visible);
  for (manipulator_detail::SizeBand& b : bands) b.band->show();
  UPoint p(start_.x + offset_.x, start_.y + offset_.y);
  UPoint last(p);
  notifyStep(p, 1, true);
  bool cancelled = false, scrollAllowed = true, common = false;
  UPoint snap(0, 0);
  while (view_->isMouseButtonDown() && manipulator_detail::trackStep()) {
    view_->getMousePosition(p);
    p.x += offset_.x;
    p.y += offset_.y;
    const bool held = manipulator_detail::sizeKeysHeld("Common Position");
    const bool changed = held != common;
    common = held;
    if ((edgeFlags_ & kEscapeCancels) && manipulator_detail::escapeHeld()) {
      cancelled = true;
      break;
    }
    // A gesture on one axis ignores movement across it, so such movement neither counts as a step
    // nor hides that the pointer is back at the press.
    if (!twoDimensional) {
      if (horizontal)
        p.y = press_.y;
      else if (vertical)
        p.x = press_.x;
    }
    // Scrolling starts 10 units before the border: with visible.right at 400, x = 395 gives a
    // square reaching 405, which is no longer inside.
    URect around(p.x - 10, p.y - 10, p.x + 10, p.y + 10);
    if (scrollAllowed && !visible.containsRect(around)) {
      notifyTextHooks(false, p);
      for (manipulator_detail::SizeBand& b : bands) b.band->hide();
      if (view_->scrollRectVisible(around))
        view_->getVisibleRect(visible);
      else
        scrollAllowed = false;
      for (manipulator_detail::SizeBand& b : bands) b.band->show();
      notifyTextHooks(true, p);
    }
    // Back at the press the object keeps its rectangle, wherever on it the press was.
    const bool atPress = p.x == press_.x && p.y == press_.y;
    // Without kFollowSnapped the edges take the raw pointer, before snapPoint is called with this
    // manipulator. With it they wait for the snapped and limited point. For a pointer at 203
    // snapped to 200, the moving right edge is 203 or 200.
    if (!(edgeFlags_ & kFollowSnapped)) moveEdges(p, atPress);
    snap.x = p.x;
    if (vertical) snap.y = p.y;
    if (isSnappingEnabled()) view_->snapPoint(snap, this);
    p.x = snap.x;
    if (vertical) p.y = snap.y;
    // The limit comes after snapping, so a snap cannot carry x past it. Only x is limited here.
    const URect& limit = common ? commonLimit_ : limit_;
    if (p.x < limit.left) p.x = limit.left;
    if (p.x > limit.right) p.x = limit.right;
    if (edgeFlags_ & kFollowSnapped) moveEdges(p, atPress);
    // A press or release of the "Common Position" keys forces a step even with the mouse still,
    // because the bands have to move between their own distances and the shared position.
    if (p.x == last.x && p.y == last.y && !changed) continue;
    scrollAllowed = true;
    for (manipulator_detail::SizeBand& b : bands) b.band->hide();
    notifyStep(p, 2, true);
    for (manipulator_detail::SizeBand& b : bands) {
      UPoint to(p);
      if (!common) to.x += b.distance;
      b.band->track(to);
    }
    last = p;
  }
  // The bands are gone before phase 3 is sent, so the viewer and hooks handle the end without
  // them. This also runs after Escape.
  for (manipulator_detail::SizeBand& b : bands) b.band->hide();
  releaseBands();
  notifyStep(p, 3, true);
  return !cancelled;
}

// With the old left edge at 100 and a press at 103, returning to 103 restores 100; taking the
// point would shrink the object by 3.
void GSizeManipulator::moveEdges(const UPoint& p, bool atPress) {
  if (atPress) {
    newRect_ = oldRect_;
    return;
  }
  if (edgeFlags_ & kLeft)
    newRect_.left = p.x;
  else if (edgeFlags_ & kRight)
    newRect_.right = p.x;
  if (edgeFlags_ & kTop)
    newRect_.top = p.y;
  else if (edgeFlags_ & kBottom)
    newRect_.bottom = p.y;
}

bool GSizeManipulator::apply() {
  if (handler_ && handler_->perform(this)) return true;
  URect now, before;
  getNewRect(now);
  getOldRect(before);
  // An unchanged rectangle counts as done: no action is sent and the result is still true.
  if (now.equals(before)) return true;
  GAction* action = new GAction("Edit", "Size");
  // The true argument hands the new rectangles over to the action; object_ and the additional list
  // below are only lent.
  action->setObject("NewSize", new URect(now), true);
  action->setObject("OldSize", new URect(before), true);
  if (edgeFlags_ & kAlternative) action->setInt64("Alternative", 1);
  if (!isSnappingEnabled()) action->setInt64("No Snapping", 1);
  const bool common = manipulator_detail::sizeKeysHeld("Common Position");
  if (common) action->setInt64("Common Position", 1);
  if (object_) action->setObject("Object", object_, false);
  if (!additional_.isEmpty()) action->setObject("Additional Objects", &additional_, false);
  if (edgeFlags_ & kSizeSelection) action->setInt64("SizeSelection", 1);
  const URect& limit = common ? commonLimit_ : limit_;
  if (!limit.isEmpty()) action->setObject("MaxSize", new URect(limit), true);
  manipulator_detail::interpret(view_, action);
  // The list is a member of this manipulator, so it is taken out before the action is released and
  // cannot be reached through an action that someone still holds.
  action->removeAttribute("Additional Objects");
  action->release();
  return true;
}

// GLineManipulator --------------------------------------------------------------------------

GLineManipulator::GLineManipulator(GViewer* view, const UPoint& point)
    : GManipulator(view, point, nullptr), end_(point) {}

bool GLineManipulator::keepsStartX() { return false; }

// When both x are equal, start_ is the left point and end_ the right one. getRightPoint uses the
// same test, so the two never return the same member.
const UPoint& GLineManipulator::getLeftPoint() const { return end_.x < start_.x ? end_ : start_; }

const UPoint& GLineManipulator::getRightPoint() const { return end_.x < start_.x ? start_ : end_; }

bool GLineManipulator::track() {
  if (!view_) return false;
  URect visible;
  view_->getVisibleRect(visible);
  notifyStep(start_, 1, true);
  URubberBand* band =
      new URubberBand(view_, URect(end_.x, end_.y, end_.x + 2, end_.y + 2), UPoint(0, 0), 0x1);
  band->show();
  // The body runs before the button is checked, so end_ holds a real mouse position even when the
  // button is already up.
  do {
    view_->getMousePosition(end_);
    end_.x += offset_.x;
    end_.y += offset_.y;
    if (keepsStartX()) end_.x = start_.x;
    if (!visible.containsPoint(end_)) {
      band->hide();
      if (view_->scrollPointVisible(end_)) view_->getVisibleRect(visible);
      band->track(end_);
    }
    // Clamping follows the scroll, which needs the point outside. The limit comes last and has the
    // final word: with a visible right of 400 and a limit of 300, x = 450 ends at 300.
    manipulator_detail::clampInto(end_, visible);
    if (!limit_.isEmpty()) manipulator_detail::clampInto(end_, limit_);
    band->track(end_);
    notifyStep(end_, 2, true);
  } while (view_->isMouseButtonDown() && manipulator_detail::trackStep());
  band->hide();
  band->release();
  notifyStep(end_, 3, true);
  return true;
}

bool GLineManipulator::apply() {
  if (handler_ && handler_->perform(this)) return true;
  UPoint left(getLeftPoint()), right(getRightPoint());
  // A line without length sends nothing but still counts as applied. "Start" is the left point and
  // not the press: a drag from (80, 20) to (30, 50) sends Start (30, 50) and End (80, 20).
  if (left.x != right.x || left.y != right.y) {
    GAction* action = new GAction("Edit", "LineManipulation");
    action->setObject("Start", &left, false);
    action->setObject("End", &right, false);
    manipulator_detail::interpret(view_, action);
    // Both points are locals lent to the action, so they are removed before this function returns
    // and their addresses become invalid.
    action->removeAttribute("End");
    action->removeAttribute("Start");
    action->release();
  }
  return true;
}

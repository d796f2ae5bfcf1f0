/*
 * Implements an editing view that shows a model, holds a tool and a selection, and turns presses,
 * keys and drags into edits. A press asks a nested viewer and then the tool for a manipulator,
 * tracks it and applies the result, while a drop becomes an "Edit" action sent through notify. The
 * model, tool, selection and cross-hair are counted references, but the unit controller is stored
 * without one. That controller links the view to its siblings, so cross-hair changes are passed on
 * to it and tracking is reported to its edit controller. A viewer without a tool borrows the
 * nearest enclosing viewer's, and a nested viewer leaves the cross-hair to the outer one.
 */
#include "framework/editing/Viewer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/MetaClass.h"
#include "framework/views/KeyCode.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/CrossHair.h"
#include "framework/editing/EditController.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Tool.h"
#include "framework/editing/ViewerDrag.h"
#include "framework/base/Arrays.h"
#include "framework/editing/DropTarget.h"
#include "framework/io/Converter.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/ScrollView.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GViewer, UView, 0);

namespace viewer_detail {

// Framework key codes of the modifier keys and their modifier bits.
int modifierBitOfKey(const UKeyCode& key) {
  // A key that yields a character is no modifier key, whatever its code. The result 0 therefore
  // means "nothing to track", and both key handlers test for it.
  if (key.character != 0) return 0;
  switch (key.keyCode) {
    case 54:
      return UKeyCode::kShift;
    case 55:
      return UKeyCode::kCtrl;
    case 56:
      return UKeyCode::kAlt;
    default:
      return 0;
  }
}

}  // namespace viewer_detail

GViewer::GViewer() = default;

// The viewer holds a reference to the model and is also its dependant. The two are taken and given
// up together, here, in setModel and in the destructor.
GViewer::GViewer(const URect& frame, CmObject* model) : UView(frame, nullptr), model_(model) {
  if (model_) {
    model_->addRef();
    model_->addDependent(this);
  }
}

// The copy shares the model and registers as a further dependant of it. Tool, selection,
// cross-hair and controller are not taken over from the other viewer.
GViewer::GViewer(const GViewer& other) : UView(other), model_(other.model_) {
  if (model_) {
    model_->addRef();
    model_->addDependent(this);
  }
}

GViewer::~GViewer() {
  if (selection_) {
    // Silenced before the release, since others may still hold the selection while this viewer
    // goes.
    selection_->setNotifying(false);
    selection_->release();
    selection_ = nullptr;
  }
  if (tool_) {
    // The tool doesn't count its target, so it must forget this viewer before the reference goes;
    // a tool that lives on would otherwise point at a destroyed view.
    tool_->setTarget(nullptr);
    tool_->release();
    tool_ = nullptr;
  }
  if (crossHair_) {
    crossHair_->release();
    crossHair_ = nullptr;
  }
  setModel(nullptr);
}

CmObject* GViewer::getModel() const { return model_; }

void GViewer::setModel(CmObject* model) {
  // Needed for more than speed: below, the old model is released before the new one is referenced,
  // so with the same model the last reference could go first.
  if (model == model_) return;
  if (model_) {
    model_->removeDependent(this);
    model_->release();
  }
  model_ = model;
  if (model_) {
    model_->addRef();
    model_->addDependent(this);
  }
}

GEditUnitController* GViewer::getController() const { return controller_; }

// Hands the controller down to direct subviews that are viewers, each of which repeats this for
// its own. Null is passed down the same way.
void GViewer::setController(GEditUnitController* controller) {
  controller_ = controller;
  for (int i = 0, n = getSubViewCount(); i < n; ++i) {
    UView* sub = getSubView(i);
    if (sub && sub->isKindOf("GViewer")) static_cast<GViewer*>(sub)->setController(controller);
  }
}

GEditController* GViewer::getTrackingPartner() const {
  return controller_ ? controller_->getEditController() : nullptr;
}

// Takes over the caller's reference: the new selection is not counted again here, while the old
// one is released.
void GViewer::setSelection(GSelection* selection) {
  if (selection_) selection_->release();
  selection_ = selection;
}

// The selection is made on first use and then kept, so asking for it can create one. Code that
// only wants to know whether one exists looks at selection_ itself, as setTool does.
GSelection* GViewer::getSelection() {
  if (!selection_) selection_ = createSelection();
  return selection_;
}

GSelection* GViewer::createSelection() { return new GSelectionList(this); }

// Null means the selection has no single data object standing for it; acceptsData and
// unpackSelection then gather the selected objects one by one.
CmObject* GViewer::dataForSelection(GSelection*) { return nullptr; }
bool GViewer::selectionWillChange(GSelection*) { return false; }
bool GViewer::selectionChanged(GSelection*) { return false; }

// Finds the viewer under the point with the smallest getDepth value, the first found winning a
// tie, and passes the request on to it. This version makes no manipulator itself: the chain ends
// in null at a viewer without subviews or without a viewer at the point, unless an override on the
// way supplies one. Null makes onMouseDown turn to the tool.
GManipulator* GViewer::createChildManipulator(GTool* tool, const UPoint& point) {
  if (getSubViewCount() == 0) return nullptr;
  Collector views;
  UPoint local(point);
  collectViewsAt(local, views, true);
  GViewer* child = nullptr;
  int depth = 0;
  for (UView* view : views) {
    if (view == this || !view->isKindOf("GViewer")) continue;
    const int d = view->getDepth();
    if (!child || d < depth) {
      child = static_cast<GViewer*>(view);
      depth = d;
    }
  }
  if (!child) return nullptr;
  // The two viewers need not be parent and child, as plain views may lie between them, so the
  // point travels through window coordinates.
  UPoint inChild(point);
  localToWindow(inChild);
  child->windowToLocal(inChild);
  return child->createChildManipulator(tool, inChild);
}

// Defaults for viewers that don't handle these requests. False from applyManipulation lets
// onMouseDown offer the manipulator to the tool, and snapPoint leaves the point as it is.
bool GViewer::applyManipulation(GManipulator*) { return false; }
bool GViewer::manipulationStep(GManipulator*, const UPoint&) { return false; }
bool GViewer::directManipulationStep(GManipulator*, const UPoint&) { return false; }
bool GViewer::snapPoint(UPoint&, CmObject*) { return true; }
CmObject* GViewer::objectAt(const UPoint&) { return nullptr; }
bool GViewer::collectObjectsInRect(const URect&, CmContainer&) { return false; }
bool GViewer::getObjectRect(CmObject*, URect&) { return false; }
bool GViewer::getSelectionRect(GSelection*, URect&) { return false; }

// Judges by the object's top left corner alone: if that is visible nothing scrolls, even when the
// rest is cut off. Each axis moves only if asked for and if the corner lies outside on that axis.
void GViewer::scrollObjectIntoView(CmObject* object, bool horizontal, bool vertical) {
  URect rect;
  if (!object || !getObjectRect(object, rect)) return;
  const UPoint corner(rect.left, rect.top);
  URect visible;
  getVisibleRect(visible);
  if (visible.containsPoint(corner)) return;
  UView* scroller = findScrollView();
  UScrollTarget* target = scroller ? scroller->asScrollTarget() : nullptr;
  if (!target) return;
  if (horizontal && (corner.x < visible.left || corner.x > visible.right)) {
    // Leaves 20 units before the corner: an object starting at x = 500 gives the scroll value 480.
    if (UValue* value = target->getScrollValue(false)) value->setValue(corner.x - 20);
    if (GEditController* partner = getTrackingPartner()) {
      // Sent for horizontal scrolling only, and even when there was no scroll value to set.
      FMessage message("SuspendAutoScroll");
      partner->notify(message);
    }
  }
  if (vertical && (corner.y < visible.top || corner.y > visible.bottom)) {
    if (UValue* value = target->getScrollValue(true)) value->setValue(corner.y - 20);
  }
}

bool GViewer::setCurrentObject(CmObject*, bool) { return false; }
bool GViewer::acceptsObject(const UPoint&, CmObject*) { return false; }
bool GViewer::getDragFeedbackText(const UPoint&, UDragPack*, CmTextBase&) { return false; }
bool GViewer::getDragOffset(const URect&, UDragPack*, UPoint&) { return false; }

// Climbs outward until a viewer with its own tool is found; null when none has one. The key
// handlers use tool_ directly and so ignore a borrowed tool.
GTool* GViewer::getTool() const {
  if (tool_) return tool_;
  GViewer* outer = findEnclosingViewer();
  return outer ? outer->getTool() : nullptr;
}

// Switches tools and, if the new one can't work on the present kind of selection, swaps the
// selection too. Kinds are bits: a selection of kind 2 meets a tool for kind 1 as 2 & 1 = 0 and is
// replaced, while a tool for kinds 3 keeps it. A null tool, a tool with no kinds or kKeepSelection
// leaves the selection alone.
void GViewer::setTool(GTool* tool) {
  bool replace = false;
  if (selection_ && tool && tool->getSelectionKinds() != 0 && !(viewerFlags_ & kKeepSelection) &&
      (selection_->getKind() & tool->getSelectionKinds()) == 0) {
    selection_->reset();
    selectionWillChange(selection_);
    selection_->removeAll();
    replace = true;
  }
  // The new reference first: the tool may be the current one.
  if (tool) tool->addRef();
  if (tool_) {
    // The old tool's flags decide this, so it has to happen before that tool is released.
    if ((tool_->getFlags() & GTool::kUsesCrossHair) && crossHair_) hideCrossHair(false);
    tool_->setTarget(nullptr);
    tool_->release();
  }
  tool_ = tool;
  if (replace) {
    selection_->release();
    selection_ = nullptr;
  }
  // Setting the target comes after the old tool's target was cleared; when both are the same tool,
  // the other order would leave it without one.
  if (tool_) {
    setFocusable(true);
    tool_->setTarget(this);
  }
  // Made last, so that createSelection runs with the new tool already in place.
  if (replace) selection_ = createSelection();
}

bool GViewer::adjustCrossHairPoint(UPoint& point, CmObject* context) {
  snapPoint(point, context);
  return true;
}

// The leading :: picks the free function; without it the method would call itself without end.
bool GViewer::isCrossHairEnabled() { return ::isCrossHairEnabled(); }

void GViewer::drawCrossHair(const URect& updateRect) {
  if (crossHair_) crossHair_->draw(updateRect);
}

bool GViewer::showsCrossHairWhileDragging() { return false; }

// Messages and events ------------------------------------------------------------------------

int GViewer::notify(FMessage& message) {
  // Answers whether an "Edit" action is possible now: 1 for yes, 0 for no or unknown, -1 when the
  // message carries no action. Other messages, among them the "Interpret" that drop sends, go to
  // the base class.
  if (!message.isName("CanInterpret")) return UView::notify(message);
  CmObject* object = message.getObject("Action");
  if (!object || !object->isKindOf("GAction")) return -1;
  GAction* action = static_cast<GAction*>(object);
  if (!cmNameEquals(action->getCategory().text(), "Edit")) return 0;
  const char* name = action->getName().text();
  if (cmNameEquals(name, "Select All")) return getSelection() ? 1 : 0;
  if (cmNameEquals(name, "Delete") || cmNameEquals(name, "Cut") || cmNameEquals(name, "Copy") ||
      cmNameEquals(name, "Select None")) {
    GSelection* selection = getSelection();
    return selection && selection->getCount() > 0 ? 1 : 0;
  }
  if (cmNameEquals(name, "Paste")) return UClipboard::instance().getCount() > 0 ? 1 : 0;
  return 0;
}

bool GViewer::onMouseDown(const UPoint& point) {
  GTool* tool = getTool();
  if (!tool) return false;
  GManipulator* manipulator = createChildManipulator(tool, point);
  if (!manipulator) manipulator = tool->createManipulator(this, point);
  if (!manipulator) return false;
  // Read before tracking starts, so that the partner told "true" is also the one told "false"
  // afterwards.
  const bool tracking = (manipulator->getManipulatorFlags() & GManipulator::kTracking) != 0;
  GEditController* partner = tracking ? getTrackingPartner() : nullptr;
  if (partner) partner->setTracking(true);
  const bool applied = manipulator->track();
  if (partner) partner->setTracking(false);
  // Fetched while the manipulator still exists, because the target is needed after the delete.
  GViewer* target = manipulator->getView();
  if (!target) target = this;
  bool result = true;
  if (applied) {
    // A handler takes the whole job. Without one the view has the first say, and the tool is asked
    // only if the view returns false. If tracking ended without anything to apply, the press still
    // counts as handled.
    if (GManipulationHandler* handler = manipulator->getHandler())
      result = handler->perform(manipulator);
    else
      result = target->applyManipulation(manipulator) || tool->applyManipulation(manipulator);
  }
  delete manipulator;
  // Sent whether or not anything was applied, and only once the manipulator is gone.
  FMessage finished("ManipulatorFinished");
  target->notify(finished);
  return result;
}

bool GViewer::onMouseUp(const UPoint&) { return false; }

bool GViewer::onMouseMove(const UPoint& point) {
  GTool* tool = getTool();
  if (!tool) return false;
  tool->mouseMoved(point, true);
  if (tool->getFlags() & GTool::kUsesCrossHair) moveCrossHair(point, nullptr, false);
  return false;
}

bool GViewer::onMouseEnter(const UPoint& point) {
  GTool* tool = getTool();
  if (!tool) return true;
  UController* controller = UController::get();
  // Keys pressed while the mouse was elsewhere were not recorded for this view, so the state is
  // read afresh on entry. It is set before getCursor, which may depend on it.
  tool->setModifiers(controller ? controller->getModifiers() : 0);
  if (controller) controller->setCursor(tool->getCursor(point), this);
  if ((tool->getFlags() & GTool::kUsesCrossHair) && isCrossHairEnabled())
    showCrossHair(point, nullptr, false, false);
  else
    dropCrossHair();
  return true;
}

bool GViewer::onMouseLeave(const UPoint& point) {
  GTool* tool = getTool();
  if (!tool) return true;
  // Cleared first, so the tool's last mouseMoved sees no modifiers held.
  tool->setModifiers(0);
  tool->mouseMoved(point, false);
  dropCrossHair();
  return true;
}

// Records a modifier pressed while the mouse is over this view's window and replays the mouse
// position, so the tool can react without a real move. A repeating key changes nothing: with the
// bit already set, before | bit equals before and no move is sent. The key goes on to the base
// class in any case.
bool GViewer::onKeyDown(const UKeyCode& key) {
  const int bit = viewer_detail::modifierBitOfKey(key);
  UController* controller = UController::get();
  if (bit && tool_ && controller) {
    UPoint cursor;
    controller->getCursorPos(cursor);
    UWindow* under = UDesktop::get().findWindowAtScreenPoint(cursor);
    if (under && under == getWindow()) {
      const int32_t before = tool_->getModifiers();
      tool_->setModifiers(before | bit);
      UPoint mouse;
      getMousePosition(mouse);
      URect visible;
      getVisibleRect(visible);
      if (tool_->getModifiers() != before && visible.containsPoint(mouse)) onMouseMove(mouse);
    }
  }
  return UView::onKeyDown(key);
}

// Unlike a press, a release is taken wherever the mouse is, so no bit stays stuck. Only the
// replayed move depends on the mouse being in the visible part.
bool GViewer::onKeyUp(const UKeyCode& key) {
  const int bit = viewer_detail::modifierBitOfKey(key);
  if (bit && tool_) {
    if (tool_->getModifiers() & bit) tool_->setModifiers(tool_->getModifiers() & ~bit);
    UPoint mouse;
    getMousePosition(mouse);
    URect visible;
    getVisibleRect(visible);
    if (visible.containsPoint(mouse)) onMouseMove(mouse);
  }
  return UView::onKeyUp(key);
}

void GViewer::focusGained() {
  if (controller_) {
    controller_->makeCurrent();
    controller_->bringViewToFront(this);
  }
  UView::focusGained();
}

namespace viewer_detail {

UDragPack* asDragPack(CmObject* package) {
  return package && package->isKindOf("UDragPack") ? static_cast<UDragPack*>(package) : nullptr;
}

// The package's first selection, or null.
GSelection* firstSelection(UDragPack* pack) {
  for (int32_t i = 0, n = pack->getCount(); i < n; ++i) {
    if (CmObject* item = pack->getItem(i, "GSelection")) return static_cast<GSelection*>(item);
  }
  return nullptr;
}

// The objects a selection stands for (lent): the owner's rectangle's for kind 2, else its own.
void collectSelected(GViewer* owner, GSelection* selection, CmArray& objects) {
  if (selection->getKind() == 2) {
    URect rect;
    if (owner->getSelectionRect(selection, rect)) owner->collectObjectsInRect(rect, objects);
    return;
  }
  std::unique_ptr<CmIterator> it(selection->newIterator());
  // The iterator belongs to this function, and a null one counts as an empty selection.
  while (it && !it->isDone()) {
    if (CmObject* object = it->next()) objects.add(object);
  }
}

// The selection's owning viewer, or null.
GViewer* ownerOf(GSelection* selection) {
  UView* view = selection->getViewer();
  return view && view->isKindOf("GViewer") ? static_cast<GViewer*>(view) : nullptr;
}

}  // namespace viewer_detail

// Decides whether the drag may land at the point; one acceptable object is enough. Drags from this
// view and packages without items are accepted outright. When the owner supplies a data object for
// the selection, the package is changed: it then holds that object instead, and later calls take
// the branch without a selection.
bool GViewer::acceptsData(const UPoint& point, UDragPack* pack) {
  if (!pack) return false;
  if (pack->isSourceView(this)) return true;
  GSelection* selection = viewer_detail::firstSelection(pack);
  if (!selection) {
    if (pack->getCount() == 0) return true;
    for (int32_t i = pack->getCount() - 1; i >= 0; --i) {
      if (CmObject* object = pack->getItem(i, "CmObject"))
        if (acceptsObject(point, object)) return true;
    }
    return false;
  }
  GViewer* owner = viewer_detail::ownerOf(selection);
  if (!owner) return false;
  if (CmObject* data = owner->dataForSelection(selection)) {
    data->addRef();  // the package may hold the only other reference to what gives it
    pack->removeAll();
    pack->add(data);
    // From here on the selection must not be used, as removeAll may have dropped its last
    // reference.
    const bool accepted = acceptsObject(point, data);
    data->release();
    return accepted;
  }
  CmArray objects;
  viewer_detail::collectSelected(owner, selection, objects);
  for (int i = 0, n = objects.getCount(); i < n; ++i) {
    CmObject* object = objects.at(i);
    if (!object) continue;
    if (acceptsObject(point, object)) return true;
    // A convertible object will do even if the view doesn't accept it as it is, but not for kind
    // 2, where acceptsObject alone decides.
    if (selection->getKind() != 2 && UConverter::instance().canConvert(object, "GModel")) return true;
  }
  return false;
}

bool GViewer::acceptDrag(const UPoint& point, CmObject* package) {
  UDragPack* pack = viewer_detail::asDragPack(package);
  if (!pack) return UView::acceptDrag(point, package);
  CmText text;
  URect rect;
  // Any one of the three is enough for the view to draw its own feedback. The defaults for the
  // text and the rectangle return false, so without overrides only drags from this view get it.
  if (pack->isSourceView(this) || getDragFeedbackText(point, pack, text) || getObjectRect(pack, rect)) {
    if (GEditController* partner = getTrackingPartner()) partner->setTracking(true);
    auto* feedback = new GViewerDragFeedback(this, pack);
    if (showsCrossHairWhileDragging()) feedback->setFlags(GViewerDragFeedback::kCrossHair);
    pack->setFeedback(feedback);  // the package owns it
    return true;
  }
  return acceptsData(point, pack);
}

bool GViewer::dragLeave(const UPoint&, CmObject*) {
  if (GEditController* partner = getTrackingPartner()) partner->setTracking(false);
  return true;
}

bool GViewer::dragOver(const UPoint& point, CmObject* package) {
  UDragPack* pack = viewer_detail::asDragPack(package);
  return pack ? acceptsData(point, pack) : UView::dragOver(point, package);
}

// Handles only drags that began in this view, as a "Move" or "Duplicate" action from origin to
// destination. The result is kNotDropped whenever notify doesn't return a positive value, whatever
// the keys asked for.
int GViewer::drop(const UPoint& point, CmObject* package) {
  UDragPack* pack = viewer_detail::asDragPack(package);
  if (!pack || !pack->isSourceView(this)) return UDragPack::kNotDropped;
  GViewerDragFeedback geometry(this, pack);
  UController* controller = UController::get();
  // Constraint keys are masked out, since they may be held along with the copy keys. What remains
  // must match exactly: copy keys plus another modifier make a move.
  const int modifiers = (controller ? controller->getModifiers() : 0) & ~dragConstraintKeys();
  const int32_t sharedCopy = dragSharedCopyKeys();
  int result = UDragPack::kMoved;
  const bool copy = modifiers != 0 && (modifiers == dragCopyKeys() || modifiers == sharedCopy);
  auto* action = new GAction("Edit", copy ? "Duplicate" : "Move");
  if (copy) {
    if (modifiers == sharedCopy) action->setInt64("LightCopy", 1);
    result = UDragPack::kCopied;
  }
  const UPoint& grab = geometry.getGrabOffset();
  auto* origin = new UPoint(pack->getStartPoint());
  auto* destination = new UPoint(point);
  // The grab offset turns mouse positions into positions of the dragged item's edge: grabbed 5
  // units in and dropped at x = 105, it lands at 100. Vertically this is done only with
  // kDragVertically, and the destination stops at 0, so y = 3 with an offset of 10 gives 0.
  origin->x -= grab.x;
  destination->x -= grab.x;
  if (viewerFlags_ & kDragVertically) {
    origin->y -= grab.y;
    destination->y = std::max<int32_t>(0, destination->y - grab.y);
  }
  // Applied after the offsets, so a locked axis ends exactly where it started.
  if (pack->getFlags() & UDragPack::kLockVertical) destination->y = origin->y;
  if (pack->getFlags() & UDragPack::kLockHorizontal) destination->x = origin->x;
  URect packSize(pack->getDragRect());
  action->setObject("Origin", origin, true);
  action->setObject("Destination", destination, true);
  action->setObject("Pack Size", &packSize, false);
  if (CmObject* ref = pack->getItem(0)) action->setObject("RefObject", ref, false);
  FMessage message("Interpret");
  message.setObject("Action", action, false);
  if (notify(message) <= 0) result = UDragPack::kNotDropped;
  // The pack size lives on this function's stack and the reference object is only lent. Both must
  // leave the action before it is released, in case someone keeps it.
  for (const char* name : {"Origin", "Destination", "Pack Size", "RefObject"}) action->removeAttribute(name);
  action->release();
  return result;
}

bool GViewer::detachedFromWindow(UView* parent) {
  if (controller_) controller_->removeView(this);
  return UView::detachedFromWindow(parent);
}

bool GViewer::attachedToWindow(UView* parent) {
  // A controller set earlier is kept. Otherwise a nested viewer copies the enclosing viewer's,
  // while an outermost one is added to the unit of the nearest GEditFrame; the search stops at
  // that frame even if it has no unit.
  if (!controller_) {
    if (GViewer* outer = findEnclosingViewer()) {
      controller_ = outer->getController();
    } else {
      for (UView* v = getParent(); v; v = v->getParent()) {
        if (v->isKindOf("GEditFrame")) {
          if (GEditUnitController* unit = static_cast<GEditFrame*>(v)->getUnit()) unit->addView(this);
          break;
        }
      }
    }
  }
  return UView::attachedToWindow(parent);
}

GViewer* GViewer::findEnclosingViewer() const {
  for (UView* v = getParent(); v; v = v->getParent()) {
    if (v->isKindOf("GViewer")) return static_cast<GViewer*>(v);
  }
  return nullptr;
}

// Cross-hair hosting ------------------------------------------------------------------------

bool GViewer::showCrossHair(const UPoint& point, CmObject* context, bool verticalOnly, bool noMirror) {
  if (findEnclosingViewer()) return true;  // the enclosing viewer shows it
  if (!crossHair_) {
    crossHair_ = new UCrossHairCursor(this, verticalOnly);
    crossHair_->loadPreferences();
  }
  // Moved before it is shown, so it doesn't appear at an old place, and without mirroring, because
  // the other views are told just below.
  moveCrossHair(point, context, true);
  crossHair_->show();
  if (!noMirror && controller_) return controller_->showCrossHairInOtherViews(this, point, context);
  return true;
}

void GViewer::moveCrossHair(const UPoint& point, CmObject* context, bool noMirror) {
  if (!crossHair_) return;
  UPoint adjusted(point);
  adjustCrossHairPoint(adjusted, context);
  crossHair_->moveTo(adjusted);
  // The others get the raw point, not the one adjusted here, as snapping belongs to each view.
  if (!noMirror && controller_) controller_->moveCrossHairInOtherViews(this, point, context);
}

void GViewer::hideCrossHair(bool noMirror) {
  if (!crossHair_) return;
  crossHair_->hide();
  crossHair_->release();
  crossHair_ = nullptr;
  if (!noMirror && controller_) controller_->hideCrossHairInOtherViews(this);
}

// Differs from hideCrossHair in telling the controller even if this view has no cross-hair of its
// own, so one showing in another view goes too.
void GViewer::dropCrossHair() {
  if (crossHair_) {
    crossHair_->hide();
    crossHair_->release();
    crossHair_ = nullptr;
  }
  if (controller_) controller_->hideCrossHairInOtherViews(this);
}

bool GViewer::getCrossHairPosition(UPoint& point) const {
  if (!crossHair_) return false;
  point = crossHair_->getPosition();
  return true;
}

// Replaces a selection dragged in from another viewer by what it stands for: the owner's data
// object, or the selected objects, converted to GModel where possible. Returns false with the
// package untouched if it comes from this view or has no usable selection, but also when nothing
// was found, and then the package is left empty.
bool GViewer::unpackSelection(UDragPack* pack) {
  if (!pack || pack->isSourceView(this)) return false;
  GSelection* selection = viewer_detail::firstSelection(pack);
  if (!selection || selection->getCount() == 0) return false;
  GViewer* owner = viewer_detail::ownerOf(selection);
  if (!owner) return false;
  selection->addRef();  // the package's reference goes with its contents
  CmArray objects;
  CmObject* data = owner->dataForSelection(selection);
  if (data)
    objects.add(data);
  else
    viewer_detail::collectSelected(owner, selection, objects);
  // The new contents take their references before the old ones go.
  std::vector<CmObject*> items;
  for (int i = 0, n = objects.getCount(); i < n; ++i) {
    CmObject* object = objects.at(i);
    if (!object) continue;
    CmObject* converted = nullptr;
    if (!data && !object->isKindOf("GModel")) converted = UConverter::instance().convert(object, "GModel");
    // Each item ends up with exactly one reference held here, from the conversion or from addRef;
    // the loop below releases it once the package has the item.
    if (!converted) {
      converted = object;
      object->addRef();
    }
    items.push_back(converted);
  }
  pack->removeAll();
  for (CmObject* item : items) {
    pack->add(item);
    item->release();
  }
  selection->release();
  return !items.empty();
}

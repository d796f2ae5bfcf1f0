/*
 * Groups the viewers of one edited object into a unit that passes them messages, hands them tools
 * and mirrors the crosshair of one view in the others. The order of the view list matters: the
 * front view comes first, and the first one that accepts focus hears a message before the rest. A
 * click or context menu on the frame makes its unit current, which the unit forwards to the edit
 * controller. Views, frame, controller and tool list are held without references, while the
 * current tool is counted.
 */
#include "framework/editing/EditUnitController.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/EditController.h"
#include "framework/editing/Tool.h"
#include "framework/editing/Viewer.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(GEditUnitController, CmObject, 0);
CM_REGISTER_CLASS(GEditFrame, UView, 0);

// Answers of 0, 2, 1, 0 in turn give 2 with everyone asked, while 0, 1 stops at the second object
// and gives 1.
int passMessageAround(CmObject* first, const CmLinkedList& list, FMessage& message) {
  bool shared = false;
  int last = 0;
  if (first) {
    last = first->notify(message);
    if (last == 1 || last == -1) return last;
    shared = last == 2;
  }
  for (int i = 0; i < list.getCount(); ++i) {
    CmObject* object = list.at(i);
    // The first object has been asked already, so it is skipped here to keep it from hearing the
    // message twice.
    if (object == first) continue;
    const int answer = object->notify(message);
    if (!shared && (answer == 1 || answer == -1)) return answer;
    if (answer == 2) shared = true;
    last = answer;
  }
  // Without a 2 this is the answer of the last object asked, or 0 when there was none.
  return shared ? 2 : last;
}

GEditUnitController::GEditUnitController() : handler_(this) {}

// The handler is bound to the copy, not to the other unit. The tool needs a reference of its own
// because the destructor releases it.
GEditUnitController::GEditUnitController(const GEditUnitController& other)
    : CmObject(), handler_(this), tools_(other.tools_), tool_(other.tool_) {
  if (tool_) tool_->addRef();
}

GEditUnitController::~GEditUnitController() {
  if (tool_) tool_->release();
  // The views may outlive the unit, so they must lose their pointer to it before the list is
  // emptied.
  for (int i = 0; i < views_.getCount(); ++i) viewAt(i)->setController(nullptr);
  views_.removeAll();
}

GViewer* GEditUnitController::viewAt(int index) const { return static_cast<GViewer*>(views_.at(index)); }

void GEditUnitController::update(CmObject* sender, int32_t hint) {
  // Called through CmObject because views also have an update that takes a rectangle.
  for (int i = 0; i < views_.getCount(); ++i) static_cast<CmObject*>(viewAt(i))->update(sender, hint);
}

bool GEditUnitController::storeState(FAttributeStore&) { return true; }
bool GEditUnitController::restoreState(FAttributeStore&) { return true; }

int GEditUnitController::notify(FMessage& message) {
  // ContextMenu and Idle are answered here and do not reach the views. Other messages go to the
  // focusable view first, then to the rest from front to back.
  if (message.isName("ContextMenu")) return 0;
  if (message.isName("Idle")) return 1;
  return passMessageAround(getFocusableView(), views_, message);
}

UView* GEditUnitController::createMainView(const URect&) { return nullptr; }
int32_t GEditUnitController::getPreferredSize() { return 300; }
bool GEditUnitController::getMinSize(int32_t&, int32_t&) { return false; }
UView* GEditUnitController::getToolbar() { return nullptr; }
bool GEditUnitController::getTitle(CmTextBase&) { return false; }
bool GEditUnitController::getHelpTopic(CmTextBase&) { return false; }

bool GEditUnitController::getSettingsName(CmTextBase& text, int32_t& instance) {
  // Units that give the same class name share one settings group unless a subclass supplies
  // another name or instance.
  text.assign(getClassName());
  instance = 0;
  return true;
}

void GEditUnitController::currentChanged(bool) {
  CmText title;
  UWindow* window = editController_ ? editController_->findWindow() : nullptr;
  // The title is asked for only when there is a window. The base getTitle answers false, so the
  // window keeps its name until a subclass supplies a title.
  if (window && getTitle(title)) window->setName(title.text());
}

void GEditUnitController::makeCurrent() {
  if (editController_) editController_->setCurrentUnit(this);
}

bool GEditUnitController::isCurrent() const {
  return editController_ && editController_->getCurrentUnit() == this;
}

void GEditUnitController::activate(bool) {}

void GEditUnitController::bringViewToFront(GViewer* view) {
  // A view the unit does not hold must be turned away, or the prepend below would list it without
  // setting its controller. With views A, B, C, bringing C forward gives C, A, B, which can also
  // change the view getFocusableView finds.
  if (!view || views_.at(0) == view || !views_.contains(view)) return;
  views_.remove(view);
  views_.prepend(view);
}

bool GEditUnitController::canClose() { return true; }

void GEditUnitController::setTool(GTool* tool) {
  // The new tool is counted before the old one is released, so setting the current tool again
  // cannot destroy it.
  if (tool) tool->addRef();
  if (tool_) tool_->release();
  tool_ = tool;
  for (int i = 0; i < views_.getCount(); ++i) {
    GViewer* view = viewAt(i);
    // A null tool also takes the clone away from these views. Views without the flag are not
    // touched.
    if (view->getViewerFlags() & GViewer::kOwnToolClone) giveToolClone(view);
  }
}

// The view gets its own clone of the unit's tool, or none.
void GEditUnitController::giveToolClone(GViewer* view) {
  GTool* copy = tool_ ? static_cast<GTool*>(tool_->clone()) : nullptr;
  view->setTool(copy);
  // Drops the reference that came with the clone; the view has to hold its own from setTool.
  if (copy) copy->release();
}

bool GEditUnitController::addView(GViewer* view) {
  if (!view) return false;
  // Adding a view twice succeeds without touching it, so its controller and tool clone stay.
  if (views_.contains(view)) return true;
  views_.add(view);
  view->setController(this);
  // Without a current tool the view keeps the tool it came with, whereas setTool passes a null on.
  if (tool_ && (view->getViewerFlags() & GViewer::kOwnToolClone)) giveToolClone(view);
  return true;
}

bool GEditUnitController::removeView(GViewer* view) {
  // A view that is not in the list keeps its controller, which may be another unit.
  if (!views_.remove(view)) return false;
  view->setController(nullptr);
  return true;
}

GViewer* GEditUnitController::getView(int index) const {
  return index >= 0 && index < views_.getCount() ? viewAt(index) : nullptr;
}

GViewer* GEditUnitController::getFocusableView() const {
  for (int i = 0; i < views_.getCount(); ++i)
    if (viewAt(i)->acceptsFocus()) return viewAt(i);
  return nullptr;
}

bool GEditUnitController::invalidateViews() {
  for (int i = 0; i < views_.getCount(); ++i) viewAt(i)->invalidate();
  return true;
}

GEditFrame* GEditUnitController::getFrame() const { return frame_; }
GEditController* GEditUnitController::getEditController() const { return editController_; }
void GEditUnitController::setEditController(GEditController* controller) { editController_ = controller; }
void GEditUnitController::setFrame(GEditFrame* frame) { frame_ = frame; }

namespace {

// The point of one view in another's coordinates, through window coordinates.
UPoint pointIn(GViewer* from, GViewer* to, const UPoint& point) {
  // With views at (100, 50) and (300, 50) in the window, the point (10, 20) becomes (110, 70) and
  // then (-190, 20), so the result may lie outside the target view.
  UPoint p(point);
  from->localToWindow(p);
  return to->windowToLocal(p);
}

}  // namespace

bool GEditUnitController::showCrossHairInOtherViews(GViewer* view, const UPoint& point, CmObject* context) {
  for (int i = 0; i < views_.getCount(); ++i) {
    GViewer* other = viewAt(i);
    // The source view must not be null when there are other views, because the point is converted
    // from its coordinates.
    if (other != view) other->showCrossHair(pointIn(view, other, point), context, true, true);
  }
  return true;
}

bool GEditUnitController::moveCrossHairInOtherViews(GViewer* view, const UPoint& point, CmObject* context) {
  for (int i = 0; i < views_.getCount(); ++i) {
    GViewer* other = viewAt(i);
    if (other != view) other->moveCrossHair(pointIn(view, other, point), context, true);
  }
  return true;
}

bool GEditUnitController::hideCrossHairInOtherViews(GViewer* view) {
  // No point is converted here, so a null view is allowed and hides the crosshair in every view.
  for (int i = 0; i < views_.getCount(); ++i)
    if (viewAt(i) != view) viewAt(i)->hideCrossHair(true);
  return true;
}

UWindow* GEditUnitController::getWindow() const {
  // A frame that is not in a window does not end the search; the first focusable view may still
  // lead to one.
  if (frame_)
    if (UWindow* window = frame_->getWindow()) return window;
  GViewer* view = getFocusableView();
  return view ? view->getWindow() : nullptr;
}

void GEditUnitController::addTool(GTool* tool) {
  // The tool has to stay alive while this list, or the list of a copied unit, can still be read.
  if (tool) tools_.add(tool);
}

FDefaults* GEditUnitController::getSettingsGroup() {
  CmText name;
  int32_t instance = 0;
  // A subclass that answers false from getSettingsName has no settings group.
  if (!getSettingsName(name, instance)) return nullptr;
  return FDefaultPool::global().getGroup(name.text(), instance, true);
}

// The handler is a member of the unit with no count of its own, so holding the handler keeps the
// whole unit alive.
void GEditUnitController::Handler::retainHandler() { owner_->addRef(); }
void GEditUnitController::Handler::releaseHandler() { owner_->release(); }
CmObject* GEditUnitController::Handler::getObject() { return owner_; }
int GEditUnitController::Handler::handleMessage(FMessage& message) { return owner_->notify(message); }
UValue* GEditUnitController::Handler::findValue(const char*) { return nullptr; }

// GEditFrame -------------------------------------------------------------------------------

GEditFrame::GEditFrame() = default;

GEditFrame::GEditFrame(const URect& frame, GEditUnitController* unit) : UView(frame, nullptr), unit_(unit) {
  if (unit_) unit_->setFrame(this);
}

// The unit is not told about the copy, so its getFrame still answers the frame it had.
GEditFrame::GEditFrame(const GEditFrame& other) : UView(other), unit_(other.unit_) {}

int GEditFrame::notify(FMessage& message) {
  if (message.isName("ContextMenu") && unit_) unit_->makeCurrent();
  return CmObject::notify(message);
}

bool GEditFrame::onMouseDown(const UPoint& point) {
  // Comes before the view handles the click, so code reached from there already finds this unit
  // current.
  if (unit_) unit_->makeCurrent();
  return UView::onMouseDown(point);
}

GEditController* GEditFrame::getEditController() const { return unit_ ? unit_->getEditController() : nullptr; }

GViewer* GEditFrame::findViewUnderMouse() const {
  if (!unit_ || !unit_->getWindow()) return nullptr;
  for (int i = 0; i < unit_->getViews().getCount(); ++i) {
    GViewer* view = unit_->getView(i);
    URect visible;
    UPoint mouse;
    view->getMousePosition(mouse);
    // The list runs from front to back, so the front view wins where views overlap. A view whose
    // getVisibleRect fails is passed over.
    if (view->getVisibleRect(visible) && visible.containsPoint(mouse)) return view;
  }
  return nullptr;
}

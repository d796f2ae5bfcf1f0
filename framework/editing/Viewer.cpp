#include "framework/editing/Viewer.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/EditController.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Tool.h"

CM_REGISTER_CLASS(GViewer, UView, 0);

GViewer::GViewer() = default;

GViewer::GViewer(const URect& frame, CmObject* model) : UView(frame, nullptr), model_(model) {
  if (model_) {
    model_->addRef();
    model_->addDependent(this);
  }
}

GViewer::GViewer(const GViewer& other) : UView(other), model_(other.model_) {
  if (model_) {
    model_->addRef();
    model_->addDependent(this);
  }
}

GViewer::~GViewer() {
  if (tool_) {
    tool_->setTarget(nullptr);
    tool_->release();
  }
  if (model_) {
    model_->removeDependent(this);
    model_->release();
  }
}

CmObject* GViewer::getModel() const { return model_; }

void GViewer::setModel(CmObject* model) {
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
void GViewer::setController(GEditUnitController* controller) { controller_ = controller; }
GEditController* GViewer::getTrackingPartner() const {
  return controller_ ? controller_->getEditController() : nullptr;
}
void GViewer::setSelection(GSelection* selection) { selection_ = selection; }
GSelection* GViewer::getSelection() { return selection_; }
GSelection* GViewer::createSelection() { return nullptr; }
CmObject* GViewer::dataForSelection(GSelection* /*selection*/) { return nullptr; }
bool GViewer::selectionWillChange(GSelection* /*selection*/) { return false; }
bool GViewer::selectionChanged(GSelection* /*selection*/) { return false; }
GManipulator* GViewer::createChildManipulator(GTool* /*tool*/, const UPoint& /*point*/) {
  return nullptr;
}
bool GViewer::applyManipulation(GManipulator* /*manipulator*/) { return false; }
bool GViewer::manipulationStep(GManipulator* /*manipulator*/, const UPoint& /*point*/) {
  return false;
}
bool GViewer::directManipulationStep(GManipulator* /*manipulator*/, const UPoint& /*point*/) {
  return false;
}
bool GViewer::snapPoint(UPoint& /*point*/, CmObject* /*context*/) { return true; }
CmObject* GViewer::objectAt(const UPoint& /*point*/) { return nullptr; }
bool GViewer::collectObjectsInRect(const URect& /*rect*/, CmContainer& /*list*/) { return false; }
bool GViewer::getObjectRect(CmObject* /*object*/, URect& /*rect*/) { return false; }
bool GViewer::getSelectionRect(GSelection* /*selection*/, URect& /*rect*/) { return false; }
void GViewer::scrollObjectIntoView(CmObject* /*object*/, bool /*horizontal*/, bool /*vertical*/) {}
bool GViewer::setCurrentObject(CmObject* /*object*/, bool /*byClick*/) { return false; }
bool GViewer::acceptsObject(const UPoint& /*point*/, CmObject* /*object*/) { return false; }
bool GViewer::acceptsData(const UPoint& /*point*/, UDragPack* /*pack*/) { return false; }
bool GViewer::getDragFeedbackText(const UPoint& /*point*/, UDragPack* /*pack*/,
                                  CmTextBase& /*text*/) {
  return false;
}
bool GViewer::getDragOffset(const URect& /*rect*/, UDragPack* /*pack*/, UPoint& /*offset*/) {
  return false;
}
GTool* GViewer::getTool() const { return tool_; }

void GViewer::setTool(GTool* tool) {
  if (tool == tool_) return;
  if (tool_) {
    tool_->setTarget(nullptr);
    tool_->release();
  }
  tool_ = tool;
  if (tool_) {
    tool_->addRef();
    tool_->setTarget(this);
  }
}

bool GViewer::adjustCrossHairPoint(UPoint& point, CmObject* context) {
  snapPoint(point, context);
  return true;
}
bool GViewer::isCrossHairEnabled() { return false; }
void GViewer::drawCrossHair(const URect& /*updateRect*/) {}
bool GViewer::showsCrossHairWhileDragging() { return false; }

int GViewer::notify(FMessage& message) { return UView::notify(message); }
bool GViewer::onMouseDown(const UPoint& /*point*/) { return false; }
bool GViewer::onMouseUp(const UPoint& /*point*/) { return false; }
bool GViewer::onMouseMove(const UPoint& /*point*/) { return false; }
bool GViewer::onMouseEnter(const UPoint& /*point*/) { return true; }
bool GViewer::onMouseLeave(const UPoint& /*point*/) { return true; }
bool GViewer::onKeyDown(const UKeyCode& key) { return UView::onKeyDown(key); }
bool GViewer::onKeyUp(const UKeyCode& key) { return UView::onKeyUp(key); }
void GViewer::focusGained() { UView::focusGained(); }
bool GViewer::acceptDrag(const UPoint& point, CmObject* package) {
  return UView::acceptDrag(point, package);
}
bool GViewer::dragLeave(const UPoint& point, CmObject* package) {
  return UView::dragLeave(point, package);
}
bool GViewer::dragOver(const UPoint& point, CmObject* package) {
  return UView::dragOver(point, package);
}
int GViewer::drop(const UPoint& point, CmObject* package) { return UView::drop(point, package); }
bool GViewer::detachedFromWindow(UView* parent) { return UView::detachedFromWindow(parent); }
bool GViewer::attachedToWindow(UView* parent) { return UView::attachedToWindow(parent); }

GViewer* GViewer::findEnclosingViewer() const {
  for (UView* view = getParent(); view; view = view->getParent())
    if (view->isKindOf("GViewer")) return static_cast<GViewer*>(view);
  return nullptr;
}

bool GViewer::showCrossHair(const UPoint& /*point*/, CmObject* /*context*/, bool /*verticalOnly*/,
                            bool /*noMirror*/) {
  return false;
}
void GViewer::moveCrossHair(const UPoint& /*point*/, CmObject* /*context*/, bool /*noMirror*/) {}
void GViewer::hideCrossHair(bool /*noMirror*/) {}
bool GViewer::getCrossHairPosition(UPoint& /*point*/) const { return false; }
bool GViewer::unpackSelection(UDragPack* /*pack*/) { return false; }

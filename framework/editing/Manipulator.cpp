#include "framework/editing/Manipulator.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/Viewer.h"
#include "framework/io/AttributeValue.h"
#include "framework/views/DrawPort.h"

CM_REGISTER_CLASS(GManipulator, CmObject, 0);
CM_REGISTER_CLASS(GNullManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GDirectManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GSelectManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GSizeManipulator, GManipulator, 0);
CM_REGISTER_CLASS(GLineManipulator, GManipulator, 0);

// ---- GManipulator

GManipulator::GManipulator() { hooks_.setOwnership(CmContainer::kOwning); }

GManipulator::GManipulator(GViewer* view, const UPoint& point, GSelection* selection)
    : view_(view), selection_(selection), start_(point), phase_(1), flags_(kTracking) {
  hooks_.setOwnership(CmContainer::kOwning);
}

GManipulator::GManipulator(const GManipulator& other)
    : CmObject(), view_(other.view_), handler_(other.handler_), selection_(other.selection_),
      start_(other.start_), hooks_(other.hooks_), phase_(other.phase_), flags_(other.flags_),
      overlay_(other.overlay_) {
  if (other.attributes_) getAttributes().copyFrom(*other.attributes_);
}

GManipulator::~GManipulator() { delete attributes_; }

bool GManipulator::track() { return true; }
bool GManipulator::apply() { return handler_ ? handler_->perform(this) : false; }
GViewer* GManipulator::getView() const { return view_; }
void GManipulator::setView(GViewer* view) { view_ = view; }
bool GManipulator::isSnappingEnabled() { return true; }

void GManipulator::addHook(GManipulationHook* hook) {
  if (hook && !hooks_.add(hook)) hook->release();
}

void GManipulator::notifyStep(const UPoint& /*point*/, int32_t phase, bool /*tellViewer*/) {
  phase_ = phase;
}

void GManipulator::notifyTextHooks(bool /*visible*/, const UPoint& /*point*/) {}

UDrawPort* GManipulator::getOverlayPort(UView* view) {
  return overlay_.getDrawPort(view ? view : view_);
}

void GManipulator::eraseOverlay(const URect& rect, UView* view) {
  overlay_.erase(rect, view ? view : view_, true);
}

FAttributeTable& GManipulator::getAttributes() {
  if (!attributes_) attributes_ = new FAttributeTable;
  return *attributes_;
}

// ---- GNullManipulator

GNullManipulator::GNullManipulator(bool result) {
  handler_ = &result_;
  flags_ = kTracking;
  phase_ = result ? 1 : 0;
}

GNullManipulator::GNullManipulator(const GNullManipulator& other) : GManipulator(other) {
  handler_ = &result_;
}

bool GNullManipulator::track() { return true; }
bool GNullManipulator::apply() { return result_.perform(this); }

bool GNullManipulator::ResultHandler::perform(GManipulator* manipulator) {
  return manipulator && manipulator->getPhase() > 0;
}

// ---- GDirectManipulator

GDirectManipulator::GDirectManipulator(GViewer* view, const UPoint& point, int32_t options,
                                       CmObject* feedback)
    : GManipulator(view, point, nullptr), feedback_(feedback), options_(options) {}

bool GDirectManipulator::track() { return true; }

// ---- GSelectManipulator

GSelectManipulator::GSelectManipulator(GViewer* view, const UPoint& point,
                                       GSelection* selection)
    : GManipulator(view, point, selection) {}

GSelectManipulator::GSelectManipulator(const GSelectManipulator& other) : GManipulator(other) {}

GSelectManipulator::~GSelectManipulator() = default;

bool GSelectManipulator::track() { return band_ != nullptr; }
bool GSelectManipulator::apply() { return handler_ && handler_->perform(this); }
bool GSelectManipulator::getRubberBandRect(URect& /*rect*/) { return false; }

// ---- GSizeManipulator

GSizeManipulator::GSizeManipulator(GViewer* view, const UPoint& point, int32_t edgeFlags,
                                   const URect& objectRect, const URect& limit,
                                   CmObject* object)
    : GManipulator(view, point, nullptr), edgeFlags_(edgeFlags), press_(point),
      oldRect_(objectRect), newRect_(objectRect), limit_(limit), commonLimit_(limit),
      object_(object) {
  additional_.setOwnership(CmContainer::kOwning);
}

bool GSizeManipulator::track() { return false; }
bool GSizeManipulator::apply() { return true; }
bool GSizeManipulator::isSnappingEnabled() { return (edgeFlags_ & kNoSnapping) == 0; }

bool GSizeManipulator::getNewRect(URect& rect) {
  rect = newRect_;
  return true;
}

bool GSizeManipulator::getOldRect(URect& rect) {
  rect = oldRect_;
  return true;
}

void GSizeManipulator::addAdditionalObject(CmObject* object) {
  if (object && !additional_.add(object)) object->release();
}

void GSizeManipulator::setCommonPositionLimit(const URect& rect) { commonLimit_ = rect; }
int32_t GSizeManipulator::getHorizontalDelta() { return 0; }
int32_t GSizeManipulator::getVerticalDelta() { return 0; }

// ---- GLineManipulator

GLineManipulator::GLineManipulator(GViewer* view, const UPoint& point)
    : GManipulator(view, point, nullptr), end_(point) {}

bool GLineManipulator::track() { return view_ != nullptr; }
bool GLineManipulator::apply() { return true; }
bool GLineManipulator::keepsStartX() { return false; }

const UPoint& GLineManipulator::getLeftPoint() const {
  return end_.x < start_.x ? end_ : start_;
}

const UPoint& GLineManipulator::getRightPoint() const {
  return end_.x < start_.x ? start_ : end_;
}

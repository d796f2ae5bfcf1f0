#include "framework/editing/Tool.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/EditController.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Viewer.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Cursor.h"

CM_REGISTER_CLASS(GToolOption, CmObject, 0);
CM_REGISTER_CLASS(GTool, CmObject, 0);
CM_REGISTER_CLASS(GSelectTool, GTool, 0);
CM_REGISTER_CLASS(GSizeTool, GTool, 0);
CM_REGISTER_CLASS(GDrawTool, GTool, 0);
CM_REGISTER_CLASS(GLineTool, GTool, 0);
CM_REGISTER_CLASS(GToolButton, UIconSwitch, 0);

// ---- GToolOption

GToolOption::GToolOption(const char* name, int32_t tag, UBitmap* icon, UCursor* cursor)
    : name_(name ? name : ""), tag_(tag), icon_(icon), cursor_(cursor) {}

GToolOption::GToolOption(const GToolOption& other)
    : CmObject(), name_(other.name_), tag_(other.tag_), icon_(other.icon_),
      cursor_(other.cursor_) {}

UCursor* GToolOption::getCursor() const {
  if (cursor_) cursor_->addRef();
  return cursor_;
}

// ---- GTool

GTool::GTool(GViewer* target) : target_(target) { options_.setOwnership(CmContainer::kOwning); }

GTool::GTool(const GTool& other)
    : CmObject(), flags_(other.flags_), options_(other.options_), optionTag_(other.optionTag_),
      cursorKind_(other.cursorKind_) {}

GTool::~GTool() = default;

GManipulator* GTool::createManipulator(GViewer* /*viewer*/, const UPoint& /*point*/) {
  return nullptr;
}
bool GTool::applyManipulation(GManipulator* manipulator) {
  return manipulator && manipulator->apply();
}
void GTool::setTarget(GViewer* view) { target_ = view; }
GViewer* GTool::getTarget() const { return target_; }
void GTool::mouseMoved(const UPoint& /*point*/, bool /*inside*/) {}
UCursor* GTool::getCursor(const UPoint& /*point*/) { return getResourceCursor(0); }
UBitmap* GTool::getIcon() { return nullptr; }
const char* GTool::getTitle() { return nullptr; }
int32_t GTool::getSelectionKinds() const { return 0; }
bool GTool::reservedQuery1() const { return true; }
bool GTool::reservedQuery2() const { return false; }
const char* GTool::getName() const { return nullptr; }
void GTool::setOption(int32_t tag) { optionTag_ = tag; }

bool GTool::addOption(const char* name, int32_t tag, UBitmap* icon, UCursor* cursor) {
  if (options_.isEmpty()) optionTag_ = tag;
  return options_.add(new GToolOption(name, tag, icon, cursor));
}

int GTool::getOptionIndex() const { return -1; }
void GTool::setOptionByIndex(int /*index*/) {}
bool GTool::hasOption(const char* /*name*/, int32_t /*tag*/) const { return false; }

bool GTool::setCursorKind(int32_t kind) {
  if (kind == cursorKind_) return false;
  cursorKind_ = kind;
  return true;
}

GToolOption* GTool::getOptionAt(int index) const {
  return static_cast<GToolOption*>(options_.at(index));
}

// ---- GSelectTool

GSelectTool::GSelectTool(GViewer* target, bool crossHair) : GTool(target) {
  flags_ = kSelectsObjects | (crossHair ? kUsesCrossHair : 0);
}
GSelectTool::GSelectTool(const GSelectTool& other) = default;

GManipulator* GSelectTool::createManipulator(GViewer* /*viewer*/, const UPoint& /*point*/) {
  return nullptr;
}
void GSelectTool::mouseMoved(const UPoint& /*point*/, bool /*inside*/) {}
UBitmap* GSelectTool::getIcon() { return nullptr; }
const char* GSelectTool::getTitle() { return nullptr; }
int32_t GSelectTool::getSelectionKinds() const { return 1; }
const char* GSelectTool::getName() const { return "Select Tool"; }
void GSelectTool::selectObject(CmObject* /*object*/, bool /*makeOnly*/) {}
void GSelectTool::toggleObject(CmObject* /*object*/) {}
GManipulator* GSelectTool::clickObject(CmObject* /*object*/, bool /*toggle*/) {
  return new GNullManipulator(true);
}
void GSelectTool::dragSelection() {}

// ---- GSizeTool

GSizeTool::GSizeTool(GViewer* target, int32_t edgeMask) : GTool(target), edgeMask_(edgeMask) {
  flags_ = kSelectsObjects;
}
GSizeTool::GSizeTool(const GSizeTool& other) = default;

GManipulator* GSizeTool::createManipulator(GViewer* /*viewer*/, const UPoint& /*point*/) {
  return nullptr;
}
UCursor* GSizeTool::getCursor(const UPoint& /*point*/) { return getResourceCursor(0); }
UBitmap* GSizeTool::getIcon() { return nullptr; }
const char* GSizeTool::getTitle() { return nullptr; }

// ---- GDrawTool

GDrawTool::GDrawTool(GViewer* target) : GTool(target) { flags_ = kUsesCrossHair; }

GManipulator* GDrawTool::createManipulator(GViewer* /*viewer*/, const UPoint& /*point*/) {
  return nullptr;
}
UCursor* GDrawTool::getCursor(const UPoint& /*point*/) { return getResourceCursor(11); }
UBitmap* GDrawTool::getIcon() { return nullptr; }
const char* GDrawTool::getTitle() { return nullptr; }
int32_t GDrawTool::getSelectionKinds() const { return 1; }
bool GDrawTool::reservedQuery2() const { return true; }
const char* GDrawTool::getName() const { return "Draw Tool"; }

// ---- GLineTool

GLineTool::GLineTool(GViewer* target) : GTool(target) {}

GManipulator* GLineTool::createManipulator(GViewer* /*viewer*/, const UPoint& /*point*/) {
  return nullptr;
}
UCursor* GLineTool::getCursor(const UPoint& /*point*/) { return getResourceCursor(1); }
UBitmap* GLineTool::getIcon() { return nullptr; }
const char* GLineTool::getTitle() { return nullptr; }
const char* GLineTool::getName() const { return "Curve Tool"; }

// ---- the select tool's edit-modifier helpers

const char* selectToolModifierSetName() { return "Select Tool"; }
bool registerDragModifiers(int32_t /*copyKeys*/, int32_t /*sharedCopyKeys*/,
                           int32_t /*constraintKeys*/) {
  return false;
}
void setSelectToolModifier(const char* /*entry*/, int32_t /*keys*/) {}
bool isSelectToolModifierHeld(const char* /*entry*/) { return false; }
int32_t dragSharedCopyKeys() { return 3; }
int32_t dragCopyKeys() { return 2; }
int32_t dragConstraintKeys() { return 4; }
void toolButtonFrame(UBitmap* /*bitmap*/, URect& rect) { rect.set(0, 0, 30, 30); }

// ---- GToolButton

GToolButton::GToolButton(const URect& frame, UBitmap* bitmap, GTool* tool, int32_t style,
                         UValue* value)
    : UIconSwitch(frame, bitmap, tool ? tool->getIcon() : nullptr, style | 0x102, value),
      tool_(tool) {
  if (tool_) tool_->addRef();
  shownIcon_ = getIcon();
}

GToolButton::GToolButton(const GToolButton& other)
    : UIconSwitch(other), tool_(other.tool_), shownIcon_(other.shownIcon_) {
  if (tool_) tool_->addRef();
}

GToolButton::~GToolButton() {
  if (following_ && tool_) tool_->removeDependent(this);
  if (tool_) tool_->release();
}

void GToolButton::update(CmObject* changed, int32_t hint) { UIconSwitch::update(changed, hint); }
bool GToolButton::onMouseDown(const UPoint& point) { return UIconSwitch::onMouseDown(point); }

// ---- GToolPopup

GToolPopup::GToolPopup(GEditController* controller, bool passRelease)
    : UPopupWindow(URect(0, 0, 1, 1), 0x10000200, nullptr), controller_(controller),
      passRelease_(passRelease ? 1 : 0) {}

GToolPopup::~GToolPopup() = default;

void GToolPopup::update(CmObject* changed, int32_t hint) { CmObject::update(changed, hint); }
bool GToolPopup::onMouseUp(const UPoint& point) { return UPopupWindow::onMouseUp(point); }
bool GToolPopup::onMouseMove(const UPoint& point) { return UPopupWindow::onMouseMove(point); }
bool GToolPopup::onMouseEnter(const UPoint& point) { return UPopupWindow::onMouseEnter(point); }
bool GToolPopup::onMouseLeave(const UPoint& point) { return UPopupWindow::onMouseLeave(point); }

#include "framework/editing/EditController.h"

#include "framework/app/ActionProcessor.h"
#include "framework/base/MetaClass.h"
#include "framework/editing/Tool.h"
#include "framework/editing/Viewer.h"
#include "framework/io/Attributes.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_ABSTRACT(GEditController, CmObject, 0);
CM_REGISTER_CLASS(GEditUnitController, CmObject, 0);
CM_REGISTER_CLASS(GEditFrame, UView, 0);

// ---- GEditController

GEditController::GEditController()
    : handler_(this), stateKeeper_(this), toolIndex_(new UIntValue(0, 0)) {
  toolIndex_->setTarget(this, kToolIndexTag, false);
  units_.setOwnership(CmContainer::kOwning);
}

GEditController::GEditController(const GEditController& other)
    : CmObject(), handler_(this), stateKeeper_(this), processor_(other.processor_),
      toolIndex_(static_cast<UIntValue*>(other.toolIndex_->clone())), flags_(other.flags_),
      units_(other.units_) {
  if (processor_) processor_->addRef();
  toolIndex_->setTarget(this, kToolIndexTag, false);
  if (!units_.isEmpty()) currentUnit_ = static_cast<GEditUnitController*>(units_.at(0));
}

GEditController::~GEditController() {
  if (processor_) processor_->release();
  toolIndex_->setTarget(nullptr, 0, false);
  toolIndex_->release();
  units_.removeAll();
}

void GEditController::update(CmObject* /*sender*/, int32_t /*hint*/) {}
bool GEditController::storeState(FAttributeStore& /*attributes*/) { return true; }
bool GEditController::restoreState(FAttributeStore& /*attributes*/) { return true; }
int GEditController::notify(FMessage& /*message*/) { return 0; }

UWindow* GEditController::createWindow(const URect& /*rect*/, uint32_t /*style*/) {
  return nullptr;
}
UView* GEditController::createContentView(const URect& /*rect*/) { return nullptr; }
UView* GEditController::getToolbar() { return nullptr; }
UView* GEditController::createMainView(const URect& /*rect*/) { return nullptr; }
bool GEditController::getSizeLimits(URect& /*rect*/) { return false; }
void GEditController::windowResized(const URect& /*oldSize*/, const URect& /*newSize*/) {}
bool GEditController::getTitle(CmTextBase& /*text*/) { return false; }
bool GEditController::getSettingsName(CmTextBase& /*text*/, int32_t& /*instance*/) {
  return false;
}
void GEditController::updateTitle() {}
bool GEditController::getHelpTopic(CmTextBase& /*text*/) { return false; }

bool GEditController::addUnit(GEditUnitController* unit) {
  if (!unit || units_.contains(unit)) return false;
  if (!units_.add(unit)) return false;
  unit->setEditController(this);
  if (units_.getCount() == 1) currentUnit_ = unit;
  return true;
}

bool GEditController::removeUnit(GEditUnitController* unit) {
  if (!unit) return false;
  unit->setEditController(nullptr);
  const bool wasCurrent = unit == currentUnit_;
  const bool found = units_.remove(unit);
  if (wasCurrent)
    currentUnit_ = units_.isEmpty() ? nullptr : static_cast<GEditUnitController*>(units_.at(0));
  return found;
}

bool GEditController::setCurrentUnit(GEditUnitController* unit) {
  if (unit == currentUnit_) return false;
  if (unit) currentUnit_ = unit;
  return true;
}

GActionProcessorBase* GEditController::getActionProcessor() {
  if (flags_ & kNoActionProcessor) return nullptr;
  return processor_ ? processor_ : GUndoSettings::get().defaultActionProcessor;
}

void GEditController::setActionProcessor(GActionProcessorBase* processor) {
  if (processor_) processor_->release();
  processor_ = processor;
}

void GEditController::setTracking(bool /*on*/) {}
bool GEditController::activate(bool /*on*/) { return true; }
bool GEditController::installToolbar(UView* /*toolbar*/, UView* /*contentView*/) { return true; }
void GEditController::selectTool(GTool* /*tool*/) {}
bool GEditController::handleToolCommand(GAction* /*action*/, bool /*checkOnly*/) { return false; }

GEditUnitController* GEditController::getUnit(int index) const {
  return static_cast<GEditUnitController*>(units_.at(index));
}

bool GEditController::collectTools(CmLinkedList& list, bool /*includeNotOffered*/) const {
  return !list.isEmpty();
}
UWindow* GEditController::findWindow() const { return nullptr; }
bool GEditController::canInterpret(GAction* /*action*/) { return false; }
bool GEditController::hasToolChoice() const { return false; }
void GEditController::selectToolIndex(int /*index*/) {}
void GEditController::resetToolIndex() {}
void GEditController::selectToolByClass(const char* /*className*/) {}
int GEditController::getSelectedToolOption() const { return 0; }
void GEditController::setSelectedToolOption(int /*index*/) {}
bool GEditController::storeToolSettings(FAttributes& /*attributes*/) const { return false; }
bool GEditController::restoreToolSettings(FAttributes& /*attributes*/) { return false; }
void GEditController::addToolMenuItems(UContextMenu& /*menu*/) const {}
UView* GEditController::createToolGroupView(const URect& /*rect*/) { return nullptr; }
FDefaults* GEditController::getSettingsGroup() { return nullptr; }
bool GEditController::updateCursor() { return false; }
void GEditController::addMenuToContextMenu(UContextMenu& /*menu*/, UMenu* /*source*/,
                                           bool& /*separatorPending*/, UMenu* /*parent*/) {}
bool GEditController::arrowKeyForCommand(const char* /*text*/, int32_t& /*keyCode*/,
                                         bool& /*extend*/) {
  return false;
}

void GEditController::Handler::retainHandler() { owner_->addRef(); }
void GEditController::Handler::releaseHandler() { owner_->release(); }
CmObject* GEditController::Handler::getObject() { return owner_; }
int GEditController::Handler::handleMessage(FMessage& message) { return owner_->notify(message); }
UValue* GEditController::Handler::findValue(const char* name) {
  return owner_->windowController_.findValue(name);
}
bool GEditController::Handler::testCondition(const char* /*condition*/) { return false; }
UHandlerBase* GEditController::Handler::getSubController(const char* /*name*/) {
  return nullptr;
}
CmObject* GEditController::Handler::createView(UIDescriptionElement* /*element*/,
                                               CmObject* /*description*/) {
  return nullptr;
}
CmObject* GEditController::Handler::viewCreated(CmObject* view,
                                                UIDescriptionElement* /*element*/) {
  return view;
}
void GEditController::Handler::templateViewCreated(CmObject* /*view*/,
                                                   UIDescriptionElement* /*element*/) {}
UStateKeeper* GEditController::Handler::getStateKeeper() { return &owner_->stateKeeper_; }

void GEditController::StateKeeper::saveWindowState(FAttributes& attributes) {
  owner_->storeState(attributes);
}
void GEditController::StateKeeper::loadWindowState(FAttributes& attributes) {
  owner_->restoreState(attributes);
}

// ---- GEditUnitController

GEditUnitController::GEditUnitController() : handler_(this) {}

GEditUnitController::GEditUnitController(const GEditUnitController& other)
    : CmObject(), handler_(this), tools_(other.tools_), tool_(other.tool_) {
  if (tool_) tool_->addRef();
}

GEditUnitController::~GEditUnitController() {
  if (tool_) tool_->release();
}

void GEditUnitController::update(CmObject* /*sender*/, int32_t /*hint*/) {}
bool GEditUnitController::storeState(FAttributeStore& /*attributes*/) { return true; }
bool GEditUnitController::restoreState(FAttributeStore& /*attributes*/) { return true; }
int GEditUnitController::notify(FMessage& /*message*/) { return 0; }

UView* GEditUnitController::createMainView(const URect& /*rect*/) { return nullptr; }
int32_t GEditUnitController::getPreferredSize() { return 300; }
bool GEditUnitController::getMinSize(int32_t& /*minHeight*/, int32_t& /*minWidth*/) {
  return false;
}
UView* GEditUnitController::getToolbar() { return nullptr; }
bool GEditUnitController::getTitle(CmTextBase& /*text*/) { return false; }
bool GEditUnitController::getHelpTopic(CmTextBase& /*text*/) { return false; }
bool GEditUnitController::getSettingsName(CmTextBase& text, int32_t& instance) {
  text.assign(getClassName());
  instance = 0;
  return true;
}
void GEditUnitController::currentChanged(bool /*current*/) {}
void GEditUnitController::makeCurrent() {
  if (editController_) editController_->setCurrentUnit(this);
}
bool GEditUnitController::isCurrent() const {
  return editController_ && editController_->getCurrentUnit() == this;
}
void GEditUnitController::activate(bool /*on*/) {}
void GEditUnitController::bringViewToFront(GViewer* /*view*/) {}
bool GEditUnitController::canClose() { return true; }

void GEditUnitController::setTool(GTool* tool) {
  if (tool) tool->addRef();
  if (tool_) tool_->release();
  tool_ = tool;
}

bool GEditUnitController::addView(GViewer* /*view*/) { return false; }
bool GEditUnitController::removeView(GViewer* /*view*/) { return false; }
GViewer* GEditUnitController::getView(int index) const {
  return static_cast<GViewer*>(views_.at(index));
}
GViewer* GEditUnitController::getFocusableView() const { return nullptr; }
bool GEditUnitController::invalidateViews() { return true; }
GEditFrame* GEditUnitController::getFrame() const { return frame_; }
GEditController* GEditUnitController::getEditController() const { return editController_; }
void GEditUnitController::setEditController(GEditController* controller) {
  editController_ = controller;
}
void GEditUnitController::setFrame(GEditFrame* frame) { frame_ = frame; }
bool GEditUnitController::showCrossHairInOtherViews(GViewer* /*view*/, const UPoint& /*point*/,
                                                    CmObject* /*context*/) {
  return false;
}
bool GEditUnitController::moveCrossHairInOtherViews(GViewer* /*view*/, const UPoint& /*point*/,
                                                    CmObject* /*context*/) {
  return false;
}
bool GEditUnitController::hideCrossHairInOtherViews(GViewer* /*view*/) { return false; }
UWindow* GEditUnitController::getWindow() const { return nullptr; }

void GEditUnitController::addTool(GTool* tool) {
  if (tool) tools_.add(tool);
}
FDefaults* GEditUnitController::getSettingsGroup() { return nullptr; }

void GEditUnitController::Handler::retainHandler() { owner_->addRef(); }
void GEditUnitController::Handler::releaseHandler() { owner_->release(); }
CmObject* GEditUnitController::Handler::getObject() { return owner_; }
int GEditUnitController::Handler::handleMessage(FMessage& message) {
  return owner_->notify(message);
}
UValue* GEditUnitController::Handler::findValue(const char* /*name*/) { return nullptr; }

// ---- GEditFrame

GEditFrame::GEditFrame() = default;

GEditFrame::GEditFrame(const URect& frame, GEditUnitController* unit)
    : UView(frame, nullptr), unit_(unit) {
  if (unit_) unit_->setFrame(this);
}

GEditFrame::GEditFrame(const GEditFrame& other) : UView(other), unit_(other.unit_) {}

int GEditFrame::notify(FMessage& message) { return UView::notify(message); }
bool GEditFrame::onMouseDown(const UPoint& point) { return UView::onMouseDown(point); }
GEditController* GEditFrame::getEditController() const {
  return unit_ ? unit_->getEditController() : nullptr;
}
GViewer* GEditFrame::findViewUnderMouse() const { return nullptr; }

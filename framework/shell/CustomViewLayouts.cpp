#include "framework/shell/CustomViewLayouts.h"

#include <string>

#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UFloatingWindowController, UWindowController, 0);
CM_REGISTER_CLASS(UFloatingItemController, FController, 0);
CM_REGISTER_CLASS(UCustomViewLayouts, FController, 0);

namespace custom_view_layouts {

constexpr const char kLayoutKey[] = "Layout";

}  // namespace custom_view_layouts

using namespace custom_view_layouts;

// --- floating window controller ---

UFloatingWindowController::UFloatingWindowController(UFloatingItemController* owner)
    : owner_(owner) {
  setControlledObject(owner);
}

UFloatingWindowController::UFloatingWindowController(const UFloatingWindowController& other)
    : UWindowController(other), owner_(other.owner_) {
  setControlledObject(owner_);
}

// --- floating item controller ---

UFloatingItemController::UFloatingItemController(UExtCustomViewSettings* settings)
    : settings_(settings), windowController_(new UFloatingWindowController(this)) {}

UFloatingItemController::~UFloatingItemController() { windowController_->release(); }

UWindow* UFloatingItemController::getWindow() const {
  return UDesktop::get().findWindowForObject(this);
}

UValue* UFloatingItemController::findValue(const char* name) {
  return next_ ? next_->findValue(name) : nullptr;
}

bool UFloatingItemController::testCondition(const char* condition) {
  if (CmText(condition).compare("isFloatingItem", kCaseDefault) == 0) return true;
  return next_ && next_->testCondition(condition);
}

UHandlerBase* UFloatingItemController::getSubController(const char* name) {
  if (CmText(name).compare("floating", kCaseDefault) == 0) return windowController_;
  return next_ ? next_->getSubController(name) : nullptr;
}

int UFloatingItemController::handleMessage(FMessage& message) {
  return next_ ? next_->handleMessage(message) : 0;
}

void UFloatingItemController::update(CmObject*, int32_t) {}

bool UFloatingItemController::floatItem(UExtCustomViewSettings*, UExtCustomSettingsItem*) {
  return false;
}

void UFloatingItemController::closeItemWindow(UExtCustomSettingsItem*) {}

void UFloatingItemController::closeAllWindows(UExtCustomViewSettings*) {}

bool UFloatingItemController::windowClosing(UExtCustomViewSettings*, UWindow*) { return false; }

// --- layouts ---

UCustomViewLayouts::UCustomViewLayouts(const char* name) : name_(name ? name : "") {}

UCustomViewLayouts::~UCustomViewLayouts() {
  for (UCustomLayoutItem* record : layouts_) record->release();
  if (controller_) controller_->releaseHandler();
}

void UCustomViewLayouts::addLayout(UCustomLayoutItem* record) {
  if (!record) return;
  record->addRef();
  layouts_.push_back(record);
}

UCustomLayoutItem* UCustomViewLayouts::getLayout(int index) const {
  return index >= 0 && index < countLayouts() ? layouts_[size_t(index)] : nullptr;
}

int UCustomViewLayouts::indexOfLayout(const UCustomLayoutItem* record) const {
  for (int i = 0; i < countLayouts(); ++i) {
    if (layouts_[size_t(i)] == record) return i;
  }
  return -1;
}

UCustomLayoutItem* UCustomViewLayouts::findLayout(const char* name) const {
  if (!name) return nullptr;
  for (UCustomLayoutItem* record : layouts_) {
    if (record->name.compare(name, kCaseDefault) == 0) return record;
  }
  return nullptr;
}

UCustomLayoutItem* UCustomViewLayouts::getShownLayout() const { return getLayout(shown_); }

UExtCustomViewSettings* UCustomViewLayouts::currentLayout() { return nullptr; }

UExtCustomViewSettings* UCustomViewLayouts::makeSettings(int) { return nullptr; }

void UCustomViewLayouts::rebindProxies(UExtCustomViewSettings*) {}

void UCustomViewLayouts::selectLayout(UCustomLayoutItem*) {}

UMenu* UCustomViewLayouts::buildLayoutMenu() {
  auto* menu = new UMenu(translateText("Layout"));
  for (int i = 0; i < countLayouts(); ++i) {
    menu->appendItem(layouts_[size_t(i)]->title.text(), i, nullptr, this,
                     i == shown_ ? uint32_t(UMenuItem::kChecked) : 0u);
  }
  return menu;
}

CmText UCustomViewLayouts::choiceKey(int index) const {
  CmText key(getLayout(index) ? getLayout(index)->name.text() : "");
  return key;
}

int UCustomViewLayouts::findChoice(const char* stored) const {
  UCustomLayoutItem* record = findLayout(stored);
  return record ? indexOfLayout(record) : -1;
}

void UCustomViewLayouts::storeChoice() {
  if (shown_ < 0 || name_.isEmpty()) return;
  if (FDefaults* group = FDefaultPool::global().getGroup(name_.text(), 0, true))
    group->setString(kLayoutKey, choiceKey(shown_).text());
}

void UCustomViewLayouts::setViewController(UHandlerBase* controller) {
  if (controller == controller_) return;
  if (controller) controller->retainHandler();
  if (controller_) controller_->releaseHandler();
  controller_ = controller;
}

int UCustomViewLayouts::notify(FMessage& message) {
  if (!message.isName("MenuSelect") || !message.hasAttribute("Tag")) return 0;
  selectLayout(getLayout(int(message.getInt64("Tag"))));
  return 1;
}

bool UCustomViewLayouts::declaresItem(const char*) const { return false; }

UValue* UCustomViewLayouts::findValue(const char* name) {
  return name ? values_.findValue(name) : nullptr;
}

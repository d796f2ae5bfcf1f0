#include "framework/shell/WindowManager.h"

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(UWindowManager, CmObject, 0);

namespace {
UWindowManager* gInstance = nullptr;
bool gInstalled = false;
UWindowManager::Dialogs gDialogs;
}  // namespace

UWindowManager::UWindowManager() {
  globalLayouts_.setOwnership(CmContainer::kOwning);
  workspaces_.setOwnership(CmContainer::kOwning);
  projectLayouts_.setOwnership(CmContainer::kOwning);
  menus_.setOwnership(CmContainer::kOwning);
}

UWindowManager::UWindowManager(const UWindowManager& other)
    : CmObject(other), flags_(other.flags_), binaryTrailer_(other.binaryTrailer_),
      context_(other.context_) {
  globalLayouts_.setOwnership(CmContainer::kOwning);
  workspaces_.setOwnership(CmContainer::kOwning);
  projectLayouts_.setOwnership(CmContainer::kOwning);
  menus_.setOwnership(CmContainer::kOwning);
}

UWindowManager::~UWindowManager() {
  if (gInstance == this) gInstance = nullptr;
}

UWindowManager* UWindowManager::getInstance() {
  if (!gInstance) gInstance = new UWindowManager;
  return gInstance;
}
UWindowManager* UWindowManager::peekInstance() { return gInstance; }
void UWindowManager::deleteInstance() {
  if (gInstance) gInstance->release();
}
void UWindowManager::install() { gInstalled = true; }
bool UWindowManager::isInstalled() { return gInstalled; }
void UWindowManager::uninstall() { gInstalled = false; }
void UWindowManager::setDialogs(const Dialogs& dialogs) { gDialogs = dialogs; }
const UWindowManager::Dialogs& UWindowManager::getDialogs() { return gDialogs; }
void UWindowManager::registerHooks() {}
bool UWindowManager::loadSettings() { return false; }
bool UWindowManager::saveSettings() { return false; }
void UWindowManager::setRestoring(bool on) {
  flags_ = on ? uint16_t(flags_ | kRestoring) : uint16_t(flags_ & ~kRestoring);
}
int UWindowManager::countWorkspaces() const { return workspaces_.getCount(); }
UWindowLayout* UWindowManager::getWorkspace(int) const { return nullptr; }
CmLinkedList& UWindowManager::getCurrentLayoutList() {
  return usesProjectLayouts() ? projectLayouts_ : globalLayouts_;
}
int UWindowManager::countLayouts() { return getCurrentLayoutList().getCount(); }
UWindowLayout* UWindowManager::getLayout(int) { return nullptr; }
int UWindowManager::getActiveWorkspacePosition() const { return -1; }
int32_t UWindowManager::getWorkspaceID(int) const { return -1; }
int32_t UWindowManager::getLayoutID(int) { return -1; }
const char* UWindowManager::getWorkspaceName(int) const { return "Not found"; }
const char* UWindowManager::getLayoutName(int) { return "Not found"; }
bool UWindowManager::isCurrentLayout(int) { return false; }
int UWindowManager::getCurrentLayoutPosition() { return -1; }
int UWindowManager::getLayoutPosition(const UWindowLayout*) { return -1; }
int UWindowManager::findByID(int32_t, bool) { return -1; }
UWindowFactory* UWindowManager::findFactory(const char*) const { return nullptr; }
UWindowFactory* UWindowManager::findFactoryForWindow(UWindow*) const { return nullptr; }
void UWindowManager::addFactory(UWindowFactory*) {}
void UWindowManager::removeFactory(UWindowFactory*) {}
int UWindowManager::newWorkspace(bool) { return -1; }
bool UWindowManager::activateWorkspace(int) { return false; }
bool UWindowManager::toggleWorkspaceLock(int) { return false; }
bool UWindowManager::removeWorkspace(int) { return false; }
bool UWindowManager::renameWorkspace(int, const char*) { return false; }
bool UWindowManager::setWorkspaceID(int, int32_t) { return false; }
bool UWindowManager::workspaceToLayout(int) { return false; }
bool UWindowManager::layoutToWorkspace(int) { return false; }
void UWindowManager::enableWorkspaces() {}
void UWindowManager::disableWorkspaces() {}
int UWindowManager::newLayout(bool) { return -1; }
bool UWindowManager::recaptureCurrentLayout() { return false; }
bool UWindowManager::activateLayout(int) { return false; }
bool UWindowManager::removeLayout(int) { return false; }
bool UWindowManager::renameLayout(int, const char*) { return false; }
bool UWindowManager::setLayoutID(int, int32_t) { return false; }
bool UWindowManager::toggleLayoutLock(int) { return false; }
void UWindowManager::setCurrentLayout(UWindowLayout*) {}
UWindowLayout* UWindowManager::captureLayout() { return nullptr; }
bool UWindowManager::restoreLayout(CmObject*) { return false; }
bool UWindowManager::restoreWindowFromLayout(UWindow*, CmObject*) { return false; }
void UWindowManager::setUseLayoutIDs(bool) {}
void UWindowManager::setUseProjectLayouts(bool) {}
void UWindowManager::setAutoInstantiate(bool) {}
bool UWindowManager::storeProjectState(FAttributeStore&) { return false; }
bool UWindowManager::restoreProjectState(FAttributeStore&) { return false; }
void UWindowManager::setProjectWorkspaces(const CmContainer&) {}
UMenu* UWindowManager::createWorkspacesMenu() { return nullptr; }
void UWindowManager::buildWorkspacesMenu(UMenu*) {}
void UWindowManager::removeMenu(UMenu*) {}
void UWindowManager::getWindowMenuTitle(CmTextBase&) const {}
void UWindowManager::update() {}
void UWindowManager::openOrganizer() {}
bool UWindowManager::storeState(FAttributeStore&) { return false; }
bool UWindowManager::restoreState(FAttributeStore&) { return false; }
bool UWindowManager::readBinary(FObjectArchive&) { return false; }
bool UWindowManager::writeBinary(FObjectArchive&) { return false; }
bool UWindowManager::readLayoutList(FObjectArchive&, CmLinkedList&) { return false; }
bool UWindowManager::writeLayoutList(FObjectArchive&, const CmLinkedList&) { return false; }
bool UWindowManager::storeLayoutList(FAttributeStore&, const char*, const CmLinkedList&) {
  return false;
}
bool UWindowManager::restoreLayoutList(FAttributeStore&, const char*, CmLinkedList&) {
  return false;
}
UWindowLayout* UWindowManager::readLayoutSelection(FObjectArchive&) { return nullptr; }
int UWindowManager::notify(FMessage&) { return 0; }
UWindowLayout* UWindowManager::captureWorkspace(const UWindowLayout&, bool) { return nullptr; }
bool UWindowManager::replaceWorkspace(UWindowLayout*, UWindowLayout*) { return false; }
int UWindowManager::interpret(FMessage&) { return 0; }
int UWindowManager::menuSelect(int32_t) { return 0; }
int UWindowManager::resolvePosition(int, bool) { return -1; }

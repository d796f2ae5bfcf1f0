// GApplication: documents, the File and Edit commands, the recent documents, the start-up
// action and auto save.
#include "framework/app/ActionProcessor.h"
#include "framework/app/Menu.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/shell/Application.h"
#include "framework/views/Controller.h"

int GApplication::notify(FMessage& message) { return UApplication::notify(message); }

void GApplication::startup() { UApplication::startup(); }

UMenuBar* GApplication::buildMenuBar() { return UApplication::buildMenuBar(); }

void GApplication::menuDestroyed(UMenu* menu) {
  if (recentMenus_.remove(menu)) return;
  UApplication::menuDestroyed(menu);
}

bool GApplication::openFileWithProject(const FNPath& path, const FNPath* /*projectFolder*/) {
  return canOpenDocument(path) && openDocument(&path, false) != nullptr;
}

bool GApplication::canOpenDocument(const FNPath& /*path*/) { return false; }

bool GApplication::handleKey(const UKeyCode& key) { return UApplication::handleKey(key); }

int32_t GApplication::documentHook(int32_t /*a*/, int32_t /*b*/) { return 0; }

GDocument* GApplication::newDocument(int32_t /*flags*/) { return nullptr; }

GDocument* GApplication::openDocument(const FNPath* /*path*/, bool /*reload*/) { return nullptr; }

bool GApplication::saveDocument(GDocument* /*document*/, const FNPath* /*path*/) { return false; }

GDocument* GApplication::getActiveDocument() { return nullptr; }

void GApplication::getDocumentFileTypes(CmLinkedList& /*list*/) {}

FFileType* GApplication::getDocumentFileType() { return nullptr; }

UMenuItem* GApplication::insertMenuItem(UMenu* /*menu*/, const char* /*category*/,
                                        const char* /*name*/, const char* /*text*/,
                                        int /*index*/) {
  return nullptr;
}

UMenuItem* GApplication::bindMenuItem(UMenu* /*menu*/, int32_t /*tag*/, const char* /*category*/,
                                      const char* /*name*/) {
  return nullptr;
}

void GApplication::bindMenuItemToCommand(UMenuItem* /*item*/, const char* /*category*/,
                                         const char* /*name*/) {}

UMenu* GApplication::addRecentMenu(const char* /*name*/) { return nullptr; }

void GApplication::addRecentDocument(const FNPath& /*path*/) {}

void GApplication::updateRecentMenu(UMenu* /*menu*/) {}

void GApplication::updateEditMenus() {}

void GApplication::setDocumentActionProcessor(GActionProcessor* processor) {
  documentActionProcessor_ = processor;
}

void GApplication::setCurrentActionProcessor(GActionProcessor* processor) {
  currentActionProcessor_ = processor ? processor
                            : documentActionProcessor_ ? documentActionProcessor_
                                                       : globalActionProcessor_;
}

void GApplication::setAutoSave(bool on) { autoSave_ = on; }

void GApplication::attachDocuments() {}

void GApplication::detachDocuments() {}

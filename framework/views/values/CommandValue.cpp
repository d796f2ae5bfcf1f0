/*
 * Holds one process-wide pointer to the installed command table and looks commands up through it.
 * A GCommandValue built from a category and name searches once, in its constructor, so the table
 * must be installed before.
 */
#include "framework/views/values/CommandValue.h"

#include <atomic>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(GCommandValue, UValue, 0);

namespace {
std::atomic<UCommandManager*> gCommandManager{nullptr};
}

UCommandManager* UCommandManager::instance() { return gCommandManager.load(); }
void UCommandManager::install(UCommandManager* manager) { gCommandManager.store(manager); }

CmObject* findCommand(const char* category, const char* name) {
  UCommandManager* manager = UCommandManager::instance();
  return manager ? manager->findCommand(category, name) : nullptr;
}

CmObject* GCommandValue::getCommand() const {
  return target_ && target_->isKindOf("GCommand") ? target_ : nullptr;
}

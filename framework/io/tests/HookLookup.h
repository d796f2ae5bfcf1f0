// The exit hook of a name, for tests that run one hook on its own.
#pragma once

#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"

namespace hook_lookup {

inline FTerminator* findTerminator(const char* name) {
  CmLinkedList* hooks = getTerminatorList();
  for (int i = 0; hooks && i < hooks->getCount(); ++i) {
    auto* hook = static_cast<FTerminator*>(hooks->at(i));
    if (hook->name && std::strcmp(hook->name, name) == 0) return hook;
  }
  return nullptr;
}

}  // namespace hook_lookup

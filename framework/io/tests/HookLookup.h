// The exit and start-up hooks of a name, for tests that run one hook on its own.
#pragma once

#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"

namespace hook_lookup {

template <class Hook>
Hook* findHook(CmLinkedList* hooks, const char* name) {
  for (int i = 0; hooks && i < hooks->getCount(); ++i) {
    auto* hook = static_cast<Hook*>(hooks->at(i));
    if (hook->name && std::strcmp(hook->name, name) == 0) return hook;
  }
  return nullptr;
}

inline FTerminator* findTerminator(const char* name) {
  return findHook<FTerminator>(getTerminatorList(), name);
}

// The start-up hook of a name.
inline FInitializer* findInitializer(const char* name) {
  return findHook<FInitializer>(getInitializerList(), name);
}

}  // namespace hook_lookup

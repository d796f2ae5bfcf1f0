// Looks inside what an archive read, after the archive has ended: every object reachable
// through containers and associations is used once, so an element the archive took with it
// shows under the address sanitiser.
#pragma once

#include <unordered_set>
#include <vector>

#include "framework/base/Container.h"
#include "framework/base/Dictionary.h"

namespace container_walk {

struct Walk {
  int reached = 0;  // objects used, the root included
  int unheld = 0;   // objects that answered a reference count below one
};

inline Walk useEveryElement(CmObject* root) {
  Walk walk;
  std::unordered_set<const CmObject*> seen;
  std::vector<CmObject*> open{root};
  while (!open.empty()) {
    CmObject* object = open.back();
    open.pop_back();
    if (!object || !seen.insert(object).second) continue;
    ++walk.reached;
    // A virtual call and the count: both read the object itself.
    if (!object->isKindOf(object->getClassName()) || object->getRefCount() < 1) ++walk.unheld;
    if (auto* container = dynamic_cast<CmContainer*>(object)) {
      container->forEach([&open](CmObject* element) {
        open.push_back(element);
        return true;
      });
    } else if (auto* pair = dynamic_cast<CmAssociation*>(object)) {
      open.push_back(pair->getKey());
      open.push_back(pair->getValue());
    }
  }
  return walk;
}

}  // namespace container_walk

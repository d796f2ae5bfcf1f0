// Front-panel views of a compound's parameters.
#include "engine/graph/CompoundModule.h"

#include "engine/graph/ParamTweaks.h"

void CompoundModule::setParamViews(ADspConnectable* c, bool on, const std::vector<int>& views) {
  ParamTweaks* tweaks = getParamTweaks(c);
  if (!tweaks) return;
  // The entry's code 4 reaches this compound only after the face is rebuilt (or, while a
  // reader holds the face, once the hold ends).
  tweaks->setHolding(true);
  tweaks->setViews(on, views);
  if (faceHolds_ == 0) updateExposedPins();
  tweaks->setHolding(false);
}

std::vector<int> CompoundModule::getParamViews(const ADspConnectable* c) const {
  std::vector<int> keys;
  if (ParamTweaks* tweaks = getParamTweaks(c))
    for (const auto& [key, view] : tweaks->getViews()) keys.push_back(key);
  return keys;
}

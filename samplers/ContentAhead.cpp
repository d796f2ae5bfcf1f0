/*
 * Collects what root's kit and phrase samplers still have to load, then makes it in one loadAhead
 * call. Both kinds of sampler add to entries, made with kitBatch_; phrases go with phraseBatch_.
 */
#include "samplers/ContentAhead.h"

#include "engine/graph/CompoundModule.h"
#include "samplers/PhraseSampler.h"
#include "samplers/SamplerRx3.h"

ContentAhead::ContentAhead(CompoundModule& root) : kitBatch_(SamplerRx3::kKitChunkBytes) {
  try {
    std::vector<std::pair<std::string, float>> entries;
    std::vector<std::string> phrases;
    for (ADspModule* module : root.collectAllModules()) {
      if (auto* kit = dynamic_cast<SamplerRx3*>(module)) kit->listPendingFiles(entries);
      else if (auto* phrase = dynamic_cast<PhraseSampler*>(module)) phrase->listPendingFiles(entries, phrases);
    }
    loaded_ = loadAhead(entries, &kitBatch_, phrases, &phraseBatch_);
  } catch (...) {
    // The exception stops here, so the object still constructs, merely holding nothing made ahead.
    loaded_ = LoadedAhead{};  // out of memory: each load makes what it needs itself
  }
}

void settleLoadRequests(CompoundModule& root) {
  for (ADspModule* module : root.collectAllModules())
    if (auto* kit = dynamic_cast<SamplerRx3*>(module)) kit->settleRequests();
}

// The content an instrument's samplers are about to load, made in one pass.
#pragma once

#include "samplers/DecodedSound.h"
#include "samplers/Sample.h"

class CompoundModule;

// The files every sampler of root has a load pending for (the kits, the styles' accent
// hits and phrases), decoded and packed in one pass over the worker threads and held while
// this lives: the samplers' own loads in the next idle call take them instead of making
// them again. For loads into an instrument that holds no content yet (its open): made
// beside loaded content, both would be held at once. Idle thread.
class ContentAhead {
 public:
  explicit ContentAhead(CompoundModule& root);
  ContentAhead(const ContentAhead&) = delete;
  ContentAhead& operator=(const ContentAhead&) = delete;

 private:
  const frame_memory::DiscardUnusedAfter trim_;  // last to go: the pages the loads left unused
  FrameBatch kitBatch_;
  FrameBatch phraseBatch_;
  LoadedAhead loaded_;  // goes before the batches it was cut from
};

// Idle thread: every kit sampler of root settles its recorded requests (its kit list made,
// the kit to load chosen) without loading, as the idle call does before it loads.
void settleLoadRequests(CompoundModule& root);

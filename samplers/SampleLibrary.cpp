/*
 * Finds the samples a struck note plays and prepares what they decode into.
 * SampleLibrary::addSample files a sample under a set chosen by a key pair; the set files it by
 * note, and LayeredSample fits its velocity table to the layers already there. For playing,
 * findSet picks a set and its lookup picks the layers by note, by chance, or by turn through
 * alternatives. Only takeForVoice moves a turn on, after its lookup. Once loading is done,
 * prepareDecodeBuffers shares out the decode buffers and windows, which samples hold by plain
 * pointer while the library owns them.
 */
#include "samplers/SampleLibrary.h"
#include "engine/kernel/Blocks.h"

#include "samplers/DecodeBufferPool.h"
#include "samplers/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "modules/CrtRand.h"

namespace {
using blocks::kSemitone;
}

// LayeredSample

LayeredSample::LayeredSample(bool randomChoice) : randomChoice_(randomChoice) {}

LayeredSample::~LayeredSample() = default;

// Fills all 128 entries: zero outside the layer, inside it a cubic rise from lo + 0.1. For
// 64..127, lo is 0.5 and hi about 0.992: velocity 64 gives 0.6, and 127, where d is 1.2 and its
// cube 1.728, gives about 1.45. Gains above 1 are therefore normal at the top of a layer.
void LayeredSample::fillVelocityTable(float* table, int lowVelocity, int highVelocity) {
  const float lo = static_cast<float>(lowVelocity) / 128.0f;
  const float hi = static_cast<float>(highVelocity) / 128.0f;
  for (int i = 0; i < 128; ++i) {
    if (i < lowVelocity || i > highVelocity) {
      // A voice may ask every sample of a note for its gain, whatever the velocity; zero is what
      // silences the layers not meant.
      table[i] = 0.0f;
    } else if (highVelocity == lowVelocity) {
      // Handled apart because the slope below divides by the width of the range, which is zero
      // here.
      table[i] = lo + 0.1f;  // a one-velocity layer: the bottom of the curve
    } else {
      const float d = 1.2f * static_cast<float>(i - lowVelocity) /
                      static_cast<float>(highVelocity - lowVelocity);
      table[i] = lo + 0.1f + (hi - lo) * d * d * d;
    }
  }
}

// Loads the sample, gives it a velocity table and cross-fades that with overlapping layers, whose
// tables change too. Returns null when the data did not load. The pointer returned is not owned by
// the caller; it stays good while this object keeps the sample.
Sample* LayeredSample::addSample(bool fromDisk, const std::string& name, float tuneSemitones,
                                 float gainDb, int lowVelocity, int highVelocity, bool layerFlag,
                                 bool decodeNow, float balance) {
  std::unique_ptr<Sample> sample;
  std::shared_ptr<const PackedFlac> packed;
  // A packed form carries no balance, so only a centred archive entry may use one, and findShared
  // knows just the forms still alive: whoever packed ahead must hold them until this call. When
  // one is found, decodeNow has no effect.
  if (!fromDisk && balance == 0.0f && name.find(".flac") != std::string::npos)
    packed = PackedSample::findShared(name);
  if (packed)
    sample = std::make_unique<PackedSample>(name, gainDb, lowVelocity, highVelocity, std::move(packed));
  else if (name.find(".ogg") != std::string::npos)
    sample = std::make_unique<OggSample>(fromDisk, name, gainDb, lowVelocity, highVelocity);
  else if (name.find(".flac") != std::string::npos)
    sample = std::make_unique<FlacSample>(fromDisk, name, gainDb, lowVelocity, highVelocity,
                                          decodeNow, balance);
  else
    sample = std::make_unique<Sample>(name, gainDb, lowVelocity, highVelocity, fromDisk);
  // Leaves before any neighbour's table is touched, so a failed load changes nothing in the layers
  // already here.
  if (!sample->hasData()) return nullptr;

  // The search runs before the new sample joins samples_, so it cannot find itself. When several
  // layers fit one role, the one added last is taken.
  Sample* same = nullptr;
  Sample* below = nullptr;
  Sample* above = nullptr;
  for (const auto& other : samples_) {
    const int lo = other->getLowVelocity();
    const int hi = other->getHighVelocity();
    if (lo == lowVelocity && hi == highVelocity) same = other.get();
    // Both tests for a neighbour demand a real overlap, which also keeps the fade lengths below
    // above zero.
    if (lo < lowVelocity && hi > lowVelocity) below = other.get();
    if (hi > highVelocity && lo < highVelocity) above = other.get();
  }
  // A layer of the same range, such as an ambience partner, hands on its values as they stand,
  // with the cross-fades it has already been through.
  if (same)
    sample->velocityTable = same->velocityTable;
  else
    fillVelocityTable(sample->velocityTable.edit().data(), lowVelocity, highVelocity);
  if (below) {
    // edit copies values that are shared before they change, so other samples holding the same
    // table keep theirs.
    float* table = sample->velocityTable.edit().data();
    float* under = below->velocityTable.edit().data();
    const int end = below->getHighVelocity();
    // The lower layer fades out while the new one fades in. With 0..80 below a new 60..127, fall
    // is 1/20: at 60 the weight is 1 and the new sample is silent, at 70 both are halved, at 79
    // the lower one is down to 0.05.
    const float fall = 1.0f / static_cast<float>(end - lowVelocity);
    float w = 1.0f;
    for (int v = lowVelocity; v < end && v < 128; ++v, w -= fall) {
      under[v] *= w;
      table[v] *= 1.0f - w;
    }
  }
  // The mirror case: over the overlap the new sample fades out and the higher layer fades in, its
  // weight starting from zero at its own lowest velocity.
  if (above) {
    float* table = sample->velocityTable.edit().data();
    float* over = above->velocityTable.edit().data();
    const int begin = above->getLowVelocity();
    const float fall = 1.0f / static_cast<float>(highVelocity - begin);
    float w = 1.0f;
    for (int v = begin; v < highVelocity && v < 128; ++v, w -= fall) {
      table[v] *= w;
      over[v] *= 1.0f - w;
    }
  }
  // Tables of the same values are held once (every kit repeats its layers' ranges).
  sample->velocityTable.share();
  // The fades left the neighbours with values of their own, so they are offered for sharing again.
  // This has to follow the last edit, since shared values must not change in place.
  if (below) below->velocityTable.share();
  if (above) above->velocityTable.share();
  // Tune and layer flag belong to the whole group of layers, so the sample added last decides
  // them. Zero semitones gives a ratio of 1.
  tune_ = static_cast<float>(std::exp(static_cast<double>(tuneSemitones) * kSemitone));
  layerFlag_ = layerFlag;
  samples_.push_back(std::move(sample));
  return samples_.back().get();
}

// NoteMap

LayeredSample* NoteMap::find(int note) const {
  if (note < 0 || note >= kNotes) return nullptr;
  return notes_[static_cast<size_t>(note)].get();
}

// Makes the entry on first use; randomChoice counts only then and is ignored for an entry that
// exists. The note is not checked here, so callers must have it within 0..kNotes - 1.
LayeredSample& NoteMap::obtain(int note, bool randomChoice) {
  auto& slot = notes_[static_cast<size_t>(note)];
  if (!slot) slot = std::make_unique<LayeredSample>(randomChoice);
  return *slot;
}

template <class Fn>
void NoteMap::forEachSample(Fn fn) const {
  for (const auto& layered : notes_)
    if (layered)
      for (int i = 0; i < layered->size(); ++i) fn(*layered->getSample(i));
}

// Undoes an obtain whose sample failed to load. An entry left empty would still be found, and an
// alternating set would spend a turn on it.
void NoteMap::dropIfEmpty(int note) {
  auto& slot = notes_[static_cast<size_t>(note)];
  if (slot && slot->size() == 0) slot.reset();
}

// Counts the notes that have an entry, not the samples in them.
int NoteMap::size() const {
  int n = 0;
  for (const auto& layered : notes_) n += layered ? 1 : 0;
  return n;
}

void NoteMap::clear() {
  for (auto& layered : notes_) layered.reset();
}

// SampleSet

SampleSet::SampleSet(int key1, int key2) : key1_(key1), key2_(key2) {}

SampleSet::~SampleSet() = default;

int SampleSet::size() const { return map_.size(); }

// Shared by the plain and alternating sets, which differ in the map they pass. The range check
// comes first because obtain indexes with the note directly.
bool SampleSet::addTo(NoteMap& map, bool fromDisk, bool ambience, int note,
                      const std::string& name, bool randomChoice, float tuneSemitones,
                      float gainDb, int lowVelocity, int highVelocity, bool layerFlag,
                      float balance, bool decodeNow) {
  if (note < 0 || note >= NoteMap::kNotes) return false;
  LayeredSample& layered = map.obtain(note, randomChoice);
  Sample* sample = layered.addSample(fromDisk, name, tuneSemitones, gainDb, lowVelocity,
                                     highVelocity, layerFlag, decodeNow, balance);
  if (!sample) {
    map.dropIfEmpty(note);
    return false;
  }
  // Given to every kind of sample: only the FLAC one was told its balance when it was made.
  sample->setBalance(balance);
  sample->setAmbience(ambience);
  return true;
}

bool SampleSet::addSample(bool fromDisk, bool ambience, int, int note, const std::string& name,
                          bool randomChoice, float tuneSemitones, float gainDb, int lowVelocity,
                          int highVelocity, bool layerFlag, float balance, bool decodeNow) {
  return addTo(map_, fromDisk, ambience, note, name, randomChoice, tuneSemitones, gainDb,
               lowVelocity, highVelocity, layerFlag, balance, decodeNow);
}

LayeredSample* SampleSet::lookup(int note) { return map_.find(note); }

void SampleSet::openDecoders() {
  map_.forEachSample([](Sample& s) { s.openDecoder(); });
}

void SampleSet::closeDecoders() {
  map_.forEachSample([](Sample& s) { s.closeDecoder(); });
}

void SampleSet::setVolume(const NoteMap& map, bool ambience, float v) {
  map.forEachSample([ambience, v](Sample& s) {
    if (s.isAmbience() == ambience) s.setVolume(v);
  });
}

void SampleSet::setBalanceOf(const NoteMap& map, float b) {
  map.forEachSample([b](Sample& s) {
    if (!s.isAmbience()) s.setBalance(b);
  });
}

void SampleSet::setDryVolume(float v) { setVolume(map_, false, v); }

void SampleSet::setAmbienceVolume(float v) { setVolume(map_, true, v); }

void SampleSet::setBalance(float b) { setBalanceOf(map_, b); }

void SampleSet::clear() { map_.clear(); }

void SampleSet::collectSamples(std::vector<Sample*>& out) const {
  map_.forEachSample([&out](Sample& s) { out.push_back(&s); });
}

// RandomSampleSet

RandomSampleSet::RandomSampleSet(int key1, int key2) : SampleSet(key1, key2) {}

RandomSampleSet::~RandomSampleSet() = default;

// Ignores the note and draws anew at each call, so two lookups may differ; a caller must keep the
// result it got. With three alternatives, a draw of 7 picks index 1.
LayeredSample* RandomSampleSet::lookup(int) {
  if (alternatives_.empty()) return nullptr;
  return alternatives_[static_cast<size_t>(crtRand()) % alternatives_.size()].get();
}

void RandomSampleSet::clear() {
  SampleSet::clear();
  alternatives_.clear();
}

void RandomSampleSet::collectSamples(std::vector<Sample*>& out) const {
  SampleSet::collectSamples(out);
  for (const auto& layered : alternatives_)
    for (int i = 0; i < layered->size(); ++i) out.push_back(layered->getSample(i));
}

bool RandomSampleSet::addAlternative(bool fromDisk, int, const std::string& name, int, int,
                                     float gainDb, int lowVelocity, int highVelocity,
                                     bool layerFlag, float balance, bool decodeNow) {
  alternatives_.push_back(std::make_unique<LayeredSample>(false));
  return alternatives_.back()->addSample(fromDisk, name, 0.0f, gainDb, lowVelocity, highVelocity,
                                         layerFlag, decodeNow, balance) != nullptr;
}

// AlternatingSampleSet

AlternatingSampleSet::AlternatingSampleSet(int key1, int key2) : SampleSet(key1, key2) {}

AlternatingSampleSet::~AlternatingSampleSet() = default;

int AlternatingSampleSet::size() const { return maps_.empty() ? 0 : maps_.front()->size(); }

// Maps are added up to the index asked for, so alternatives may arrive in any order. Those still
// without the note are passed over when turns are taken.
bool AlternatingSampleSet::addSample(bool fromDisk, bool ambience, int alternative, int note,
                                     const std::string& name, bool randomChoice,
                                     float tuneSemitones, float gainDb, int lowVelocity,
                                     int highVelocity, bool layerFlag, float balance,
                                     bool decodeNow) {
  if (alternative < 0) return false;
  while (static_cast<int>(maps_.size()) <= alternative) maps_.push_back(std::make_unique<NoteMap>());
  return addTo(*maps_[static_cast<size_t>(alternative)], fromDisk, ambience, note, name,
               randomChoice, tuneSemitones, gainDb, lowVelocity, highVelocity, layerFlag, balance,
               decodeNow);
}

// Starts at the note's turn and goes round once until a map has the note. With three maps, turn 1
// and the note in maps 0 and 2, it answers 2. Without maps the loop never runs, so nothing is
// divided by zero.
int AlternatingSampleSet::currentMap(int note) const {
  if (note < 0 || note >= NoteMap::kNotes) return -1;
  const int count = static_cast<int>(maps_.size());
  const int turn = turns_[static_cast<size_t>(note)];
  for (int i = 0; i < count; ++i) {
    const int m = (turn + i) % count;
    if (maps_[static_cast<size_t>(m)]->find(note)) return m;
  }
  return -1;
}

// Walks as currentMap does and answers the place after the map found: in that same case map 2 is
// played and the next turn is 0. A note no map has keeps its turn.
int AlternatingSampleSet::nextTurn(int note, int turn) const {
  const int count = static_cast<int>(maps_.size());
  for (int i = 0; i < count; ++i) {
    const int m = (turn + i) % count;
    if (maps_[static_cast<size_t>(m)]->find(note)) return (m + 1) % count;
  }
  return turn;
}

LayeredSample* AlternatingSampleSet::lookup(int note) {
  const int m = currentMap(note);
  return m < 0 ? nullptr : maps_[static_cast<size_t>(m)]->find(note);
}

void AlternatingSampleSet::advance(int note) { advance(note, false); }

// Each note has its own turn. During a hold, steps not marked held are counted, so that
// releaseTurns can keep them while taking the held ones back.
void AlternatingSampleSet::advance(int note, bool held) {
  if (note < 0 || note >= NoteMap::kNotes) return;
  const auto n = static_cast<size_t>(note);
  if (holding_ && !held) ++standing_[n];
  turns_[n] = nextTurn(note, turns_[n]);
}

// Remembers every note's turn as the start for a later take-back. A second call during a hold
// starts over from the present turns, which makes the held steps so far permanent.
void AlternatingSampleSet::holdTurns() noexcept {
  heldFrom_ = turns_;
  standing_.fill(0);
  holding_ = true;
}

// Without takeBack the turns stay where all steps brought them. With it, three full maps, a hold
// begun at turn 0, two held steps and one standing one end at turn 1 instead of 0. Steps are
// replayed rather than subtracted because a step may jump over maps that lack the note.
void AlternatingSampleSet::releaseTurns(bool takeBack) noexcept {
  if (!holding_) return;
  holding_ = false;
  if (!takeBack) return;
  // A note's turns form one chain, whoever stepped it: the standing steps from the turn
  // the hold began with.
  for (size_t n = 0; n < turns_.size(); ++n) {
    int turn = heldFrom_[n];
    for (int k = 0; k < standing_[n]; ++k) turn = nextTurn(static_cast<int>(n), turn);
    turns_[n] = turn;
  }
}

void AlternatingSampleSet::openDecoders() {
  for (const auto& map : maps_) map->forEachSample([](Sample& s) { s.openDecoder(); });
}

void AlternatingSampleSet::closeDecoders() {
  for (const auto& map : maps_) map->forEachSample([](Sample& s) { s.closeDecoder(); });
}

void AlternatingSampleSet::setDryVolume(float v) {
  for (const auto& map : maps_) setVolume(*map, false, v);
}

void AlternatingSampleSet::setAmbienceVolume(float v) {
  for (const auto& map : maps_) setVolume(*map, true, v);
}

void AlternatingSampleSet::setBalance(float b) {
  if (!maps_.empty()) setBalanceOf(*maps_.front(), b);
}

// Ends a hold as well; otherwise a later releaseTurns could bring back turns that belonged to the
// dropped maps.
void AlternatingSampleSet::clear() {
  maps_.clear();
  turns_.fill(0);
  holding_ = false;
}

void AlternatingSampleSet::collectSamples(std::vector<Sample*>& out) const {
  for (const auto& map : maps_) map->forEachSample([&out](Sample& s) { out.push_back(&s); });
}

// SampleLibrary

SampleLibrary::SampleLibrary(std::string name) : name_(std::move(name)) {}

// Samples point into the pools without owning them, so they are destroyed here, before the members
// that keep the pools alive.
SampleLibrary::~SampleLibrary() {
  sets_.clear();
  randomSet_.clear();
}

SampleSet* SampleLibrary::findExact(int key1, int key2) const {
  for (const auto& set : sets_)
    if (set->getKey1() == key1 && set->getKey2() == key2) return set.get();
  return nullptr;
}

// The first sample of a key pair settles which kind of set it gets; later ones join that set
// whatever their own arguments would have chosen.
bool SampleLibrary::addSample(bool fromDisk, bool ambience, int alternative, int key1, int key2,
                              int note, const std::string& name, bool layerFlag,
                              float tuneSemitones, float gainDb, int lowVelocity,
                              int highVelocity, bool randomChoice, float balance,
                              bool decodeNow) {
  SampleSet* set = findExact(key1, key2);
  if (!set) {
    if (alternative >= 0) sets_.push_back(std::make_unique<AlternatingSampleSet>(key1, key2));
    else if (randomChoice && note == -1) sets_.push_back(std::make_unique<RandomSampleSet>(key1, key2));
    else sets_.push_back(std::make_unique<SampleSet>(key1, key2));
    set = sets_.back().get();
  }
  return set->addSample(fromDisk, ambience, alternative, note, name, randomChoice, tuneSemitones,
                        gainDb, lowVelocity, highVelocity, layerFlag, balance, decodeNow);
}

// The first set in order of creation that matches either the selector or the key wins. Zero means
// no key on both sides, so the 0/0 set never matches directly and serves only when the whole list
// has been passed without a match.
SampleSet* SampleLibrary::findSet(int key) const {
  SampleSet* fallback = nullptr;
  for (const auto& set : sets_) {
    if (set->getKey1() == 0 && set->getKey2() == 0) fallback = set.get();
    if ((selector_ != 0 && set->getKey1() == selector_) || (key != 0 && set->getKey2() == key))
      return set.get();
  }
  return fallback;
}

LayeredSample* SampleLibrary::lookup(int key, int note) {
  SampleSet* set = findSet(key);
  return set ? set->lookup(note) : nullptr;
}

// The lookup must come before the step, as it reads the turn the step moves. A note without
// samples leaves its turn alone.
LayeredSample* SampleLibrary::takeForVoice(int key, int note) {
  SampleSet* set = findSet(key);
  if (!set) return nullptr;
  LayeredSample* found = set->lookup(note);
  if (found) set->advance(note, heldSteps_);
  return found;
}

void SampleLibrary::restartTurns() noexcept {
  for (const auto& set : sets_) set->restartTurns();
}

void SampleLibrary::holdTurns() noexcept {
  for (const auto& set : sets_) set->holdTurns();
}

void SampleLibrary::releaseTurns(bool takeBack) noexcept {
  for (const auto& set : sets_) set->releaseTurns(takeBack);
}

void SampleLibrary::setDryVolume(float v) {
  for (const auto& set : sets_) set->setDryVolume(v);
}

// Doubled on the way down, so 0.5 plays ambience samples at their base gain.
void SampleLibrary::setAmbienceVolume(float v) {
  for (const auto& set : sets_) set->setAmbienceVolume(2.0f * v);
}

void SampleLibrary::openDecoders() {
  for (const auto& set : sets_) set->openDecoders();
}

void SampleLibrary::closeDecoders() {
  for (const auto& set : sets_) set->closeDecoders();
}

void SampleLibrary::prepareDecodeBuffers(int maxSounding) { prepareDecodeBuffers({this}, maxSounding); }

// Loading thread. First gathers what the samples of all the libraries need, then makes one window
// pool and one buffer pool for them together, because maxSounding limits the voices of all of them
// at once. Lists and pointers are replaced on the way, so no voice may be playing from these
// libraries meanwhile.
void SampleLibrary::prepareDecodeBuffers(const std::vector<SampleLibrary*>& libraries, int maxSounding) {
  int count = 0;
  int frames = 0;
  std::vector<PackedSample*> packed;
  int windowFrames = 0;
  int maxBlock = 0;
  for (SampleLibrary* library : libraries) {
    std::vector<Sample*> samples;
    for (const auto& set : library->sets_) set->collectSamples(samples);
    library->randomSet_.collectSamples(samples);
    library->parkable_.clear();
    library->windows_.reset();
    for (Sample* s : samples) {
      // Packed samples decode per voice into windows, so they are left out of the buffer count and
      // of parkable_.
      if (auto* p = dynamic_cast<PackedSample*>(s)) {
        packed.push_back(p);
        windowFrames = std::max(windowFrames, p->windowFramesNeeded());
        maxBlock = std::max(maxBlock, p->getPacked().maxBlock());
        continue;
      }
      // Opening comes first because an Ogg stream's length is found by opening it.
      s->openDecoder();
      const int need = s->onDemandFrames();
      if (need <= 0) continue;
      ++count;
      frames = std::max(frames, need);
      // The cast holds because a plain Sample always answers 0 frames and packed ones were sorted
      // out above.
      library->parkable_.push_back(static_cast<OnDemandSample*>(s));
    }
  }
  if (!packed.empty()) {
    // A window for each layer that may sound at once (a dry and an ambience one a voice),
    // up to sample_limits::kPackedWindows.
    auto windows = std::make_shared<FrameWindowPool>();
    windows->reserve(std::min(2 * std::max(maxSounding, 1), sample_limits::kPackedWindows), windowFrames, maxBlock);
    for (SampleLibrary* library : libraries) library->windows_ = windows;
    for (PackedSample* p : packed) p->setWindowPool(windows.get());
  }
  // Past this point frames is above zero, which the division below relies on.
  if (count == 0) return;
  auto pool = std::make_shared<DecodeBufferPool>();
  const auto affordable = static_cast<int>(std::max<std::int64_t>(1, sample_limits::kPoolFrames / frames));
  // Every buffer has the size of the largest need, as any sample may be given any of them. Voices
  // of one sample share its buffer, so no more than count are useful: 40 samples, 16 voices and
  // room for 10 buffers make 10.
  pool->reserve(std::min({count, std::max(maxSounding, 1), affordable}), frames);
  for (SampleLibrary* library : libraries) {
    if (library->parkable_.empty()) continue;
    library->pool_ = pool;
    for (OnDemandSample* s : library->parkable_) s->setBufferPool(pool.get());
  }
}

// Goes through the list the last prepareDecodeBuffers built. It holds plain pointers, so after
// samples are dropped it must be rebuilt before this runs again.
void SampleLibrary::reclaimParked() noexcept {
  for (OnDemandSample* s : parkable_) s->reclaimParked();
}

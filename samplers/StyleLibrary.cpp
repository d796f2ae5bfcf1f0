/*
 * Turns a style name into a set of MIDI pattern files and hands that set to the audio thread
 * without a lock. Name tables and config lists, cached per virtual root, say which numbered
 * patterns belong to a built-in style. loadPendingStyles runs the loaders; a loader fills a
 * StyleFileSet, swings its current file and exchanges it into published_, from where take() picks
 * it up and marks it in inUse_. Replaced sets wait in retired_ until freeRetired finds them
 * unheld. Loading, publishing and freeing must share one thread, because retired_ has no lock of
 * its own.
 */
#include "samplers/StyleLibrary.h"

#include "engine/content/DiskImage.h"
#include "engine/kernel/Module.h"

#include <cstdio>
#include <mutex>

namespace {

// These strings are also paths: the whole name is the style's folder and its first two characters
// are the prefix of the files in it, so changing a name changes what is loaded.
const char* const kSaNames[kSaStyleCount] = {
    "--", "01 Motown 120", "02 Four On Da Floor 100", "05 Slow Funk 60", "06 Indie Rock 110",
    "07 Rotterdam 90", "09 Shuffle Funk 85T", "11 Choo Choo Brush 120", "14 Slow Rock 60T",
    "15 Stiff Little 16ths 88", "16 Country Rock 110", "17 Medium Bounce 110T", "18 VariBossa 110",
    "21 Rrrock 110", "23 Beguine Mix 110", "24 Jazz Ballad 70T"};

// Names may share a prefix, as the two that begin with "50" do; the full name in the folder keeps
// their files apart.
const char* const kPaNames[kPaStyleCount] = {
    "--", "50 Shaker 120-8", "50 Shaker 120-8T", "51 HiTech Tamb. 120-8", "51 HiTech Tamb. 120-8T",
    "52 HiTech Tamb. Stick 120-8", "52 HiTech Tamb. Stick 120-8T", "53 Gula Tamb. 120-8",
    "53 Gula Tamb. 120-8T", "54 Guiro 120-8", "55 Hand Claps 120-8", "56 Cabasa 120-8",
    "56 Cabasa 120-8T", "57 Congas 120-8", "57 Congas 120-8T", "58 Bongos 100-16",
    "58 Bongos 100-16T", "59 Egg Shaker 120-8", "59 Egg Shaker 120-8T", "60 Cowbell Junior 120-8",
    "60 Cowbell Junior 120-8T", "61 Cowbell 30-Something 120-8", "61 Cowbell 30-Something 120-8T",
    "62 Cowbell Senior 120-8", "62 Cowbell Senior 120-8T", "63 Triangle 120-8", "63 Triangle 120-8T",
    "64 Army Triangle 120-8", "64 Army Triangle 120-8T", "65 Vintage Cabasa 100-16",
    "65 Vintage Cabasa 100-16T", "66 Egg Shaker 100-16", "66 Egg Shaker 100-16T", "67 Wood Block 120-8",
    "67 Wood Block 120-8T", "68 Rain Shaker 120-8", "68 Rain Shaker 120-8T", "69 Cajon B 100-16",
    "70 Cajon A 100-16", "71 Cajon C 100-16"};

constexpr unsigned kPatternRate = 44100;

// For folder "C:/RX3/SA/01 Motown 120/01_midi", prefix "01" and number 3, the loop pattern gives
// "C:/RX3/SA/01 Motown 120/01_midi/01_loop_dry_03.mid". A path over 599 characters is cut short,
// not overrun.
std::string patternPath(const char* pattern, const std::string& folder, const std::string& prefix, int number) {
  char path[600];
  std::snprintf(path, sizeof path, pattern, folder.c_str(), prefix.c_str(), number);
  return path;
}

// A number the config lacks loads nothing: an empty file that plays nothing.
std::shared_ptr<MidiFile> patternFile(const char* pattern, const std::string& folder,
                                      const std::string& prefix, int number, int bars, int forced,
                                      int track) {
  // A missing number still yields a file object, so slot i of a list stays entry i of the config
  // and the loop list has a front.
  std::shared_ptr<MidiFile> file =
      number == PhraseStyleConfig::kMissing
          ? std::make_shared<MidiFile>(kPatternRate, bars, false)
          : std::make_shared<MidiFile>(kPatternRate, patternPath(pattern, folder, prefix, number), bars, forced, false);
  file->selectTrack(track);
  return file;
}

}  // namespace

int listClassicStyles(std::string* names) {
  std::string error;
  const std::vector<std::string> entries =
      DiskImageStore::instance(error).listEntries("C:/RX3/Styles", ".mid");
  int count = 0;
  for (const std::string& entry : entries) {
    // Tested before the write, so the last slot used is 199. A name skipped for its length takes
    // no slot.
    if (count == kMaxClassicStyles) break;
    const size_t slash = entry.find('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    if (name.size() > kMaxStyleNameLength) continue;
    names[count++] = name;
  }
  return count;
}

int fillSaStyleNames(std::string* names) {
  for (int i = 0; i < kSaStyleCount; ++i) names[i] = kSaNames[i];
  return kSaStyleCount;
}

int fillPaStyleNames(std::string* names) {
  for (int i = 0; i < kPaStyleCount; ++i) names[i] = kPaNames[i];
  return kPaStyleCount;
}

namespace {

// A list last read and the virtual root it was read under.
struct CachedConfigs {
  std::mutex lock;
  // Tells a cache not yet filled from one filled under an empty root.
  bool read = false;
  std::string root;
  SharedConfigs list;
};

// The lock is held through the build, so a second caller waits and then shares the same list. A
// changed root replaces the pointer, not the list's contents: holders of the old list keep it
// intact.
SharedConfigs cachedConfigs(CachedConfigs& cache, int (*fillNames)(std::string*),
                            std::vector<PhraseStyleConfig> (*build)(const std::string*, int&)) {
  std::lock_guard<std::mutex> guard(cache.lock);
  const std::string root = DiskImageStore::getVirtualRoot();
  if (!cache.read || cache.root != root) {
    static_assert(kPaStyleCount >= kSaStyleCount);
    std::string names[kPaStyleCount];
    int count = fillNames(names);
    cache.list = std::make_shared<const std::vector<PhraseStyleConfig>>(build(names, count));
    // Set after the build: if that throws, the cache still counts as unread or stale and the next
    // call tries again.
    cache.root = root;
    cache.read = true;
  }
  return cache.list;
}

}  // namespace

SharedConfigs sharedSaConfigs() {
  static CachedConfigs cache;
  return cachedConfigs(cache, fillSaStyleNames, buildSaConfigList);
}

SharedConfigs sharedPaConfigs() {
  static CachedConfigs cache;
  return cachedConfigs(cache, fillPaStyleNames, buildPaConfigList);
}

StyleFiles::StyleFiles() = default;

StyleFiles::~StyleFiles() {
  // inUse_ owns nothing: the set it points to is either this one or in retired_, which frees its
  // own. No block may be running by now.
  delete published_.load();
}

// The scan has no early exit, so the last of several equal names wins; an unknown name gets the
// first record. The reference points into the list and is valid while that list lives.
const PhraseStyleConfig& StyleFiles::findConfig(const SharedConfigs& list, const std::string& name) {
  static const PhraseStyleConfig none;
  if (!list) return none;
  const PhraseStyleConfig* found = list->empty() ? &none : &list->front();
  for (const PhraseStyleConfig& record : *list)
    if (record.styleName == name) found = &record;
  return *found;
}

// The set must hold at least one loop file, since front() of an empty vector is undefined; the
// callers push 25 or 5.
void StyleFiles::publishLoops(std::unique_ptr<StyleFileSet> set) {
  set->currentFile = set->loopFiles.front().get();
  swingCurrent(*set);
  publish(std::move(set));
  barSize = 4.0;
  barAnchor = -1.0;
}

void StyleFiles::swingCurrent(StyleFileSet& set) const {
  if (set.currentFile && set.currentFile->getCurrentTrack())
    set.currentFile->getCurrentTrack()->applySwing(shuffle);
}

// The old set is retired, not deleted, because a block may still be playing from it. The wake
// comes after the exchange, so a woken block finds the new set.
void StyleFiles::publish(std::unique_ptr<StyleFileSet> set) {
  StyleFileSet* old = published_.exchange(set.release(), std::memory_order_seq_cst);
  if (old) retired_.emplace_back(old);
  if (wake_) wake_->setBlockIdle(false);
}

StyleFileSet* StyleFiles::take() {
  StyleFileSet* set = published_.load(std::memory_order_seq_cst);
  // Held, then read again: either the loader that replaced it sees it held, or this block
  // sees the replacement. Only the audio thread writes it: a block that takes the same set
  // leaves the line clean.
  while (set != inUse_.load(std::memory_order_relaxed)) {
    // If A is held and B is published, B is stored here and published_ read again. Still B: the
    // loop ends. Already C: C is stored and checked in turn.
    inUse_.store(set, std::memory_order_seq_cst);
    set = published_.load(std::memory_order_seq_cst);
  }
  return set;
}

void StyleFiles::freeRetired() {
  const StyleFileSet* used = inUse_.load(std::memory_order_seq_cst);
  size_t kept = 0;
  // Moves the held set to the front and lets resize destroy the rest: with A, B, C retired and B
  // in use, B lands in slot 0 and A and C are freed. With nothing in use, all go.
  for (size_t i = 0; i < retired_.size(); ++i)
    if (retired_[i].get() == used) retired_[kept++] = std::move(retired_[i]);
  retired_.resize(kept);
}

// Copies shared pointers, so no file is read again; the loops and the current file start out
// empty.
std::unique_ptr<StyleFileSet> StyleFiles::keepingFills() const {
  auto set = std::make_unique<StyleFileSet>();
  if (const StyleFileSet* old = published()) {
    set->fillFiles = old->fillFiles;
    set->halfFiles = old->halfFiles;
  }
  return set;
}

void StyleFiles::clearStyleFiles() { publish(std::make_unique<StyleFileSet>()); }

void StyleFiles::clearLoopFiles() {
  std::unique_ptr<StyleFileSet> set = keepingFills();
  publish(std::move(set));
}

bool StyleFiles::loadClassicStyle(const std::string& name) {
  // Both flags are raised before the file is read, and stay raised if it fails to load. The set is
  // published in that case too; the return value alone reports the failure.
  changeAtNextBar = true;
  changeNow = true;
  auto file = std::make_shared<MidiFile>(kPatternRate, "C:/RX3/Styles/" + name, 4, -1, false);
  barSize = file->getQuarterNotesPerBar();
  file->selectTrack(0);
  std::unique_ptr<StyleFileSet> set = keepingFills();
  set->loopFiles.push_back(file);
  set->currentFile = file.get();
  swingCurrent(*set);
  publish(std::move(set));
  barAnchor = -1.0;
  return file->isLoaded();
}

bool StyleFiles::loadSaStyle(const std::string& name) {
  // Publishes an empty set first, so blocks find no current file while the 75 files below are
  // made, and an empty name leaves nothing loaded.
  clearStyleFiles();
  if (name.empty()) return false;
  const std::string prefix = name.substr(0, 2);
  const std::string folder = "C:/RX3/SA/" + name + "/" + prefix + "_midi";
  const PhraseStyleConfig& config = findConfig(saConfigs, name);
  auto set = std::make_unique<StyleFileSet>();
  for (int i = 0; i < 25; ++i) {
    set->loopFiles.push_back(patternFile("%s/%s_loop_dry_%02d.mid", folder, prefix,
                                         PhraseStyleConfig::numberAt(config.loopNumbers, i), 4, -1, 0));
    set->fillFiles.push_back(patternFile("%s/%s_fill_dry_%02d.mid", folder, prefix,
                                         PhraseStyleConfig::numberAt(config.fillNumbers, i), 1, 1, 1));
    set->halfFiles.push_back(patternFile("%s/%s_half_dry_%02d.mid", folder, prefix,
                                         PhraseStyleConfig::numberAt(config.halfNumbers, i), 4, 2, 2));
  }
  publishLoops(std::move(set));
  return true;
}

// Replaces the loops alone: fills and half-time files of an earlier SA style carry over, through
// the set clearLoopFiles publishes and again into the new one.
bool StyleFiles::loadPaStyle(const std::string& name) {
  clearLoopFiles();
  const std::string prefix = name.substr(0, 2);
  const std::string folder = "C:/RX3/PA/" + name + "/" + prefix + "_midi";
  const PhraseStyleConfig& config = findConfig(paConfigs, name);
  std::unique_ptr<StyleFileSet> set = keepingFills();
  for (int i = 0; i < 5; ++i)
    set->loopFiles.push_back(patternFile("%s/%s_loop_dry_%02d.mid", folder, prefix,
                                         PhraseStyleConfig::numberAt(config.loopNumbers, i), 4, -1, 0));
  publishLoops(std::move(set));
  return true;
}

void StyleFiles::loadPendingStyles() {
  // Runs before the loaders, so sets they retire stay at least until the next freeRetired.
  freeRetired();
  using Loader = bool (StyleFiles::*)(const std::string&);
  // The order decides what is left when several are pending: PA replaces the Classic loop but
  // keeps the fills, and SA, being last, replaces everything.
  const std::pair<std::string*, Loader> order[] = {{&pendingClassicStyle, &StyleFiles::loadClassicStyle},
                                                   {&pendingPaStyle, &StyleFiles::loadPaStyle},
                                                   {&pendingSaStyle, &StyleFiles::loadSaStyle}};
  for (const auto& [pending, load] : order) {
    if (pending->empty()) continue;
    const std::string name = std::move(*pending);
    // A moved-from string has unspecified contents; without the clear the same style could load
    // again on the next call.
    pending->clear();
    (this->*load)(name);
    styleLoading = false;
  }
}

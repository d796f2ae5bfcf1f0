// The kit sampler's idle-call side: the "Inst" list of the slot, kit definitions with their
// banks, the user kit, and the clear and reload buttons.
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "samplers/KitDefinition.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerRx3.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace {

const char* const kInstruments = "C:/RX3/Instruments/";
const char kSpinner[] = {'|', '/', '-', '\\', '|', '/', '-', '\\'};

DiskImageStore& contentStore() {
  std::string ignored;
  return DiskImageStore::instance(ignored);
}

// The bank beside a kit definition (same name, ".fxb"), empty when there is none.
KitBank bankOf(DiskImageStore& store, const std::string& definitionPath) {
  std::string bankPath = definitionPath;
  const size_t txt = bankPath.find(".txt");
  if (txt != std::string::npos) bankPath.replace(txt, 4, ".fxb");
  return KitBank(store.exists(bankPath) ? store.openEntry(bankPath) : nullptr);
}

}  // namespace

// idle call

void SamplerRx3::onTimer() {
  if (hasIdleWork()) runIdleWorkWithSiblings();
  else leftover_ = SpareChunks();
  if (library_) library_->reclaimParked();
  voices_.backAhead();
}

bool SamplerRx3::hasIdleWork() const {
  return updateRequest_.load(std::memory_order_acquire) || clearRequest_.load(std::memory_order_acquire) ||
         clearRamRequest_.load(std::memory_order_acquire) ||
         userReloadRequest_.load(std::memory_order_acquire) || handover_.isPending();
}

void SamplerRx3::runGuarded(void (SamplerRx3::*step)()) {
  // A kit loaded, cleared or dropped: the next tick runs (the mute and the gains follow it).
  struct WakeAfter {
    SamplerRx3& sampler;
    ~WakeAfter() { sampler.wakeTick(); }
  } wake{*this};
  // Nothing may leave the host's timer callback: a load that runs out of memory drops the
  // kit and reports it.
  try {
    (this->*step)();
  } catch (...) {
    if (handover_.isLoading()) {
      dropKit();
      handover_.finish();
    }
    try {
      if (root_) root_->postMessage("RX3 - Missing Sample", "out of memory loading " + requestedKit_);
    } catch (...) {
    }
  }
}

void SamplerRx3::runIdleWorkWithSiblings() {
  // This sampler and every other kit sampler of the instrument with work waiting settle
  // their requests first; then the kits they load decode in one batch over the worker
  // threads, and each loads adopting those decodes.
  const frame_memory::DiscardUnusedAfter trim;  // the pages this load left unused
  std::vector<SamplerRx3*> group{this};
  std::vector<std::unique_ptr<Sample>> ahead;
  try {
    if (root_)
      for (ADspModule* m : root_->collectAllModules())
        if (auto* s = dynamic_cast<SamplerRx3*>(m); s && s != this && s->hasIdleWork()) group.push_back(s);
  } catch (...) {
    group.resize(1);  // out of memory: this sampler alone, the others in their own calls
  }
  for (SamplerRx3* s : group) s->runGuarded(&SamplerRx3::runRequests);
  std::vector<std::shared_ptr<const DecodedSound>> kept;
  // The new kits' frames are cut from the pages the old kits give back (already backed),
  // not from pages taken anew.
  FrameBatch batch(kKitChunkBytes);
  try {
    std::vector<std::pair<std::string, float>> files;
    for (SamplerRx3* s : group)
      if (s->handover_.isPending()) listKitFiles(s->kitFileFor(s->requestedKit_), files);
    // The old kits go before the new ones decode, so the two are never held together;
    // only the decodes the new kits share with them stay.
    if (batch.takeReleasedChunks()) batch.adoptSpare(std::move(leftover_));
    kept = OnDemandSample::holdDecoded(files);
    for (SamplerRx3* s : group) s->runGuarded(&SamplerRx3::beginLoad);
    // The pages the old kits held beside the decodes that stay go before the new ones.
    frame_memory::discardUnused();
    ahead = OnDemandSample::decodeAhead(files, &batch);
  } catch (...) {
    ahead.clear();  // each load decodes what it needs itself
  }
  for (SamplerRx3* s : group) s->runGuarded(&SamplerRx3::loadRequestedKit);
  // What the old kits gave back beyond the new kits' needs goes at the next idle call,
  // not in this one, which a program change waits for.
  leftover_ = batch.leaveSpare();
}

void SamplerRx3::settleRequests() {
  if (hasIdleWork()) runGuarded(&SamplerRx3::runRequests);
}

void SamplerRx3::listPendingFiles(std::vector<std::pair<std::string, float>>& files) {
  settleRequests();
  if (handover_.isPending()) listKitFiles(kitFileFor(requestedKit_), files);
}

void SamplerRx3::runRequests() {
  if (clearRequest_.exchange(false, std::memory_order_acq_rel)) clearSamples();
  if (clearRamRequest_.exchange(false, std::memory_order_acq_rel)) clearSamplesRam();
  // Changes made by this work notify again; a few rounds settle them.
  for (int round = 0; round < 4 && updateRequest_.exchange(false, std::memory_order_acq_rel); ++round)
    applyUpdate();
  if (userReloadRequest_.exchange(false, std::memory_order_acq_rel) && requestedKit_ == "USER")
    handover_.request();
}

void SamplerRx3::applyUpdate() {
  const int id = std::clamp(static_cast<int>(id_->getValue()), 0, kSlots - 1);
  if (id != currentSlot_.load(std::memory_order_relaxed)) {
    currentSlot_.store(id, std::memory_order_relaxed);
    if (!rebuildKitList(id)) return;
    const int pending = pendingInstIndex_.exchange(-1, std::memory_order_relaxed);
    if (pending >= 0) inst_->setSelectedIndex(pending);
  }
  const std::string text = inst_->getSelectedText();
  if (text != requestedKit_) {
    requestedKit_ = text;
    handover_.request();  // loaded once the requests are settled
  }
  if (reload_->getSelectedIndex() == 1) reloadSamples();
}

bool SamplerRx3::rebuildKitList(int id) {
  const Slot& s = slot(id);
  slotName_ = s.name;
  kitList_.clear();
  std::vector<std::string> entries{"OFF"};
  const std::vector<std::string> names = contentStore().listEntries(kInstruments, ".txt");
  for (const std::string& path : names) {
    const size_t slash = path.find('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.size() < 3 || file[2] != s.letter) continue;
    const std::string shown = file.size() > 8 ? file.substr(4, file.size() - 8) : std::string();
    entries.push_back(shown);
    kitList_[shown] = file;
  }
  if (names.empty()) return false;
  entries.push_back("USER");
  inst_->setEntries(entries);
  return true;
}

void SamplerRx3::beginLoad() {
  if (handover_.begin()) dropKit();
}

void SamplerRx3::loadRequestedKit() {
  if (!handover_.isLoading() && !handover_.begin()) return;
  if (requestedKit_ == "USER")
    loadUserKit();
  else
    loadKit(kitFileFor(requestedKit_));
  ++loadCount_;
  handover_.finish();
}

std::unique_ptr<SampleLibrary> SamplerRx3::dropKit() {
  voices_.clear();
  auditionList_.clear();
  auditionIndex_ = 0;
  lastGain_ = lastAmbience_ = lastDecay_ = -1.0f;  // the next library takes them anew
  return std::move(library_);
}

void SamplerRx3::addToAudition(int note) {
  if (std::find(auditionList_.begin(), auditionList_.end(), note) == auditionList_.end())
    auditionList_.push_back(note);
}

bool SamplerRx3::loadKit(const std::string& fileName) {
  // The kit before stays until this one is made, so decodes both use are shared, not redone.
  const std::unique_ptr<SampleLibrary> previous = dropKit();
  if (fileName.empty()) return false;

  DiskImageStore& store = contentStore();
  const std::string path = kInstruments + fileName;
  const KitBank bank = bankOf(store, path);
  // The kit's files decode on worker threads first (unless a batch did already); the
  // lines below adopt those decodes.
  std::vector<std::pair<std::string, float>> files;
  listKitFiles(fileName, files);
  const std::vector<std::unique_ptr<Sample>> ahead = OnDemandSample::decodeAhead(files);
  std::unique_ptr<DbFileWrapper> definition = store.openEntry(path);
  library_ = std::make_unique<SampleLibrary>("RX3 Sample Library");

  std::set<std::string> reported;
  int spinner = 0;
  auto take = [&](const KitLine& line) {
    if (line.mappedNote) noteMap_[line.mappedNote] = line.note;
    char status[64];
    std::snprintf(status, sizeof status, "Loading %s %c", slotName_.c_str(), kSpinner[spinner]);
    status_->setText(status);
    spinner = (spinner + 1) % 8;
    addToAudition(line.note);
    // A sample the archives lack is reported and left out, so it takes no note.
    const bool dryHeld = store.exists(line.dryPath);
    const bool wetHeld = store.exists(line.wetPath);
    for (const auto& [p, held] : {std::pair{&line.dryPath, dryHeld}, std::pair{&line.wetPath, wetHeld}})
      if (!held && reported.insert(*p).second && root_) root_->postMessage("RX3 - Missing Sample", *p);
    // A file that is there but cannot be held (damaged, too long) is refused as missing.
    auto refused = [&](const std::string& p) {
      if (reported.insert(p).second && root_) root_->postMessage("RX3 - Missing Sample", p);
    };
    if (dryHeld &&
        !library_->addSample(false, false, line.alternative, 0, 0, line.note, line.dryPath, false, 0.0f,
                             line.dryDb, line.lowVelocity, line.highVelocity, false, line.pan, true))
      refused(line.dryPath);
    if (wetHeld &&
        !library_->addSample(false, true, line.alternative, 0, 0, line.note, line.wetPath, false, 0.0f,
                             line.wetDb, line.lowVelocity, line.highVelocity, false, 0.0f, true))
      refused(line.wetPath);
  };
  auto skip = [&](const std::string& line) {
    if (root_) root_->postMessage("RX3 - Kit Line Skipped", path + ": " + line);
  };
  if (definition && definition->open("rb")) readKitDefinition(*definition, bank, take, skip);
  if (definition) definition->close();
  status_->setText("");
  applyGains();  // the first note already plays at the set level
  library_->prepareDecodeBuffers(kVoices);
  return true;
}

std::string SamplerRx3::kitFileFor(const std::string& kit) const {
  if (kit == "USER") return {};
  const auto it = kitList_.find(kit);
  return it == kitList_.end() ? std::string() : it->second;
}

void SamplerRx3::listKitFiles(const std::string& fileName,
                              std::vector<std::pair<std::string, float>>& files) {
  if (fileName.empty()) return;
  DiskImageStore& store = contentStore();
  const std::string path = kInstruments + fileName;
  const std::unique_ptr<DbFileWrapper> definition = store.openEntry(path);
  if (!definition || !definition->open("rb")) return;
  const KitBank bank = bankOf(store, path);
  auto take = [&files](const KitLine& line) {
    files.emplace_back(line.dryPath, line.pan);
    files.emplace_back(line.wetPath, 0.0f);
  };
  readKitDefinition(*definition, bank, take, [](const std::string&) {});
  definition->close();
}

bool SamplerRx3::loadUserKit() {
  if (requestedKit_ != "USER") return false;
  const std::unique_ptr<SampleLibrary> previous = dropKit();
  library_ = std::make_unique<SampleLibrary>("RX3 User Sample Library");
  Rx3UserSamples* module = nullptr;
  forEachUserSamples([&module](Rx3UserSamples& m) {
    if (!module) module = &m;
  });
  if (!module) return false;
  const int id = currentSlot_.load(std::memory_order_relaxed);
  if (id >= 0)
    for (int note : slot(id).userNotes) addUserSample(*module, note);
  applyGains();
  library_->prepareDecodeBuffers(kVoices);
  return true;
}

void SamplerRx3::addUserSample(Rx3UserSamples& module, int note) {
  std::string dry, wet;
  float pan = 0.5f, volume = 0.5f, balance = 0.5f;
  if (!module.getUserSample(note, dry, wet, pan, volume, balance)) return;
  const float spread = (pan - 0.5f) * 2.0f;
  // A refused file is reported by name and its entry emptied; a note whose files are all
  // refused holds nothing, so it stays free for other receivers.
  const std::pair<const std::string*, float> files[] = {{&dry, kitLevelDb((1.0f - balance) * volume)},
                                                       {&wet, kitLevelDb(volume * balance)}};
  for (const auto& [name, gainDb] : files) {
    const bool ambience = name == &wet;
    if (name->empty() || library_->addSample(true, ambience, -1, 0, 0, note, *name, false, 0.0f, gainDb,
                                             0, 127, false, spread, true))
      continue;
    if (root_) root_->postMessage("RX3 - Missing Sample", *name);
    module.emptyName(note, ambience);
  }
  addToAudition(note);
}

template <class Fn>
void SamplerRx3::forEachUserSamples(Fn fn) {
  CompoundModule* owner = getOwner();
  if (!owner) return;
  const std::vector<ADspModule*> children = owner->getChildren();
  for (ADspModule* child : children)
    if (auto* m = dynamic_cast<Rx3UserSamples*>(child)) fn(*m);
}

void SamplerRx3::clearSamples() {
  clear_->setSelectedIndex(0);
  const int index = inst_->getSelectedIndex();
  if (index == 0 || samplesCleared_) return;
  samplesCleared_ = true;
  clearedIndex_ = index;
  clearedKit_ = inst_->getSelectedText();
  inst_->setSelectedIndex(0);
}

void SamplerRx3::clearSamplesRam() {
  clearRam_->setSelectedIndex(0);
  reload_->setSelectedIndex(0);
  if (!ramSave_.load(std::memory_order_relaxed) || samplesCleared_) return;
  samplesCleared_ = true;
  clearedIndex_ = inst_->getSelectedIndex();
  clearedKit_ = inst_->getSelectedText();
  inst_->setSelectedIndex(0);
  forEachUserSamples([](Rx3UserSamples& m) { m.saveNames(); });
}

void SamplerRx3::reloadSamples() {
  reload_->setSelectedIndex(0);
  if (inst_->getSelectedIndex() != 0 || clearedIndex_ == 0) return;
  samplesCleared_ = false;
  requestedKit_ = clearedKit_;
  handover_.request();  // loaded once the requests are settled
  inst_->setSelectedIndex(clearedIndex_);
  forEachUserSamples([](Rx3UserSamples& m) { m.restoreNames(); });
}

// The kit sampler's idle-call side: the "Inst" list of the slot, kit definitions with their
// banks, the user kit, and the clear and reload buttons.
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "samplers/ContentLines.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerRx3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

const char* const kInstruments = "C:/RX3/Instruments/";
const char* const kSamples = "C:/RX3/Samples/";
const char kSpinner[] = {'|', '/', '-', '\\', '|', '/', '-', '\\'};
constexpr int kMaxWord = 999;

DiskImageStore& contentStore() {
  std::string ignored;
  return DiskImageStore::instance(ignored);
}

float dbOf(float gain) { return 20.0f * std::log10(std::max(gain, 1e-24f)); }
float gainOf(float db) { return std::pow(10.0f, db / 20.0f); }

// A kit's bank: parameter p of program n as a big-endian float, 0.5 where the bank has none.
class KitBank {
 public:
  explicit KitBank(std::unique_ptr<DbFileWrapper> file) {
    if (!file) return;
    file->open("rb");
    bytes_.resize(static_cast<size_t>(std::max(file->getSize(), 0)));
    const std::int64_t got = bytes_.empty() ? 0 : file->read(bytes_.data(), 1, bytes_.size());
    bytes_.resize(static_cast<size_t>(std::max<std::int64_t>(got, 0)));
    file->close();
  }

  float value(int program, int param) const {
    const std::int64_t at = 212 + 312 * static_cast<std::int64_t>(program) + 4 * param;
    if (program < 0 || param < 0 || at + 4 > static_cast<std::int64_t>(bytes_.size())) return 0.5f;
    const unsigned char* b = bytes_.data() + at;
    const std::uint32_t bits = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                               (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  std::vector<unsigned char> bytes_;
};

// One line of a definition: "%d %d %d %d %d %s %s %s", fields the line lacks keeping the
// previous entry's values (the group word excepted).
struct KitEntry {
  int fields[5] = {};
  std::string dry;
  std::string wet;
  bool grouped = false;

  // False for a line to skip (a word over 999 characters).
  bool read(const std::string& line) {
    LineWords words(line);
    std::string word;
    grouped = false;
    for (int& field : fields)
      if (words.nextInteger(field) != 1) return true;  // scanning stops at the first miss
    std::string* texts[] = {&dry, &wet};
    for (std::string* text : texts) {
      if (!words.nextText(word)) return true;
      if (word.size() > kMaxWord) return false;
      *text = word;
    }
    if (words.nextText(word)) {
      if (word.size() > kMaxWord) return false;
      grouped = true;
    }
    return true;
  }
};

}  // namespace

// idle call

void SamplerRx3::onTimer() {
  // Nothing may leave the host's timer callback: a load that runs out of memory drops the
  // kit and reports it.
  try {
    runIdleWork();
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
  if (library_) library_->reclaimParked();
}

void SamplerRx3::runIdleWork() {
  if (clearRequest_.exchange(false, std::memory_order_acq_rel)) clearSamples();
  if (clearRamRequest_.exchange(false, std::memory_order_acq_rel)) clearSamplesRam();
  // Changes made by this work notify again; a few rounds settle them.
  for (int round = 0; round < 4 && updateRequest_.exchange(false, std::memory_order_acq_rel); ++round)
    applyUpdate();
  if (userReloadRequest_.exchange(false, std::memory_order_acq_rel) && requestedKit_ == "USER")
    handover_.request();
  loadRequestedKit();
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
    handover_.request();
    loadRequestedKit();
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

void SamplerRx3::loadRequestedKit() {
  if (!handover_.begin()) return;
  if (requestedKit_ == "USER") {
    loadUserKit();
  } else {
    const auto it = kitList_.find(requestedKit_);
    loadKit(it == kitList_.end() ? std::string() : it->second);
  }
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
  std::string bankPath = path;
  const size_t txt = bankPath.find(".txt");
  if (txt != std::string::npos) bankPath.replace(txt, 4, ".fxb");
  const KitBank bank(store.exists(bankPath) ? store.openEntry(bankPath) : nullptr);
  auto panOf = [&bank](int note) { return (bank.value(note, 4) - 0.5f) * 2.0f; };
  // The kit's files decode on worker threads first; the lines below adopt those decodes.
  const std::vector<std::unique_ptr<Sample>> ahead = decodeKitAhead(store.openEntry(path), panOf);
  std::unique_ptr<DbFileWrapper> definition = store.openEntry(path);
  library_ = std::make_unique<SampleLibrary>("RX3 Sample Library");

  std::set<std::string> reported;
  int previousNote = 0, alternative = -1, layer = 0, low = 0, previousHigh = 0, previousLow = 0;
  int spinner = 0;
  KitEntry entry;
  std::string line;
  if (definition) definition->open("rb");
  while (definition && readDataLine(*definition, line)) {
    if (!entry.read(line)) continue;
    const int note = entry.fields[0];
    if (note < 1 || note > 127) continue;
    const int mapped = entry.fields[1];
    const int high = entry.fields[4];
    if (mapped >= 1 && mapped <= 127) noteMap_[mapped] = note;

    char status[64];
    std::snprintf(status, sizeof status, "Loading %s %c", slotName_.c_str(), kSpinner[spinner]);
    status_->setText(status);
    spinner = (spinner + 1) % 8;
    addToAudition(note);

    if (entry.grouped) {
      if (note == previousNote && high == previousHigh) {
        ++alternative;
        low = previousLow;
      } else {
        alternative = 0;
      }
    }
    if (note != previousNote) {
      low = 0;
      layer = 0;
    } else if (alternative <= 0) {
      ++layer;
    }
    previousNote = note;

    const float layerDb = layer < 10 ? (bank.value(note, 35 + layer) - 0.5f) * 40.0f : 0.0f;
    const float dryValue = bank.value(note, 0);
    const float wetValue = bank.value(note, 2);
    const float dryDb = (dryValue - 0.5f) * 40.0f;
    const float wetDb = (wetValue - 0.5f) * 40.0f - (wetValue > 0.0f ? 17.0f : 0.0f);
    const float dryLevel = dbOf(gainOf(dryDb) * gainOf(layerDb));
    const float wetLevel = dbOf(gainOf(wetDb) * gainOf(layerDb));
    const float pan = panOf(note);

    const std::string dryPath = kSamples + entry.dry + ".flac";
    const std::string wetPath = kSamples + entry.wet + ".flac";
    for (const std::string* p : {&dryPath, &wetPath}) {
      if (!store.exists(*p) && reported.insert(*p).second && root_)
        root_->postMessage("RX3 - Missing Sample", *p);
    }
    // A file that is there but cannot be held (damaged, too long) is refused as missing.
    if (!library_->addSample(false, false, alternative, 0, 0, note, dryPath, false, 0.0f, dryLevel, low,
                             high, false, pan, true) &&
        store.exists(dryPath) && reported.insert(dryPath).second && root_)
      root_->postMessage("RX3 - Missing Sample", dryPath);
    if (!library_->addSample(false, true, alternative, 0, 0, note, wetPath, false, 0.0f, wetLevel, low,
                             high, false, 0.0f, true) &&
        store.exists(wetPath) && reported.insert(wetPath).second && root_)
      root_->postMessage("RX3 - Missing Sample", wetPath);
    previousHigh = high;
    previousLow = low;
    low = high + 1;
  }
  if (definition) definition->close();
  status_->setText("");
  applyGains();  // the first note already plays at the set level
  library_->prepareDecodeBuffers(kVoices);
  return true;
}

template <class PanOf>
std::vector<std::unique_ptr<Sample>> SamplerRx3::decodeKitAhead(std::unique_ptr<DbFileWrapper> definition,
                                                                PanOf panOf) {
  std::vector<std::pair<std::string, float>> entries;
  std::set<std::pair<std::string, float>> seen;
  KitEntry entry;
  std::string line;
  if (!definition || !definition->open("rb")) return {};
  while (readDataLine(*definition, line)) {
    if (!entry.read(line) || entry.fields[0] < 1 || entry.fields[0] > 127) continue;
    const float pan = panOf(entry.fields[0]);
    for (const auto& wanted : {std::make_pair(kSamples + entry.dry + ".flac", pan),
                               std::make_pair(kSamples + entry.wet + ".flac", 0.0f)})
      if (seen.insert(wanted).second) entries.push_back(wanted);
  }
  definition->close();
  return OnDemandSample::decodeAhead(entries);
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
  if (!dry.empty() &&
      !library_->addSample(true, false, -1, 0, 0, note, dry, false, 0.0f,
                           dbOf((1.0f - balance) * volume), 0, 127, false, spread, true)) {
    module.emptyName(note, false);
    if (root_) root_->postMessage("RX3 - Missing Sample", dry);
  }
  if (!wet.empty() &&
      !library_->addSample(true, true, -1, 0, 0, note, wet, false, 0.0f, dbOf(volume * balance), 0,
                           127, false, spread, true)) {
    module.emptyName(note, true);
    if (root_) root_->postMessage("RX3 - Missing Sample", wet);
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
  handover_.request();
  loadRequestedKit();
  inst_->setSelectedIndex(clearedIndex_);
  forEachUserSamples([](Rx3UserSamples& m) { m.restoreNames(); });
}

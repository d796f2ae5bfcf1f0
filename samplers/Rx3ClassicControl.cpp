/*
 * Turns the choice of a style or a kit into changes on the modules that share this module's owner.
 * A parameter change enters through update, which runs takeStyle and takeKit; each compares the
 * selected index with the last one acted on and, while linked, passes it to the other parameter.
 * chooseStyle hands the pattern's file name to the Classic players, and applyKit writes a row's
 * slot settings into the samplers. The range text takes a detour through pendingRange_ to onTimer,
 * which keeps the building of entries out of update.
 */
#include "samplers/Rx3ClassicControl.h"
#include "engine/kernel/Blocks.h"

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/ParamKinds.h"
#include "samplers/ContentLines.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/SamplerRx3.h"

#include <cstdio>
#include <memory>

namespace {
using blocks::kOffOn;


// Two label words, then up to eight integers; missing ones keep `neutral`.
std::array<int, 8> slotValues(const std::string& line, int neutral) {
  std::array<int, 8> values;
  values.fill(neutral);
  LineWords words(line);
  std::string label;
  words.nextText(label);
  words.nextText(label);
  // The first word that is not an integer ends the row: a line with the numbers 3 and 7 sets slots
  // 0 and 1, and slots 2 to 7 stay neutral.
  for (int& value : values)
    if (!words.nextInteger(value)) break;
  return values;
}

}  // namespace

Rx3ClassicControl::Rx3ClassicControl(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), sampleRate, owner, true), styles_(readStyles()) {
  std::vector<std::string> names;
  for (const Rx3Style& style : styles_) {
    names.push_back(style.displayName);
    // styles_, fileNames_ and rangeTexts_ share one index, so each style must add exactly one
    // entry to each list.
    fileNames_.push_back(patternFileName(style.displayName));
    char range[48];
    std::snprintf(range, sizeof range, "%d - %d", style.tempoLow, style.tempoHigh);
    rangeTexts_.emplace_back(range);
  }
  // Without styles.txt: one empty entry, and a choice does nothing.
  if (names.empty()) names.emplace_back();
  styleParam_ = new EnumParam(this, "Style", names, true);
  addParam(styleParam_);
  // The same names in the same order as "Style": the link copies a bare index from one parameter
  // to the other.
  kitParam_ = new EnumParam(this, "Kit", names, true);
  addParam(kitParam_);
  rangeParam_ = new EnumParam(this, "Range", std::vector<std::string>{"80 - 140"}, true);
  addParam(rangeParam_);
  linkedParam_ = new EnumParam(this, "Linked", kOffOn, 2, true);
  addParam(linkedParam_);
  // Set before the observers are added, so this first value does not call update on a half-built
  // object.
  linkedParam_->setSelectedIndex(1);
  styleParam_->addObserver(this);
  kitParam_->addObserver(this);
  linkedParam_->addObserver(this);
  if (ParamClock* clock = getParamClock()) clock->addSlowObserver(this);
  setHelpText("Rx3ClassicControl");
}

// Undoes each registration of the constructor, so that neither the clock nor a parameter keeps a
// pointer to a destroyed observer.
Rx3ClassicControl::~Rx3ClassicControl() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  styleParam_->removeObserver(this);
  kitParam_->removeObserver(this);
  linkedParam_->removeObserver(this);
}

std::vector<Rx3Style> Rx3ClassicControl::readStyles() {
  std::vector<Rx3Style> styles;
  std::string error;
  DiskImageStore& store = DiskImageStore::instance(error);
  const std::string path = "C:/RX3/Styles/styles.txt";
  if (!store.exists(path)) return styles;
  std::unique_ptr<DbFileWrapper> file = store.openEntry(path);
  if (!file || !file->open("rb")) return styles;
  return readStyles(*file);
}

// A style is a name line followed by nine rows, told apart by position alone, so a row left out
// would shift everything after it. A file that ends inside a style still yields that style, with
// defaults for the rest.
std::vector<Rx3Style> Rx3ClassicControl::readStyles(DbFileWrapper& file) {
  std::vector<Rx3Style> styles;
  std::string line;
  while (static_cast<int>(styles.size()) < kMaxStyles && readDataLine(file, line)) {
    Rx3Style style;
    style.displayName = line.substr(0, line.find_first_of("\r\n"));
    const size_t brace = style.displayName.find('}');
    if (brace != std::string::npos) style.displayName[brace] = '/';
    // Indexed by row number. Rows 0 and 1 have no list here because the tempo and the mutes are
    // converted separately.
    std::array<int, 8>* const lists[] = {nullptr, nullptr, &style.slotKits, &style.slotAmbience,
                                         &style.slotVolume, &style.slotPitch, &style.slotDecay,
                                         &style.slotVelocity};
    std::array<int, 8> mutes{};
    for (int n = 3; n < 8; ++n) lists[n]->fill(50);  // what a row cut short keeps
    // The last row, n = 8, matches no branch: it is read only so that the next read starts at the
    // following style's name.
    for (int n = 0; n < 9; ++n) {
      if (!readDataLine(file, line)) break;
      if (n == 0) {
        const std::array<int, 8> tempo = slotValues(line, 0);
        style.tempoLow = tempo[0];
        style.tempoHigh = tempo[1];
      } else if (n == 1) {
        mutes = slotValues(line, 0);
      } else if (n < 8) {
        *lists[n] = slotValues(line, n == 2 ? 0 : 50);
      }
    }
    for (int i = 0; i < 8; ++i) style.slotMutes[static_cast<size_t>(i)] = mutes[static_cast<size_t>(i)] != 0;
    styles.push_back(std::move(style));
  }
  return styles;
}

// Turns "Funk/Soul" into "Funk}Soul.mid", since a slash in a file name would be taken as a path
// separator.
std::string Rx3ClassicControl::patternFileName(const std::string& displayName) {
  std::string name = displayName;
  const size_t slash = name.find('/');
  if (slash != std::string::npos) name[slash] = '}';
  return name + ".mid";
}

void Rx3ClassicControl::tick(int) { linkedIndex_ = linkedParam_->getSelectedIndex(); }

void Rx3ClassicControl::onTimer() {
  // Reading and clearing in one step means a choice stored meanwhile is kept for the next call. Of
  // several choices between two calls, only the latest is shown.
  const int index = pendingRange_.exchange(-1, std::memory_order_acquire);
  if (index >= 0 && index < static_cast<int>(rangeTexts_.size()))
    rangeParam_->setEntries({rangeTexts_[static_cast<size_t>(index)]});
}

// A change of "Linked" also comes here, but does not align the two by itself: with style 3 and kit
// 5 both already acted on, neither index is new and nothing happens until the next choice.
void Rx3ClassicControl::update(Observable* source, int) {
  linkedIndex_ = linkedParam_->getSelectedIndex();
  // The parameter that changed goes first: a "Kit" choice must not be overwritten by the
  // linked follow-up of a "Style" never acted on.
  if (source == kitParam_) {
    // If kit 4 is the first choice ever, takeKit applies it and moves "Style" to 4. Taking the
    // style first would act on its old index and pull the kit back to that.
    takeKit();
    takeStyle();
  } else {
    takeStyle();
    takeKit();
  }
}

void Rx3ClassicControl::takeStyle() {
  const int style = styleParam_->getSelectedIndex();
  if (style == chosenStyle_) return;
  // Recorded before the link sets "Kit", so that a nested update finds this style already handled
  // and the two parameters do not call each other endlessly.
  chosenStyle_ = style;
  chooseStyle(style);
  if (linkedIndex_ == 1 && style != chosenKit_) kitParam_->setSelectedIndex(style);
}

void Rx3ClassicControl::takeKit() {
  const int kit = kitParam_->getSelectedIndex();
  if (kit == chosenKit_) return;
  chosenKit_ = kit;
  applyKit(kit);
  if (linkedIndex_ == 1 && kit != chosenStyle_) styleParam_->setSelectedIndex(kit);
}

void Rx3ClassicControl::chooseStyle(int index) {
  if (index < 0 || index >= static_cast<int>(styles_.size()) || styles_[static_cast<size_t>(index)].displayName.empty())
    return;
  // Only the index crosses to onTimer. It is stored before the owner check, so the range follows
  // the choice even without an owner.
  pendingRange_.store(index, std::memory_order_release);
  const std::string& file = fileNames_[static_cast<size_t>(index)];
  if (!getOwner()) return;
  for (ADspModule* child : getOwner()->getChildren())
    if (auto* player = dynamic_cast<MidiFilePlayer*>(child); player && player->getVariant() == MidiFilePlayer::Classic)
      player->setStyleByName(file);
}

// Suspends all samplers, changes them, then resumes them. A return added between the first and the
// last loop would leave them suspended.
void Rx3ClassicControl::applyKit(int row) {
  if (row < 0 || row >= static_cast<int>(styles_.size()) || !getOwner()) return;
  const Rx3Style& style = styles_[static_cast<size_t>(row)];
  const std::vector<ADspModule*>& children = getOwner()->getChildren();
  for (ADspModule* child : children)
    if (auto* kit = dynamic_cast<SamplerRx3*>(child)) kit->setSuspended(true);
  for (ADspModule* child : children) {
    auto* kit = dynamic_cast<SamplerRx3*>(child);
    if (!kit) continue;
    const ADspParam* id = kit->findParam("ID");
    // A sampler without an "ID" parameter counts as slot 0. One with an ID outside 0 to 7 keeps
    // its settings, but is still resumed at the end.
    const int slot = id ? static_cast<int>(id->getValue()) : 0;
    if (slot < 0 || slot > 7) continue;
    const size_t s = static_cast<size_t>(slot);
    kit->setMuted(style.slotMutes[s]);
    kit->setInstrumentIndex(style.slotKits[s]);
    kit->setAmbiencePercent(style.slotAmbience[s]);
    kit->setVolumePercent(style.slotVolume[s]);
    kit->setPitchPercent(style.slotPitch[s]);
    kit->setDecayPercent(style.slotDecay[s]);
    kit->setVelocityPercent(style.slotVelocity[s]);
  }
  // Reaches players of every variant, unlike chooseStyle, and comes before the samplers are
  // resumed.
  for (ADspModule* child : children)
    if (auto* player = dynamic_cast<MidiFilePlayer*>(child)) player->requestBarLineWait();
  for (ADspModule* child : children)
    if (auto* kit = dynamic_cast<SamplerRx3*>(child)) kit->setSuspended(false);
}

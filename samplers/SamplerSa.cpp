/*
 * Plays the phrases of one style: the MIDI channel picks the kind, with loops on 1, fills on 2 and
 * halves on 3, and the current variation or fill number picks the library within it. Accent hits
 * share channel 1 and go before the loops. tick() turns a changed parameter into a pending
 * variation, endFill makes it current, and loadFolder replaces the libraries for a new style.
 * Kinds, set keys and file patterns come from one table, which listing and loading both walk.
 */
#include "samplers/PhraseSampler.h"
#include "engine/kernel/Blocks.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "engine/presets/StringParam.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerBlock.h"
#include "samplers/StyleLibrary.h"

#include <algorithm>
#include <cstdio>

namespace {
using blocks::kBlock;


std::vector<PhraseStyleConfig> saRecords() {
  return *sharedSaConfigs();  // a copy of the list read once
}

// One phrase kind of the SA style: file patterns and set key.
struct PhraseKind {
  const char* dry;
  const char* wet;
  int key;
  const std::vector<int> PhraseStyleConfig::*numbers;
};

// The patterns take folder, prefix, number and phrase: prefix 01, number 5 and phrase 1 give the
// name 01_loop_dry_05 001.flac.
const PhraseKind kKinds[3] = {
    {"%s/%s_loop_dry_%02d %03d.flac", "%s/%s_loop_wet_%02d %03d.flac", 1, &PhraseStyleConfig::loopNumbers},
    {"%s/%s_fill_dry_%02d %03d.flac", "%s/%s_fill_wet_%02d %03d.flac", 2, &PhraseStyleConfig::fillNumbers},
    {"%s/%s_half_dry_%02d %03d.flac", "%s/%s_half_wet_%02d %03d.flac", 3, &PhraseStyleConfig::halfNumbers},
};
const char* const kLibraryNames[3] = {"SA %d Normal", "SA %d Fill", "SA %d Half"};

}  // namespace

SamplerSa::SamplerSa(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : PhraseSampler(typeId, std::move(name), sampleRate, owner, saRecords()) {
  makeLibraries();
  out_ = new OutputPinS(this, "Out", true);
  addOutputPinS(out_);
  amb_ = new OutputPinS(this, "Amb", true);
  addOutputPinS(amb_);
  makeChoice("Style");
  makePitch();
  variationParam_ = new IntegerParam(this, "Variation", 0.0f, 24.0f, 0.0f, true, false);
  addParam(variationParam_);
  fillParam_ = new IntegerParam(this, "FillVar", 0.0f, 24.0f, 0.0f, true, false);
  addParam(fillParam_);
  makeBank();
  makeLevels();
  makeId();
  makeStatus();
  makeSplit();
  preDelay_ = new ADspParam(this, "PreDelay", 0.0f, 500.0f, 0.0f, true, false);
  addParam(preDelay_);
  makeButtons();
  finishConstruction("SamplerSa");
}

SamplerSa::~SamplerSa() { voices_.clear(); }  // before the libraries they play from

SampleLibrary* SamplerSa::getLibrary(int kind, int k) const {
  if (kind < 0 || kind > 2 || k < 0 || k >= kVariations) return nullptr;
  return phrases_[kind][k].get();
}

void SamplerSa::makeLibraries() {
  accents_ = makeLibrary("SA Accents");
  std::vector<SampleLibrary*> all{accents_.get()};
  for (int kind = 0; kind < 3; ++kind)
    for (int k = 0; k < kVariations; ++k) {
      phrases_[kind][k] = makeLibrary(formatName(kLibraryNames[kind], k));
      all.push_back(phrases_[kind][k].get());
    }
  // The list gets plain pointers while accents_ and phrases_ keep the ownership, so it must be
  // given anew whenever the libraries are replaced.
  listLibraries(std::move(all));
}

bool SamplerSa::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t, bool) {
  if (!enterAudio()) return false;
  const int channel = (status & 0x0F) + 1;
  const int note = data1 & 0x7F;
  const int velocity = data2 & 0x7F;
  // Phrases play to their end: note-offs and velocity 0 change nothing.
  bool taken = false;
  if ((status & 0xF0) == 0x90 && velocity > 0) {
    SampleLibrary* library = nullptr;
    // On channel 1 an accent with this note wins over the loop's phrase. While variation_ or fill_
    // is negative, its channels choose no library.
    if (channel == 1 && variation_ >= 0)
      library = accents_->hasSample(1, note) ? accents_.get() : phrases_[0][variation_].get();
    else if (channel == 2 && fill_ >= 0)
      library = phrases_[1][fill_].get();
    else if (channel == 3 && variation_ >= 0)
      library = phrases_[2][variation_].get();
    // Milliseconds to frames: at 44100 Hz a PreDelay of 20 gives 882.
    const int wetDelay = static_cast<int>(preDelay_->getValue() * getSampleRate() / 1000.0);
    mayHaveVoices_ = true;
    setBlockIdle(false);
    taken = startVoice(library, channel, note, velocity, wetDelay);
  }
  leaveAudio();
  return taken;
}

void SamplerSa::processBlock(int frames) {
  if (frames <= 0) return;
  frames = std::min(frames, kBlock);
  // True only when enterAudio succeeded, which decides below whether leaveAudio is due. When entry
  // is refused mayHaveVoices_ stays true, so the module does not idle and the next block tries
  // again.
  const bool entered = mayHaveVoices_ && enterAudio();
  if (!entered || voices_.empty()) {
    if (entered) {
      mayHaveVoices_ = false;
      leaveAudio();
    }
    setIdle(out_, outIdle_, true);
    setIdle(amb_, ambIdle_, true);
    if (!mayHaveVoices_) setBlockIdle(true);  // until a note starts a voice
    return;
  }
  setIdle(out_, outIdle_, false);
  setIdle(amb_, ambIdle_, !splitOn_);
  const bool split = splitOn_;
  SamplerBlock block;
  block.clear(frames, split);
  renderVoices(frames, block.dryL, block.dryR, split ? block.ambL : nullptr,
               split ? block.ambR : nullptr);
  leaveAudio();
  out_->send(block.dryL, block.dryR, frames, 0, false);
  if (split) amb_->send(block.ambL, block.ambR, frames, 0, false);
}

void SamplerSa::reset() {
  PhraseSampler::reset();
  // Amb goes silent only if no voice can be left after the base reset.
  if (!mayHaveVoices_) setIdle(amb_, ambIdle_, true);
}

void SamplerSa::tick(int) {
  if (!enterAudio()) return;
  splitOn_ = split_->getSelectedIndex() == 1;
  applyGains();
  const int variation = static_cast<int>(variationParam_->getValue());
  // The change is only recorded here: variation_ itself moves in endFill. During a fill the
  // parameter is not compared, so it cannot replace the number startFill left pending.
  if (variation != pendingVariation_ && !fillInProgress_) {
    pendingVariation_ = variation;
    changePending_ = true;
  }
  fill_ = static_cast<int>(fillParam_->getValue());
  requestButtons();
  leaveAudio();
}

void SamplerSa::startFill(int fill) {
  fillParam_->setValue(static_cast<float>(fill), 1);
  fillInProgress_ = true;
  changePending_ = true;
  // The fill's number is also the next variation: after startFill(5), endFill sets variation_ to
  // 5.
  pendingVariation_ = fill;
  fill_ = fill;
}

void SamplerSa::endFill() {
  fillInProgress_ = false;
  if (!changePending_) return;
  variation_ = pendingVariation_;
  // No Variation value equals -1, so the next tick outside a fill records the parameter as pending
  // again.
  pendingVariation_ = -1;
  changePending_ = false;
}

void SamplerSa::setFillVariation(int fill) {
  fillParam_->setValue(static_cast<float>(fill), 1);
  fill_ = fill;
}

// Walks the phrase files of a style in a fixed order. begin runs for every kind and variation,
// even one without a number, so that a caller can count progress; take runs for each file found,
// dry before wet.
template <class Begin, class Take>
void SamplerSa::forEachPhrase(const std::string& folder, const PhraseStyleConfig& config, Begin begin, Take take) {
  const std::string prefix = folder.substr(0, 2);
  const std::string phraseFolder = "C:/RX3/SA/" + folder + "/" + prefix + "_flac";
  for (int kind = 0; kind < 3; ++kind) {
    const PhraseKind& p = kKinds[kind];
    for (int k = 0; k < kVariations; ++k) {
      begin(kind, k);
      const int number = PhraseStyleConfig::numberAt(config.*p.numbers, k);
      if (number == PhraseStyleConfig::kMissing) continue;
      // q stops at 92, since loadFolder maps a phrase to note q + 35 and 92 gives 127, the highest
      // MIDI note. The first missing dry file ends the variation, so the numbering must have no
      // gaps, and a wet file counts only beside its dry one.
      for (int q = 1; q < 128 - 35; ++q) {
        const std::string dry = phrasePath(p.dry, phraseFolder, prefix, number, q);
        if (!archiveHolds(dry)) break;
        take(kind, k, q, dry, false);
        const std::string wet = phrasePath(p.wet, phraseFolder, prefix, number, q);
        if (archiveHolds(wet)) take(kind, k, q, wet, true);
      }
    }
  }
}

void SamplerSa::listFolderFiles(const std::string& folder, std::vector<std::pair<std::string, float>>& hits,
                                std::vector<std::string>& phrases) const {
  PhraseStyleConfig config;
  readSaConfig(folder, config);
  listStyleFiles(folder, config, hits, phrases);
}

void SamplerSa::listStyleFiles(const std::string& folder, const PhraseStyleConfig& config,
                               std::vector<std::pair<std::string, float>>& hits, std::vector<std::string>& phrases) {
  for (size_t i = 0; i < config.hitNotes.size(); ++i)
    for (const std::string* hit : {&config.hitDrySamples[i], &config.hitWetSamples[i]}) hits.emplace_back(*hit, 0.0f);
  forEachPhrase(folder, config, [](int, int) {},
                [&phrases](int, int, int, const std::string& path, bool) { phrases.push_back(path); });
}

bool SamplerSa::loadFolder(const std::string& folder) {
  if (folder.empty()) {
    makeLibraries();
    return false;
  }
  PhraseStyleConfig config;
  readSaConfig(folder, config);
  // The variations share their phrase files: each is packed once, on worker threads, and
  // every library takes that packed form (held while a library holds the phrase); the
  // accent hits decode whole.
  std::vector<std::pair<std::string, float>> hits;
  std::vector<std::string> phrases;
  listStyleFiles(folder, config, hits, phrases);
  // The old style goes before the new one loads, so the two are never held together; only
  // what the two share stays. Its pages serve the new one.
  FrameBatch batch;
  // The batch is set to take released pages before makeLibraries frees the old style, and kept and
  // keptPacked hold the shared samples across that call. Both last until the end of the function,
  // when the new libraries have been filled.
  batch.takeReleasedChunks();
  const auto kept = OnDemandSample::holdDecoded(hits);
  const auto keptPacked = PackedSample::holdPacked(phrases);
  makeLibraries();
  frame_memory::discardUnused();  // the old style's pages beside what stays
  const std::vector<std::unique_ptr<Sample>> ahead = OnDemandSample::decodeAhead(hits, &batch);
  const auto packed = PackedSample::packAhead(phrases, &batch);

  const float dryDb = config.firstValue;
  const float wetDb = config.secondValue;
  for (size_t i = 0; i < config.hitNotes.size(); ++i) {
    const int note = config.hitNotes[i];
    accents_->addSample(false, false, -1, 0, 1, note, config.hitDrySamples[i], false, 0.0f, dryDb, 0, 127, false, 0.0f, true);
    accents_->addSample(false, true, -1, 0, 1, note, config.hitWetSamples[i], false, 0.0f, dryDb, 0, 127, false, 0.0f, true);
  }
  float percent = 0.0f;
  forEachPhrase(
      folder, config,
      [&](int, int) {
        // 75 steps of this size add up to 100.
        percent += 1.3333334f;
        setStatusPercent(static_cast<int>(percent));
      },
      [&](int kind, int k, int q, const std::string& path, bool ambience) {
        // The set key equals the MIDI channel receiveMidi reads, 1 to 3, and phrase 1 lands on
        // note 36.
        phrases_[kind][k]->addSample(false, ambience, -1, 0, kKinds[kind].key, q + 35, path, false, 0.0f,
                                     ambience ? wetDb : dryDb, 0, 127, false, 0.0f, true);
      });
  // Setting both to the parameter makes the new style start on the chosen variation at once,
  // without a tick recording a change.
  variation_ = pendingVariation_ = static_cast<int>(variationParam_->getValue());
  fill_ = static_cast<int>(fillParam_->getValue());
  forgetGains();
  status_->setText("");
  return true;
}

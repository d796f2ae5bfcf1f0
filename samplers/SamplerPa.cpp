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
using blocks::kOffOn;
using blocks::kBlock;

constexpr int kMuteNote = 6;
constexpr int kFade = 10;  // frames before and milliseconds of a velocity-0 release

std::vector<PhraseStyleConfig> paRecords() {
  return *sharedPaConfigs();  // a copy of the list read once
}

}  // namespace

SamplerPa::SamplerPa(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : PhraseSampler(typeId, std::move(name), sampleRate, owner, paRecords()) {
  makeLibraries();
  out_ = new OutputPinS(this, "Out", true);
  addOutputPinS(out_);
  makeChoice("Inst");
  makePitch();
  variationParam_ = new IntegerParam(this, "Variation", 0.0f, 5.0f, 0.0f, true, false);
  addParam(variationParam_);
  makeBank();
  makeLevels();
  makeId();
  mute_ = new EnumParam(this, "Mute", kOffOn, 2, true);
  addParam(mute_);
  mute_->setSelectedIndex(0);
  panParam_ = new ADspParam(this, "Pan", -1.0f, 1.0f, 0.0f, true, false);
  addParam(panParam_);
  makeStatus();
  makeSplit();
  makeButtons();
  finishConstruction("SamplerPa");
  // The tick follows the values alone; a load, which may hold it off, wakes it.
  setQuietTicks();
}

SamplerPa::~SamplerPa() { voices_.clear(); }  // before the libraries they play from

void SamplerPa::makeLibraries() {
  std::vector<SampleLibrary*> all;
  for (int k = 0; k < kVariations; ++k) {
    libraries_[k] = makeLibrary(formatName("PA %d", k));
    all.push_back(libraries_[k].get());
  }
  listLibraries(std::move(all));
}

bool SamplerPa::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t, bool) {
  if (!enterAudio()) return false;
  const int channel = (status & 0x0F) + 1;
  const int note = data1 & 0x7F;
  const int velocity = data2 & 0x7F;
  bool taken = false;
  if ((status & 0xF0) == 0x90) {
    if (velocity == 0) {
      for (int i = 0; i < voices_.size(); ++i)
        if (voices_[i]->getNote() == note && voices_[i]->getSetKey() == channel) voices_[i]->release(kFade);
    } else if (note == kMuteNote) {
      mute_->setValue(mute_->getSelectedIndex() == 0 ? 1.0f : 0.0f, 1);
      taken = true;
    } else if (channel == 1 && variation_ >= 0 && mute_->getSelectedIndex() == 0) {
      mayHaveVoices_ = true;
      setBlockIdle(false);
      taken = startVoice(libraries_[variation_].get(), 1, note, velocity, 0);
    }
  }
  leaveAudio();
  return taken;
}

void SamplerPa::processBlock(int frames) {
  if (frames <= 0) return;
  frames = std::min(frames, kBlock);
  const bool entered = mayHaveVoices_ && enterAudio();
  if (!entered || mute_->getSelectedIndex() == 1 || voices_.empty()) {
    if (entered) {
      mayHaveVoices_ = !voices_.empty();
      leaveAudio();
    }
    setIdle(out_, outIdle_, true);
    if (!mayHaveVoices_) setBlockIdle(true);  // until a note starts a voice
    return;
  }
  setIdle(out_, outIdle_, false);
  SamplerBlock block;
  block.clear(frames, false);
  float* left = block.dryL;
  float* right = block.dryR;
  renderVoices(frames, left, right, nullptr, nullptr);
  leaveAudio();
  // The pan scales the mixed block once.
  const float p = pan_;
  float* side = p >= 0.0f ? left : right;
  const float gain = p >= 0.0f ? 1.0f - p : 1.0f + p;
  for (int i = 0; i < frames; ++i) side[i] *= gain;
  out_->send(left, right, frames, 0, false);
}

void SamplerPa::tick(int) {
  if (!enterAudio()) {
    wakeTick();  // the values written meanwhile are taken once the load is over
    return;
  }
  applyGains();
  const int variation = static_cast<int>(variationParam_->getValue()) - 1;
  if (variation != variation_) variation_ = variation;
  pan_ = panParam_->getValue();
  requestButtons();
  leaveAudio();
}

// A note in the first block after the reset plays the variation "Variation" sets, not
// the one taken before it: the block's tick runs after its notes.
void SamplerPa::reset() {
  PhraseSampler::reset();
  tick(0);
}

void SamplerPa::setVariation(int variation) {
  if (static_cast<float>(variation) == variationParam_->getValue()) return;
  variationParam_->setValue(static_cast<float>(variation), 1);
  variation_ = static_cast<int>(variationParam_->getValue()) - 1;
}

void SamplerPa::listFolderFiles(const std::string& folder, std::vector<std::pair<std::string, float>>&,
                                std::vector<std::string>& phrases) const {
  PhraseStyleConfig config;
  readPaConfig(folder, config);
  listLoops(folder, config, phrases);
}

void SamplerPa::listLoops(const std::string& folder, const PhraseStyleConfig& config, std::vector<std::string>& files) {
  const std::string prefix = folder.substr(0, 2);
  const std::string phraseFolder = "C:/RX3/PA/" + folder + "/" + prefix + "_flac";
  for (int k = 0; k < kVariations; ++k) {
    const int number = PhraseStyleConfig::numberAt(config.loopNumbers, k);
    if (number == PhraseStyleConfig::kMissing) continue;
    for (int q = 1; q < 128 - 35; ++q) {
      const std::string dry = phrasePath("%s/%s_loop_dry_%02d %03d.flac", phraseFolder, prefix, number, q);
      if (!archiveHolds(dry)) break;
      files.push_back(dry);
      files.push_back(phrasePath("%s/%s_loop_wet_%02d %03d.flac", phraseFolder, prefix, number, q));
    }
  }
}

bool SamplerPa::loadFolder(const std::string& folder) {
  if (folder.empty()) {
    makeLibraries();
    return false;
  }
  PhraseStyleConfig config;
  readPaConfig(folder, config);
  const std::string prefix = folder.substr(0, 2);
  const std::string phraseFolder = "C:/RX3/PA/" + folder + "/" + prefix + "_flac";
  // The loops are packed on worker threads first; the libraries take those packed forms.
  std::vector<std::string> files;
  listLoops(folder, config, files);
  // The old style goes before the new one loads, so the two are never held together; only
  // what the two share stays. Its pages serve the new one.
  FrameBatch batch;
  batch.takeReleasedChunks();
  const auto kept = PackedSample::holdPacked(files);
  makeLibraries();
  frame_memory::discardUnused();  // the old style's pages beside what stays
  const auto packed = PackedSample::packAhead(files, &batch);
  for (int k = 0; k < kVariations; ++k) {
    setStatusPercent(20 * (k + 1));
    const int number = PhraseStyleConfig::numberAt(config.loopNumbers, k);
    if (number == PhraseStyleConfig::kMissing) continue;
    SampleLibrary& library = *libraries_[k];
    for (int q = 1; q < 128 - 35; ++q) {
      const std::string dry = phrasePath("%s/%s_loop_dry_%02d %03d.flac", phraseFolder, prefix, number, q);
      if (!archiveHolds(dry)) break;
      library.addSample(false, false, -1, 0, 1, q + 35, dry, false, 0.0f, config.firstValue, 0, 127, false, 0.0f, true);
      // A missing ambience file leaves the phrase without ambience.
      library.addSample(false, true, -1, 0, 1, q + 35,
                        phrasePath("%s/%s_loop_wet_%02d %03d.flac", phraseFolder, prefix, number, q), false, 0.0f,
                        config.secondValue, 0, 127, false, 0.0f, true);
    }
  }
  variation_ = -1;
  forgetGains();
  status_->setText("");
  return true;
}

#include "samplers/MidiFilePlayer.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/ParamKinds.h"

#include <cmath>

namespace {

const char* const kOffOn[] = {"OFF", "ON"};
const char* const kPatternNames[] = {"A", "B", "C", "D", "E", "1", "2", "3", "4", "5", "6", "7", "8",
                                     "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
const char* const kAutoFill[] = {"OFF", "ON", "2", "4", "8", "12", "16"};
const char* const kSpeeds[] = {"1/2X", "1X", "2X"};
const char* const kOutputs[] = {"OFF", "Host", "Disk"};
const char* const kTypes[] = {"Normal", "GM"};
const char* const kPause[] = {"ON", "OFF"};

CompoundModule* rootCompoundOf(const ModuleOwner& owner) {
  return owner.compound() ? owner.compound()->getRootCompound() : nullptr;
}

bool isOn(const EnumParam* p) { return p && p->getSelectedIndex() == 1; }

}  // namespace

MidiFilePlayer::Variant MidiFilePlayer::variantOf(int typeId) {
  if (typeId == kSaTypeId) return Sa;
  if (typeId == kPaTypeId) return Pa;
  return Classic;
}

MidiFilePlayer::MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner)
    : MidiFilePlayer(typeId, std::move(name), sampleRate, owner, variantOf(typeId)) {}

MidiFilePlayer::MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner,
                               Variant variant)
    : ADspModule(typeId, std::move(name), sampleRate, owner, true),
      variant_(variant),
      root_(rootCompoundOf(owner)) {
  if (root_) root_->addMidiReceiver(this);
  createParams();
  if (ParamClock* clock = getParamClock()) clock->addSlowObserver(this);
  setHelpText("MidiFilePlayer");
}

MidiFilePlayer::~MidiFilePlayer() {
  if (root_) root_->removeMidiReceiver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void MidiFilePlayer::createParams() {
  const bool classic = variant_ == Classic;
  const bool sa = variant_ == Sa;
  const bool pa = variant_ == Pa;
  auto add = [this](ADspParam* p) {
    addParam(p);
    return p;
  };
  auto onOff = [this, &add](const char* name, int initial = 0) {
    auto* p = new EnumParam(this, name, kOffOn, 2, true);
    add(p);
    if (initial) p->setSelectedIndex(initial);
    return p;
  };
  std::vector<std::string> styles;
  if (classic) {
    std::vector<std::string> names(kMaxClassicStyles);
    styles.assign(names.begin(), names.begin() + listClassicStyles(names.data()));
  } else {
    std::string names[kPaStyleCount];
    int count = sa ? fillSaStyleNames(names) : fillPaStyleNames(names);
    if (sa) {
      files_.saConfigs = buildSaConfigList(names, count);
      styles = styleChoiceEntries(files_.saConfigs);
    } else {
      files_.paConfigs = buildPaConfigList(names, count);
      styles = styleChoiceEntries(files_.paConfigs);
    }
  }
  style_ = new EnumParam(this, pa ? "Inst" : "Style", std::move(styles), true);
  add(style_);
  if (classic)
    variation_ = add(new EnumParam(this, "Variation", kPatternNames, 25, true));
  else
    variation_ = add(new IntegerParam(this, "Variation", 0.0f, sa ? 24.0f : 5.0f, 0.0f, true, false));
  if (sa) add(new EnumParam(this, "Range", choiceEntries(files_.saConfigs, &PhraseStyleConfig::rangeLabel), true));
  run_ = onOff("Run");
  if (pa) add(new IntegerParam(this, "Offset", 0.0f, 7.0f, 0.0f, true, false));
  if (!pa) {
    onOff("Fill");
    onOff("Sidestick");
    onOff("1/2 Tempo");
    if (classic)
      add(new EnumParam(this, "FillVar", kPatternNames, 25, true));
    else
      add(new IntegerParam(this, "FillVar", 0.0f, 24.0f, 0.0f, true, false));
  }
  bank_ = add(new IntegerParam(this, "Bank", 0.0f, 256.0f, 0.0f, true, false));
  shuffleParam_ = add(new PercentParam(this, "Shuffle", -0.33f, 0.33f, 0.0f, true, true));
  stop_ = onOff("Stop");
  if (!pa) {
    add(new EnumParam(this, "AutoFill", kAutoFill, 7, true));
    onOff("RandFill");
    onOff("Accent");
  }
  onOff("Random");
  if (!pa) add(new IntegerParam(this, "LEDs", 0.0f, 4.0f, 0.0f, true, false));
  speed_ = new EnumParam(this, "Speed", kSpeeds, 3, true);
  add(speed_);
  speed_->setSelectedIndex(1);
  humaniseParam_ = add(new PercentParam(this, "Humanise", 0.0f, 1.0f, 0.0f, true, true));
  if (classic) add(new IntegerParam(this, "MemSlot", 0.0f, 9.0f, 0.0f, true, false));
  onOff("Crash", 1);
  syncToHost_ = onOff("SyncToHost", 1);
  if (classic) {
    add(new EnumParam(this, "MIDI Output", kOutputs, 3, true));
    add(new EnumParam(this, "MIDI Type", kTypes, 2, true));
  }
  add(new EnumParam(this, "PAUSE", kPause, 2, true));
  if (!pa) onOff("Linked", 1);
  onOff("Clear");
  if (!classic) onOff("Reload");
}

bool MidiFilePlayer::listensOnChannel(int8_t channel) const {
  return static_cast<float>(channel) == bank_->getValue();
}

bool MidiFilePlayer::receiveMidi(uint8_t, uint8_t, uint8_t, int32_t, bool) { return false; }

void MidiFilePlayer::setStyleByName(const std::string& name) { style_->selectText(name); }

void MidiFilePlayer::onTimer() {
  const int index = requestedStyle_.exchange(kNoRequest, std::memory_order_acquire);
  if (index == kNoRequest) {
    files_.freeRetired();
    return;
  }
  const std::vector<std::string>& entries = style_->getEntryList();
  const std::string name = index >= 0 && index < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(index)] : "";
  files_.shuffle = shuffleParam_->getValue();
  if (variant_ != Classic && (index <= 0 || name.empty())) {
    files_.clearStyleFiles();
    files_.styleLoading = false;
  } else if (variant_ == Classic) {
    files_.pendingClassicStyle = name;
  } else if (variant_ == Sa) {
    files_.pendingSaStyle = name;
  } else {
    files_.pendingPaStyle = name;
  }
  files_.loadPendingStyles();
  files_.styleLoading = false;
}

void MidiFilePlayer::tick(int) {
  const int index = style_->getSelectedIndex();
  if (index >= 0 && index != styleIndex_ && !files_.styleLoading.load(std::memory_order_acquire)) {
    styleIndex_ = index;
    files_.styleLoading = true;
    requestedStyle_.store(index, std::memory_order_release);
  }
  pendingSpeedIndex_ = speed_->getSelectedIndex();
  humanise_ = humaniseParam_->getValue();
  const float shuffle = shuffleParam_->getValue();
  if (shuffle != shuffle_) {
    shuffle_ = shuffle;
    if (MidiTrack* track = currentFile_ ? currentFile_->getCurrentTrack() : nullptr) track->postSwing(shuffle);
  }
  if (isOn(stop_)) {
    stop_->setSelectedIndex(0);
    run_->setSelectedIndex(0);
    stop();
  } else if (isOn(run_) && !running_) {
    start();
  }
}

void MidiFilePlayer::start() {
  if (running_) return;
  files_.barAnchor = -1.0;
  startedHere_ = true;
  running_ = true;
  if (GlobalClock* clock = getGlobalClock()) clock->setRunning(true);
}

void MidiFilePlayer::stop() {
  if (!running_) return;
  running_ = false;
  if (GlobalClock* clock = getGlobalClock()) clock->setRunning(false);
}

int MidiFilePlayer::humaniseDelay(int r) const {
  if (humanise_ <= 0.0f) return 0;
  const int modulus = static_cast<int>(humanise_ * 0.04 * getSampleRate());
  return modulus >= 1 ? r % modulus : 0;
}

int MidiFilePlayer::nextRandom() {
  randomState_ = randomState_ * 1103515245u + 12345u;
  return static_cast<int>((randomState_ >> 16) & 0x7FFF);
}

void MidiFilePlayer::sendToEngine(int status, int data1, int data2, int offset) {
  if (root_) root_->dispatchMidiEvent(status, data1, data2, offset, static_cast<int>(bank_->getValue()));
}

void MidiFilePlayer::sendNoteOn(int channel, int note, int velocity, int offset) {
  sendToEngine((channel & 0xFF) | 0x90, note, velocity, offset);
}

void MidiFilePlayer::sendNoteOff(int channel, int note, int velocity, int offset) {
  sendToEngine((channel & 0xFF) | 0x80, note, velocity, offset);
}

void MidiFilePlayer::align(double position) {
  files_.barAnchor = position;
  double inBar = std::fmod(position, hostBarBeats_);
  if (inBar <= hostBarBeats_ / 2.0) inBar += hostBarBeats_;
  MidiTrack* track = currentFile_->getCurrentTrack();
  if (!track) return;
  const double length = track->getLengthQuarterNotes();
  track->restart(0.0);
  track->seek((length - hostBarBeats_ + inBar) * track->getPpq());
}

void MidiFilePlayer::applyQueuedVariation() {
  if (variant_ != Classic || queuedVariation_ < 0) return;
  if (MidiTrack* track = currentFile_->getCurrentTrack()) track->jumpToSegment(queuedVariation_);
}

void MidiFilePlayer::processBlock(int frames) {
  const StyleFileSet* set = files_.take();
  currentFile_ = set ? set->currentFile : nullptr;
  if (!currentFile_ || !running_ || !root_) return;
  const HostTimeInfo* host = root_->getHostTimeInfo();
  if (!host) return;

  const int numerator = host->getTimeSigNumerator();
  const int denominator = host->getTimeSigDenominator();
  if (numerator > 0 && denominator > 0 &&
      (static_cast<float>(numerator) != cachedNumerator_ || static_cast<float>(denominator) != cachedDenominator_)) {
    cachedNumerator_ = static_cast<float>(numerator);
    cachedDenominator_ = static_cast<float>(denominator);
    hostBarBeats_ = 4.0 * numerator / denominator;
  }
  double tempo = host->hasTempo() ? host->getTempo() : 120.0;
  double position = host->getPositionInBeats() - offsetBeats_;
  if (speedIndex_ != 1) {
    const double factor = speedIndex_ == 0 ? 0.5 : 2.0;
    tempo *= factor;
    position *= factor;
  }
  if (std::fabs(position - blockEndBeats_) > 0.25) files_.barAnchor = -1.0;
  if (files_.barAnchor == -1.0) align(position);

  const double framesPerBeat = getSampleRate() / (tempo / 60.0);
  const double blockBeats = frames / framesPerBeat;
  const double blockEnd = position + blockBeats;
  blockEndBeats_ = blockEnd;
  const double startInBar = std::fmod(position, hostBarBeats_);
  const double endInBar = std::fmod(blockEnd, hostBarBeats_);
  if (endInBar < startInBar) speedIndex_ = pendingSpeedIndex_;
  const double lookStart = std::fmod(position + 0.1, hostBarBeats_);
  const double lookEnd = std::fmod(blockEnd + 0.1, hostBarBeats_);
  const bool lookCrosses = lookEnd < lookStart;
  if (startInBar > endInBar) waitForBarLine_ = false;
  if (waitForBarLine_) {
    files_.barAnchor = -1.0;
    return;
  }
  MidiTrack* track = currentFile_->getCurrentTrack();
  if (track && files_.barSize != hostBarBeats_ && lookCrosses)
    track->seekBars(std::trunc((blockEnd + 0.1) / hostBarBeats_), -0.1);
  if (files_.changeNow || (files_.changeAtNextBar && lookCrosses)) {
    applyQueuedVariation();
    files_.changeNow = false;
    files_.changeAtNextBar = false;
  }
  if (!track) return;

  bool more = true;
  bool held = false;
  while (more) {
    float frame = 0.0f;
    const MidiEvent* event = track->nextDueEvent(tempo, blockBeats, frame, more, held);
    if (!event) continue;
    int offset = static_cast<int>(frame);
    if (event->kind == MidiEvent::NoteOn) {
      offset += humaniseDelay(nextRandom());
      sendNoteOn(event->channel, event->note, event->velocity, offset);
    } else if (event->kind == MidiEvent::NoteOff) {
      sendNoteOff(event->channel, event->note, 1, offset);
    }
  }
}

/*
 * Sets up a style pattern player in three variants and follows its parameters. The work is split
 * between two calls: tick compares the parameters with the values it last acted on and leaves slow
 * work as requests in atomics, while onTimer, the idle call, takes those requests, loads style
 * files under loadLock_ and serves the disk. A style choice goes from takeStyleChoice through
 * requestedStyle_ to loadStyle, and files_.styleLoading holds off the next choice until that is
 * done. Shared code tests for parameters that a variant does not have.
 */
#include "samplers/MidiFilePlayer.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/ParamKinds.h"
#include "samplers/MidiFileWriter.h"

#include <cmath>

namespace {
using blocks::kOffOn;

// The index is the variation number, so "A" is 0 and "1" is 5. createParams passes the count of 25
// by hand for both Variation and FillVar, so a change here needs one there.
const char* const kPatternNames[] = {"A", "B", "C", "D", "E", "1", "2", "3", "4", "5", "6", "7", "8",
                                     "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
const char* const kAutoFill[] = {"OFF", "ON", "2", "4", "8", "12", "16"};
const char* const kSpeeds[] = {"1/2X", "1X", "2X"};
const char* const kOutputs[] = {"OFF", "Host", "Disk"};
const char* const kTypes[] = {"Normal", "GM"};
// ON is index 0 here, while the lists above that have an OFF put it first.
const char* const kPause[] = {"ON", "OFF"};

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
      root_(owner.rootCompound()),
      ownerCompound_(owner.compound()),
      outPool_(new MidiEvent[kOutPoolSize]) {
  if (root_) root_->addMidiReceiver(this);
  // In an int8_t, -1 has all eight bits set, so each entry starts with every bit on.
  for (std::atomic<int8_t>& bits : programSwitches_) bits.store(-1, std::memory_order_relaxed);
  for (std::atomic<bool>& fresh : leftFresh_) fresh.store(false, std::memory_order_relaxed);
  barEvents_.reserve(256);
  // Must come before the loops below, which read the switches it makes. The Pa variant has no
  // Fill, hence the null tests.
  createParams();
  const EnumParam* const switches[] = {run_, stop_, fill_, pause_};
  for (int i = 0; i < 4; ++i) edits_.last[i] = switches[i] ? switches[i]->getSelectedIndex() : 0;
  for (EnumParam* p : {run_, stop_, fill_, pause_, style_})
    if (p) p->addObserver(&edits_);
  files_.setPublishWake(this);
  if (variant_ == Classic) midiWriter_ = MidiFileWriter::instance("Rhyvex 3 Output", 120.0, 480, 0x40000);
  if (ParamClock* clock = getParamClock()) clock->addSlowObserver(this);
  if (EngineRoot* engine = getEngineRoot()) engine->addValueSetListener(this);
  setHelpText("MidiFilePlayer");
}

MidiFilePlayer::~MidiFilePlayer() {
  if (EngineRoot* engine = getEngineRoot()) engine->removeValueSetListener(this);
  for (EnumParam* p : {run_, stop_, fill_, pause_, style_})
    if (p) p->removeObserver(&edits_);
  if (root_) {
    root_->removeMidiReceiver(this);
    // The root's list must not keep events of this player's pool.
    const std::vector<MidiEvent*>& list = root_->getMidiOutEventList();
    for (const MidiEvent* e : list)
      if (e >= outPool_.get() && e < outPool_.get() + kOutPoolSize) {
        root_->clearMidiOutEvents();
        // The list was just emptied, so the loop over it must not go on.
        break;
      }
  }
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  if (midiWriter_) MidiFileWriter::destroyInstance();
}

// The variants share one sequence of additions and leave out what they lack, so fill_, range_ or
// reload_ can be null afterwards.
void MidiFilePlayer::createParams() {
  const bool classic = variant_ == Classic;
  const bool sa = variant_ == Sa;
  const bool pa = variant_ == Pa;
  auto add = [this](auto* p) {
    addParam(p);
    return p;
  };
  auto onOff = [this, &add](const char* name, int initial = 0) {
    auto* p = add(new EnumParam(this, name, kOffOn, 2, true));
    if (initial) p->setSelectedIndex(initial);
    return p;
  };
  std::vector<std::string> styles;
  if (classic) {
    std::vector<std::string> names(kMaxClassicStyles);
    // listClassicStyles fills the array and returns how many names it wrote; only those become
    // entries.
    styles.assign(names.begin(), names.begin() + listClassicStyles(names.data()));
  } else if (sa) {
    // Kept in files_ because loadStyle and takeStyleChoice later look the chosen label up in the
    // same records.
    files_.saConfigs = sharedSaConfigs();
    styles = styleChoiceEntries(*files_.saConfigs);
  } else {
    files_.paConfigs = sharedPaConfigs();
    styles = styleChoiceEntries(*files_.paConfigs);
  }
  style_ = add(new EnumParam(this, pa ? "Inst" : "Style", std::move(styles), true));
  if (classic) {
    variationEnum_ = add(new EnumParam(this, "Variation", kPatternNames, 25, true));
    // Both pointers name the same parameter. A null variationEnum_ is how currentVariation and
    // setVariationValue know that the variation is a plain integer.
    variation_ = variationEnum_;
  } else {
    // In the Pa variant 0 stands for no pattern and 1 to 5 choose a loop file, see paChoices.
    variation_ = add(new IntegerParam(this, "Variation", 0.0f, sa ? 24.0f : 5.0f, 0.0f, true, false));
  }
  if (sa) range_ = add(new EnumParam(this, "Range", choiceEntries(*files_.saConfigs, &PhraseStyleConfig::rangeLabel), true));
  run_ = onOff("Run");
  if (pa) offset_ = add(new IntegerParam(this, "Offset", 0.0f, 7.0f, 0.0f, true, false));
  if (!pa) {
    fill_ = onOff("Fill");
    sidestick_ = onOff("Sidestick");
    halfTempoParam_ = onOff("1/2 Tempo");
    if (classic) {
      fillVarEnum_ = add(new EnumParam(this, "FillVar", kPatternNames, 25, true));
      fillVar_ = fillVarEnum_;
    } else {
      fillVar_ = add(new IntegerParam(this, "FillVar", 0.0f, 24.0f, 0.0f, true, false));
    }
  }
  bank_ = add(new IntegerParam(this, "Bank", 0.0f, 256.0f, 0.0f, true, false));
  shuffleParam_ = add(new PercentParam(this, "Shuffle", -0.33f, 0.33f, 0.0f, true, true));
  stop_ = onOff("Stop");
  if (!pa) {
    autoFill_ = add(new EnumParam(this, "AutoFill", kAutoFill, 7, true));
    randFill_ = onOff("RandFill");
    accent_ = onOff("Accent");
  }
  random_ = onOff("Random");
  if (!pa) leds_ = add(new IntegerParam(this, "LEDs", 0.0f, 4.0f, 0.0f, true, false));
  speed_ = add(new EnumParam(this, "Speed", kSpeeds, 3, true));
  speed_->setSelectedIndex(1);
  humaniseParam_ = add(new PercentParam(this, "Humanise", 0.0f, 1.0f, 0.0f, true, true));
  if (classic) memSlot_ = add(new IntegerParam(this, "MemSlot", 0.0f, 9.0f, 0.0f, true, false));
  crash_ = onOff("Crash", 1);
  syncToHost_ = onOff("SyncToHost", 1);
  if (classic) {
    midiOutput_ = add(new EnumParam(this, "MIDI Output", kOutputs, 3, true));
    add(new EnumParam(this, "MIDI Type", kTypes, 2, true));
  }
  pause_ = add(new EnumParam(this, "PAUSE", kPause, 2, true));
  if (!pa) linked_ = onOff("Linked", 1);
  clear_ = onOff("Clear");
  if (!classic) reload_ = onOff("Reload");
}

bool MidiFilePlayer::listensOnChannel(int8_t channel) const {
  // Bank goes up to 256 but a channel is an int8_t, so a Bank above 127 matches no channel.
  return static_cast<float>(channel) == bank_->getValue();
}

int MidiFilePlayer::nextRandom() {
  static const std::string kNoOwner;
  // Seeded at the first draw, from the names of the owner and of this player; without an owner the
  // empty name stands in.
  if (!draws_.seeded()) draws_.setSeed(SongDraws::seedOf(getOwner() ? getOwner()->getName() : kNoOwner, getName()));
  return draws_.next(getHostTimeInfo());
}

void MidiFilePlayer::setStyleByName(const std::string& name) { style_->selectText(name); }

void MidiFilePlayer::onTimer() {
  runDiskRequests();
  passOnNoteProgram();

  // The exchange takes the request and clears it in one step, so a request posted during the load
  // below is kept for the next idle call.
  const int requested = requestedStyle_.exchange(kNoRequest, std::memory_order_acquire);
  // What "Style" selects now: a request made before a program was applied is not loaded over
  // the program's style.
  const int selected = style_->getSelectedIndex();
  const int index = requested == kNoRequest || selected < 0 ? requested : selected;
  bool loaded = false;
  {
    // Held for this check only: loadStyle locks the same mutex, which is not recursive, so calling
    // it inside this block would deadlock.
    std::lock_guard<std::mutex> hold(loadLock_);
    if (index == kNoRequest) {
      files_.freeRetired();
      return;
    }
    // Asked again for what is loaded (a choice and the tick that took it): nothing to load.
    loaded = index == loadedIndex_;
  }
  if (!loaded) loadStyle(index);
  // Stored before styleLoading is cleared, so a tick that finds the load finished also finds which
  // style it was.
  loadedStyle_.store(index, std::memory_order_release);
  files_.styleLoading = false;
}

bool MidiFilePlayer::hasPendingLoad() const {
  // A style asked for that is loaded already (a choice, then the tick that takes it, or a
  // program applied since) waits for nothing.
  const int selected = style_->getSelectedIndex();
  return (requestedStyle_.load(std::memory_order_acquire) != kNoRequest &&
          selected != loadedIndex_.load(std::memory_order_acquire)) ||
         pendingProgram_.load(std::memory_order_acquire) >= 0;
}

void MidiFilePlayer::askStyleLoad() {
  // While a set of values is being applied nothing is asked for here, as the selection may still
  // change.
  if (const EngineRoot* engine = getEngineRoot(); engine && engine->isValueSetOpen()) return;
  const int index = style_->getSelectedIndex();
  if (index >= 0) requestedStyle_.store(index, std::memory_order_release);
}

void MidiFilePlayer::loadStyle(int index) {
  std::lock_guard<std::mutex> hold(loadLock_);
  // Should the load throw, this stays unset, and a later request for the same style loads it
  // instead of counting it as done.
  loadedIndex_ = kNoRequest;  // until this load is through
  const std::vector<std::string>& entries = style_->getEntryList();
  // An index outside the list gives an empty text, which in the Sa and Pa variants matches no
  // record and so clears the style files.
  const std::string text = index >= 0 && index < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(index)] : "";
  files_.shuffle = shuffleParam_->getValue();
  if (variant_ == Classic) {
    files_.pendingClassicStyle = text;
  } else {
    // The entry shows a record's label; the record (the last with that label) names the folder.
    const std::vector<PhraseStyleConfig>& records = *(variant_ == Sa ? files_.saConfigs : files_.paConfigs);
    std::string styleName;
    for (const PhraseStyleConfig& record : records)
      if (index > 0 && !text.empty() && record.label == text) styleName = record.styleName;
    if (styleName.empty()) files_.clearStyleFiles();
    (variant_ == Sa ? files_.pendingSaStyle : files_.pendingPaStyle) = styleName;
  }
  files_.loadPendingStyles();
  loadedIndex_ = index;
}

double MidiFilePlayer::hostPosition() const {
  const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
  return host ? host->getPositionInBeats() : 0.0;
}

int MidiFilePlayer::currentVariation() const {
  return variationEnum_ ? variationEnum_->getSelectedIndex() : static_cast<int>(variation_->getValue());
}

void MidiFilePlayer::setVariationValue(EnumParam* enumParam, ADspParam* p, int v) {
  if (enumParam) enumParam->setValue(enumParam->normalisedValueOf(v), kOwnWrite);
  else p->setValue(static_cast<float>(v), kOwnWrite);
}

bool MidiFilePlayer::tickChangesNothing() const {
  // Any parameter write moves the counter away from the value kept by the last tick, which ends
  // the quiet state.
  if (!quietTick_ || !isBlockIdle() || getParamWriteCount() != quietWrites_) return false;
  return hostTransportPlays() == state_.hostPlaying && requests_.empty();
}

void MidiFilePlayer::tick(int) {
  if (tickChangesNothing()) return;
  // Counted before the tick runs: if runTick itself writes a parameter, the counts differ and the
  // next tick runs in full. Classic is never quiet, since its beat display and disk output are
  // handled in each full tick.
  const unsigned writes = getParamWriteCount();
  const bool ranThrough = runTick();
  // A phrase player without a style, with nothing pending, left as the tick found it:
  // the next tick would do the same as this one, so it is skipped while the values, the
  // host's transport and the player's blocks (see processBlock) stay as they are.
  quietTick_ = ranThrough && variant_ != Classic && getParamWriteCount() == writes && styleIndex_ == 0 &&
               style_->getSelectedIndex() == 0 && !files_.styleLoading.load(std::memory_order_acquire) &&
               !state_.fillActive && !(fill_ && isOn(fill_)) && !isOn(clear_) && !(reload_ && isOn(reload_));
  quietWrites_ = writes;
}

bool MidiFilePlayer::runTick() {
  const OwnCall own(inOwnCall_);
  wakeBlocks();
  refreshSet();
  reclaimOutPool();
  // While a program or chunk is being applied the player waits: it acts on its values as
  // one set at a later tick.
  const EngineRoot* engine = getEngineRoot();
  if (engine && engine->isValueSetOpen()) return false;
  // The tick comes at the start of a block, before the block itself: what was asked is
  // taken here as the block would take it.
  takeRequests();
  pendingSpeedIndex_ = speed_->getSelectedIndex();
  humanise_ = humaniseParam_->getValue();
  if (variant_ == Classic) {
    diskOutputTick();
    showBeat();
  }
  const float shuffle = shuffleParam_->getValue();
  // Swing is applied again only when the value changes. A track that paChoices selects later gets
  // the kept shuffle_ there.
  if (shuffle != shuffle_) {
    shuffle_ = shuffle;
    if (MidiTrack* track = currentTrack()) track->applySwing(shuffle);
  }
  if (variant_ != Pa) handleSections();
  // Clear and reload come before takeStyleChoice, so the selection they write is taken in this
  // same tick.
  if (isOn(clear_)) clearStyle();
  if (reload_ && isOn(reload_)) reloadStyle();
  takeStyleChoice();
  // In Classic entry 0 is already a style, while in the other variants it is the "--" entry.
  const bool styleLoaded = variant_ == Classic ? styleIndex_ >= 0 : styleIndex_ > 0;
  if (!styleLoaded) return true;
  if (variant_ == Pa) paChoices();
  else classicAndSaChoices();
  showFillChange();
  return true;
}

void MidiFilePlayer::diskOutputTick() {
  if (!midiWriter_) return;
  const int output = midiOutput_->getSelectedIndex();
  // The tick only sets flags here. With "Host" selected neither branch runs, so a recording
  // started by "Disk" stays pending until "OFF".
  if (output == 2) {
    // The idle call deletes an earlier output file.
    deleteRequest_.store(true, std::memory_order_release);
    diskRecording_.store(true, std::memory_order_release);
  } else if (output == 0 && diskRecording_.load(std::memory_order_acquire) && midiWriter_->hasEvents()) {
    const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
    // Tempo and time signature are stored before the release store of writeRequest_, so a reader
    // that acquires the request sees them too. Without a host they are 120 and 4/4.
    writeTempo_.store(host && host->hasTempo() ? host->getTempo() : 120.0, std::memory_order_relaxed);
    writeNumerator_.store(host ? host->getTimeSigNumerator() : 4, std::memory_order_relaxed);
    writeDenominator_.store(host ? host->getTimeSigDenominator() : 4, std::memory_order_relaxed);
    writeRequest_.store(true, std::memory_order_release);
  }
}

void MidiFilePlayer::showBeat() {
  // Without a valid host numerator the display shows 0.
  const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
  const int numerator = host ? host->getTimeSigNumerator() : 0;
  int value = 0;
  if (state_.running && numerator > 0) {
    // At position 6.5 in 4/4 this shows 6 % 4 + 1 = 3. Longer bars wrap to fit the display's four
    // places: position 5.2 with numerator 7 is beat 6 and shows 2.
    const int beat = static_cast<int>(hostPosition());
    value = beat % numerator + 1;
    if (value > 4) value %= 4;
  }
  leds_->setValue(static_cast<float>(value), NotifyCode::ValueChanged);
}

void MidiFilePlayer::setSection(bool sidestick, bool halfTempo) {
  // 0 is neither, 1 sidestick, 2 half tempo and 3 both. Cymbal notes are ended only when the code
  // changes, so callers may repeat the call freely.
  const int code = sidestick && halfTempo ? 3 : sidestick ? 1 : halfTempo ? 2 : 0;
  if (code == sectionCode_) return;
  sectionCode_ = code;
  cymbalNotesOff();
}

void MidiFilePlayer::handleSections() {
  const int sidestick = sidestick_->getSelectedIndex();
  if (sidestick != sidestickIndex_) {
    sidestickIndex_ = sidestick;
    setSection(sidestick == 1, isOn(halfTempoParam_));
    returnToMainPattern();
  }
  setSection(sidestickIndex_ == 1, isOn(halfTempoParam_));
  const bool half = isOn(halfTempoParam_);
  // Compared with the kept value, so returnToMainPattern runs once for each change and not on each
  // tick.
  if (half != halfTempo_) {
    halfTempo_ = half;
    setSection(sidestickIndex_ == 1, halfTempo_);
    returnToMainPattern();
  }
}

void MidiFilePlayer::clearStyle() {
  // Put back first, so one press acts once; left on, the next tick would clear again.
  clear_->setSelectedIndex(0);
  if (isOn(run_)) {
    stop();
    setPause(kPauseOn);
    showState();
  }
  if (variant_ == Classic) return;
  // Saved before entry 0 is selected, for reloadStyle. The range is saved here too, because
  // takeStyleChoice resets it when it sees the "--" entry.
  savedStyleIndex_ = style_->getSelectedIndex();
  style_->setSelectedIndex(0);
  if (range_) savedRangeIndex_ = range_->getSelectedIndex();
}

void MidiFilePlayer::reloadStyle() {
  reload_->setSelectedIndex(0);
  // Acts only while "--" is selected and a real style was saved, so it never replaces a style
  // chosen since the clear.
  if (style_->getSelectedIndex() != 0 || savedStyleIndex_ == 0) return;
  style_->setSelectedIndex(savedStyleIndex_);
  if (range_) range_->setSelectedIndex(savedRangeIndex_);
}

void MidiFilePlayer::takeStyleChoice() {
  const int index = style_->getSelectedIndex();
  // During a load the choice is left untaken. styleIndex_ stays as it was, so a later tick sees
  // the difference again.
  if (index == styleIndex_ || index < 0 || files_.styleLoading.load(std::memory_order_acquire)) return;
  styleIndex_ = index;
  // The exchange also clears the mark, so a finished load can stand in for one choice only.
  if (loadedStyle_.exchange(kNoRequest, std::memory_order_acq_rel) == index) {
    // Loaded when its program was applied.
  } else if (variant_ == Classic || index > 0) {
    // Set before the request is posted; the other way round, the idle call could finish and clear
    // the flag before it was set here, and it would then stay on.
    files_.styleLoading = true;
    requestedStyle_.store(index, std::memory_order_release);
  } else {
    // "--": nothing to load; the idle call empties the file lists.
    requestedStyle_.store(0, std::memory_order_release);
  }
  if (range_) {
    // The range of the last record with the entry's label, selected by its text.
    const std::string& label = style_->getEntryList()[static_cast<size_t>(index)];
    // The loop runs on without a break so that the last matching record wins, as in loadStyle; the
    // range and the folder then come from the same record. With no match the first range is
    // selected.
    const std::string* rangeText = nullptr;
    for (const PhraseStyleConfig& record : *files_.saConfigs)
      if (index > 0 && record.label == label) rangeText = &record.rangeLabel;
    const std::vector<std::string>& ranges = range_->getEntryList();
    int found = 0;
    for (size_t i = 0; rangeText && i < ranges.size(); ++i)
      if (ranges[i] == *rangeText) {
        found = static_cast<int>(i);
        break;
      }
    range_->setSelectedIndex(found);
  }
  files_.changeAtNextBar = true;
  files_.changeNow = true;
}

void MidiFilePlayer::classicAndSaChoices() {
  autoFillIndex_ = autoFill_->getSelectedIndex();
  const bool accentOn = accent_->getSelectedIndex() != 0;
  // Acts on the change only, so a held accent is played once and released once.
  if (accentOn != accentHeld_) {
    if (accentOn) playAccent(0, true, true);
    else releaseAccent(0, true, true);
    accentHeld_ = accentOn;
  }
  takeVariationChoice();
}

void MidiFilePlayer::takeVariationChoice() {
  const int v = currentVariation();
  if (v == state_.queuedVariation) return;
  // A stopped player changes at once, while a running one waits for the next bar.
  if (!state_.running) files_.changeNow = true;
  files_.changeAtNextBar = true;
  state_.queuedVariation = v;
  // Only the "ON" entry of AutoFill starts a fill on a change of variation. classicAndSaChoices
  // must have refreshed autoFillIndex_ before this call.
  if (autoFillIndex_ == 1) startFill();
}

void MidiFilePlayer::paChoices() {
  const int v = static_cast<int>(variation_->getValue());
  // A variation chosen by the host or a program reaches the sampler as a variation note's does.
  if (v != passedVariation_) passVariationToSampler(v);
  if (set_ && v == 0) {
    setCurrentFile(nullptr);
  } else if (MidiFile* f = set_ ? fileAt(set_->loopFiles, v - 1) : nullptr) {
    // Read before setCurrentFile replaces the file, since the choice between a fresh start and
    // going on in place depends on what played until now.
    const bool playing = currentTrack() != nullptr;
    if (!playing || f != set_->currentFile) {
      setCurrentFile(f);
      f->selectTrack(0);
      MidiTrack* track = f->getCurrentTrack();
      if (track) {
        track->applySwing(shuffle_);
        // selectTrack returns early when track 0 is already the file's current one and keeps its
        // old segment, so the first segment is chosen explicitly.
        track->jumpToSegment(0);
      }
      if (!playing) {
        files_.barAnchor = -1.0;
      } else if (track) {
        // Another pattern continues at the host's place in the bar.
        const double p = hostPosition();
        // At beat 9.5 with four beats to the bar the first argument is trunc(2.375) = 2 whole
        // bars.
        track->seekBars(std::trunc(p / hostBarBeats_), beatsIntoBar(p, hostBarBeats_));
      }
    }
  }
  const int o = static_cast<int>(offset_->getValue());
  if (o != offsetIndex_) {
    offsetIndex_ = o;
    // Offset counts eighths of a bar: 3 in a bar of four beats gives 3 * 0.125 * 4 = 1.5 beats.
    offsetBeats_ = static_cast<float>(o * 0.125 * hostBarBeats_);
    files_.barAnchor = -1.0;
  }
}
